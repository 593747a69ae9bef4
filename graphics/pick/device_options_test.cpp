// Device options read from the recording device by their rules, the defaults after an error in
// the session modes without a viewing device, the display switches and the depth value check.
#include "graphics/pick/device_options.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "graphics/display/device.h"
#include "graphics/display/view_pick_walk.h"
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
        device_capability_words_set({});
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

// The answer flags, the listed line styles, the copied values, the either-of-two and count flags
// and the style-3 flag follow their inquiries; the rational-curve inquiries are not asked while
// the first word is clear.
TEST_F(DeviceOptions, FlagsAndCopiedValuesFollowTheirInquiries) {
    device_does_viewing_set(0);
    device.capabilities = {{GDEV_KEY_RATIONAL_CURVES, 1}, {GDEV_KEY_RATIONAL_CONICS, 1}};
    device_options_load();
    const device_options& o = device_options_get();
    EXPECT_EQ(
        (std::array<std::int32_t, 3>{o.answer_flags[0], o.answer_flags[1], o.answer_flags[2]}),
        (std::array<std::int32_t, 3>{1, 1, 0}));
    EXPECT_EQ(o.style_list_bits, 0);
    EXPECT_EQ(o.style3_flag, 0) << "line-style mode 4";
    EXPECT_EQ(o.rational_flags[0] + o.rational_flags[1] + o.curve_capability, 0);
    for (const gdev_call& call : device.named("capability")) {
        EXPECT_NE(call.values[0], GDEV_KEY_RATIONAL_CURVES);
        EXPECT_NE(call.values[0], GDEV_KEY_RATIONAL_CONICS);
    }

    device.capabilities = {
        {GDEV_KEY_ANSWER_A, 1},     {GDEV_KEY_ANSWER_B, 2}, {GDEV_KEY_ANSWER_C, 1},
        {GDEV_KEY_ARCS, 1},         {GDEV_KEY_CIRCLES, 1},  {GDEV_KEY_FILLS, 1},
        {GDEV_KEY_MESH_MODE, 3},    {GDEV_KEY_WIDTHS, 1},   {GDEV_KEY_FINAL_A, 6},
        {GDEV_KEY_FINAL_B, 7},      {GDEV_KEY_STYLES_Q, 1}, {GDEV_KEY_CURVE_VALUE_A, 1},
        {GDEV_KEY_CURVE_VALUE_B, 1}};
    device.style_answers = {{5, 1}, {7, 2}};
    device_options_load();
    EXPECT_EQ(
        (std::array<std::int32_t, 3>{o.answer_flags[0], o.answer_flags[1], o.answer_flags[2]}),
        (std::array<std::int32_t, 3>{0, 1, 1}));
    EXPECT_EQ(
        (std::array<std::int32_t, 7>{o.draws_arcs, o.draws_circles, o.fills_polygons, o.mesh_mode,
                                     o.device_widths, o.final_values[0], o.final_values[1]}),
        (std::array<std::int32_t, 7>{1, 1, 1, 3, 1, 6, 7}));
    EXPECT_EQ(o.style_list_bits, (1 << 5) | (1 << 7));
    EXPECT_EQ(o.style5_flag, 1);
    EXPECT_EQ(o.style3_flag, 1) << "line-style mode 3 from Q";
    EXPECT_EQ(o.curve_capability, 0) << "the first word is clear";
    device.style_answers = {{7, 1}};
    device_options_load();
    EXPECT_EQ(o.style5_flag, 0);

    struct flag_case {
        std::int32_t key, value;
        std::array<std::int32_t, 3> either;
        std::array<std::int32_t, 2> counts;
    };
    const flag_case cases[] = {
        {GDEV_KEY_EITHER_FIRST, 1, {1, 0, 0}, {0, 0}},
        {GDEV_KEY_EITHER_FIRST + 1, 1, {1, 0, 0}, {0, 0}},
        {GDEV_KEY_EITHER_FIRST + 3, 4, {0, 1, 0}, {0, 0}},
        {GDEV_KEY_EITHER_LAST, 1, {0, 0, 1}, {0, 0}},
        {GDEV_KEY_OPTION_COUNT, 1, {0, 0, 0}, {1, 0}},
        {GDEV_KEY_OPTION_COUNT, 2, {0, 0, 0}, {1, 1}},
    };
    for (const flag_case& c : cases) {
        device.capabilities = {{c.key, c.value}};
        device_options_load();
        EXPECT_EQ(
            (std::array<std::int32_t, 3>{o.either_flags[0], o.either_flags[1], o.either_flags[2]}),
            c.either)
            << c.key;
        EXPECT_EQ((std::array<std::int32_t, 2>{o.count_flags[0], o.count_flags[1]}), c.counts)
            << c.key;
    }
}

// The hatch level needs capability P or Q: with the rendering flag it is 1, and 2 with the finer
// hatch and a width option; without the flag, 1 when both hatch flags answer 1.
TEST_F(DeviceOptions, TheHatchLevelFollowsTheRenderingFlag) {
    struct hatch_case {
        std::int32_t p, q, render, fine, width_a, width_b, flag_a, flag_b, level;
    };
    const hatch_case cases[] = {
        {0, 0, 1, 1, 1, 0, 1, 1, 0}, {1, 0, 1, 0, 1, 0, 0, 0, 1}, {1, 0, 1, 1, 0, 0, 0, 0, 1},
        {0, 1, 1, 1, 0, 1, 0, 0, 2}, {1, 0, 0, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 0, 2, 1, 1, 1, 0, 0, 0},
    };
    for (const hatch_case& c : cases) {
        device.capabilities = {
            {GDEV_KEY_STYLES_P, c.p},          {GDEV_KEY_STYLES_Q, c.q},
            {GDEV_KEY_RENDER_FLAG, c.render},  {GDEV_KEY_HATCH_FINE, c.fine},
            {GDEV_KEY_WIDTH_A, c.width_a},     {GDEV_KEY_WIDTH_B, c.width_b},
            {GDEV_KEY_HATCH_FLAG_A, c.flag_a}, {GDEV_KEY_HATCH_FLAG_B, c.flag_b}};
        device_options_load();
        EXPECT_EQ(device_options_get().hatch_level, c.level)
            << c.p << c.q << c.render << c.fine << c.width_a << c.width_b << c.flag_a << c.flag_b;
    }
}

}  // namespace

// The load hands the device's own arcs and its three option words to the display side, where the
// arc drawers, the line-style check and the pick walk read them; the defaults clear them again, so
// a session without a viewing device never keeps the words of the device it had.
TEST_F(DeviceOptions, TheCapabilityWordsOfTheDisplaySideFollowTheLoadedDevice) {
    struct words_case {
        std::int32_t arcs, a, b, c;
    };
    const words_case cases[] = {{1, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                {1, 2, 1, 3}};
    for (const words_case& c : cases) {
        device.capabilities = {{GDEV_KEY_ARCS, c.arcs},
                               {GDEV_KEY_OPTION_WORD_A, c.a},
                               {GDEV_KEY_OPTION_WORD_B, c.b},
                               {GDEV_KEY_OPTION_WORD_C, c.c}};
        device_options_load();
        const std::array<std::int32_t, 4> seen = {device_arcs_supported(),
                                                  device_capability_a_get(),
                                                  device_capability_b_get(),
                                                  device_capability_c_get()};
        EXPECT_EQ(seen, (std::array<std::int32_t, 4>{c.arcs, c.a, c.b, c.c}))
            << c.arcs << c.a << c.b << c.c;
        EXPECT_EQ(device_option_word_get(), c.a);
        EXPECT_EQ(device_option_word_b_get(), c.b);
        EXPECT_EQ(device_option_word_c_get(), c.c);
    }
    const std::int32_t mode = get_session_mode();
    ASSERT_EQ(set_session_mode(SESSION_MODE_BATCH), 0);
    display_options_restore();
    set_session_mode(mode);
    EXPECT_EQ(device_arcs_supported() + device_capability_a_get() + device_capability_b_get() +
                  device_capability_c_get(),
              0);
    // The null device answers none of them: the batch program draws its arcs in software.
    gdevice_install(nullptr);
    device_options_load();
    EXPECT_EQ(device_arcs_supported() + device_capability_a_get() + device_capability_b_get() +
                  device_capability_c_get(),
              0);
}
