// Rigid motions kept as twelve doubles: a rotation of three rows followed by the translation. A
// point moves by the rotation and then the translation; a direction only turns.
#pragma once

#include <cstdint>

constexpr std::int32_t RIGID_MOTION_DOUBLES = 12;
constexpr std::int32_t RIGID_MOTION_TRANSLATION = 9;  // where the translation starts

// out = rotation times point plus translation (out may be the point).
void point_transform_rigid(const double* motion, const double* point, double* out);
// out = rotation times vector (out may be the vector).
void vector_rotate(const double* motion, const double* vector, double* out);
