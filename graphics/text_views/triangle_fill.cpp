// The stroke fill of a triangle (triangle_fill.h).
#include "graphics/text_views/triangle_fill.h"

#include <algorithm>
#include <cmath>

#include "graphics/display/viewing.h"

// Hatches a triangle by stepping from the first corner to the opposite side: the height over that
// side fixes how many strokes fit, and each stroke joins the points at the same fraction along the
// two edges leaving that corner.
void triangle_fill_draw(const double corners[9], const double* spacing) {
    const double* apex = corners;
    const double* left = corners + 3;
    const double* right = corners + 6;
    // The height of the apex over the far side: twice the area over the side's length.
    double side[3], to_left[3];
    for (int k = 0; k < 3; ++k) {
        side[k] = right[k] - left[k];
        to_left[k] = left[k] - apex[k];
    }
    const double cross[3] = {side[1] * to_left[2] - side[2] * to_left[1],
                             side[2] * to_left[0] - side[0] * to_left[2],
                             side[0] * to_left[1] - side[1] * to_left[0]};
    const double side_length = std::hypot(side[0], side[1], side[2]);
    // The negated comparisons also turn NaN away, before side_length is divided by.
    if (!(side_length > 0.0) || !(*spacing > 0.0)) return;
    const double height = std::hypot(cross[0], cross[1], cross[2]) / side_length;
    if (!(height > 0.0) || !std::isfinite(height)) return;
    // The cap is applied to the double, before the cast, so a tiny spacing cannot overflow the
    // int32.
    const double strokes = std::min(std::floor(height / *spacing), TRIANGLE_FILL_STROKES_MAX);
    const auto count = static_cast<std::int32_t>(strokes);
    (void)polyline_begin();
    for (std::int32_t i = 1; i <= count; ++i) {
        const double t = *spacing * i / height;
        // With height 9 and spacing 3, t runs 1/3, 2/3, 1 and two strokes are drawn; with height
        // 10 all three are.
        if (t >= 1.0) break;  // the far side is the outline's
        double from[3], to[3], window[3], start[3], end[3];
        for (int k = 0; k < 3; ++k) {
            from[k] = apex[k] + t * (left[k] - apex[k]);
            to[k] = apex[k] + t * (right[k] - apex[k]);
        }
        std::int32_t visible = 0, drawn = 0;
        (void)display_move_to(from, window, &visible);
        (void)display_line_to(to, start, &visible, end, &drawn);
    }
    (void)polyline_end();
}
