// Checked orthonormalisation of a stored frame (frame_checked.h): the polar factor of the frame,
// by the Newton iteration X <- (X + X^-T) / 2, which converges quadratically to the orthonormal
// frame nearest to X in the Frobenius norm.
#include "occurrence/frame_checked.h"

#include <cmath>

#include "occurrence/coord_frames.h"
#include "runtime/report.h"

namespace {

constexpr std::int32_t POLAR_PASSES = 60;
// A frame whose determinant is this small (relative to its axes' lengths) has dependent axes.
constexpr double DEPENDENT_AXES = 1.0e-12;
constexpr double POLAR_CONVERGED = 1.0e-15;

double determinant(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The transposed inverse: the cofactor matrix over the determinant.
void inverse_transposed(const double m[9], double det, double out[9]) {
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[2] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[3] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[6] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[7] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
}

}  // namespace

std::uint8_t orthonormalise_frame_checked(double frame[9]) {
    if (is_orthonormal_frame(frame) != 0) return 0;
    double x[9];
    double size = 0.0;
    for (int k = 0; k < 9; ++k) {
        x[k] = frame[k];
        size += frame[k] * frame[k];
    }
    const double scale = std::sqrt(size / 3.0);
    const double det = determinant(x);
    if (!(scale > 0.0) || !(std::fabs(det) > DEPENDENT_AXES * scale * scale * scale)) {
        report_warning(__FILE__, __LINE__,
                       "A frame with dependent axes cannot be made orthonormal.");
        return 0;
    }
    for (std::int32_t pass = 0; pass < POLAR_PASSES; ++pass) {
        double inverse[9];
        inverse_transposed(x, determinant(x), inverse);
        double moved = 0.0;
        for (int k = 0; k < 9; ++k) {
            const double next = 0.5 * (x[k] + inverse[k]);
            moved = std::fmax(moved, std::fabs(next - x[k]));
            x[k] = next;
        }
        if (moved <= POLAR_CONVERGED) break;
    }
    for (int k = 0; k < 9; ++k) frame[k] = x[k];
    return 1;
}
