// The references of solid features and the engine's two edge slots: the reference links stored in
// a feature's reference array (each link listing the feature among its dependents), the relations
// of the kernel items that stand in the edge slots of the feature's result, and the two taper
// links. Routines other rooms call are declared in model/rebuild/rebuild.h.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The engine's two edge slots of a solid-feature definition: the codes of the faces that close
// the feature's result at the start and at the end of its sweep (the caps), the codes stored by an
// earlier run or SOLID_START_CAP_CODE and SOLID_END_CAP_CODE. Both are present for a definition of
// a solid-feature sub-kind, neither for any other record.
constexpr std::int32_t SOLID_START_CAP_CODE = 1;
constexpr std::int32_t SOLID_END_CAP_CODE = 2;
void engine_edge_slots_get(const persistent_object* definition, std::uint8_t* present_a,
                           std::int32_t* slot_a, std::uint8_t* present_b, std::int32_t* slot_b);
// The first of the items whose first link record names the slot (0 when none does).
void kernel_items_slot_find(const kernel_tag* items, std::int32_t count, std::int32_t slot,
                            kernel_tag* item);

// What the relations of a feature's edge slots come to: the node, its identity (0: the node's
// resolved one), the slots present, and for each the relation (the one-ended link that its item's
// first link record names) and the item standing in it.
struct solid_reference_record {
    persistent_object* node = nullptr;
    std::int32_t identity = 0;
    std::int32_t count = 0;
    persistent_object* relation[2] = {};
    kernel_tag item[2] = {};
};
// Fills the record for a solid feature of sub-kind 105, 106, 107, 202 or 203: the items that
// stand in its edge slots among the items of its identity and their relations, in slot order; a
// feature with exactly one reference link has its two relations swapped. Zeros for other nodes.
void solid_feature_reference_links(solid_reference_record* record);

// The two links of a group-1 feature's taper: for each edge slot present, the child link whose
// first end slot is that slot (the last match), with its kernel entity; *count the slots present.
// Zeros for a node that is no solid feature or has no child links.
void solid_feature_angle_links(persistent_object* node, std::int32_t* count,
                               persistent_object* links[2], kernel_tag entities[2]);

// The 16-bit codes (the side code) of the end nodes of reference links that take their identity
// from the link's first end slot.
constexpr std::int32_t SOLID_END_CODE_LINKED_FIRST = 8;
constexpr std::int32_t SOLID_END_CODE_LINKED_LAST = 10;

// The reference links of a solid feature related again to the kernel items that stand in the
// engine's two edge slots of its identity (*identity; 0: the feature's resolved one), after the
// feature was redefined, replaced or copied. A node of the reference type needs `other` and works
// on the feature its reference resolves to (any other node none, and works on itself); with
// `other` and a copy map the links are taken through the map. With one reference link the first
// relation is used when one_sided is set, else the second; with two both. The items of the used
// relations are appended to *tags (a kernel tag list, made when 0). Each link is then related by
// the identity of its end node (by_tag 0): its targets there collected, all of them into *all_out
// and the first into a new kernel tag list in *first_out; or by the next tag of *tags (by_tag set,
// or an end node that takes its identity from the link), the tag taken off the list. Codes:
// SOLID_OP_NO_EDGE_SLOT when no slot is present, SOLID_OP_LINK_NOT_RELATED when a link cannot be
// related to its tag, FEATURE_AXIS_NONE when a link has no target in its end node's identity.
void solid_reference_relink(persistent_object* node, persistent_object* other,
                            persistent_object* copy_map, std::int32_t map_count,
                            std::int32_t by_tag, std::int32_t one_sided, std::int32_t* identity,
                            std::int32_t* tags, std::int32_t* all_out, std::int32_t* first_out,
                            message_code* status);
