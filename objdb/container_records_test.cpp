// Container records as whole objects: the names of the containers a container refers to, and a
// loaded container renamed. Reading and saving records through real archives is in
// archive/model_sections_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entitydb/names.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"

namespace {

// Checks that a container lists the names held by its external records, and that a loaded
// container, once renamed, is found under its new name alone. Before each test the fixture starts
// the model data and then the object services. Its helpers make a container together with its
// record, and turn the allocated array of external names into strings.
class ContainerRecords : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
    }
    static persistent_object* container_named(const char* name) {
        const std::uint32_t id = container_create(name, nullptr);
        return store_handle_object(container_record_create(id, nullptr));
    }
    // The caller owns both the strings and the array, so each name is copied and then freed, and
    // the array goes last.
    static std::vector<std::string> external_names(std::uint32_t id, std::int32_t* answer) {
        std::int32_t count = -1;
        char** names = nullptr;
        *answer = container_external_names(id, &count, &names);
        std::vector<std::string> out;
        for (std::int32_t at = 0; at < count; ++at) {
            out.emplace_back(names[at]);
            mem_free(names[at]);
        }
        mem_free(names);
        return out;
    }
};

TEST_F(ContainerRecords, ExternalNamesAreThoseOfTheRecordsExternalRecords) {
    // A container without a record answers 0 and no names.
    const std::uint32_t bare = container_create("bare.mdl", nullptr);
    std::int32_t answer = -1;
    EXPECT_TRUE(external_names(bare, &answer).empty());
    EXPECT_EQ(answer, 0);

    persistent_object* record = container_named("here.mdl");
    const std::uint32_t id = container_id_of_record(record);
    // With a record but no external records the answer is 1 and the list is empty, which sets this
    // case apart from a container without a record.
    EXPECT_TRUE(external_names(id, &answer).empty());
    EXPECT_EQ(answer, 1);
    persistent_object* set = objdb_inner::word_object(record, CONTAINER_RECORD_EXTERNALS);
    for (const char* name : {"there.mdl", "\"far away.mdl\""}) {
        persistent_object* external = object_create(external_container_record_class());
        object_owner_set(external, record);
        external_container_name_set(external, name);
        (void)objset_insert(set, external);
    }
    std::vector<std::string> names = external_names(id, &answer);
    EXPECT_EQ(answer, 1);
    // The test relies on no order in the set, so the names are sorted first; the quote character
    // sorts before the letter t.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\"far away.mdl\"", "there.mdl"}));
}

TEST_F(ContainerRecords, ARenamedContainerIsFoundByItsNewNameOnly) {
    const std::uint32_t id = container_create("old.mdl", nullptr);
    name_object* root_name = name_object_create(0, "old.mdl");
    const std::uint32_t handle = container_record_create(id, root_name);
    persistent_object* record = store_handle_object(handle);
    (void)container_item_add(record, "width", 2.0, nullptr);

    // The store's name, the root name object and the lookup of the item must all follow the
    // rename, so each of them is checked below.
    container_rename(handle, "new.mdl", "old.mdl", "new.mdl");

    EXPECT_EQ(container_id_by_name("new.mdl"), id);
    EXPECT_EQ(container_id_by_name("old.mdl"), 0u);
    EXPECT_STREQ(name_object_text(root_name), "new.mdl");
    EXPECT_EQ(item_find_by_id_handle(container_id_by_name("new.mdl"), "width"),
              object_to_handle(item_find(record, "width")));
}

}  // namespace
