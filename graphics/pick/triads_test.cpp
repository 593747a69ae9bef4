// Coordinate triads and the class-45 handler on a recording device over the window [-10, 10]:
// the axes along the frame's rows at the axis length, hit by the origin only.
#include "graphics/pick/triads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "graphics/display/device.h"
#include "graphics/display/view_mapping.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class Triads : public pick_curve_test::CurveDrawing {};

// A triad inside the window is hit at its origin and draws its three axes from the origin along
// the frame's rows, each as long as the axis length in model units; a triad whose origin lies
// outside is not hit and draws nothing, even when an axis would cross the window.
TEST_F(Triads, ATriadIsHitByItsOriginAlone) {
    double length = 0.0;
    (void)length_div_view_scale(&TRIAD_AXIS_LENGTH, &length);
    ASSERT_GT(length, 0.0);
    const double frame[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // turned a quarter about z
    const struct {
        point origin;
        std::int32_t hit;
    } cases[] = {{{1, -2, 0}, 1}, {{-12, 0, 0}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin[0]);
        device.calls.clear();
        double axes[9], at[3] = {7, 7, 7};
        std::int32_t hit = -1;
        pick_test_triad(c.origin.data(), frame, &TRIAD_AXIS_LENGTH, axes, at, &hit);
        EXPECT_EQ(hit, c.hit);
        if (c.hit == 0) {
            EXPECT_TRUE(sent().empty());
            continue;
        }
        EXPECT_LT(distance({at[0], at[1], at[2]}, c.origin), 1e-12);
        // Every point drawn off the letters lies on one of the axes, between the origin and its
        // end (cut at the window's bound).
        std::int32_t on_axes = 0;
        for (const point& p : sent()) {
            for (int axis = 0; axis < 3; ++axis) {
                const point end = {c.origin[0] + length * frame[3 * axis],
                                   c.origin[1] + length * frame[3 * axis + 1],
                                   c.origin[2] + length * frame[3 * axis + 2]};
                if (std::fabs(distance(p, c.origin) + distance(p, end) - length) < 1e-9) {
                    ++on_axes;
                    break;
                }
            }
        }
        EXPECT_GE(on_axes, 6);
    }
}

// Through a device that views, the triad goes to the device as three two-point strokes from the
// origin to the axis ends, each with its label; it is hit at the origin.
TEST_F(Triads, ADeviceThatViewsGetsTheAxesAndLabels) {
    device_does_viewing_set(1);
    double length = 0.0;
    (void)length_div_view_scale(&TRIAD_AXIS_LENGTH, &length);
    const double origin[3] = {30, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double at[3];
    std::int32_t hit = 0;
    const char record[] = "AXES";
    triad_device_draw(origin, frame, &TRIAD_AXIS_LENGTH, record, 4, at, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ((point{at[0], at[1], at[2]}), (point{30, 0, 0}));
    const std::vector<point> expected = {{30, 0, 0},      {30 + length, 0, 0}, {30, 0, 0},
                                         {30, length, 0}, {30, 0, 0},          {30, 0, length}};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(device.named("stroke_start").size(), 2u);
    device_does_viewing_set(0);
}

}  // namespace
