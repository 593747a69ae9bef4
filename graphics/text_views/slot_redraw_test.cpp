// The view module's redraw of a slot's recorded entities: requests gathered per slot and mode
// until the slot is flushed, and requests for no slot or mode refused.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/text_views/slot_redraw.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {

// Checks that redraw requests are counted per slot and mode, that a flush answers their sum and
// clears only its own slot, and that bad requests leave nothing but a warning. The counters
// outlive a test, so each test flushes the slots it filled or uses others. Warnings are a running
// total, hence compared before and after a call.
std::int32_t warnings_so_far() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}

TEST(SlotRedraw, RequestsWaitPerSlotAndModeUntilTheSlotIsFlushedOnce) {
    struct Request {
        std::int32_t slot;
        entity_tag entity;
        std::int32_t mode;
    };
    // Slot 3 gets one request in mode 1 and two in mode 2, so its flush must answer 3.
    const Request requests[] = {{3, 101, 1}, {3, 102, 2}, {3, 103, 2}, {VIEW_SLOT_COUNT, 104, 1}};
    for (const Request& r : requests) view_entity_redraw(r.slot, r.entity, r.mode);
    EXPECT_EQ(view_entity_redraw_waiting(3, 1), 1);
    EXPECT_EQ(view_entity_redraw_waiting(3, 2), 2);
    EXPECT_EQ(view_entity_redraw_waiting(VIEW_SLOT_COUNT, 1), 1);
    EXPECT_EQ(view_entity_redraw_flush(3), 3);
    EXPECT_EQ(view_entity_redraw_waiting(3, 2), 0);
    EXPECT_EQ(view_entity_redraw_flush(3), 0) << "nothing asked since the last flush";
    EXPECT_EQ(view_entity_redraw_waiting(VIEW_SLOT_COUNT, 1), 1) << "another slot's wait stays";
    EXPECT_EQ(view_entity_redraw_flush(VIEW_SLOT_COUNT), 1);
}

TEST(SlotRedraw, ARequestForNoSlotOrModeIsRefusedWithAWarning) {
    struct Case {
        std::int32_t slot, mode;
    };
    // The cases lie outside the slot range on both sides, then just below and above modes 1 and 2
    // in a valid slot.
    for (const Case c :
         {Case{0, 1}, Case{VIEW_SLOT_COUNT + 1, 1}, Case{-2, 2}, Case{4, 0}, Case{4, 3}}) {
        const std::int32_t before = warnings_so_far();
        view_entity_redraw(c.slot, 7, c.mode);
        EXPECT_EQ(warnings_so_far() - before, 1) << c.slot << " " << c.mode;
    }
    // Slot 4 itself is valid, so a refused mode that was counted after all would show up here.
    EXPECT_EQ(view_entity_redraw_waiting(4, 1) + view_entity_redraw_waiting(4, 2), 0);
    EXPECT_EQ(view_entity_redraw_flush(4), 0);
    EXPECT_EQ(view_entity_redraw_flush(VIEW_SLOT_COUNT + 1), 0);
    EXPECT_EQ(view_entity_redraw_waiting(4, 3), 0);
}

}  // namespace
