// The conversions of definitions written by older forms of a model, which the node conversion
// after a read runs by the definition's class (node_conversion.cpp), and what goes with the
// grouped definitions when they are deleted. The words they read and write are named with the
// classes in model/nodes/definition_forms.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Row 6: each link state still 0 is set from the node's link of that kind (4 without link, 1 when
// the linked entity's reference list has rows, 3 when it has none).
void definition_link_states_set(persistent_object* node);
// Row 6: the node's three vector parameters written into the items of the layout of its kind,
// unless all of them are zero; status 0, or the first step's status that ended it.
void definition_parameter_items_set(persistent_object* node, std::int32_t* status);
// Row 59: the forms 140 and 180 brought to 190 (the items the older forms lacked made), then the
// references of the older forms released.
void definition_version_upgrade(persistent_object* node);
// Row 59: the node detached from the references its form kept and the owners of their links
// gathered in the definition's owner list, by the version word (140 to 200); then the feature
// layer's reference-record step.
void definition_links_release(persistent_object* node);
// Row 25: the stored value kept between the parameter's size (at least the kernel's resolution)
// and a fixed multiple of it.
void definition_value_clamp(persistent_object* node);
// The grouped list replaced by a grouped definition with one element array per group.
void definition_layout_convert(persistent_object* node);
// Every node that the node's related items belong to is related to the node.
void definition_owners_relate(persistent_object* node);
// The element arrays of a grouped definition and their elements deleted, the block cleared: the
// grouped definitions' delete hook, kept by name with the store and bound to their class by
// definition_forms_hooks_bind at the end of the start-up, once the class is made.
void definition_layout_delete(persistent_object* definition);
void definition_forms_hooks_bind();

// The fixed constants of the conversions.
constexpr double PARAMETER_VECTOR_TOLERANCE = 1e-12;  // a component closer to 0 is 0
constexpr double CLAMP_SCALE = 0.01;                  // of the parameter, in kernel lengths
constexpr double CLAMP_UPPER_FACTOR = 100.0;          // the highest value, times the least
