// The guarded entry points with the recording device open: an error inside a drawing leaves the
// activity negated, the device closed and the options restored, and reaches the caller; a window
// view is drawn for its binding and marked drawn after; the scale block takes d1 / (scale d2).
#include "graphics/pick/entry_points.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/device_options.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "services/gdevice/gdevice.h"
#include "services/gdevice/recording_device.h"
#include "testsupport/raised.h"

namespace {

class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        previous = gdevice_install(&device);
        device.capabilities = {{GDEV_KEY_COLOUR_COUNT, 256}};
    }
    void TearDown() override {
        gdevice_install(previous);
        device_is_open_set(0);
    }
    recording_device device;
    graphics_device* previous = nullptr;
};

// An error inside each drawing entry: the activity is left negated, the device closed, no layout
// drawn, the options reloaded (the defaults in session mode 1), and the error reaches the caller.
TEST_F(EntryPoints, AnErrorInsideADrawingResetsTheDeviceAndReachesTheCaller) {
    ASSERT_EQ(set_session_mode(1), 0);
    const std::int32_t list = 0;
    struct entry_case {
        std::int16_t activity;
        bool list_entry;
    };
    for (const entry_case c : {entry_case{-3, false}, entry_case{-5, true}}) {
        device_is_open_set(1);
        layout_drawing_set(1);
        device_options_load();
        ASSERT_EQ(device_options_get().colour_count, 256);
        const message_code raised = testsupport::raised([&] {
            if (c.list_entry)
                (void)entity_list_draw_guarded(VIEW_SLOT_COUNT + 1, list);
            else
                (void)view_draw_guarded(VIEW_SLOT_COUNT + 1, &list);
        });
        EXPECT_NE(raised, 0);
        EXPECT_EQ(display_activity_get(), c.activity);
        EXPECT_EQ(device_is_open(), 0);
        EXPECT_EQ(layout_drawing_get(), 0);
        EXPECT_EQ(device_options_get().colour_count, 0) << "the defaults of session mode 1";
    }
}

// A window view is drawn for its binding in the drawing state and left drawn; any other view is
// drawn for the list and becomes the current view.
TEST_F(EntryPoints, AWindowViewIsDrawnForItsBindingAndLeftDrawn) {
    const std::int32_t window_view = 6, plain_view = 7, list = 4321, binding = 77;
    const std::int32_t settled = SLOT_SETTLED, waiting = SLOT_WAITING;
    view_binding_word_set(window_view, binding);
    view_slot_state_set(&window_view, &settled);
    view_slot_state_set(&window_view, &waiting);
    ASSERT_NE(view_kind_is_window(&window_view), 0);
    EXPECT_EQ(view_draw_guarded_ref(&window_view, &list), 0);
    EXPECT_EQ(display_activity_get(), DISPLAY_DRAWING_VIEW);
    EXPECT_EQ(view_binding_current_get(), binding);
    EXPECT_EQ(view_slot_state_get(window_view), WINDOW_VIEW_DRAWN);
    std::int32_t current = 0;
    view_get_current(&current);
    EXPECT_EQ(current, window_view);

    EXPECT_EQ(view_draw_guarded(plain_view, &list), 0);
    EXPECT_EQ(view_binding_current_get(), list);
    view_get_current(&current);
    EXPECT_EQ(current, plain_view);
    EXPECT_EQ(entity_list_draw_guarded_ref(&plain_view, &list), 0);
    EXPECT_EQ(display_activity_get(), DISPLAY_DRAWING_LIST);
}

// The block's fourth value becomes d1 / (scale d2) and the block is the view's; an error only
// negates the activity, the device stays open.
TEST_F(EntryPoints, TheScaleBlockTakesTheReducedValueAndAnErrorKeepsTheDevice) {
    const std::int32_t view = 9, word = 0;
    const double scale = 4.0, d1 = 6.0, d2 = 0.5;
    view_set_scale(&view, &scale);
    double block[6] = {2, 0, 2, 0, 1, 0};
    EXPECT_EQ(view_scale_block_set_guarded_ref(&view, &word, block, &d1, &d2), 0);
    double stored[6];
    view_get_block_b(&view, stored);
    EXPECT_DOUBLE_EQ(stored[3], 3.0);
    EXPECT_DOUBLE_EQ(block[3], 3.0);

    display_activity_set(DISPLAY_DRAWING_VIEW);
    device_is_open_set(1);
    EXPECT_NE(testsupport::raised([&] { (void)view_scale_block_set_guarded(0, 0, block, d1, d2); }),
              0);
    EXPECT_EQ(display_activity_get(), -DISPLAY_DRAWING_VIEW);
    EXPECT_EQ(device_is_open(), 1);
}

}  // namespace
