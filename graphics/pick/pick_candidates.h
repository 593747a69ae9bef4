// The pick collector (pick_candidates.cpp): the entities that a walk offers as pick candidates,
// in the order offered, unless picking is in its single-hit mode.
#pragma once

#include <cstdint>
#include <vector>

// The single-hit mode: while on, candidates are not recorded.
void pick_single_hit_set(std::int32_t on);
std::int32_t pick_single_hit_get();
// The candidates recorded since the last take; taking clears them.
std::vector<std::uint32_t> pick_candidates_take();
