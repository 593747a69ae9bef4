// The drawing tests of arcs and conics through the software viewing pipeline into the recording
// device: chord counts and their floors, every drawn point on the curve, the full turn of a sweep
// beyond the limit, the centre test of a degenerate arc, the device arc path, conics by sub-kind
// and the representative points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class ArcTests : public pick_curve_test::CurveDrawing {
protected:
    // Each sent point lies on the arc's circle and the angles advance by equal steps from a0.
    void expect_on_circle(const double arc[6], std::size_t chords) {
        const std::vector<point> points = sent();
        ASSERT_EQ(points.size(), chords + 1);
        const double step = (arc[1] - arc[0]) / static_cast<double>(chords);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double angle = arc[0] + step * static_cast<double>(i);
            const point want = {arc[2] + arc[5] * std::cos(angle),
                                arc[3] + arc[5] * std::sin(angle), arc[4]};
            EXPECT_LT(distance(points[i], want), 1e-9) << i;
        }
    }
};

// Counts trunc(sqrt(r) sweep 1.5) at chord factor 1, with the floors: a full circle of computed
// count 1 or 2 gets 3 chords, a short arc of 0 or 1 gets 2; the hit point is the arc's end.
TEST_F(ArcTests, ChordCountsFollowTheRadiusAndSweepWithTheirFloors) {
    struct Case {
        double a0, a1, r;
        std::size_t chords;
    };
    const double r_two = std::pow(2.5 / (3.0 * std::numbers::pi), 2.0);  // a full turn counts 2
    const Case cases[] = {
        {0.0, 2 * std::numbers::pi, 0.04, 3},             // counts 1
        {0.0, 2 * std::numbers::pi, r_two, 3},            // counts 2
        {0.3, 0.4, 1.0, 2},                 // counts 0
        {0.0, 0.5, 1.0, 2},                 // counts 0.75 -> 0
        {0.0, 1.0, 1.0, 2},                 // counts 1
        {0.0, std::numbers::pi, 4.0, 9},                  // 2 pi 1.5 = 9.42
        {-1.0, 2.0, 9.0, 13},               // 3 x 3 x 1.5 = 13.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        device.calls.clear();
        const double arc[6] = {c.a0, c.a1, 0.5, -0.5, 0.25, c.r};
        double end[3] = {7, 7, 7};
        std::int32_t hit = 0;
        EXPECT_EQ(pick_test_arc(arc, end, &hit), 0);
        EXPECT_EQ(hit, 1);
        expect_on_circle(arc, c.chords);
        const point want = {0.5 + c.r * std::cos(c.a1), -0.5 + c.r * std::sin(c.a1), 0.25};
        EXPECT_LT(distance({end[0], end[1], end[2]}, want), 1e-9);
    }
}

// A sweep beyond a full turn, or one that is not a number, is a whole circle from a0.
TEST_F(ArcTests, ASweepBeyondTheLimitIsAWholeCircleFromTheStart) {
    for (const double a1 : {0.5 + 10.0, 0.5 - 7.0, std::nan("")}) {
        device.calls.clear();
        const double arc[6] = {0.5, a1, 0, 0, 0, 4.0};
        double end[3];
        std::int32_t hit = 0;
        pick_test_arc(arc, end, &hit);
        const double whole[6] = {0.5, 0.5 + 2 * std::numbers::pi, 0, 0, 0, 4.0};
        expect_on_circle(whole, 18);  // trunc(2 x 2 pi x 1.5)
    }
}

// A radius not above the length tolerance is a point test of the centre: a marker, no chords.
// An arc wholly outside the window leaves hit 0 and the point cleared.
TEST_F(ArcTests, ADegenerateArcIsItsCentreAndAnArcOutsideIsNoHit) {
    const double r = tolerance_length_get();
    const double arc[6] = {0, std::numbers::pi, 1, 2, 0, r};
    double end[3] = {9, 9, 9};
    std::int32_t hit = 0;
    pick_test_arc(arc, end, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(device.named("marker").size(), 1u);
    EXPECT_EQ((point{end[0], end[1], end[2]}), (point{1, 2, 0}));

    device.calls.clear();
    const double outside[6] = {0, std::numbers::pi, 30, 30, 0, 2};
    pick_test_arc(outside, end, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ((point{end[0], end[1], end[2]}), (point{0, 0, 0}));
}

// With a device that draws arcs and a solid pen: a circle wholly inside an untilted view goes to
// the device (hit 1, its end on the window circle and the current point there); one crossing the
// window edge is chorded in software and still hits; a mirrored view turns the angles; a dashed
// pen never goes to the device.
TEST_F(ArcTests, TheDeviceTakesArcsWhollyInsideAnUntiltedView) {
    device_draws(GDEV_KEY_ARCS);
    display_matrix_set({{2, 0, 0, 0, 2, 0, 0, 0, 1}, {1, 0, 0}});  // x -> 2x + 1
    const double inside[6] = {0, 2 * std::numbers::pi, 0, 0, 0, 2};
    double end[3];
    std::int32_t hit = 0;
    pick_test_arc(inside, end, &hit);
    EXPECT_EQ(hit, 1);
    ASSERT_EQ(device.named("arc").size(), 1u);
    const std::vector<double> call = device.named("arc")[0].values;
    EXPECT_EQ((std::vector<double>(call.begin(), call.begin() + 3)),
              (std::vector<double>{1, 0, 0}));  // the centre in the window
    const double radius = call[3];
    EXPECT_GT(radius, 0.0);
    EXPECT_NEAR(end[0], 1.0 + radius, 1e-12);
    EXPECT_NEAR(end[1], 0.0, 1e-9);
    double current[3];
    current_point_get(current);
    EXPECT_NEAR(current[0], 1.0 + radius, 1e-12);
    EXPECT_TRUE(sent().empty());

    device.calls.clear();
    const double crossing[6] = {0, 2 * std::numbers::pi, 4, 0, 0, 2};  // window x from 5 to 13
    pick_test_arc(crossing, end, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_TRUE(device.named("arc").empty());
    EXPECT_FALSE(sent().empty());

    // Mirrored (m33 below 0): a quarter from 0 to pi/2 goes as pi/2 to pi.
    device.calls.clear();
    display_matrix_set({{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0}});
    const double quarter[6] = {0, std::numbers::pi / 2, 0, 0, 0, 2};
    pick_test_arc(quarter, end, &hit);
    ASSERT_EQ(device.named("arc").size(), 1u);
    EXPECT_NEAR(device.named("arc")[0].values[4], std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(device.named("arc")[0].values[5], std::numbers::pi, 1e-12);
    EXPECT_NEAR(end[0], -device.named("arc")[0].values[3], 1e-12);

    // A tilted view is chorded.
    device.calls.clear();
    const double c = std::cos(0.3), s = std::sin(0.3);
    display_matrix_set({{1, 0, 0, 0, c, -s, 0, s, c}, {0, 0, 0}});
    pick_test_arc(quarter, end, &hit);
    EXPECT_TRUE(device.named("arc").empty());
    EXPECT_EQ(hit, 1);
}

class ConicTests : public pick_curve_test::CurveDrawing {};

// Points on the ellipse (x/a)^2 + (y/b)^2 = 1, the parabola x = y^2/a and the hyperbola
// (x b/a)^2 - y^2 = b^2, from t0 to t1 in conic_chord_count chords; the hit point is the end.
TEST_F(ConicTests, EveryChordEndLiesOnTheConic) {
    struct Case {
        std::int32_t subkind;
        double t0, t1, a, b;
    };
    const Case cases[] = {{CONIC_ELLIPSE, 0.0, 2 * std::numbers::pi, 3.0, 2.0},
                          {CONIC_ELLIPSE, 0.5, 2.0, 4.0, 1.0},
                          {CONIC_PARABOLA, -2.0, 3.0, 2.0, 0.0},
                          {CONIC_HYPERBOLA, -2.0, 2.0, 1.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subkind);
        device.calls.clear();
        const std::int32_t header[2] = {CLASS_CONIC.value, c.subkind};
        const double geometry[7] = {c.t0, c.t1, 1.0, -1.0, 0.5, c.a, c.b};
        double end[3] = {};
        std::int32_t hit = 0;
        pick_test_conic(header, geometry, end, &hit);
        EXPECT_EQ(hit, 1);
        const std::vector<point> points = sent();
        ASSERT_GE(points.size(), 2u);
        for (const point& p : points) {
            const double x = p[0] - 1.0, y = p[1] + 1.0;
            EXPECT_DOUBLE_EQ(p[2], 0.5);
            if (c.subkind == CONIC_ELLIPSE)
                EXPECT_NEAR(x * x / (c.a * c.a) + y * y / (c.b * c.b), 1.0, 1e-12);
            else if (c.subkind == CONIC_PARABOLA)
                EXPECT_NEAR(x, y * y / c.a, 1e-12);
            else
                EXPECT_NEAR(std::pow(x * c.b / c.a, 2) - y * y, c.b * c.b, 1e-9);
        }
        // The count of conic_chord_count in record form, with the view's chord factor.
        std::int32_t record_header[CURVE_HEADER_WORDS] = {CLASS_CONIC.value, c.subkind};
        record_header[16] = c.subkind;
        double record[CURVE_GEOMETRY_DOUBLES] = {c.t0, c.t1, 1.0, -1.0, 0.5, c.a, c.b, 1, 0, 0,
                                                 0,    1,    0,   0,    0,   1};
        const double factor = 1.0;
        std::int32_t chords = 0;
        conic_chord_count(record_header, record, &factor, &chords);
        EXPECT_EQ(points.size(), static_cast<std::size_t>(chords) + 1);
        EXPECT_LT(distance({end[0], end[1], end[2]}, points.back()), 1e-12);
    }
}

// A conic wholly outside leaves hit 0 and the point as it was; under a placement its points are
// those of the placed conic.
TEST_F(ConicTests, AConicOutsideIsNoHitAndAPlacedConicIsTurned) {
    const std::int32_t header[2] = {CLASS_CONIC.value, CONIC_ELLIPSE};
    const double far[7] = {0, std::numbers::pi, 40, 40, 0, 2, 1};
    double end[3] = {5, 6, 7};
    std::int32_t hit = 1;
    pick_test_conic(header, far, end, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ((point{end[0], end[1], end[2]}), (point{5, 6, 7}));

    device.calls.clear();
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // x -> y, y -> -x
    const double ellipse[7] = {0, std::numbers::pi / 2, 0, 0, 0, 3, 1};
    EXPECT_EQ(pick_test_conic_placed(header, ellipse, turn, end, &hit), 0);
    EXPECT_EQ(display_matrix_depth(), 0);
    const std::vector<point> points = sent();
    ASSERT_FALSE(points.empty());
    EXPECT_LT(distance(points.front(), {0, 3, 0}), 1e-12);
    EXPECT_LT(distance(points.back(), {-1, 0, 0}), 1e-12);
}

// The representative points: the middle of the parameter interval in the window, or the fallback
// when it lies outside.
TEST_F(ConicTests, RepresentativePointsAreTheMiddleOrTheFallback) {
    const double fallback[3] = {-3, -3, -3};
    double out[3];
    const double arc[6] = {0, std::numbers::pi, 1, 0, 0, 2};
    pick_test_arc_midpoint(arc, fallback, out);
    EXPECT_LT(distance({out[0], out[1], out[2]}, {1, 2, 0}), 1e-12);
    const double far_arc[6] = {0, std::numbers::pi, 1, 0, 0, 20};
    pick_test_arc_midpoint(far_arc, fallback, out);
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{-3, -3, -3}));

    const std::int32_t header[2] = {CLASS_CONIC.value, CONIC_PARABOLA};
    const double parabola[7] = {-1, 3, 0, 0, 0, 2, 0};  // middle t = 1: (0.5, 1)
    pick_test_conic_midpoint(header, parabola, fallback, out);
    EXPECT_LT(distance({out[0], out[1], out[2]}, {0.5, 1, 0}), 1e-12);
    const double far[7] = {5, 15, 0, 0, 0, 2, 0};  // middle t = 10: (50, 10)
    pick_test_conic_midpoint(header, far, fallback, out);
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{-3, -3, -3}));
}

}  // namespace
