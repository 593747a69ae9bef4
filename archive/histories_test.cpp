// Model-file histories: the version relations, the search by halving, the records that readers
// skip, dates past 2038, and the records that saves add, read back from real archives.
#include "archive/histories.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "runtime/log.h"
#include "testsupport/capture.h"

namespace {

using entitydb_test::Model;

// A list of (version, change number) entries, newest first, each at a time of 1.
history_list* list_of(std::initializer_list<std::pair<std::int32_t, std::int32_t>> entries) {
    history_list* list = history_list_create();
    for (const auto& [version, value] : entries) {
        list->entries.push_back({"", "", history_kind_text(1), 1, version, value});
        ++list->count;
    }
    list->capacity = list->count;
    return list;
}

// An object of a class with a version attribute, in no container (its change number is 0).
persistent_object* versioned_object(std::int32_t version) {
    static class_id cls = CLASS_NONE;
    static attr_key key = ATTR_KEY_NONE;
    if (cls == CLASS_NONE) {
        cls = class_define("versioned_test_object", CLASS_NONE, 0);
        key = attr_define(cls, "version", ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    persistent_object* object = object_create(cls);
    attr_int_set(object, key, version);
    return object;
}

TEST(HistoryVersions, TheRelationTableAnswersForEachPairOfVersions) {
    store_init_once();
    // The object's change number 0 finds the oldest entry (version p); its version attribute
    // gives q (raised to p). The newest entry's version 9 lets every v up to 9 be asked.
    struct Case {
        std::int32_t p, attribute, v, relation, answer;
    } const cases[] = {
        {4, 4, 4, 0, 0}, {4, 6, 6, 0, 1},  {4, 6, 5, 0, 3}, {4, 2, 4, 0, 0}, {4, 4, 3, 1, 0},
        {4, 6, 4, 1, 2}, {4, 6, 5, 1, 1},  {4, 6, 7, 1, 3}, {4, 4, 3, 2, 0}, {4, 6, 3, 2, 2},
        {4, 6, 5, 2, 1}, {4, 6, 6, 2, 3},  {4, 4, 5, 3, 0}, {4, 6, 6, 3, 2}, {4, 6, 3, 3, 3},
        {4, 6, 5, 3, 0}, {4, 4, 5, 4, 0},  {4, 6, 7, 4, 2}, {4, 6, 5, 4, 0}, {4, 6, 4, 4, 3},
        {4, 6, 5, 7, 3}, {4, 6, 5, -1, 3},
    };
    for (const Case& c : cases) {
        history_list* list = list_of({{9, 10}, {c.p, 0}});
        std::int32_t p = -1, q = -1;
        EXPECT_EQ(
            history_version_compare(versioned_object(c.attribute), c.v, c.relation, list, &p, &q),
            c.answer)
            << "p " << c.p << " attribute " << c.attribute << " v " << c.v << " relation "
            << c.relation;
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(q, std::max(c.p, c.attribute));
        history_list_free(list);
    }
    // An empty list, and one whose newest version is below the one asked, answer 3.
    history_list* empty = history_list_create();
    history_list* old = list_of({{2, 5}});
    std::int32_t p = 0, q = 0;
    EXPECT_EQ(history_version_compare(versioned_object(1), 1, 0, empty, &p, &q), 3);
    EXPECT_EQ(history_version_compare(versioned_object(1), 3, 0, old, &p, &q), 3);
    history_list_free(empty);
    history_list_free(old);
}

TEST(HistoryVersions, TheSearchTakesTheOldestEntryStillAtTheValue) {
    history_list* empty = history_list_create();
    EXPECT_EQ(history_search(5, empty), 0);
    history_list_free(empty);
    history_list* list = list_of({{7, 40}, {6, 30}, {5, 30}, {4, 20}, {3, 10}, {2, 5}});
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {50, 7}, {40, 7}, {35, 7}, {30, 5}, {25, 5}, {20, 4}, {11, 4}, {10, 3}, {5, 2}, {0, 2}};
    for (const auto& [value, version] : cases)
        EXPECT_EQ(history_search(value, list), version) << "value " << value;
    history_list_free(list);
}

class Histories : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        history_clock_fix(0);
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    // The lines printed while the call runs.
    template <typename Call>
    std::string printed(Call&& call) {
        std::FILE* stream = std::tmpfile();
        message_stream_set(stream);
        call();
        message_stream_set(stderr);
        std::string text = testsupport::stream_text(stream);
        std::fclose(stream);
        return text;
    }

    testsupport::TempDir dir;
};

// Records with a time of 0 are not collected; a time past 2038 is read unsigned and keeps its
// year. Before, the time word was read as a signed 32-bit number: 0xF0000000 printed as 1942.
TEST_F(Histories, RecordsWithoutATimeAreSkippedAndLateDatesKeepTheirYear) {
    const Model model = entitydb_test::model(dir.file("dated.mdl").c_str());
    persistent_object* subject = history_subject(container_root(model.id));
    history_add(subject, {0, 1, 1, 1, "skipped", ""});
    history_add(subject, {0xF0000000u, 2, 2, 1, "model", "user"});
    history_add(subject, {0, 3, 3, 1, "skipped", ""});
    history_list* list = history_list_create();
    history_of_record(model.id, list);
    ASSERT_EQ(history_count(list), 1);
    const char *text_a = nullptr, *text_b = nullptr, *kind = nullptr;
    std::uint32_t time = 0;
    std::int32_t version = 0, value = 0;
    ASSERT_EQ(history_item_get(list, 0, &text_a, &text_b, &time, &version, &value, &kind), 0);
    EXPECT_EQ(time, 0xF0000000u);
    EXPECT_EQ(version, 2);
    EXPECT_STREQ(text_a, "model");
    EXPECT_STREQ(kind, history_kind_text(1));
    EXPECT_EQ(history_item_get(list, 1, &text_a, &text_b, &time, &version, &value, &kind), 1);
    char text[40];
    time_text_b(0xF0000000u, text, sizeof text);
    EXPECT_STREQ(text, "2097-08-05 09:04:00");
    time_text_b(0xFFFFFFFFu, text, sizeof text);
    EXPECT_STREQ(text, "2106-02-07 06:28:15");
    history_list_free(list);

    // A history of skipped records only prints its heading.
    const Model bare = entitydb_test::model(dir.file("bare.mdl").c_str());
    history_add(history_subject(container_root(bare.id)), {0, 1, 1, 1, "skipped", ""});
    const std::string heading = printed([] { history_print("T", nullptr); });
    const std::string skipped = printed([&] { history_print_record("T", bare.id); });
    EXPECT_EQ(skipped, heading);
    EXPECT_EQ(skipped.find("skipped"), std::string::npos);
}

TEST_F(Histories, ListsGrowByFifty) {
    const Model model = entitydb_test::model(dir.file("long.mdl").c_str());
    persistent_object* subject = history_subject(container_root(model.id));
    for (std::int32_t version = 1; version <= 51; ++version)
        history_add(subject,
                    {100u + static_cast<std::uint32_t>(version), version, version, 1, "m", "u"});
    history_list* list = history_list_create();
    history_values_of_record(model.id, list);
    EXPECT_EQ(history_count(list), 51);
    EXPECT_EQ(list->capacity, 100);
    EXPECT_EQ(list->entries[0].version, 51);  // newest first
    EXPECT_TRUE(list->entries[0].text_a.empty());
    history_list_free(list);
}

// Each save adds a record to the model's history; the records travel in the archive.
TEST_F(Histories, AModelSavedTwiceAndRestoredListsBothSaves) {
    const Model model = entitydb_test::model(dir.file("twice.mdl").c_str());
    set_current_container_raw(model.id);
    entitydb_test::make(model, 5);
    std::int32_t status = -1;
    history_clock_fix(0x80000000u);
    ASSERT_EQ(archive_save_as(model.id, dir.file("first.mdl").c_str(), &status), 0);
    entitydb_test::make(model, 4);
    history_clock_fix(0x80000100u);
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(model.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);

    history_list* history = history_list_create();
    history_of_record(restored, history);
    ASSERT_EQ(history_count(history), 2);
    EXPECT_EQ(history->entries[0].version, 2);
    EXPECT_EQ(history->entries[0].time, 0x80000100u);
    EXPECT_EQ(history->entries[1].version, 1);
    EXPECT_EQ(history->entries[1].time, 0x80000000u);
    // An entity of the restored model, unchanged since the second save, has its version.
    const entity_tag container =
        object_word(model_file_record_of(restored), MODEL_FILE_ENTITY_CONTAINER);
    const Model copy = {restored, container, container_object_of(container)};
    const std::vector<entity_tag> entities = container_test::ring(copy, 4);
    ASSERT_EQ(entities.size(), 1u);
    std::int32_t value = -1, maximum = -1;
    entity_version_max(entities[0], &value, &maximum);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(maximum, 2);
    char* text = nullptr;
    history_text(history, '|', &text);
    EXPECT_NE(std::string(text).find("2038-01-19 03:14:08"), std::string::npos) << text;
    mem_free(text);
    const std::string printout = printed([&] { container_history_print(restored); });
    EXPECT_NE(printout.find("HISTORY_RECORD"), std::string::npos);
    history_list_free(history);
}

}  // namespace
