// View slot windows on view entities of the entity database: the state changes and what each
// getter answers in each state, allocation with the reuse cursor and the window-close hook, the
// slot records of a session file read back (and a damaged one refused), the in-layout list, and
// fitting a window around a box.
#include "graphics/display/view_slots.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "runtime/fileunit_testing.h"

namespace {

// Fixture of the slot tests. The slot values belong to the display module and not to the fixture,
// so a test that changes a global setting has to put it back itself, apart from the slot count,
// which SetUp sets anew.
class ViewSlotWindows : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view slots");
        layout = entitydb_test::make(model, CLASS_VIEW.value);
        // Some tests lower the count to 4 or 5 and leave it there; this gives the next test all
        // slots again.
        view_slot_count_set(VIEW_SLOT_COUNT);
    }
    // Without an owner the view is loose, and binding it gives a bound layout of 0. With one, the
    // owner is linked through the owner key and its inverse, which is how binding finds the
    // layout.
    entity_tag view_entity(entity_tag owner = 0) {
        const entity_tag tag = entitydb_test::make(model, CLASS_VIEW.value);
        if (owner == 0) return tag;
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER);
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &one, &owner, &first);
        return tag;
    }
    static void state_set(std::int32_t slot, std::int32_t state) {
        view_slot_state_set(&slot, &state);
    }
    // The slot shown in a window (state given) with the member and its layout.
    static void show(std::int32_t slot, entity_tag member, std::int32_t state = SLOT_SETTLED) {
        const std::int32_t no_device = 0;
        view_slot_bind_member(&slot, &member, &no_device);
        // Passing through the kept state turns the binding into shown values: a free slot entering
        // state 4 leaves its bound values alone, and the next change to a state from 1 to 3 brings
        // them into the shown ones. On a slot already in states 1 to 3 this step would overwrite
        // the new binding with the old shown values.
        state_set(slot, SLOT_KEPT);
        state_set(slot, state);
    }
    // The five values of a slot compared at once. The window and flag come from getters that read
    // the shown values in states 1 to 3 and the bound ones in 4 and 5, while the last two are read
    // from the binding in every state.
    struct Values {
        std::int32_t state, window, flag;
        entity_tag bound, bound_layout;
        bool operator==(const Values&) const = default;
    };
    static Values values(std::int32_t slot) {
        return {view_slot_state_get(slot), view_get_id_by_kind(&slot), view_get_flag_by_kind(&slot),
                view_slot_bound_entity(slot), view_slot_bound_layout(slot)};
    }
    entitydb_test::Model model;
    entity_tag layout = 0;
};

TEST_F(ViewSlotWindows, StateChangesKeepTheWindowAndItsLayout) {
    const entity_tag member = view_entity(layout);
    show(3, member, SLOT_WAITING);
    const auto id = static_cast<std::int32_t>(member), flag = static_cast<std::int32_t>(layout);
    // The bound values are moved and not copied: once the slot shows them, its own binding reads
    // 0.
    EXPECT_EQ(values(3), (Values{SLOT_WAITING, id, flag, 0, 0}));
    const std::int32_t three = 3;
    EXPECT_EQ(view_kind_is_window(&three), 1);
    EXPECT_EQ(view_slot_has_flag(&three), 1);
    state_set(3, SLOT_KEPT);
    EXPECT_EQ(values(3), (Values{SLOT_KEPT, id, flag, member, layout}));
    EXPECT_EQ(view_kind_is_window(&three), 0);
    state_set(3, SLOT_SETTLED);
    EXPECT_EQ(values(3), (Values{SLOT_SETTLED, id, flag, 0, 0})) << "the same window and layout";
    // A state above 5, a negative state and slots outside 1 to 50 change nothing.
    for (const auto& [slot, state] :
         {std::pair{3, 7}, std::pair{3, -1}, std::pair{51, 0}, std::pair{0, 0}, std::pair{-3, 0}}) {
        state_set(slot, state);
        EXPECT_EQ(values(3), (Values{SLOT_SETTLED, id, flag, 0, 0})) << slot << " " << state;
    }
    const std::int32_t outside = 51;
    EXPECT_EQ(view_get_id_by_kind(&outside), 0);
    std::int32_t found = 0, found_state = 0;
    view_slot_find_window(member, &found, &found_state);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(found_state, SLOT_SETTLED);
    EXPECT_EQ(view_slot_by_window(member), 3);
    state_set(3, SLOT_FREE);
    EXPECT_EQ(values(3), (Values{SLOT_FREE, 0, 0, 0, 0})) << "state 0 clears all five";
    view_slot_find_window(member, &found, &found_state);
    // The earlier search left 3 here, so 0 proves that a search without a result still writes its
    // output.
    EXPECT_EQ(found, 0);
}

TEST_F(ViewSlotWindows, BindingAMemberOfALayoutMakesItTheActiveView) {
    const entity_tag member = view_entity(layout), loose = view_entity();
    const std::int32_t slot = 6, other = 7, no_device = 0;
    view_slot_bind_member(&slot, &member, &no_device);
    // The loose view is bound last on purpose: slot 6 staying active below shows that a binding
    // without a layout does not take over the active view.
    view_slot_bind_member(&other, &loose, &no_device);
    EXPECT_EQ(view_slot_bound_layout(slot), layout);
    EXPECT_EQ(view_slot_bound_layout(other), 0u);
    std::int32_t active = 0, found = 0;
    active_view_slot_get(&active);
    EXPECT_EQ(active, slot);
    view_slot_by_binding(&loose, &found);
    EXPECT_EQ(found, other);
}

TEST_F(ViewSlotWindows, ASwitchedSlotShowsItsBoundViewOrIsFreed) {
    const entity_tag member = view_entity(layout);
    const std::int32_t slot = 4, on = 1, off = 0, no_device = 0;
    view_slot_bind_member(&slot, &member, &no_device);
    layout_slot_window_switch(&slot, &on);
    const auto id = static_cast<std::int32_t>(member), flag = static_cast<std::int32_t>(layout);
    // Unlike a state change, which empties the binding, the switch copies it into the shown
    // values, so both pairs are set. Switching off then clears only the state and the shown pair,
    // where setting state 0 would clear all five.
    EXPECT_EQ(values(slot), (Values{SLOT_SETTLED, id, flag, member, layout}));
    layout_slot_window_switch(&slot, &off);
    EXPECT_EQ(values(slot), (Values{SLOT_FREE, 0, 0, member, layout})) << "freed, still bound";
    set_session_mode(1);
    layout_slot_window_switch(&slot, &on);
    EXPECT_EQ(view_slot_state_get(slot), SLOT_FREE) << "no windows in session mode 1";
    // The session mode is global and would keep windows from opening in later tests. The checks
    // before it are EXPECT, so this line is reached even when one fails.
    set_session_mode(0);
}

// Slot 1 shows a view, slot 2 keeps one aside, slot 3 is only bound, slot 4 has a viewport.
TEST_F(ViewSlotWindows, EachClearLeavesWhatItDoesNotName) {
    const entity_tag a = view_entity(), b = view_entity(), c = view_entity();
    show(1, a);
    show(2, b);
    // Leaving state 1 for 4 writes the shown view b back into the binding, which is why b counts
    // as bound in the checks below.
    state_set(2, SLOT_KEPT);
    const std::int32_t three = 3, four = 4, no_device = 0;
    view_slot_bind_member(&three, &c, &no_device);
    const double viewport[4] = {0, 1, 0, 1};
    view_set_viewport(&four, viewport);
    const auto id = [](entity_tag tag) { return static_cast<std::int32_t>(tag); };

    view_slots_release_windows();
    EXPECT_EQ(values(1), (Values{SLOT_FREE, 0, 0, 0, 0}));
    EXPECT_EQ(values(2), (Values{SLOT_KEPT, id(b), 0, b, 0})) << "a kept slot stays";
    view_slots_keep_all();
    EXPECT_EQ(values(2), (Values{SLOT_KEPT_REBUILT, id(b), 0, b, 0}));
    // Slot 3 was in state 0 and had only a binding; that alone sends it to state 5, and its window
    // getter now answers c from the bound value.
    EXPECT_EQ(values(3), (Values{SLOT_KEPT_REBUILT, id(c), 0, c, 0})) << "bound: kept";
    EXPECT_EQ(values(1).state, SLOT_FREE) << "unbound: free";
    double read[4];
    view_get_viewport(&four, read);
    // The standard window has 3 here, so 1 shows that neither of the two clears above touched the
    // viewport.
    EXPECT_EQ(read[1], 1.0);
    view_slot_bindings_clear();
    EXPECT_EQ(view_slot_bound_entity(2), 0u);
    view_get_viewport(&four, read);
    EXPECT_EQ((std::array<double, 4>{read[0], read[1], read[2], read[3]}),
              (std::array<double, 4>{-3, 3, -2, 2}))
        << "back to the standard window";
}

TEST_F(ViewSlotWindows, AllocationReusesWindowsWithoutALayoutInTurn) {
    // The hook is a plain function pointer, so its lambda cannot capture and the list must be
    // static. It is emptied first because it outlives one run of the test.
    static std::vector<std::int32_t> closed;
    closed.clear();
    view_slot_hooks_set({[](std::int32_t slot) { closed.push_back(slot); }, nullptr});
    view_slot_count_set(4);
    std::int32_t slot = -1;
    view_slot_allocate(&slot);
    EXPECT_EQ(slot, 1) << "a free slot first";
    // Slot 1 is bound, slot 2 shows a member of a layout, slots 3 and 4 show loose views.
    const entity_tag bound = view_entity();
    const std::int32_t one = 1, no_device = 0;
    view_slot_bind_member(&one, &bound, &no_device);
    show(2, view_entity(layout));
    show(3, view_entity());
    show(4, view_entity(), SLOT_WAITING);
    std::vector<std::int32_t> taken;
    for (int k = 0; k < 3; ++k) {
        // Slot 1 is bound and slot 2 shows a layout, so the calls fall to reuse among 3 and 4. A
        // reused slot stays in a window state: if it became free, the second call would answer 3
        // again instead of 4.
        view_slot_allocate(&slot);
        taken.push_back(slot);
    }
    EXPECT_EQ(taken, (std::vector<std::int32_t>{3, 4, 3})) << "wraps after the last reused";
    EXPECT_EQ(closed, taken) << "each reused window is closed";
    state_set(3, SLOT_KEPT);
    state_set(4, SLOT_KEPT);
    // Slots 3 and 4 are now in state 4, neither free nor a window, so the reuse has no candidate
    // left and the hook is not called.
    view_slot_allocate(&slot);
    EXPECT_EQ(slot, 0) << "every slot bound and no window to reuse";
    EXPECT_EQ(closed.size(), 3u);
    // The hooks stay installed across tests, so the recording one is taken out again.
    view_slot_hooks_set({nullptr, nullptr});
}

TEST_F(ViewSlotWindows, ReuseWrapsAfterTheLastSlotReused) {
    view_slot_count_set(5);
    const std::int32_t no_device = 0;
    for (std::int32_t n = 1; n <= 5; ++n) {
        const entity_tag member = view_entity();
        view_slot_bind_member(&n, &member, &no_device);
        // The same detour as in show: each slot ends in state 1 with a loose view and layout 0,
        // which is what the reuse looks for.
        state_set(n, SLOT_KEPT);
        state_set(n, SLOT_SETTLED);
    }
    std::vector<std::int32_t> taken;
    for (int k = 0; k < 7; ++k) taken.push_back(view_slot_reuse());
    // Five slots and seven calls: once round from 1 to 5, then 1 and 2 again. The cursor must
    // stand at its start for the first answer to be 1.
    EXPECT_EQ(taken, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 1, 2}));
    view_slot_states_clear();
    EXPECT_EQ(view_slot_reuse(), 0) << "no window left";
}

TEST_F(ViewSlotWindows, SavedSlotsLoadBackAndADamagedStateIsRefused) {
    fileunit_testing::layer_start();
    testsupport::TempDir dir;
    const entity_tag first = view_entity(layout), second = view_entity();
    show(2, first, SLOT_WAITING);
    show(5, second);
    const std::string path = dir.file("slots");
    std::int32_t unit = fileunit_testing::open_stream(path, 3), status = 0;
    // Free slots are written too, so the record of slot n starts at byte (n - 1) * 28, which the
    // damage below relies on.
    for (std::int32_t slot = 1; slot <= 6; ++slot) {
        view_slot_save(&unit, &slot, &status);
        ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(fileunit_testing::close_unit(unit), 0);
    // Records hold only the state and the shown pair. All five values can still be compared
    // because no slot here is in a kept state and the bindings are 0.
    const std::array<Values, 6> saved = {values(1), values(2), values(3),
                                         values(4), values(5), values(6)};
    // Both clears are needed so that a match after loading can only come from the file.
    view_slot_states_clear();
    view_slot_bindings_clear();
    unit = fileunit_testing::open_stream(path, 1);
    for (std::int32_t slot = 1; slot <= 6; ++slot) {
        view_slot_load(&unit, &slot, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(values(slot), saved[slot - 1]) << slot;
    }
    ASSERT_EQ(fileunit_testing::close_unit(unit), 0);

    // A record whose state word is 9, and one that names an entity that is not there.
    {
        // Opened for update, so the other records keep their bytes.
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        const unsigned char nine = 9;
        // Byte 28 is the start of slot 2's record. The state word is little-endian and small, so
        // replacing its lowest byte turns state 2 into 9.
        std::fseek(file, VIEW_SLOT_RECORD_BYTES * 1, SEEK_SET);
        std::fwrite(&nine, 1, 1, file);
        const unsigned char nothing[4] = {0xEF, 0xBE, 0xAD, 0x0E};
        // 28 * 4 + 4 = 116 skips four records and the state word of slot 5, and lands on its shown
        // entity reference.
        std::fseek(file, VIEW_SLOT_RECORD_BYTES * 4 + 4, SEEK_SET);
        std::fwrite(nothing, 1, 4, file);
        std::fclose(file);
    }
    unit = fileunit_testing::open_stream(path, 1);
    for (std::int32_t slot = 1; slot <= 6; ++slot) {
        view_slot_load(&unit, &slot, &status);
        // A refused record is reported but leaves the status at 0, which speaks for the transfer
        // alone; the following slots still read their own records.
        ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(fileunit_testing::close_unit(unit), 0);
    EXPECT_EQ(values(2), (Values{SLOT_FREE, 0, 0, 0, 0})) << "state 9 refused, slot left free";
    EXPECT_EQ(values(5), (Values{SLOT_FREE, 0, 0, 0, 0})) << "a reference to nothing refused";
}

TEST_F(ViewSlotWindows, TheInLayoutListFollowsTheFlags) {
    view_slot_count_set(4);
    for (std::int32_t slot = 1; slot <= 4; ++slot) view_binding_word_set(slot, 200 + slot);
    // Starting from -1 makes the count of 0 below an answer that was really written.
    std::int32_t count = -1, listed[VIEW_CHANGE_SLOTS] = {};
    const std::int32_t in_layout = VIEWS_IN_LAYOUT;
    view_list_select(&in_layout, &count, listed);
    EXPECT_EQ(count, 0) << "no layout shown";
    view_slot_in_layout_set(2, 1);
    view_slot_in_layout_set(4, 1);
    // Setting a flag that is already on, or one for slot 51, must not raise the count, so it stays
    // at 2.
    view_slot_in_layout_set(4, 1);
    view_slot_in_layout_set(51, 1);
    EXPECT_EQ(view_slots_in_layout_count(), 2);
    view_list_select(&in_layout, &count, listed);
    EXPECT_EQ(std::vector<std::int32_t>(listed, listed + count), (std::vector<std::int32_t>{2, 4}));
    layout_slots_reset(0);
    EXPECT_EQ(view_slots_in_layout_count(), 0);
}

TEST_F(ViewSlotWindows, AWindowIsFittedAroundABox) {
    // The drawing area is the unit frame of the layout frame: 1 by 1 by 1.
    struct Case {
        const char* what;
        std::int32_t device_viewing;
        // Given as x, y and depth ranges. The second case has its x range reversed, 4 to 0, and
        // comes back in order.
        std::array<double, 6> box;
        // Frame size over the widest range that counts: x from 0 to 4 gives 1 / 4 = 0.25. A depth
        // of 8 gives 1 / 8 without device viewing, but with it x and y decide and give 1 / 2.
        double scale;
        // Narrower ranges grow about their centre to 1 / scale: y at 1 with scale 0.25 becomes 1 -
        // 2 to 1 + 2, so -1 to 3. A depth that does not count keeps its 0 to 8.
        std::array<double, 6> fitted;
    } const cases[] = {
        {"three ranges of width 0", 1, {2, 2, 3, 3, 0, 0}, 1.0, {1.5, 2.5, 2.5, 3.5, -0.5, 0.5}},
        {"a degenerate y takes its scale from x",
         1,
         {4, 0, 1, 1, 0, 0},
         0.25,
         {0, 4, -1, 3, -2, 2}},
        {"depth counts without device viewing", 0, {0, 2, 0, 2, 0, 8}, 0.125, {-3, 5, -3, 5, 0, 8}},
        {"depth does not count with device viewing",
         1,
         {0, 2, 0, 2, 0, 8},
         0.5,
         {0, 2, 0, 2, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device_does_viewing_set(c.device_viewing);
        // The fit widens the box in place, so it works on a copy of the constant case.
        std::array<double, 6> box = c.box;
        double scale = 0.0;
        view_window_fit_box(box.data(), &scale);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.fitted[k], 1e-12) << k;
    }
}

}  // namespace
