// Piecewise cubic edge curves rebuilt as cubic B-splines, on curves made in a model opened
// through the model-data services: the rows of open, cornered and closed curves in either
// sense, and the rebuilt spline drawn against the piecewise curve it stands for.
#include "export/convert/edge_curves.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_geometry.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

using Vertex = std::array<double, 7>;  // parameter, point, derivative by the parameter

struct Rows {
    std::int32_t order = 0, count = 0, closed = 0, ok = 0;
    std::vector<double> knots, poles;
    std::array<double, 3> pole(std::size_t j) const {  // from 1
        return {poles[4 * (j - 1)], poles[4 * (j - 1) + 1], poles[4 * (j - 1) + 2]};
    }
};

// A line, a half circle, a rational spline (first weight 2, knots 0 to 2), the three conics and
// a point; the open piecewise curve of three vertices is made in the test.
constexpr const char* EDGE_MODEL =
    "line      1 1  0 0 0  10 0 0\n"
    "arc       3 4  5 5 0  5  0 180\n"
    "spline    1 2  3 4   0 0 0 2  10 20 0 1  30 20 0 1  40 0 0 1   0 0 0 1 2 2 2\n"
    "conic     1 4  ellipse   60 0 0   20 10   30   0 3\n"
    "conic     2 6  parabola  0 -40 0  0.1 0   15   -2 2\n"
    "conic     2 6  hyperbola 3 4 0  2 1   60   -1 1\n"
    "point     1 2  1 2 3\n";

class EdgeCurves : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(EDGE_MODEL, dir.file("edges.mdl")), 0);
    }
    static entity_tag first_of(std::int32_t class_code, std::int32_t subtype = 0) {
        if (class_code == CLASS_PIECEWISE.value)
            return piecewise(
                1, {{0, 0, 0, 0, 1, 0, 0}, {1, 10, 5, 0, 0, 1, 0}, {3, 12, 9, 4, 1, 1, 2}});
        for (const entity_tag found : model_data_test::entities_of_class(
                 static_cast<std::uint32_t>(model_current()), class_code))
            if (subtype == 0 || model_entity_subclass(&found) == subtype) return found;
        return 0;
    }
    void TearDown() override { input_model_close(); }

    // A piecewise curve of the current model: subtype 1 open, 2 closed.
    static entity_tag piecewise(std::int32_t subtype, const std::vector<Vertex>& vertices) {
        entity_tag curve = 0;
        piecewise_entity_create(subtype, &curve);
        for (const Vertex& v : vertices) piecewise_segment_append(curve, v.data());
        return curve;
    }
    static Rows rows_of(entity_tag curve, std::int32_t sense) {
        const std::size_t n = vertices_of(curve);
        Rows rows;
        rows.knots.assign(3 * n + 2, -99.0);
        rows.poles.assign(4 * (3 * n - 2), -99.0);
        EXPECT_EQ(piecewise_spline_data(&curve, &sense, &rows.order, &rows.count, &rows.closed,
                                        rows.knots.data(), rows.poles.data(), &rows.ok),
                  0);
        if (rows.ok != 0) rows.knots.resize(static_cast<std::size_t>(rows.count + rows.order));
        return rows;
    }
    static std::size_t vertices_of(entity_tag curve) {
        std::int32_t n = 0;
        EXPECT_EQ(model_vertex_count_get(&curve, &n), 0);
        return static_cast<std::size_t>(n);
    }

    testsupport::TempDir dir{"edges."};
};

// The cubic (t, t^2, t^3 / 3) at t: one polynomial, so every join of its samples is smooth.
Vertex cubic_at(double t) {
    return {t, t, t * t, t * t * t / 3.0, 1.0, 2.0 * t, t * t};
}

void expect_point(const std::array<double, 3>& got, const std::array<double, 3>& want,
                  const char* what) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " " << k;
}

TEST_F(EdgeCurves, OpenCurveOfTwoVerticesGivesTheBezierPointsOfItsSpan) {
    // Over t 0 to 2: P1 (0,0,0) with T1 (1,0,0), P2 (2,1,0) with T2 (0,1,0).
    const entity_tag curve = piecewise(1, {{0, 0, 0, 0, 1, 0, 0}, {2, 2, 1, 0, 0, 1, 0}});
    const Rows forward = rows_of(curve, 1);
    ASSERT_EQ(forward.ok, 1);
    EXPECT_EQ(forward.order, 4);
    EXPECT_EQ(forward.closed, 0);
    ASSERT_EQ(forward.count, 4);
    EXPECT_EQ(forward.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    const std::array<std::array<double, 3>, 4> bezier = {
        {{0, 0, 0}, {2.0 / 3.0, 0, 0}, {2, 1.0 / 3.0, 0}, {2, 1, 0}}};
    for (std::size_t j = 1; j <= 4; ++j) {
        expect_point(forward.pole(j), bezier[j - 1], "forward");
        EXPECT_EQ(forward.poles[4 * j - 1], 1.0);  // every weight 1
    }
    // Walked backward: the same points from the other end.
    const Rows backward = rows_of(curve, -1);
    ASSERT_EQ(backward.count, 4);
    EXPECT_EQ(backward.knots, forward.knots);
    for (std::size_t j = 1; j <= 4; ++j) expect_point(backward.pole(j), bezier[4 - j], "backward");
}

TEST_F(EdgeCurves, SmoothVerticesGetOneKnotAndCornersTwo) {
    // Samples of one cubic at t = 0, 1, 2, 3: both interior vertices join smoothly.
    const entity_tag smooth = piecewise(1, {cubic_at(0), cubic_at(1), cubic_at(2), cubic_at(3)});
    const Rows one = rows_of(smooth, 1);
    ASSERT_EQ(one.ok, 1);
    ASSERT_EQ(one.count, 6);
    const std::vector<double> single = {0, 0, 0, 0, 1.0 / 3.0, 2.0 / 3.0, 1, 1, 1, 1};
    for (std::size_t k = 0; k < single.size(); ++k) EXPECT_NEAR(one.knots[k], single[k], 1e-15);

    // The second vertex turns a corner: a double knot there and the inner Bezier points of the
    // spans on either side, (1,1,0) -/+ T/3.
    const entity_tag cornered =
        piecewise(1, {{0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 0, 1, 0, 0}, {2, 2, 1, 0, 1, 0, 0}});
    const Rows two = rows_of(cornered, 1);
    ASSERT_EQ(two.ok, 1);
    ASSERT_EQ(two.count, 6);
    EXPECT_EQ(two.knots, (std::vector<double>{0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
    expect_point(two.pole(3), {2.0 / 3.0, 1, 0}, "before the corner");
    expect_point(two.pole(4), {4.0 / 3.0, 1, 0}, "after the corner");
}

TEST_F(EdgeCurves, ClosedCurveJoinedSmoothlyRepeatsItsFirstThreePolesAtItsEnd) {
    // The periodic cubic spline through a triangle at t = 0, 1, 2 (back to the start at 3): with
    // equal spans its derivatives are T_i = P_(i+1) - P_(i-1), and every join is smooth.
    const std::array<std::array<double, 3>, 3> p = {{{1, 0, 0}, {-0.5, 0.8, 0}, {-0.5, -0.8, 0}}};
    std::vector<Vertex> vertices;
    for (std::size_t i = 0; i <= 3; ++i) {
        const auto& here = p[i % 3];
        const auto& next = p[(i + 1) % 3];
        const auto& before = p[(i + 2) % 3];
        vertices.push_back({static_cast<double>(i), here[0], here[1], here[2], next[0] - before[0],
                            next[1] - before[1], next[2] - before[2]});
    }
    const entity_tag curve = piecewise(2, vertices);
    const Rows rows = rows_of(curve, 1);
    ASSERT_EQ(rows.ok, 1);
    EXPECT_EQ(rows.closed, 1);
    ASSERT_EQ(rows.count, 6);
    for (std::size_t j = 1; j <= 3; ++j)
        expect_point(rows.pole(rows.count - 3 + j), rows.pole(j), "repeated pole");
    // Uniform knots: one span a third of the range, continued a period on either side.
    for (std::size_t k = 0; k < rows.knots.size(); ++k)
        EXPECT_NEAR(rows.knots[k], (static_cast<double>(k) - 3.0) / 3.0, 1e-15) << k;

    // Too short to close: a closed curve of two vertices gives nothing.
    const entity_tag stub = piecewise(2, {{0, 1, 0, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 1, 0}});
    EXPECT_EQ(rows_of(stub, 1).ok, 0);
}

// The rebuilt spline draws the piecewise curve: sampled along the whole range, for a smooth
// curve, one with a corner and a closed one.
TEST_F(EdgeCurves, RebuiltSplineDrawsThePiecewiseCurve) {
    const std::array<double, 3> a = {1, 0, 0}, b = {-0.5, 0.8, 0}, c = {-0.5, -0.8, 0};
    const std::vector<std::vector<Vertex>> curves = {
        {cubic_at(-1), cubic_at(0.5), cubic_at(2)},
        {{0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 0, 1, 0, 0}, {3, 2, 1, 1, 0, 0, 3}},
        {{0, a[0], a[1], 0, b[0] - c[0], b[1] - c[1], 0},
         {1, b[0], b[1], 0, c[0] - a[0], c[1] - a[1], 0},
         {2, c[0], c[1], 0, a[0] - b[0], a[1] - b[1], 0},
         {3, a[0], a[1], 0, b[0] - c[0], b[1] - c[1], 0}},
    };
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const entity_tag curve = piecewise(k == 2 ? 2 : 1, curves[k]);
        entity_tag spline = 0;
        piecewise_to_spline(curve, &spline);
        ASSERT_NE(spline, 0) << k;
        curve_evaluator* original = curve_evaluator_create(curve);
        curve_evaluator* rebuilt = curve_evaluator_create(spline);
        ASSERT_NE(original, nullptr);
        ASSERT_NE(rebuilt, nullptr);
        const double t_first = curves[k].front()[0], t_last = curves[k].back()[0];
        for (int i = 0; i <= 12; ++i) {
            const double s = i / 12.0;
            curve_eval_result want{}, got{};
            curve_evaluate(original, 0, t_first + s * (t_last - t_first), &want);
            curve_evaluate(rebuilt, 0, s, &got);
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(got.values[d], want.values[d], 1e-9) << k << " at " << s;
        }
        curve_evaluator_free(original);
        curve_evaluator_free(rebuilt);
    }
    // Fewer than two vertices: no spline, and the out value is left alone.
    entity_tag untouched = 77;
    piecewise_to_spline(piecewise(1, {{0, 1, 1, 1, 1, 0, 0}}), &untouched);
    EXPECT_EQ(untouched, 77);
}

// Where the curve is at s, 0 to 1 over its own parameter range.
std::array<double, 3> point_along(entity_tag curve, double s) {
    curve_evaluator* evaluator = curve_evaluator_create(curve);
    EXPECT_NE(evaluator, nullptr);
    if (evaluator == nullptr) return {};
    curve_eval_result at{};
    curve_evaluate(evaluator, 0, evaluator->start + s * evaluator->span, &at);
    curve_evaluator_free(evaluator);
    return {at.values[0], at.values[1], at.values[2]};
}

// A cut curve runs over the part of the curve the range names, in the edge's direction, and the
// curve itself is left as it was (an edge shared by two faces is cut once for each).
TEST_F(EdgeCurves, CutCurvesCoverTheirRangeInTheEdgesDirection) {
    // A hyperbola is cut in the angles t of its points (a / cos t, b tan t) while its evaluator
    // runs on b tan t: its ends are checked, at the angles the range names.
    struct Case {
        std::int32_t class_code;
        double range[2];
        std::int32_t sense;
        std::int32_t subtype = 0;
        bool ends_only = false;
    } const cases[] = {
        {CLASS_LINE.value, {0.2, 0.5}, 1},
        {CLASS_LINE.value, {0.2, 0.5}, -1},
        {CLASS_LINE.value, {0, 1}, -1},
        {CLASS_ARC.value, {0.25, 0.75}, 1},
        {CLASS_ARC.value, {0.1, 0.4}, -1},
        {CLASS_ARC.value, {0, 1}, -1},
        {CLASS_CONIC.value, {0.25, 0.75}, 1, CONIC_ELLIPSE},
        {CLASS_CONIC.value, {0.1, 0.6}, -1, CONIC_ELLIPSE},
        {CLASS_CONIC.value, {0.2, 0.7}, 1, CONIC_PARABOLA},
        {CLASS_CONIC.value, {0, 1}, -1, CONIC_PARABOLA},
        {CLASS_CONIC.value, {0.2, 0.9}, 1, CONIC_HYPERBOLA, true},
        {CLASS_CONIC.value, {0.2, 0.9}, -1, CONIC_HYPERBOLA, true},
        {CLASS_SPLINE.value, {0.3, 0.9}, 1},
        {CLASS_SPLINE.value, {0.3, 0.9}, -1},
        {CLASS_SPLINE.value, {0, 1}, -1},
        {CLASS_PIECEWISE.value, {0.1, 0.8}, 1},
        {CLASS_PIECEWISE.value, {0.1, 0.8}, -1},
        {CLASS_PIECEWISE.value, {0.5, 1}, -1},
    };
    for (const Case& c : cases) {
        const entity_tag curve = first_of(c.class_code, c.subtype);
        ASSERT_NE(curve, 0);
        std::vector<std::array<double, 3>> before;
        for (int i = 0; i <= 4; ++i) before.push_back(point_along(curve, i / 4.0));
        entity_tag cut = 0;
        std::int32_t not_handled = 0;
        edge_curve_trim(&curve, c.range, &c.sense, &cut, &not_handled);
        EXPECT_EQ(not_handled, 0);
        ASSERT_NE(cut, 0) << c.class_code;
        EXPECT_NE(cut, curve) << c.class_code;
        double angles[MODEL_CONIC_RECORD] = {};
        if (c.ends_only) {
            ASSERT_EQ(model_conic_stored_get(&curve, angles), 0);
        }
        for (int i = 0; i <= 8; i += c.ends_only ? 8 : 1) {
            const double s = i / 8.0;
            double u = c.sense == 1 ? c.range[0] + s * (c.range[1] - c.range[0])
                                    : c.range[1] - s * (c.range[1] - c.range[0]);
            if (c.ends_only) {
                const double angle = angles[0] + u * (angles[1] - angles[0]);
                u = (std::tan(angle) - std::tan(angles[0])) /
                    (std::tan(angles[1]) - std::tan(angles[0]));
            }
            const auto want = point_along(curve, u), got = point_along(cut, s);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-9)
                    << c.class_code << " sense " << c.sense << " at " << s;
        }
        for (int i = 0; i <= 4; ++i)
            expect_point(point_along(curve, i / 4.0), before[static_cast<std::size_t>(i)],
                         "the curve itself");
    }
}

TEST_F(EdgeCurves, WholeCurvesForwardAndOtherClassesAreHandedBackAsTheyAre) {
    const double whole[2] = {0.0, 1.0};
    const std::int32_t forward = 1;
    for (const std::int32_t class_code : {CLASS_LINE.value, CLASS_ARC.value, CLASS_CONIC.value,
                                          CLASS_PIECEWISE.value, CLASS_SPLINE.value}) {
        const entity_tag curve = first_of(class_code);
        entity_tag cut = 0;
        std::int32_t not_handled = 0;
        edge_curve_trim(&curve, whole, &forward, &cut, &not_handled);
        EXPECT_EQ(cut, curve) << class_code;
        EXPECT_EQ(not_handled, 0) << class_code;
    }
    const entity_tag point = first_of(CLASS_POINT.value);
    const double part[2] = {0.2, 0.4};
    entity_tag cut = 0;
    std::int32_t not_handled = 0;
    edge_curve_trim(&point, part, &forward, &cut, &not_handled);
    EXPECT_EQ(cut, point);
    EXPECT_EQ(not_handled, 2);
}

}  // namespace
