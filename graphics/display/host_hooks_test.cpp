/*
 * Checks the hook tables, the redraw switch and the deferred list through their public functions.
 * The hook test starts from empty tables, so it needs a process in which no table has been set
 * yet, and it leaves its own hooks registered. The entity tests run on a fixture that prepares
 * compound objects and turns picking capture off, then compare the deferred list, and after each
 * build also the word count of the display-list file, with what they expect.
 */
#include "graphics/display/host_hooks.h"

#include <gtest/gtest.h>

#include <vector>

#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "graphics/display/display_list_file.h"
#include "graphics/display/display_test_support.h"
#include "graphics/pick/class_dispatch.h"

namespace {

// Global because the hooks are plain function pointers, to which only lambdas without captures
// convert.
std::vector<std::int32_t> calls;

TEST(HostHooks, EmptySlotsGiveTheirFixedAnswersAndSetSlotsAreCalled) {
    EXPECT_EQ(display_hook_call_3(1, 2), DISPLAY_HOOK_3_EMPTY);
    EXPECT_EQ(display_hook_call_1(1, 2), 0);
    EXPECT_EQ(display_hook_call_2(4), 0);
    const std::int32_t word = 5;
    EXPECT_EQ(view_hook_call_0(&word), 0);
    EXPECT_EQ(view_hook_call_1(), 0);
    EXPECT_EQ(view_hook_call_1_b(), 0);
    display_hook_call_0(1, 0);  // empty: nothing happens
    pick_hook_call_5(1, 2);

    display_hooks_set({[](std::int32_t slot, std::int32_t w) { calls.push_back(slot + w); },
                       nullptr, [](std::int32_t slot) { return 10 * slot; },
                       [](std::int32_t a, std::int32_t b) { return a - b; }, nullptr, nullptr,
                       nullptr});
    view_hooks_set(
        {[](const std::int32_t* w) { return *w + 1; }, [] { return std::int32_t{7}; }, nullptr});
    pick_hooks_set({nullptr, nullptr, nullptr, nullptr, nullptr,
                    [](const std::int32_t* a, std::int32_t b) { calls.push_back(*a * b); }});
    display_hook_call_0(3, 4);
    EXPECT_EQ(display_hook_call_2(4), 40);
    EXPECT_EQ(display_hook_call_3(9, 2), 7);
    EXPECT_EQ(display_hook_call_1(1, 2), 0);  // still empty
    EXPECT_EQ(view_hook_call_0(&word), 6);
    EXPECT_EQ(view_hook_call_1_b(), 7);
    pick_hook_call_5(3, 5);
    // Display slot 0 logged 3 + 4 = 7, then pick slot 5 logged 3 * 5 = 15; the earlier calls on
    // empty slots logged nothing.
    EXPECT_EQ(calls, (std::vector<std::int32_t>{7, 15}));

    EXPECT_EQ(view_redraw_hold_get(), 0);
    view_redraw_hold_set();
    EXPECT_EQ(view_redraw_hold_get(), 1);
    view_redraw_hold_clear();
    EXPECT_EQ(view_redraw_hold_get(), 0);
}

class DeferredEntities : public curves_testing::CurveEntities {
protected:
    void SetUp() override {
        CurveEntities::SetUp();
        (void)display_test::displayed_entity(CLASS_COMPOUND.value);
        entity_type_flag_word_set(CLASS_COMPOUND.value, TYPE_FLAG_PROPERTY_CLASS);
        // With capture left at 1, the pushes and resets of the tests would do nothing.
        pick_capture_on_set(0);
    }
    static std::vector<entity_tag> deferred() {
        std::vector<entity_tag> out;
        deferred_list_get(&out);
        return out;
    }
};

TEST_F(DeferredEntities, PushesWhileCapturingDoNothing) {
    deferred_list_reset();
    deferred_list_push(11);
    pick_capture_on_set(1);
    deferred_list_push(12);
    deferred_list_free();  // inert as well
    // The free was ignored, so the list still exists and, below, holds 11 without 12.
    EXPECT_EQ(deferred_list_exists(), 1);
    pick_capture_on_set(0);
    EXPECT_EQ(deferred(), std::vector<entity_tag>{11});
    deferred_list_free();
    EXPECT_EQ(deferred_list_exists(), 0);
}

TEST_F(DeferredEntities, ADisplayListBuildDefersFacesAndWritesWhatTheSlotShows) {
    const entity_tag body = make(CLASS_COMPOUND.value, COMPOUND_GROUP);
    const entity_tag face = make(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    const entity_tag hidden_face = make(CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    // Only this face gets the property word, so hidden_face must stay out of the deferred list.
    entity_record_property_word_set(handle_to_object(face), PROPERTY_CONTAINER_HELD);  // visible
    (void)hidden_face;
    const entity_tag edge = make(CLASS_COMPOUND.value, COMPOUND_KIND_MEMBER);
    (void)edge;
    // Opened here because a build with both flags 0 returns before opening the file, and the count
    // is read right after.
    display_file_open();
    // Both flags 0: nothing is written and the deferred list is empty.
    display_list_build(1, 0, 0, 0);
    EXPECT_EQ(display_file_word_count(), 0);
    EXPECT_EQ(deferred_list_exists(), 1);
    EXPECT_TRUE(deferred().empty());
    // With flag A the body (no kernel items) is written; the face is deferred, never written, and
    // the edge skipped.
    display_list_build(1, 0, 1, 0);
    EXPECT_EQ(display_file_word_count(), 1);
    EXPECT_EQ(deferred(), std::vector<entity_tag>{face});
    (void)body;
    // With flag B alone no compound object is written.
    display_list_build(1, 0, 0, 1);
    // The build before wrote one word; this one opens the file again, so the count starts over at
    // 0.
    EXPECT_EQ(display_file_word_count(), 0);
    deferred_list_free();
}

}  // namespace
