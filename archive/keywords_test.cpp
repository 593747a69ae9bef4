// Dollar keywords on entities of the entity database: the keyword table, the texts of a plain
// entity, and the answers without an entity, without a model file or without a keyword.
#include "archive/keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/entity_names.h"
#include "entitydb/entitydb_test_support.h"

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

}  // namespace
