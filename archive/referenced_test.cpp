// Referenced models at entity level: the file of a referenced model found through the host or the
// referring model's directory (only by its base name), with the policy's codes when none is
// found; a model restored in part completed, and a complete one left alone; the texts of the
// model-file flags.
#include "archive/referenced.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/init.h"
#include "entitydb/names.h"
#include "entitydb/session.h"
#include "entitydb/settings.h"
#include "entitydb/worksets.h"
#include "runtime/config.h"
#include "runtime/heap.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::make;
using entitydb_test::Model;
using testsupport::raised;

// What the host slots answer in a test.
struct HostScript {
    host_answer answer = HOST_NOT_HANDLED;
    std::string text;
    std::int32_t calls = 0;
};
HostScript host_script;
host_answer slot_44(const char*, std::int32_t, std::int32_t, char** text_out) {
    ++host_script.calls;
    *text_out = host_script.answer == HOST_HANDLED ? mem_strdup(host_script.text.c_str()) : nullptr;
    return host_script.answer;
}
host_answer slot_18(const char*, char** text_out) {
    ++host_script.calls;
    *text_out = host_script.answer == HOST_HANDLED ? mem_strdup(host_script.text.c_str()) : nullptr;
    return host_script.answer;
}

std::string taken(char* text) {
    const std::string copy = text != nullptr ? text : "(none)";
    mem_free(text);
    return copy;
}

class ReferencedFiles : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::model_files_test_start();
        const std::int32_t zero = 0;
        setting_register(REFERENCE_SEARCH_SETTING, SETTING_INT, &zero);
        setting_register(RESULT_POLICY_SETTING, SETTING_INT, &zero);
        host_script = {};
        handle_tables_init();
        referrer = container_create(dir.file("referrer.mdl").c_str(), nullptr);
        testsupport::write_file(dir.file("part.mdl"), "a model");
    }
    static void search_set(std::int32_t setting) {
        ASSERT_EQ(setting_set(REFERENCE_SEARCH_SETTING, 0, &setting), 1);
    }
    // An object whose stored file name is the text.
    std::uint32_t referring_to(const char* stored) {
        entity_handles_connect(name_object_create(0, stored));
        const class_id cls = archive_testing::test_class("test_referring", 1);
        return object_to_handle(object_create(cls));
    }

    testsupport::TempDir dir{"referenced."};
    std::uint32_t referrer = 0;
    archive_result_list list = {};
};

TEST_F(ReferencedFiles, FoundByTheHostOrInTheReferringModelsDirectory) {
    struct Case {
        const char* what;
        const char* stored;
        std::int32_t slot;
        host_answer answer;
        std::int32_t tolerant;  // setting 720032
        std::int32_t keep;      // through referenced_file_locate
        std::string found;
        message_code code;  // 0: the list stays empty
        std::uint8_t failed;
    };
    const std::string here = dir.file("part.mdl");
    const Case cases[] = {
        {"in the directory", "part.mdl", 0, HOST_NOT_HANDLED, 1, 0, here, 0, 0},
        {"the stored path is not followed", "../other/part.mdl", 0, HOST_NOT_HANDLED, 1, 0, here, 0,
         0},
        {"an absolute path neither", "/etc/part.mdl", 0, HOST_NOT_HANDLED, 1, 0, here, 0, 0},
        {"nor a parent directory", "..", 0, HOST_NOT_HANDLED, 0, 0, "(none)", 641044, 0},
        {"slot 44 gives the file", "part.mdl", 44, HOST_HANDLED, 1, 0, "/models/given.mdl", 0, 0},
        {"slot 18 gives the file", "part.mdl", 18, HOST_HANDLED, 1, 0, "/models/given.mdl", 0, 0},
        {"slot 44 refuses", "part.mdl", 44, HOST_NEGATIVE, 1, 0, "(none)", 641016, 1},
        {"slot 18 refuses", "part.mdl", 18, HOST_NEGATIVE, 0, 0, "(none)", 641044, 0},
        {"missing, noted", "gone.mdl", 0, HOST_NOT_HANDLED, 1, 0, "(none)", 641016, 1},
        {"missing, recorded, kept", "gone.mdl", 0, HOST_NOT_HANDLED, 0, 1, "gone.mdl", 641044, 0},
    };
    for (const Case& c : cases) {
        archive_testing::host_slots_empty();
        host_script = {c.answer, "/models/given.mdl", 0};
        if (c.slot == 44) host_callback_register(44, slot_44, "referenced_model");
        if (c.slot == 18) host_callback_register(18, slot_18, "referenced_file");
        ASSERT_EQ(setting_720032_set(c.tolerant), 0);
        const std::uint32_t entity = referring_to(c.stored);
        char* found = c.keep != 0 ? referenced_file_locate(referrer, entity, &list)
                                  : referenced_file_find(referrer, entity, 0, &list);
        EXPECT_EQ(taken(found), c.found) << c.what;
        EXPECT_EQ(list.count, c.code != 0 ? 1 : 0) << c.what;
        if (c.code != 0 && list.count > 0) {
            EXPECT_EQ(list.codes[0], c.code) << c.what;
        }
        EXPECT_EQ(list.failed, c.failed) << c.what;
        if (c.slot != 0) {
            EXPECT_EQ(host_script.calls, 1) << c.what;
        }
        archive_result_clear(&list);
    }
}

TEST_F(ReferencedFiles, RefusedSettingsAndHostAnswers) {
    const std::uint32_t entity = referring_to("part.mdl");
    search_set(SEARCH_STORED_DIRECTORY);
    EXPECT_EQ(raised([&] { mem_free(referenced_file_find(referrer, entity, 0, &list)); }),
              REFERENCE_NO_DIRECTORY);
    search_set(7);
    EXPECT_EQ(raised([&] { mem_free(referenced_file_find(referrer, entity, 0, &list)); }),
              REFERENCE_BAD_SEARCH);
    EXPECT_EQ(raised([&] { mem_free(referenced_file_search(7, &list, nullptr, "part.mdl")); }),
              REFERENCE_BAD_SEARCH);
    archive_result_clear(&list);
}

// The file of an entity's model: its loaded model's name; otherwise a member of the session's
// group of the name must hold it, and without one 641037 is noted. A proxy without a target has
// no file.
TEST_F(ReferencedFiles, TheFileOfAnEntitysModel) {
    const std::uint32_t loaded = referring_to(container_name_peek(referrer));
    EXPECT_EQ(taken(referenced_file_of_entity(loaded, &list)), dir.file("referrer.mdl"));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(taken(referenced_file_of_proxy(loaded, &list)), "(none)");

    const std::uint32_t elsewhere = referring_to("gone.mdl");
    EXPECT_EQ(taken(referenced_file_of_entity(elsewhere, &list)), "(none)");
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.names[0], "gone.mdl");
    EXPECT_EQ(list.codes[0], REFERENCE_NO_MEMBER);
    EXPECT_EQ(list.failed, 1);
    archive_result_clear(&list);
}

// A model that a class restore left in part is completed from its file; a complete model is left
// alone with nothing in the list.
class ModelCompletion : public testing::Test {
protected:
    void SetUp() override { archive_testing::session_test_start(); }
    void TearDown() override { archive_testing::session_models_unload(); }
    testsupport::TempDir dir{"complete."};
};

TEST_F(ModelCompletion, APartModelIsCompletedAndACompleteOneLeftAlone) {
    const Model model = entitydb_test::model(dir.file("source.mdl").c_str());
    for (std::int32_t n = 0; n < 3; ++n) make(model, 5);
    make(model, 4);
    // The restore in part is told to the restore event's listeners.
    std::vector<std::int32_t> heard;
    const auto listener = [](const void* record, void* user) {
        static_cast<std::vector<std::int32_t>*>(user)->push_back(
            static_cast<const archive_event_record*>(record)->value);
    };
    archive_restore_subscribe(listener, &heard);
    archive_result_list list = {};
    const std::uint32_t copy =
        archive_testing::saved_copy_restored(model.id, dir, RESTORE_OWNERS, &list);
    archive_restore_unsubscribe(listener, &heard);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(heard, std::vector<std::int32_t>{1});
    archive_result_clear(&list);
    ASSERT_NE(model_file_flags(copy) & MODEL_FLAG_PARTIAL, 0u) << model_flags_text(copy);
    EXPECT_EQ(model_flags_text(copy), "Model file flags: owners");

    EXPECT_EQ(archive_restore_complete(copy, &list, 0), copy);
    EXPECT_EQ(list.failed, 0);
    // Every section but the stored records is read now.
    constexpr std::uint32_t sections =
        MODEL_FLAG_CONTAINERS | MODEL_FLAG_FILE_NAME | MODEL_FLAG_OWNERS;
    EXPECT_EQ(model_file_flags(copy) & sections, sections) << model_flags_text(copy);
    const persistent_object* model_file = model_file_record_of(copy);
    const entity_tag container = object_word(model_file, MODEL_FILE_ENTITY_CONTAINER);
    const Model restored = {copy, container, container_object_of(container)};
    EXPECT_EQ(container_test::ring(restored, 5).size(), 3u);
    archive_result_clear(&list);

    EXPECT_EQ(archive_restore_complete(copy, &list, 0), 0u);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.failed, 0);

    const std::uint32_t plain = container_create("not a model", nullptr);
    EXPECT_EQ(raised([&] { (void)archive_restore_complete(plain, &list, 0); }),
              CONTAINER_NO_OBJECT);
    const entity_tag elsewhere = make(model, 5);
    EXPECT_EQ(raised([&] { (void)archive_restore_complete(copy, &list, elsewhere); }),
              ARCHIVE_ENTITY_OTHER_MODEL);
    archive_result_clear(&list);
}

// A model whose file has gone since it was read in part is not completed: the list says why and
// fails, and the model stays as it was.
TEST_F(ModelCompletion, AModelWhoseFileHasGoneStaysInPart) {
    const std::uint32_t copy = archive_testing::copy_in_part(dir, 2);
    ASSERT_NE(copy, 0u);
    archive_result_list list = {};
    const std::uint32_t flags = model_file_flags(copy);
    std::filesystem::remove(dir.file("copy.mdl"));
    EXPECT_EQ(archive_restore_complete(copy, &list, 0), 0u);
    EXPECT_EQ(list.failed, 1);
    ASSERT_GE(list.count, 1);
    EXPECT_STREQ(list.names[0], dir.file("copy.mdl").c_str());
    EXPECT_EQ(list.codes[0], 640000 + 1);  // the file layer: no such file
    EXPECT_EQ(model_file_flags(copy), flags) << model_flags_text(copy);
    archive_result_clear(&list);
}

// What the confirmation was asked about, and its answer.
struct Confirmation {
    std::int32_t answer = 1;
    std::vector<std::string> asked;
};
Confirmation confirmation;
std::int32_t confirm_restore(const char* name) {
    confirmation.asked.emplace_back(name);
    return confirmation.answer;
}

// The model of an entity is restored from its file only when the confirmation agrees: without
// one, or refused, 641074 and the model stays in part; agreed, the rest of the model is read.
TEST_F(ModelCompletion, AnEntitysModelIsRestoredOnlyWhenConfirmed) {
    const std::uint32_t copy = archive_testing::copy_in_part(dir, 2);
    ASSERT_NE(copy, 0u);
    archive_result_list list = {};
    entity_handles_connect(name_object_create(0, container_name_peek(copy)));
    const std::uint32_t entity =
        object_to_handle(object_create(archive_testing::test_class("test_in_copy", 1)));
    const auto partial = [&] { return (model_file_flags(copy) & MODEL_FLAG_PARTIAL) != 0; };
    ASSERT_TRUE(partial());

    confirmation = {};
    ASSERT_EQ(archive_restore_confirm_set(nullptr), nullptr);
    EXPECT_EQ(raised([&] { (void)archive_entity_restore(entity, RESTORE_FULL, &list); }),
              ARCHIVE_NOT_CONFIRMED);
    (void)archive_restore_confirm_set(confirm_restore);
    confirmation.answer = 0;
    EXPECT_EQ(raised([&] { (void)archive_entity_restore(entity, RESTORE_FULL, &list); }),
              ARCHIVE_NOT_CONFIRMED);
    EXPECT_EQ(confirmation.asked, std::vector<std::string>{dir.file("copy.mdl")});
    EXPECT_TRUE(partial());

    confirmation.answer = 1;
    EXPECT_EQ(archive_entity_restore(entity, RESTORE_FULL, &list), copy);
    EXPECT_EQ(list.failed, 0);
    EXPECT_FALSE(partial()) << model_flags_text(copy);
    archive_result_clear(&list);

    (void)archive_restore_confirm_set(nullptr);
}

TEST_F(ModelCompletion, FlagTextsInTheirOrder) {
    const Model model = entitydb_test::model(dir.file("flags.mdl").c_str());
    (void)model_file_record_create(model.id);
    model_file_flags_set(model.id, MODEL_FLAG_OWNERS | MODEL_FLAG_KERNEL | MODEL_FLAG_RECORDS |
                                       MODEL_FLAG_OWNER_TOLD | MODEL_FLAG_PARTIAL);
    EXPECT_EQ(model_flags_text(model.id), "Model file flags: kernel records owner-told owners");
}

// Files restored together: a model loaded in part is completed through its handle, a complete
// one is left alone, and a name its owner does not know restores nothing.
TEST_F(ModelCompletion, FilesRestoredTogether) {
    const Model model = entitydb_test::model(dir.file("source.mdl").c_str());
    for (std::int32_t n = 0; n < 2; ++n) make(model, 5);
    archive_result_list lists[3] = {};
    const std::uint32_t copy =
        archive_testing::saved_copy_restored(model.id, dir, RESTORE_OWNERS, &lists[0]);
    ASSERT_NE(copy, 0u);
    archive_result_clear(&lists[0]);
    ASSERT_NE(model_file_flags(copy) & MODEL_FLAG_PARTIAL, 0u);

    const std::uint32_t handles[3] = {container_record_handle(copy),
                                      container_record_handle(model.id), 0};
    const char* const names[3] = {nullptr, nullptr, "unknown"};
    EXPECT_TRUE(archive_files_restore(0, 3, handles, names, lists));
    constexpr std::uint32_t sections =
        MODEL_FLAG_CONTAINERS | MODEL_FLAG_FILE_NAME | MODEL_FLAG_OWNERS;
    EXPECT_EQ(model_file_flags(copy) & sections, sections) << model_flags_text(copy);
    for (archive_result_list& list : lists) {
        EXPECT_EQ(list.failed, 0);
        archive_result_clear(&list);
    }
    EXPECT_EQ(lists[1].count, 0);
    EXPECT_EQ(lists[2].count, 0);
}

}  // namespace
