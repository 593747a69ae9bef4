// Layout member views on a layout entity of the entity database that lists its member view
// entities: how many a layout display shows, the continue and per-slot hooks, and the redisplay
// that rebuilds and settles the slots, stopped quietly by an interrupted member and raising any
// other error again after the slots are settled.
#include "graphics/display/layout_views.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "app/app.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/display_records.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "testsupport/raised.h"

namespace {

constexpr std::int32_t SHEET_SLOT = VIEW_SLOT_COUNT;

std::vector<std::int32_t> continued, while_stopping;
std::int32_t continue_answer = 1;
entity_tag failing_member = 0;
message_code failing_code = 0;

class LayoutViews : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("layout views");
        layout = entitydb_test::make(model, CLASS_VIEW.value);
        view_slot_count_set(VIEW_SLOT_COUNT);
        view_binding_word_set(SHEET_SLOT, static_cast<std::int32_t>(layout));
        display_attr_default_set(DISPLAY_VALUE_SHOWN, 1);  // every member is marked shown
        layout_view_hooks_set({[](std::int32_t slot) {
                                   continued.push_back(slot);
                                   return continue_answer;
                               },
                               [](std::int32_t slot) { while_stopping.push_back(slot); },
                               [](std::int32_t, entity_tag member) {
                                   if (member == failing_member)
                                       report_error_code(__FILE__, __LINE__, failing_code,
                                                         "member %u", member);
                               }});
    }
    void members_add(std::int32_t count) {
        for (std::int32_t k = 0; k < count; ++k) {
            const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
            const double placement[3] = {};
            entity_row_add_reals(&layout, &member, placement);
            members.push_back(member);
        }
    }
    void show(std::int32_t notify) {
        const std::int32_t sheet = SHEET_SLOT, no_device = 0;
        layout_views_show(&layout, &sheet, &notify, &no_device);
    }
    void redisplay() {
        const std::int32_t options = 0;
        layout_redisplay(&layout, nullptr, &options);
    }
    entitydb_test::Model model;
    entity_tag layout = 0;
    std::vector<entity_tag> members;
};

TEST_F(LayoutViews, ALayoutShowsAtMostTheMaximumOfItsMembers) {
    members_add(60);
    show(0);
    EXPECT_EQ(layout_members_shown_max(), 49);
    EXPECT_EQ(view_slots_in_layout_count(), 49);
    for (std::int32_t slot = 1; slot <= 49; ++slot) {
        EXPECT_EQ(view_slot_bound_entity(slot), members[slot - 1]) << slot;
        EXPECT_EQ(view_slot_in_layout(slot), 1) << slot;
    }
    EXPECT_EQ(view_slot_in_layout(SHEET_SLOT), 0);
    // A member not marked shown is passed over.
    display_attr_default_set(DISPLAY_VALUE_SHOWN, 0);
    entity_display_attrs_create(members[0]);
    entity_display_attr_set(members[0], DISPLAY_VALUE_SHOWN, 0);
    for (std::int32_t slot = 1; slot <= 49; ++slot) view_binding_word_set(slot, 0);
    show(0);
    EXPECT_EQ(view_slots_in_layout_count(), 0);
}

TEST_F(LayoutViews, AStoppedDisplayReportsTheRestToThePerSlotHook) {
    members_add(5);
    continue_answer = 0;
    show(1);
    EXPECT_EQ(continued, std::vector<std::int32_t>{1});
    EXPECT_EQ(while_stopping, (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(view_slots_in_layout_count(), 5) << "the slots are still shown";
    // The stop request is cleared at the end: the next display asks again and goes on.
    continued.clear();
    while_stopping.clear();
    continue_answer = 1;
    for (std::int32_t slot = 1; slot <= 5; ++slot) view_binding_word_set(slot, 0);
    show(1);
    EXPECT_EQ(continued, std::vector<std::int32_t>{1});
    EXPECT_TRUE(while_stopping.empty());
    // Without the notify flag the hooks are not asked.
    continued.clear();
    for (std::int32_t slot = 1; slot <= 5; ++slot) view_binding_word_set(slot, 0);
    show(0);
    EXPECT_TRUE(continued.empty());
}

TEST_F(LayoutViews, ARedisplayRebuildsSettledSlotsAndLeavesWaitingOnes) {
    members_add(3);
    redisplay();
    for (std::int32_t k = 0; k < 3; ++k) {
        std::int32_t slot = 0, state = 0;
        view_slot_find_window(members[k], &slot, &state);
        EXPECT_EQ(slot, k + 1);
        EXPECT_EQ(state, SLOT_SETTLED);
    }
    std::int32_t current = 0;
    view_get_current(&current);
    EXPECT_EQ(current, 1) << "the first member's slot is made current";
    const std::int32_t waiting = SLOT_WAITING, two = 2;
    view_slot_state_set(&two, &waiting);
    const std::int32_t count1 = view_change_count(1), count2 = view_change_count(2);
    redisplay();
    EXPECT_EQ(view_change_count(1), count1 + 1) << "state 1 is rebuilt";
    EXPECT_EQ(view_slot_state_get(1), SLOT_KEPT_REBUILT);
    EXPECT_EQ(view_slot_bound_entity(1), members[0]);
    EXPECT_EQ(view_change_count(2), count2) << "state 2 is left";
    EXPECT_EQ(view_slot_state_get(2), SLOT_SETTLED) << "and settled";
    // The next redisplay brings the rebuilt slot back into its window and rebuilds it again.
    redisplay();
    EXPECT_EQ(view_change_count(1), count1 + 2);
    EXPECT_EQ(view_slot_state_get(1), SLOT_KEPT_REBUILT);
    // A slot's recorded entities are each redrawn; a slot without records redraws nothing.
    display_record_table_create(1);
    for (const entity_tag member : members)
        display_record_put(1, display_record_empty(member, 0, 0), /*full=*/0);
    EXPECT_EQ(view_slot_redraw_entities(1, 1), 3);
    EXPECT_EQ(view_slot_redraw_entities(2, 1), 0);
    EXPECT_EQ(view_slot_redraw_entities(51, 1), 0);
}

TEST_F(LayoutViews, AnInterruptedMemberEndsTheRedisplayQuietly) {
    members_add(3);
    failing_member = members[1];
    failing_code = DISPLAY_INTERRUPTED;
    EXPECT_EQ(testsupport::raised([&] { redisplay(); }), 0);
    std::int32_t slot = 0, state = 0;
    view_slot_find_window(members[2], &slot, &state);
    EXPECT_EQ(slot, 0) << "the members after it are not shown";
    EXPECT_EQ(view_slot_state_get(1), SLOT_SETTLED);
}

TEST_F(LayoutViews, AnotherErrorIsRaisedAgainAfterTheSlotsAreSettled) {
    members_add(3);
    redisplay();
    const std::int32_t waiting = SLOT_WAITING, three = 3;
    view_slot_state_set(&three, &waiting);
    // The first member's rebuild goes through; a member without a slot fails in its set-up.
    members_add(1);
    failing_member = members[3];
    failing_code = 65;
    EXPECT_EQ(testsupport::raised([&] { redisplay(); }), 65);
    EXPECT_EQ(view_slot_state_get(3), SLOT_SETTLED) << "settled before the error went on";
}

}  // namespace
