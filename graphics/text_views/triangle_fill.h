// The stroke fill of a triangle (triangle_fill.cpp): what a filled arrowhead or a filled area of a
// definition is filled with when the device does not fill it.
#pragma once

#include <cstdint>

// The most fill strokes one triangle takes; a finer spacing is not drawn finer.
constexpr double TRIANGLE_FILL_STROKES_MAX = 16000.0;

// Fills the triangle (three corners of three doubles) with strokes parallel to the side from the
// second corner to the third, one every *spacing from the first corner towards that side, each
// drawn through the display pipeline as a stroke of its own. A spacing that is not positive, or a
// triangle without area, draws nothing.
void triangle_fill_draw(const double corners[9], const double* spacing);
