// The dependency cycles through a node: the nodes that the node depends on and that depend on it
// in turn, which regeneration can never put in order.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The cycles through the references a node's kind collects (class operation 3): every node that
// the node reaches through them and that reaches the node back, the node itself included, is
// inserted into the set; *count_out is their number. A collection that fails ends the search with
// its answer in *status (0 otherwise). Answers 1 when the node lies on such a cycle. The first two
// arguments are the forms the consistency checks pass (1, 1); the search reads neither.
std::uint8_t node_cycle_search_a(std::int32_t, std::int32_t, persistent_object* node,
                                 persistent_object* set, std::int32_t* count_out,
                                 std::int32_t* status);
// The cycles through the nodes' parent lists, the same way: a node that is among its own
// ancestors. The first argument is the form the checks pass (0); the search does not read it.
std::uint8_t node_cycle_search_b(std::int32_t, persistent_object* node, persistent_object* set);
