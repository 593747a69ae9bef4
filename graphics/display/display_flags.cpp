// The display flag bytes (display_flags.h).
#include "graphics/display/display_flags.h"

#include <algorithm>
#include <iterator>

#include "runtime/report.h"

namespace {
constinit std::uint8_t flag_bytes[DISPLAY_FLAG_BYTES] = {};

std::int32_t flag_index(std::int32_t which) {
    if (which < 0 || which >= DISPLAY_FLAG_BYTES)
        report_error(__FILE__, __LINE__, "there is no display flag byte %d", which);
    return which;
}
}  // namespace

std::uint8_t display_flag_get(std::int32_t which) {
    return flag_bytes[flag_index(which)];
}
void display_flag_set(std::int32_t which, std::int32_t value) {
    flag_bytes[flag_index(which)] = static_cast<std::uint8_t>(value & 0xFF);
}
void display_flags_clear() {
    std::fill(std::begin(flag_bytes), std::end(flag_bytes), std::uint8_t{0});
}
void display_flags_save(std::uint8_t out[DISPLAY_FLAG_BYTES]) {
    std::copy(std::begin(flag_bytes), std::end(flag_bytes), out);
}
void display_flags_restore(const std::uint8_t bytes[DISPLAY_FLAG_BYTES]) {
    std::copy(bytes, bytes + DISPLAY_FLAG_BYTES, flag_bytes);
}
