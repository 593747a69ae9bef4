// For the tests of the move steps: a run's records as a new run starts them, every position
// unset, the working frame the world's.
#pragma once

#include <algorithm>
#include <iterator>

#include "motion/interp/motion_records.h"
#include "motion/reader/reader.h"

// Set by a test to make the interrupt hook answer that the user asked to stop (the hook of the
// library is stood in front of by session_state_test.cpp).
extern bool interrupt_asked_for;

namespace motion_records_test {

inline void new_run(motion_options& options, motion_geometry& geometry) {
    motion_moves_reset();
    std::fill(std::begin(options.elements), std::end(options.elements), 0);
    std::fill(std::begin(geometry.elements), std::end(geometry.elements), MOTION_UNSET);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy_n(identity, 9, geometry.point(GEOMETRY_FRAME_MATRIX));
    std::fill_n(geometry.point(GEOMETRY_FRAME_ORIGIN), 3, 0.0);
}

}  // namespace motion_records_test
