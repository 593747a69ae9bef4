// Saving models: the file the writer lays out (read back with the archive's own readers), the
// safe replacement of the previous file when a save fails at any write, the save list and its
// status, the entries around a save and their refusals.
#include "archive/archive_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "objdb/objdb.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "runtime/shims.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::make;
using entitydb_test::Model;

using archive_testing::directory_of;
using archive_testing::Entry;
using archive_testing::kinds_of;

class ArchiveSave : public testing::Test {
protected:
    void SetUp() override { archive_testing::session_test_start(); }
    void TearDown() override { archive_testing::session_models_unload(); }

    // A model named by a file of the test's directory, with three entities of two types.
    Model model_with_entities(const char* base) {
        const Model made = entitydb_test::model(dir.file(base).c_str());
        set_current_container_raw(made.id);
        make(made, 5);
        make(made, 5);
        make(made, 4);
        return made;
    }

    // The names in the test's directory: a failed save leaves no temporary file there.
    std::vector<std::string> files_in_directory() {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(dir.path()))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir dir{"save."};
};

// A saved file is read back by the archive's readers: the header of the current version with the
// model's name, a table directory sorted by position whose sections each follow the marker, the
// end unit last; the kernel-data section (kind 2) only for a model with kernel data.
TEST_F(ArchiveSave, TheFileHoldsEachSectionBehindItsMarker) {
    struct Case {
        bool kernel_data;
        std::vector<std::uint32_t> kinds;
        // The whole container at once; kernel data first, their node attributes naming node
        // places.
        std::int32_t section_word;
    };
    const Case cases[] = {{false, {1, 3, 4, 6, 5}, 4}, {true, {1, 2, 3, 4, 6, 5}, 14}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.kernel_data ? "with kernel data" : "without kernel data");
        const std::string base = row.kernel_data ? "body.mdl" : "plain.mdl";
        const Model model = model_with_entities(("new-" + base).c_str());
        if (row.kernel_data) {
            std::int32_t body = 0, error = -1;
            kernel_entry_061(&body, &error);
            ASSERT_EQ(error, 0);
            kernel_model_data_set(model.id, body);
        }
        const std::string path = dir.file(base);
        std::int32_t status = -1;
        EXPECT_EQ(archive_save_as(model.id, path.c_str(), &status), 0);
        EXPECT_EQ(status, 0);
        EXPECT_STREQ(container_name_peek(model.id), path.c_str());

        const std::string bytes = testsupport::read_file(path);
        ASSERT_GT(bytes.size(), 600u);
        EXPECT_EQ(std::string(bytes.data() + ARCHIVE_AT_MODEL_NAME), base);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\xff\xff", 2));
        EXPECT_EQ(bytes[ARCHIVE_AT_SECTION_WORD], row.section_word);
        const std::vector<Entry> entries = directory_of(path);
        EXPECT_EQ(kinds_of(entries), row.kinds);
        for (std::size_t at = 0; at < entries.size(); ++at) {
            EXPECT_EQ(entries[at].owner, 0u);
            EXPECT_EQ(bytes.substr(entries[at].position - 4, 4),
                      std::string("\xC0\xD1\xF1\xED", 4));
            if (at > 0) {
                EXPECT_GT(entries[at].position, entries[at - 1].position);
            }
        }
        // The model-file record took the new directory: the next save copies from it.
        persistent_object* record = model_file_record_of(model.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(attr_array_count(record, model_file_directory_key()),
                  static_cast<std::int32_t>(entries.size()));
        const persistent_object* kernel_entry = archive_entry_of_kind(record, SECTION_KERNEL);
        EXPECT_EQ(kernel_entry != nullptr, row.kernel_data);
    }
}

// The sections hold what the store and the kernel wrote: the entity container read back from
// section 1 has the model's entities, and the body comes back from section 2.
TEST_F(ArchiveSave, SectionsReadBackIntoContainersAndBodies) {
    const Model model = model_with_entities("part.mdl");
    std::int32_t body = 0, error = -1;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, 0);
    kernel_model_data_set(model.id, body);
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, dir.file("part.mdl").c_str(), &status), 0);
    const std::vector<Entry> entries = directory_of(dir.file("part.mdl"));
    ASSERT_EQ(kinds_of(entries)[0], 1u);
    ASSERT_EQ(kinds_of(entries)[1], 2u);

    file_record* file = open_binary_file(dir.file("part.mdl").c_str(), 0);
    ASSERT_NE(file, nullptr);
    const std::string copy_name = dir.file("copy.mdl");
    entity_tag copy = 0;
    kernel_tag bodies = 0;
    const bool read = guard_jump([&] {
        file_seek_checked(file, static_cast<std::int32_t>(entries[0].position));
        copy = container_load(copy_name.c_str());
        file_seek_checked(file, static_cast<std::int32_t>(entries[1].position));
        const std::int32_t key = 0;
        const archive_kernel_streams through_archive;  // as the archive's restore reads it
        EXPECT_EQ(kernel_section_read(file, &key, &bodies), KERNEL_OK);
    });
    EXPECT_TRUE(read) << "code " << last_error_code();
    (void)close_binary_file_abandon(file);
    const Model loaded = {container_by_name(copy_name.c_str()), copy, container_object_of(copy)};
    EXPECT_EQ(container_test::ring(loaded, 5).size(), 2u);
    EXPECT_EQ(container_test::ring(loaded, 4).size(), 1u);
    std::int32_t count = 0;
    kernel_list_length(&bodies, &count, &error);
    EXPECT_EQ(count, 1);
}

// A save that fails at any write of the file layer (the disk full at that point) leaves the file
// saved before byte for byte and no temporary file; the model is flagged so that a second save is
// refused until the status is taken, and the save that finally runs through replaces the file. Each
// write is failed in turn until the save completes.
TEST_F(ArchiveSave, AFailedSaveLeavesThePreviousFileAsItWas) {
    const Model model = model_with_entities("kept.mdl");
    const std::string path = dir.file("kept.mdl");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, path.c_str(), &status), 0);
    const std::string before = testsupport::read_file(path);
    const std::vector<std::string> names_before = files_in_directory();
    make(model, 5);  // the next save writes more

    constexpr std::int32_t BYTES = 1200, SHORTS = 1203, INTS = 1204;
    for (const std::int32_t operation : {BYTES, SHORTS, INTS}) {
        std::int32_t failures = 0;
        for (std::int32_t call = 1; call < 200; ++call) {
            SCOPED_TRACE("operation " + std::to_string(operation) + " call " +
                         std::to_string(call));
            archive_save_list list{};
            file_fault_arm(operation, call);
            const message_code code = archive_save_model(1, model.id, nullptr, &list, 1);
            file_fault_arm(0, 0);
            if (code == 0) {
                EXPECT_EQ(list.count, 0);
                (void)archive_save_list_status(&list, model.id, 1);
                break;
            }
            ++failures;
            EXPECT_EQ(testsupport::read_file(path), before);
            EXPECT_EQ(files_in_directory(), names_before);
            EXPECT_STREQ(container_name_peek(model.id), path.c_str());
            ASSERT_EQ(list.count, 1);
            EXPECT_EQ(list.codes[0], code);
            EXPECT_NE(model_file_record_of(model.id), nullptr);
            EXPECT_EQ(archive_save_model(1, model.id, nullptr, &list, 1), SAVE_AFTER_FAILURE);
            // The status clears the flag: the same save may be tried again.
            EXPECT_NE(archive_save_list_status(&list, model.id, 1), 0);
        }
        EXPECT_GT(failures, 0);
        testsupport::write_file(path, before);  // what the next operation's saves must keep
    }
    // The last save ran through: the file is another, the directory holds no leftovers.
    archive_save_list list{};
    EXPECT_EQ(archive_save_model(1, model.id, nullptr, &list, 1), 0);
    EXPECT_NE(testsupport::read_file(path), before);
    EXPECT_EQ(files_in_directory(), names_before);
    (void)archive_save_list_status(&list, model.id, 1);
}

// The day stamp of a saved file's header (0 when none).
std::uint32_t saved_day_of(const std::string& path) {
    file_record* file = open_binary_file(path.c_str(), 0);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return 0;
    std::uint32_t day = 0;
    EXPECT_TRUE(guard_jump([&] {
        archive_header* header = archive_header_read(file);
        const auto unit = [&](std::int32_t at) {
            return static_cast<std::uint32_t>(archive_header_unit(header, at)) & 0xffffu;
        };
        day = unit(ARCHIVE_AT_SAVE_DAY) << 16 | unit(ARCHIVE_AT_SAVE_DAY + 2);
        mem_free(header);
    }));
    (void)close_binary_file_abandon(file);
    return day;
}

// A save into a file of another base name stamps the model with the day; a save into its own file
// does not, and a save that fails leaves the stamp and the name as they were. No save leaves its
// checkpoint mark behind.
TEST_F(ArchiveSave, AFileOfAnotherNameStampsTheDay) {
    const Model model = model_with_entities("new-dated.mdl");
    const std::int32_t marks = checkpoint_count_tag(1);
    std::int32_t today[2] = {};
    day_number_today(today);
    const std::string path = dir.file("dated.mdl");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, path.c_str(), &status), 0);
    EXPECT_EQ(saved_day_of(path), static_cast<std::uint32_t>(today[0]));
    EXPECT_EQ(checkpoint_count_tag(1), marks);

    persistent_object* record = model_file_record_of(model.id);
    model_file_header_unit_set(record, ARCHIVE_AT_SAVE_DAY / 2, 0);
    model_file_header_unit_set(record, ARCHIVE_AT_SAVE_DAY / 2 + 1, 7);
    archive_save_list list{};
    ASSERT_EQ(archive_save_model(1, model.id, nullptr, &list, 1), 0);
    EXPECT_EQ(saved_day_of(path), 7u) << "the model's own file keeps its day";

    const std::string nowhere = dir.file("missing") + "/other.mdl";
    EXPECT_NE(archive_save_model(1, model.id, nowhere.c_str(), &list, 1), 0);
    (void)archive_save_list_status(&list, model.id, 1);
    EXPECT_STREQ(container_name_peek(model.id), path.c_str());
    EXPECT_EQ(model_file_header_unit(record, ARCHIVE_AT_SAVE_DAY / 2 + 1), 7);
    EXPECT_EQ(model_file_header_unit(record, ARCHIVE_AT_SAVE_DAY / 2), 0);
    EXPECT_EQ(checkpoint_count_tag(1), marks);
}

// A file that another program rewrote since the model was saved is not overwritten by a plain
// save (641059); a save with events suppressed does not look.
TEST_F(ArchiveSave, AFileChangedOnDiskIsNotOverwritten) {
    const Model model = model_with_entities("shared.mdl");
    const std::string path = dir.file("shared.mdl");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, path.c_str(), &status), 0);
    archive_save_list list{};
    ASSERT_EQ(archive_save_plain(model.id, &list), 0);  // keeps the stamp of what it wrote
    const std::string theirs = "LABL01 another program's file";
    testsupport::write_file(path, theirs);
    EXPECT_EQ(archive_save_plain(model.id, &list), ARCHIVE_FILE_CHANGED);
    EXPECT_EQ(testsupport::read_file(path), theirs);
    EXPECT_EQ(archive_save_list_status(&list, model.id, 1), ARCHIVE_FILE_CHANGED);
    EXPECT_EQ(archive_save_as(model.id, path.c_str(), &status), 0);
    EXPECT_NE(testsupport::read_file(path), theirs);
}

// A replaced file keeps its mode; a name that is a link writes the file it leads to.
TEST_F(ArchiveSave, AReplacedFileKeepsItsModeAndALinkItsTarget) {
    const Model model = model_with_entities("moded.mdl");
    const std::string path = dir.file("moded.mdl");
    testsupport::write_file(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, path.c_str(), &status), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const std::string link = dir.file("link.mdl");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    const Model other = model_with_entities("other.mdl");
    ASSERT_EQ(archive_save_as(other.id, link.c_str(), &status), 0);
    struct stat link_info {};
    ASSERT_EQ(lstat(link.c_str(), &link_info), 0);
    EXPECT_TRUE(S_ISLNK(link_info.st_mode));
    EXPECT_EQ(testsupport::read_file(link), testsupport::read_file(path));
}

// The external check runs only when its switch is set; a finding stops the save unless the
// check callback lets it go on, and with the quiet word the findings 580132 and 580133 are only
// shown.
TEST_F(ArchiveSave, TheExternalCheckStopsASaveUnlessItsCallbackLetsItGoOn) {
    struct Case {
        const char* switch_value;  // null: the switch is not set
        message_code finding;
        std::uint8_t callback_answer;  // 2: no callback
        bool saved;
    };
    const Case cases[] = {
        {nullptr, 580140, 2, true}, {"on", 0, 2, true},         {"on", 580140, 2, false},
        {"on", 580140, 0, false},   {"on", 580140, 1, true},    {"on", 580132, 2, false},
        {"quiet", 580132, 2, true}, {"quiet", 580133, 2, true}, {"quiet", 580140, 2, false},
    };
    static message_code finding = 0;
    static std::uint8_t answer = 0;
    store_save_check_set([](std::uint32_t, const char*) { return finding; });
    std::int32_t row_index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE("row " + std::to_string(row_index));
        const std::string name = "checked" + std::to_string(row_index++) + ".mdl";
        const Model model = model_with_entities(name.c_str());
        if (row.switch_value != nullptr)
            setenv(SAVE_CHECK_SWITCH, row.switch_value, 1);
        else
            unsetenv(SAVE_CHECK_SWITCH);
        finding = row.finding;
        answer = row.callback_answer;
        const archive_save_check_fn callback = [](std::uint32_t, const char*, message_code) {
            return answer;
        };
        archive_save_check_set(row.callback_answer == 2 ? nullptr : callback);
        archive_save_list list{};
        const message_code code = archive_save_plain(model.id, &list);
        EXPECT_EQ(code == 0, row.saved);
        EXPECT_EQ(!testsupport::read_file(dir.file(name)).empty(), row.saved);
        EXPECT_EQ(archive_save_list_status(&list, model.id, 1), row.saved ? 0 : SAVE_FAILED);
    }
    unsetenv(SAVE_CHECK_SWITCH);
    store_save_check_set(nullptr);
    archive_save_check_set(nullptr);
}

// ---- The save list -----------------------------------------------------------------------------

// Entries: a (key, model) pair once, 641063 not behind another entry, 641057 taking the code of
// an entry of its model, the arrays growing past their first eight.
TEST(ArchiveSaveList, EntriesAreAddedOnceAndGrow) {
    mem_messages_register();
    archive_save_list list{};
    EXPECT_EQ(archive_save_list_add(1, 7, SAVE_FAILED, &list), SAVE_FAILED);
    EXPECT_EQ(archive_save_list_add(1, 7, 640005, &list), 640005);  // same pair: not added
    EXPECT_EQ(archive_save_list_add(2, 8, SAVE_FAILED, &list), SAVE_FAILED);  // not behind one
    EXPECT_EQ(archive_save_list_add(3, 7, SAVE_AFTER_FAILURE, &list), SAVE_FAILED);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.codes[1], SAVE_FAILED);
    for (std::int32_t key = 10; key < 30; ++key)
        (void)archive_save_list_add(key, static_cast<std::uint32_t>(key), 640001, &list);
    ASSERT_EQ(list.count, 22);
    EXPECT_EQ(list.capacity, 32);
    EXPECT_EQ(list.keys[21], 29);
    EXPECT_EQ(list.models[2], 10u);
    (void)archive_save_list_status(&list, 0, 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.keys, nullptr);
}

TEST(ArchiveSaveList, StatusComesFromTheFirstEntryThatIsNoRefusal) {
    archive_testing::model_files_test_start();
    struct Case {
        std::vector<std::pair<std::uint32_t, message_code>> entries;
        std::uint32_t model;
        std::int32_t status;
    };
    const Case cases[] = {
        {{}, 7, 0},
        {{{7, SAVE_REFUSED}}, 7, SAVE_STATUS_REFUSED},
        {{{7, SAVE_REFUSED}}, 8, 0},
        {{{7, SAVE_REFUSED}}, 0, SAVE_STATUS_REFUSED},
        {{{7, SAVE_REFUSED}, {8, 640005}}, 7, -5},  // a file-layer status comes back as itself
        {{{7, SAVE_REFUSED}, {8, ARCHIVE_FILE_CHANGED}, {9, 640005}}, 7, ARCHIVE_FILE_CHANGED},
    };
    static std::int32_t hook_calls = 0;
    archive_save_hook_set([](const archive_save_list*) { ++hook_calls; });
    std::int32_t row_index = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE("row " + std::to_string(row_index++));
        archive_save_list list{};
        std::int32_t key = 0;
        for (const auto& [model, code] : row.entries)
            (void)archive_save_list_add(++key, model, code, &list);
        EXPECT_EQ(archive_save_list_status(&list, row.model, 1), row.status);
    }
    EXPECT_EQ(hook_calls, 6);
    archive_save_hook_set(nullptr);
}

// ---- Entries and their refusals ----------------------------------------------------------------

TEST_F(ArchiveSave, SaveAllSavesTheModifiedModelsOrSaysNothingWasSaved) {
    archive_save_list list{};
    EXPECT_EQ(archive_save_all(&list), SAVE_NOTHING);
    (void)archive_save_list_status(&list, 0, 1);

    const Model model = model_with_entities("all.mdl");
    container_mark_modified(model.id);
    EXPECT_EQ(archive_save_all(nullptr), 0);
    EXPECT_FALSE(testsupport::read_file(dir.file("all.mdl")).empty());
    EXPECT_EQ(container_is_modified(model.id), 0);
    EXPECT_EQ(archive_save_all(nullptr), SAVE_NOTHING);
}

// The events of a plain save and of a save under a new name, and of a failed save.
TEST_F(ArchiveSave, EventsTellSavingSavedAndFailure) {
    static std::vector<std::string> heard;
    static std::string names;
    const auto listen = [](const char* channel) {
        event_channel* made = event_channel_by_name(channel);
        if (made == nullptr) made = event_channel_create(channel);
        event_channel_subscribe(
            made,
            [](const void* record, void* user) {
                const auto* event = static_cast<const archive_save_event*>(record);
                heard.push_back(static_cast<const char*>(user));
                if (event->new_name != nullptr)
                    names = std::string(event->old_name) + " -> " + event->new_name;
            },
            const_cast<char*>(channel));
    };
    for (const char* channel : {SAVE_SAVING_CHANNEL, SAVE_SAVED_CHANNEL, SAVE_SAVING_AS_CHANNEL,
                                SAVE_SAVED_AS_CHANNEL, SAVE_FAILED_CHANNEL})
        listen(channel);
    const Model model = model_with_entities("first.mdl");
    archive_save_list list{};
    const std::string second = dir.file("second.mdl");
    EXPECT_EQ(archive_save_to_name(model.id, second.c_str(), &list), 0);
    EXPECT_EQ(archive_save_plain(model.id, &list), 0);
    EXPECT_EQ(names, dir.file("first.mdl") + " -> " + second);
    file_fault_arm(1204, 1);
    EXPECT_NE(archive_save_plain(model.id, &list), 0);
    file_fault_arm(0, 0);
    (void)archive_save_list_status(&list, model.id, 1);
    const std::vector<std::string> expected = {SAVE_SAVING_AS_CHANNEL, SAVE_SAVED_AS_CHANNEL,
                                               SAVE_SAVING_CHANNEL,    SAVE_SAVED_CHANNEL,
                                               SAVE_SAVING_CHANNEL,    SAVE_FAILED_CHANNEL};
    EXPECT_EQ(heard, expected);
}

// Refusals before anything is written: an empty name, the name of another loaded model; a
// failed save under a new name leaves the model under its old name.
TEST_F(ArchiveSave, RefusedNamesWriteNothing) {
    const Model model = model_with_entities("mine.mdl");
    const Model other = model_with_entities("theirs.mdl");
    std::int32_t status = -1;
    EXPECT_EQ(archive_save_as(model.id, "", &status), SAVE_EMPTY_NAME);
    EXPECT_EQ(status, SAVE_EMPTY_NAME);
    archive_save_list list{};
    EXPECT_EQ(archive_save_to_name(model.id, dir.file("theirs.mdl").c_str(), &list),
              ARCHIVE_NAME_IN_USE);
    EXPECT_EQ(archive_save_list_status(&list, model.id, 1), ARCHIVE_NAME_IN_USE);
    file_fault_arm(1204, 1);
    EXPECT_NE(archive_save_as(model.id, dir.file("elsewhere.mdl").c_str(), &status), 0);
    file_fault_arm(0, 0);
    EXPECT_STREQ(container_name_peek(model.id), dir.file("mine.mdl").c_str());
    EXPECT_STREQ(container_name_peek(other.id), dir.file("theirs.mdl").c_str());
    const std::vector<std::string> none = {};
    EXPECT_EQ(files_in_directory(), none);
}

}  // namespace

namespace {

// Saved and restored: a model with the definition entities a session set-up asks for, other
// entities and a kernel body comes back whole, with the same entities and its kernel data read.
TEST_F(ArchiveSave, ASavedModelRestoresWithItsEntitiesAndBodies) {
    const Model model = entitydb_test::model(dir.file("source.mdl").c_str());
    for (std::int32_t subtype = 1; subtype <= 3; ++subtype) make(model, 52, subtype);
    make(model, 51);
    for (std::int32_t n = 0; n < 3; ++n) make(model, 5);
    std::int32_t body = 0, error = -1;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, 0);
    kernel_model_data_set(model.id, body);
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(model.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    EXPECT_EQ(list.failed, 0);
    const persistent_object* model_file = model_file_record_of(restored);
    const entity_tag container = object_word(model_file, MODEL_FILE_ENTITY_CONTAINER);
    const Model copy = {restored, container, container_object_of(container)};
    EXPECT_EQ(container_test::ring(copy, 52).size(), 3u);
    EXPECT_EQ(container_test::ring(copy, 51).size(), 1u);
    EXPECT_EQ(container_test::ring(copy, 5).size(), 3u);
    EXPECT_NE(model_file_flags(restored) & MODEL_FLAG_KERNEL_DATA, 0u);
    EXPECT_TRUE(model_file_fully_restored(model_file_flags(restored)));
    archive_result_clear(&list);
}

// References between the entities of a model come back between the restored entities: each
// referring entity names its target's copy, and the target names its referrers on the inverse
// side.
TEST_F(ArchiveSave, ReferencesComeBackBetweenTheRestoredEntities) {
    const Model model = entitydb_test::model(dir.file("linked.mdl").c_str());
    const entity_tag target = make(model, 4);
    const entity_tag first = make(model, 5), second = make(model, 5);
    constexpr attribute_key forward = attribute_key_make_reference(826, 0, INVERSE_MODE_FORWARD);
    const attribute_key inverse = attribute_key_inverse(forward);
    for (entity_tag from : {first, second}) {
        const std::int32_t one = 1;
        std::int32_t at = 0;
        attr_append_refs(&from, &forward, &inverse, &one, &target, &at);
    }
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_testing::saved_copy_restored(model.id, dir, RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    const entity_tag container =
        object_word(model_file_record_of(restored), MODEL_FILE_ENTITY_CONTAINER);
    const Model copy = {restored, container, container_object_of(container)};
    const std::vector<entity_tag> targets = container_test::ring(copy, 4);
    const std::vector<entity_tag> referrers = container_test::ring(copy, 5);
    ASSERT_EQ(targets.size(), 1u);
    ASSERT_EQ(referrers.size(), 2u);
    const auto refs = [](entity_tag tag, attribute_key key) {
        std::vector<entity_tag> found(static_cast<std::size_t>(attr_value_count(&tag, &key)));
        const std::int32_t from = 1;
        const auto rows = static_cast<std::int32_t>(found.size());
        if (rows > 0) attr_get_ref_rows(&tag, &key, &from, &rows, found.data());
        return found;
    };
    for (entity_tag referrer : referrers) {
        EXPECT_NE(referrer, first);
        EXPECT_EQ(refs(referrer, forward), std::vector<entity_tag>{targets[0]});
    }
    std::vector<entity_tag> back = refs(targets[0], inverse);
    std::sort(back.begin(), back.end());
    std::vector<entity_tag> expected = referrers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
}

}  // namespace
