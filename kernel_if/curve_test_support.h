// Curve records of the kernel interface's tests: points through the curve layer's own evaluator,
// to compare with the kernel, and spline records made from plain data.
#pragma once

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "curves/curves.h"
#include "services/kernel/kernel.h"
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

// A sheet on a cylinder of radius 10 about the z axis through (1, 2, 3), over half a turn and a
// height of 5: one face, two half circles and two lines.
inline std::int32_t cylinder_sheet() {
    const double point[3] = {1.0, 2.0, 3.0}, axis[3] = {0.0, 0.0, 1.0}, radius = 10.0;
    std::int32_t surface = 0, error = 0;
    kernel_entry_041(point, axis, &radius, &surface, &error);
    std::int32_t u = 0, v = 0;
    const std::int32_t reals = KERNEL_LIST_REALS, append = 0, two = 2;
    kernel_entry_060(&reals, &u, &error);
    kernel_entry_060(&reals, &v, &error);
    const double u_range[2] = {0.0, std::numbers::pi}, v_range[2] = {0.0, 5.0};
    kernel_entry_205(&u, &append, &two, u_range, &error);
    kernel_entry_205(&v, &append, &two, v_range, &error);
    const std::int32_t ranges[2] = {u, v}, no_options = 0;
    std::int32_t sheet = 0;
    kernel_entry_032(&surface, &no_options, nullptr, ranges, &sheet, &error);
    EXPECT_EQ(error, 0);
    return sheet;
}
// The entities of a kind (KERNEL_EDGE, KERNEL_FACE) of a body, in the kernel's order.
inline std::vector<std::int32_t> items_of(std::int32_t body, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    const std::int32_t first = 1;
    kernel_entry_131(&body, &kind, &list, &count, &error);
    std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
    if (count > 0) kernel_entry_125(&list, &first, &count, tags.data(), &error);
    EXPECT_EQ(error, 0);
    return tags;
}
inline std::vector<std::int32_t> cylinder_sheet_edges() {
    return items_of(cylinder_sheet(), KERNEL_EDGE);
}
// The kind of an edge's curve, the curve and its interval.
inline std::int32_t edge_kind(std::int32_t edge, double* t0, double* t1, std::int32_t* curve) {
    std::int32_t kind = 0, sense = 0, error = 0;
    const std::int32_t flag = 1;
    double ends[6];
    kernel_entry_175(&edge, &flag, curve, &kind, ends, t0, ends + 3, t1, &sense, &error);
    return kind;
}

}  // namespace curve_test
