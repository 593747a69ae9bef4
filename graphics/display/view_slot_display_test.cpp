// The views an entity lists are set up in view slots of their own from what they keep; the last
// one stored from a view becomes current and the caller is told to show the active slots.
#include "graphics/display/view_slot_display.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

// Checks view_slot_display_setup through the slot table it leaves behind. The fixture builds one
// owner entity, and its helpers add views with or without a stored window, or entries of another
// class, to the owner's list. After a set-up the tests look up each view's slot by its binding
// word, then compare windows, the current slot, the caller's flag and the display owner. The slot
// table, current slot and display owner are read through global calls, so values that must stay
// are read before the set-up.
constexpr double WINDOW_A[4] = {-4, 6, -1, 3}, WINDOW_B[4] = {0, 10, 0, 5};
constexpr double NO_PLACEMENT[3] = {};

class ViewSlotDisplay : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view slot display");
        set_current_second_raw(model.id);
        view_slot_count_set(VIEW_SLOT_COUNT);
        entity_create_fixed_a(&owner);
    }
    // With a null window the view is listed but keeps no stored window, so the set-up gives it a
    // slot without making it a candidate for the current one.
    entity_tag view(const double* window) {
        entity_tag made = 0;
        view_entity_make(&made);
        if (window != nullptr) view_entity_window_put(&made, window);
        entity_row_add_reals(&owner, &made, NO_PLACEMENT);
        return made;
    }
    // Adds an entry whose class is not that of a view; the set-up must step over it and go on to
    // the later rows.
    void other_entry() {
        const entity_tag other = entitydb_test::make(model, 5);
        entity_row_add_reals(&owner, &other, NO_PLACEMENT);
    }
    static std::int32_t slot_of(entity_tag bound) {
        for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) {
            std::int32_t binding = 0;
            view_get_binding(&slot, &binding);
            if (binding == static_cast<std::int32_t>(bound)) return slot;
        }
        return 0;
    }
    static std::vector<double> window_of(std::int32_t slot) {
        double window[4];
        view_get_window(&slot, window);
        return {window, window + 4};
    }
    static std::int32_t current() {
        std::int32_t slot = 0;
        view_get_current(&slot);
        return slot;
    }
    entitydb_test::Model model;
    entity_tag owner = 0;
};

TEST_F(ViewSlotDisplay, EachListedViewGetsASlotAndTheLastStoredOneBecomesCurrent) {
    const entity_tag first = view(WINDOW_A);
    other_entry();
    const entity_tag second = view(WINDOW_B);
    // The bare view is listed after the last stored one, so a set-up that simply took the last row
    // as current would fail here.
    const entity_tag bare = view(nullptr);
    std::int32_t flag = 1;
    view_slot_display_setup(&owner, &flag);

    const std::int32_t a = slot_of(first), b = slot_of(second), c = slot_of(bare);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(c, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(window_of(a), std::vector<double>(WINDOW_A, WINDOW_A + 4));
    EXPECT_EQ(window_of(b), std::vector<double>(WINDOW_B, WINDOW_B + 4));
    EXPECT_EQ(current(), b) << "the last view that keeps a stored window";
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(display_owner(), owner);

    // Set up again: every view keeps the slot it has.
    view_slot_display_setup_current(&owner);
    // The second pass finds each view by its binding word and so allocates nothing.
    EXPECT_EQ(slot_of(first), a);
    EXPECT_EQ(slot_of(second), b);
    EXPECT_EQ(slot_of(bare), c);
}

TEST_F(ViewSlotDisplay, WithoutAStoredViewTheFlagAndTheCurrentSlotStay) {
    const std::int32_t before = current();
    const entity_tag bare = view(nullptr);
    other_entry();
    std::int32_t flag = 1;
    view_slot_display_setup(&owner, &flag);
    EXPECT_NE(slot_of(bare), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(current(), before);
    EXPECT_EQ(display_owner(), owner);

    // An empty list skips the loop, yet the owner is still recorded.
    const entity_tag plain = entitydb_test::make(model, 5);
    view_slot_display_setup(&plain, &flag);
    EXPECT_EQ(flag, 1) << "an entity that lists nothing";
    EXPECT_EQ(display_owner(), plain);
    const entity_tag no_entity = 0xFFFF0;
    view_slot_display_setup(&no_entity, &flag);
    EXPECT_EQ(flag, 1) << "a handle that gives no entity";
    EXPECT_EQ(current(), before);
}

}  // namespace
