// Steps of the display start-up on models in the entity database: the second container entered
// and left, the owner-name test, and the named lists set up from list C.
#include "graphics/display/display_startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_title.h"

namespace {

// Runs the start-up steps on a new model that serves as the second container, and checks what they
// leave in the settings, the owner, the title and the lists. The display owner, the current view
// and the active view are set through functions of the display library rather than kept in the
// fixture, so a test sets the ones it depends on first. Entities come from the shared list helper,
// where the name and the number of rows choose the branch taken.
class DisplayStartup : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("display start-up");
        set_current_second_raw(model.id);
    }
    entity_tag named_entity(const char* name, std::int32_t rows) const {
        return display_test::named_list_entity(model, name, rows);
    }
    entitydb_test::Model model;
};

TEST_F(DisplayStartup, TheSecondContainerIsEnteredAndLeftInPairs) {
    const entitydb_test::Model other = entitydb_test::model("other model");
    // The current container has to differ from the second one, or entering would change nothing
    // that can be seen.
    set_current_container_raw(other.id);
    second_container_enter();
    EXPECT_EQ(current_container(), model.id);
    // This enter saves the second container itself, so the leave after it returns there and not
    // yet to the other model.
    second_container_enter();
    second_container_leave();
    EXPECT_EQ(current_container(), model.id);
    second_container_leave();
    EXPECT_EQ(current_container(), other.id);
    second_container_leave();  // nothing to undo
    EXPECT_EQ(current_container(), other.id);
}

TEST_F(DisplayStartup, TheOwnerNameMatchesByItsStretchAndAShortNameNever) {
    // Only characters 1 to 5 count, so "SHEET 1" matches in spite of its ending and "FRAME" fits
    // exactly. "SHEE" is one character short, "sheet" shows that case matters, and the empty text
    // makes an owner with no name at all.
    const struct {
        const char* name;
        std::int32_t match;
    } cases[] = {{"SHEET 1", 1},   {"FRAME", 1}, {"SHEE", 0},
                 {"PLAN VIEW", 0}, {"sheet", 0}, {"", 0}};
    for (const auto& c : cases) {
        display_owner_set(named_entity(c.name, 0));
        EXPECT_EQ(display_owner_name_check(), c.match) << '"' << c.name << '"';
    }
    display_owner_set(0);
    EXPECT_EQ(display_owner_name_check(), 0);
}

TEST_F(DisplayStartup, ListCBecomesTheOwnerAndAShortOneListBToo) {
    // One row is below the limit of two, so list C is used as list B directly.
    const entity_tag short_c = named_entity(DISPLAY_LIST_C_NAME, 1);
    display_lists_setup(&model.id);
    EXPECT_EQ(display_owner(), short_c);
    entity_tag refs[2];
    display_settings_refs_get(refs);
    EXPECT_EQ(refs[1], short_c);

    // A list C listing two entities: a named list becomes list B with the current view's binding.
    const entity_tag bound = entitydb_test::make(model, CLASS_VIEW.value);
    const double placement[3] = {};
    // The second row brings list C to the limit, so the next set-up takes the other branch.
    entity_row_add_reals(&short_c, &bound, placement);
    const std::int32_t slot = 3;
    // The set-up asks for the current slot and then for that slot's binding, so both have to be
    // set for it to arrive at this entity.
    view_binding_word_set(slot, static_cast<std::int32_t>(bound));
    view_set_current(&slot);
    display_lists_setup(&model.id);
    EXPECT_EQ(display_owner(), short_c);
    display_settings_refs_get(refs);
    ASSERT_NE(refs[1], short_c);
    std::int32_t found = 0;
    EXPECT_EQ(entity_name_text(refs[1], &found), DISPLAY_LIST_NAME);
    // The one row is the binding; the two rows of list C are not carried over.
    ASSERT_EQ(entity_list_count_b(&refs[1]), 1);
    entity_tag listed = 0;
    const std::int32_t row = 1;
    entity_list_ref_at_get_b(&refs[1], &row, &listed);
    EXPECT_EQ(listed, bound);
}

TEST_F(DisplayStartup, TheTitleIsRefreshedForThePlacedModelOrSetFromTheStoredOne) {
    // A title unlike the stored one is set first, so the checks below can only pass if the refresh
    // really replaced it.
    view_title_record title{};
    title.text[0] = 'X';
    title.length = 1;
    title.scales[0] = title.scales[1] = 2.0;
    view_title_set(&title);
    display_title_refresh();  // no class-62 entity: the stored title, empty at scale 1
    EXPECT_EQ(view_side_title_get().length, 0);
    EXPECT_EQ(view_side_title_get().scales[0], 1.0);

    const entity_tag placed = entitydb_test::make(model, CLASS_PLACED_MODEL.value);
    display_title_refresh();
    // The title notes which entity it was refreshed for, which tells this path from the stored
    // title.
    EXPECT_EQ(view_side_title_get().refreshed_for, placed);
}

TEST_F(DisplayStartup, TheOwnerListsTheDisplayListsOtherEntitiesWhileAViewIsActive) {
    entity_tag list = 0;
    display_settings_list_find(&list);
    ASSERT_NE(list, 0u);
    // The owner starts with a row of its own, so the test can tell whether a sync left its rows
    // alone or replaced them.
    const entity_tag owner = named_entity("", 1), a = named_entity("", 0), b = named_entity("", 0);
    // Rows the list may already have are removed, last one first, so that its order is exactly the
    // one given below.
    for (std::int32_t row = entity_list_count_b(&list); row > 0; --row)
        attr_delete_ref_row(&list, &access_keys::ROW_REFS, &row);
    const double placement[3] = {};
    // The owner is listed twice on purpose: row 1 makes it the list's first entity, and row 3 must
    // be skipped when the others are copied.
    for (const entity_tag member : {owner, a, owner, b})
        entity_row_add_reals(&list, &member, placement);
    // Reads the references in row order, counting from 1, so the comparisons cover order as well
    // as content.
    const auto listed = [](entity_tag tag) {
        std::vector<entity_tag> out;
        for (std::int32_t row = 1; row <= entity_list_count_b(&tag); ++row) {
            entity_tag ref = 0;
            entity_list_ref_at_get_b(&tag, &row, &ref);
            out.push_back(ref);
        }
        return out;
    };
    const std::vector<entity_tag> before = listed(owner);
    ASSERT_EQ(before.size(), 1u);

    // The first two syncs each leave one condition unmet, first the active view and then the
    // owner's place in the list, and must change nothing.
    active_view_set(0, 0);
    display_owner_set(owner);
    display_owner_list_sync();  // no active view object
    EXPECT_EQ(listed(owner), before);
    active_view_set(1, a);
    display_owner_set(a);
    display_owner_list_sync();  // the owner is not the list's first entity
    EXPECT_TRUE(listed(a).empty());
    display_owner_set(owner);
    display_owner_list_sync();
    EXPECT_EQ(listed(owner), (std::vector<entity_tag>{a, b})) << "no self-reference";
    display_owner_list_sync();  // again: the same list, not a longer one
    EXPECT_EQ(listed(owner), (std::vector<entity_tag>{a, b}));
    // The active view and the owner are not part of the model, so they are set back to none for
    // the tests that follow.
    active_view_set(0, 0);
    display_owner_set(0);
}

}  // namespace
