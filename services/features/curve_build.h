// Feature services of curve features: the body built from a profile, swept along a direction or
// turned about an axis.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// How a curve feature's profile makes its body.
enum class curve_build_motion : std::int32_t {
    swept = 0,   // along the direction, the values being distances
    turned = 1,  // about the axis through the point, the values being angles in radians
};

// The body of a curve feature: a copy of the profile body (a face bound to its plane makes a
// solid, an open chain a sheet) placed at the first value and carried to the second, along the
// unit of the direction or about the axis through the point. The profile itself is left as it
// was. Answers the kernel's code, 0 when built; *body_out is the new body, 0 on failure (the copy
// is deleted then). A direction of no length, or two values that are the same, are refused by the
// kernel's sweep.
std::int32_t curve_build(kernel_tag profile, curve_build_motion motion, const double point[3],
                         const double direction[3], double first, double second,
                         kernel_tag* body_out);
