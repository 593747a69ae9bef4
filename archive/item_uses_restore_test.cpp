// A container's items through a real archive: saved, restored and compared, the restored record
// finds its items by name and its items know their users again, so that a changed value reaches
// them and circular use is still refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "entitydb/attachments.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised_or_aborted;

// The fixture gives each test a fresh session with object services running, and a temporary
// directory for the model file. The test builds five items from texts, saves the model, restores
// it beside the original, and compares the two records item by item. It then changes one item in
// the restored record and follows the change through the items that use it, while the original
// shows whether the two stay separate. Teardown unloads the session's models.
class ItemUsesRestore : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    testsupport::TempDir dir{"item_uses."};
};

TEST_F(ItemUsesRestore, ARestoredContainerKeepsItsItemsAndTheirUses) {
    const entitydb_test::Model made = entitydb_test::model(dir.file("uses.mdl").c_str());
    set_current_container_raw(made.id);
    entitydb_test::make(made, 5);
    (void)model_file_record_create(made.id);
    persistent_object* record = store_handle_object(container_record_create(made.id, nullptr));
    const std::vector<std::pair<const char*, const char*>> texts = {{"width", "12.5"},
                                                                    {"depth", "width * 2"},
                                                                    {"area", "width * depth"},
                                                                    {"loop", "loop2"},
                                                                    {"loop2", "loop + 1"}};
    for (const auto& [name, text] : texts) (void)container_item_add(record, name, 0.0, text);
    // Uses are registered in a second pass because a text may name an item that is added after it:
    // "loop" names "loop2", the last one in the list. By now all five names exist.
    for (const auto& [name, text] : texts) {
        persistent_object* item = item_find(record, name);
        item_dependencies_register(object_to_handle(item));
    }
    // The order follows the uses, since each text reads values already set: width 12.5, depth 12.5
    // * 2 = 25, area 12.5 * 25 = 312.5. The two loop items are left out because neither could be
    // evaluated before the other.
    for (const char* name : {"width", "depth", "area"})
        item_value_set(item_find(record, name), item_text_evaluate(item_find(record, name)));

    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(made.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    persistent_object* copy = container_by_id(restored);
    ASSERT_NE(copy, nullptr);
    // Both models are loaded at once, so the checks below need two distinct records to mean
    // anything.
    ASSERT_NE(copy, record);

    // The same items, found by name through the restored set.
    for (const auto& [name, text] : texts) {
        persistent_object* item = item_find(copy, name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_STREQ(item_get_string2(item), text);
        // Exact comparison fits here: 12.5, 25 and 312.5 have exact binary forms, and the loop
        // items both keep 0.0.
        EXPECT_EQ(object_double(item, ITEM_VALUE),
                  object_double(item_find(record, name), ITEM_VALUE))
            << name;
        EXPECT_EQ(item_check(item, false), 0) << name;
    }
    // Their uses came back with them: a new width reaches depth and then area.
    persistent_object* width = item_find(copy, "width");
    item_value_set(width, 3.0);
    // Setting the width changes that one item; this call carries it on, giving depth 3 * 2 = 6 and
    // area 3 * 6 = 18.
    item_values_propagate(object_to_handle(width));
    EXPECT_EQ(object_double(item_find(copy, "depth"), ITEM_VALUE), 6.0);
    EXPECT_EQ(object_double(item_find(copy, "area"), ITEM_VALUE), 18.0);
    // The original still holds 312.5, which shows that the restored uses lead to the restored
    // items and not back to the record they were saved from.
    EXPECT_EQ(object_double(item_find(record, "area"), ITEM_VALUE), 312.5);
    EXPECT_EQ(
        raised_or_aborted([&] { item_use_cycle_check(object_to_handle(item_find(copy, "loop"))); }),
        RELATION_CIRCULAR_USE);
}

}  // namespace
