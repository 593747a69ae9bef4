// The parts of the motion interpreter not built yet: no statement list is evaluated, the move-end
// displays and the tool outlines show nothing.
#include <algorithm>

#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "graphics/display/viewing.h"
#include "motion/motion.h"

// No statement list is evaluated yet: re-evaluation, refresh, update and reset keep nothing; no
// motion row names a target.
void class111_reevaluate(const std::uint32_t*, const std::int32_t[2]) {}
void class111_list_refresh(const std::uint32_t*) {}
void class118_update(const std::uint32_t*) {}
void class118_reset(const std::uint32_t*) {}
std::uint32_t motion_row_target(std::uint32_t, std::uint32_t) {
    return 0;
}

// The end-of-move display is not built: nothing is shown on the device.
void move_end_display(motion_options*, motion_geometry*, const std::int32_t*) {}


// The tool outlines are not built: nothing is shown; the move still ends at its target.
namespace {
void outline_advance(double* points, std::int32_t* position_known) {
    std::copy_n(points + 3, 3, points);
    *position_known = 1;
}
}  // namespace
void circular_move_outline(const double*, double* points, const double*, const double*,
                           const double*, const double*, const double*, const std::int32_t*,
                           std::int32_t* position_known, const std::int32_t*, const std::int32_t*,
                           const std::int32_t*) {
    outline_advance(points, position_known);
}
void circular_move_outline_shaped(const double*, double* points, const double*, const double*,
                                  const std::int32_t*, const std::int32_t*, const std::int32_t*,
                                  const std::int32_t*, const tool_shape*, const double*) {
    std::copy_n(points + 3, 3, points);
}
void linear_move_outline(const double*, double* points, const double*, const double*,
                         const std::int32_t*, std::int32_t* position_known, const std::int32_t*,
                         const std::int32_t*, const std::int32_t*, const std::int32_t*,
                         const tool_shape*, const double*) {
    outline_advance(points, position_known);
}
void linear_move_outline_shaped(const double*, double* points, const std::int32_t*,
                                const std::int32_t*, std::int32_t* position_known,
                                const std::int32_t*, const std::int32_t*, const tool_shape*,
                                const double*) {
    outline_advance(points, position_known);
}
