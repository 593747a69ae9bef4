// What the solid-feature engine asks of the feature services about the curves of a path: each
// path handle as the pieces it is made of, and pieces put in order as chains that run end to end.
#pragma once

#include <cstdint>
#include <vector>

// The pieces of one path handle (a line or an arc is its own one piece) appended to out, their
// number in *count; an entity that makes no curve has none. The table is not read.
void path_handle_expand(const void* table, const std::int32_t* handle, const double* gap,
                        std::int32_t* count, std::vector<std::int32_t>* out);
// The pieces ordered into chains: each chain runs end to end (an end within the gap of the next
// piece's end, either way round), starting from the first piece not yet in a chain and growing at
// both ends; the chains come back in the order they were started.
void path_chains_order(std::int32_t count, const std::int32_t* handles, double gap,
                       std::vector<std::vector<std::int32_t>>* chains);
