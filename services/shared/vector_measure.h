// How far one vector is from another, and how much of a vector runs along a direction, as the
// solid-feature steps compare directions and offsets.
#pragma once

#include <cstdint>

// The length of a - b: 0 for the same vector, 2 for opposite unit vectors, the distance between
// two points given as vectors.
void vec3_measure(const double a[3], const double b[3], double* measure);
// The part of the vector that runs along the direction (of any length): (v . d) d / (d . d); the
// zero vector for a direction of no length.
void vec3_component_along(const double direction[3], const double vector[3],
                          double component[3]);
