// The fit of a layout's sub-view into the window it is drawn in.
#include "graphics/display/layout_fit.h"

#include <algorithm>

#include "graphics/display/view_windows.h"

std::int32_t layout_window_fit(const double window[4], const double outer[4],
                               double fitted_out[4]) {
    std::copy(window, window + 4, fitted_out);
    // A window without area shows nothing (and would map the sub-view onto a line).
    if (!(window[0] < window[1]) || !(window[2] < window[3])) return WINDOW_FIT_NOTHING;
    const std::int32_t status = window_clip(outer, fitted_out);
    if (status == WINDOW_FIT_NOTHING) std::copy(window, window + 4, fitted_out);
    return status;
}
