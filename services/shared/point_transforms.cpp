/*
 * Multiplies a 4x4 matrix by a column of four numbers, without dividing by the fourth.
 */
#include "services/shared/point_transforms.h"

void point_transform_4x4(const double point[4], const double matrix[16], double out[4]) {
    // Gathered apart so that out may be the same array as point.
    double row[4];
    for (std::int32_t i = 0; i < 4; ++i) {
        row[i] = 0.0;
        for (std::int32_t j = 0; j < 4; ++j) row[i] += matrix[4 * i + j] * point[j];
    }
    for (std::int32_t i = 0; i < 4; ++i) out[i] = row[i];
}
