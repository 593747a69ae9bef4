// The drawing tests of piecewise cubic curves and rational B-splines on entities of the entity
// database: points on the curve's own evaluation, counts in proportion to the covered part of a
// span, head and tail extensions joined to the spans in one polyline, a periodic curve covered
// twice by a range over two turns, the curvature comb that can hit and the control polygon that
// cannot, and the piecewise chord counts with their floor and ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/curve_test_support.h"
#include "services/shared/point_capture.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;
using curves_testing::SplineData;

point as_point(const std::vector<double>& v) {
    return {v[0], v[1], v[2]};
}

class SplineDrawing : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    entity_tag spline_entity(const SplineData& s) {
        const entity_tag tag = entitydb_test::make(*model, CLASS_SPLINE.value);
        entitydb_test::append_ints(tag, curve_keys::spline_header(), {s.count(), s.order, s.flags});
        entitydb_test::append_reals(tag, curve_keys::spline_knots(), s.knots);
        entitydb_test::append_reals(tag, curve_keys::spline_points(), curves_testing::homogeneous(s));
        return tag;
    }
    entity_tag piecewise_entity(const std::vector<double>& vertices) {
        const entity_tag tag = entitydb_test::make(*model, CLASS_PIECEWISE.value, PIECEWISE_OPEN);
        entitydb_test::append_reals(tag, curve_keys::piecewise_vertices(), vertices);
        return tag;
    }
    // The curve drawn over the range: the hit and the hit point.
    std::int32_t draw(entity_tag tag, double t0, double t1, double hit_point[3]) {
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double geometry[CURVE_GEOMETRY_DOUBLES] = {};
        curve_record_load(&tag, header, geometry);
        const double range[2] = {t0, t1};
        std::int32_t hit = -1;
        if (header[CURVE_HEADER_CLASS] == CLASS_SPLINE.value)
            pick_test_bspline_curve(header, geometry, range, hit_point, &hit);
        else
            pick_test_piecewise_curve(header, geometry, range, hit_point, &hit);
        return hit;
    }
    std::size_t strokes() const { return device.named("stroke_start").size(); }

    const entitydb_test::Model* model = nullptr;
};

// An open quadratic of two spans on [0, 0.5] and [0.5, 1], weights 1.
SplineData open_quadratic() {
    return {3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 0, 1, 3, 1, 0, 1}, 0};
}

// A range inside one span draws only that span, its count in proportion to the covered part
// (at least 2 points), every point on the curve, from t0 to t1.
TEST_F(SplineDrawing, ARangeInsideOneSpanDrawsThatSpanInProportion) {
    view_chord_factor_set(40.0);
    const SplineData s = curves_testing::rational_cubic();
    const entity_tag tag = spline_entity(s);
    spline_record* record = curves_testing::record_of(s);
    // The span [0.25, 0.5]: its chord count at the chord factor, from its Bezier points.
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    curve_record_load(&tag, header, geometry);
    const std::int32_t span = 6, order = 4;  // knots 4 and 5 (from 0) bound it
    double interval[2];
    std::int32_t found = 0;
    spline_span_interval_get(header, geometry, &span, interval, &found);
    ASSERT_EQ(found, 1);
    ASSERT_EQ(interval[0], 0.25);
    ASSERT_EQ(interval[1], 0.5);
    const double factor = 40.0;
    std::int32_t m = 0;
    spline_span_chord_count(&order, geometry + SPLINE_POINT_WINDOW, &factor, &m);

    for (const auto& [t0, t1] : {std::pair{0.3, 0.45}, std::pair{0.3, 0.3001}}) {
        SCOPED_TRACE(t1);
        device.calls.clear();
        double end[3];
        EXPECT_EQ(draw(tag, t0, t1, end), 1);
        const std::vector<point> points = sent();
        const auto n = static_cast<std::size_t>(std::max(2.0, std::trunc(m * (t1 - t0) / 0.25)));
        ASSERT_EQ(points.size(), n);
        EXPECT_LT(distance(points.front(), as_point(curves_testing::de_boor_point(record, t0))),
                  1e-12);
        EXPECT_LT(distance(points.back(), as_point(curves_testing::de_boor_point(record, t1))),
                  1e-12);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n - 1);
            EXPECT_LT(distance(points[i], as_point(curves_testing::de_boor_point(record, t))),
                      1e-12);
        }
        EXPECT_LT(distance({end[0], end[1], end[2]}, points.back()), 1e-12);
    }
    spline_record_free(record);
}

// A range from -0.5 to 1.5 on an open curve: head extension, spans and tail extension in one
// polyline (one stroke, no point repeated), from the first span's polynomial at -0.5 to the last
// span's at 1.5.
TEST_F(SplineDrawing, HeadSpansAndTailFormOnePolyline) {
    const SplineData s = open_quadratic();
    const entity_tag tag = spline_entity(s);
    spline_record* record = curves_testing::record_of(s);
    double end[3];
    EXPECT_EQ(draw(tag, -0.5, 1.5, end), 1);
    const std::vector<point> points = sent();
    EXPECT_EQ(strokes(), 1u);
    ASSERT_GE(points.size(), 5u);
    EXPECT_LT(distance(points.front(), as_point(curves_testing::de_boor_point(record, -0.5))),
              1e-9);
    EXPECT_LT(distance(points.back(), as_point(curves_testing::de_boor_point(record, 1.5))), 1e-9);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_GT(distance(points[i], points[i - 1]), 1e-9) << i;
    // The curve's ends and its knot point are among the points.
    for (const double t : {0.0, 0.5, 1.0}) {
        const point want = as_point(curves_testing::de_boor_point(record, t));
        bool found = false;
        for (const point& p : points) found = found || distance(p, want) < 1e-9;
        EXPECT_TRUE(found) << t;
    }
    spline_record_free(record);
}

// On a periodic curve the range -0.5 .. 1.5 wraps: trunc(2 x total) points (the total of the span
// chord counts), each at its parameter wrapped into [0, 1), covering the curve twice.
TEST_F(SplineDrawing, APeriodicCurveIsCoveredTwiceByARangeOverTwoTurns) {
    const SplineData s = curves_testing::closed_uniform_cubic();
    const entity_tag tag = spline_entity(s);
    spline_record* record = curves_testing::record_of(s);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    curve_record_load(&tag, header, geometry);
    const double factor = 1.0;
    std::int32_t total = 0;
    spline_chord_count(header, geometry, &factor, &total);
    double end[3];
    EXPECT_EQ(draw(tag, -0.5, 1.5, end), 1);
    const std::vector<point> points = sent();
    const auto n = static_cast<std::size_t>(2 * total);
    ASSERT_EQ(points.size(), n);
    const double step = 2.0 / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        double t = -0.5 + step * static_cast<double>(i);
        t -= std::floor(t);
        EXPECT_LT(distance(points[i], as_point(curves_testing::de_boor_point(record, t))), 1e-9)
            << i;
    }
    EXPECT_EQ(strokes(), 1u);
    spline_record_free(record);
}

// A curve wholly above the window whose curvature comb reaches into it hits only with the comb
// on; one whose control polygon alone crosses the window never hits, though the polygon is drawn.
TEST_F(SplineDrawing, TheCombCanHitTheControlPolygonCannot) {
    const SplineData cup = {3, {0, 0, 0, 1, 1, 1}, {-2, 14, 0, 1, 0, 11, 0, 1, 2, 14, 0, 1}, 0};
    const entity_tag bowl = spline_entity(cup);
    double end[3];
    EXPECT_EQ(draw(bowl, 0.0, 1.0, end), 0);
    curve_display_options options{0, 1, 0, 0, 100.0};
    curve_display_options_put(&bowl, &options);
    curve_display_options read{};
    curve_display_options_get(&bowl, &read);
    EXPECT_EQ(read.curvature_comb, 1);
    EXPECT_EQ(read.comb_scale, 100.0);
    EXPECT_EQ(draw(bowl, 0.0, 1.0, end), 1);
    EXPECT_LT(end[1], 10.0 + 1e-9) << "the end of a tooth inside the window";

    // Weight 0.01 keeps the curve near y = 15 while its polygon dips to y = -11.
    const SplineData flat = {3, {0, 0, 0, 1, 1, 1}, {-20, 15, 0, 1, 0, -11, 0, 0.01, 20, 15, 0, 1}, 0};
    const entity_tag outside = spline_entity(flat);
    const curve_display_options polygon{1, 0, 0, 0, 1.0};
    curve_display_options_put(&outside, &polygon);
    device.calls.clear();
    EXPECT_EQ(draw(outside, 0.0, 1.0, end), 0);
    EXPECT_FALSE(sent().empty()) << "the polygon is drawn";
    EXPECT_EQ(device.named("marker").size(), 0u) << "its vertices lie outside the window";
}

// The marker sets: the inflection of a plane S as a dot where it changes its bend (in whatever
// plane it lies), its two curvature peaks as squares placed symmetrically about that point, and
// no inflections for a curve in no plane. Markers never make a hit.
TEST_F(SplineDrawing, MarkerSetsShowInflectionsOfPlaneCurvesAndCurvaturePeaks) {
    struct Case {
        const char* name;
        std::vector<double> points;  // a cubic Bezier arc, weights 1
        curve_display_options options;
        std::int32_t marker_word;
        std::vector<point> expected;  // markers by position (empty: checked apart)
    };
    const std::vector<double> s_xy = {0, 0, 0, 1, 1, 1, 0, 1, 2, -1, 0, 1, 3, 0, 0, 1};
    // The same S turned into the plane x + z = 0 about the y axis (z = -x), and into the yz plane,
    // where its bend shows in no frame of the xy plane.
    const std::vector<double> s_tilted = {0, 0, 0, 1, 1, 1, -1, 1, 2, -1, -2, 1, 3, 0, -3, 1};
    const std::vector<double> s_yz = {0, 0, 0, 1, 0, 1, 1, 1, 0, 2, -1, 1, 0, 3, 0, 1};
    const std::vector<double> twisted = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1};
    const std::int32_t dot = PICK_MARKER_WORDS[PICK_POINT_DOT - 1];
    const std::int32_t square = PICK_MARKER_WORDS[SPLINE_PEAK_MARK - 1];
    const Case cases[] = {
        {"inflection in the xy plane", s_xy, {0, 0, 1, 0, 1.0}, dot, {{1.5, 0, 0}}},
        {"inflection in a tilted plane", s_tilted, {0, 0, 1, 0, 1.0}, dot, {{1.5, 0, -1.5}}},
        {"inflection in the yz plane", s_yz, {0, 0, 1, 0, 1.0}, dot, {{0, 1.5, 0}}},
        {"no plane, no inflection", twisted, {0, 0, 1, 0, 1.0}, dot, {}},
        {"curvature peaks", s_xy, {0, 0, 0, 1, 1.0}, square, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const entity_tag tag = spline_entity({4, {0, 0, 0, 0, 1, 1, 1, 1}, c.points, 0});
        double end[3];
        device.calls.clear();
        const std::int32_t plain = draw(tag, 0.0, 1.0, end);
        EXPECT_TRUE(device.named("marker").empty());
        curve_display_options_put(&tag, &c.options);
        device.calls.clear();
        EXPECT_EQ(draw(tag, 0.0, 1.0, end), plain) << "markers do not hit";
        const std::vector<gdev_call> markers = device.named("marker");
        for (const gdev_call& kind : device.named("marker_kind"))
            EXPECT_EQ(kind.values, (std::vector<double>{static_cast<double>(c.marker_word)}));
        if (c.options.second_markers != 0) {
            ASSERT_EQ(markers.size(), 2u);
            const point a{markers[0].values[1], markers[0].values[2], markers[0].values[3]};
            const point b{markers[1].values[1], markers[1].values[2], markers[1].values[3]};
            EXPECT_LT(distance(point{a[0] + b[0], a[1] + b[1], a[2] + b[2]}, point{3, 0, 0}), 1e-6)
                << "the S is symmetric about its inflection";
            EXPECT_GT(distance(a, b), 1.0);
            continue;
        }
        ASSERT_EQ(markers.size(), c.expected.size());
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const point at{markers[k].values[1], markers[k].values[2], markers[k].values[3]};
            EXPECT_LT(distance(at, c.expected[k]), 1e-9);
        }
    }
}

// The piecewise count trunc(dt sqrt(L) f / 4), L raised to the length tolerance, clamped to 1 ..
// 32767 (also for a count that is not a number).
TEST_F(SplineDrawing, PiecewiseSpanCountsHaveAFloorAndACeiling) {
    view_chord_factor_set(4.0);
    const double least = tolerance_length_get();
    struct Case {
        double t0, t1, length;
        std::int32_t count;
    };
    const Case cases[] = {{0, 10, 4.0, 20},
                          {0, 1, 0.0, std::max(1, static_cast<std::int32_t>(std::sqrt(least)))},
                          {0, 1e12, 1.0, 32767},
                          {0, 1, std::nan(""), 1}};
    for (const Case& c : cases) {
        std::int32_t count = 0;
        double step = 0.0;
        piecewise_span_step(&c.t0, &c.t1, &c.length, &count, &step);
        EXPECT_EQ(count, c.count) << c.t1;
        EXPECT_DOUBLE_EQ(step, (c.t1 - c.t0) / count);
    }
}

// A piecewise curve of three vertices: every point on the curve's evaluation; a span with both
// tangents of zero length is drawn with the minimum tangent length's count; a range ending below
// the second vertex draws only the first span, ending at t1; a span whose count would exceed 32767
// is drawn with 32767 chords.
TEST_F(SplineDrawing, PiecewiseCurvesFollowTheirSpans) {
    view_chord_factor_set(8.0);
    const std::vector<double> vertices = {0.0, -4, 0, 0, 2, 3, 0,  //
                                          2.0, 0,  2, 0, 2, 0, 0,  //
                                          3.0, 4,  0, 0, 1, -2, 0};
    const entity_tag tag = piecewise_entity(vertices);
    curve_evaluator* evaluator = curve_evaluator_create(tag);
    ASSERT_NE(evaluator, nullptr);
    const auto on_curve = [&](const point& p) {
        // The nearest of many samples of the evaluation.
        double best = 1e9;
        for (int i = 0; i <= 30000; ++i) {
            curve_eval_result r{};
            curve_evaluate(evaluator, 0, 3.0 * i / 30000.0, &r);
            best = std::min(best, distance(p, {r.values[0], r.values[1], r.values[2]}));
        }
        return best;
    };
    double end[3];
    EXPECT_EQ(draw(tag, 0.0, 3.0, end), 1);
    std::vector<point> points = sent();
    ASSERT_GE(points.size(), 4u);
    for (const point& p : points) EXPECT_LT(on_curve(p), 1e-3);
    EXPECT_LT(distance(points.back(), {4, 0, 0}), 1e-12);

    device.calls.clear();
    EXPECT_EQ(draw(tag, 0.0, 1.0, end), 1);
    points = sent();
    curve_eval_result at{};
    curve_evaluate(evaluator, 0, 1.0, &at);
    EXPECT_LT(distance(points.back(), {at.values[0], at.values[1], at.values[2]}), 1e-12);
    std::int32_t count = 0;
    double step = 0.0;
    const double t0 = 0.0, t1 = 1.0;
    curve_eval_result d1{};
    curve_evaluate(evaluator, 1, 1.0, &d1);
    const double length =
        std::max(std::hypot(2.0, 3.0), std::hypot(d1.values[3], d1.values[4], d1.values[5]));
    piecewise_span_step(&t0, &t1, &length, &count, &step);
    EXPECT_EQ(points.size(), static_cast<std::size_t>(count) + 1);
    curve_evaluator_free(evaluator);

    // Zero tangents: the count of the minimum tangent length, not 1.
    view_chord_factor_set(4000.0);
    const entity_tag still = piecewise_entity({0.0, 0, 0, 0, 0, 0, 0, 1.0, 1, 0, 0, 0, 0, 0});
    device.calls.clear();
    EXPECT_EQ(draw(still, 0.0, 1.0, end), 1);
    const double least = tolerance_length_get();
    piecewise_span_step(&t0, &t1, &least, &count, &step);
    EXPECT_GT(count, 1);
    EXPECT_EQ(sent().size(), static_cast<std::size_t>(count) + 1);

    // A span of 1e9 in parameter: 32767 chords.
    view_chord_factor_set(1.0);
    const entity_tag long_span =
        piecewise_entity({0.0, -5, 0, 0, 1e-8, 0, 0, 1e9, 5, 0, 0, 1e-8, 0, 0});
    device.calls.clear();
    EXPECT_EQ(draw(long_span, 0.0, 1e9, end), 1);
    EXPECT_EQ(sent().size(), 32768u);
}

// While point capture is on, a span drawn with a single visible chord is reported as a piece of
// the entity with the chord's window ends; a span outside the window is not.
TEST_F(SplineDrawing, SingleChordSpansAreReportedToPointCapture) {
    view_chord_factor_set(0.001);
    const std::vector<double> vertices = {0.0, -4, 0, 0, 1, 0, 0,  //
                                          1.0, 4,  0, 0, 1, 0, 0,  //
                                          2.0, 30, 0, 0, 1, 0, 0};
    const entity_tag tag = piecewise_entity(vertices);
    pick_capture_on_set(1);
    pick_capture_start();
    double end[3];
    EXPECT_EQ(draw(tag, 0.0, 2.0, end), 1);
    const std::vector<captured_point> captured = pick_capture_stop();
    pick_capture_on_set(0);
    ASSERT_EQ(captured.size(), 2u) << "the second span is clipped, not outside";
    for (const captured_point& c : captured) {
        EXPECT_EQ(c.tag, static_cast<std::int32_t>(tag));
        EXPECT_EQ(c.piece, 1);
    }
    EXPECT_EQ((point{captured[0].first[0], captured[0].first[1], captured[0].first[2]}),
              (point{-4, 0, 0}));
    EXPECT_EQ((point{captured[0].second[0], captured[0].second[1], captured[0].second[2]}),
              (point{4, 0, 0}));
    EXPECT_EQ((point{captured[1].second[0], captured[1].second[1], captured[1].second[2]}),
              (point{10, 0, 0}));

    const entity_tag outside = piecewise_entity({0.0, 20, 0, 0, 1, 0, 0, 1.0, 30, 0, 0, 1, 0, 0});
    pick_capture_on_set(1);
    pick_capture_start();
    EXPECT_EQ(draw(outside, 0.0, 1.0, end), 0);
    EXPECT_TRUE(pick_capture_stop().empty());
    pick_capture_on_set(0);
}

// With a device that applies the viewing and draws rational curves, a quadratic spline and a
// piecewise curve go to it as the part between the range values: no chords, hit 1, the point the
// curve's at the range's end. A spline of degree 1 is chorded.
TEST_F(SplineDrawing, RationalCurvesGoWholeToADeviceThatDrawsThem) {
    device_does_viewing_set(1);
    device_rational_words_set(1, 0);
    const SplineData s = open_quadratic();
    spline_record* record = curves_testing::record_of(s);
    const entity_tag spline = spline_entity(s);
    double end[3] = {};
    EXPECT_EQ(draw(spline, 0.2, 0.7, end), 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_LT(distance({end[0], end[1], end[2]},
                       as_point(curves_testing::de_boor_point(record, 0.7))),
              1e-9);
    spline_record_free(record);

    const std::vector<double> vertices = {0.0, -4, 0, 0, 2, 3, 0,  //
                                          2.0, 0,  2, 0, 2, 0, 0,  //
                                          3.0, 4,  0, 0, 1, -2, 0};
    const entity_tag piecewise = piecewise_entity(vertices);
    EXPECT_EQ(draw(piecewise, 0.5, 2.5, end), 1);
    EXPECT_TRUE(sent().empty());
    curve_evaluator* evaluator = curve_evaluator_create(piecewise);
    curve_eval_result at{};
    curve_evaluate(evaluator, 0, 2.5, &at);
    curve_evaluator_free(evaluator);
    EXPECT_LT(distance({end[0], end[1], end[2]}, {at.values[0], at.values[1], at.values[2]}),
              1e-9);

    // A spline of degree 1 is chorded.
    const SplineData straight = {2, {0, 0, 1, 1}, {0, 0, 0, 1, 3, 1, 0, 1}, 0};
    EXPECT_EQ(draw(spline_entity(straight), 0.0, 1.0, end), 1);
    EXPECT_FALSE(sent().empty()) << "chorded";
}

}  // namespace
