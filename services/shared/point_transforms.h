// Points carried by homogeneous 4x4 matrices (16 doubles by rows, the translation in the fourth
// column), for the motion interpreter's accumulated transform.
#pragma once

#include <cstdint>

// out (4 doubles) = matrix times the point (4 doubles: x, y, z and its fourth coordinate).
void point_transform_4x4(const double point[4], const double matrix[16], double out[4]);
