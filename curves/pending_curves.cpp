// Curve and spline geometry until it is built: the tolerance table does not exist yet, so every
// tolerance kind has the high-precision base tolerance.
#include "curves/curves.h"

#include <cmath>

std::int32_t within_tolerance(const double* a, const double* b, const std::int32_t*,
                              std::int32_t* out) {
    constexpr double BASE_TOLERANCE = 1.0e-10;
    *out = std::fabs(*a - *b) <= BASE_TOLERANCE ? 1 : 0;
    return 0;
}

// The session's run mode is never 1 until the settings that choose it are built.
std::uint8_t is_mode_1() {
    return 0;
}
