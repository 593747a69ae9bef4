// The creation of curve features: how the kernel's failures of a curve build are told to the
// user, and the build mode that the curve services read while a build runs.
#pragma once

#include <cstdint>

#include "runtime/report.h"

// What a failed curve build means for the feature: the profile could not be swept or turned
// (the construction failed), the geometry does not meet itself, the body would cross itself, or
// any other failure of the build.
constexpr message_code CURVE_BUILD_NOT_CONSTRUCTED = 670242;
constexpr message_code CURVE_BUILD_NOT_CLOSED = 670358;
constexpr message_code CURVE_BUILD_SELF_CROSSING = 670057;
constexpr message_code CURVE_BUILD_FAILED = 670046;

// Replaces a kernel failure code of a curve build by the message code the user is given; the
// refused operation is the kernel's refusal of every feature (KERNEL_OUTCOME_REFUSED).
void curve_kernel_code_map(std::int32_t* code);
