// Three-component vectors for the geometry routines that work on plain triples of doubles: sums,
// differences, scaling, dot and cross products, length. The operations are found through the
// vector type, so a caller names only the type (and `vec3_math::vec_of` and `vec3_math::vec_put`,
// which read one from three doubles in a row and write it back).
#pragma once

#include <cmath>

namespace vec3_math {

struct Vec {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator-(Vec a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec a) {
    return std::sqrt(dot(a, a));
}
// The vector of three doubles in a row.
inline Vec vec_of(const double* p) {
    return {p[0], p[1], p[2]};
}
// The vector written as three doubles in a row.
inline void vec_put(Vec a, double* out) {
    out[0] = a.x;
    out[1] = a.y;
    out[2] = a.z;
}

}  // namespace vec3_math
