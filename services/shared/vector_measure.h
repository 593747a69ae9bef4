// How far one vector is from another, as the solid-feature steps compare directions and offsets.
#pragma once

#include <cstdint>

// The length of a - b: 0 for the same vector, 2 for opposite unit vectors, the distance between
// two points given as vectors.
void vec3_measure(const double a[3], const double b[3], double* measure);
