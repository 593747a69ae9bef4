// The upgrade hooks that give the bodies of a model restored from an older layout their numbered
// items (upgrade_compounds.cpp), the texts by which older layouts named the nodes and the body
// names the upgrade steps convert, and the record step of versions up to 20. The hooks of the
// pattern and group-head layouts are declared with the attribute remapping
// (model/nodes/attribute_handles.h).
#pragma once

#include <cstdint>

#include "model/nodes/fixed_texts.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The part of an attribute name by which older layouts marked the names they left on a body for
// their own bookkeeping; the upgrade deletes such attributes.
inline constexpr fixed_text upgrade_stale_name_text{"UPGRADE_STALE", 13};
// Nodes that older layouts made without a definition record, each given one of its type's class
// by the upgrade; and the entity-list nodes whose entity bookkeeping older layouts kept in
// another form.
inline constexpr fixed_text type_name_def_a{"MARK", 4};
inline constexpr fixed_text type_name_def_b{"PLACED_MEMBERS", 14};
inline constexpr fixed_text type_name_def_c{"GRID", 4};
inline constexpr fixed_text type_name_conv8{"ENTITIES", 8};
static_assert(fixed_text_consistent(upgrade_stale_name_text) &&
                  fixed_text_consistent(type_name_def_a) &&
                  fixed_text_consistent(type_name_def_b) &&
                  fixed_text_consistent(type_name_def_c) && fixed_text_consistent(type_name_conv8),
              "a fixed text's length is part of its name");

// The node attribute of a body that names the value item of the body's numbered item.
constexpr std::int32_t NODE_ATTRIBUTE_VALUE_ITEM = 18;

// The numbered items of the bodies: each complete body entity of the current container whose
// kernel body the identities of nodes are made on gets the numbered item of that body (a body that
// names no nodes is reported and left), and so does the body of each group head, which is given
// an entity when it has none and names the item as the group it heads.
void upgrade_compound_nodes(persistent_object* model);
// The numbered item whose number is the kernel body; when there is none, a new one with the
// density recorded for the entity, the value item of the body's node attribute 18, the body as its
// number, the entity, and the nodes the body's identities name in its group (the body's stale
// names cleaned first).
struct upgrade_item_request {
    kernel_tag identity;  // the kernel body
    std::uint32_t entity;
};
persistent_object* upgrade_numbered_item_for(const upgrade_item_request& request);
// The entity that carries the kernel body, or a new one made for it (its mirror alone), held open
// and carried by the kernel tag index.
struct upgrade_entity_request {
    kernel_tag tag;
    std::uint32_t* handle;
};
void upgrade_entity_handle_make(const upgrade_entity_request& request);
// Deletes the attributes of the kernel body whose names hold upgrade_stale_name_text.
void upgrade_entity_names_clean(kernel_tag identity);

// The references of the numbered items that no feature node relates to (versions 19 and older),
// re-attached to the related objects of their identities, and the model's link lists processed
// again.
void model_numbered_references_fix(persistent_object* model);
