// Curve and spline geometry as the display pipeline calls it: the tolerance comparison by
// tolerance kind (every argument by address, the flag out; answers 0).
//
// Until curve geometry is built, the comparison has its least form (pending_curves.cpp): every
// kind has the base tolerance of the high-precision setting, 1.0e-10.
#pragma once

#include <cstdint>

// *out = 1 when |a - b| <= |tolerance of the kind|, else 0 (an unordered comparison gives 0).
std::int32_t within_tolerance(const double* a, const double* b, const std::int32_t* kind,
                              std::int32_t* out);

// True when the session's global run mode is 1.
std::uint8_t is_mode_1();
