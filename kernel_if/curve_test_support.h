// Curve records of the kernel interface's tests: points through the curve layer's own evaluator,
// to compare with the kernel, and spline records made from plain data.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "curves/curves.h"
#include "services/shared/model_services.h"

namespace curve_test {

using Point = std::vector<double>;

inline Point evaluate(curve_evaluator& ev, double u) {
    curve_eval_result out{};
    curve_evaluate(&ev, 0, u, &out);
    return {out.values[0], out.values[1], out.values[2]};
}

// The spline record of a kind-9 evaluator.
inline const spline_record& spline_of(const curve_evaluator& ev) {
    return *static_cast<const curve_spline_data*>(ev.data)->spline;
}

// The point of a spline record, through an evaluator over a copy of it.
inline Point spline_point(const spline_record& s, double u) {
    curve_evaluator* ev = spline_evaluator_make(spline_record_copy(&s));
    EXPECT_NE(ev, nullptr);
    if (ev == nullptr) return {0, 0, 0};
    const Point p = evaluate(*ev, u);
    curve_evaluator_free(ev);
    return p;
}

// A spline record of the given knots and points (three doubles each, weight 1) on the heap of the
// curve layer, as the kernel interface makes them.
inline spline_record* spline_make(std::int32_t order, const std::vector<double>& knots,
                                  const std::vector<double>& points) {
    const auto count = static_cast<std::int32_t>(points.size() / 3);
    auto* k = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(knots.size() * sizeof(double)), "spline knots"));
    auto* p = static_cast<double*>(
        guarded_malloc(static_cast<std::int32_t>(4 * count * sizeof(double)), "spline points"));
    for (std::size_t j = 0; j < knots.size(); ++j) k[j] = knots[j];
    for (std::int32_t j = 0; j < count; ++j) {
        for (std::int32_t c = 0; c < 3; ++c) p[4 * j + c] = points[3 * j + c];
        p[4 * j + 3] = 1.0;
    }
    const spline_counts counts = {count, order, 0};
    return spline_record_make(&counts, k, p);
}

}  // namespace curve_test
