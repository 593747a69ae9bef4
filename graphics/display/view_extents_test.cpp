// View extents checked against the view's geometry: the drawing box through the view's rotation
// and offset back into the model, the device frame with the view's depth limits scaled into the
// scaled view, the display window through the pixel mapping onto the screen, and the sheet alias.
#include "graphics/display/view_extents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "graphics/display/device.h"
#include "graphics/display/view_window_types.h"
#include "graphics/display/view_windows.h"
#include "graphics/text_views/text_views.h"

namespace {

using Point = std::array<double, 3>;
constexpr std::int32_t SLOT = 48;
// A quarter turn about z: (x, y, z) -> (-y, x, z).
constexpr double QUARTER[9] = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
constexpr double TRANSLATION[3] = {5.0, -3.0, 2.0};
constexpr double SCALE_BLOCK[6] = {2.0, 10.0, 2.0, -8.0, 2.0, 1.0};
constexpr double DRAWING_BOX[4] = {0.0, 10.0, 0.0, 4.0};

class ViewExtents : public ::testing::Test {
protected:
    void SetUp() override {
        device_does_viewing_set(0);
        view_set_rotation(&SLOT, QUARTER);
        view_set_translation(&SLOT, TRANSLATION);
        view_set_block_b(&SLOT, SCALE_BLOCK);
        view_drawing_box_set(SLOT, DRAWING_BOX);
    }
    static void depth_limits_set(double near, double far) {
        const std::int32_t set = 1;
        view_set_word_a(&SLOT, &set);
        view_set_mode_param_a(&SLOT, &near);
        view_set_word_b(&SLOT, &set);
        view_set_mode_param_b(&SLOT, &far);
    }
};

struct Extent {
    Point lower{}, upper{};
};
Extent extent_of(space_code code) {
    Extent e;
    EXPECT_EQ(view_extent_in_space({SLOT, code, e.lower.data(), e.upper.data()}), 1) << code;
    return e;
}

void expect_near(const Point& got, const Point& want, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " coordinate " << i;
}

// The drawing box lies in the offset view space, deep by the sum of its width and height either
// way without limits; in the model it is the box taken back through the view's offset and rotation
// (p = R transposed (q - t)), and its centre lies at depth 0.
TEST_F(ViewExtents, TheDrawingBoxGoesBackIntoTheModelThroughTheView) {
    Extent e = extent_of(SPACE_VIEW | SPACE_OFFSET);
    expect_near(e.lower, {0, 0, -14}, "view lower");
    expect_near(e.upper, {10, 4, 14}, "view upper");
    // q - t spans x -5..5, y 3..7, z -16..12; R transposed sends (a, b, c) to (b, -a, c).
    e = extent_of(3);
    expect_near(e.lower, {3, -5, -16}, "model lower");
    expect_near(e.upper, {7, 5, 12}, "model upper");
    Point centre{};
    ASSERT_EQ(view_extent_centre({SLOT, 3, centre.data()}), 1);
    expect_near(centre, {5, 0, -2}, "model centre");

    depth_limits_set(3.0, -2.0);
    e = extent_of(SPACE_VIEW | SPACE_OFFSET);
    EXPECT_DOUBLE_EQ(e.lower[2], -2.0);
    EXPECT_DOUBLE_EQ(e.upper[2], 3.0);
    Point none{};
    EXPECT_EQ(view_extent_in_space({SLOT, SPACE_ALIAS_LAST + 1, none.data(), none.data()}), 0);
}

// The scaled view and the device take the slot's window, its depth limits scaled by the view's
// scale and moved by its depth offset; the device frame gives both windows' corners.
TEST_F(ViewExtents, TheDeviceFrameTakesTheWindowWithScaledDepthLimits) {
    const double display[4] = {-100, 100, -50, 50};
    display_window_stored_set(display);
    double window[4];
    view_window_get(SLOT, 0, window);
    double lower[4], upper[4];
    view_device_frame_get(SLOT, 0, lower, upper);
    EXPECT_EQ((std::array<double, 4>{lower[0], lower[1], lower[2], lower[3]}),
              (std::array<double, 4>{window[0], window[2], -100, -50}));
    EXPECT_EQ((std::array<double, 4>{upper[0], upper[1], upper[2], upper[3]}),
              (std::array<double, 4>{window[1], window[3], 100, 50}));

    depth_limits_set(3.0, -2.0);
    for (const space_code code : {SPACE_SCALED_VIEW, SPACE_DEVICE}) {
        const Extent e = extent_of(code);
        expect_near(e.lower, {window[0], window[2], -2.0 * 2 + 1}, "lower " + std::to_string(code));
        expect_near(e.upper, {window[1], window[3], 3.0 * 2 + 1}, "upper " + std::to_string(code));
    }
}

// The screen takes the display window through the device pixel mapping: x scale times x plus the
// x offset, y mirrored when the two scales differ in sign.
TEST_F(ViewExtents, TheScreenTakesTheDisplayWindowThroughThePixelMapping) {
    const double display[4] = {-100, 100, -50, 50};
    display_window_stored_set(display);
    const std::int32_t size[2] = {1000, 500};
    device_size_store(size);
    double m[4];
    device_pixel_mapping_get(m);
    ASSERT_GT(std::fabs(m[0]), 1e-9);
    const double s = m[0], ys = (m[0] < 0) != (m[2] < 0) ? -s : s;
    const Extent e = extent_of(SPACE_SCREEN);
    const double span = 300.0 * s;
    expect_near(e.lower,
                {std::min(-100 * s, 100 * s) + m[1], std::min(-50 * ys, 50 * ys) + m[3],
                 std::min(-span, span)},
                "screen lower");
    expect_near(e.upper,
                {std::max(-100 * s, 100 * s) + m[1], std::max(-50 * ys, 50 * ys) + m[3],
                 std::max(-span, span)},
                "screen upper");
}

// With device viewing the sheet alias is the eye space with its offset, the drawing box moved back
// by the slot's sheet offset.
TEST_F(ViewExtents, TheSheetAliasTakesTheSheetOffsetOff) {
    device_does_viewing_set(1);
    const double offset[3] = {1, 2, 0};
    view_sheet_offset_set(SLOT, offset);
    const Extent e = extent_of(11 | SPACE_OFFSET);
    expect_near(e.lower, {-1, -2, -14}, "sheet lower");
    expect_near(e.upper, {9, 2, 14}, "sheet upper");
    const Extent eye = extent_of(SPACE_EYE | SPACE_OFFSET);
    expect_near(eye.lower, {0, 0, -14}, "eye lower");
    device_does_viewing_set(0);
}

}  // namespace
