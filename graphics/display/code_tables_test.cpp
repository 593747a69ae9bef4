// The entity references of the session records on a model in the entity database, and the texts
// of code-table entries.
#include "graphics/display/code_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"

namespace {

// Stores a live entity as three words and reads it back, then spoils one condition at a time: the
// subtype, the class, the handle and finally the entity's existence. Each spoiled reference must
// yield 0. The deletion comes last because the earlier checks need the view alive.
TEST(CodeTables, AReferenceNamesItsEntityAgainAndNothingOnceTheEntityIsGoneOrAnother) {
    const entitydb_test::Model model = entitydb_test::model_current("code tables");
    const entity_tag view = entitydb_test::make(model, CLASS_VIEW.value, 3);
    const entity_tag other = entitydb_test::make(model, 5);
    std::int32_t words[3] = {};
    code_table_record_resolve(view, words);
    EXPECT_EQ(code_table_record_object(words), view);
    EXPECT_EQ(words[1], CLASS_VIEW.value);
    EXPECT_EQ(words[2], 3);

    std::int32_t changed[3] = {words[0], words[1], words[2] + 1};
    EXPECT_EQ(code_table_record_object(changed), 0u) << "another subtype under the handle";
    std::int32_t other_words[3] = {};
    code_table_record_resolve(other, other_words);
    // Handle and subtype stay as stored, so only the class comparison can reject this reference.
    other_words[1] = CLASS_VIEW.value;
    EXPECT_EQ(code_table_record_object(other_words), 0u) << "another class under the handle";
    const std::int32_t none[3] = {};
    EXPECT_EQ(code_table_record_object(none), 0u);

    entity_delete(view);
    EXPECT_EQ(code_table_record_object(words), 0u) << "the entity is gone";
    // Starting from sevens shows that the zeros are written by the call and were not there before.
    std::int32_t gone[3] = {7, 7, 7};
    code_table_record_resolve(view, gone);
    EXPECT_EQ(gone[1], 0);
    EXPECT_EQ(gone[2], 0);
}

TEST(CodeTables, AnEntrysTextFollowsItsCode) {
    // "12" is exactly as long as the code and leaves an empty text; "3" is shorter and takes the
    // early return.
    const struct {
        const char* entry;
        const char* text;
    } cases[] = {{"07plan", "plan"}, {"12", ""}, {"3", ""}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(code_table_text_object(c.entry)), c.text)
            << (c.entry == nullptr ? "null" : c.entry);
}

}  // namespace
