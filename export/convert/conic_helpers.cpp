// The exporter's angle and conic helpers (conic_helpers.h).
#include "export/convert/conic_helpers.h"

#include <algorithm>
#include <cmath>

#include "export/convert/xgeo.h"

namespace {

constexpr std::int32_t ELLIPSE = 2;
constexpr std::int32_t PARABOLA = 3;
constexpr std::int32_t HYPERBOLA = 4;
constexpr std::int32_t COEFFICIENTS = 6;

// The value clamped to the bound in magnitude, keeping its sign.
double clamped(double value) {
    return std::clamp(value, -VECTORS_CLAMP_BOUND, VECTORS_CLAMP_BOUND);
}

// Whether the arc sine of the clamped value is below tol in magnitude; *out keeps the clamped value
// when it is not, and becomes 0 when it is.
std::int32_t arc_sine_test(double value, double tol, double* out) {
    *out = clamped(value);
    if (std::fabs(std::asin(*out)) >= tol) return 0;
    *out = 0.0;
    return 1;
}

double cross_length(const double* p, const double* q) {
    double cross[3];
    xgeo_vec3_cross(p, q, cross);
    return xgeo_vec3_length(cross);
}

}  // namespace

void conic_params_convert(double* start, double* end) {
    double span = *end - *start;
    if (span > CONIC_FULL_TURN) span = CONIC_FULL_TURN;
    double s = *start;
    if (std::fabs(s) < CONIC_ANGLE_TOLERANCE) s = 0.0;
    // The remainder first, then one turn up for a negative start: adding whole turns one at a
    // time would never end for a start of very large magnitude.
    s = std::fmod(s, CONIC_FULL_TURN);
    if (s < 0.0) s += CONIC_FULL_TURN;
    if (s >= CONIC_FULL_TURN) s = 0.0;  // a negative remainder that rounds up to a whole turn
    *start = s;
    *end = s + span;
}

std::int32_t conic_implicit_coeffs(std::int32_t sub_kind, double a, double b, double* out) {
    const double a2 = a * a;
    const double b2 = b * b;
    switch (sub_kind) {
        case ELLIPSE: {
            const double row[COEFFICIENTS] = {b2, 0.0, a2, 0.0, 0.0, -a2 * b2};
            std::copy(row, row + COEFFICIENTS, out);
            reals_normalize_small(COEFFICIENTS, out);
            return 0;
        }
        case PARABOLA: {
            const double row[COEFFICIENTS] = {0.0, 0.0, 1.0, -a, 0.0, 0.0};
            std::copy(row, row + COEFFICIENTS, out);
            return 0;
        }
        case HYPERBOLA: {
            const double row[COEFFICIENTS] = {b2, 0.0, -a2, 0.0, 0.0, -a2 * b2};
            std::copy(row, row + COEFFICIENTS, out);
            return 0;
        }
        default:
            return CONIC_KIND_UNKNOWN;
    }
}

double reals_normalize_small(std::int32_t n, double* values) {
    double largest = 0.0;
    for (std::int32_t k = 0; k < n; ++k) largest = std::max(largest, std::fabs(values[k]));
    if (largest == 0.0 || largest >= 1.0) return 0.0;
    for (std::int32_t k = 0; k < n; ++k) values[k] /= largest;
    return largest;
}

std::int32_t reals_equalize(std::int32_t n, double* values) {
    if (n <= 0) return 1;
    double sum = 0.0;
    for (std::int32_t k = 0; k < n; ++k) sum += values[k];
    const double mean = sum / n;
    for (std::int32_t k = 0; k < n; ++k)
        if (!(std::fabs(values[k] - mean) < REALS_EQUAL_TOLERANCE)) return 0;
    std::fill(values, values + n, mean);
    return 1;
}

void circle_point_2d(const double* centre, double r, double angle, double* out) {
    out[0] = centre[0] + r * std::cos(angle);
    out[1] = centre[1] + r * std::sin(angle);
}

double xgeo_point_distance(const double* a, const double* b) {
    return xgeo_vec3_distance(a, b);
}

std::int32_t vectors_parallel_test(const double* p, const double* q, double tol, double* out) {
    return arc_sine_test(cross_length(p, q), tol, out);
}

std::int32_t vectors_dot_test(const double* p, const double* q, double tol, double* out) {
    return arc_sine_test(xgeo_vec3_dot(p, q), tol, out);
}

double vectors_angle(const double* p, const double* q, double tol) {
    double value = 0.0;
    if (vectors_parallel_test(p, q, tol, &value) != 0) return VECTORS_PARALLEL_ANGLE;
    if (vectors_dot_test(p, q, tol, &value) != 0) return VECTORS_PERPENDICULAR_ANGLE;
    return std::atan2(cross_length(p, q), xgeo_vec3_dot(p, q));
}
