// Dollar keywords on entities of the entity database: the keyword table, the texts of a plain
// entity, and the answers without an entity, without a model file or without a keyword.
#include "archive/keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "access/entity_names.h"
#include "archive/archive_test_support.h"
#include "archive/host.h"
#include "archive/referenced.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/entitydb.h"
#include "services/objstore/objstore_service.h"
#include "occurrence/occurrence.h"
#include "testsupport/files.h"
#include "testsupport/occurrence_double.h"

namespace {

TEST(Keywords, TheTableKnowsTenKeywordsThatBeginWithADollarSign) {
    struct Case {
        const char* text;
        std::int32_t index;
    } const cases[] = {
        {"$NAME", 0},  {"$FILE", 1},   {"$INSTANCE", 2}, {"$FILE_STEM", 3}, {"$FILE_TYPE", 4},
        {"$LABEL", 5}, {"$LEVEL", 6},  {"$COLOUR", 7},   {"$STYLE", 8},     {"$WIDTH", 9},
        {"NAME", -1},  {"$NAMES", -1}, {"", -1},         {"$", -1},         {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entity_keyword_index(0, c.text), c.index) << (c.text ? c.text : "null");
    std::int32_t flag = -1;
    const std::int32_t length = 5;
    entity_keyword_is_valid_ref(nullptr, &length, "$FILEXYZ", &flag);  // only the first five count
    EXPECT_EQ(flag, 1);
    entity_keyword_is_valid_ref(nullptr, &length, "FILE$", &flag);
    EXPECT_EQ(flag, 0);
}

TEST(Keywords, APlainEntityAnswersItsNameAndNoFile) {
    const entitydb_test::Model model = entitydb_test::model_current("keywords");
    const entity_tag entity = entitydb_test::make(model, 5);
    std::int32_t created = 0;
    entity_name_set(entity, "bracket", 7, &created);
    char output[KEYWORD_TEXT_LIMIT + 1];
    struct Case {
        std::uint32_t tag;
        const char* keyword;
        std::int32_t answer;
        const char* text;
    } const cases[] = {
        {entity, "$NAME", 1, "bracket"},
        {entity, "$FILE", 0, ""},       // not an instance: no model file behind it
        {entity, "$FILE_STEM", 0, ""},  // keyword 3 without a model file: empty
        {entity, "$FILE_TYPE", 0, ""},
        {entity, "$INSTANCE", 0, ""},
        {entity, "$LABEL", 0, ""},
        {entity, "$LEVEL", 0, ""},  // the type carries no properties
        {entity, "NAME", 0, ""},    // no dollar sign: no keyword
        {0, "$NAME", 1, ""},        // no entity: a valid keyword, no text
    };
    for (const Case& c : cases) {
        std::strcpy(output, "untouched");
        EXPECT_EQ(entity_keyword_text(c.tag, c.keyword, output), c.answer) << c.keyword;
        EXPECT_STREQ(output, c.text) << c.keyword;
    }
    EXPECT_EQ(entity_keyword_text(entity, "$NAME", nullptr), 1);

    // By address: the answer cut to the output's length, and the status.
    char answer[4] = {};
    std::int32_t answer_length = 4, status = -1;
    const std::uint32_t tag = entity;
    const std::int32_t keyword_length = 5;
    entity_keyword_text_ref(&tag, &keyword_length, "$NAME", &answer_length, answer, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer_length, 4);
    EXPECT_EQ(std::string(answer, 4), "brac");
    answer_length = 0;
    entity_keyword_text_ref(&tag, &keyword_length, "$FILE", &answer_length, answer, &status);
    EXPECT_EQ(status, 1);
}

// Instances: one whose placed model is loaded answers the file of that model; one whose model is
// not loaded has its file looked for with the reference search setting held at the stored
// directory, which keeps none, so only the host can name it, and the setting is put back after
// the failed look-up.
class InstanceKeywords : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        const std::int32_t zero = 0;
        setting_register(REFERENCE_SEARCH_SETTING, SETTING_INT, &zero);
        assembly = entitydb_test::model(dir.file("assembly.mdl").c_str());
        part = entitydb_test::model(dir.file("bracket.mdl").c_str());
        set_current_container_raw(assembly.id);
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        definition = container_definition_create_handle(part.id);
        container_owner_handle_set(part.id, definition);
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    static std::string text(std::uint32_t tag, const char* keyword, std::int32_t* answer) {
        char output[KEYWORD_TEXT_LIMIT + 1];
        *answer = entity_keyword_text(tag, keyword, output);
        return output;
    }
    static std::int32_t search_setting() {
        std::int32_t value = -1;
        EXPECT_NE(setting_lookup(REFERENCE_SEARCH_SETTING, SETTING_INT, 0, &value), 0);
        return value;
    }

    testsupport::TempDir dir{"keywords."};
    entitydb_test::Model assembly, part;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    std::uint32_t definition = 0;
};

host_answer given_file(const char*, std::int32_t, std::int32_t, char** text_out) {
    *text_out = mem_strdup("/models/housing.asm");
    return HOST_HANDLED;
}

TEST_F(InstanceKeywords, AnInstanceOfALoadedModelAnswersThatModelsFile) {
    const entity_tag instance = occurrences->instance(assembly.tag, definition);
    ASSERT_TRUE(instance_target_loaded(instance));
    struct Case {
        const char* keyword;
        std::int32_t answer;
        const char* text;
    } const cases[] = {
        {"$FILE", 1, "bracket.mdl"},
        {"$FILE_STEM", 1, "bracket"},
        {"$FILE_TYPE", 1, "mdl"},
        {"$INSTANCE", 0, ""},  // neither the instance nor a placement is named
    };
    for (const Case& c : cases) {
        std::int32_t answer = -1;
        EXPECT_EQ(text(instance, c.keyword, &answer), c.text) << c.keyword;
        EXPECT_EQ(answer, c.answer) << c.keyword;
    }
}

TEST_F(InstanceKeywords, AnInstanceOfAModelNotLoadedIsLookedForAndTheSettingPutBack) {
    // Its target handle is made to name no object: the placed model is not loaded.
    const entity_tag instance = occurrences->instance(assembly.tag, definition);
    entity_record_tag_set(handle_to_object(instance), definition + 1000);
    ASSERT_FALSE(instance_target_loaded(instance));
    const entity_tag placed = entitydb_test::make(assembly, 5);
    const std::uint32_t placement = occurrences->placed_by(instance, placed);
    std::int32_t created = 0;
    entity_name_set(placement, "housing", 7, &created);
    const std::int32_t one = 1;
    ASSERT_EQ(setting_set(REFERENCE_SEARCH_SETTING, 0, &one), 1);

    std::int32_t answer = -1;
    EXPECT_EQ(text(instance, "$FILE", &answer), "");  // the stored directory keeps none
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(search_setting(), 1);
    EXPECT_EQ(text(instance, "$FILE_STEM", &answer), "");
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(text(instance, "$INSTANCE", &answer), "housing");  // the placement's name
    EXPECT_EQ(answer, 1);

    host_callback_register(44, given_file, "referenced_model");
    EXPECT_EQ(text(instance, "$FILE", &answer), "housing.asm");
    EXPECT_EQ(text(instance, "$FILE_TYPE", &answer), "asm");
    EXPECT_EQ(search_setting(), 1);
}

}  // namespace
