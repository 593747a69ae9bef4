// Least behaviour of routines that the frame calls before their own modules exist. Each routine
// leaves this file when its module is built.
#include <cstdint>

#include "runtime/child.h"

// ---- runtime/child.h --------------------------------------------------------------------------
// No device conversion yet: every device file opens and closes as an ordinary unit.
bool device_file_open(const counted_string*, std::int32_t, std::int32_t, std::int32_t*) {
    return false;
}
bool device_file_close(std::int32_t*, std::int32_t, std::int32_t*) {
    return false;
}
