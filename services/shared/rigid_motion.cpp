// Points and directions carried by a rigid motion of twelve doubles.
#include "services/shared/rigid_motion.h"

void vector_rotate(const double* motion, const double* vector, double* out) {
    // The result is gathered apart because every row reads all three components, and out may be
    // the same array as vector.
    double turned[3];
    for (std::int32_t row = 0; row < 3; ++row)
        turned[row] = motion[3 * row] * vector[0] + motion[3 * row + 1] * vector[1] +
                      motion[3 * row + 2] * vector[2];
    for (std::int32_t k = 0; k < 3; ++k) out[k] = turned[k];
}

void point_transform_rigid(const double* motion, const double* point, double* out) {
    vector_rotate(motion, point, out);
    // A quarter turn about z takes (1,0,0) to (0,1,0); the shift (1,2,3) then gives (1,3,3).
    for (std::int32_t k = 0; k < 3; ++k) out[k] += motion[RIGID_MOTION_TRANSLATION + k];
}
