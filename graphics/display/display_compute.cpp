// Point output without the device: the software viewing of display_move_to and display_line_to
// run for callers that want the visible points back instead of sent (the fast polyline path of
// the emitters, the segment pick tests, the dashed-line pickers). The twins share the current
// point, region code and depth flags with the drawing routines (viewing_inner.h);
// segment_transform_clip views one whole segment and leaves the current point alone.
#include <cmath>
#include <initializer_list>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/display/viewing_inner.h"
#include "graphics/pick/pick.h"

void display_matrix_transform_point(const double point[3], double out[3]) {
    const display_matrix matrix = display_matrix_get();
    const double* m = matrix.m;
    const double x = m[0] * point[0] + m[1] * point[1] + m[2] * point[2] + matrix.t[0];
    const double y = m[3] * point[0] + m[4] * point[1] + m[5] * point[2] + matrix.t[1];
    const double z = m[6] * point[0] + m[7] * point[1] + m[8] * point[2] + matrix.t[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
void display_matrix_apply_in_place(double point[3]) {
    display_matrix_transform_point(point, point);
}

std::int32_t display_move_compute(const double point[3], double out[3], std::int32_t* visible) {
    if (device_does_viewing() != 0) {
        viewing_device_point(point, out);
        *visible = 1;
        return 0;
    }
    *visible = 0;
    if (!viewing_move_point(point)) return 0;
    current_point_get(out);
    *visible = 1;
    return 0;
}

std::int32_t display_line_compute(const double point[3], double start_out[3], std::int32_t* drawn,
                                  double end_out[3], std::int32_t* drawn_too,
                                  std::int32_t* status) {
    if (device_does_viewing() != 0) {
        *drawn = 1;
        *drawn_too = 1;
        *status = 1;
        viewing_device_point(point, end_out);
        return 0;
    }
    // The clip writes the caller's ends directly (for status 3 they hold no result).
    *status = viewing_line_segment_ends(point, start_out, end_out);
    *drawn = *status == 3 ? 0 : 1;
    *drawn_too = *drawn;
    return 0;
}

std::int32_t segment_transform_clip(const double segment_in[6], double segment_out[6],
                                    std::int32_t* visible) {
    if (device_does_viewing() != 0) {
        for (int k = 0; k < 6; ++k) segment_out[k] = segment_in[k];
        *visible = 1;
        return 0;
    }
    double segment[6];
    display_matrix_transform_point(segment_in, segment);
    display_matrix_transform_point(segment_in + 3, segment + 3);
    const viewing_state view = viewing_state_get();
    *visible = 1;
    if (view.near_clip != 0 || view.far_clip != 0) segment_depth_clip(segment, visible);
    if (*visible == 0) return 0;
    if (view.perspective != 0) {
        // A whole segment's ends are divided flat: the depth is dropped whatever keep-depth says.
        for (double* end : {segment, segment + 3}) {
            viewing_perspective_divide(end, end);
            end[2] = 0.0;
        }
    }
    viewing_region_reset();
    std::int32_t status = 0;
    segment_clip_window(segment, &status, segment_out);
    *visible = status == 3 ? 0 : 1;
    return 0;
}
