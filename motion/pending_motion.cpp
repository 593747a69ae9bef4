// The parts of the motion interpreter not built yet: no statement list is evaluated.

#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "graphics/display/viewing.h"
#include "motion/motion.h"

// The users of a placed item are not marked on a list refresh yet; no motion row names a target.
void class111_list_refresh(const std::uint32_t*) {}
std::uint32_t motion_row_target(std::uint32_t, std::uint32_t) {
    return 0;
}

