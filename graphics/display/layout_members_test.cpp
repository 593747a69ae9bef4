// The member views of layouts slot by slot, on view entities of the entity database stored from
// views: a member's slot and its release, the set-up of a slot from a member (alone and inside the
// sheet), the fit to a layout's sheet, the redisplay kinds, the fresh set-up and the rebuilds, the
// refresh of the open slots and the release of the active slot with its layout's members, the
// redraw of a slot's records with its priority list first, the window switch's hand-over to the
// view module and the view table hook.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/device.h"
#include "graphics/display/display_records.h"
#include "graphics/display/layout_views.h"
#include "graphics/display/view_changes.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/slot_redraw.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_slot_init.h"
#include "kernel_if/kernel_if.h"

namespace {

// Call logs of the hooks, one slot number per call in call order. They stand outside the fixture
// because the hooks are lambdas without captures, which can reach only variables of static
// storage.
std::vector<std::int32_t> told, refits, current_views, windows_asked, table_changes;
// What the view state hook answers. A case sets it before the call that asks.
std::int32_t view_state_answer = 0;

class LayoutMembers : public testing::Test {
protected:
    // The logs and the hook answer outlive a test, so they are emptied here before the hooks are
    // set again; otherwise a test would count the calls of the one before it.
    void SetUp() override {
        model = entitydb_test::model_current("layout members");
        view_slot_count_set(VIEW_SLOT_COUNT);
        told.clear();
        refits.clear();
        current_views.clear();
        windows_asked.clear();
        table_changes.clear();
        view_state_answer = 0;
        // The hooks are given by position: a slot's state was told, the view state is asked, a
        // refit is wanted, a slot became current, a device window is asked for. The last one
        // answers 0.
        layout_view_module_hooks_set({[](std::int32_t slot) { told.push_back(slot); },
                                      [](std::int32_t) { return view_state_answer; },
                                      [](std::int32_t slot) { refits.push_back(slot); },
                                      [](std::int32_t slot) { current_views.push_back(slot); },
                                      [](std::int32_t slot) {
                                          windows_asked.push_back(slot);
                                          return 0;
                                      }});
    }
    // A member view entity stored from a view with the translation, scale and window.
    entity_tag member_stored(const double translation[3], double scale, const double window[4]) {
        // Rotation, fourth row, mode and attribute block are not written here. Tests that need
        // them put them on the returned entity before a slot is set up from it.
        entity_tag member = 0;
        view_entity_make(&member);
        view_entity_translation_put(&member, translation);
        view_entity_scale_put(&member, &scale);
        view_entity_window_put(&member, window);
        return member;
    }
    // The setter takes addresses, so this lets a test pass the state constants directly.
    static void state_to(std::int32_t slot, std::int32_t state) {
        view_slot_state_set(&slot, &state);
    }
    entitydb_test::Model model;
};

TEST_F(LayoutMembers, AMemberFindsItsSlotAndASlotIsReleasedOrOpenedByItsBinding) {
    const entity_tag shown = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag other = entitydb_test::make(model, CLASS_VIEW.value);
    // Binding with the device flag 0 leaves the slot's state as it is, which is why the state is
    // set in a step of its own after the bind.
    const std::int32_t kept_slot = 3, no_device = 0;
    view_slot_bind_member(&kept_slot, &shown, &no_device);
    state_to(kept_slot, SLOT_KEPT);
    std::int32_t slot = 0, state = 0;
    // The search goes by binding: slot 3 is found through the entity bound to it and comes back
    // with its state. The unbound entity below gets slot 1, the first free one, as just slot 3 is
    // taken.
    view_slot_for_member(&shown, &slot, &state);
    EXPECT_EQ(slot, kept_slot);
    EXPECT_EQ(state, SLOT_KEPT);
    view_slot_for_member(&other, &slot, &state);
    EXPECT_EQ(slot, 1) << "a member shown nowhere gets a new slot";
    EXPECT_EQ(state, SLOT_FREE);

    const std::int32_t open = 1, release = 0;
    // The flag chooses the direction. With 1 the kept slot is settled and takes the member's tag
    // as its view id; with 0 it is freed and the id goes back to 0.
    view_slot_release_binding(&shown, &open);
    EXPECT_EQ(view_slot_state_get(kept_slot), SLOT_SETTLED);
    EXPECT_EQ(view_get_id_by_kind(&kept_slot), static_cast<std::int32_t>(shown));
    view_slot_release_binding(&shown, &release);
    EXPECT_EQ(view_slot_state_get(kept_slot), SLOT_FREE);
    EXPECT_EQ(view_get_id_by_kind(&kept_slot), 0);
    view_slot_release_binding(&other, &open);  // no slot was given to it: nothing
    EXPECT_EQ(view_slot_state_get(1), SLOT_FREE);
}

TEST_F(LayoutMembers, ASlotIsSetUpFromItsMemberAloneAndInsideTheSheet) {
    const double translation[3] = {1, 2, 3}, window[4] = {-4, 6, -1, 3};
    const entity_tag member = member_stored(translation, 2.5, window);
    // A quarter turn about z and not the identity, so a rotation that was never copied to the slot
    // would show.
    const double frame[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    set_current_second_raw(model.id);  // the frame entities live in the second container
    entity_frame_reals_put(&member, frame);
    // Chosen to differ from the member's window, so the checks can tell which of the two the slot
    // took. Standing alone, the slot's window is this viewport, not the window stored in the
    // member.
    const double sheet_viewport[4] = {-3, 3, -2, 2};
    const std::int32_t slot = 4;
    view_slot_from_member(member, slot, sheet_viewport, 2.5);
    double rotation[9], moved[3], scale = 0.0, slot_window[4];
    view_get_rotation(&slot, rotation);
    view_get_translation(&slot, moved);
    view_get_scale(&slot, &scale);
    view_get_window(&slot, slot_window);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(rotation[k], frame[k]) << k;
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(moved[k], translation[k]) << k;
    EXPECT_DOUBLE_EQ(scale, 2.5);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(slot_window[k], sheet_viewport[k]) << k;
    EXPECT_EQ(view_slot_clip_status(slot), 0);

    // Inside the layout shown: the sheet's scale times the member's, and the member's window
    // mapped into the sheet as its viewport.
    const std::int32_t sheet_slot = VIEW_SLOT_COUNT;
    // The sheet reaches from -10 to 10 on both axes, so the member's window of -4 to 6 by -1 to 3
    // lies inside and is mapped without a cut. The scale expected below is 4.0 x 2.5 = 10.
    const double sheet_scale = 4.0, sheet_window[4] = {-10, 10, -10, 10};
    view_set_scale(&sheet_slot, &sheet_scale);
    view_sheet_window_set(&sheet_slot, sheet_window);
    // This flag alone selects the path inside the sheet; the call that follows has the same
    // arguments as the one before.
    view_slot_in_layout_set(slot, 1);
    view_slot_from_member(member, slot, sheet_viewport, 2.5);
    view_get_scale(&slot, &scale);
    EXPECT_DOUBLE_EQ(scale, 10.0);
    double viewport[4];
    view_get_viewport(&slot, viewport);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(viewport[k], window[k]) << k;
}

// A member keeps its fourth row, options, mode word and attribute block in its slot, and a member
// window straddling the sheet shows the part inside it where that part showed unclipped.
TEST_F(LayoutMembers, AMemberSlotKeepsTheMembersViewAndShowsItsPartInsideTheSheet) {
    const double translation[3] = {1, 2, 3}, row4[3] = {0, 0, 0.5}, triple[3] = {7, 8, 9};
    const double factor = 3.0;
    const std::int32_t mode = 2;
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    // Each word holds a different single bit, so words copied in the wrong order or left out would
    // be noticed.
    for (std::int32_t k = 0; k < VIEW_ATTR_BLOCK_WORDS; ++k) block[k] = 1 << k;
    const std::int32_t sheet_slot = VIEW_SLOT_COUNT, slot = 5;
    const double sheet_scale = 1.0, sheet_window[4] = {-10, 10, -10, 10};
    const double sheet_viewport[4] = {-3, 3, -2, 2};
    // The expected translation holds x and y only, as the cut works in the plane of the sheet. The
    // z value is checked against the stored one for each case.
    struct Case {
        double window[4];  // the member's window on the sheet
        std::int32_t viewing, status;
        double viewport[4], translation[2];
    };
    // Second row: the window from 5 to 15 is cut at the sheet's edge 10, so its centre moves from
    // 10 to 7.5, a quarter of its width 10. A quarter of the slot's own width 6 is 1.5, which
    // takes x from 1 to 2.5. Third row: the centre moves up by 2 of the height 8, again a quarter,
    // and a quarter of the slot's height 4 takes y from 2 to 1.
    const Case cases[] = {
        {{-4, 6, -1, 3}, 0, 0, {-4, 6, -1, 3}, {1, 2}},      // inside: as stored
        {{5, 15, -2, 2}, 0, 1, {5, 10, -2, 2}, {2.5, 2}},    // right part cut off
        {{-2, 2, -14, -6}, 0, 1, {-2, 2, -10, -6}, {1, 1}},  // lower part cut off
        {{20, 30, 0, 2}, 0, 2, {-3, 3, -2, 2}, {1, 2}},      // outside: left alone
        {{20, 30, 0, 2}, 1, 2, {20, 30, 0, 2}, {1, 2}},      // outside with device viewing
    };
    for (const Case& c : cases) {
        const entity_tag member = member_stored(translation, 1.0, c.window);
        view_entity_row4_put(&member, row4);
        view_entity_triple_put(&member, triple);
        view_entity_factor_put(&member, &factor);
        view_entity_mode_put(&member, &mode);
        view_entity_attr_block_put(&member, block);
        // The sheet is set before the slot is marked as in the layout and filled from its member,
        // because the set-up reads the sheet's scale and window.
        view_set_scale(&sheet_slot, &sheet_scale);
        view_sheet_window_set(&sheet_slot, sheet_window);
        view_slot_in_layout_set(slot, 1);
        // The slot is used by all the cases, so its viewport is put back each time. The fourth
        // case depends on this: a member outside the sheet leaves exactly this viewport in place.
        view_set_viewport(&slot, sheet_viewport);
        device_does_viewing_set(c.viewing);
        view_slot_from_member(member, slot, sheet_viewport, 1.0);
        // The status uses the same numbers as layout_window_fit: 0 for inside, 1 for cut, 2 for
        // nothing inside.
        EXPECT_EQ(view_slot_clip_status(slot), c.status) << c.window[0];
        double viewport[4], moved[3];
        view_get_viewport(&slot, viewport);
        view_get_translation(&slot, moved);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(viewport[k], c.viewport[k]) << c.window[0];
        for (int k = 0; k < 2; ++k) EXPECT_DOUBLE_EQ(moved[k], c.translation[k]) << c.window[0];
        EXPECT_DOUBLE_EQ(moved[2], translation[2]);

        double slot_row4[3], slot_triple[3], slot_factor = 0.0;
        std::int32_t flag = 0, slot_mode = 0, attr_flag = 0, slot_block[VIEW_ATTR_BLOCK_WORDS];
        view_get_row4(&slot, slot_row4);
        view_get_full_matrix_flag(&slot, &flag);
        view_get_triple(&slot, slot_triple);
        view_get_factor(&slot, &slot_factor);
        view_get_mode(&slot, &slot_mode);
        view_get_attr_flag(&slot, &attr_flag);
        view_get_attr_block(&slot, slot_block);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(slot_row4[k], row4[k]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(slot_triple[k], triple[k]);
        // The test never sets this flag itself. It is expected to come along with the fourth row
        // of 0, 0, 0.5 stored in the member.
        EXPECT_EQ(flag, VIEW_MATRIX_PERSPECTIVE);
        EXPECT_EQ(slot_factor, factor);
        EXPECT_EQ(slot_mode, mode);
        EXPECT_EQ(attr_flag, 1);
        for (int k = 0; k < VIEW_ATTR_BLOCK_WORDS; ++k) EXPECT_EQ(slot_block[k], block[k]) << k;
    }
    // The last case leaves device viewing on and SetUp does not touch it, so it is switched off
    // here for the tests that follow.
    device_does_viewing_set(0);
}

TEST_F(LayoutMembers, ABoundSlotIsFittedToItsLayoutsSheet) {
    const double translation[3] = {}, window[4] = {0, 8, 0, 6};
    const entity_tag member = member_stored(translation, 1.0, window);
    const std::int32_t slot = 6, no_device = 0;
    view_slot_bind_member(&slot, &member, &no_device);
    // The word is cleared after the bind, so the first fit finds a bound slot without a binding
    // word and must leave the window at -1 to 1.
    view_binding_word_set(slot, 0);
    const double before[4] = {-1, 1, -1, 1};
    view_set_window(&slot, before);
    view_slot_fit(&slot);  // no binding word: nothing
    double fitted[4];
    view_get_window(&slot, fitted);
    EXPECT_DOUBLE_EQ(fitted[1], 1.0);

    view_binding_word_set(slot, static_cast<std::int32_t>(member));
    view_slot_fit(&slot);
    view_get_window(&slot, fitted);
    // The member's window of 0 to 8 by 0 to 6 keeps its width and height but is centred on the
    // origin, which gives -4 to 4 by -3 to 3.
    const double centred[4] = {-4, 4, -3, 3};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(fitted[k], centred[k]) << k;
    std::int32_t sheet_slot = 0;
    double sheet_window[4], sheet_scale = 0.0;
    view_sheet_window_get(&sheet_slot, sheet_window, &sheet_scale);
    EXPECT_EQ(sheet_slot, slot) << "the fitted slot becomes the sheet";
    EXPECT_DOUBLE_EQ(sheet_window[3], 3.0);
}

TEST_F(LayoutMembers, TheRedisplayKindsPlaceTheSlotsView) {
    // The view state is what the hook answers during the case. The last two fields tell whether
    // the slot becomes the displayed one and how many refits are asked for.
    struct Case {
        std::int32_t kind, mode, view_state;
        double window[4];  // the window afterwards
        double translation[3];
        std::int32_t displayed, refits;
    };
    const double point[3] = {5, 7, 1};
    // A refit needs both the mode from contents and a pending refit; the first two rows differ in
    // the mode alone. MEMBER_SHOW_AT centres the window on the point: 5 - 2 to 5 + 2 and 7 - 1 to
    // 7 + 1. MEMBER_SHOW_FROM leaves the window and makes the point the translation.
    const Case cases[] = {
        {MEMBER_REFIT, 1, LAYOUT_VIEW_REFIT_PENDING, {-2, 2, -1, 1}, {0, 0, 0}, 0, 0},
        {MEMBER_REFIT,
         VIEW_MODE_FROM_CONTENTS,
         LAYOUT_VIEW_REFIT_PENDING,
         {-2, 2, -1, 1},
         {0, 0, 0},
         0,
         1},
        {MEMBER_SHOW, 1, 0, {-2, 2, -1, 1}, {0, 0, 0}, 1, 0},
        {MEMBER_SHOW_AT, 1, 0, {3, 7, 6, 8}, {0, 0, 0}, 1, 0},
        {MEMBER_SHOW_FROM,
         VIEW_MODE_FROM_CONTENTS,
         LAYOUT_VIEW_REFIT_PENDING,
         {-2, 2, -1, 1},
         {5, 7, 1},
         1,
         1},
    };
    const std::int32_t slot = 8;
    for (const Case& c : cases) {
        // Window and translation go back to the same start for each row, as the rows share slot 8
        // and some of them move it.
        const double window[4] = {-2, 2, -1, 1}, origin[3] = {};
        view_set_window(&slot, window);
        view_set_translation(&slot, origin);
        view_set_mode(&slot, &c.mode);
        view_state_answer = c.view_state;
        refits.clear();
        // Cleared so that a 0 afterwards proves the kind displayed nothing, and not that an
        // earlier row's slot is still there.
        display_pipeline_state().displayed_slot = 0;
        layout_member_apply_mode(slot, point, c.kind);
        double placed[4], moved[3];
        view_get_window(&slot, placed);
        view_get_translation(&slot, moved);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(placed[k], c.window[k]) << c.kind << " " << k;
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(moved[k], c.translation[k]) << c.kind;
        EXPECT_EQ(display_pipeline_state().displayed_slot, c.displayed ? slot : 0) << c.kind;
        EXPECT_EQ(static_cast<std::int32_t>(refits.size()), c.refits) << c.kind;
    }
}

TEST_F(LayoutMembers, AFreshMemberTakesASlotAndARebuildKeepsItAside) {
    const double translation[3] = {}, window[4] = {-1, 1, -1, 1}, viewport[4] = {-3, 3, -2, 2};
    const entity_tag member = member_stored(translation, 1.0, window);
    const double point[3] = {};
    std::int32_t slot = 0;
    // The request lists the state word, the slot, the member, the viewport, the point and the
    // kind. The slot goes in as 0 and comes back as 1, the first free slot.
    layout_member_fresh({1, &slot, member, viewport, point, MEMBER_SHOW});
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(view_slot_state_get(slot), SLOT_SETTLED);
    std::int32_t current = 0;
    view_get_current(&current);
    EXPECT_EQ(current, slot) << "state word 1 makes it current";
    EXPECT_EQ(current_views, std::vector<std::int32_t>{slot});
    EXPECT_EQ(told, std::vector<std::int32_t>{slot});

    // A rebuild by key of a slot that shows nothing does nothing.
    const std::int32_t empty_slot = 9, kind = MEMBER_SHOW;
    // The request carries a null slot pointer and no member. Slot 9 shows nothing, so the call has
    // to return before it needs either of them.
    layout_member_rebuild_by_key(&empty_slot, &kind, {0, nullptr, 0, viewport, point, kind});
    EXPECT_EQ(view_slot_state_get(empty_slot), SLOT_FREE);
    // Taken before the rebuild because just a rise is required, not a certain number of steps.
    const std::int32_t before = view_change_count(slot);
    told.clear();
    // The state word is 0 this time, and the slot ends as kept and rebuilt instead of settled. The
    // member stays bound to it.
    layout_member_rebuild_by_key(&slot, &kind, {0, &slot, member, viewport, point, kind});
    EXPECT_EQ(view_slot_state_get(slot), SLOT_KEPT_REBUILT);
    EXPECT_EQ(view_slot_bound_entity(slot), member);
    EXPECT_GT(view_change_count(slot), before) << "its change count is raised";
    EXPECT_EQ(told, (std::vector<std::int32_t>{slot, slot})) << "rebuilt, then its state";

    // The full rebuild sets the slot up again and makes it current for state word 1.
    const std::int32_t other = 2;
    // Another slot is made current first. Slot 1 is still current from the fresh set-up, so
    // without this the check below would hold even if the rebuild did nothing.
    view_set_current(&other);
    current_views.clear();
    layout_member_rebuild({1, &slot, member, viewport, point, MEMBER_SHOW});
    view_get_current(&current);
    EXPECT_EQ(current, slot);
    EXPECT_EQ(current_views, std::vector<std::int32_t>{slot});
}

TEST_F(LayoutMembers, TheOpenSlotsAreReopenedAndTheActiveSlotReleasedWithItsMembers) {
    const entity_tag shown = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t slot = 5, no_device = 0;
    view_slot_bind_member(&slot, &shown, &no_device);
    state_to(slot, SLOT_KEPT);
    state_to(slot, SLOT_SETTLED);  // the bound member comes into the window
    // The open word puts the slot among those the refresh opens again.
    view_slot_open_word_set(slot, 1);
    // The current slot is deliberately not the one being refreshed: reopening slot 5 must not
    // leave it as the current one.
    const std::int32_t current = 7;
    view_set_current(&current);
    layout_views_refresh_list();
    EXPECT_EQ(view_slot_state_get(slot), SLOT_SETTLED);
    EXPECT_EQ(view_get_id_by_kind(&slot), static_cast<std::int32_t>(shown));
    std::int32_t now = 0;
    view_get_current(&now);
    EXPECT_EQ(now, current);

    // The active slot shows a layout listing two members with slots of their own.
    const entity_tag layout = entitydb_test::make(model, CLASS_VIEW.value);
    std::vector<entity_tag> members;
    for (const std::int32_t member_slot : {11, 12}) {
        const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
        const double placement[3] = {};
        // The row makes the entity a member of the layout. The release finds slots 11 and 12
        // through these rows and their binding words, so both are needed.
        entity_row_add_reals(&layout, &member, placement);
        view_slot_bind_member(&member_slot, &member, &no_device);
        view_binding_word_set(member_slot, static_cast<std::int32_t>(member));
    }
    const std::int32_t active = 10, sheet_window_slot = 10;
    active_view_set(active, layout);
    view_binding_word_set(active, static_cast<std::int32_t>(layout));
    // A control: 99 is the tag of none of the members, so the release must pass this slot by.
    view_binding_word_set(13, 99);
    const double window[4] = {0, 1, 0, 1};
    // The sheet is given to the active slot, so releasing that slot has to clear it as well.
    view_sheet_window_set(&sheet_window_slot, window);
    std::int32_t done = 0;
    layout_slot_release(&active, &done);
    EXPECT_EQ(done, 1);
    for (const std::int32_t released : {10, 11, 12})
        EXPECT_EQ(view_binding_word_get(released), 0) << released;
    EXPECT_EQ(view_binding_word_get(13), 99) << "a slot of no member stays";
    std::int32_t sheet_slot = -1;
    double sheet_window[4], sheet_scale = 0.0;
    view_sheet_window_get(&sheet_slot, sheet_window, &sheet_scale);
    EXPECT_EQ(sheet_slot, 0) << "the sheet is cleared";
    const std::int32_t outside = 51;
    // The flag still holds 1 from the first release, so a 0 shows that the call wrote its refusal
    // and did not merely return.
    layout_slot_release(&outside, &done);
    EXPECT_EQ(done, 0);
}

TEST_F(LayoutMembers, ThePriorityListIsRedrawnFirstAndEveryRecordOnce) {
    std::vector<entity_tag> drawn;
    for (int k = 0; k < 3; ++k) drawn.push_back(entitydb_test::make(model, CLASS_VIEW.value));
    const entity_tag member =
        entitydb_test::make(model, CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
    drawn.push_back(member);
    const std::int32_t slot = 14;
    // The slot's record table has to exist before records are put into it.
    display_record_table_create(slot);
    for (const entity_tag entity : drawn)
        display_record_put(slot, display_record_empty(entity, 0, 0), /*full=*/0);
    const entity_tag unrecorded = entitydb_test::make(model, CLASS_VIEW.value);
    // Two of the three have a record in the slot. They are drawn first, the walk over the table
    // adds the two records left, and the entity without a record counts for nothing: 2 + 2 = 4.
    const entity_tag priority[3] = {drawn[2], unrecorded, member};
    view_slot_priority_set(priority, 3);
    EXPECT_EQ(view_slot_redraw_entities(slot, 1), 4) << "each record once, the list's included";
    EXPECT_EQ(view_entity_redraw_waiting(slot, 1), 0) << "the view module's redraw is flushed";
    // Only priority entities: the table is not walked again.
    view_slot_priority_set(drawn.data(), 4);
    EXPECT_EQ(view_slot_redraw_entities(slot, 2), 4);
    // A list longer than ten is refused and the list kept.
    const std::vector<entity_tag> eleven(11, drawn[0]);
    view_slot_priority_set(eleven.data(), 11);
    // The refused list repeats a single entity, so had it been taken the count could not be 4. The
    // answer comes from the list of four set before.
    EXPECT_EQ(view_slot_redraw_entities(slot, 2), 4);
    // The list is not part of what SetUp resets, and its entities belong to this test's model, so
    // it is emptied before the next test.
    view_slot_priority_set(nullptr, 0);
}

TEST_F(LayoutMembers, ABindingInDeviceModeMovesTheSlotToTheBindState) {
    const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t device = 1;
    // The cases depend on their order, as a refused value is judged by the state set before it.
    // The first row thus expects SLOT_KEPT as the starting value, and the last row puts that value
    // back.
    struct Case {
        std::int32_t bind_state, expected;
    };
    // 0 and 6 are refused: the state before them stays.
    for (const Case c : {Case{0, SLOT_KEPT}, Case{SLOT_KEPT_REBUILT, SLOT_KEPT_REBUILT},
                         Case{6, SLOT_KEPT_REBUILT}, Case{SLOT_KEPT, SLOT_KEPT}}) {
        view_slot_bind_state_set(c.bind_state);
        const std::int32_t slot = 20;
        // Freed before each bind, so the state read afterwards can come from the bind alone and
        // not from the row before.
        state_to(slot, SLOT_FREE);
        view_slot_bind_member(&slot, &member, &device);
        EXPECT_EQ(view_slot_state_get(slot), c.expected) << c.bind_state;
        EXPECT_EQ(view_slot_bound_entity(slot), member) << c.bind_state;
    }
    const std::int32_t slot = 21, no_device = 0;
    view_slot_bind_member(&slot, &member, &no_device);
    EXPECT_EQ(view_slot_state_get(slot), SLOT_FREE) << "without the device mode the state stays";
}

TEST_F(LayoutMembers, KeptSlotsComeBackBeforeARedisplayAndTheViewModuleHearsOfThem) {
    const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t kept = 22, rebuilt = 23, loose = 24, no_device = 0;
    // Both slots are first brought to the settled state with their member, then set aside in
    // different ways below. The third slot is never bound.
    for (const std::int32_t slot : {kept, rebuilt}) {
        view_slot_bind_member(&slot, &member, &no_device);
        state_to(slot, SLOT_KEPT);
        state_to(slot, SLOT_SETTLED);
    }
    state_to(kept, SLOT_KEPT);
    state_to(rebuilt, SLOT_KEPT_REBUILT);
    state_to(loose, SLOT_KEPT_REBUILT);  // given to no member
    // The state changes above may have reached the hook too, so the log is emptied to hold just
    // what the preparation tells.
    told.clear();
    layout_slot_prepare_pending();
    // A kept slot goes on to wait, and one kept for a rebuild waits for that rebuild. The slot
    // without a member has nothing to come back to and is freed, and the view module is not told
    // of it.
    EXPECT_EQ(view_slot_state_get(kept), SLOT_WAITING);
    EXPECT_EQ(view_slot_state_get(rebuilt), SLOT_WAITING_REBUILD);
    EXPECT_EQ(view_slot_state_get(loose), SLOT_FREE);
    EXPECT_EQ(view_get_id_by_kind(&kept), static_cast<std::int32_t>(member));
    EXPECT_EQ(told, (std::vector<std::int32_t>{kept, rebuilt})) << "not the loose slot";
}

TEST_F(LayoutMembers, TheWindowSwitchHandsTheSlotOverAndAsksForTheCurrentSlotsDeviceWindow) {
    const entity_tag shown = entitydb_test::make(model, CLASS_VIEW.value);
    const std::int32_t no_device = 0, on = 1, off = 0, current = 6;
    // Slot 6 is current and slot 5 is not, so the loop below covers both sides: each is settled
    // and told, but a device window is asked for slot 6 alone.
    view_set_current(&current);
    for (const std::int32_t slot : {5, 6}) {
        view_slot_bind_member(&slot, &shown, &no_device);
        layout_slot_window_switch(&slot, &on);
        EXPECT_EQ(view_slot_state_get(slot), SLOT_SETTLED) << slot;
        EXPECT_EQ(view_get_id_by_kind(&slot), static_cast<std::int32_t>(shown)) << slot;
    }
    EXPECT_EQ(told, (std::vector<std::int32_t>{5, 6})) << "each slot handed to the view module";
    EXPECT_EQ(windows_asked, std::vector<std::int32_t>{6}) << "only the current slot's window";
    const std::int32_t five = 5;
    // Switching off frees the slot and clears its view id, the reverse of the switch above.
    layout_slot_window_switch(&five, &off);
    EXPECT_EQ(view_slot_state_get(five), SLOT_FREE);
    EXPECT_EQ(view_get_id_by_kind(&five), 0);
    EXPECT_EQ(told.back(), 5) << "the view module hears of the freed slot";
    // Session mode 1 opens no window: the slot is freed instead.
    ASSERT_EQ(set_session_mode(1), 0);
    const std::int32_t six = 6;
    layout_slot_window_switch(&six, &on);
    EXPECT_EQ(view_slot_state_get(six), SLOT_FREE);
    // Still the one request from the loop: the switch in session mode 1 asked for no further
    // window.
    EXPECT_EQ(windows_asked.size(), 1u);
}

TEST_F(LayoutMembers, TheViewTableHookHearsOfBindingsAndOfMembersInTheLayoutUntilAReset) {
    // These hooks are separate from the ones SetUp installs. The first is left null and the second
    // records the slots whose table entry changes.
    view_slot_hooks_set({nullptr, [](std::int32_t slot) { table_changes.push_back(slot); }});
    const double translation[3] = {}, window[4] = {-1, 1, -1, 1};
    const entity_tag member = member_stored(translation, 1.0, window);
    const std::int32_t bound = 2, no_device = 0;
    view_slot_bind_member(&bound, &member, &no_device);
    EXPECT_EQ(table_changes, std::vector<std::int32_t>{2});
    const double sheet_viewport[4] = {-3, 3, -2, 2};
    // Slot 4 is not yet marked as in the layout, so this set-up must leave the log at its one
    // entry. The same call after the sheet window and the mark are set adds the 4.
    view_slot_from_member(member, 4, sheet_viewport, 1.0);
    EXPECT_EQ(table_changes.size(), 1u) << "a slot outside the layout shown changes no table";
    const std::int32_t sheet_slot = VIEW_SLOT_COUNT;
    const double sheet_window[4] = {-10, 10, -10, 10};
    view_sheet_window_set(&sheet_slot, sheet_window);
    view_slot_in_layout_set(4, 1);
    view_slot_from_member(member, 4, sheet_viewport, 1.0);
    EXPECT_EQ(table_changes, (std::vector<std::int32_t>{2, 4}));

    // A layout reset forgets the hook and the sheet.
    layout_slots_reset(0);
    // The same bind that was logged at the start of the test. With the hook forgotten the log
    // stays at two entries.
    view_slot_bind_member(&bound, &member, &no_device);
    EXPECT_EQ(table_changes.size(), 2u);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    std::int32_t slot_of_sheet = -1;
    double window_of_sheet[4], scale_of_sheet = -1.0;
    view_sheet_window_get(&slot_of_sheet, window_of_sheet, &scale_of_sheet);
    EXPECT_EQ(slot_of_sheet, 0);
    // The mark set on slot 4 is gone as well, so no slot counts as part of a layout after the
    // reset.
    EXPECT_EQ(view_slots_in_layout_count(), 0);
}

}  // namespace
