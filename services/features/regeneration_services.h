// What the feature services do for a regeneration of the feature nodes, in the forms of a batch
// run: they keep no records of their own, so a notice changes nothing and a query finds nothing
// beyond what the nodes themselves hold.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// A node is about to be updated as part of a batch.
void feature_batch_notice(persistent_object* node);
// The objects related to a node that a regeneration must follow (query mode 0: the nodes that
// refer to it), inserted into the set.
void feature_related_objects(persistent_object* node, std::int32_t mode, persistent_object* set);
// The node that depends on the node beyond its group, when there is one: 1 and *extra.
std::int32_t feature_extra_dependent(persistent_object* node, persistent_object** extra);
// The nodes that a change of the node's chain state brings in, as a new object list in *cell:
// the first when its state parameter is set and it is not marked, the second when it is marked
// and its parameter is off. A batch run keeps no chain states: both lists stay empty.
void feature_chain_nodes_set(persistent_object* node, std::uint32_t* cell);
void feature_chain_nodes_cleared(persistent_object* node, std::uint32_t* cell);

// Regenerates a group's nodes of the list, in order, each through node_evaluate_step under a
// checkpoint, appending each to the session's regenerated list; a node that fails is rolled back
// to its checkpoint and ends the list there.
void feature_group_regenerate(persistent_object* model, persistent_object* first,
                              std::uint32_t* nodes_cell);
// The kernel bodies of the regenerated nodes, as a new kernel tag list.
void feature_regenerated_kernel_list(std::uint32_t* nodes_cell, std::int32_t* kernel_list);
// The group's combined result: the body the last regenerated node leaves, in the group's word 13.
// *retry 1 when a member asks for a second pass: a regenerated node that was left without a body.
void feature_group_result_build(persistent_object* group, std::int32_t kernel_list,
                                std::int32_t count, std::int32_t mode, std::int32_t* retry);
// A group step ended with these regenerated nodes.
void feature_group_step_ended(std::uint32_t* nodes_cell);

// The object a placement-values node takes its values from: the node it refers to (null when
// none); *status 0.
void placement_values_source_get(persistent_object* node, persistent_object** source,
                                 std::int32_t* status);

// The nodes the services add to a batch update beyond those chosen (the three switches say which
// they consider), as a new object list in *cell: a batch run keeps no selection of its own, so
// the list stays empty.
void feature_batch_extra_list(std::int32_t first, std::int32_t second, std::int32_t third,
                              std::uint32_t* cell);
