// The cone-headed axis in perspective (axis_cone.h).
#include "services/shared/axis_cone.h"

#include <algorithm>
#include <cmath>

#include "graphics/display/viewing.h"

// Draws the axis line first and the base circle second, each between its own polyline begin and
// end. The line has first claim on point_out: the circle supplies the point only when no piece of
// the line was drawn. When neither shows, hit_out stays 0 and point_out is untouched.
void axis_cone_perspective_draw(const double* base_distance, const double*, const double* radius,
                                const double first[3], const double second[3],
                                const double direction[3], const double frame[9],
                                double point_out[3], std::int32_t* hit_out) {
    *hit_out = 0;
    double window[3], start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    (void)polyline_begin();
    (void)display_move_to(first, window, &visible);
    // Saved now because display_line_to writes its own result into visible.
    const bool start_shown = visible != 0;
    (void)display_line_to(second, start, &visible, end, &drawn);
    (void)polyline_end();
    if (drawn != 0) {
        std::copy(start_shown ? window : start, (start_shown ? window : start) + 3, point_out);
        *hit_out = 1;
    }
    // The base circle in the frame's plane: drawn in frame coordinates under the frame turned
    // back (its transpose).
    double base[3];
    for (int k = 0; k < 3; ++k) base[k] = first[k] + *base_distance * direction[k];
    // Each coordinate is the dot product of a frame row with base: with rows (0,1,0), (0,0,1),
    // (1,0,0), the base (5,0,0) becomes (0,0,5).
    double centre[3];
    for (int i = 0; i < 3; ++i)
        centre[i] =
            frame[3 * i] * base[0] + frame[3 * i + 1] * base[1] + frame[3 * i + 2] * base[2];
    // The transpose undoes that product only while the frame's rows are perpendicular unit
    // vectors.
    double turned_back[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) turned_back[3 * i + j] = frame[3 * j + i];
    const double arc[6] = {0.0, 2.0 * M_PI, centre[0], centre[1], centre[2], *radius};
    (void)display_matrix_push(turned_back);
    double arc_end[3];
    std::int32_t arc_drawn = 0;
    (void)polyline_begin();
    (void)arc_draw(arc, arc_end, &arc_drawn);
    (void)polyline_end();
    (void)display_matrix_pop(arc_end);
    if (arc_drawn != 0 && *hit_out == 0) {
        std::copy(arc_end, arc_end + 3, point_out);
        *hit_out = 1;
    }
}
