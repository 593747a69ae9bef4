// The order of model nodes, the resolution of placed instances to the node they were placed from,
// the transform of an instance and the parents of a node.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Node order (node_order_compare, declared with the node record) is not a strict weak order:
// two nested nodes of equal keys each sort first. Every sort by it is this stable merge sort,
// which keeps the input order among nodes the comparator does not set apart.
using node_three_way = std::int32_t (*)(const persistent_object* first,
                                        const persistent_object* second);
void node_merge_sort(persistent_object** nodes, std::int32_t count, node_three_way compare);
void node_order_sort(persistent_object** nodes, std::int32_t count);
// Ascending by kernel body (a signed handle).
std::int32_t node_body_compare(const persistent_object* first, const persistent_object* second);

// The transform of a placed instance (sixteen doubles, stored order); the identity for any other
// node.
void node_transform_get(persistent_object* node, double* out);
// The node's parents and, transitively, the parents of the instances of every node collected, in
// a new object list (duplicates kept); the cell stays 0 when there are none.
void node_parent_link_get(persistent_object* node, std::uint32_t* list_cell);
// Bakes the instance's placement into its reference: the reference's old placement record goes to
// the caller and a new role-0 record carries the combined placement.
void node_reference_relation_bake(persistent_object* node, persistent_object** old_record,
                                  std::int32_t* status);
// Removes the reference's placement record and, when that succeeds, stores the given one.
void node_reference_relation_replace(persistent_object* node, persistent_object* record,
                                     std::int32_t* status);
