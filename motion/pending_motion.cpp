// The parts of the motion interpreter not built yet: no statement list is evaluated.

#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "graphics/display/viewing.h"
#include "motion/motion.h"

// No motion row names a target yet.
std::uint32_t motion_row_target(std::uint32_t, std::uint32_t) {
    return 0;
}

