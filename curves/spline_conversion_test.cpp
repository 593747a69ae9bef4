// Curves as rational B-splines: every spline is evaluated back through the spline evaluator and
// must lie on the curve it came from, start where the curve starts (or ends, reversed) and run in
// the curve's direction; the record's order, control point count, weights, knots and closed mark
// are checked where the conversion fixes them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"
#include "services/shared/model_services.h"

namespace {

constexpr double PI = 3.141592653589793;

// The spline records come from the curve layer's heap, which the model of the fixture starts.
class SplineConversion : public curves_testing::CurveEntities {};

// The spline's point at u in [0, 1].
struct SplinePoints {
    // Owned by this object: the constructor gets it and the destructor frees it, so an instance
    // must not be copied, or both would free the same data.
    curve_spline_data* data;
    explicit SplinePoints(spline_record* spline) : data(curve_data_spline_of(spline)) {}
    ~SplinePoints() { curve_data_spline_free(data); }
    std::vector<double> at(double u) const {
        curve_eval_result out{};
        nurbs_curve_evaluate(data, 0, u, &out);
        return {out.values[0], out.values[1], out.values[2]};
    }
};

// Angles come in degrees and are stored in radians. The axes u and v carry the radius as their
// length, so arc_of(2, 0, 90) runs from (3, 2, 3) to (1, 4, 3). Fields not set here stay zero from
// the braces.
curve_arc_data arc_of(double radius, double start_degrees, double end_degrees) {
    curve_arc_data arc{};
    arc.start_angle = start_degrees * PI / 180.0;
    arc.end_angle = end_degrees * PI / 180.0;
    arc.centre[0] = 1.0;
    arc.centre[1] = 2.0;
    arc.centre[2] = 3.0;
    arc.radius = radius;
    arc.u[0] = radius;  // the arc's first axis is x, its second y
    arc.v[1] = radius;
    return arc;
}

// The angle of the point about the arc's centre, in degrees from 0 to 360.
double angle_of(const std::vector<double>& p) {
    // The 1 and 2 taken off are the centre that arc_of sets, so the two must change together.
    // atan2 gives -180 to 180 degrees; a point straight below the centre comes out as -90 and is
    // returned as 270.
    const double a = std::atan2(p[1] - 2.0, p[0] - 1.0) * 180.0 / PI;
    return a < 0.0 ? a + 360.0 : a;
}

TEST_F(SplineConversion, AQuarterArcIsOneRationalQuadraticSpan) {
    curve_arc_data arc = arc_of(2.0, 0.0, 90.0);
    curve_evaluator evaluator{&arc, CLASS_ARC.value, arc.start_angle, PI / 2, 0};
    // The start value is neither 0 nor 2, the two results these tests expect, so a check of the
    // status also shows that the conversion wrote it.
    std::int32_t status = -5;
    spline_record* spline = curve_to_spline(&evaluator, 1, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->order, 3);
    EXPECT_EQ(spline->count, 3);
    EXPECT_EQ(spline->closed, 0);
    // Control points are four doubles each with the weight last, so index 7 is 4 * 1 + 3, the
    // weight of the second. For a circular arc in one quadratic span it is the cosine of half the
    // sweep, here of 45 degrees, about 0.7071.
    EXPECT_NEAR(spline->points[7], std::cos(PI / 4), 1e-15) << "middle weight";
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(spline->knots[j], knots[j]);
    SplinePoints points(spline);
    EXPECT_NEAR(angle_of(points.at(0.0)), 0.0, 1e-12);
    EXPECT_NEAR(angle_of(points.at(1.0)), 90.0, 1e-12);
    for (double u = 0.0; u <= 1.0; u += 0.125) {
        const auto p = points.at(u);
        EXPECT_NEAR(std::hypot(p[0] - 1.0, p[1] - 2.0), 2.0, 1e-12) << u;
        EXPECT_NEAR(p[2], 3.0, 1e-12);
    }
}

TEST_F(SplineConversion, ArcsBeyondATwoThirdsTurnAreQuarticSpansJoinedOnce) {
    struct Case {
        double start, end;
        // A sense above zero keeps the curve's direction; 0 and -1 both reverse it. Sweeps of 150
        // and 190 degrees take 2 segments, 270 takes 3, and 359 and 360 take 4.
        std::int32_t sense, segments, closed;
    } cases[] = {
        {10.0, 200.0, 1, 2, 0}, {0.0, 270.0, 1, 3, 0},  {-30.0, 329.0, 1, 4, 0},
        {0.0, 360.0, 1, 4, 1},  {30.0, 390.0, 0, 4, 1}, {20.0, 170.0, -1, 2, 0},
    };
    for (const Case& c : cases) {
        curve_arc_data arc = arc_of(5.0, c.start, c.end);
        curve_evaluator evaluator{&arc, CLASS_ARC.value, arc.start_angle,
                                  arc.end_angle - arc.start_angle, c.closed};
        std::int32_t status = -5;
        spline_record* spline = curve_to_spline(&evaluator, c.sense, &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(spline, nullptr);
        EXPECT_EQ(spline->order, 5) << c.start << ".." << c.end;
        // The first segment has five control points and each further one adds three, one for each
        // knot at its join: 2 segments give 8 points, 4 give 14.
        EXPECT_EQ(spline->count, 3 * c.segments + 2) << c.start << ".." << c.end;
        EXPECT_EQ(spline->closed, c.closed) << c.start << ".." << c.end;
        // Interior knots at the joins, each three times.
        for (std::int32_t s = 1; s < c.segments; ++s)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(spline->knots[5 + 3 * (s - 1) + j], double(s) / c.segments, 1e-15);
        SplinePoints points(spline);
        const bool forward = c.sense > 0;
        // Adding two turns before fmod keeps the result from being negative: -30 becomes 690 and
        // then 330, in the range angle_of returns. A reversed spline starts at the arc's end, so
        // 390 becomes 1110 and then 30.
        const double first = std::fmod((forward ? c.start : c.end) + 720.0, 360.0);
        const double sweep = c.end - c.start;
        double previous = first;
        double travelled = 0.0;
        for (int step = 0; step <= 64; ++step) {
            const auto p = points.at(step / 64.0);
            EXPECT_NEAR(std::hypot(p[0] - 1.0, p[1] - 2.0), 5.0, 1e-11) << step;
            double turn = angle_of(p) - previous;
            // Crossing zero degrees is undone here: from 358 to 3 the difference is -355, and a
            // full turn added makes it 5. A real step back of 5 would turn into 355 and spoil the
            // total checked after the loop.
            if (forward && turn < -1e-9) turn += 360.0;
            if (!forward && turn > 1e-9) turn -= 360.0;
            travelled += turn;
            previous = angle_of(p);
            EXPECT_GE(forward ? turn : -turn, -1e-9) << "the spline runs one way, step " << step;
        }
        EXPECT_NEAR(std::fabs(travelled), sweep, 1e-9);
        double want[12] = {};
        curve_eval_arc(&arc, 0, forward ? arc.start_angle : arc.end_angle, want);
        const auto start = points.at(0.0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(start[i], want[i], 1e-12);
    }
}

TEST_F(SplineConversion, LinesAndPointsAreDegreeOneSplines) {
    // A line is a start point and a vector to its end: (1, 2, 3) plus (3, 0, -1) gives (4, 2, 2),
    // the last point in the forward case and the first in the two reversed ones.
    curve_line_data line{{1, 2, 3}, {3, 0, -1}};
    curve_evaluator evaluator{&line, CLASS_LINE.value, 0.0, 1.0, 0};
    struct Case {
        std::int32_t sense;
        double first[3], last[3];
    } cases[] = {{1, {1, 2, 3}, {4, 2, 2}}, {0, {4, 2, 2}, {1, 2, 3}}, {-1, {4, 2, 2}, {1, 2, 3}}};
    for (const Case& c : cases) {
        std::int32_t status = -5;
        spline_record* spline = curve_to_spline(&evaluator, c.sense, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(spline->order, 2);
        EXPECT_EQ(spline->count, 2);
        SplinePoints points(spline);
        const auto a = points.at(0.0), b = points.at(1.0), m = points.at(0.5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a[i], c.first[i]) << "sense " << c.sense;
            EXPECT_EQ(b[i], c.last[i]) << "sense " << c.sense;
            EXPECT_NEAR(m[i], 0.5 * (c.first[i] + c.last[i]), 1e-15);
        }
    }
    curve_point_data point{{7, 8, 9}};
    curve_evaluator of_point{&point, CLASS_POINT.value, 0.0, 1.0, 0};
    std::int32_t status = -5;
    SplinePoints points(curve_to_spline(&of_point, 1, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(points.at(0.3)[1], 8.0);
}

TEST_F(SplineConversion, ConicsStayOnTheirCurves) {
    // Each conic in the plane z = 0 about the centre (1, 1): an ellipse of half axes 3 and 2, the
    // parabola (t^2 / 2, t) and the hyperbola (2 sqrt(t^2 + 1), t), with the residual of its own
    // equation.
    struct Case {
        std::int32_t subkind;
        double s1, s2, u0, v1, start, end, sense;
        // The full ellipse takes the same form as a full circular arc: order 5 in four segments,
        // so 3 * 4 + 2 = 14 control points. The other pieces fit one quadratic span.
        std::int32_t order, count;
    } cases[] = {
        {CONIC_ELLIPSE, 3.0, 2.0, 3.0, 2.0, 0.2, 1.7, 1, 3, 3},
        {CONIC_ELLIPSE, 3.0, 2.0, 3.0, 2.0, 0.0, 2 * PI, 1, 5, 14},
        {CONIC_PARABOLA, 0.0, 0.0, 0.5, 1.0, -2.0, 3.0, 1, 3, 3},
        {CONIC_PARABOLA, 0.0, 0.0, 0.5, 1.0, -2.0, 3.0, 0, 3, 3},
        {CONIC_HYPERBOLA, 2.0, 1.0, 1.0, 1.0, -1.5, 2.5, 1, 3, 3},
    };
    for (const Case& c : cases) {
        curve_conic_data conic{};
        conic.start = c.start;
        conic.end = c.end;
        conic.s1 = c.s1;
        conic.s2 = c.s2;
        conic.subkind = c.subkind;
        conic.centre[0] = 1.0;
        conic.centre[1] = 1.0;
        conic.u[0] = c.u0;
        conic.v[1] = c.v1;
        curve_evaluator evaluator{&conic, CLASS_CONIC.value, c.start, c.end - c.start, 0};
        std::int32_t status = -5;
        spline_record* spline =
            curve_to_spline(&evaluator, static_cast<std::int32_t>(c.sense), &status);
        ASSERT_EQ(status, 0) << c.subkind;
        EXPECT_EQ(spline->order, c.order) << c.subkind;
        EXPECT_EQ(spline->count, c.count) << c.subkind;
        SplinePoints points(spline);
        for (int step = 0; step <= 32; ++step) {
            const auto p = points.at(step / 32.0);
            const double x = p[0] - 1.0, y = p[1] - 1.0;
            double residual = 0.0;
            // The residual depends on the place alone, not on the parameter, so the spline may run
            // along the conic at another speed than the conic's own evaluator.
            if (c.subkind == CONIC_ELLIPSE) residual = x * x / 9.0 + y * y / 4.0 - 1.0;
            if (c.subkind == CONIC_PARABOLA) residual = x - y * y / 2.0;
            if (c.subkind == CONIC_HYPERBOLA) residual = x * x / 4.0 - y * y - 1.0;
            EXPECT_NEAR(residual, 0.0, 1e-11) << c.subkind << " step " << step;
        }
        // The spline starts at the conic's point of the first parameter (the last, reversed).
        double want[12] = {};
        curve_eval_conic(&conic, 0, c.sense > 0 ? c.start : c.end, want);
        const auto first = points.at(0.0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(first[i], want[i], 1e-12) << c.subkind;
    }
}

TEST_F(SplineConversion, PiecewiseCurvesGetSingleKnotsAtSmoothJoinsAndDoubleAtCorners) {
    // Vertices of (t, y(t), 0) with y = t^3 / 6, plus (t - 1)^3 from t = 1: two cubic spans with
    // the same second derivative at t = 1. The corner case bends the middle tangent so that the
    // second derivatives differ.
    auto vertex = [](double t, bool bent) {
        // d is zero up to t = 1, so the added cubic changes neither the value nor the first or
        // second derivative there. At t = 3 it is 2, which gives y = 27 / 6 + 8 = 12.5 and a slope
        // of 4.5 + 12 = 16.5.
        const double d = t > 1.0 ? t - 1.0 : 0.0;
        piecewise_vertex v{t,
                           {t, t * t * t / 6.0 + d * d * d, 0.0},
                           {1.0, t * t / 2.0 + 3.0 * d * d, bent ? 1.0 : 0.0}};
        return v;
    };
    struct Case {
        bool bent;
        // With order 4 the knots number count + 4: four at each end and one at the join make 9 for
        // 5 control points, and a double knot at the join makes 10 for 6.
        std::int32_t sense, count;
    } cases[] = {{false, 1, 5}, {false, 0, 5}, {true, 1, 6}};
    for (const Case& c : cases) {
        const piecewise_vertex vertices[3] = {vertex(0.0, false), vertex(1.0, c.bent),
                                              vertex(3.0, false)};
        curve_piecewise_data* data = curve_data_piecewise_of(vertices, 3, 0);
        ASSERT_NE(data, nullptr);
        std::int32_t smooth = -1;
        double second[3];
        piecewise_join_smoothness(data, 2, &smooth, second);
        EXPECT_EQ(smooth, c.bent ? 0 : 1);
        curve_evaluator evaluator{data, CLASS_PIECEWISE.value, 0.0, 3.0, 0};
        std::int32_t status = -5;
        spline_record* spline = curve_to_spline(&evaluator, c.sense, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(spline->order, 4);
        EXPECT_EQ(spline->count, c.count);
        // The join at t = 1 of a range of 3 falls at 1/3 in the spline's own range, and at 2/3
        // when the spline runs backwards. Index 4 is the first knot after the four zeros.
        const double joint = c.sense > 0 ? 1.0 / 3.0 : 2.0 / 3.0;
        EXPECT_NEAR(spline->knots[4], joint, 1e-15);
        if (c.bent) {
            EXPECT_NEAR(spline->knots[5], joint, 1e-15) << "a corner gets a double knot";
        } else {
            EXPECT_EQ(spline->knots[5], 1.0) << "a smooth join gets a single knot";
        }
        SplinePoints points(spline);
        for (int step = 0; step <= 30; ++step) {
            const double u = step / 30.0;
            // Turns the spline's parameter back into the curve's: u = 0.1 is t = 0.3 forwards and
            // 2.7 reversed. Unlike the conics, this curve is compared parameter by parameter.
            const double t = 3.0 * (c.sense > 0 ? u : 1.0 - u);
            double want[12] = {};
            curve_eval_piecewise(data, 0, t, want);
            const auto p = points.at(u);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], want[i], 1e-12) << "u " << u;
        }
        curve_data_piecewise_free(data);
    }
}

TEST_F(SplineConversion, KindsWithoutAConversionGiveStatusTwo) {
    // The data pointer is null, so the class has to be turned down before any data is read.
    curve_evaluator evaluator{nullptr, CLASS_SPLINE.value, 0.0, 1.0, 0};
    std::int32_t status = -5;
    EXPECT_EQ(curve_to_spline(&evaluator, 1, &status), nullptr);
    EXPECT_EQ(status, 2);
    curve_conic_data conic{};
    conic.subkind = 7;
    curve_evaluator unknown_conic{&conic, CLASS_CONIC.value, 0.0, 1.0, 0};
    EXPECT_EQ(curve_to_spline(&unknown_conic, 1, &status), nullptr);
    EXPECT_EQ(status, 2);
}

TEST_F(SplineConversion, ReversingASplineTracesItBackwards) {
    curve_arc_data arc = arc_of(1.0, 0.0, 250.0);
    curve_evaluator evaluator{&arc, CLASS_ARC.value, 0.0, 1.0, 0};
    std::int32_t status = 0;
    spline_record* forward = curve_to_spline(&evaluator, 1, &status);
    // spline_reverse changes the spline it is given, so the comparison needs a second one,
    // converted from the same evaluator.
    spline_record* reversed = curve_to_spline(&evaluator, 1, &status);
    spline_reverse(reversed);
    SplinePoints a(forward), b(reversed);
    for (double u = 0.0; u <= 1.0; u += 0.0625) {
        const auto p = a.at(u), q = b.at(1.0 - u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-12) << u;
    }
}

}  // namespace
