// References between two models through real archives: both saved with the archive writer and
// closed, then read back; the referring model's reference finds the other model's item again by
// name and takes its value while that model is loaded, and keeps its copied value while it is not.
// The model files of references are found only beside the referring model, never by a path.
// References pointed at another model, frozen, and merged into the model they refer to keep what
// was done to them through a save and a read.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_test_support.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/reference_freeze.h"
#include "occurrence/placed_files.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_container.h"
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

    // The two models of the directory, b made first, each with its container record.
    void two_models(persistent_object** a_out, std::uint32_t* a_id, persistent_object** b_out,
                    std::uint32_t* b_id) {
        *b_out = model_with_items("b.mdl", b_id);
        *a_out = model_with_items("a.mdl", a_id);
    }
    static std::string text_of(std::uint32_t id, const char* name) {
        const persistent_object* item = item_find(container_by_id(id), name);
        return item != nullptr && item_get_string2(item) != nullptr ? item_get_string2(item) : "";
    }
    void unload() {
        archive_testing::session_models_unload();
        (void)reference_refresh_take();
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

TEST_F(ReferenceArchives, ARedirectedThenFrozenReferenceKeepsItsTextsThroughASave) {
    std::uint32_t a_id = 0, b_id = 0, c_id = 0;
    persistent_object* a_record = nullptr;
    persistent_object* b_record = nullptr;
    two_models(&a_record, &a_id, &b_record, &b_id);
    persistent_object* c_record = model_with_items("c.mdl", &c_id);
    persistent_object* depth = container_item_add(b_record, "depth", 7.0, "7");
    (void)container_item_add(c_record, "depth", 9.0, "9");
    set_current_container_raw(a_id);
    (void)reference_item_get_or_create(a_record, "b.mdl", depth);
    persistent_object* twice = nullptr;
    ASSERT_EQ(item_define(a_id, "twice = \"b.mdl\"::depth * 2", &twice), 0);
    for (const auto& [id, file] : {std::pair{a_id, "a.mdl"}, {b_id, "b.mdl"}, {c_id, "c.mdl"}})
        saved(id, dir.file(file));
    unload();

    (void)restored("b.mdl");
    c_id = restored("c.mdl");
    a_id = restored("a.mdl");
    EXPECT_EQ(container_references_redirect(a_id, "b.mdl", "nowhere.mdl"), CONTAINER_UNKNOWN);
    ASSERT_EQ(container_references_redirect(a_id, "b.mdl", "c.mdl"), 0);
    EXPECT_EQ(text_of(a_id, "twice"), "\"c.mdl\"::depth * 2");
    EXPECT_EQ(external_container_find(container_by_id(a_id), "b.mdl"), nullptr);
    saved(a_id, dir.file("a.mdl"));
    unload();

    // Read again beside c alone: the reference finds c's item.
    c_id = restored("c.mdl");
    a_id = restored("a.mdl");
    EXPECT_EQ(text_of(a_id, "twice"), "\"c.mdl\"::depth * 2");
    persistent_object* reference = nullptr;
    ASSERT_EQ(reference_exists(container_by_id(a_id), "c.mdl", "depth", &reference), 1);
    EXPECT_EQ(object_word(reference, ITEM_TARGET),
              object_to_handle(item_find(container_by_id(c_id), "depth")));
    double value = 0.0;
    ASSERT_EQ(item_open_reference(a_id, text_of(a_id, "twice").c_str(), &value), 0);
    EXPECT_EQ(value, 18.0);

    // Frozen, the model no longer needs c at all.
    EXPECT_EQ(container_references_freeze(a_id, "c.mdl"), 1);
    EXPECT_EQ(text_of(a_id, "twice"), "9 * 2");
    saved(a_id, dir.file("a.mdl"));
    unload();
    a_id = restored("a.mdl");
    EXPECT_EQ(text_of(a_id, "twice"), "9 * 2");
    std::int32_t count = -1;
    char** names = nullptr;
    EXPECT_EQ(container_external_names(a_id, &count, &names), 1);
    EXPECT_EQ(count, 0);
    mem_free(names);
}

TEST_F(ReferenceArchives, AModelMergedIntoTheModelItRefersToUsesItsItemsAfterARead) {
    std::uint32_t a_id = 0, b_id = 0;
    persistent_object* a_record = nullptr;
    persistent_object* b_record = nullptr;
    two_models(&a_record, &a_id, &b_record, &b_id);
    persistent_object* depth = container_item_add(b_record, "depth", 7.0, "7");
    persistent_object* width = container_item_add(b_record, "width", 2.0, "2");
    set_current_container_raw(a_id);
    for (persistent_object* used : {depth, width})
        (void)reference_item_get_or_create(a_record, "b.mdl", used);
    persistent_object* item = nullptr;
    ASSERT_EQ(item_define(a_id, "twice = \"b.mdl\"::depth * 2", &item), 0);
    ASSERT_EQ(item_define(a_id, "wide = \"b.mdl\"::width + 1", &item), 0);
    saved(a_id, dir.file("a.mdl"));
    // b loses the item that a still names.
    (void)objset_remove(objdb_inner::word_object(b_record, CONTAINER_RECORD_ITEMS), width);
    object_delete(width);
    saved(b_id, dir.file("b.mdl"));
    unload();

    // Loaded as placed models are, each with its definition as owner.
    b_id = restored("b.mdl");
    (void)container_definition_ensure(b_id);
    a_id = restored("a.mdl");
    (void)container_definition_ensure(a_id);
    persistent_object* external = external_container_find(container_by_id(a_id), "b.mdl");
    ASSERT_NE(external, nullptr);
    ASSERT_EQ(object_word(external, EXTERNAL_RECORD_OWNER_HANDLE), container_owner_handle(b_id));
    persistent_object* twice = item_find(container_by_id(a_id), "twice");
    persistent_object* wide = item_find(container_by_id(a_id), "wide");
    container_records_merge_by_handle(object_to_handle(container_by_id(b_id)),
                                      object_to_handle(container_by_id(a_id)));
    EXPECT_STREQ(item_get_string2(twice), "depth * 2");
    EXPECT_STREQ(item_get_string2(wide), "2 + 1");
    EXPECT_EQ(external_container_find(container_by_id(b_id), "b.mdl"), nullptr);
    const std::string twice_name = item_get_name(twice);
    saved(b_id, dir.file("b.mdl"));
    unload();

    b_id = restored("b.mdl");
    EXPECT_EQ(text_of(b_id, twice_name.c_str()), "depth * 2");
    double value = 0.0;
    ASSERT_EQ(item_open_reference(b_id, "depth * 2", &value), 0);
    EXPECT_EQ(value, 14.0);
    std::int32_t count = -1;
    char** names = nullptr;
    EXPECT_EQ(container_external_names(b_id, &count, &names), 1);
    EXPECT_EQ(count, 0);
    mem_free(names);
}

TEST_F(ReferenceArchives, ARecordTakesTheNewNameOfARenamedFileAtTheNextCheck) {
    std::uint32_t a_id = 0, b_id = 0;
    persistent_object* a_record = nullptr;
    persistent_object* b_record = nullptr;
    two_models(&a_record, &a_id, &b_record, &b_id);
    persistent_object* depth = container_item_add(b_record, "depth", 7.0, "7");
    set_current_container_raw(a_id);
    (void)reference_item_get_or_create(a_record, "b.mdl", depth);
    persistent_object* twice = nullptr;
    ASSERT_EQ(item_define(a_id, "twice = \"b.mdl\"::depth * 2", &twice), 0);
    saved(a_id, dir.file("a.mdl"));
    saved(b_id, dir.file("b.mdl"));
    unload();

    b_id = restored("b.mdl");
    (void)container_definition_ensure(b_id);
    a_id = restored("a.mdl");
    persistent_object* external = external_container_find(container_by_id(a_id), "b.mdl");
    ASSERT_NE(external, nullptr);
    // b's file is renamed while a is loaded: a's record follows at its next check.
    container_rename(b_id, dir.file("moved.mdl").c_str());
    EXPECT_TRUE(external_container_check(external).empty());
    EXPECT_STREQ(external_container_name(external), "moved.mdl");
    EXPECT_EQ(text_of(a_id, "twice"), "\"moved.mdl\"::depth * 2");
    saved(a_id, dir.file("a.mdl"));
    saved(b_id, dir.file("moved.mdl"));
    unload();

    (void)restored("moved.mdl");
    a_id = restored("a.mdl");
    EXPECT_EQ(text_of(a_id, "twice"), "\"moved.mdl\"::depth * 2");
    double value = 0.0;
    ASSERT_EQ(item_open_reference(a_id, text_of(a_id, "twice").c_str(), &value), 0);
    EXPECT_EQ(value, 14.0);
}

}  // namespace
