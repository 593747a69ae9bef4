// The passes of the change processing as the loaded models see them: every container is told
// when a pass over the attached entities starts and when it ends, so that a model can tell
// whether a pass is running over it. Passes nest; an end without a begin is ignored.
#pragma once

#include <cstdint>

void container_pass_begin(std::uint32_t container);
void container_pass_end(std::uint32_t container);
// How many passes are open over the container (0 outside any pass).
std::int32_t container_pass_depth(std::uint32_t container);
