// The building blocks of the shape symbols drawn into the recording device: where each shape's
// parts lie in the symbol's frame, when a shape is hit, the frame turned about a column, and the
// drawn-only prisms.
#include "graphics/pick/shape_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "graphics/display/view_mapping.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

constexpr double SHAPE_PI = std::numbers::pi;
constexpr double SHAPE_NEAR = 1e-9;
constexpr double SHAPE_IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Axes along y, z and x: the symbol's third axis is the world's x axis.
constexpr double SHAPE_TURNED[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};

class ShapeSymbols : public pick_curve_test::CurveDrawing {};

// A cylinder of one ring draws that ring at its full height and the six generators from its base
// to that height; three rings stand at the full height, half of it and the base. Every point lies
// on the cylinder about the frame's third axis (the world's x here), between its base and top.
TEST_F(ShapeSymbols, ACylinderDrawsItsRingsAndSixGenerators) {
    const double origin[3] = {1, 2, 0}, radius = 2, height = 4;
    for (const std::int32_t rings : {1, 3}) {
        SCOPED_TRACE(rings);
        device.calls.clear();
        double out[3] = {};
        std::int32_t hit = -1;
        shape_cylinder_test(origin, SHAPE_TURNED, &radius, &height, &rings, out, &hit);
        EXPECT_EQ(hit, 1);
        std::vector<double> heights;
        for (const point& p : sent()) {
            const double along = p[0] - origin[0];
            EXPECT_NEAR(std::hypot(p[1] - origin[1], p[2] - origin[2]), radius, 1e-6);
            EXPECT_GE(along, -SHAPE_NEAR);
            EXPECT_LE(along, height + SHAPE_NEAR);
            heights.push_back(along);
        }
        const auto at = [&](double h) {
            return std::count_if(heights.begin(), heights.end(),
                                 [&](double v) { return std::fabs(v - h) < 1e-9; });
        };
        // Each generator gives one point at the base and one at the top.
        EXPECT_GE(at(height), 6);
        EXPECT_GE(at(0.0), 6);
        if (rings == 1) {
            EXPECT_EQ(at(height / 2), 0);
            EXPECT_EQ(at(0.0), 6) << "no ring at the base";
        } else {
            EXPECT_GT(at(height / 2), 0) << "the middle ring";
            EXPECT_GT(at(0.0), 6) << "the base ring";
        }
    }
}

// Every shape test is hit when it lies in the window and not when it lies far outside; a wave of
// which only the first half circle reaches into the window is hit at that half circle's visible
// end (its far end from the origin, which lies just beyond the window's right bound).
TEST_F(ShapeSymbols, AShapeIsHitWhenAPartShows) {
    const double size = 1, radius = 1, height = 2, angles[2] = {0, SHAPE_PI};
    const std::int32_t rings = 2, with_arc = 1, without_arc = 0;
    shape_symbol_size_set(1.0);
    using Test = std::function<void(const double*, double*, std::int32_t*)>;
    const struct {
        const char* what;
        Test test;
    } cases[] = {
        {"wave", [&](const double* o, double* out,
                     std::int32_t* hit) { shape_wave_test(o, SHAPE_IDENTITY, &size, out, hit); }},
        {"coil", [&](const double* o, double* out,
                     std::int32_t* hit) { shape_coil_test(o, SHAPE_IDENTITY, &size, out, hit); }},
        {"cylinder",
         [&](const double* o, double* out, std::int32_t* hit) {
             shape_cylinder_test(o, SHAPE_IDENTITY, &radius, &height, &rings, out, hit);
         }},
        {"arc and mark",
         [&](const double* o, double* out, std::int32_t* hit) {
             shape_arc_and_mark_test(o, SHAPE_IDENTITY, o, &radius, angles, &with_arc, out, hit);
         }},
        {"mark alone",
         [&](const double* o, double* out, std::int32_t* hit) {
             shape_arc_and_mark_test(o, SHAPE_IDENTITY, o, &radius, angles, &without_arc, out, hit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const double x : {0.0, 100.0}) {
            const double origin[3] = {x, x, 0};
            double out[3] = {-7, -7, -7};
            std::int32_t hit = -1;
            c.test(origin, out, &hit);
            EXPECT_EQ(hit, x == 0.0 ? 1 : 0) << x;
            if (x != 0.0) {
                EXPECT_EQ(out[0], -7) << "the point is left as it was";
            }
        }
    }
    const double origin[3] = {10.001, 0, 0}, wave_size = 4;
    double out[3] = {};
    std::int32_t hit = -1;
    shape_wave_test(origin, SHAPE_IDENTITY, &wave_size, out, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_NEAR(out[0], 10.001 - 8, 1e-6) << "the first half circle's end at half a turn";
    EXPECT_NEAR(out[1], 0, 1e-6);
}

// The arc of the arc-and-mark test lies about its centre in the frame's plane; the mark beside it
// is the arrowhead at the origin, the mark alone the cross, both of the symbol's size.
TEST_F(ShapeSymbols, TheArcLiesAboutItsCentreAndTheMarkAtTheOrigin) {
    shape_symbol_size_set(2.0);
    const double origin[3] = {1, 1, 0}, centre[3] = {-3, 1, 0}, radius = 2;
    const double angles[2] = {0, SHAPE_PI / 2};
    const std::int32_t with_arc = 1, without_arc = 0;
    double out[3];
    std::int32_t hit = 0;
    shape_arc_and_mark_test(origin, SHAPE_IDENTITY, centre, &radius, angles, &with_arc, out, &hit);
    std::size_t on_arc = 0, at_mark = 0;
    for (const point& p : sent()) {
        if (std::fabs(distance(p, {centre[0], centre[1], centre[2]}) - radius) < 1e-6) {
            ++on_arc;
            EXPECT_GE(p[0], centre[0] - SHAPE_NEAR) << "the first quarter";
            EXPECT_GE(p[1], centre[1] - SHAPE_NEAR);
        } else {
            ++at_mark;
            EXPECT_LE(distance(p, {1, 1, 0}), 2 * 0.25 * std::sqrt(2.0) + SHAPE_NEAR);
        }
    }
    EXPECT_GT(on_arc, 2u);
    EXPECT_EQ(at_mark, 3u) << "the arrowhead's three points";

    device.calls.clear();
    shape_arc_and_mark_test(origin, SHAPE_IDENTITY, centre, &radius, angles, &without_arc, out,
                            &hit);
    const std::vector<point> cross = sent();
    ASSERT_EQ(cross.size(), 4u);
    for (const point& p : cross) {
        EXPECT_NEAR(std::fabs(p[0] - 1), 0.5, SHAPE_NEAR);
        EXPECT_NEAR(std::fabs(p[1] - 1), 0.5, SHAPE_NEAR);
    }
}

// A frame turned a quarter about one of its columns: about column 3 of the identity the x axis
// goes to y; a column out of 1 to 3 leaves the frame as it is.
TEST_F(ShapeSymbols, AFrameTurnsAboutItsColumn) {
    const double quarter = SHAPE_PI / 2;
    struct Case {
        std::int32_t column;
        double want[9];
    };
    const Case cases[] = {
        {3, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {1, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {4, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        double out[9];
        frame_rotate_about_column(&quarter, &c.column, SHAPE_IDENTITY, out);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], c.want[k], 1e-12) << c.column << " " << k;
    }
}

// The prisms are drawn only: every point of the eight-sided prism is a corner of one of its two
// octagons, moved by (a, a) and (a, -a) with a a tenth of the view's scale; every point of the
// capped prism lies in one of its end planes (at +-a and +-a/2 along its third axis). A polyline
// of one point draws no line.
TEST_F(ShapeSymbols, PrismsAreDrawnFromTheirOutlines) {
    view_mapping_edit().view_scale = 10.0;  // a = 1
    const double size = 4, origin[3] = {1, 0, 0};
    shape_prism_draw(&size, SHAPE_IDENTITY, origin);
    const std::vector<point> prism = sent();
    EXPECT_EQ(prism.size(), 8u * 2 + 2 * 9);
    for (const point& p : prism) {
        const double up = std::hypot(p[0] - 2, p[1] - 1), down = std::hypot(p[0] - 2, p[1] + 1);
        EXPECT_TRUE(std::fabs(up - 2) < 1e-9 || std::fabs(down - 2) < 1e-9) << p[0] << " " << p[1];
    }

    device.calls.clear();
    shape_capped_prism_draw(&size, SHAPE_TURNED, origin);
    const std::vector<point> capped = sent();
    EXPECT_FALSE(capped.empty());
    for (const point& p : capped) {
        const double along = p[0] - origin[0];
        EXPECT_TRUE(std::fabs(std::fabs(along) - 1) < 1e-9 ||
                    std::fabs(std::fabs(along) - 0.5) < 1e-9)
            << along;
    }

    device.calls.clear();
    const std::int32_t one = 1;
    shape_polyline_draw(origin, &one);
    EXPECT_LE(sent().size(), 1u) << "only the move: a stroke of one point draws no line";
}

}  // namespace
