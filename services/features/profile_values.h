// Feature services of creations from picked entities: the value objects that take the place of a
// definition's words when the user picked what a value stands for (a length up to an entity, a
// point on the profile's plane, a direction along an entity).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The kinds of value profile_value_make makes: a length from a parameter_def_scalar template, a
// point from a parameter_def_vector template (words 0-2 the profile plane's point, 3-5 its
// normal), a direction from a parameter_def_plain template (words 0-2 the direction).
constexpr std::int32_t PROFILE_VALUE_LENGTH = 3;
constexpr std::int32_t PROFILE_VALUE_POINT = 4;
constexpr std::int32_t PROFILE_VALUE_DIRECTION = 6;

// A new parameter node for the node's definition, made from the template (which stays the
// caller's) and the picked object (a link to the entity picked) or, for a direction, the picked
// kernel entity in `entity`:
// - a length keeps the template's value; the picked link becomes the reference it is measured up
//   to (the first link the parameter sets, as the rebuild's up-to forms read it);
// - a point is the picked link's point projected onto the template's plane, the link kept as
//   for a length;
// - a direction is the unit direction of the entity's geometry.
// Its definition is a copy of the template whose value words hold the values made (model
// lengths), so that its evaluator gives them again. *status 0, FEATURE_AXIS_NONE when the pick
// reaches no entity, OBJECT_WRONG_CLASS when the template is not of the code's class or the model
// keeps no parameter nodes, CURVE_DIRECTION_NONE for a direction of no length. Nothing is made on
// a failure.
void profile_value_make(std::int32_t code, persistent_object* template_record,
                        persistent_object* node, persistent_object* picked, std::int32_t entity,
                        persistent_object** value_out, std::int32_t* status);
