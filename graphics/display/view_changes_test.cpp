// View change counts and view lists: marking one slot, the current one or every slot, counts
// outside the slots, and the lists of each selector over bound and unbound slots.
#include "graphics/display/view_changes.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"

namespace {

// Checks the counts and the lists against state that outlives a single test. The counts are
// therefore compared with a copy taken at the start, not with fixed numbers. The list test sets up
// its own slots, current view and last view before it runs the selectors.
TEST(ViewChanges, CountsOnlyGrowForTheSlotsMarked) {
    std::int32_t before[VIEW_CHANGE_SLOTS + 1] = {};
    view_change_counts_copy(before);
    EXPECT_EQ(view_mark_changed(-1), VIEW_CHANGE_SLOTS);
    for (std::int32_t slot = 1; slot <= VIEW_CHANGE_SLOTS; ++slot)
        EXPECT_EQ(view_change_count(slot), before[slot] + 1) << slot;
    EXPECT_EQ(view_change_count(0), 0);
    EXPECT_EQ(view_change_count(51), 0);
    EXPECT_EQ(view_mark_changed(7), 7);
    EXPECT_EQ(view_change_count(7), before[7] + 2);
    const std::int32_t current = 4;
    view_set_current(&current);
    EXPECT_EQ(view_mark_changed(VIEW_MARK_CURRENT), 4);
    EXPECT_EQ(view_change_count(4), before[4] + 2);
    const std::int32_t outside = 51;
    view_mark_changed_ref(&outside);  // raises nothing
    EXPECT_EQ(view_change_count(50), before[50] + 1);
}

TEST(ViewChanges, EachSelectorListsItsSlots) {
    view_slot_count_set(5);
    // Binds slots 1, 3 and 5 to 101, 103 and 105, and leaves 2 and 4 unbound.
    for (std::int32_t slot = 1; slot <= 5; ++slot)
        view_binding_word_set(slot, slot % 2 == 1 ? 100 + slot : 0);
    view_slot_state_word_set(2, 2);  // slot 2, unbound, is shown in a window
    // The current view is an unbound slot, so selector 0 listing it shows that no binding is asked
    // for there.
    const std::int32_t current = 4;
    view_set_current(&current);
    last_view_set_value(5);
    // No layout is set up here, so the unlaid list equals the full one and the in-layout list is
    // empty. Selector 9 lies beyond the five slots in use and still comes back.
    struct Case {
        std::int32_t selector, device_viewing;
        std::vector<std::int32_t> slots;
    } const cases[] = {
        {VIEWS_ALL, 0, {1, 3, 5}},
        {VIEWS_UNLAID, 0, {1, 3, 5}},
        {VIEWS_IN_LAYOUT, 0, {}},
        {VIEWS_SHOWN, 0, {1, 3, 5}},
        {VIEWS_SHOWN, 1, {1, 2, 3, 5}},
        {9, 0, {9}},
        {0, 0, {4}},
        {-2, 0, {5}},
        {-8, 0, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        device_does_viewing_set(c.device_viewing);
        // Starting at -1 makes sure that an empty list has really written its 0.
        std::int32_t count = -1, slots[VIEW_CHANGE_SLOTS] = {};
        EXPECT_EQ(view_list_select(&c.selector, &count, slots), 0);
        EXPECT_EQ(std::vector<std::int32_t>(slots, slots + count), c.slots);
    }
    // Turned off again because the last setting would otherwise carry over into later tests.
    device_does_viewing_set(0);
}

}  // namespace
