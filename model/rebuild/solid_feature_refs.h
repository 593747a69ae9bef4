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
