// The move display of the device path, as far as the drivers need it: one straight segment of a
// move and the pause of a paced run.
#include <algorithm>

#include "graphics/display/gcontext.h"
#include "graphics/pick/pick.h"
#include "motion/interp/drivers.h"
#include "runtime/hooks.h"
#include "services/shared/pauses.h"

namespace {

// Pacing: speeds 1 to 9 pause for 1000 - 100 x speed milliseconds.
constexpr std::int32_t PACE_SLOWEST = 1;
constexpr std::int32_t PACE_FASTEST = 9;
constexpr std::int32_t PACE_FULL = 1000;
constexpr std::int32_t PACE_STEP = 100;

}  // namespace

void linear_move_segment_draw(const double* frame, double* points, std::int32_t* position_known,
                              const std::int32_t* feed_line_style, const std::int32_t* colour,
                              std::int32_t* rapid, const std::int32_t* transform,
                              const std::int32_t* suppressed) {
    if (*position_known != 0 && *suppressed == 0) {
        double ends[6];
        if (*transform == 1) {
            point_to_world(frame, &frame[3], points, ends);
            point_to_world(frame, &frame[3], &points[3], &ends[3]);
        } else {
            std::copy_n(points, 6, ends);
        }
        motion_switches* switches = motion_switches_get();
        motion_pen_keep(&switches->cached_colour, *colour, pen_set_colour);
        motion_pen_keep(&switches->cached_line_style, *rapid == 1 ? RAPID_LINE_STYLE : *feed_line_style,
                 pen_set_line_style);
        display_path_begin();
        std::int32_t hit = 0;
        double window_ends[6];
        pick_test_segment(ends, window_ends, &hit);
        display_path_end();
    }
    std::copy_n(points + 3, 3, points);
    *position_known = 1;
    *rapid = 0;
}

void move_pause(const std::int32_t* speed) {
    if (*speed < PACE_SLOWEST || *speed > PACE_FASTEST) return;
    display_update_hook();
    const std::int32_t milliseconds = PACE_FULL - PACE_STEP * *speed;
    pause_for(&milliseconds);
}
