// View windows and device mapping: the aspect fitting of a viewport, the host's hooks and their
// bypass, the pixel mapping, clipping and the clipped mapping of one window onto another.
#include "graphics/display/view_windows.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/text_views/text_views.h"
#include "runtime/hooks.h"

namespace {

using Window = std::array<double, 4>;

// The common view block unscales x as (x - 10) / 2 and y as (y + 8) / 4.
constexpr double BLOCK[6] = {2.0, 10.0, 4.0, -8.0, 1.0, 0.0};
double unscaled_x(double x) {
    return (x - 10.0) / 2.0;
}
double unscaled_y(double y) {
    return (y + 8.0) / 4.0;
}

class ViewWindows : public ::testing::Test {
protected:
    void SetUp() override { view_common_block_set(BLOCK); }
    void TearDown() override {
        secondary_mode_word_set(0);
        device_size_hook_set(nullptr);
        device_pixel_mapping_hook_set(nullptr);
        const std::int32_t none[2] = {0, 0};
        device_size_store(none);
        const double zero[6] = {};
        view_common_block_set(zero);
    }
};

// In the secondary mode 2 the viewport takes the device's aspect about its centre: a wide device
// narrows y, a tall one x; outside that mode the viewport is only unscaled.
TEST_F(ViewWindows, TheViewportTakesTheDevicesAspect) {
    const std::int32_t slot = 4;
    const double viewport[4] = {-100.0, 100.0, -100.0, 100.0};
    view_set_viewport(&slot, viewport);
    struct aspect_case {
        std::int32_t mode, width, height;
        Window fitted;  // before unscaling
    };
    const aspect_case cases[] = {
        {0, 1000, 500, {-100, 100, -100, 100}}, {2, 1000, 500, {-100, 100, -50, 50}},
        {2, 500, 1000, {-50, 50, -100, 100}},   {2, 800, 800, {-100, 100, -100, 100}},
        {2, 0, 0, {-100, 100, -100, 100}},  // no device: square
    };
    for (const aspect_case& c : cases) {
        secondary_mode_word_set(c.mode);
        const std::int32_t size[2] = {c.width, c.height};
        device_size_store(size);
        Window window{};
        view_window_world_ref(&slot, window.data());
        const Window expected = {unscaled_x(c.fitted[0]), unscaled_x(c.fitted[1]),
                                 unscaled_y(c.fitted[2]), unscaled_y(c.fitted[3])};
        EXPECT_EQ(window, expected) << c.mode << " " << c.width << "x" << c.height;
    }
}

void size_hook(std::int32_t size_out[2]) {
    size_out[0] = 640;
    size_out[1] = 480;
}
void mapping_hook(double mapping_out[4]) {
    for (int k = 0; k < 4; ++k) mapping_out[k] = 7.0;
}

// The hooks answer outside the secondary mode 2 and are passed by in it.
TEST_F(ViewWindows, TheHostsHooksAreBypassedInTheSecondaryMode) {
    const std::int32_t stored[2] = {1000, 500};
    device_size_store(stored);
    device_size_hook_set(size_hook);
    device_pixel_mapping_hook_set(mapping_hook);
    std::int32_t size[2];
    double mapping[4];
    device_size_get_ref(size);
    device_pixel_mapping_get_ref(mapping);
    EXPECT_EQ(size[0], 640);
    EXPECT_EQ(size[1], 480);
    EXPECT_EQ(mapping[3], 7.0);
    secondary_mode_word_set(2);
    device_size_get(size);
    device_pixel_mapping_get(mapping);
    EXPECT_EQ(size[0], 1000);
    EXPECT_EQ(size[1], 500);
    EXPECT_NE(mapping[3], 7.0);
}

// The device range's corners land on the pixel corners (rows downwards); a device without size
// maps to finite values.
TEST_F(ViewWindows, ThePixelMappingSpansTheDevice) {
    const double zero[6] = {};
    view_common_block_set(zero);  // unscaled units are device units
    struct mapping_case {
        std::int32_t width, height;
        double hx, hy;  // the device range's half extents
    };
    const mapping_case cases[] = {
        {1000, 500, 32000.0, 16000.0},
        {500, 1000, 16000.0, 32000.0},
    };
    for (const mapping_case& c : cases) {
        const std::int32_t size[2] = {c.width, c.height};
        device_size_store(size);
        double m[4];
        device_pixel_mapping_get(m);
        // (-hx, hy) is the top left pixel, (hx, -hy) the bottom right one.
        EXPECT_DOUBLE_EQ(m[0] * -c.hx + m[2], 0.0) << c.width;
        EXPECT_DOUBLE_EQ(m[1] * c.hy + m[3], 0.0) << c.width;
        EXPECT_DOUBLE_EQ(m[0] * c.hx + m[2], c.width) << c.width;
        EXPECT_DOUBLE_EQ(m[1] * -c.hy + m[3], c.height) << c.width;
    }
    const std::int32_t none[2] = {0, 0};
    device_size_store(none);
    double m[4];
    device_pixel_mapping_get(m);
    for (double value : m) EXPECT_TRUE(std::isfinite(value));
}

// Clipping x then y: unchanged, narrowed, outside; the box of a window and the centres.
TEST(WindowRoutines, ClipBoxAndCentres) {
    const double clip[4] = {0, 10, 0, 10};
    struct clip_case {
        Window window;
        std::int32_t result;
        Window clipped;
    };
    const clip_case cases[] = {
        {{2, 4, 2, 4}, 0, {2, 4, 2, 4}},      {{-5, 4, 2, 4}, 1, {0, 4, 2, 4}},
        {{12, 14, 2, 4}, 2, {10, 10, 2, 4}},  {{-5, 4, 2, 14}, 1, {0, 4, 2, 10}},
        {{-5, 4, 12, 14}, 2, {0, 4, 10, 10}},  // the y pass finds it outside
        {{12, 14, -5, 4}, 2, {10, 10, 0, 4}},  // the x pass's 2 stays
        {{-4, -2, 2, 4}, 2, {0, 0, 2, 4}},
    };
    for (const clip_case& c : cases) {
        Window window = c.window;
        EXPECT_EQ(window_clip_ref(clip, window.data()), c.result) << c.window[0];
        EXPECT_EQ(window, c.clipped) << c.window[0];
    }
    const double window[4] = {1, 3, -2, 6};
    double box[6], centre[3], box_mid[3], copy[4];
    window_to_box(window, box);
    EXPECT_EQ(box[4], -32768.0);
    EXPECT_EQ(box[5], 32768.0);
    window_centre(window, centre);
    box_centre(box, box_mid);
    window_copy(window, copy);
    EXPECT_EQ(centre[0], 2.0);
    EXPECT_EQ(centre[1], 2.0);
    EXPECT_EQ(centre[2], 0.0);
    EXPECT_EQ(box_mid[1], 2.0);
    EXPECT_EQ(box_mid[2], 0.0);
    EXPECT_EQ(copy[3], 6.0);
}

// Only the sides where the source reaches past the limits (themselves narrowed to the display
// area) move, proportionally; a source outside leaves the target and says so.
TEST(WindowRoutines, TheClippedMappingMovesOnlyTheSidesPastTheLimits) {
    double saved[4];
    display_area_limits_get(saved);
    EXPECT_EQ(saved[1], DEVICE_RANGE_HALF);
    const double area[4] = {-3, 3, -2, 2};
    display_area_limits_set(area);
    const double target[4] = {0, 10, 0, 10};
    struct map_case {
        Window limits, source;
        std::int32_t status;
        Window mapped;
    };
    const map_case cases[] = {
        {{-1, 1, -1, 1}, {-0.5, 0.5, -0.5, 0.5}, 0, {0, 10, 0, 10}},
        {{-1, 1, -1, 1}, {-2, 0, -0.5, 0.5}, 1, {5, 10, 0, 10}},
        {{-1, 1, -1, 1}, {-0.5, 0.5, 0, 2}, 1, {0, 10, 0, 5}},
        {{-1, 1, -1, 1}, {2, 4, -0.5, 0.5}, 2, {0, 10, 0, 10}},
        {{-10, 10, -10, 10}, {-4, 4, -1, 1}, 1, {1.25, 8.75, 0, 10}},  // the area narrows x
    };
    for (const map_case& c : cases) {
        std::int32_t status = -1;
        Window mapped{};
        window_map_clipped(c.limits.data(), c.source.data(), target, &status, mapped.data());
        EXPECT_EQ(status, c.status) << c.source[0];
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(mapped[k], c.mapped[k]) << c.source[0];
    }
    display_area_limits_set(saved);
}

}  // namespace
