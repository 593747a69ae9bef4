// The reordering of feature nodes: a list of nodes moved before or after a target node, with the
// nodes that must move with them, refused when a dependency would break.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Moves the nodes of the object list in the cell before (type 1) or after (type 2) the target;
// allow_growth 0 refuses a move that needs further nodes. Status 0 or one of the codes above.
void node_reorder(persistent_object* target, std::uint32_t* nodes_cell, std::int32_t type,
                  std::int32_t allow_growth, std::int32_t* status);
