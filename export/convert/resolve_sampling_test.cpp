// Curves the drawing has no entity for, sampled into polylines: the sample counts by class, the
// evaluators of neutral curves, and the polylines of conics, piecewise curves and splines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/neutral_curves.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/resolve.h"
#include "export/neutral/neutral_attrs.h"
#include "runtime/heap.h"

namespace {

using neutral_fixture::count;
using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::put;

using neutral_fixture::IDENTITY;
using neutral_fixture::PI;

neutral_entity* arc_of(double start, double end) {
    neutral_entity* arc = entity_in(1, 50);
    put<double>(arc, nattr_params, {start, end});
    put<neutral_point>(arc, nattr_points, {{0, 0, 0}});
    put<double>(arc, nattr_radius, {1.0});
    return arc;
}

// A conic about (1, 1, 0) with its axis along x, half axes (or parameters) a and b.
neutral_entity* conic_of(std::int32_t subkind, double a, double b, double start, double end) {
    neutral_entity* conic = entity_in(1, 60);
    put<std::int32_t>(conic, nattr_ints, {subkind});
    put<double>(conic, nattr_param_values, {start, end});
    put<neutral_point>(conic, nattr_points, {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}});
    put<double>(conic, nattr_conic_coeffs, {a, b, 0, 0, 0, 0, 0, 0});
    put<double>(conic, nattr_params, {0.0, 1.0});  // the axis: sine 0, cosine 1
    return conic;
}

neutral_entity* spline_of(std::int16_t order, std::initializer_list<neutral_control_point> points,
                          std::initializer_list<double> knots) {
    neutral_entity* spline = entity_in(1, 90);
    put<neutral_spline_header>(spline, nattr_spline_header,
                               {{order, static_cast<std::int32_t>(points.size())}});
    put<std::int16_t>(spline, nattr_kind, {0});
    put<neutral_period>(spline, nattr_periods, {{0.0, 0}});
    put<double>(spline, nattr_knots, knots);
    put<neutral_control_point>(spline, nattr_control_points, points);
    return spline;
}

// A straight piecewise curve from (0, 0, 0) to (2, 0, 0) over the parameters 0 to 1 to 2.
neutral_entity* piecewise_straight() {
    neutral_entity* curve = entity_in(1, 80);
    put<double>(curve, nattr_param_values, {0, 1, 2});
    put<std::int16_t>(curve, nattr_kind, {1});
    put<neutral_point>(curve, nattr_points,
                       {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}});
    return curve;
}

// A linear spline through (0, 0), (1, 1), (2, 0) and (3, 2), its corners at the knots 0.3 and 0.6.
neutral_entity* linear_corners() {
    return spline_of(2, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 2, 0, 1}},
                     {0, 0, 0.3, 0.6, 1, 1});
}

class Sampling : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));  // the evaluators' data come from the heap
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    }
};

TEST_F(Sampling, CountsByClass) {
    neutral_entity* point = entity_in(1, 20);
    neutral_entity* line = entity_in(1, 30);
    struct Case {
        const char* what;
        neutral_entity* curve;
        std::int32_t status;
        std::int32_t n;
    } const cases[] = {
        {"point", point, 0, 1},
        {"line", line, 0, 2},
        {"quarter arc", arc_of(0, PI / 2), 0, 13},  // 8 a radian
        {"tiny arc", arc_of(0, 1e-6), 0, 2},
        {"half ellipse", conic_of(2, 2, 1, 0, PI), 0, 25},
        {"tiny ellipse", conic_of(2, 2, 1, 0, 1e-6), 0, 2},
        {"parabola", conic_of(3, 0.1, 0, -2, 2), 0, 16},
        {"piecewise", piecewise_straight(), 0, 16},
        {"cubic spline of two spans",
         spline_of(4, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}},
                   {0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
         0, 16},
        // A linear spline of one step is drawn by its ends and its middle; of more steps, like
        // every other spline, by the density (8) a step: it once got one interval a step.
        {"linear spline", spline_of(2, {{0, 0, 0, 1}, {4, 0, 0, 1}}, {0, 0, 1, 1}), 0, 2},
        {"linear spline of three spans", linear_corners(), 0, 24},
        {"linear spline of no span", spline_of(2, {{0, 0, 0, 1}, {4, 0, 0, 1}}, {0, 0, 0, 0}), -1,
         -7},
        {"no curve", entity_in(1, 290), 0, -7},
    };
    for (const Case& c : cases) {
        std::int32_t n = -7;
        EXPECT_EQ(curve_sample_count(c.curve, &n), c.status) << c.what;
        EXPECT_EQ(n, c.n) << c.what;
    }
}

TEST_F(Sampling, NeutralCurveEvaluators) {
    neutral_entity* line = entity_in(1, 30);
    put<neutral_point>(line, nattr_points, {{0, 0, 0}, {2, 0, 0}});
    curve_evaluator* evaluator = neutral_curve_evaluator_new(line);
    ASSERT_NE(evaluator, nullptr);
    curve_eval_result at{};
    neutral_curve_evaluate(evaluator, 1, 0.5, &at);
    EXPECT_EQ(at.values[0], 1.0);
    EXPECT_EQ(at.values[3], 2.0);
    neutral_curve_evaluator_free(evaluator);

    struct Case {
        neutral_entity* arc;
        std::int32_t closed;
    } const arcs[] = {{arc_of(0.5, 0.5 + 2 * PI), 1}, {arc_of(0, PI), 0}};
    for (const Case& c : arcs) {
        evaluator = neutral_curve_evaluator_new(c.arc);
        ASSERT_NE(evaluator, nullptr);
        EXPECT_EQ(evaluator->closed, c.closed);
        neutral_curve_evaluator_free(evaluator);
    }
    evaluator = neutral_curve_evaluator_new(conic_of(3, 0.1, 0, 0, 2 * PI));
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->closed, 0) << "a parabola is never closed";
    neutral_curve_evaluator_free(evaluator);

    EXPECT_EQ(neutral_curve_evaluator_new(entity_in(1, 290)), nullptr);
    EXPECT_EQ(neutral_curve_evaluator_new(entity_in(1, 90)), nullptr) << "a spline without data";
}

TEST_F(Sampling, PolylinesOfConicsPiecewiseCurvesAndSplines) {
    // Rows of each polyline: its vertex count and the first, middle and last vertex.
    const double root2 = std::sqrt(2.0);
    neutral_entity* corners = linear_corners();
    struct Case {
        const char* what;
        neutral_entity* curve;
        derived_op handler;
        std::int32_t vertices;
        neutral_point first, middle, last;
    } const cases[] = {
        {"half ellipse",
         conic_of(2, 2, 1, 0, PI),
         resolve_conic,
         26,
         {3, 1, 0},
         {1 + 2 * std::cos(12 * PI / 25), 1 + std::sin(12 * PI / 25), 0},
         {-1, 1, 0}},
        // A hyperbola samples between b tan(p0) and b tan(p1): here -1 and 1.
        {"hyperbola",
         conic_of(4, 1, 1, -PI / 4, PI / 4),
         resolve_conic,
         17,
         {1 + root2, 0, 0},
         {2, 1, 0},
         {1 + root2, 2, 0}},
        {"piecewise", piecewise_straight(), resolve_piecewise, 17, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {"linear spline",
         spline_of(2, {{0, 0, 0, 1}, {4, 0, 0, 1}}, {0, 0, 1, 1}),
         resolve_spline,
         3,
         {0, 0, 0},
         {2, 0, 0},
         {4, 0, 0}},
        // The samples of a spline take each knot step its share: the middle one lies half way
        // along the second span, and vertices 9 and 17 are the corners at the knots 0.3 and 0.6.
        {"linear spline of three spans",
         corners,
         resolve_spline,
         25,
         {0, 0, 0},
         {1.5, 0.5, 0},
         {3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        neutral_entity* out = nullptr;
        ASSERT_EQ(c.handler(c.curve, 0, 0, IDENTITY, 2, &out), 0);
        ASSERT_NE(out, nullptr);
        std::int32_t class_number = 0;
        ASSERT_EQ(entity_class(out, &class_number), NEUTRAL_OK);
        EXPECT_EQ(class_number, 391);
        ASSERT_EQ(count(out, nattr_points), c.vertices);
        const auto near = [](const neutral_point& a, const neutral_point& b) {
            EXPECT_NEAR(a.x, b.x, 1e-12);
            EXPECT_NEAR(a.y, b.y, 1e-12);
            EXPECT_NEAR(a.z, b.z, 1e-12);
        };
        near(get<neutral_point>(out, nattr_points, 1), c.first);
        if (c.vertices > 2)
            near(get<neutral_point>(out, nattr_points, (c.vertices + 1) / 2), c.middle);
        near(get<neutral_point>(out, nattr_points, c.vertices), c.last);
        if (c.curve == corners) {
            near(get<neutral_point>(out, nattr_points, 9), {1, 1, 0});
            near(get<neutral_point>(out, nattr_points, 17), {2, 0, 0});
        }
    }
    neutral_entity* out = nullptr;
    EXPECT_EQ(resolve_spline(spline_of(2, {{0, 0, 0, 1}, {4, 0, 0, 1}}, {0, 0, 0, 0}), 0, 0,
                             IDENTITY, 2, &out),
              -1);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
