// The terminator marks drawn through the software viewing pipeline into the recording device:
// every stroke where the mark's geometry puts it, the hairline of an arrowhead of opening 0, the
// cross and the circles, the fill of dots and arrowheads, the hit of the last stroke that shows
// and the polyline flag shared with the callers.
#include "graphics/pick/terminator_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "graphics/display/view_mapping.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class TerminatorMarks : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        saved_unit = view_mapping_settings_get().unit_factor;
        view_mapping_settings_get().unit_factor = 1.0;
        mark_polyline_flag_set(1);
    }
    void TearDown() override {
        view_mapping_settings_get().unit_factor = saved_unit;
        mark_polyline_flag_set(1);
        CurveDrawing::TearDown();
    }
    struct Mark {
        std::int32_t kind = 1;
        double at[3] = {1, 2, 0};
        double direction = 0.0;
        double size = 2.0;
        std::int32_t fill = 0;
        double spacing = 0.0;
        double opening = std::numbers::pi / 3;
        double dot_size = 1.0;
        std::int32_t dot_fill = 1;
    };
    // Draws the mark: its hit and hit point.
    std::int32_t draw(const Mark& m, point* hit_point = nullptr) {
        device.calls.clear();
        double out[3] = {7, 7, 7};
        std::int32_t hit = -1;
        EXPECT_EQ(pick_mark_test(&m.kind, m.at, &m.direction, &m.size, &m.fill, &m.spacing,
                                 &m.opening, &m.dot_size, &m.dot_fill, out, &hit),
                  0);
        if (hit_point != nullptr) *hit_point = {out[0], out[1], out[2]};
        return hit;
    }
    void expect_points(const std::vector<point>& want) {
        const std::vector<point> got = sent();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_LT(distance(got[i], want[i]), 1e-9) << i;
    }
    // The radii about the centre of the points sent, each rounded to 1e-6.
    std::vector<double> radii(const double centre[2]) {
        std::vector<double> out;
        for (const point& p : sent()) {
            const double r = std::round(std::hypot(p[0] - centre[0], p[1] - centre[1]) * 1e6) / 1e6;
            if (out.empty() || out.back() != r) out.push_back(r);
        }
        return out;
    }
    double saved_unit = 0.0;
};

// The strokes of the arrowheads and the cross at (1, 2) along a quarter turn with size 2 and an
// opening of 60 degrees: the closed arrowhead P, B1, B2, P (its corners the size times the tangent
// of the half-opening off the axis), the open arrowhead's barbs turned by the half-opening, the
// cross's two strokes (the second a quarter turn on, half as long). The hit point is the last
// stroke's end.
TEST_F(TerminatorMarks, ArrowheadsAndCrossesStrokeWhereTheirGeometryPutsThem) {
    const double t = std::tan(std::numbers::pi / 6) * 2.0;
    const double c = std::cos(std::numbers::pi / 6) * 2.0, s = std::sin(std::numbers::pi / 6) * 2.0;
    struct Case {
        std::int32_t kind;
        std::vector<point> strokes;
    };
    const Case cases[] = {
        {1, {{1, 2, 0}, {1 + t, 4, 0}, {1 - t, 4, 0}, {1, 2, 0}}},
        {9, {{1, 2, 0}, {1 + t, 4, 0}, {1 - t, 4, 0}, {1, 2, 0}}},  // not listed: closed
        {MARK_OPEN_ARROW, {{1 + s, 2 + c, 0}, {1, 2, 0}, {1 - s, 2 + c, 0}}},
        {MARK_CROSS, {{1, 4, 0}, {1, 0, 0}, {0, 2, 0}, {2, 2, 0}}},  // second along a half turn
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        Mark m;
        m.kind = k.kind;
        m.direction = std::numbers::pi / 2;
        point hit_point{};
        EXPECT_EQ(draw(m, &hit_point), 1);
        expect_points(k.strokes);
        EXPECT_LT(distance(hit_point, k.strokes.back()), 1e-9);
        EXPECT_EQ(mark_polyline_flag_get(), 1);
    }
}

// Opening 0 makes the closed arrowhead a hairline along the axis from P to P + u; an opening at
// the upper reference is drawn at 89.5 degrees, not as a right angle with an infinite tangent.
TEST_F(TerminatorMarks, TheOpeningsAtTheirLimitsGiveAHairlineAndAFiniteHead) {
    Mark m;
    m.opening = 0.0;
    EXPECT_EQ(draw(m), 1);
    for (const point& p : sent()) {
        EXPECT_LE(std::fabs(p[1] - 2.0), 1e-4) << "on the axis";
        EXPECT_GE(p[0], 1.0 - 1e-12);
        EXPECT_LE(p[0], 3.0 + 1e-12);
    }
    m.opening = std::numbers::pi;
    m.size = 0.01;
    EXPECT_EQ(draw(m), 1);
    const std::vector<point> points = sent();
    ASSERT_EQ(points.size(), 4u);
    const double off = 0.01 * std::tan(89.5 * std::numbers::pi / 180);
    EXPECT_NEAR(points[1][1], 2.0 - off, 1e-9);
}

// Circles of kind 5 have the size as diameter; a dot the dot size, or the default radius when it
// is below the minimum. Every point lies on its circle; a circle mark first closes the caller's
// polyline.
TEST_F(TerminatorMarks, CirclesAndDotsTakeTheirRadiusFromTheirSize) {
    struct Case {
        std::int32_t kind;
        double size, dot_size, radius;
    };
    const Case cases[] = {{MARK_CIRCLE, 3.0, 1.0, 1.5},
                          {MARK_DOT, 3.0, 1.0, 0.5},
                          {MARK_DOT, 3.0, 0.01, MARK_DOT_DEFAULT_RADIUS},
                          {MARK_DOT, 3.0, 4.0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dot_size);
        mark_polyline_flag_set(0);  // the caller's polyline is open
        Mark m;
        m.kind = c.kind;
        m.size = c.size;
        m.dot_size = c.dot_size;
        EXPECT_EQ(draw(m), 1);
        const double centre[2] = {1, 2};
        EXPECT_EQ(radii(centre), std::vector<double>{c.radius});
        EXPECT_EQ(mark_polyline_flag_get(), 1);
    }
}

// Filled dots in software are concentric circles inside the outline, r - s, r - 2 s, ...: one of
// which only the outermost drawn circle reaches into the window hits; one whose radius less one
// spacing is below the minimum draws nothing and does not hit. Without the dot-fill option the
// outline alone is drawn. A spacing of 0 takes the default.
TEST_F(TerminatorMarks, FilledDotsAreConcentricCirclesInsideTheOutline) {
    Mark m;
    m.kind = MARK_DOT;
    m.fill = 1;
    m.dot_size = 4.0;  // radius 2
    m.spacing = 0.5;
    m.at[0] = 1;
    m.at[1] = 2;
    EXPECT_EQ(draw(m), 1);
    const double centre[2] = {1, 2};
    EXPECT_EQ(radii(centre), (std::vector<double>{1.5, 1.0, 0.5}));

    m.at[0] = 11.2;  // 1.5 reaches x = 9.7, 1.0 only x = 10.2
    m.at[1] = 0.0;
    point hit_point{};
    EXPECT_EQ(draw(m, &hit_point), 1);
    // Only chords of the outermost circle show, cut at the window's edge.
    ASSERT_FALSE(sent().empty());
    for (const point& p : sent()) {
        EXPECT_GT(std::hypot(p[0] - 11.2, p[1]), 1.4);
        EXPECT_LE(std::hypot(p[0] - 11.2, p[1]), 1.5 + 1e-9);
        EXPECT_LE(p[0], 10.0 + 1e-9);
    }
    EXPECT_GT(std::hypot(hit_point[0] - 11.2, hit_point[1]), 1.4);
    EXPECT_LE(hit_point[0], 10.0 + 1e-9);

    m.at[0] = 1;
    m.at[1] = 2;
    m.dot_size = 0.8;  // radius 0.4, less one spacing below the minimum
    EXPECT_EQ(draw(m), 0);
    EXPECT_TRUE(sent().empty());

    m.dot_size = 4.0;
    m.dot_fill = 0;
    EXPECT_EQ(draw(m), 1);
    EXPECT_EQ(radii(centre), std::vector<double>{2.0});

    m.dot_fill = 1;
    m.spacing = 0.0;  // the default, 0.25 model units
    EXPECT_EQ(draw(m), 1);
    EXPECT_EQ(radii(centre).size(), 7u);
}

// A filled closed arrowhead is outlined and then filled with strokes parallel to its base, which
// lie inside it and do not count as hits: with the outline outside the window and a fill stroke
// inside, no hit.
TEST_F(TerminatorMarks, AFilledArrowheadIsStrokedInsideItsOutline) {
    Mark m;
    m.fill = 1;
    m.spacing = 0.5;
    m.at[1] = 0;
    m.at[0] = 0;
    m.opening = std::numbers::pi / 2;  // B1 = (2, -2), B2 = (2, 2)
    EXPECT_EQ(draw(m), 1);
    const std::vector<point> points = sent();
    ASSERT_EQ(points.size(), 4u + 2u * 3u) << "the outline and three strokes at x = 0.5, 1, 1.5";
    for (std::size_t i = 4; i < points.size(); i += 2) {
        const double x = 0.5 * static_cast<double>((i - 4) / 2 + 1);
        EXPECT_NEAR(points[i][0], x, 1e-9);
        EXPECT_NEAR(points[i + 1][0], x, 1e-9);
        EXPECT_NEAR(std::fabs(points[i][1]), x, 1e-9) << "on the outline's sides";
    }
}

// Kind 6 draws nothing, does not hit and leaves the polyline flag as it was; an arrowhead drawn
// inside the caller's polyline (flag 0) opens none of its own and closes it at its end.
TEST_F(TerminatorMarks, KindSixDrawsNothingAndThePolylineFlagIsShared) {
    for (const std::int32_t flag : {0, 1}) {
        mark_polyline_flag_set(flag);
        Mark m;
        m.kind = MARK_NONE;
        EXPECT_EQ(draw(m), 0);
        EXPECT_TRUE(device.calls.empty());
        EXPECT_EQ(mark_polyline_flag_get(), flag);
    }
    mark_polyline_flag_set(0);
    Mark m;
    EXPECT_EQ(draw(m), 1);
    EXPECT_EQ(mark_polyline_flag_get(), 1);
}

}  // namespace
