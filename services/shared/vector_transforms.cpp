// Vectors moved by a placement matrix (see vector_transforms.h).
#include "services/shared/vector_transforms.h"

void matrix_apply_vector(const double vector[3], const double matrix[16], double out[3]) {
    const double v[3] = {vector[0], vector[1], vector[2]};  // out may be the vector itself
    for (int row = 0; row < 3; ++row)
        out[row] = matrix[4 * row] * v[0] + matrix[4 * row + 1] * v[1] + matrix[4 * row + 2] * v[2];
}
