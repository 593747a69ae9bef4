// Straight and arc leaders of annotation blocks drawn and tested (annotation_leaders.h).
#include "app/annotation_leaders.h"

#include <algorithm>
#include <cmath>

#include "graphics/display/viewing.h"

// The pen move only sets where the segment starts; the count that the line call leaves decides the
// hit.
void annotation_leader_draw_test(const std::int32_t*, const double points[8], const std::int32_t*,
                                 double hit_point_out[3], std::int32_t* hit_out) {
    *hit_out = 0;
    const double from[3] = {points[0], points[1], points[2]};
    // Points are four values apart, so the second starts at index 4; the w values at 3 and 7 are
    // not read.
    const double to[3] = {points[4], points[5], points[6]};
    double window[3], start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    (void)display_move_to(from, window, &visible);
    (void)display_line_to(to, start, &visible, end, &drawn);
    if (drawn == 0) return;
    std::copy(end, end + 3, hit_point_out);
    *hit_out = 1;
}

void annotation_kind2_draw_test(const std::int32_t*, const double centre[4], const double* radius,
                                const double pair[2], const std::int32_t*, double hit_point_out[3],
                                std::int32_t* hit_out) {
    *hit_out = 0;
    // The finite test also stops a NaN radius, which the comparison alone would let through.
    if (!std::isfinite(*radius) || *radius <= 0.0) return;
    // The arc call wants the angles first, then centre and radius; centre[3] is left out.
    const double arc[6] = {pair[0], pair[1], centre[0], centre[1], centre[2], *radius};
    double end[3];
    std::int32_t drawn = 0;
    (void)arc_draw(arc, end, &drawn);
    if (drawn == 0) return;
    std::copy(end, end + 3, hit_point_out);
    *hit_out = 1;
}
