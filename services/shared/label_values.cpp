// The shared display settings of the motion labels and pictures.
#include "services/shared/label_values.h"

#include <algorithm>

namespace {
// Two file-level values hold the settings: the colour is stored as given, the decimals are bounded
// when set, so 12 becomes 9.
constinit std::int32_t session_colour = MOTION_SESSION_COLOUR_DEFAULT;
constinit std::int32_t value_decimals = LABEL_VALUE_DECIMALS_DEFAULT;
}  // namespace

std::int32_t motion_session_colour() {
    return session_colour;
}

void motion_session_colour_set(std::int32_t colour) {
    session_colour = colour;
}

// The value is not read: every label gets the same decimals.
void label_value_format(const double*, std::int32_t* decimals, std::int32_t* done) {
    *decimals = value_decimals;
    *done = 1;
}

void label_value_decimals_set(std::int32_t decimals) {
    value_decimals = std::clamp(decimals, 0, LABEL_VALUE_DECIMALS_MAX);
}
