// View refresh and device state: which slots a refresh marks, queues and redraws, the device state
// after a reset, and the change test against the view state stored per slot (a table of steps on
// one slot bound to a view entity of the entity database).
#include "graphics/display/view_refresh.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

std::vector<std::int32_t> redrawn, queued;

class ViewRefresh : public testing::Test {
protected:
    void SetUp() override {
        redrawn.clear();
        queued.clear();
        view_refresh_hooks_set({[](std::int32_t slot) { redrawn.push_back(slot); },
                                [](std::int32_t slot) { queued.push_back(slot); }});
        view_slot_count_set(VIEW_SLOT_COUNT);
    }
};

TEST_F(ViewRefresh, MarksQueuesAndRedrawsTheSlots) {
    graphics_enabled_set(0);
    const std::int32_t before = view_change_count(3);
    view_refresh(3);
    EXPECT_EQ(view_change_count(3), before) << "graphics output off: nothing moves";
    EXPECT_TRUE(redrawn.empty());

    graphics_enabled_set(1);
    ASSERT_EQ(graphics_live(), 1);
    const std::int32_t count4 = view_change_count(4);
    view_refresh(-4);
    EXPECT_EQ(view_change_count(4), count4 + 1);
    EXPECT_EQ(queued, std::vector<std::int32_t>{4}) << "a negative slot is queued";
    EXPECT_TRUE(redrawn.empty()) << "and not redrawn";

    active_view_set(2, 0);
    for (const std::int32_t open : {1, 2, 5}) view_slot_open_word_set(open, 1);
    view_refresh(3);
    EXPECT_EQ(redrawn, std::vector<std::int32_t>{3}) << "not the active slot";
    redrawn.clear();
    view_refresh(2);
    EXPECT_EQ(redrawn, (std::vector<std::int32_t>{2, 1, 5})) << "each open slot once";
    graphics_enabled_set(0);
}

// Slots 2 and 5 are open and bound to the reference, slot 7 to another, slot 3 is closed.
TEST_F(ViewRefresh, ARedisplayByReferenceRedrawsTheSlotsBoundToIt) {
    const std::int32_t reference = 41;
    for (const auto& [slot, binding] : {std::pair{2, 41}, std::pair{5, 41}, std::pair{7, 42}}) {
        view_binding_word_set(slot, binding);
        view_slot_open_word_set(slot, 1);
    }
    view_binding_word_set(3, 41);
    // The last slot bound to the reference shows a view entity in its window.
    const entitydb_test::Model model = entitydb_test::model_current("view refresh");
    const entity_tag shown = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t last = 5, no_device = 0, kept = SLOT_KEPT, settled = SLOT_SETTLED;
    view_slot_bind_member(&last, &shown, &no_device);
    view_slot_state_set(&last, &kept);
    view_slot_state_set(&last, &settled);
    view_redisplay_by_ref(&reference);
    EXPECT_TRUE(redrawn.empty()) << "graphics output off";
    graphics_enabled_set(1);
    struct Case {
        const char* what;
        std::int32_t device_viewing, state_bits, in_layout;
        std::vector<std::int32_t> redrawn;
    } const cases[] = {
        {"device viewing: every slot", 1, 0, 0, {2, 5}},
        {"in software: the last one", 0, 0, 0, {5}},
        {"through the step-done hook", 0, 2, 0, {}},
        {"not a slot of the layout shown", 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        redrawn.clear();
        device_does_viewing_set(c.device_viewing);
        display_state_bits_set(c.state_bits);
        view_slot_in_layout_set(5, c.in_layout);
        view_redisplay_by_ref(&reference);
        EXPECT_EQ(redrawn, c.redrawn);
    }
    // In software, a last slot that shows no view entity in a window is not redrawn.
    const std::int32_t free_state = SLOT_FREE;
    view_slot_state_set(&last, &free_state);
    redrawn.clear();
    device_does_viewing_set(0);
    display_state_bits_set(0);
    view_slot_in_layout_set(5, 0);
    view_redisplay_by_ref(&reference);
    EXPECT_TRUE(redrawn.empty());
    graphics_enabled_set(0);
}

TEST_F(ViewRefresh, ARefitRefreshesOrMakesTheSlotActive) {
    graphics_enabled_set(1);
    const entity_tag entity = 0;
    const std::int32_t plain = 2, around = 3, three = 3, minus_three = -3;
    const std::int32_t count = view_change_count(3);
    view_window_refit(&plain, &three, &entity);
    EXPECT_EQ(view_change_count(3), count + 1);
    EXPECT_EQ(redrawn, std::vector<std::int32_t>{3});
    view_window_refit(&plain, &minus_three, &entity);
    EXPECT_EQ(view_change_count(3), count + 1) << "a negative slot is not refreshed";
    active_view_set(1, 0);
    const std::int32_t six = 6, minus_seven = -7;
    view_slot_open_word_set(6, 1);
    view_window_refit(&around, &minus_seven, &entity);
    std::int32_t active = 0;
    active_view_slot_get(&active);
    EXPECT_EQ(active, 1) << "slot 7 is not open";
    view_window_refit(&around, &six, &entity);
    active_view_slot_get(&active);
    EXPECT_EQ(active, 6);
    EXPECT_EQ(redrawn, std::vector<std::int32_t>{3}) << "a refit around an entity redraws nothing";
    graphics_enabled_set(0);
}

TEST_F(ViewRefresh, AResetLeavesNoDeviceAndFiftySlots) {
    device_is_open_set(1);
    device_does_viewing_set(0);
    view_slot_count_set(7);
    display_device_reset();
    EXPECT_EQ(device_is_open(), 0);
    EXPECT_EQ(device_does_viewing(), 1);
    EXPECT_EQ(view_slot_count_get(), 50);
    std::int32_t block[DEVICE_COLOUR_BLOCK_WORDS];
    device_colour_block_get(block);
    EXPECT_EQ(block[DEVICE_COLOUR_MODE_A], 2);
    EXPECT_EQ(block[DEVICE_COLOUR_MODE_B], 4);
    EXPECT_EQ(block[DEVICE_COLOUR_SLOTS], 50);
    EXPECT_EQ(view_device_ok(), 0) << "no view device in this program";
}

// Options b and c come from the bound view's display attributes only for the binding kinds and
// modes that keep them; option a is the redraw-by-step bit.
TEST_F(ViewRefresh, OptionsFollowTheBindingPairOfTheSlot) {
    auto model = entitydb_test::model_current("view options");
    struct Case {
        std::int32_t mode, kind, override_on;
        std::int32_t b, c;
    } const cases[] = {
        {4, 0, 0, 1, 1}, {4, 0, 1, 1, 1}, {6, 1, 1, 1, 1}, {6, 0, 0, 1, 1},
        {6, 0, 1, 0, 0}, {4, 2, 0, 1, 1}, {4, 2, 1, 0, 0},
    };
    const std::int32_t slot = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.kind << " " << c.override_on);
        const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
        display_attrs_set({view, 1, 1, 3});
        entity_int_pair_set({view, {c.mode, c.kind}});
        view_binding_word_set(slot, static_cast<std::int32_t>(view));
        view_options_override_set(c.override_on);
        std::int32_t a = -1, b = -1, o = -1;
        view_options_get(slot, &a, &b, &o);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(o, c.c);
    }
    display_state_bits_set(display_refresh_settings_get().redraw_by_step_bit);
    std::int32_t a = -1, b = -1, o = -1;
    view_options_get(51, &a, &b, &o);
    EXPECT_EQ((std::vector<std::int32_t>{a, b, o}), (std::vector<std::int32_t>{1, 0, 0}));
}

// The change test, step by step on slot 5: its view entity shows level 2 with first state 1, so
// options b and c are both on.
TEST_F(ViewRefresh, TheChangeTestComparesWithTheStoredView) {
    auto model = entitydb_test::model_current("view refresh");
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value);
    display_attrs_set({view, 1, 1, 2});
    const std::int32_t slot = 5;
    view_binding_word_set(slot, static_cast<std::int32_t>(view));
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, one = 1.0;
    view_set_rotation(&slot, identity);
    view_set_scale(&slot, &one);
    view_state_store(&slot);
    const double tolerance = display_refresh_settings_get().change_tolerance;

    struct Outputs {
        std::int32_t redraw, scale_changed, regenerate, second_redraw;
        bool operator==(const Outputs&) const = default;
    };
    const auto test = [&](std::int32_t update) {
        Outputs o{-1, -1, -1, -1};
        view_change_test(slot, update, &o.redraw, &o.scale_changed, &o.regenerate,
                         &o.second_redraw);
        return o;
    };
    EXPECT_EQ(test(1), (Outputs{0, 0, 0, 0})) << "unchanged";

    // A rotation moved by the tolerance: redraw and second redraw until stored with update.
    double turned[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    turned[1] = tolerance;
    view_set_rotation(&slot, turned);
    EXPECT_EQ(test(0), (Outputs{1, 0, 0, 1}));
    EXPECT_EQ(test(0), (Outputs{1, 0, 0, 1})) << "nothing stored without update";
    EXPECT_EQ(test(1), (Outputs{1, 0, 0, 1}));
    EXPECT_EQ(test(1), (Outputs{0, 0, 0, 0})) << "stored with update";

    // A changed flag redraws with option a, and is cleared only with update.
    display_state_bits_set(display_refresh_settings_get().redraw_by_step_bit);
    view_changed_set(slot);
    EXPECT_EQ(test(0), (Outputs{1, 0, 0, 0}));
    EXPECT_EQ(test(1), (Outputs{1, 0, 0, 0}));
    EXPECT_EQ(test(1), (Outputs{0, 0, 0, 0})) << "the flag was cleared";
    display_state_bits_set(0);

    // A scale change below the bound: no regeneration.
    const double bigger = 1.5;
    view_set_scale(&slot, &bigger);
    EXPECT_EQ(test(1), (Outputs{0, 1, 0, 0}));
    EXPECT_EQ(test(1), (Outputs{0, 0, 0, 0}));

    // The ratio to the second stored scale (still 1) reaches the bound: regenerate and redraw;
    // the second stored scale follows only with update.
    const double doubled = display_refresh_settings_get().regenerate_bound;
    view_set_scale(&slot, &doubled);
    EXPECT_EQ(test(0), (Outputs{1, 1, 1, 0}));
    EXPECT_EQ(test(0), (Outputs{1, 1, 1, 0}));
    EXPECT_EQ(test(1), (Outputs{1, 1, 1, 0}));
    EXPECT_EQ(test(1), (Outputs{0, 0, 0, 0}));

    // A slot never drawn has no second scale: it regenerates without a division.
    const std::int32_t fresh = 6;
    view_binding_word_set(fresh, static_cast<std::int32_t>(view));
    view_set_scale(&fresh, &one);
    std::int32_t redraw = 0, scale_changed = 0, regenerate = 0, second = 0;
    view_change_test(fresh, 1, &redraw, &scale_changed, &regenerate, &second);
    EXPECT_EQ(regenerate, 1);
    EXPECT_EQ(redraw, 1);
    EXPECT_EQ(view_stored_scale_get(fresh), 1.0) << "the scale of the fresh slot is stored";
    EXPECT_EQ(view_stored_scale_get(slot), doubled);
    // Slots outside 1 to 50 report nothing.
    for (const std::int32_t outside : {0, 51, -5}) {
        redraw = scale_changed = regenerate = second = 9;
        view_change_test(outside, 1, &redraw, &scale_changed, &regenerate, &second);
        EXPECT_EQ(redraw + scale_changed + regenerate + second, 0) << outside;
    }
}

TEST_F(ViewRefresh, ARedrawDecisionRedrawsNowOrLater) {
    graphics_enabled_set(1);
    const entitydb_test::Model model = entitydb_test::model_current("decide");
    const entity_tag plain = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag flagged = entitydb_test::make(model, CLASS_VIEW.value);
    display_attrs_flag_set({flagged, 1});
    const std::int32_t slot = 9, other = 10;
    view_slot_open_word_set(slot, 1);
    view_set_current(&other);
    struct Case {
        std::int32_t record, a;
        entity_tag b;
        std::int32_t c;
        bool later;
    };
    const Case cases[] = {
        {0, 0, plain, 0, false},   // nothing asks for later: redrawn now
        {2, 0, plain, 0, true},    // the record asks for later
        {0, 0, 0, 0, true},        // no entity b
        {0, 0, flagged, 0, true},  // b carries its flag and a is not 2
        {0, 2, flagged, 0, false},
    };
    for (const Case& c : cases) {
        redrawn.clear();
        queued.clear();
        view_redraw_decide(&slot, nullptr, &c.a, &c.b, &c.c, &c.record);
        EXPECT_EQ(queued.size(), c.later ? 1U : 0U) << c.record << " " << c.a << " " << c.b;
        EXPECT_EQ(redrawn.size(), c.later ? 0U : 1U) << c.record << " " << c.a << " " << c.b;
    }
    // A later redraw of a slot in the layout shown is also done now.
    view_slot_in_layout_set(slot, 1);
    redrawn.clear();
    const std::int32_t later = 2, zero = 0;
    view_redraw_decide(&slot, nullptr, &zero, &plain, &zero, &later);
    EXPECT_EQ(redrawn, std::vector<std::int32_t>{slot});
    // A slot not open is left alone.
    view_slot_open_word_set(slot, 0);
    redrawn.clear();
    queued.clear();
    view_redraw_decide(&slot, nullptr, &zero, &plain, &zero, &later);
    EXPECT_TRUE(redrawn.empty() && queued.empty());
    graphics_enabled_set(0);
}

TEST_F(ViewRefresh, TheEffectiveOriginIsTheTranslationWithoutAFactor) {
    const std::int32_t slot = 11;
    const double translation[3] = {1.5, -2, 4};
    view_set_translation(&slot, translation);
    double origin[3];
    view_origin_effective(&slot, origin);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(origin[k], translation[k]) << k;
    // Without a second container no slot has members to count.
    entitydb_test::model_current("no members");
    set_current_second_raw(0);
    EXPECT_EQ(view_has_two_members(slot), 0);
    EXPECT_EQ(view_has_two_members(51), 0);
}

}  // namespace
