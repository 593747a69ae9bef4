// The follow-up of objects placed under an owner and the release of attachments, on the real
// entity database and store: an entity joins the working set, a class-199 entity's owner row is
// rewritten (or the placement refused naming both), the attachments of an address are walked and
// a tag that is no live handle is reported, and the release stops at the first attachment whose
// class is not released.
#include "app/entity_links.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "app/owner_rows_testing.h"
#include "app/tables.h"
#include "archive/archive_test_support.h"
#include "entitydb/attachments.h"
#include "entitydb/container_test_support.h"
#include "entitydb/containers.h"
#include "services/objstore/objstore_object.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "testsupport/files.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::make;
using entitydb_test::Model;
using testsupport::raised;

class EntityLinks : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        init_module_1110000();
        model = entitydb_test::model(dir.file("links.mdl").c_str());
        set_begin_1();
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    entity_tag owner_rows(const std::vector<entity_tag>& owners) {
        return owner_rows_testing::owner_rows(model, owners);
    }
    static std::vector<entity_tag> rows_of(entity_tag entity) {
        return owner_rows_testing::rows_of(entity);
    }

    testsupport::TempDir dir{"entity_links."};
    Model model{};
};

// An entity of another class placed under an owner is left as it is: not in the working set the
// restore keeps while it places what it reads.
TEST_F(EntityLinks, OnlyAClass199EntityFollowsItsOwner) {
    const entity_tag owner = make(model, CLASS_NAMED_GROUP.value);
    const entity_tag placed = make(model, CLASS_VIEW.value);
    EXPECT_EQ(entity_link_update(placed, owner, 0), 0);
    EXPECT_EQ(set_member_find(placed), 0);
    EXPECT_EQ(entity_link_update(0, owner, 0), 0) << "no object";
    const entity_tag unowned = owner_rows({owner});
    EXPECT_EQ(entity_link_update(unowned, 0, 0), 0) << "no owner given";
}

// The first row naming the owner (or nothing) is made to name it; with none, the placement is
// refused naming both and the rows stay as they were.
TEST_F(EntityLinks, AClass199EntityKeepsItsOwnersRowOrRefusesAStranger) {
    const entity_tag a = make(model, CLASS_NAMED_GROUP.value),
                     b = make(model, CLASS_NAMED_GROUP.value);
    const entity_tag twice = owner_rows({a, b});
    EXPECT_EQ(entity_link_update(twice, b, 0), 1);
    EXPECT_EQ(rows_of(twice), (std::vector<entity_tag>{a, b}));
    EXPECT_EQ(set_member_find(twice), 0) << "a class-199 entity with an owner is not set aside";
    const entity_tag stranger = make(model, CLASS_NAMED_GROUP.value);
    EXPECT_EQ(raised([&] { (void)entity_link_update(twice, stranger, 0); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(rows_of(twice), (std::vector<entity_tag>{a, b}));
}

TEST_F(EntityLinks, TheAttachmentsOfAnAddressAreWalkedAndADeadTagIsReported) {
    // Each attachment follows the address: a class-199 entity whose rows name it is placed, one
    // whose rows name another only is refused.
    const entity_tag address = make(model, CLASS_NAMED_GROUP.value);
    const entity_tag elsewhere = make(model, CLASS_NAMED_GROUP.value);
    attachment_add(owner_rows({elsewhere, address}), address);
    attachment_add(make(model, CLASS_VIEW.value), address);
    attachments_for_each(address, 0);
    attachment_add(owner_rows({elsewhere}), address);
    EXPECT_EQ(raised([&] { attachments_for_each(address, 0); }), GENERIC_ERROR_CODE);

    const entity_tag dead = make(model, CLASS_VIEW.value);
    const entity_tag other = make(model, CLASS_NAMED_GROUP.value);
    attachment_add(dead, other);
    entity_delete(dead);
    if (handle_is_live(dead) == 0) {
        EXPECT_EQ(raised([&] { attachments_for_each(other, 0); }), GENERIC_ERROR_CODE);
        EXPECT_EQ(raised([&] { (void)attachments_release_by_class(other); }), GENERIC_ERROR_CODE);
    }
}

// The rows of a table that refer to an entity are attachments of the entity: they are released
// (they leave their table); an entity attached is not, and the walk stops there.
TEST_F(EntityLinks, TheReleaseStopsAtTheFirstAttachmentItDoesNotRelease) {
    entity_tag table = 0;
    table_create(model.id, 0, "refs", 0, 1, &table);
    table_columns_define(table, "Part %dF", 0);
    const entity_tag referred = make(model, CLASS_NAMED_GROUP.value);
    for (int k = 0; k < 2; ++k) {
        persistent_object* row = nullptr;
        row_create(&row);
        row_add_ref_f(row, referred);
        table_row_append(table, row);
    }
    ASSERT_EQ(attachment_count(referred), 2);
    attachments_for_each(referred, 0);
    ASSERT_EQ(table_row_count_get(table), 2) << "a link update keeps the rows in their table";
    EXPECT_EQ(attachments_release_by_class(referred), 1);
    EXPECT_EQ(table_row_count_get(table), 0);

    const entity_tag address = make(model, CLASS_NAMED_GROUP.value);
    EXPECT_EQ(attachments_release_by_class(address), 1) << "nothing attached";
    attachment_add(make(model, CLASS_VIEW.value), address);
    EXPECT_EQ(attachments_release_by_class(address), 0);
    EXPECT_EQ(attachment_count(address), 1);
}

// Restored from an archive under its owner: a class-199 entity with a free owner row names the
// owner after the restore; one without a free row refuses the restore naming both, and the store
// holds what it held before it.
TEST_F(EntityLinks, ARestoredClass199EntityTakesItsOwnerOrRefusesTheRestore) {
    struct Case {
        bool free_row;
        bool restored;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        testsupport::TempDir saved{"links_restore."};
        const entitydb_test::Model source =
            entitydb_test::model(saved.file(c.free_row ? "free.mdl" : "full.mdl").c_str());
        const entity_tag owner = make(source, CLASS_LINE.value);
        const entity_tag other = make(source, CLASS_LINE.value);
        const entity_tag rows = make(source, CLASS_OWNER_ROWS.value);
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
        const attribute_key inverse = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS_OF);
        const entity_tag held = c.free_row ? 0 : other;
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&rows, &key, &inverse, &one, &held, &first);
        object_owner_set(handle_to_object(rows), handle_to_object(owner));

        std::int32_t status = -1;
        ASSERT_EQ(archive_save_as(source.id, saved.file("saved.mdl").c_str(), &status), 0);
        testsupport::write_file(saved.file("copy.mdl"),
                                testsupport::read_file(saved.file("saved.mdl")));
        const archive_testing::StoreState before = archive_testing::store_state();
        archive_result_list list = {};
        std::uint32_t copy = 0;
        const message_code code = raised([&] {
            copy = archive_run_guarded(saved.file("copy.mdl").c_str(), RESTORE_FULL, &list);
        });
        archive_result_clear(&list);
        if (!c.restored) {
            EXPECT_TRUE(code != 0 || copy == 0) << "a restore without a free row is refused";
            EXPECT_TRUE(archive_testing::store_state() == before) << "the store holds what it held";
            continue;
        }
        ASSERT_EQ(code, 0);
        ASSERT_NE(copy, 0u);
        const entitydb_test::Model restored{
            copy, container_tag_checked(container_object_of_id(copy)), nullptr};
        const std::vector<entity_tag> copies =
            container_test::ring(restored, CLASS_OWNER_ROWS.value);
        ASSERT_EQ(copies.size(), 1u);
        const std::vector<entity_tag> after = rows_of(copies[0]);
        ASSERT_EQ(after.size(), 1u);
        const persistent_object* restored_owner = object_owner(handle_to_object(copies[0]));
        ASSERT_NE(restored_owner, nullptr);
        EXPECT_EQ(after[0], object_handle_peek(restored_owner)) << "the free row names the owner";
    }
}

}  // namespace
