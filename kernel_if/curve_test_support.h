// Curve records of the kernel interface's tests: points through the curve layer's own evaluator,
// to compare with the kernel, spline records made from plain data, and bodies the kernel reads
// from its stored form.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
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

// A sheet on the cylinder of the radius about the axis through the point, over the angle and a
// height of 5 along the axis from the point.
inline std::int32_t cylinder_sheet_on(const double (&point)[3], const double (&axis)[3],
                                      double radius, double turn) {
    std::int32_t surface = 0, error = 0;
    kernel_entry_041(point, axis, &radius, &surface, &error);
    std::int32_t u = 0, v = 0;
    const std::int32_t reals = KERNEL_LIST_REALS, append = 0, two = 2;
    kernel_entry_060(&reals, &u, &error);
    kernel_entry_060(&reals, &v, &error);
    const double u_range[2] = {0.0, turn}, v_range[2] = {0.0, 5.0};
    kernel_entry_205(&u, &append, &two, u_range, &error);
    kernel_entry_205(&v, &append, &two, v_range, &error);
    const std::int32_t ranges[2] = {u, v}, no_options = 0;
    std::int32_t sheet = 0;
    kernel_entry_032(&surface, &no_options, nullptr, ranges, &sheet, &error);
    EXPECT_EQ(error, 0);
    return sheet;
}
// A sheet on a cylinder of radius 10 about the z axis through (1, 2, 3), over half a turn (or the
// angle given) and a height of 5: one face, two half circles and two lines (a full turn: two
// closed circles and one seam line).
inline std::int32_t cylinder_sheet(double turn = std::numbers::pi) {
    return cylinder_sheet_on({1.0, 2.0, 3.0}, {0.0, 0.0, 1.0}, 10.0, turn);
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

// The kernel's stored form of three bodies (testdata/three_bodies.kbd): a box of 2 x 3 x 4 from
// the origin (six faces); a wire of one edge over [0, 6] whose curve is the offset by 0.5 of an
// ellipse (semi-axes 3 and 2 about the origin in the xy plane), a curve the kernel keeps without
// defining data of its own; a wire of one edge over [0.5, 2] of an ellipse about (1, 2, 3) in the
// plane x = 1 (normal along x, semi-axis 3 along y, 2 along z). Read through a host stream over
// the file's bytes.
struct StoredBodies {
    static inline std::vector<char> bytes;
    static inline std::size_t at = 0;
    static std::int32_t open(std::int32_t, std::uint8_t create) {
        at = 0;
        return create != 0 ? 1 : 0;
    }
    static std::int32_t close(std::int32_t) { return 0; }
    static std::int32_t write(std::int32_t, std::int32_t, const void*) { return 1; }
    static std::int32_t read(std::int32_t, std::int32_t length, void* buffer) {
        const auto n = static_cast<std::size_t>(length);
        if (at + n > bytes.size()) return 1;
        if (buffer != nullptr)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n,
                        static_cast<char*>(buffer));
        at += n;
        return 0;
    }
    static std::int32_t exists(std::int32_t, std::uint8_t* flag) {
        *flag = 1;
        return 0;
    }
    static std::int32_t remove(std::int32_t) { return 1; }
};
inline std::vector<std::int32_t> stored_bodies() {
    std::ifstream in(std::string(MDDXF_SOURCE_DIR) + "/kernel_if/testdata/three_bodies.kbd",
                     std::ios::binary);
    StoredBodies::bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::int32_t extra = 0, list = 0, error = 0;
    kernel_stream_callbacks_register(StoredBodies::open, StoredBodies::close, StoredBodies::write,
                                     StoredBodies::read, StoredBodies::exists, StoredBodies::remove,
                                     &extra);
    EXPECT_EQ(kernel_bodies_read(1, 0, nullptr, &list), KERNEL_OK);
    std::int32_t count = 0;
    kernel_entry_025(&list, &count, &error);
    std::vector<std::int32_t> bodies(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, bodies.data(), &error);
    EXPECT_EQ(bodies.size(), 3u);
    return bodies;
}

}  // namespace curve_test
