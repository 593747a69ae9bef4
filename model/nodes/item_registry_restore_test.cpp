// A container record's sets through a real archive: the external container records and their
// references come back with their lookups, so that the referenced container and item are found
// by their names in either spelling, and the restored items reach their users again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "entitydb/attachments.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/objdb.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

// Saves a container whose item uses another container's item, restores it as a second container
// and checks that the copy is wired up like a live one. The fixture starts the session and object
// services before the test body and unloads the session's models afterwards. The test body builds
// both containers, evaluates the using item, sends its container through the archive, then walks
// the copy's sets down to the reference and pushes a new value through it.
class ItemRegistryRestore : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    testsupport::TempDir dir{"item_registry_restore."};
};

TEST_F(ItemRegistryRestore, ARestoredRecordFindsItsReferencesByEitherSpelling) {
    relation_state_set(RELATION_STATE_LAST);
    const std::uint32_t target_id = container_create("restore_target", nullptr);
    persistent_object* target = store_handle_object(container_record_create(target_id, nullptr));
    persistent_object* depth = container_item_add(target, "depth", 7.0, "7");

    const entitydb_test::Model made = entitydb_test::model(dir.file("refers.mdl").c_str());
    set_current_container_raw(made.id);
    entitydb_test::make(made, 5);
    (void)model_file_record_create(made.id);
    persistent_object* record = store_handle_object(container_record_create(made.id, nullptr));
    // The item starts at 0.0, so the 14.0 asserted below can only come from evaluating the text: 7
    // * 2.
    persistent_object* area = container_item_add(record, "area", 0.0, "restore_target::depth * 2");
    // Registering binds the qualified name to a reference in this record, which is what gives the
    // archive an external record to save.
    item_dependencies_register(object_to_handle(area));
    item_value_set(area, item_text_evaluate(area));
    ASSERT_EQ(object_double(area, ITEM_VALUE), 14.0);

    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(made.id, dir, RESTORE_FULL, &list);
    // The first code is read only when the list holds one, and before the list is cleared.
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    persistent_object* copy = container_by_id(restored);
    ASSERT_NE(copy, nullptr);
    // The original record is still there, so the lookups below must start from a different object
    // to prove anything about the restore.
    ASSERT_NE(copy, record);

    persistent_object* externals = object_at(object_word(copy, CONTAINER_RECORD_EXTERNALS));
    ASSERT_NE(externals, nullptr);
    persistent_object* external = objset_find(externals, "restore_target");
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(objset_find(externals, "\"restore_target\""), external);
    persistent_object* references = object_at(object_word(external, EXTERNAL_RECORD_REFERENCES));
    ASSERT_NE(references, nullptr);
    persistent_object* reference = objset_find(references, "depth");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(objset_find(references, "\"depth\""), reference);

    // The restored item uses the restored reference, which follows the target's new value.
    persistent_object* restored_area = item_find(copy, "area");
    ASSERT_NE(restored_area, nullptr);
    EXPECT_EQ(attachment_has(object_to_handle(restored_area), object_to_handle(reference)), 1);
    // Setting the value does not update users by itself; the propagation carries 9 through the
    // reference to the copy's item, giving 9 * 2 = 18, a value the archive never held.
    item_value_set(depth, 9.0);
    item_values_propagate(object_to_handle(depth));
    EXPECT_EQ(object_double(restored_area, ITEM_VALUE), 18.0);
}

}  // namespace
