// View links on real entities of a model: the dirty filters of the scans, the refresh after a
// build, the scan that stops at its first count, finding and marking links, and change
// notification through an owner's links.
#include <gtest/gtest.h>

#include <vector>

#include "app/cut_annotations.h"
#include "app/nodes.h"
#include "app/view_links.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "access/accessors.h"
#include "entitydb/session.h"
#include "entitydb/properties.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/viewing.h"
#include "entitydb/refs.h"
#include "entitydb/attr_values.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "services/shared/display_setting.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::Model;

class ViewLinks : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("links.mdl").c_str());
        view = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
        for (entity_tag& body : bodies)
            body = entity_create_in_container(model.tag, CLASS_COMPOUND.value, COMPOUND_GROUP, 0);
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    // The links of the view that point at the entity.
    std::vector<entity_tag> links_to(entity_tag target) {
        std::vector<entity_tag> found;
        for (std::int32_t k = 1; k <= view_link_count(view); ++k)
            if (view_link_target_at(view, k) == target) found.push_back(view_link_at(view, k));
        return found;
    }
    std::vector<entity_tag> collected(std::int32_t flags) {
        std::int32_t count = -1;
        entity_tag* array = nullptr;
        view_accepted_entities_collect(view, flags, nullptr, nullptr, &count, &array);
        std::vector<entity_tag> out(array, array + count);
        mem_free(array);
        return out;
    }

    static bool attached(entity_tag entity) {
        std::uint8_t has = 0;
        entity_has_node(entity, &has);
        return has != 0;
    }

    testsupport::TempDir dir{"links."};
    Model model{};
    entity_tag view = 0;
    entity_tag bodies[3] = {};  // dirty link, clean link, no link
};

TEST_F(ViewLinks, ChangedMembersAreThoseWithADirtyLinkOrNoLinkAtAll) {
    const entity_tag dirty = view_link_create(view, bodies[0]);
    const entity_tag clean = view_link_create(view, bodies[1]);
    view_link_dirty_set(dirty, 1);
    EXPECT_EQ(view_link_dirty(clean), 0);
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_CHANGED, nullptr, nullptr), 2);
    EXPECT_EQ(collected(MEMBER_FLAGS_CHANGED), (std::vector<entity_tag>{bodies[0], bodies[2]}));
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_SHOWN, nullptr, nullptr), 3);
    EXPECT_EQ(collected(MEMBER_FLAGS_SHOWN),
              (std::vector<entity_tag>{bodies[0], bodies[1], bodies[2]}));
    // Flag 2 takes only what the view links, flag 4 leaves out the dirty ones.
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_SHOWN | MEMBER_NEEDS_LINK, nullptr, nullptr),
              2);
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_SHOWN | MEMBER_REJECT_DIRTY, nullptr, nullptr),
              2);
    // An entity that refers to another view is not this view's.
    const entity_tag other = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    EXPECT_EQ(view_members_count(other, MEMBER_FLAGS_SHOWN, nullptr, nullptr), 3);
}

TEST_F(ViewLinks, ARefreshLeavesOneCleanLinkPerAcceptedEntityAndNoLinkWithoutTarget) {
    view_link_dirty_set(view_link_create(view, bodies[0]), 1);
    (void)view_link_create(view, 0);
    (void)view_link_create(view, 0);
    ASSERT_EQ(view_link_count(view), 3);
    ASSERT_EQ(view_members_count(view, MEMBER_FLAGS_SHOWN, nullptr, nullptr), 5)
        << "the links without target count as well";
    view_links_refresh(view, MEMBER_FLAGS_SHOWN);
    EXPECT_EQ(view_link_count(view), 3);
    for (const entity_tag body : bodies) {
        const std::vector<entity_tag> found = links_to(body);
        ASSERT_EQ(found.size(), 1u) << "body " << body;
        EXPECT_EQ(view_link_dirty(found[0]), 0);
        entity_tag link = 0;
        EXPECT_TRUE(view_link_find(view, body, &link));
        EXPECT_EQ(link, found[0]);
        EXPECT_EQ(view_link_owner(link), view);
    }
    EXPECT_TRUE(links_to(0).empty());
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_CHANGED, nullptr, nullptr), 0);
    // A second refresh changes nothing.
    view_links_refresh(view, MEMBER_FLAGS_SHOWN);
    EXPECT_EQ(view_link_count(view), 3);
}

TEST_F(ViewLinks, AScanWithTheStopFlagEndsAtItsFirstCount) {
    struct Calls {
        std::int32_t made = 0;
        bool answer = true;
    };
    const member_accept_fn counting = [](entity_tag, void* user) {
        auto* calls = static_cast<Calls*>(user);
        ++calls->made;
        return calls->answer;
    };
    Calls calls;
    EXPECT_TRUE(visit_with_callback(view, MEMBER_FLAGS_SHOWN, counting, &calls));
    EXPECT_EQ(calls.made, 1);
    calls = {};
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_SHOWN, counting, &calls), 3);
    EXPECT_EQ(calls.made, 3);
    // Nothing accepted: with flag 8 the owner's own links are still walked when nothing counted.
    calls = {0, false};
    EXPECT_FALSE(visit_with_callback(view, MEMBER_FLAGS_CONTAINER, counting, &calls));
    (void)view_link_create(view, 0);
    calls = {0, false};
    EXPECT_TRUE(visit_with_callback(view, MEMBER_FLAGS_CONTAINER, counting, &calls));
    calls = {0, false};
    EXPECT_EQ(view_members_count(view, MEMBER_FLAGS_CONTAINER, counting, &calls), 0)
        << "without the stop flag, flag 8 skips the owner's links";
}

TEST_F(ViewLinks, MarkingALinkDirtyDropsATargetThatIsHeldAndAttachesNothingElse) {
    const entity_tag link = view_link_create(view, bodies[0]);
    view_link_mark_dirty(link);
    EXPECT_EQ(view_link_dirty(link), 1);
    EXPECT_EQ(view_link_target(link), bodies[0]);
    EXPECT_EQ(view_link_target_at(view, 1), bodies[0]);
    EXPECT_EQ(view_link_target_at(view, 2), 0u);
    entity_tag none = 99;
    EXPECT_FALSE(view_link_find(view, bodies[1], &none));
    EXPECT_EQ(none, 0u);
}

TEST_F(ViewLinks, ChangeNotificationAttachesEveryLinkOfTheOwnersThatShowTheEntity) {
    const entity_tag first = view_link_create(view, bodies[0]);
    const entity_tag second = view_link_create(view, bodies[1]);
    const entity_tag other = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    const entity_tag elsewhere = view_link_create(other, bodies[2]);
    visit_entity_items(bodies[0], 0, 0);
    EXPECT_TRUE(attached(first));
    EXPECT_TRUE(attached(second)) << "every link of the owner";
    EXPECT_FALSE(attached(elsewhere));
    visit_entity_items(bodies[2], other, 0);
    EXPECT_TRUE(attached(elsewhere));
}

// The rows an older model kept in place of links, written as that model wrote them: on the
// compound entity a row {view, dirty} and the view in its list of views.
void older_rows_write(entity_tag compound, entity_tag view, std::int32_t dirty) {
    const attribute_key rows = attribute_key_of_slot(KEY_SLOT_LEGACY_LINK_ROWS);
    const attribute_key rows_inverse =
        attribute_key_make_reference(attribute_key_number(rows), 0, INVERSE_MODE_INVERSE);
    std::int32_t row = 0;
    attr_list_append_ref(&compound, &rows, &rows_inverse, &view, &row);
    const std::int32_t one = 1, position = 2;
    attr_put_ints(&compound, &rows, &row, &position, &one, &dirty);
    const attribute_key refs = attribute_key_of_slot(KEY_SLOT_LEGACY_OWNER_REFS);
    const attribute_key refs_inverse = attribute_key_inverse(refs);
    attr_append_refs(&compound, &refs, &refs_inverse, &one, &view, &row);
}

TEST_F(ViewLinks, RowsOfAnOlderModelBecomeLinksWithTheDirtyBytesTheyHeld) {
    older_rows_write(bodies[0], view, 1);
    older_rows_write(bodies[1], view, 0);
    set_current_container_raw(entity_container_id(view));  // a restore converts the current model
    legacy_links_convert_all();
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::vector<entity_tag> found = links_to(bodies[k]);
        ASSERT_EQ(found.size(), 1u) << "body " << k;
        EXPECT_EQ(view_link_dirty(found[0]), k == 0 ? 1 : 0);
        for (const std::int32_t slot : {KEY_SLOT_LEGACY_LINK_ROWS, KEY_SLOT_LEGACY_OWNER_REFS}) {
            const attribute_key key = attribute_key_of_slot(slot);
            EXPECT_EQ(attr_value_count(&bodies[k], &key), 0) << "the older rows are gone";
        }
    }
    EXPECT_TRUE(links_to(bodies[2]).empty());
    // The view's rows came back from the bodies; a dedupe pass over the view converts nothing
    // twice.
    legacy_links_dedupe_convert(view);
    EXPECT_EQ(links_to(bodies[0]).size(), 1u);
}

TEST_F(ViewLinks, AViewWithRowsUnderBothOlderDefinitionsIsRefused) {
    legacy_row_append(view, KEY_SLOT_LEGACY_OWNER_ROWS, bodies[0], 1);
    legacy_row_append(view, KEY_SLOT_LEGACY_OWNER_ROWS_OLD, bodies[1], 0);
    EXPECT_EQ(testsupport::raised([&] { legacy_links_dedupe_convert(view); }), 65);
}

// A new body gets a link from every view of the active sheet that shows it, only while a second
// current container is set; a view that links it already gets no second link.
TEST_F(ViewLinks, ANewEntityIsLinkedFromTheViewsOfTheActiveSheet) {
    const entity_tag sheet = entity_create_in_container(model.tag, CLASS_PLACED_MODEL.value, 0, 0);
    const entity_tag other = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    // The sheet's member list: a row per view with its placement on the sheet.
    const double placed[3] = {0, 0, 0};
    for (const entity_tag shown : {view, other}) entity_row_add_reals(&sheet, &shown, placed);
    active_view_set(1, sheet);
    display_services_mode_set(2);  // the active sheet is given out: views shown, graphics on
    graphics_display_mode_store(1);
    (void)view_link_create(view, bodies[0]);

    view_links_add_for_entity(bodies[0]);
    EXPECT_TRUE(links_to(bodies[0]).size() == 1) << "no second current container: nothing";
    set_current_second_raw(entity_container_id(view));
    view_links_add_for_entity(bodies[0]);
    EXPECT_EQ(links_to(bodies[0]).size(), 1u) << "the view links it already";
    entity_tag link = 0;
    EXPECT_TRUE(view_link_find(other, bodies[0], &link));
    EXPECT_TRUE(attached(link));
    view_links_add_for_entity(bodies[0]);
    std::int32_t links_of_other = 0;
    for (std::int32_t k = 1; k <= view_link_count(other); ++k)
        links_of_other += view_link_target_at(other, k) == bodies[0] ? 1 : 0;
    EXPECT_EQ(links_of_other, 1);
    active_view_set(0, 0);
}

}  // namespace
