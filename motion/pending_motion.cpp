// The parts of the motion interpreter not built yet: no statement list is evaluated, no circle is
// recorded in the motion item, the move displays and the tool outlines show nothing.
#include <algorithm>

#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "graphics/display/viewing.h"
#include "motion/motion.h"

// The users of a placed item are not marked on a list refresh yet; no motion row names a target.
void class111_list_refresh(const std::uint32_t*) {}
std::uint32_t motion_row_target(std::uint32_t, std::uint32_t) {
    return 0;
}

// The circle is not recorded in the motion item yet (the item's word pairs of the store are not
// built).
void circle_item_record(const double*) {}

// The end-of-move display and the labels are not built: nothing is shown on the device.
void move_end_display(motion_options*, motion_geometry*, const std::int32_t*) {}
void move_label_draw(motion_options*, motion_geometry*) {}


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
