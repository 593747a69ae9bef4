// Restores of archives that the test writer lays out around the sections a real model saves: the
// entity container through the object store's stream, a kernel body through the kernel's stored
// form, empty sections of the object-database services. Every refused archive must leave the
// store as it was; the probe prints what a restored model's record says.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "objdb/stored_records_testing.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"
#include "testsupport/mutation.h"
#include "testsupport/raised.h"

using archive_testing::store_state;
using archive_testing::StoreState;
using archive_testing::StreamScratch;
using archive_testing::TestArchive;
using archive_testing::TestSection;

namespace {

constexpr std::int32_t KERNEL_KEY = 7;

// What a stream section of the scratch file holds, count and bytes, from its start.
std::string scratch_bytes(StreamScratch& scratch) {
    std::string bytes(static_cast<std::size_t>(scratch.size()), '\0');
    scratch.rewind();
    std::int32_t unit = scratch.unit(), status = 0;
    auto count = static_cast<std::int32_t>(bytes.size());
    file_unit_read_bytes(&unit, &count, bytes.data(), &status);
    EXPECT_EQ(status, 0);
    return bytes;
}

// The sections a saved model holds: its entity container (the definition entities the session
// set-up asks for, a few more, and one object of each class asked for, owned by the container's
// record) and one kernel body; the model and the body are gone again afterwards, so that the
// store holds nothing of them.
struct ModelSections {
    std::string entities;
    std::string kernel;
    std::int32_t entity_count = 0;
};

ModelSections model_sections(std::initializer_list<class_id> object_classes = {}) {
    ModelSections sections;
    {
        StreamScratch scratch;
        const entitydb_test::Model source = entitydb_test::model("source model");
        for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
            entitydb_test::make(source, 52, subtype);
        entitydb_test::make(source, 51);
        for (std::int32_t n = 0; n < 3; ++n) entitydb_test::make(source, 5);
        sections.entity_count = 7;
        for (class_id cls : object_classes)
            object_owner_set(object_create_in(cls, source.id), source.record);
        container_save(source.tag, "source model");
        sections.entities = scratch_bytes(scratch);
        container_unload(source.tag);
    }
    {
        StreamScratch scratch;
        register_archive_stream_callbacks();
        std::int32_t body = 0, error = -1;
        kernel_entry_061(&body, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(kernel_bodies_write(KERNEL_KEY, 1, &body), KERNEL_OK);
        sections.kernel = scratch_bytes(scratch);
        kernel_delete_a(&body, &error);
    }
    return sections;
}

// An archive of the current version with every section kind 1 to 6: the kernel's data read
// first, the classes not restored first (section word bits 2 and 4).
TestArchive archive_of(const ModelSections& sections) {
    TestArchive archive;
    archive.section_word = 6;
    archive.model_name = "part";
    archive.sections = {
        {SECTION_ENTITIES, 0, 0, sections.entities, false},
        {SECTION_KERNEL, 0, KERNEL_KEY, sections.kernel, false},
        {SECTION_RECORDS, 0, 0, ""},
        {SECTION_CONTAINERS, 0, 0, ""},
        {SECTION_OWNERS, 0, 0, ""},
        {SECTION_FILE_NAME, 0, 0, "/models/part.mdf"},
    };
    return archive;
}

class Restore : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        sections = model_sections();
    }
    void TearDown() override {
        archive_result_clear(&list);
        archive_testing::session_models_unload();
    }

    std::string write(const TestArchive& archive, const char* name = "part.mdf") {
        const std::string path = dir.file(name);
        testsupport::write_file(path, archive.bytes());
        return path;
    }

    testsupport::TempDir dir{"rs."};
    ModelSections sections;
    archive_result_list list = {};
};

// The probe: what a tool that restores one archive prints of it.
std::string probe_line(std::uint32_t model) {
    char line[96];
    std::snprintf(line, sizeof line, "container %u flags 0x%x", model, model_file_flags(model));
    return line;
}

TEST_F(Restore, FullRestoreBringsTheModelInAndSetsTheSectionFlags) {
    const std::string path = write(archive_of(sections));
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    ASSERT_NE(model, 0u) << (list.count > 0 ? list.codes[0] : 0);
    EXPECT_EQ(list.failed, 0);
    std::printf("%s\n", probe_line(model).c_str());
    const std::uint32_t flags = model_file_flags(model);
    for (std::uint32_t bit :
         {MODEL_FLAG_RECORDS, MODEL_FLAG_CONTAINERS, MODEL_FLAG_FILE_NAME, MODEL_FLAG_OWNERS,
          MODEL_FLAG_KERNEL, MODEL_FLAG_KERNEL_DATA, MODEL_FLAG_MODEL_RECORD})
        EXPECT_NE(flags & bit, 0u) << std::hex << bit;
    EXPECT_EQ(flags & MODEL_FLAG_PARTIAL, 0u);
    EXPECT_TRUE(model_file_fully_restored(flags));
    // The model is the current one, holds the saved entities and its session is set up.
    EXPECT_EQ(current_container(), model);
    const persistent_object* model_file = model_file_record_of(model);
    const entity_tag container = object_word(model_file, MODEL_FILE_ENTITY_CONTAINER);
    ASSERT_NE(container, 0u);
    std::int32_t entities = 0;
    for (entity_tag tag = 0; container_next_entity(container, -1, &tag);) ++entities;
    EXPECT_EQ(entities, sections.entity_count);
    EXPECT_STREQ(model_stored_name(model_file), "part");
    EXPECT_NE(drawing_session()->definition_slots[0], 0u);
    EXPECT_NE(drawing_session()->definition_slots[3], 0u);
    EXPECT_NE(object_word(model_file, MODEL_FILE_MODEL_RECORD), 0u);
    EXPECT_EQ(model_number_of_handle(object_word(model_file, MODEL_FILE_MODEL_RECORD)), model);
    // Restored again by name, it is the model already loaded.
    archive_result_list again = {};
    EXPECT_EQ(archive_run_guarded(path.c_str(), RESTORE_FULL, &again), model);
    archive_result_clear(&again);
}

// Every section missing in turn: the flags the walk sets for what was not there.
TEST_F(Restore, AbsentSectionsCountAsRead) {
    TestArchive archive = archive_of(sections);
    archive.sections.resize(2);  // the container and the kernel data only
    const std::string path = write(archive);
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    ASSERT_NE(model, 0u);
    const std::uint32_t flags = model_file_flags(model);
    EXPECT_NE(flags & MODEL_FLAG_TO_CONVERT, 0u);
    EXPECT_NE(flags & MODEL_FLAG_RECORDS, 0u);
    EXPECT_NE(flags & MODEL_FLAG_CONTAINERS, 0u);
    EXPECT_NE(flags & MODEL_FLAG_FILE_NAME, 0u);
}

// A refused restore leaves the store as it was: nothing of the archive, no container of its name.
struct Refusal {
    const char* what;
    void (*change)(TestArchive& archive);
    message_code code;
};

// A kernel tag newer than every object made so far (tags are never given twice): the kernel
// objects made between two of these are those with a tag between them.
kernel_tag kernel_tag_probe() {
    const std::int32_t kind = KERNEL_LIST_INTS;
    std::int32_t list = 0, error = 0;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_086(&list, &error);
    return list;
}

// The live kernel objects made since the probe.
std::int32_t kernel_objects_made_since(kernel_tag probe) {
    const kernel_tag now = kernel_tag_probe();
    std::int32_t live = 0;
    for (kernel_tag tag = probe + 1; tag < now; ++tag) {
        std::int32_t valid = 0;
        if (kernel_entity_is_valid(tag, &valid) == 0 && valid != 0) ++live;
    }
    return live;
}

TEST_F(Restore, RefusedArchivesLeaveTheStoreAsItWas) {
    const Refusal refusals[] = {
        {"no entity container", [](TestArchive& a) { a.sections.erase(a.sections.begin()); },
         ARCHIVE_DAMAGED},
        {"stored records held", [](TestArchive& a) { a.sections[2].data = "record"; },
         STORE_STREAM_TRUNCATED},
        {"containers held", [](TestArchive& a) { a.sections[3].data = "items"; },
         STORE_STREAM_TRUNCATED},
        {"unknown section kind", [](TestArchive& a) { a.sections[5].kind = 11; },
         ARCHIVE_SECTION_KIND_UNKNOWN},
        {"no definition entities",
         [](TestArchive& a) { a.sections[0].data = archive_testing::stream_framed(""); },
         STORE_STREAM_TRUNCATED},
        {"damaged kernel data", [](TestArchive& a) { a.sections[1].data[12] ^= 0x40; },
         KERNEL_ERROR_FACILITY + 1067},
    };
    for (const Refusal& refusal : refusals) {
        TestArchive archive = archive_of(sections);
        refusal.change(archive);
        const std::string path = write(archive);
        const StoreState before = store_state();
        const kernel_tag probe = kernel_tag_probe();
        archive_result_list result = {};
        EXPECT_EQ(archive_run_guarded(path.c_str(), RESTORE_FULL, &result), 0u) << refusal.what;
        // Nor the kernel: the bodies read and the list of them are gone.
        EXPECT_EQ(kernel_objects_made_since(probe), 0) << refusal.what;
        EXPECT_EQ(result.failed, 1) << refusal.what;
        ASSERT_GE(result.count, 1) << refusal.what;
        EXPECT_EQ(result.codes[0], refusal.code) << refusal.what;
        EXPECT_TRUE(store_state() == before) << refusal.what;
        EXPECT_FALSE(container_exists_by_name(path.c_str())) << refusal.what;
        archive_result_clear(&result);
    }
}

// An older model keeps its stored records as a stream of the older layout: a sound stream is
// converted and the restore goes on to the upgrade check of the old format, which refuses the model
// (641025); a damaged stream is refused with 641062. Neither leaves
// anything of the archive behind.
TEST_F(Restore, OlderStoredRecordsAreConvertedBeforeTheUpgradeStep) {
    startup_object_services();  // as the run's start-up does before any model is read
    stored_testing::SampleOptions damaged;
    damaged.node_record_bytes = 311;
    const struct {
        const char* what;
        std::string stream;
        message_code code;
    } rows[] = {
        {"sound", stored_testing::sample_stream(12), ARCHIVE_UPGRADE_MESSAGE},
        {"a short node record", stored_testing::sample_stream(12, damaged),
         ARCHIVE_RECORDS_NOT_CONVERTED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestArchive archive = archive_of(sections);
        archive.version = 12;
        archive.sections[2] = {SECTION_RECORDS, 0, 0, row.stream, false};
        const std::string path = write(archive);
        const StoreState before = store_state();
        archive_result_list result = {};
        EXPECT_EQ(archive_run_guarded(path.c_str(), RESTORE_FULL, &result), 0u);
        ASSERT_GE(result.count, 1);
        EXPECT_EQ(result.codes[0], row.code);
        EXPECT_TRUE(store_state() == before);
        EXPECT_FALSE(container_exists_by_name(path.c_str()));
        archive_result_clear(&result);
    }
}

// Restores a variant of an archive from a file of its own: true when it was refused, which must
// be with a code and leave the store's objects as they were. A change that the readers cannot see
// (a byte of a text, the spare word) restores the model.
bool refused_variant(const std::string& path, const std::string& variant, const std::string& what) {
    testsupport::write_file(path, variant);
    const StoreState before = store_state();
    archive_result_list result = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &result);
    if (model == 0) {
        EXPECT_GE(result.count, 1) << what;
        EXPECT_NE(result.count > 0 ? result.codes[0] : 0, 0) << what;
        EXPECT_TRUE(store_state() == before) << what;
        EXPECT_FALSE(container_exists_by_name(path.c_str())) << what;
    } else {
        EXPECT_EQ(result.failed, 0) << what;
    }
    archive_result_clear(&result);
    return model == 0;
}

// Every cut through an archive is refused (run under the address sanitiser). A cut inside the
// end record once restored: nothing past the last stream section was read.
TEST_F(Restore, TruncatedArchivesAreRefused) {
    const TestArchive archive = archive_of(sections);
    const std::string bytes = archive.bytes();
    std::int32_t files = 0;
    // Every cut through the header and the directory, and through the first and last bytes of
    // every section (its marker, its count, the start and end of its data); between those, cuts
    // are equivalent for the readers, so one in seventeen is tried.
    std::vector<bool> cut(bytes.size(), false);
    for (std::size_t length = 0; length < bytes.size(); ++length)
        cut[length] =
            length < static_cast<std::size_t>(archive.positions.front()) || length % 17 == 0;
    for (std::size_t k = 0; k < archive.positions.size(); ++k) {
        const auto start = static_cast<std::size_t>(archive.positions[k]);
        const std::size_t end = k + 1 < archive.positions.size()
                                    ? static_cast<std::size_t>(archive.positions[k + 1]) - 4
                                    : bytes.size() - 2;
        for (std::size_t length = start >= 4 ? start - 4 : 0; length < std::min(start + 12, end);
             ++length)
            cut[length] = true;
        for (std::size_t length = end >= 12 ? end - 12 : 0;
             length < std::min(end + 4, bytes.size()); ++length)
            cut[length] = true;
    }
    // The end record (the file-name section and the end unit) is required: every cut inside it
    // is refused, the cut of the end unit alone included.
    for (std::size_t length = static_cast<std::size_t>(archive.positions.back()) - 4;
         length < bytes.size(); ++length)
        cut[length] = true;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        if (!cut[length]) continue;
        EXPECT_TRUE(refused_variant(dir.file("cut" + std::to_string(++files)),
                                    bytes.substr(0, length), "cut at " + std::to_string(length)));
    }
}

// Damaged variants of an archive (bits flipped, fields set to edge values, ranges cut out or
// repeated) are refused, or restored when the change lies where no reader looks.
TEST_F(Restore, DamagedArchivesAreRefused) {
    const std::string bytes = archive_of(sections).bytes();
    std::int32_t files = 0;
    testsupport::Mutator mutator(28);
    const testsupport::Bytes base = testsupport::bytes_of(bytes);
    std::int32_t refusals = 0;
    for (std::int32_t n = 0; n < 100; ++n)
        if (refused_variant(dir.file("damaged" + std::to_string(++files)),
                            testsupport::text_of(mutator.next(base)),
                            "variant " + std::to_string(n)))
            ++refusals;
    EXPECT_GT(refusals, 50);
}

// The road of the input models: a model saved by the archive writer is restored whole, with its
// entities and its kernel body, under the file's name.
TEST_F(Restore, ModelSavedByTheArchiveWriterIsRestoredWhole) {
    const entitydb_test::Model source = entitydb_test::model("saved model");
    for (std::int32_t subtype = 1; subtype <= 3; ++subtype)
        entitydb_test::make(source, 52, subtype);
    entitydb_test::make(source, 51);
    entitydb_test::make(source, 5);
    std::int32_t body = 0, error = -1;
    kernel_entry_061(&body, &error);
    kernel_model_data_set(source.id, body);
    const std::string path = dir.file("saved.mdl");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(source.id, path.c_str(), &status), 0);
    container_unload(source.tag);
    kernel_delete_a(&body, &error);
    ASSERT_FALSE(container_exists_by_name(path.c_str()));

    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    ASSERT_NE(model, 0u) << (list.count > 0 ? list.codes[0] : 0);
    EXPECT_EQ(list.failed, 0);
    EXPECT_TRUE(model_file_fully_restored(model_file_flags(model)));
    EXPECT_EQ(model_file_flags(model) & MODEL_FLAG_PARTIAL, 0u);
    const persistent_object* model_file = model_file_record_of(model);
    std::int32_t entities = 0;
    for (entity_tag tag = 0;
         container_next_entity(object_word(model_file, MODEL_FILE_ENTITY_CONTAINER), -1, &tag);)
        ++entities;
    EXPECT_EQ(entities, 5);
    const auto bodies = static_cast<kernel_tag>(object_word(model_file, MODEL_FILE_KERNEL_DATA));
    EXPECT_NE(model_file_flags(model) & MODEL_FLAG_KERNEL_DATA, 0u);
    (void)bodies;
}

TEST_F(Restore, NameOfAnotherLoadedFileIsRefusedWithoutOpeningIt) {
    const std::string first = write(archive_of(sections));
    ASSERT_NE(archive_run_guarded(first.c_str(), RESTORE_FULL, &list), 0u);
    // The same base name in another directory: not opened (it does not even exist).
    const std::string other = dir.file("elsewhere") + "/part.mdf";
    archive_result_list result = {};
    EXPECT_EQ(archive_run_guarded(other.c_str(), RESTORE_FULL, &result), 0u);
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(result.codes[0], ARCHIVE_NAME_IN_USE);
    EXPECT_EQ(result.failed, 1);
    archive_result_clear(&result);
}

TEST_F(Restore, FileChangedSinceItsModelWasLoadedIsRefused) {
    const std::string path = write(archive_of(sections));
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &list);
    ASSERT_NE(model, 0u);
    // The model is only partly restored; the file is replaced by another.
    model_file_flags_set(model, model_file_flags(model) | MODEL_FLAG_PARTIAL);
    TestArchive changed = archive_of(sections);
    changed.text1 = "written again";
    testsupport::write_file(path + ".new", changed.bytes());
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    archive_result_list result = {};
    EXPECT_EQ(archive_run(path.c_str(), nullptr, RESTORE_REST, &result, 0, -1, 0), 0u);
    ASSERT_GE(result.count, 1);
    EXPECT_EQ(result.codes[0], ARCHIVE_FILE_CHANGED);
    archive_result_clear(&result);
}

TEST_F(Restore, ModeTwoIsNoRestoreMode) {
    const std::string path = write(archive_of(sections));
    const StoreState before = store_state();
    EXPECT_EQ(archive_run_guarded(path.c_str(), 2, &list), 0u);
    ASSERT_GE(list.count, 1);
    EXPECT_EQ(list.codes[0], 65);
    EXPECT_TRUE(store_state() == before);
}

TEST_F(Restore, ExpectedNameThatDiffersIsRefusedOrNotedBySetting) {
    const std::string path = write(archive_of(sections));
    const char* const expected[] = {"other", nullptr};
    archive_result_list result = {};
    EXPECT_EQ(archive_run(path.c_str(), expected, RESTORE_FULL, &result, 0, -1, 0), 0u);
    ASSERT_GE(result.count, 1);
    EXPECT_EQ(result.codes[0], ARCHIVE_NAME_MISMATCH);
    archive_result_clear(&result);
    // With the name check on the difference is only noted, and the list not failed by it.
    const std::int32_t on = 1;
    setting_register(NAME_CHECK_SETTING, SETTING_INT, &on);
    const std::uint32_t model =
        archive_run(path.c_str(), expected, RESTORE_FULL, &result, 0, -1, 0);
    EXPECT_NE(model, 0u);
    ASSERT_GE(result.count, 1);
    EXPECT_EQ(result.codes[0], ARCHIVE_NAME_NOTED);
    archive_result_finish(&result);
    EXPECT_EQ(result.failed, 0);
    archive_result_clear(&result);
}

// The result list: pairs kept once, the severe codes, the tolerated codes and the policy.
TEST(ArchiveResults, PairsCodesAndPolicy) {
    mem_messages_register();
    store_init_once();
    archive_result_list list = {};
    archive_result_add("a", 641070, &list);
    archive_result_add("a", 641070, &list);
    archive_result_add("b", 641070, &list);
    EXPECT_EQ(list.count, 2);
    archive_result_finish(&list);
    EXPECT_EQ(list.failed, 0);
    archive_result_add("a", 641062, &list);
    archive_result_finish(&list);
    EXPECT_EQ(list.failed, 0) << "only tolerated codes";
    archive_result_add("a", 640001, &list);
    archive_result_finish(&list);
    EXPECT_EQ(list.failed, 0) << "640001 counts only with its setting";
    archive_result_add("a", 641001, &list);
    archive_result_finish(&list);
    EXPECT_EQ(list.failed, 1);
    archive_result_clear(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.failed, 0);
    // A severe code fails the list at once; a noted code fails it unless the policy is 1.
    archive_result_add("a", 641014, &list);
    EXPECT_EQ(list.failed, 1);
    archive_result_clear(&list);
    const std::int32_t lenient = 1;
    setting_register(RESULT_POLICY_SETTING, SETTING_INT, &lenient);
    archive_result_note("a", 641001, &list);
    EXPECT_EQ(list.failed, 0);
    archive_result_finish(&list);
    EXPECT_EQ(list.failed, 0);
    // Merged lists carry their pairs and their failure.
    archive_result_list source = {};
    archive_result_add("c", 641015, &source);
    archive_result_merge(&list, &source);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.failed, 1);
    archive_result_clear(&source);
    archive_result_clear(&list);
}

// The flag tests read the masks of the model-file record.
TEST(ArchiveFlags, TestsReadTheirMasks) {
    archive_testing::model_files_test_start();
    const std::uint32_t model =
        object_word(model_file_record_for_name("flags.mdf"), MODEL_FILE_CONTAINER);
    struct Case {
        std::uint32_t flags;
        std::uint8_t bit5, mask, full, equal_1024;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {MODEL_FLAG_PARTIAL | MODEL_FLAG_OWNERS, 1, 0, 0, 1},
        {MODEL_MASK_A, 0, 1, 0, 0},
        {MODEL_FULL_RESTORE_MASK, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        model_file_flags_set(model, c.flags);
        EXPECT_EQ(entity_flags_bit5(model), c.bit5) << c.flags;
        EXPECT_EQ(entity_flags_has_mask(model), c.mask) << c.flags;
        EXPECT_EQ(model_file_fully_restored(model_file_flags(model)), c.full) << c.flags;
        EXPECT_EQ(entity_flags_equal_1024(model), c.equal_1024) << c.flags;
    }
    EXPECT_EQ(entity_flags_equal_1024(0), 0);
    // The owner is told once, and only with the stored records and containers in.
    model_file_flags_set(model, MODEL_FLAG_RECORDS);
    entity_mark_flag_80000(model);
    EXPECT_EQ(entity_flags_bit19(model), 0);
    model_file_flags_set(model, MODEL_MASK_A);
    entity_mark_flag_80000(model);
    EXPECT_EQ(entity_flags_bit19(model), 1);
}

// ---- Restores of a model in part ----------------------------------------------------------------
// The saved model also holds one object of each of restore classes 0, 1 and 6: what each mode
// reads in is told by which of them, and how many entities, are live afterwards.
class RestoreModes : public Restore {
protected:
    void SetUp() override {
        Restore::SetUp();
        for (std::int32_t which : {0, 1, 6}) classes[which] = object_class(which);
        sections = model_sections({classes[0], classes[1], classes[6]});
        before = store_state();
    }
    static class_id object_class(std::int32_t which) {
        const std::string name = "restore test object " + std::to_string(which);
        const class_id known = class_by_name(name.c_str());
        return known != CLASS_NONE ? known : class_define(name.c_str(), restore_class(which), 1);
    }
    // Objects of restore classes 0, 1 and 6 and entities live since the start (the saved model's
    // own gone): "c0 c1 c6 / entities".
    std::string loaded() const {
        const StoreState state = store_state();
        const auto added = [&](class_id cls) { return state.live(cls) - before.live(cls); };
        const auto live = [&](class_id cls) { return std::to_string(added(cls)); };
        const std::int32_t entities = added(entity_record_class()) + added(property_entity_class());
        return live(classes[0]) + " " + live(classes[1]) + " " + live(classes[6]) + " / " +
               std::to_string(entities);
    }
    std::string path_with_section_word(std::int16_t section_word, const char* name) {
        TestArchive archive = archive_of(sections);
        archive.section_word = section_word;
        return write(archive, name);
    }
    // The rest of a model read in part: a full restore completes it.
    void rest_restored(const std::string& path, std::uint32_t model) {
        archive_result_list rest = {};
        EXPECT_EQ(archive_run_guarded(path.c_str(), RESTORE_FULL, &rest), model);
        EXPECT_EQ(rest.failed, 0);
        EXPECT_EQ(loaded(), "1 1 1 / 7");
        EXPECT_TRUE(model_file_fully_restored(model_file_flags(model)));
        EXPECT_EQ(model_file_flags(model) & MODEL_FLAG_PARTIAL, 0u);
        archive_result_clear(&rest);
    }

    class_id classes[RESTORE_CLASSES] = {};
    StoreState before;
};

std::uint32_t bits_of(std::uint32_t flags, std::initializer_list<std::uint32_t> bits) {
    std::uint32_t set = 0;
    for (std::uint32_t bit : bits) set |= flags & bit;
    return set;
}

constexpr std::initializer_list<std::uint32_t> SECTION_BITS = {
    MODEL_FLAG_PARTIAL, MODEL_FLAG_KERNEL,   MODEL_FLAG_RECORDS,    MODEL_FLAG_CONTAINERS,
    MODEL_FLAG_OWNERS,  MODEL_FLAG_MODE_200, MODEL_FLAG_KERNEL_DATA};

// Each partial mode: the objects it brings in, the flags it leaves, and a later restore of the
// rest that completes the model.
TEST_F(RestoreModes, PartialModesReadTheirClassesAndSectionsOnly) {
    struct Case {
        const char* what;
        std::int32_t mode;
        const char* loaded;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"mode 200: restore class 1", RESTORE_CLASS_1, "0 1 0 / 0",
         MODEL_FLAG_PARTIAL | MODEL_FLAG_MODE_200},
        {"mode 500: restore classes 1 and 6 with the owners", RESTORE_CLASSES_1_6, "0 1 1 / 0",
         MODEL_FLAG_PARTIAL | MODEL_FLAG_OWNERS},
        {"mode 3: the owners only", RESTORE_OWNERS, "0 0 0 / 0",
         MODEL_FLAG_PARTIAL | MODEL_FLAG_OWNERS},
        {"mode 100 without an object: classes 1 to 5, then all but the stored records",
         RESTORE_REFERENCING, "1 1 1 / 7",
         MODEL_FLAG_PARTIAL | MODEL_FLAG_KERNEL | MODEL_FLAG_CONTAINERS | MODEL_FLAG_OWNERS |
             MODEL_FLAG_KERNEL_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        before = store_state();
        const std::string path =
            write(archive_of(sections), (std::to_string(c.mode) + ".mdf").c_str());
        archive_result_list result = {};
        const std::uint32_t model = archive_run_guarded(path.c_str(), c.mode, &result);
        ASSERT_NE(model, 0u) << (result.count > 0 ? result.codes[0] : 0);
        EXPECT_EQ(result.failed, 0);
        archive_result_clear(&result);
        EXPECT_EQ(loaded(), c.loaded);
        EXPECT_EQ(bits_of(model_file_flags(model), SECTION_BITS), c.flags)
            << std::hex << model_file_flags(model);
        EXPECT_FALSE(model_file_fully_restored(model_file_flags(model)));
        rest_restored(path, model);
    }
}

// Mode 500 tells the restore channel with value 3, every other mode with 1.
TEST_F(RestoreModes, RestoreEventCarriesTheModesValue) {
    static std::vector<std::int32_t> values;
    values.clear();
    event_channel* channel = event_channel_by_name(ARCHIVE_RESTORE_CHANNEL);
    if (channel == nullptr) channel = event_channel_create(ARCHIVE_RESTORE_CHANNEL);
    const event_callback heard = [](const void* record, void*) {
        values.push_back(static_cast<const archive_event_record*>(record)->value);
    };
    event_channel_subscribe(channel, heard, nullptr);
    const std::string path = write(archive_of(sections));
    ASSERT_NE(archive_run_guarded(path.c_str(), RESTORE_CLASSES_1_6, &list), 0u);
    archive_result_clear(&list);
    ASSERT_NE(archive_run_guarded(path.c_str(), RESTORE_REST, &list), 0u);
    EXPECT_EQ(values, (std::vector<std::int32_t>{3, 1}));
    (void)event_channel_unsubscribe(channel, heard, nullptr);
}

// A class walk: mode 1 brings in the objects of the one class asked for; an archive that asks
// for its classes first (section word without bit value 4) reads restore class 0 first and stays
// partial in mode 0.
TEST_F(RestoreModes, ClassWalkReadsTheClassAskedFor) {
    const std::string path = write(archive_of(sections));
    archive_result_list result = {};
    const std::uint32_t model = archive_run(path.c_str(), nullptr, RESTORE_CLASS, &result, 0,
                                            static_cast<std::int32_t>(classes[6]), 0);
    ASSERT_NE(model, 0u) << (result.count > 0 ? result.codes[0] : 0);
    archive_result_clear(&result);
    EXPECT_EQ(loaded(), "0 0 1 / 0");
    EXPECT_NE(model_file_flags(model) & MODEL_FLAG_PARTIAL, 0u);
    EXPECT_EQ(model_file_flags(model) & MODEL_FLAG_KERNEL, 0u)
        << "a class walk reads no kernel data";
    rest_restored(path, model);

    before = store_state();
    const std::string first = path_with_section_word(2, "classes first.mdf");
    const std::uint32_t classes_first = archive_run_guarded(first.c_str(), RESTORE_FULL, &list);
    ASSERT_NE(classes_first, 0u) << (list.count > 0 ? list.codes[0] : 0);
    EXPECT_EQ(loaded(), "1 0 0 / 0");
    EXPECT_NE(model_file_flags(classes_first) & MODEL_FLAG_PARTIAL, 0u);
    EXPECT_EQ(model_file_flags(classes_first) & MODEL_FLAG_RECORDS, 0u);
    // A model read in part is unloaded as it stands, with stubs where its entities are not read:
    // its file is free to be read again.
    container_unload(object_word(model_file_record_of(classes_first), MODEL_FILE_ENTITY_CONTAINER));
    EXPECT_EQ(container_by_name(first.c_str()), 0u);
}

// A referencing restore of an object that is gone notes 641047, forgets the object and reads
// the model as without one.
TEST_F(RestoreModes, ReferencingRestoreOfAnObjectThatIsGoneNotesIt) {
    const std::string path = write(archive_of(sections));
    const std::uint32_t gone = 0x7ff00001u;
    ASSERT_EQ(store_handle_object(gone), nullptr);
    const std::uint32_t model =
        archive_run(path.c_str(), nullptr, RESTORE_REFERENCING, &list, gone, -1, 0);
    ASSERT_NE(model, 0u) << (list.count > 0 ? list.codes[0] : 0);
    ASSERT_GE(list.count, 1);
    EXPECT_EQ(list.codes[0], ARCHIVE_OBJECT_GONE);
    archive_result_finish(&list);
    EXPECT_EQ(list.failed, 0) << "641047 is tolerated";
    EXPECT_EQ(loaded(), "1 1 1 / 7");
    // The stored records are left for a later restore of the model's state.
    EXPECT_EQ(model_file_flags(model) & MODEL_FLAG_RECORDS, 0u);
    EXPECT_EQ(entity_archive_state(container_record_handle(model)), 0);
    EXPECT_NE(model_file_flags(model) & MODEL_FLAG_RECORDS, 0u);
}

}  // namespace
