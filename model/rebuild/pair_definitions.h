// The definitions of pair nodes: nodes whose side code 4 sews the body of their inputs onto the
// part's body once the two bodies their links name have been reset (body_lists.h).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The first of the two definition classes of pair nodes: the schema's row 2, whose eight input
// words hold the pair's two links in words 5 and 6 and the sewing gap's value in word 7.
constexpr std::int32_t DEFINITION_ROW_PAIR_A = 2;
constexpr std::int32_t PAIR_DEFINITION_GAP_WORD = 7;
class_id t4_definition_class_a();
// Whether the node's definition is of that class or one derived from it.
bool node_is_pair_definition(const persistent_object* node);
