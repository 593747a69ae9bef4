// Text entities: the buffer's growth, the name cut on a copy of the caller's text, and the buffer
// saved in a section of its own and read back from the model's file on first use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/entity_names.h"
#include "app/text_entities.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::Model;

class TextEntities : public testing::Test {
protected:
    void SetUp() override { archive_testing::session_test_start(); }
    void TearDown() override { archive_testing::session_models_unload(); }

    std::string name_of(entity_tag entity) {
        char buffer[ENTITY_NAME_READ_LIMIT];
        std::int32_t length = 0, found = 0;
        entity_name_get(entity, buffer, &length, &found);
        return found != 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
    }
    std::string text_of(entity_tag entity) {
        std::int32_t length = -1;
        const char* text = text_entity_text(entity, &length);
        EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(length)) << "terminated by a zero";
        return std::string(text, static_cast<std::size_t>(length));
    }

    testsupport::TempDir dir{"text."};
};

TEST_F(TextEntities, TheBufferGrowsByWholeStepsBeyondTheTextAndItsZero) {
    const Model model = entitydb_test::model(dir.file("grow.mdl").c_str());
    const entity_tag entity = text_entity_create(model.tag, "notes");
    EXPECT_EQ(text_entity_capacity(entity), 0);
    EXPECT_EQ(text_of(entity), "");
    EXPECT_EQ(text_entity_append(entity, "0123456789"), 10);
    EXPECT_EQ(text_entity_capacity(entity), 256);
    const std::string more(250, 'x');
    EXPECT_EQ(text_entity_append(entity, more.c_str()), 260);
    EXPECT_EQ(text_entity_capacity(entity), 512);
    EXPECT_EQ(text_of(entity), "0123456789" + more);
    // 255 characters and the zero fill a step exactly; one more opens the next.
    const entity_tag exact = text_entity_create(model.tag, "exact");
    (void)text_entity_append(exact, std::string(255, 'y').c_str());
    EXPECT_EQ(text_entity_capacity(exact), 256);
    (void)text_entity_append(exact, "z");
    EXPECT_EQ(text_entity_capacity(exact), 512);
    text_entity_clear(entity);
    EXPECT_EQ(text_entity_capacity(entity), 0);
    EXPECT_EQ(text_of(entity), "");
    EXPECT_EQ(text_of(exact), std::string(255, 'y') + "z");
}

// A name of 31 characters was cut in the caller's own text, which may be a constant (a write
// into read-only memory) and is the caller's to keep in any case: the cut is made on a copy.
TEST_F(TextEntities, ALongNameIsCutOnACopyOfTheCallersText) {
    const Model model = entitydb_test::model(dir.file("names.mdl").c_str());
    char name[] = "abcdefghijklmnopqrstuvwxyz01234";  // 31 characters
    ASSERT_EQ(std::strlen(name), 31u);
    const entity_tag entity = text_entity_create(model.tag, name);
    EXPECT_EQ(name_of(entity), std::string(name, 30));
    EXPECT_EQ(std::strlen(name), 31u) << "the caller's text is unchanged";
    const entity_tag constant = text_entity_create(model.tag, "a constant name longer than thirty");
    EXPECT_EQ(name_of(constant), "a constant name longer than th");
    EXPECT_EQ(name_of(text_entity_create(model.tag, "short")), "short");
}

// Deleting a text entity deletes its buffer; a buffer that was never read back goes as its stub.
TEST_F(TextEntities, ADeletedEntityTakesItsBufferWithIt) {
    const Model model = entitydb_test::model(dir.file("deleted.mdl").c_str());
    const entity_tag entity = text_entity_create(model.tag, "deleted");
    (void)text_entity_append(entity, "gone with it");
    const std::uint32_t buffer = text_entity_buffer_handle(entity);
    ASSERT_EQ(store_handle_is_live(buffer), 1);
    entity_delete(entity);
    EXPECT_EQ(store_handle_is_kept(buffer), 0);
}

// The restored copy's text entities, in creation order.
std::vector<entity_tag> restored_texts(std::uint32_t restored) {
    const persistent_object* model_file = model_file_record_of(restored);
    const entity_tag container = object_word(model_file, MODEL_FILE_ENTITY_CONTAINER);
    const Model copy = {restored, container, container_object_of(container)};
    return container_test::ring(copy, CLASS_TEXT_ENTITY.value);
}

TEST_F(TextEntities, ASavedTextIsReadBackFromItsOwnSectionOnFirstUse) {
    const Model model = entitydb_test::model(dir.file("source.mdl").c_str());
    const entity_tag first = text_entity_create(model.tag, "first");
    const entity_tag second = text_entity_create(model.tag, "second");
    const std::string long_text(700, 'q');
    (void)text_entity_append(first, "the first text");
    (void)text_entity_append(second, long_text.c_str());
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, dir.file("saved.mdl").c_str(), &status), 0);
    const std::vector<std::uint32_t> kinds =
        archive_testing::kinds_of(archive_testing::directory_of(dir.file("saved.mdl")));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 8u), 2) << "one section per buffer";

    archive_testing::session_models_unload();
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_run_guarded(dir.file("saved.mdl").c_str(), RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u);
    EXPECT_EQ(list.failed, 0);
    archive_result_clear(&list);
    const std::vector<entity_tag> texts = restored_texts(restored);
    ASSERT_EQ(texts.size(), 2u);
    for (entity_tag text : texts) {
        const std::uint32_t buffer = text_entity_buffer_handle(text);
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(store_handle_is_live(buffer), 0) << "not read with the container";
    }
    EXPECT_EQ(name_of(texts[0]), "first");
    EXPECT_EQ(text_of(texts[0]), "the first text");
    EXPECT_EQ(store_handle_is_live(text_entity_buffer_handle(texts[0])), 1);
    EXPECT_EQ(store_handle_is_live(text_entity_buffer_handle(texts[1])), 0) << "read one by one";
    EXPECT_EQ(text_of(texts[1]), long_text);
    EXPECT_EQ(text_entity_capacity(texts[1]), 768);
    EXPECT_EQ(text_entity_append(texts[1], "!"), 701);
}

// A buffer section damaged in the file: the first use of the text reports 1430001.
TEST_F(TextEntities, ADamagedBufferSectionIsReportedOnFirstUse) {
    const Model model = entitydb_test::model(dir.file("damaged.mdl").c_str());
    const entity_tag entity = text_entity_create(model.tag, "damaged");
    (void)text_entity_append(entity, "a text that will not come back");
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(model.id, dir.file("saved.mdl").c_str(), &status), 0);
    std::uint32_t position = 0;
    for (const archive_testing::Entry& entry : archive_testing::directory_of(dir.file("saved.mdl")))
        if (entry.kind == 8) position = entry.position;
    ASSERT_NE(position, 0u);
    // The section's stream: a 32-bit count (little-endian), then the store's stream, whose last
    // byte (of its checked payload) is changed.
    std::string bytes = testsupport::read_file(dir.file("saved.mdl"));
    ASSERT_LT(position + 4u, bytes.size());
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
        count = count << 8 | static_cast<std::uint8_t>(bytes[position + static_cast<unsigned>(i)]);
    const std::size_t at = position + 4u + count - 1u;
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    testsupport::write_file(dir.file("saved.mdl"), bytes);

    archive_testing::session_models_unload();
    archive_result_list list = {};
    const std::uint32_t restored =
        archive_run_guarded(dir.file("saved.mdl").c_str(), RESTORE_FULL, &list);
    ASSERT_NE(restored, 0u);
    archive_result_clear(&list);
    const std::vector<entity_tag> texts = restored_texts(restored);
    ASSERT_EQ(texts.size(), 1u);
    // The archive hook hears of the failure with the model's name and the codes of the restore.
    static std::string hook_heard;
    hook_heard.clear();
    archive_hook_set([](const char* name, std::int32_t zero, archive_result_list* failures) {
        hook_heard = std::string(name) + " " + std::to_string(zero) + " " +
                     std::to_string(failures->count > 0 ? failures->codes[0] : 0);
        return 0;
    });
    std::int32_t length = 0;
    EXPECT_EQ(entitydb_test::raised([&] { (void)text_entity_text(texts[0], &length); }),
              TEXT_ENTITY_NOT_RESTORED);
    archive_hook_set(nullptr);
    EXPECT_EQ(hook_heard, std::string(container_name_peek(restored)) + " 0 " +
                              std::to_string(STORE_STREAM_CHECKSUM));
}

}  // namespace
