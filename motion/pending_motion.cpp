// The parts of the motion interpreter not built yet: no output stream is written, the statements
// of the later word-code ranges and the tool outlines do nothing.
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

// No output stream of motion runs is written yet: a move's records are dropped.
void motion_move_write(std::int32_t*, const double*, const double*, const std::int32_t*,
                       const std::int32_t*, const std::int32_t*, const double*) {}
void motion_move_write_b(std::int32_t*, const double*, const double*, const std::int32_t*,
                         const std::int32_t*, const std::int32_t*, const double*) {}
void circle_item_record(const double*) {}
void circle_end_record_put(std::int32_t*, std::int32_t, const double*) {}

// The end-of-move display and the labels are not built: nothing is shown on the device.
void move_end_display(motion_options*, motion_geometry*, const std::int32_t*) {}
void move_label_draw(motion_options*, motion_geometry*) {}

// The option, macro and low-code statements are not built: a word statement of theirs is read
// and passed over, with no effect and no move.
void option_statement(motion_options*, motion_geometry*, std::int32_t*, const std::int32_t*,
                      const std::int32_t*) {}
void macro_call() {}
void macro_return() {}
void label_statement() {}
void repeat_statement() {}
void name_list_statement() {}
void position_statement(const std::int32_t*, motion_options*, std::int32_t* handled) {
    *handled = 0;
}
void low_code_statement(const std::int32_t*, motion_options*, motion_geometry*,
                        const std::int32_t*, std::int32_t*, std::int32_t* handled) {
    *handled = 0;
}
// Nor is its end or its header (the tool of a tool line) written.
void motion_output_end(std::int32_t*, std::int32_t*) {}
void motion_header_write(std::int32_t*, std::int32_t*, const std::int32_t*, const double*,
                         const std::int32_t*) {}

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
