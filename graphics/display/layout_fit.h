// The fit of a layout's sub-view into the window it is drawn in (layout_fit.cpp).
#pragma once

#include <cstdint>

// What the fit found: the window lies wholly inside, was cut to the part inside, or has nothing
// inside (or no area at all) and is not drawn.
constexpr std::int32_t WINDOW_FIT_INSIDE = 0;
constexpr std::int32_t WINDOW_FIT_CUT = 1;
constexpr std::int32_t WINDOW_FIT_NOTHING = 2;

// Fits the window (x min, x max, y min, y max) into the outer window (window_clip): the fitted
// window is the part of it inside the outer one; the status as above (a window that only touches
// the outer one, or has no width or height, is WINDOW_FIT_NOTHING). With WINDOW_FIT_NOTHING the
// fitted window is the window as given.
std::int32_t layout_window_fit(const double window[4], const double outer[4],
                               double fitted_out[4]);
