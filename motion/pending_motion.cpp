// The parts of the motion interpreter not built yet: no statement list is evaluated.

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

