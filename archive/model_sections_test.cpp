// The sections of the object-database services in a saved model file: the model record with its
// nodes, items, links and parameter table, and the container record with its named parameters,
// saved by the archive writer and restored by the archive reader; the same model gives the same
// bytes; cut and damaged sections are refused with a code and leave the store as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "testsupport/files.h"

using archive_testing::store_state;
using archive_testing::StoreState;

namespace {

class ModelSections : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        startup_object_services();
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    // A model of the directory's file with two entities, a model record holding two nodes (one a
    // group head), two numbered items with values, a one-ended link on the second node, and a
    // container record with three named parameters (one locked).
    std::uint32_t model_with_records(const char* base) {
        const entitydb_test::Model made = entitydb_test::model(dir.file(base).c_str());
        set_current_container_raw(made.id);
        entitydb_test::make(made, 5);
        entitydb_test::make(made, 4);
        (void)model_file_record_create(made.id);
        const std::uint32_t record_handle = model_record_create(made.id, nullptr);
        model_record_link(record_handle);
        persistent_object* model = model_record_of_handle(record_handle);
        session_current_model_set(model);
        persistent_object* nodes[2] = {};
        for (std::int32_t k = 0; k < 2; ++k) {
            node_create_in_model(model, &nodes[k]);
            object_word_set(nodes[k], NODE_ORDER_KEY, static_cast<std::uint32_t>(k + 1));
        }
        node_type_name_set(nodes[0], type_name_t4.text);
        node_type_name_set(nodes[1], type_name_t2.text);
        object_word_set(model, MODEL_RECORD_NEXT_KEY, 3);
        for (const double value : {2.5, -7.25}) {
            persistent_object* item = numbered_item_create_valued();
            std::uint32_t words[2] = {};
            std::memcpy(words, &value, sizeof value);
            numbered_item_value_set(item, words[0], words[1]);
        }
        persistent_object* link = model_item_create(link_one_ended_class());
        object_word_set(link, LINK_END_NODE, object_id(nodes[1]));
        object_word_set(link, LINK_INDEX, 3);
        // The model lists the link.
        std::uint32_t cell = 0;
        object_list_append(link, &cell);
        object_word_set(model, MODEL_RECORD_ONE_ENDED, cell);
        persistent_object* record = store_handle_object(container_record_create(made.id, nullptr));
        (void)container_item_add(record, "width", 12.5, nullptr);
        (void)container_item_add(record, "depth", 25.0, "width * 2");
        EXPECT_EQ(item_lock_set(container_item_add(record, "d10", 1e-3, nullptr), 1), 0);
        // A parameter table of two rows, kept with the model by the save.
        const std::int32_t mode = PARAMETER_MODE_TABLES_SAVED;
        parameter_mode_set(&mode);
        parameter_table_clear();
        parameter_table_name_set(0, "depth");
        EXPECT_TRUE(parameter_table_label_set(0, "Depth"));
        parameter_table_name_set(1, "width");
        EXPECT_TRUE(parameter_table_label_set(1, "Width"));
        (void)parameter_table_mode_put(3);
        parameter_table_save();
        parameter_table_clear();
        (void)parameter_table_mode_put(0);
        return made.id;
    }

    static persistent_object* model_record_of(std::uint32_t model) {
        return store_handle_object(
            object_word(model_file_record_of(model), MODEL_FILE_MODEL_RECORD));
    }

    // The model's one-ended link.
    static persistent_object* link_of(const persistent_object* model) {
        for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_ITEMS));
             item != nullptr; item = object_at(object_word(item, ITEM_NEXT)))
            if (class_is_a(item->class_id, link_one_ended_class()) != 0) return item;
        return nullptr;
    }

    // The bytes of the sections of kinds 3 and 4 in a saved file: from their directory entries,
    // the count word and that many bytes; and the positions of their count words.
    struct Sections {
        std::string records, containers;
        std::size_t records_at = 0, containers_at = 0;
    };
    static Sections sections_of(const std::string& path) {
        const std::string bytes = testsupport::read_file(path);
        Sections found;
        for (const archive_testing::Entry& entry : archive_testing::directory_of(path)) {
            if (entry.kind != 3 && entry.kind != 4) continue;
            const std::size_t at = entry.position;
            std::uint32_t count = 0;
            std::memcpy(&count, bytes.data() + at, 4);
            (entry.kind == 3 ? found.records : found.containers) = bytes.substr(at + 4, count);
            (entry.kind == 3 ? found.records_at : found.containers_at) = at;
        }
        return found;
    }

    testsupport::TempDir dir{"sections."};
};

TEST_F(ModelSections, ASavedModelComesBackWithItsRecordsAndParameters) {
    const std::uint32_t source = model_with_records("records.mdl");
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(source, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);

    persistent_object* model = model_record_of(restored);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model, model_record_of(source));
    EXPECT_EQ(object_word(model, MODEL_RECORD_NUMBER), restored);
    EXPECT_EQ(object_word(model, MODEL_RECORD_NEXT_KEY), 3u);
    // The nodes in their ring, with their keys and type names.
    persistent_object* first = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
    ASSERT_NE(first, nullptr);
    persistent_object* second = object_at(object_word(first, MODEL_NODE_NEXT));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(object_word(second, MODEL_NODE_NEXT), 0u);
    EXPECT_EQ(object_at(object_word(first, MODEL_NODE_PREVIOUS)), second);
    EXPECT_EQ(object_at(object_word(second, MODEL_NODE_PREVIOUS)), first);
    EXPECT_STREQ(node_type_name_get(first), type_name_t4.text);
    EXPECT_STREQ(node_type_name_get(second), type_name_t2.text);
    EXPECT_EQ(object_word(second, NODE_ORDER_KEY), 2u);
    EXPECT_EQ(object_owner(second), model);
    // The numbered items and their values, newest first.
    std::vector<double> values;
    for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_NUMBERED));
         item != nullptr; item = object_at(object_word(item, ITEM_NEXT)))
        values.push_back(object_double(item, NUMBERED_VALUE));
    EXPECT_EQ(values, (std::vector<double>{-7.25, 2.5}));
    // The link names the restored node, its empty slot none again.
    persistent_object* link = link_of(model);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(object_at(object_word(link, LINK_END_NODE)), second);
    EXPECT_EQ(object_word(link, LINK_ONE_SLOT), 0u);
    EXPECT_EQ(object_word(link, LINK_INDEX), 3u);
    // The model's list comes back with what it held.
    persistent_object* links = object_at(object_word(model, MODEL_RECORD_ONE_ENDED));
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(object_list_at(links, 0), link);
    EXPECT_EQ(object_word(links, LIST_HEAD_COUNT), 1u);
    // The source keeps its own slot.
    EXPECT_EQ(object_word(link_of(model_record_of(source)), LINK_ONE_SLOT), 0u);

    // The parameters, by name, with their values, texts, numbers and flags.
    persistent_object* record = container_by_id(restored);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(container_id_of_record(record), restored);
    EXPECT_EQ(container_registry_newest(), record);
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items_sorted(restored, 1, &count, &items);
    ASSERT_EQ(count, 3);
    const char* names[] = {"width", "depth", "d10"};
    const char* texts[] = {"12.5", "width * 2", "0.001"};
    const double expected[] = {12.5, 25.0, 1e-3};
    for (std::int32_t at = 0; at < count; ++at) {
        EXPECT_STREQ(item_get_name(items[at]), names[at]);
        EXPECT_STREQ(item_get_string2(items[at]), texts[at]);
        EXPECT_EQ(object_double(items[at], ITEM_VALUE), expected[at]);
        EXPECT_EQ(object_word(items[at], ITEM_NUMBER), static_cast<std::uint32_t>(at));
        EXPECT_EQ(item_find(record, names[at]), items[at]);
    }
    mem_free(items);
    EXPECT_NE(item_lock_get(item_find(record, "d10")), 0);
    EXPECT_EQ(item_lock_get(item_find(record, "width")), 0);
    EXPECT_EQ(container_item_counter(record), 3);
    EXPECT_EQ(container_upgrade_stage(record), CONTAINER_UPGRADE_DONE);
    // The parameter table was loaded with the model's records.
    const char* name = nullptr;
    ASSERT_EQ(parameter_table_name_get(0, &name), 1);
    EXPECT_STREQ(name, "depth");
    EXPECT_STREQ(parameter_table_label_get(0), "Depth");
    ASSERT_EQ(parameter_table_name_get(1, &name), 1);
    EXPECT_STREQ(name, "width");
    EXPECT_EQ(parameter_table_name_get(2, &name), 0);
    std::int32_t mode = -1;
    parameter_table_mode_get(&mode);
    EXPECT_EQ(mode, 3);
}

TEST_F(ModelSections, TheListsOfANodeComeBackWithWhatTheyHeld) {
    const std::uint32_t source = model_with_records("node_lists.mdl");
    persistent_object* model = model_record_of(source);
    persistent_object* first = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
    persistent_object* second = object_at(object_word(first, MODEL_NODE_NEXT));
    persistent_object* link = link_of(model);
    // Each cell of the first node holds a list of its own: the link, then the second node and
    // the first node in turns, so a cell read back from another cell's list shows.
    const std::int32_t cells[] = {MODEL_NODE_CHILDREN, MODEL_NODE_TWO_ENDED, MODEL_NODE_INSTANCES,
                                  MODEL_NODE_PARENTS,  MODEL_NODE_RELATIONS, MODEL_NODE_REFERRERS};
    persistent_object* members[] = {link, second, first, second, link, first};
    for (std::size_t at = 0; at < std::size(cells); ++at) {
        std::uint32_t cell = 0;
        object_list_append(members[at], &cell);
        if (at % 2 == 1) object_list_append(members[at - 1], &cell);
        object_word_set(first, cells[at], cell);
    }
    // The second node's referrers name the first node.
    std::uint32_t referrers = 0;
    object_list_append(first, &referrers);
    object_word_set(second, MODEL_NODE_REFERRERS, referrers);

    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(source, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    persistent_object* copy = model_record_of(restored);
    persistent_object* first_back = object_at(object_word(copy, MODEL_RECORD_FIRST_NODE));
    ASSERT_NE(first_back, nullptr);
    persistent_object* second_back = object_at(object_word(first_back, MODEL_NODE_NEXT));
    persistent_object* link_back = link_of(copy);
    ASSERT_NE(second_back, nullptr);
    ASSERT_NE(link_back, nullptr);
    persistent_object* members_back[] = {link_back,   second_back, first_back,
                                         second_back, link_back,   first_back};
    for (std::size_t at = 0; at < std::size(cells); ++at) {
        SCOPED_TRACE(cells[at]);
        persistent_object* head = object_at(object_word(first_back, cells[at]));
        ASSERT_NE(head, nullptr);
        EXPECT_NE(head, object_at(object_word(first, cells[at])));
        const std::uint32_t count = at % 2 == 1 ? 2u : 1u;
        ASSERT_EQ(object_word(head, LIST_HEAD_COUNT), count);
        EXPECT_EQ(object_list_at(head, 0), members_back[at]);
        if (count == 2) {
            EXPECT_EQ(object_list_at(head, 1), members_back[at - 1]);
        }
        EXPECT_EQ(object_owner(head), copy);
    }
    persistent_object* head = object_at(object_word(second_back, MODEL_NODE_REFERRERS));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(object_list_at(head, 0), first_back);
    // The source's lists are its own still.
    EXPECT_EQ(object_list_at(object_at(object_word(first, MODEL_NODE_CHILDREN)), 0), link);
}

TEST_F(ModelSections, TwoSavesOfOneModelWriteTheSameSections) {
    const std::uint32_t model = model_with_records("twice.mdl");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model, dir.file("first.mdl").c_str(), &status), 0);
    ASSERT_EQ(archive_save_as(model, dir.file("second.mdl").c_str(), &status), 0);
    const Sections first = sections_of(dir.file("first.mdl"));
    const Sections second = sections_of(dir.file("second.mdl"));
    EXPECT_FALSE(first.records.empty());
    EXPECT_FALSE(first.containers.empty());
    EXPECT_EQ(first.records, second.records);
    EXPECT_EQ(first.containers, second.containers);
}

// A model without nodes, items or parameters writes both sections empty, as before they held
// anything, and restores with an empty model record.
TEST_F(ModelSections, AModelWithoutRecordsWritesEmptySections) {
    const entitydb_test::Model made = entitydb_test::model(dir.file("plain.mdl").c_str());
    entitydb_test::make(made, 5);
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(made.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u);
    archive_result_clear(&list);
    const Sections saved = sections_of(dir.file("saved.mdl"));
    EXPECT_TRUE(saved.records.empty());
    EXPECT_TRUE(saved.containers.empty());
    persistent_object* model = model_record_of(restored);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(object_word(model, MODEL_RECORD_FIRST_NODE), 0u);
    EXPECT_EQ(container_by_id(restored), nullptr);
}

// Every cut of either section (its count word made smaller, the bytes after it left in place) and
// seeded damage of its bytes are refused with a code, and the store holds what it held before the
// restore.
TEST_F(ModelSections, CutAndDamagedSectionsAreRefusedAndLeaveNothing) {
    const std::uint32_t model = model_with_records("damaged.mdl");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model, dir.file("good.mdl").c_str(), &status), 0);
    const std::string good = testsupport::read_file(dir.file("good.mdl"));
    std::int32_t files = 0;
    const auto refused = [&](const std::string& variant, const std::string& what) {
        const std::string path = dir.file("variant" + std::to_string(++files) + ".mdl");
        testsupport::write_file(path, variant);
        const StoreState before = store_state();
        archive_result_list result = {};
        const std::uint32_t restored = archive_run_guarded(path.c_str(), RESTORE_FULL, &result);
        EXPECT_EQ(restored, 0u) << what;
        EXPECT_GE(result.count, 1) << what;
        EXPECT_NE(result.count > 0 ? result.codes[0] : 0, 0) << what;
        EXPECT_TRUE(store_state() == before) << what;
        archive_result_clear(&result);
    };
    std::mt19937 random(82);
    const Sections sections = sections_of(dir.file("good.mdl"));
    for (const std::uint32_t kind : {3u, 4u}) {
        const std::size_t at = kind == 3 ? sections.records_at : sections.containers_at;
        const std::string& section = kind == 3 ? sections.records : sections.containers;
        ASSERT_FALSE(section.empty());
        // Every length short of the whole but none (an empty section is a model without records):
        // near the ends byte by byte, between them every 7th.
        for (std::uint32_t length = 1; length < section.size(); ++length) {
            if (length > 48 && length + 16 < section.size() && length % 7 != 0) continue;
            std::string variant = good;
            std::memcpy(variant.data() + at, &length, 4);
            refused(variant,
                    "section " + std::to_string(kind) + " cut to " + std::to_string(length));
        }
        for (std::int32_t n = 0; n < 40; ++n) {
            std::string variant = good;
            const std::size_t byte = at + 4 + random() % section.size();
            variant[byte] = static_cast<char>(variant[byte] ^ (1u << (random() % 8)));
            refused(variant, "section " + std::to_string(kind) + " damaged at " +
                                 std::to_string(byte - at - 4));
        }
    }
}

}  // namespace
