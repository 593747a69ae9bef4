// References between two models through real archives: both saved with the archive writer and
// closed, then read back; the referring model's reference finds the other model's item again by
// name and takes its value while that model is loaded, and keeps its copied value while it is not.
// The model files of references are found only beside the referring model, never by a path.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_test_support.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "testsupport/files.h"

namespace {

class ReferenceArchives : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
        relation_state_set(RELATION_STATE_LAST);
    }
    void TearDown() override {
        archive_testing::session_models_unload();
        relation_state_set(0);
        (void)reference_refresh_take();
    }
    // A model of the directory's file with a container record; its record.
    persistent_object* model_with_items(const char* file, std::uint32_t* id_out) {
        const entitydb_test::Model made = entitydb_test::model(dir.file(file).c_str());
        set_current_container_raw(made.id);
        (void)model_file_record_create(made.id);
        *id_out = made.id;
        return store_handle_object(container_record_create(made.id, nullptr));
    }
    std::uint32_t restored(const char* file) {
        archive_result_list list = {};
        const std::uint32_t id = archive_run_guarded(dir.file(file).c_str(), RESTORE_FULL, &list);
        EXPECT_NE(id, 0u) << file << ": " << (list.count > 0 ? list.codes[0] : 0);
        archive_result_clear(&list);
        return id;
    }
    static void saved(std::uint32_t id, const std::string& path) {
        std::int32_t status = -1;
        ASSERT_EQ(archive_save_as(id, path.c_str(), &status), 0) << status;
    }
    testsupport::TempDir dir{"reference_archives."};
};

TEST_F(ReferenceArchives, AReadBackReferenceTakesTheOtherModelsValueOrKeepsItsCopy) {
    std::uint32_t a_id = 0;
    std::uint32_t b_id = 0;
    persistent_object* b_record = model_with_items("b.mdl", &b_id);
    persistent_object* depth = container_item_add(b_record, "depth", 7.0, "7");
    persistent_object* a_record = model_with_items("a.mdl", &a_id);
    ASSERT_EQ(container_id_by_name("b.mdl"), b_id);
    persistent_object* reference = reference_item_get_or_create(a_record, "b.mdl", depth);
    persistent_object* twice = nullptr;
    ASSERT_EQ(item_define(a_id, "twice = \"b.mdl\"::depth * 2", &twice), 0);
    EXPECT_EQ(object_double(twice, ITEM_VALUE), 14.0);
    EXPECT_EQ(object_double(reference, ITEM_VALUE), 7.0);

    // The referring model is saved with the copied value 7; the other model then changes.
    saved(a_id, dir.file("a.mdl"));
    item_value_set(depth, 9.0);
    saved(b_id, dir.file("b.mdl"));
    archive_testing::session_models_unload();
    (void)reference_refresh_take();

    // Only the referring model: the reference is unresolved and keeps its copy.
    const std::uint32_t a_alone = restored("a.mdl");
    persistent_object* a_read = container_by_id(a_alone);
    ASSERT_NE(a_read, nullptr);
    persistent_object* kept = nullptr;
    ASSERT_EQ(reference_exists(a_read, "b.mdl", "depth", &kept), 1);
    // The read refreshed it: no handle of the writing session survives, and nothing is left to run.
    EXPECT_EQ(object_word(kept, ITEM_TARGET), 0u);
    EXPECT_EQ(reference_refresh_run(), 0);
    EXPECT_EQ(object_double(kept, ITEM_VALUE), 7.0);
    double value = 0.0;
    EXPECT_EQ(item_open_reference(a_alone, "\"b.mdl\"::depth * 2", &value), 0);
    EXPECT_EQ(value, 14.0);
    archive_testing::session_models_unload();
    (void)reference_refresh_take();

    // Both models, the referred one first: the reference finds its target by name again.
    const std::uint32_t b_read_id = restored("b.mdl");
    const std::uint32_t a_read_id = restored("a.mdl");
    persistent_object* b_read = container_by_id(b_read_id);
    a_read = container_by_id(a_read_id);
    ASSERT_NE(b_read, nullptr);
    ASSERT_NE(a_read, nullptr);
    persistent_object* target = item_find(b_read, "depth");
    ASSERT_NE(target, nullptr);
    persistent_object* found = nullptr;
    ASSERT_EQ(reference_exists(a_read, "b.mdl", "depth", &found), 1);
    EXPECT_EQ(reference_refresh_run(), 0);
    EXPECT_EQ(object_word(found, ITEM_TARGET), object_to_handle(target));
    EXPECT_EQ(object_double(found, ITEM_VALUE), 9.0);
    EXPECT_EQ(item_open_reference(a_read_id, "\"b.mdl\"::depth * 2", &value), 0);
    EXPECT_EQ(value, 18.0);
    // The referenced model's file is the loaded model's own.
    char* path = external_file_path(a_read_id, "b.mdl");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path).substr(std::string(path).size() - 5), "b.mdl");
    mem_free(path);
}

}  // namespace
