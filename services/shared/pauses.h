// The pause between the moves a paced motion run draws: a number of milliseconds slept through
// nanosleep, or handed to a replacement (so that tests never sleep).
#pragma once

#include <cstdint>

// Sleeps for the milliseconds (nothing for 0 or less), or hands them to the replacement.
void pause_for(const std::int32_t* milliseconds);
// Installs the replacement (null: sleep again); answers the one it replaces.
using pause_fn = void (*)(std::int32_t milliseconds);
pause_fn pause_replacement_set(pause_fn replacement);
