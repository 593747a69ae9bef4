// Rotations between frames for the view transforms (frames are 9 doubles by rows, one axis a row)
// and points on circles of the plane.
#include "services/shared/model_services.h"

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
