// The motion interpreter until it is built: no class-109 list holds entities yet, and no two
// element pairs of a statement list merge.
#include <algorithm>

#include "motion/interp/motion_records.h"
#include "graphics/display/viewing.h"
#include "motion/motion.h"

void class109_list_item_get(const std::uint32_t*, const std::int32_t*, const std::int32_t*,
                            std::uint32_t* entity_out, std::int32_t*) {
    *entity_out = 0;
}

void class111_pair_merge(const std::uint32_t*, std::int32_t*, const std::int32_t*,
                         std::int32_t* status) {
    *status = 0;
}

// No statement list is evaluated yet: re-evaluation, refresh, update and reset keep nothing; no
// motion entity has elements and no motion row names a target.
void class111_reevaluate(const std::uint32_t*, const std::int32_t[2]) {}
void class111_list_refresh(const std::uint32_t*) {}
void class118_update(const std::uint32_t*) {}
void class118_reset(const std::uint32_t*) {}
std::int32_t motion_element_count(std::uint32_t, std::int32_t, std::int32_t) {
    return 0;
}
std::uint32_t motion_element_reference(std::uint32_t, std::int32_t) {
    return 0;
}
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

// The move display is not built: nothing is shown on the device and a paced run does not pause;
// a segment only moves the target into the current position, as a drawn one does.
void move_end_display(motion_options*, motion_geometry*, const std::int32_t*) {}
void move_label_draw(motion_options*, motion_geometry*) {}
void linear_move_segment_draw(const double*, double* points, std::int32_t* position_known,
                              const std::int32_t*, const std::int32_t*, std::int32_t* rapid,
                              const std::int32_t*, const std::int32_t*) {
    std::copy_n(points + 3, 3, points);
    *position_known = 1;
    *rapid = 0;
}
void move_pause(const std::int32_t*) {}
