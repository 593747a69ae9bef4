// The session's working tolerances: the length tolerance is the kernel's own linear resolution,
// points within it are one, and the second tolerance is ten times coarser.
#include "services/kernel/kernel.h"

namespace {
constexpr double SECOND_TOLERANCE_FACTOR = 10.0;
}  // namespace

double session_tolerance_get() {
    return KERNEL_LINEAR_RESOLUTION;
}

double session_point_tolerance_squared() {
    return KERNEL_LINEAR_RESOLUTION * KERNEL_LINEAR_RESOLUTION;
}

double session_second_tolerance() {
    return SECOND_TOLERANCE_FACTOR * KERNEL_LINEAR_RESOLUTION;
}

std::int32_t kernel_status_mode = 0;
