// Rotations between frames for the view transforms (frames are 9 doubles by rows, one axis a row).
#include "services/shared/model_services.h"

// A point's coordinates in the first frame into its coordinates in the second: to times from
// transposed, so that out (from v) = to v for every vector v.
void rotation_between_frames(const double from[9], const double to[9], double out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = to[3 * r] * from[3 * c] + to[3 * r + 1] * from[3 * c + 1] +
                             to[3 * r + 2] * from[3 * c + 2];
}
