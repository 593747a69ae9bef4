// Helpers of the curve tests: curve entities written into a model of the entity database, spline
// records made from plain data, and an independent evaluation of a rational B-spline by de Boor's
// algorithm that the span cache is compared with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"

namespace curves_testing {

// A spline as a test writes it: control points (x, y, z, w) not yet multiplied by their weights.
struct SplineData {
    std::int32_t order = 0;
    std::vector<double> knots;
    std::vector<double> points;  // four doubles each
    std::int32_t flags = 0;      // SPLINE_FLAG_*
    std::int32_t count() const { return static_cast<std::int32_t>(points.size() / 4); }
};

inline std::vector<double> homogeneous(const SplineData& s) {
    std::vector<double> h(s.points);
    for (std::size_t j = 0; j < h.size(); j += 4)
        for (int c = 0; c < 3; ++c) h[j + c] *= h[j + 3];
    return h;
}

// A record over copies of the data (the arrays from the guarded heap).
inline spline_record* record_of(const SplineData& s) {
    const std::int32_t n = s.count(), k = s.order;
    double *knots = nullptr, *points = nullptr;
    if (!spline_arrays_new(n, k, &knots, &points)) return nullptr;
    std::copy(s.knots.begin(), s.knots.end(), knots);
    const std::vector<double> h = homogeneous(s);
    std::copy(h.begin(), h.end(), points);
    const spline_counts counts = {n, k, (s.flags & SPLINE_FLAG_CLOSED) != 0 ? 1 : 0};
    return spline_record_adopt(&counts, knots, points);
}

// The point of the record's curve at t by de Boor's algorithm on the homogeneous points (the end
// spans continued beyond the range).
inline std::vector<double> de_boor_point(const spline_record* s, double t) {
    const std::int32_t k = s->order, p = k - 1, n = s->count;
    std::int32_t i = p;
    while (i < n - 1 && s->knots[i + 1] <= t) ++i;
    std::vector<double> d(4 * k);
    for (std::int32_t j = 0; j <= p; ++j)
        for (int c = 0; c < 4; ++c) d[4 * j + c] = s->points[4 * (i - p + j) + c];
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t j = p; j >= r; --j) {
            const std::int32_t at = i - p + j;
            const double a = (t - s->knots[at]) / (s->knots[at + p + 1 - r] - s->knots[at]);
            for (int c = 0; c < 4; ++c)
                d[4 * j + c] = (1 - a) * d[4 * (j - 1) + c] + a * d[4 * j + c];
        }
    return {d[4 * p] / d[4 * p + 3], d[4 * p + 1] / d[4 * p + 3], d[4 * p + 2] / d[4 * p + 3]};
}

// Evaluates through a fresh kind-9 evaluator made over a copy of the record.
class SplineEvaluator {
public:
    explicit SplineEvaluator(const spline_record* spline)
        : evaluator_(curve_evaluator_from_data(CLASS_SPLINE.value,
                                               curve_data_spline_of(spline_record_copy(spline)))) {}
    ~SplineEvaluator() { curve_evaluator_free(evaluator_); }
    SplineEvaluator(const SplineEvaluator&) = delete;
    SplineEvaluator& operator=(const SplineEvaluator&) = delete;
    curve_eval_result at(double t, std::int32_t order = 0) {
        curve_eval_result out{};
        curve_evaluate(evaluator_, order, t, &out);
        return out;
    }
    std::vector<double> point(double t) {
        const curve_eval_result r = at(t);
        return {r.values[0], r.values[1], r.values[2]};
    }
    curve_evaluator* get() { return evaluator_; }

private:
    curve_evaluator* evaluator_;
};

inline double distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}
inline double distance(const std::vector<double>& a, const std::vector<double>& b) {
    return distance(a.data(), b.data());
}

// A model of the entity database to write curve entities into.
class CurveEntities : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("curves"); }

    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(model, type, subtype);
    }
    static void append_ints(entity_tag tag, attribute_key key, std::vector<std::int32_t> values) {
        entitydb_test::append_ints(tag, key, std::move(values));
    }
    static void append_reals(entity_tag tag, attribute_key key, std::vector<double> values) {
        entitydb_test::append_reals(tag, key, std::move(values));
    }

    entity_tag spline_entity(const SplineData& s) {
        const entity_tag tag = make(CLASS_SPLINE.value);
        append_ints(tag, curve_keys::spline_header(), {s.count(), s.order, s.flags});
        append_reals(tag, curve_keys::spline_knots(), s.knots);
        append_reals(tag, curve_keys::spline_points(), homogeneous(s));
        return tag;
    }
    // Vertices of seven doubles: t, point, tangent; subtype 1 open, 2 closed.
    entity_tag piecewise_entity(const std::vector<double>& vertices, std::int32_t subtype = 1) {
        const entity_tag tag = make(CLASS_PIECEWISE.value, subtype);
        append_reals(tag, curve_keys::piecewise_vertices(), vertices);
        return tag;
    }
    entity_tag conic_entity(std::int32_t subkind, const std::vector<double>& params) {
        const entity_tag tag = make(CLASS_CONIC.value, subkind);
        append_reals(tag, curve_keys::conic_params(), params);
        return tag;
    }

    entitydb_test::Model model;
};

// An open cubic on [0, 1] with seven control points, a double interior knot and weights that
// are not all 1.
inline SplineData rational_cubic() {
    return {
        4,
        {0, 0, 0, 0, 0.25, 0.5, 0.5, 1, 1, 1, 1},
        {0, 0, 0, 1, 1, 2, 0, 0.5, 2, 3, 1, 2, 3, 1, 2, 1, 4, 0, 1, 0.8, 5, 2, 0, 1.5, 6, 1, 1, 1},
        0};
}

// A closed uniform cubic: six distinct points and the first three repeated, period 1.
inline SplineData closed_uniform_cubic() {
    SplineData s;
    s.order = 4;
    const double ring[6][3] = {{2, 0, 0},  {1, 2, 0},    {-1, 2, 1},
                               {-2, 0, 0}, {-1, -2, -1}, {1, -2, 0}};
    for (int j = 0; j < 9; ++j)
        s.points.insert(s.points.end(), {ring[j % 6][0], ring[j % 6][1], ring[j % 6][2], 1.0});
    for (int i = 0; i < 13; ++i) s.knots.push_back((i - 3) / 6.0);
    s.flags = SPLINE_FLAG_CLOSED;
    return s;
}

}  // namespace curves_testing
