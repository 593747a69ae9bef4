// Curve and spline geometry until the tolerance table and the span forms are built: every
// tolerance kind has the high-precision base tolerance, the period reduction is a plain modulo
// with its snaps to zero, parameters are normalised by their span under that tolerance, and a
// span is evaluated by the de Casteljau levels from the left.
#include <algorithm>
#include <cmath>

#include "curves/curves.h"

static constexpr double BASE_TOLERANCE = 1.0e-10;

double tolerance_table_get(std::int32_t) {
    return BASE_TOLERANCE;
}
std::int32_t within_tolerance(const double* a, const double* b, const std::int32_t* kind,
                              std::int32_t* out) {
    *out = std::fabs(*a - *b) <= tolerance_table_get(*kind) ? 1 : 0;
    return 0;
}

// The session's run mode is never 1 until the settings that choose it are built.
std::uint8_t is_mode_1() {
    return 0;
}

static bool near(double a, double b) {
    return std::fabs(a - b) <= BASE_TOLERANCE;
}

void angle_reduce_period(double* value, const double* period) {
    const double p = *period;
    if (p < 0.0) return;
    if (near(p, *value)) {
        *value = 0.0;
        return;
    }
    if (near(p, 0.0)) return;
    const double m = std::fmod(std::fabs(*value), p);
    if (near(m, 0.0)) {
        *value = 0.0;
        return;
    }
    *value = *value > 0.0 ? m : p - m;
    if (near(*value, 0.0)) *value = 0.0;
}

void params_normalise(const std::int32_t* first, const std::int32_t* n, const double* values,
                      double* out) {
    const double low = values[*first - 1];
    const double span = values[*n - *first] - low;
    const bool empty = near(span, 0.0);
    for (std::int32_t i = 0; i < *n; ++i) out[i] = empty ? 0.0 : (values[i] - low) / span;
}

void params_normalise_range(const std::int32_t*, const std::int32_t* count, const double* values,
                            const double* range, double* out) {
    for (std::int32_t i = 0; i < *count; ++i)
        out[i] = (values[i] - range[0]) / (range[1] - range[0]);
}

void frame_from_normal(const double* normal, double* axes_out) {
    constexpr double THRESHOLD = 1.0e-6;
    double first[3] = {normal[2], 0.0, -normal[0]};
    if (std::fabs(normal[1]) > THRESHOLD) {
        first[0] = 0.0;
        first[1] = normal[2];
        first[2] = -normal[1];
    }
    const double length =
        std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]);
    for (double& c : first) c = length > 0.0 ? c / length : 0.0;
    axes_out[0] = first[0];
    axes_out[1] = first[1];
    axes_out[2] = first[2];
    axes_out[3] = normal[1] * first[2] - normal[2] * first[1];
    axes_out[4] = normal[2] * first[0] - normal[0] * first[2];
    axes_out[5] = normal[0] * first[1] - normal[1] * first[0];
    std::copy(normal, normal + 3, axes_out + 6);
}

void evaluate_spline_span_2(const std::int32_t* degree, const double* knots, const double* points,
                            const double* t, double* out) {
    const std::int32_t p = *degree;
    const double t0 = knots[p], t1 = knots[p + 1];
    const double u = (*t - t0) / (t1 - t0);
    double work[4 * BEZIER_MAX_POINTS];
    std::copy(points, points + 4 * (p + 1), work);
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t i = 0; i <= p - r; ++i)
            for (std::int32_t c = 0; c < 4; ++c)
                work[4 * i + c] += u * (work[4 * (i + 1) + c] - work[4 * i + c]);
    std::copy(work, work + 4, out);
}

// The base frames of view slots come with the view frames: nothing is kept to reset yet.
void view_slots_reset_all() {}
