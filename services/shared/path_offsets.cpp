/*
 * Shifts a segment sideways in the xy plane by a radius, to the left or right of its direction of
 * travel.
 */
#include "services/shared/path_offsets.h"

#include <algorithm>
#include <cmath>

void path_offset_segment(const std::int32_t* side, const double start_centre[3],
                         const double end_centre[3], const double* radius, double start_out[3],
                         double end_out[3]) {
    const double dx = end_centre[0] - start_centre[0], dy = end_centre[1] - start_centre[1];
    const double length = std::hypot(dx, dy);
    std::copy_n(start_centre, 3, start_out);
    std::copy_n(end_centre, 3, end_out);
    // Negated so that a NaN length also stops here, with the outputs already holding the centres.
    if (!(length > 0.0)) return;
    const double sign = *side == PATH_SIDE_RIGHT ? -1.0 : 1.0;
    // Left of (dx, dy) is (-dy, dx): along +x with radius 2, y grows by 2 on the left and falls by
    // 2 on the right.
    const double across[2] = {-dy / length * sign * *radius, dx / length * sign * *radius};
    for (std::int32_t k = 0; k < 2; ++k) {
        start_out[k] += across[k];
        end_out[k] += across[k];
    }
}
