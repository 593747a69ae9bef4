// Rotations between frames for the view transforms (frames are 9 doubles by rows, one axis a row)
// and points on circles of the plane.
#include "services/shared/model_services.h"

#include <algorithm>
#include <cmath>

// A point's coordinates in the first frame into its coordinates in the second: to times from
// transposed, so that out (from v) = to v for every vector v.
void rotation_between_frames(const double from[9], const double to[9], double out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = to[3 * r] * from[3 * c] + to[3 * r + 1] * from[3 * c + 1] +
                             to[3 * r + 2] * from[3 * c + 2];
}

void polar_point(const double* centre, const double* radius, const double* angle, double* out) {
    out[0] = centre[0] + *radius * std::cos(*angle);
    out[1] = centre[1] + *radius * std::sin(*angle);
}

void geometry_op_six(const double* a1, const double* b1, const double* a2, const double* b2,
                     std::int32_t* code, double* point) {
    // Relative to the lengths of the two directions: below this the lines count as parallel, and
    // nearest points closer than this count as meeting.
    constexpr double TOLERANCE = 1.0e-10;
    double d1[3], d2[3], w[3];
    for (int k = 0; k < 3; ++k) {
        d1[k] = b1[k] - a1[k];
        d2[k] = b2[k] - a2[k];
        w[k] = a1[k] - a2[k];
    }
    auto dot = [](const double* u, const double* v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    const double a = dot(d1, d1), b = dot(d1, d2), c = dot(d2, d2), d = dot(d1, w), e = dot(d2, w);
    const double denominator = a * c - b * b;
    *code = 2;
    if (a == 0.0 || c == 0.0 || denominator <= TOLERANCE * a * c) return;
    const double s = (b * e - c * d) / denominator, t = (a * e - b * d) / denominator;
    double p[3], q[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = a1[k] + s * d1[k];
        q[k] = a2[k] + t * d2[k];
    }
    double gap[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const bool meet = dot(gap, gap) <= TOLERANCE * TOLERANCE * std::max(a, c);
    *code = meet ? 4 : 3;
    for (int k = 0; k < 3; ++k) point[k] = meet ? p[k] : 0.5 * (p[k] + q[k]);
}
