// The shared display settings that the motion interpreter's labels and pictures take: the colour
// of the session's motion display (the labels' text, the tool pictures and the motion entity) and
// the number of decimals a label's value is written with. A batch program keeps the defaults; a
// test may set others.
#pragma once

#include <cstdint>

constexpr std::int32_t MOTION_SESSION_COLOUR_DEFAULT = 2;
constexpr std::int32_t LABEL_VALUE_DECIMALS_DEFAULT = 3;
constexpr std::int32_t LABEL_VALUE_DECIMALS_MAX = 9;

std::int32_t motion_session_colour();
void motion_session_colour_set(std::int32_t colour);

// The value part of a label: *decimals the number of decimals of the display settings (0 to
// LABEL_VALUE_DECIMALS_MAX) and *done 1.
void label_value_format(const double* value, std::int32_t* decimals, std::int32_t* done);
// Sets the decimals, bounded to 0 to LABEL_VALUE_DECIMALS_MAX.
void label_value_decimals_set(std::int32_t decimals);
