// The solid-feature engine's split of a set of curve entities into chains: runs of curves joined
// end to end within a length tolerance. A split is started once, its chains are handed out one by
// one, and it is ended, which frees what the engine kept.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Splits the curves into chains (the curves are copied). Each chain grows from the first curve
// not yet taken, at both of its ends, by any untaken curve with an end within tolerances[0] of the
// chain's free end (the angle tolerance tolerances[1] does not enter the split). A split still
// open is ended first. Answers 0, with the number of chains.
std::int32_t engine_chains_split(std::int32_t count, const entity_tag* curves,
                                 const double tolerances[2], std::int32_t* chain_count);
// Chain `index` (from 1) of the open split: its curve count, a new array of its curves in chain
// order (the caller frees it with mem_free) and its closing count (always 0: no curve is set
// apart to close a chain). Answers 1 for an index outside the split (nothing written), else 0.
std::int32_t engine_chain_next(std::int32_t index, std::int32_t* count, entity_tag** curves,
                               std::int32_t* closing_count);
// Ends the split; nothing when none is open.
void engine_chain_split_end();
