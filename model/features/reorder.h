// The reordering of feature nodes: a list of nodes moved before or after a target node, with the
// nodes that must move with them, refused when a dependency would break.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

constexpr message_code REORDER_ALREADY_BEFORE = 670527;  // a single node stands just before
constexpr message_code REORDER_ALREADY_AFTER = 670528;   // a single node stands just after
constexpr message_code REORDER_DEPENDENCY = 670529;      // the move would break a dependency
constexpr message_code REORDER_NOT_MOVABLE = 670530;     // a node the move cannot take

// Moves the nodes of the object list in the cell before (type 1) or after (type 2) the target;
// allow_growth 0 refuses a move that needs further nodes. Status 0 or one of the codes above.
void node_reorder(persistent_object* target, std::uint32_t* nodes_cell, std::int32_t type,
                  std::int32_t allow_growth, std::int32_t* status);
