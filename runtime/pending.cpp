// Least behaviour of routines that the frame calls before their own modules exist. Each routine
// leaves this file when its module is built.
#include <cstdint>

#include "runtime/child.h"
#include "runtime/hooks.h"

// ---- runtime/child.h --------------------------------------------------------------------------
// No device conversion yet: every device file opens and closes as an ordinary unit.
bool device_file_open(const counted_string*, std::int32_t, std::int32_t, std::int32_t*) {
    return false;
}
bool device_file_close(std::int32_t*, std::int32_t, std::int32_t*) {
    return false;
}

// ---- runtime/hooks.h --------------------------------------------------------------------------
// The secondary mode word, as plain as its setter leaves it.
static constinit std::int32_t secondary_mode_word = 0;
std::int32_t secondary_mode_get() {
    return secondary_mode_word == 2 ? 2 : 1;
}
void secondary_mode_word_set(std::int32_t word) {
    secondary_mode_word = word;
}
