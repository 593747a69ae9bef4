// One span of a spline at a time, and one cubic Hermite segment: the closed forms with which the
// spline evaluator, the span set-up and the hit tests evaluate a curve piece by piece.
//
// A span is evaluated by de Casteljau's levels from the end nearer the parameter: from the left
// the derivative divides by t1 - t, from the right by t - t0, so the divisor is never the short
// distance to the end being evaluated, and both ends give the exact end derivatives.
#include <algorithm>

#include "curves/curves.h"

namespace {
constexpr std::int32_t POINT_DOUBLES = 4;

// Which end a span is evaluated from: the nearer one (ties go right), or always the left.
enum class span_side { nearer, left };

// The span of degree p at t: its point and, when derivative_out is not null, its derivative.
// Written once for every degree; the common degrees call it with a constant degree so that the
// compiler unrolls its levels.
inline void span_evaluate(std::int32_t p, double t0, double t1, const double* points, double t,
                          span_side side, double* point_out, double* derivative_out) {
    double work[POINT_DOUBLES * (SPAN_DEGREE_MAX + 1)];
    const double u = (t - t0) / (t1 - t0);
    const bool from_left = side == span_side::left || t - t0 < t1 - t;
    // From the right the points are taken in reverse order and interpolated with 1 - u, so that
    // point 0 of the last level is the result either way and point 1 of the level before is the
    // neighbour on the far side.
    for (std::int32_t j = 0; j <= p; ++j) {
        const std::int32_t from = from_left ? j : p - j;
        std::copy(points + POINT_DOUBLES * from, points + POINT_DOUBLES * (from + 1),
                  work + POINT_DOUBLES * j);
    }
    const double step = from_left ? u : 1.0 - u;
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t i = 0; i <= p - r; ++i)
            for (std::int32_t c = 0; c < POINT_DOUBLES; ++c) {
                double& here = work[POINT_DOUBLES * i + c];
                here += step * (work[POINT_DOUBLES * (i + 1) + c] - here);
            }
    std::copy(work, work + POINT_DOUBLES, point_out);
    if (derivative_out == nullptr) return;
    if (p == 0) {
        std::fill(derivative_out, derivative_out + POINT_DOUBLES, 0.0);
        return;
    }
    for (std::int32_t c = 0; c < POINT_DOUBLES; ++c) {
        const double result = work[c], neighbour = work[POINT_DOUBLES + c];
        derivative_out[c] =
            from_left ? (neighbour - result) * p / (t1 - t) : (result - neighbour) * p / (t - t0);
    }
}
}  // namespace

std::int32_t span_form_degree_2(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out) {
    span_evaluate(2, ends[0], ends[1], points, *t, span_side::nearer, point_out, derivative_out);
    return 0;
}
std::int32_t span_form_degree_3(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out) {
    span_evaluate(3, ends[0], ends[1], points, *t, span_side::nearer, point_out, derivative_out);
    return 0;
}
std::int32_t span_form_degree_4(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out) {
    span_evaluate(4, ends[0], ends[1], points, *t, span_side::nearer, point_out, derivative_out);
    return 0;
}
std::int32_t span_form_degree_5(const double* ends, const double* points, const double* t,
                                double* point_out, double* derivative_out) {
    span_evaluate(5, ends[0], ends[1], points, *t, span_side::nearer, point_out, derivative_out);
    return 0;
}

std::int32_t evaluate_spline_span(const std::int32_t* degree, const double* knots,
                                  const double* points, const double* t, double* point_out,
                                  double* derivative_out) {
    const std::int32_t p = *degree;
    const double* ends = knots + p;  // K(p + 1) and K(p + 2)
    switch (p) {
        case 2:
            return span_form_degree_2(ends, points, t, point_out, derivative_out);
        case 3:
            return span_form_degree_3(ends, points, t, point_out, derivative_out);
        case 4:
            return span_form_degree_4(ends, points, t, point_out, derivative_out);
        case 5:
            return span_form_degree_5(ends, points, t, point_out, derivative_out);
        default:
            span_evaluate(p, ends[0], ends[1], points, *t, span_side::nearer, point_out,
                          derivative_out);
    }
    return 0;
}

void evaluate_spline_span_2(const std::int32_t* degree, const double* knots, const double* points,
                            const double* t, double* out) {
    const std::int32_t p = *degree;
    const double* ends = knots + p;
    const span_side side = p == 2 || p == 3 ? span_side::left : span_side::nearer;
    span_evaluate(p, ends[0], ends[1], points, *t, side, out, nullptr);
}

// ---- Hermite segments -----------------------------------------------------------------------

std::int32_t hermite_basis(const double* t0, const double* t1, const double* t, double* weights) {
    const double h = *t1 - *t0;
    const double s = (*t - *t0) / h;
    const double s2 = s * s, s3 = s2 * s;
    weights[3] = h * (s3 - s2);
    weights[1] = h * (s - s2) + weights[3];
    weights[2] = 3.0 * s2 - 2.0 * s3;
    weights[0] = 1.0 - weights[2];
    return 0;
}

std::int32_t hermite_combine(const double* weights, const double* p0, const double* t0_tangent,
                             const double* p1, const double* t1_tangent, double* out) {
    for (int c = 0; c < 3; ++c)
        out[c] = weights[0] * p0[c] + weights[1] * t0_tangent[c] + weights[2] * p1[c] +
                 weights[3] * t1_tangent[c];
    return 0;
}

std::int32_t hermite_point(const double* t0, const double* p0, const double* t0_tangent,
                           const double* t1, const double* p1, const double* t1_tangent,
                           const double* t, double* out) {
    double weights[4];
    hermite_basis(t0, t1, t, weights);
    return hermite_combine(weights, p0, t0_tangent, p1, t1_tangent, out);
}

std::int32_t hermite_second_derivative(const double* t0, const double* p0, const double* t0_tangent,
                                       const double* t1, const double* p1, const double* t1_tangent,
                                       const double* t, double* out) {
    const double h = *t1 - *t0;
    const double s = (*t - *t0) / h;
    const double weights[4] = {(12.0 * s - 6.0) / (h * h), (6.0 * s - 4.0) / h,
                               (6.0 - 12.0 * s) / (h * h), (6.0 * s - 2.0) / h};
    return hermite_combine(weights, p0, t0_tangent, p1, t1_tangent, out);
}
