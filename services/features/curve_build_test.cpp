// Bodies of curve features built from a profile on the real kernel: swept along a direction or
// turned about an axis between two values, checked against the solid the motion encloses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "runtime/heap.h"
#include "services/features/curve_build.h"
#include "services/kernel/kernel.h"

namespace {

using Point = std::array<double, 3>;
using Box = std::array<double, 6>;

// The turned motion takes its values in radians, so this is both the angle handed in and a factor
// of the expected volumes.
constexpr double kTurnQuarter = M_PI / 2;

// Builds profiles directly through kernel calls, so that curve_build is the only service under
// test, and reads the results back as box, volume and type. The profile, box and volume helpers
// use EXPECT, so a kernel error there marks the test as failed but lets it run on.
class CurveBuild : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no kernel call is made without
    // the heap.
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }

    // A chain of lines through the points, its vertices joined; bound to the plane z = 0 when
    // asked, so that it becomes the face it bounds.
    static kernel_tag profile(const std::vector<Point>& points, bool face) {
        // The kernel entries take their arguments by address, so even constants need a variable of
        // their own.
        const std::int32_t join = 18, on = 1, off = 0;
        const double no_value = 0.0;
        std::int32_t error = -1;
        // Switched on before the first line is added and off again after the last, so curve_build
        // itself runs with it off.
        kernel_entry_226(&join, &on, &no_value, &error);
        kernel_tag body = 0;
        // N points make N - 1 lines, so a closed outline must repeat its first point: the five
        // points of kRectangle give four lines. Writing k + 1 < size() keeps an empty list from
        // wrapping below zero.
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Point& a = points[k];
            const Point& b = points[k + 1];
            const Point along = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            std::int32_t line = 0;
            kernel_entry_059(a.data(), along.data(), &line, &error);
            std::int32_t count = 0, list = 0, body_count = 0, body_list = 0;
            kernel_entry_223(&body, &line, a.data(), b.data(), &count, &list, &body_count,
                             &body_list, &error);
            EXPECT_EQ(error, KERNEL_OK);
            // The first line goes in with body 0, and the body is then taken from the returned
            // list. Later lines are handed that same body, so the chain gathers in one.
            if (body == 0) {
                const std::int32_t position = 1, one = 1;
                kernel_entry_125(&body_list, &position, &one, &body, &error);
            }
        }
        kernel_entry_226(&join, &off, &no_value, &error);
        // The points must close and lie in z = 0 for this; an open chain is asked for with face
        // false.
        if (face) {
            const Point origin = {0, 0, 0}, normal = {0, 0, 1};
            std::int32_t plane = 0;
            kernel_entry_063(origin.data(), normal.data(), &plane, &error);
            const std::int32_t flag = 1;
            kernel_entry_005(&body, &plane, &flag, &error);
            EXPECT_EQ(error, KERNEL_OK);
        }
        return body;
    }
    // The three lowest coordinates come first, then the three highest.
    static Box box(kernel_tag body) {
        Box out{};
        std::int32_t error = -1;
        kernel_entry_094(&body, out.data(), &error);
        EXPECT_EQ(error, KERNEL_OK);
        return out;
    }
    static double volume(kernel_tag body) {
        double value = -1;
        std::int32_t error = -1;
        kernel_body_volume(&body, &value, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return value;
    }
    static std::int32_t type(kernel_tag body) {
        std::int32_t out = 0, error = -1;
        kernel_body_type(&body, &out, &error);
        return out;
    }
};

// The 2 x 3 rectangle at z = 0, its area 6 and its centre 4 from the axis x = 5 (along y).
const std::vector<Point> kRectangle = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 0}};

// The swept volumes are area times distance: 6 * (6 - 1) = 30 and 6 * 4 = 24. The turned ones are
// area times the path of the centre: 6 * 4 * pi / 2, about 37.7. The direction of length 2 in the
// first row shows that only its unit counts, as the box runs from z = 1 to 6 and not from 2 to 12.
TEST_F(CurveBuild, AProfileIsSweptOrTurnedBetweenItsTwoValues) {
    const struct {
        curve_build_motion motion;
        Point point, direction;
        double first, second;
        double volume;
        Box box;
        double box_tolerance;
        const char* what;
    } cases[] = {
        {curve_build_motion::swept, {0, 0, 0}, {0, 0, 2}, 1, 6, 30, {0, 0, 1, 2, 3, 6}, 1e-6,
         "placed at the first distance along the unit direction, carried to the second"},
        {curve_build_motion::swept, {0, 0, 0}, {0, 0, 1}, 0, -4, 24, {0, 0, -4, 2, 3, 0}, 1e-6,
         "a second value below the first sweeps the other way"},
        {curve_build_motion::turned, {5, 0, 0}, {0, 1, 0}, 0, kTurnQuarter, 6 * 4 * kTurnQuarter,
         {0, 0, 0, 5, 3, 5}, 1e-3, "a quarter turn about the axis from where the profile is"},
        {curve_build_motion::turned, {5, 0, 0}, {0, 2, 0}, kTurnQuarter, 2 * kTurnQuarter,
         6 * 4 * kTurnQuarter, {5, 0, 0, 10, 3, 5}, 1e-3,
         "a quarter turn that starts a quarter on"},
    };
    for (const auto& c : cases) {
        const kernel_tag rectangle = profile(kRectangle, true);
        // Kept for an exact comparison at the end: a profile that was moved and moved back could
        // differ by rounding.
        const Box before = box(rectangle);
        kernel_tag body = -1;
        ASSERT_EQ(curve_build(rectangle, c.motion, c.point.data(), c.direction.data(), c.first,
                              c.second, &body),
                  KERNEL_OK)
            << c.what;
        ASSERT_NE(body, 0) << c.what;
        EXPECT_NE(body, rectangle) << c.what;
        EXPECT_EQ(type(body), KERNEL_SOLID) << c.what;
        // The tolerance is relative to the expected volume, unlike that of the box, which is a
        // length.
        EXPECT_NEAR(volume(body), c.volume, 1e-6 * c.volume) << c.what;
        const Box made = box(body);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(made[k], c.box[k], c.box_tolerance) << c.what << k;
        EXPECT_EQ(type(rectangle), KERNEL_SHEET) << c.what << ": the profile stays as it was";
        EXPECT_EQ(box(rectangle), before) << c.what;
    }
}

TEST_F(CurveBuild, AnOpenChainMakesASheetAndADegenerateMotionIsRefused) {
    const Point origin = {0, 0, 0}, up = {0, 0, 1}, none = {0, 0, 0};
    const kernel_tag chain = profile({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}}, false);
    kernel_tag sheet = 0;
    ASSERT_EQ(curve_build(chain, curve_build_motion::swept, origin.data(), up.data(), 0, 5,
                          &sheet),
              KERNEL_OK);
    EXPECT_EQ(type(sheet), KERNEL_SHEET);
    const Box swept = box(sheet);
    const Box expected = {0, 0, 0, 2, 3, 5};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(swept[k], expected[k], 1e-6) << k;

    // The rows name no error code, since the refusal comes from the kernel and the test asks only
    // that it is not KERNEL_OK.
    const struct {
        curve_build_motion motion;
        Point direction;
        double first, second;
        const char* what;
    } refused[] = {
        {curve_build_motion::swept, none, 0, 5, "a direction of no length"},
        {curve_build_motion::swept, up, 2, 2, "no distance between the values"},
        {curve_build_motion::turned, up, 1, 1, "no angle between the values"},
    };
    for (const auto& c : refused) {
        const kernel_tag rectangle = profile(kRectangle, true);
        // Starts at -1 so that the later check for 0 proves the failing call wrote its output.
        kernel_tag body = -1;
        EXPECT_NE(curve_build(rectangle, c.motion, origin.data(), c.direction.data(), c.first,
                              c.second, &body),
                  KERNEL_OK)
            << c.what;
        EXPECT_EQ(body, 0) << c.what;
        // A refused build deletes its own copy, so the profile must still answer as a sheet.
        EXPECT_EQ(type(rectangle), KERNEL_SHEET) << c.what;
    }
}

}  // namespace
