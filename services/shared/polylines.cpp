/*
 * Draws a chain of points as one pen stroke: a move to the first, then a line to each next one.
 */
#include "services/shared/polylines.h"

#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"

void polyline_draw(const double* points, const std::int32_t* count, const std::int32_t* style) {
    // Leaves before the line style is set, so the pen stays as it was.
    if (*count < 2) return;
    pen_set_line_style(style);
    polyline_begin();
    double window[3], start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    display_move_to(points, window, &visible);
    for (std::int32_t k = 1; k < *count; ++k)
        display_line_to(&points[3 * k], start, &visible, end, &drawn);
    polyline_end();
}
