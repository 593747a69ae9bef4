// The scales of view slots against a layout frame, on a real model without layout entities (the
// type-1 default frame answers): the viewport's scales, the window scale with the slot length
// factor, divisors of no size, and a view slot opened for a view entity in the active sheet.
#include "graphics/display/view_scales.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "access/access.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/view_window_types.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

// The slot whose binding word names the view; 0 when none.
std::int32_t slot_bound_to(entity_tag view) {
    for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot)
        if (view_binding_word_get(slot) == static_cast<std::int32_t>(view)) return slot;
    return 0;
}

using Frame = std::array<double, LAYOUT_FRAME_LENGTH>;
using Box = std::array<std::int32_t, LAYOUT_BOX_WORDS>;

// The type-1 default gets the frame scales (entries 4 and 8) and the common block the frame's
// width and height; all are put back afterwards.
class ViewScales : public ::testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view scales");
        set_current_second(current_container());
        layout_default_get(LAYOUT_FRAME_FIRST, saved_box.data(), saved_frame.data());
        view_common_block_get(saved_block.data());
        saved_factor = display_pipeline_state().length_factor;
        view_slots_opened_clear();
        view_slot_count_set(VIEW_SLOT_COUNT);
    }
    void TearDown() override {
        layout_default_put(LAYOUT_FRAME_FIRST, saved_box.data(), saved_frame.data());
        view_common_block_set(saved_block.data());
        display_pipeline_state().length_factor = saved_factor;
        device_does_viewing_set(0);
        view_slots_opened_clear();
    }
    static void frame_and_block(double scale_a, double scale_b, double width, double height) {
        Frame frame{};
        frame.fill(1.0);
        frame[3] = scale_a;
        frame[7] = scale_b;
        const Box box{};
        layout_default_put(LAYOUT_FRAME_FIRST, box.data(), frame.data());
        const double block[6] = {width, 0.0, height, 0.0, 0.0, 0.0};
        view_common_block_set(block);
    }
    entitydb_test::Model model;
    Box saved_box{};
    Frame saved_frame{};
    std::array<double, 6> saved_block{};
    double saved_factor = 1.0;
};

// The viewport over the frame's extent (block size times the frame scale F = f4 f8), times the
// display's length factor, over the reference; the larger of the two.
TEST_F(ViewScales, AViewportIsScaledAgainstTheFrame) {
    struct Case {
        double viewport[4], scale_a, scale_b, width, height, factor, reference;
        double x, y;
    };
    const Case cases[] = {
        {{0, 100, 0, 50}, 2, 3, 10, 10, 1, 2, 100.0 / 60 / 2, 50.0 / 60 / 2},
        {{10, 20, -30, 30}, 1, 1, 5, 4, 2, 1, 10.0 / 5 * 2, 60.0 / 4 * 2},
        // A frame of scale 0 and a reference of 0 count as 1 instead of dividing by zero.
        {{0, 8, 0, 6}, 0, 3, 2, 2, 1, 0, 8.0, 6.0},
    };
    const std::int32_t slot = 4;
    for (const Case& c : cases) {
        frame_and_block(c.scale_a, c.scale_b, c.width, c.height);
        display_pipeline_state().length_factor = c.factor;
        view_set_viewport(&slot, c.viewport);
        double x = 0.0, y = 0.0, larger = 0.0;
        view_scale_from_layout(&slot, &c.reference, &x, &y, &larger);
        EXPECT_DOUBLE_EQ(x, c.x) << c.viewport[1];
        EXPECT_DOUBLE_EQ(y, c.y) << c.viewport[1];
        EXPECT_DOUBLE_EQ(larger, std::max(c.x, c.y)) << c.viewport[1];
    }
}

// A window twice as wide as tall at equal scales fits by its height; the width ratio goes over
// the y scale and the height ratio over the x scale, both over the slot length factor.
TEST_F(ViewScales, AWindowIsFittedByItsTighterSide) {
    struct Case {
        double window[4], scales[2], width, height, factor, expected;
    };
    const Case cases[] = {
        {{0, 8, 0, 4}, {1, 1}, 2, 2, 1, 2.0},   // the height ratio
        {{0, 8, 0, 4}, {1, 1}, 2, 2, 3, 2.0},   // the length factor cancels
        {{-4, 4, 0, 4}, {1, 4}, 1, 1, 1, 2.0},  // 8 / 4 beside 4 / 1
        {{0, 2, 0, 10}, {5, 1}, 1, 1, 1, 2.0},  // 2 / 1 beside 10 / 5: the width wins
        {{0, 6, 0, 3}, {0, 0}, 1, 1, 1, 3.0},   // scales of 0 count as 1
    };
    const std::int32_t slot = 5;
    for (const Case& c : cases) {
        frame_and_block(1, 1, c.width, c.height);
        display_pipeline_state().length_factor = c.factor;
        double scale = 0.0;
        window_scale_from_layout(&slot, c.window, c.scales, &scale);
        EXPECT_DOUBLE_EQ(scale, c.expected) << c.window[1] << " " << c.factor;
        EXPECT_DOUBLE_EQ(view_slot_length_factor(), c.factor)
            << "a slot without a binding entity keeps display lengths";
    }
}

// A slot bound to a member view is fitted with the larger of its viewport's scales against the
// frame and a window of the member's sheet window centred on 0.
TEST_F(ViewScales, ABoundSlotTakesTheLargerViewportScale) {
    frame_and_block(2, 1, 10, 5);
    display_pipeline_state().length_factor = 1.0;
    entity_tag member = 0;
    view_entity_make(&member);
    const double member_window[4] = {0, 8, 0, 6};
    view_entity_window_put(&member, member_window);
    const std::int32_t slot = 7, no_device = 0;
    view_slot_bind_member(&slot, &member, &no_device);
    view_binding_word_set(slot, static_cast<std::int32_t>(member));
    const double viewport[4] = {0, 40, 0, 30};
    view_set_viewport(&slot, viewport);
    view_slot_fit(&slot);
    double scale = 0.0, window[4];
    view_get_scale(&slot, &scale);
    EXPECT_DOUBLE_EQ(scale, 3.0) << "30 / (5 x 2) beside 40 / (10 x 2)";
    view_get_window(&slot, window);
    const double centred[4] = {-4, 4, -3, 3};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(window[k], centred[k]) << k;
    view_sheet_clear();
}

// The entity gets a new slot (or, with device viewing, the one already showing it), shown and
// bound to it, with the active slot's viewport; the active view's window becomes the sheet.
TEST_F(ViewScales, AViewSlotIsOpenedForAViewEntityInTheActiveSheet) {
    entity_tag sheet_view = 0, view = 0;
    view_entity_make(&sheet_view);
    const double sheet_window[4] = {0, 40, 0, 30};
    view_entity_window_put(&sheet_view, sheet_window);
    view_entity_make(&view);
    const std::int32_t active = 2;
    const double viewport[4] = {0.1, 0.9, 0.2, 0.8};
    view_set_viewport(&active, viewport);
    active_view_set(active, sheet_view);

    view_slot_open_for_entity(&view);
    const std::int32_t slot = slot_bound_to(view);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(view_slot_shown_get(slot), 1);
    EXPECT_EQ(view_slots_opened_count(), 1);
    double got[4];
    view_get_viewport(&slot, got);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(got[k], viewport[k]) << k;
    std::int32_t sheet_slot = 0;
    double window[4], scale = 0.0;
    view_sheet_window_get(&sheet_slot, window, &scale);
    EXPECT_EQ(sheet_slot, active);
    EXPECT_DOUBLE_EQ(window[1], 40.0);
    EXPECT_DOUBLE_EQ(window[3], 30.0);

    device_does_viewing_set(1);
    view_slot_open_for_entity(&view);
    EXPECT_EQ(view_slots_opened_count(), 2);
    EXPECT_EQ(slot_bound_to(view), slot)
        << "with device viewing the slot showing the entity is taken";
    view_sheet_clear();
}

}  // namespace
