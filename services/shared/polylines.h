// A small polyline drawn through the display pipeline as one stroke, for the markers the motion
// interpreter draws.
#pragma once

#include <cstdint>

// Draws the *count points (3 doubles each, model coordinates) as one stroke in the line style.
void polyline_draw(const double* points, const std::int32_t* count, const std::int32_t* style);
