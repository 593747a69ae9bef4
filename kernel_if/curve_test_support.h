// Evaluation of curve records for the kernel interface's tests: points of lines, arcs, ellipses
// and rational B-splines (by de Boor's scheme on the weighted points), to compare with the kernel.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/curves.h"

namespace curve_test {

using Point = std::vector<double>;

inline Point spline_point(const spline_record& s, double u) {
    const std::int32_t k = s.order;
    std::int32_t span = k - 1;
    while (span + 1 < s.count && s.knots[span + 1] <= u) ++span;
    std::vector<double> d(4 * static_cast<std::size_t>(k));
    for (std::int32_t j = 0; j < k; ++j)
        for (std::int32_t c = 0; c < 4; ++c) d[4 * j + c] = s.points[4 * (span - k + 1 + j) + c];
    for (std::int32_t r = 1; r < k; ++r)
        for (std::int32_t j = k - 1; j >= r; --j) {
            const std::int32_t i = span - k + 1 + j;
            const double low = s.knots[i], high = s.knots[i + k - r];
            const double a = high > low ? (u - low) / (high - low) : 0.0;
            for (std::int32_t c = 0; c < 4; ++c)
                d[4 * j + c] = (1.0 - a) * d[4 * (j - 1) + c] + a * d[4 * j + c];
        }
    const double* p = &d[4 * static_cast<std::size_t>(k - 1)];
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

inline Point evaluate(const curve_evaluator& ev, double u) {
    switch (ev.kind) {
        case CURVE_LINE: {
            const auto& l = *static_cast<const line_curve_data*>(ev.data);
            return {l.start[0] + u * l.direction[0], l.start[1] + u * l.direction[1],
                    l.start[2] + u * l.direction[2]};
        }
        case CURVE_ARC: {
            const auto& a = *static_cast<const arc_curve_data*>(ev.data);
            Point p(3);
            for (int k = 0; k < 3; ++k)
                p[k] = a.centre[k] + std::cos(u) * a.x_axis[k] + std::sin(u) * a.y_axis[k];
            return p;
        }
        case CURVE_CONIC: {
            const auto& c = *static_cast<const conic_curve_data*>(ev.data);
            Point p(3);
            for (int k = 0; k < 3; ++k)
                p[k] = c.centre[k] + std::cos(u) * c.first_axis[k] + std::sin(u) * c.second_axis[k];
            return p;
        }
        case CURVE_SPLINE:
            return spline_point(*static_cast<const spline_record*>(ev.data), u);
        default:
            ADD_FAILURE() << "kind " << ev.kind << " is not evaluated here";
            return {0, 0, 0};
    }
}

// A spline record of the given knots and points (three doubles each, weight 1) on the heap of the
// curve layer, as the kernel interface makes them.
inline spline_record* spline_make(std::int32_t order, const std::vector<double>& knots,
                                  const std::vector<double>& points) {
    auto* s = static_cast<spline_record*>(guarded_malloc(sizeof(spline_record), "spline record"));
    const auto count = static_cast<std::int32_t>(points.size() / 3);
    *s = {};
    s->order = order;
    s->count = count;
    s->span_hint = order - 1;
    s->polynomial = 1;
    s->knots = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(knots.size() * sizeof(double)), "spline knots"));
    s->points = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(4 * count * sizeof(double)), "spline points"));
    for (std::size_t k = 0; k < knots.size(); ++k) s->knots[k] = knots[k];
    for (std::int32_t k = 0; k < count; ++k) {
        for (std::int32_t c = 0; c < 3; ++c) s->points[4 * k + c] = points[3 * k + c];
        s->points[4 * k + 3] = 1.0;
    }
    return s;
}

}  // namespace curve_test
