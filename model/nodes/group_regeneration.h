// The regeneration of groups named by their numbers: their nodes replaced by new copies and then
// regenerated in place.
#pragma once

#include <cstdint>

// Replaces the groups of the numbers and, when that succeeds, regenerates them; *status 0 or the
// failure.
void groups_replace_then_regenerate(std::int32_t count, const std::int32_t* numbers,
                                    std::int32_t* status);
