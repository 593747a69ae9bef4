// Small vector steps the cut geometry shares.
#pragma once

#include "app/cut_body.h"
#include "services/shared/vec3.h"

namespace cut_vec {

inline void put(vec3_math::Vec v, double* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// A unit vector only when the vector is longer than the unit length minimum; else as it is.
inline vec3_math::Vec unit_or_short(vec3_math::Vec a) {
    const double l = vec3_math::length(a);
    return l > CUT_UNIT_LENGTH_MIN ? (1.0 / l) * a : a;
}

}  // namespace cut_vec
