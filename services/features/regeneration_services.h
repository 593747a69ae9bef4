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
