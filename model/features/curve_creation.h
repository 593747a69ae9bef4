// The creation of curve features: how the kernel's failures of a curve build are told to the
// user, and the build mode that the curve services read while a build runs.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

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

// The build mode the curve services read: CURVE_BUILD_MODE_BUILDING while a curve feature's body
// is built, its old value put back after (also after a failed build).
constexpr std::int32_t CURVE_BUILD_MODE_BUILDING = 40;
extern std::int32_t curve_build_mode;

// The class of a curve feature's definition record (profile_sweep_def): its words are those of
// model/rebuild/curve_features.h, from 0 to the side code.
constexpr std::int32_t PROFILE_SWEEP_DEF_WORDS = 33;
class_id profile_sweep_def_class();
