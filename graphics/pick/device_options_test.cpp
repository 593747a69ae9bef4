// Device options read from the recording device by their rules, the defaults after an error in
// the session modes without a viewing device, the display switches and the depth value check.
#include "graphics/pick/device_options.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/display/device.h"
#include "kernel_if/kernel_if.h"
#include "runtime/report.h"
#include "services/gdevice/gdevice.h"
#include "services/gdevice/recording_device.h"
#include "testsupport/raised.h"

namespace {

class DeviceOptions : public ::testing::Test {
protected:
    void SetUp() override { previous = gdevice_install(&device); }
    void TearDown() override {
        gdevice_install(previous);
        device_is_open_set(0);
        device_does_viewing_set(1);
    }
    recording_device device;
    graphics_device* previous = nullptr;
};

// Shading takes a shading capability and at least 128 colours; the line-style mode follows the
// capabilities P, Q, R and S unless the device applies the viewing itself.
TEST_F(DeviceOptions, ShadingAndTheLineStyleModeFollowTheCapabilities) {
    struct shading_case {
        std::int32_t colours, shading_a, shading_b, shading;
    };
    for (const shading_case& c : {shading_case{200, 1, 0, 1}, shading_case{200, 0, 1, 1},
                                  shading_case{100, 1, 0, 0}, shading_case{200, 0, 0, 0}}) {
        device.capabilities = {{GDEV_KEY_COLOUR_COUNT, c.colours},
                               {GDEV_KEY_SHADING_A, c.shading_a},
                               {GDEV_KEY_SHADING_B, c.shading_b}};
        device_options_load();
        EXPECT_EQ(device_options_get().shading, c.shading) << c.colours;
        EXPECT_EQ(device_options_get().multi_colour, 1);
        EXPECT_EQ(device_options_get().colour_count, c.colours);
    }
    struct style_case {
        std::int32_t viewing, p, q, r, s, mode;
    };
    const style_case cases[] = {
        {1, 1, 1, 1, 1, 4}, {0, 1, 0, 0, 0, 1}, {0, 1, 1, 0, 0, 3}, {0, 0, 0, 1, 0, 2},
        {0, 0, 1, 0, 1, 2}, {0, 0, 1, 0, 0, 3}, {0, 0, 0, 0, 0, 4},
    };
    for (const style_case& c : cases) {
        device_does_viewing_set(c.viewing);
        device.capabilities = {{GDEV_KEY_STYLES_P, c.p},
                               {GDEV_KEY_STYLES_Q, c.q},
                               {GDEV_KEY_STYLES_R, c.r},
                               {GDEV_KEY_STYLES_S, c.s}};
        device_options_load();
        EXPECT_EQ(device_options_get().line_style_mode, c.mode)
            << c.viewing << c.p << c.q << c.r << c.s;
    }
}

// Without an open device the options carry the surface and a pixel's diagonal; the render count
// needs the render capability; the plane and slot counts are bounded.
TEST_F(DeviceOptions, SurfaceCountsAndFillModeFollowTheDeviceState) {
    device.capabilities = {{GDEV_KEY_EXTENT_X, 300},   {GDEV_KEY_EXTENT_Y, 400},
                           {GDEV_KEY_PIXELS_X, 100},   {GDEV_KEY_PIXELS_Y, 100},
                           {GDEV_KEY_RENDER_COUNT, 7}, {GDEV_KEY_PLANE_COUNT, 12},
                           {GDEV_KEY_SLOT_COUNT, 80}};
    device_is_open_set(0);
    device_options_load();
    const device_options& o = device_options_get();
    EXPECT_DOUBLE_EQ(o.pixel_diagonal, 5.0);  // 3 by 4 to a pixel
    EXPECT_EQ(o.extent[3], 300.0);
    EXPECT_EQ(o.render_count, 0) << "no render capability";
    EXPECT_EQ(o.plane_count, DEVICE_PLANES_MAX);
    EXPECT_EQ(o.slot_count, DEVICE_SLOTS_MAX);
    EXPECT_EQ(o.fill_mode, 3);
    EXPECT_EQ(o.no_device, 1);
    EXPECT_EQ(o.style_bits & 0x1ffc, 0x1ffc) << "styles 2 to 12";

    device.capabilities[GDEV_KEY_RENDERS] = 1;
    device.capabilities[GDEV_KEY_SLOT_COUNT] = 12;
    device_is_open_set(1);
    device_options_load();
    EXPECT_EQ(device_render_count_get(), 7);
    EXPECT_EQ(o.slot_count, 12);
    EXPECT_EQ(o.pixel_diagonal, 1.0);
    EXPECT_EQ(o.extent[3], 0.0);
    EXPECT_EQ(o.fill_mode, 2);
    EXPECT_EQ(o.no_device, 0);
}

// Session modes 1 and 4 restore the defaults with a device attached; any other loads the device.
TEST_F(DeviceOptions, TheRestoreTakesTheDefaultsInTheModesWithoutAViewingDevice) {
    device.capabilities = {
        {GDEV_KEY_COLOUR_COUNT, 256}, {GDEV_KEY_SLOT_COUNT, 10}, {GDEV_KEY_STYLES_P, 1}};
    for (const std::int32_t mode : {1, 4, 2}) {
        ASSERT_EQ(set_session_mode(mode), 0);
        device_is_open_set(1);
        device_does_viewing_set(0);
        display_options_restore();
        const bool defaults = mode != 2;
        EXPECT_EQ(device_options_get().colour_count, defaults ? 0 : 256) << mode;
        EXPECT_EQ(device_options_get().slot_count, defaults ? DEVICE_SLOTS_MAX : 10) << mode;
        EXPECT_EQ(device_options_get().line_style_mode, defaults ? 4 : 1) << mode;
        EXPECT_EQ(device_is_open(), defaults ? 0 : 1) << mode;
        EXPECT_EQ(device_does_viewing(), defaults ? 1 : 0) << mode;
    }
}

// Off with -1 clears both switches; a switch other than 1 or 2 is the generic error and changes
// nothing; the callbacks run only when set.
TEST(DisplaySwitches, SwitchesCallbacksAndTheDepthCheck) {
    display_switch_on(1);
    const std::int32_t two = 2;
    display_switch_on_ref(&two);
    std::uint8_t one = 0;
    display_switch1_get_ref(&one);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(display_switch2_get(), 1);
    EXPECT_EQ(testsupport::raised([] { display_switch_on(-1); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(testsupport::raised([] { display_switch_off(3); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(display_switch1_get(), 1);
    EXPECT_EQ(display_switch2_get(), 1);
    display_switch_off(-1);
    EXPECT_EQ(display_switch1_get(), 0);
    EXPECT_EQ(display_switch2_get(), 0);

    static std::int32_t seen[3];
    entity_callback_call(1, 2, 3);  // none set: nothing
    user_callbacks_set([](std::int32_t a, std::int32_t b, std::int32_t c) { seen[0] = a + b + c; },
                       [](std::int32_t view, std::int32_t count) { seen[1] = view * count; });
    entity_callback_call(1, 2, 3);
    view_drawn_callback_call(4, 5);
    EXPECT_EQ(seen[0], 6);
    EXPECT_EQ(seen[1], 20);

    double value = DEPTH_VALUE_MINIMUM / 2, smallest = 1.0;
    std::int32_t clamped = -1, lowered = -1;
    clamp_small_tolerance(&value, &smallest, &clamped, &lowered);
    EXPECT_EQ(value, DEPTH_VALUE_CLAMPED);
    EXPECT_EQ(clamped, 1);
    EXPECT_EQ(lowered, 1);
    EXPECT_DOUBLE_EQ(smallest, DEPTH_VALUE_CLAMPED - DEPTH_VALUE_MINIMUM);
    value = 0.5;
    clamp_small_tolerance_ref(&value, &smallest, &clamped, &lowered);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(clamped, 0);
    EXPECT_EQ(lowered, 0) << "a larger difference keeps the smallest";
}

}  // namespace
