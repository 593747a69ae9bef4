// Inside the nodes room: the session's start list as the group batches and the group selection
// hold it while they run (group_batches.cpp), and the value a new numbered item takes from its
// body's entity (group_copies.cpp).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

namespace nodes_inner {

// The cell of the session's start list; the list as a batch found it, the cell emptied for the
// batch; and the batch's list deleted with the saved one put back.
std::uint32_t* start_list_cell();
std::uint32_t start_list_take();
void start_list_restore(std::uint32_t saved);

// The item takes the double that its entity keeps for its number (the density recorded with the
// entity's kernel object); with positive_only set, only a value above 0 (none is recorded as a
// negative value).
void numbered_item_value_from_entity(persistent_object* item, std::uint32_t entity,
                                     bool positive_only);

}  // namespace nodes_inner
