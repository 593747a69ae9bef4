// Names in relation texts on the real store: whole identifiers in a node's text, the rewriting of
// a name as a word (texts of any length), the named expressions of the current model, and the
// renaming over every node with its checks and its summed count.
#include <gtest/gtest.h>

#include <string>

#include "model/nodes/expressions.h"
#include "model/nodes/expressions_test_support.h"
#include "runtime/heap.h"

namespace {

class RelationNames : public expressions_test::ExpressionTrees {
protected:
    static std::string replaced(const char* text, const char* old_name, const char* new_name) {
        char* rewritten = nullptr;
        relation_text_replace_name(text, &rewritten, old_name, new_name);
        std::string result = rewritten == nullptr ? std::string("<none>") : std::string(rewritten);
        mem_free(rewritten);
        return result;
    }
    static std::string text_of(persistent_object* node, attr_key key) {
        const char* text = attr_string_get(expression_operands_get(node), key);
        return text == nullptr ? std::string() : std::string(text);
    }
    // The second count goes in as 7 and must come back as 7 from refused calls as well as from
    // successful ones. Status starts at -1, so a call that never set it would show.
    static std::int32_t rename(const char* old_name, const char* new_name, std::int32_t* changed,
                               std::int32_t mode = 0) {
        const std::int32_t old_length = static_cast<std::int32_t>(std::strlen(old_name));
        const std::int32_t new_length = static_cast<std::int32_t>(std::strlen(new_name));
        std::int32_t second = 7, status = -1;
        relation_name_rename(&mode, old_name, &old_length, new_name, &new_length, changed, &second,
                             &status);
        EXPECT_EQ(second, 7);
        return status;
    }
};

TEST_F(RelationNames, ANameCountsOnlyAsAWholeIdentifier) {
    struct Case {
        const char* text;
        std::int32_t found;
    };
    // The bare "d1" is the whole text and counts as 0, while "x=ad1+d1" and "d1x=d1" are found
    // only if the search goes on after a first hit that fails.
    const Case cases[] = {{"d1", 0},        {"d1=3", 1},  {"d1_x=3", 0},   {"x=d1", 1},
                          {"x=d1'", 0},     {"x=ad1", 0}, {"x=ad1+d1", 1}, {"x = d1 + 2", 1},
                          {"x=d10+d1x", 0}, {"d1x=d1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        persistent_object* node = named("x", c.text);
        EXPECT_EQ(name_in_relation_text("d1", node), c.found);
    }
    EXPECT_EQ(name_in_relation_text("d1", integer(1)), 0);  // a leaf has no text
    // An evaluated operand reads the text of its operand.
    expression_parse_item item;
    // The evaluated node's own text has no d1 in it, so the answer 1 can come only from the text
    // of y.
    item.operator_code = EXPR_EVALUATED;
    item.first = named("y", "y = d1 * 2");
    item.relation_text = "no name here";
    EXPECT_EQ(name_in_relation_text("d1", rebound(item)), 1);
}

TEST_F(RelationNames, ANameIsRewrittenWhereItStandsAsAWord) {
    EXPECT_EQ(replaced("a+ab", "a", "b"), "b+ab");
    // The a inside ba stays, while each a standing between separators is replaced, including the
    // ones next to a bracket, a minus or the end of the text.
    EXPECT_EQ(replaced("a = a*(ba-a)^a", "a", "length"), "length = length*(ba-length)^length");
    EXPECT_EQ(replaced("a_b = 1", "a", "c"), "a_b = 1");
    // Replacing the whole text by nothing leaves an empty result, which comes back as null.
    EXPECT_EQ(replaced("a", "a", ""), "<none>");
    EXPECT_TRUE(name_in_text_as_word("p", "q+p"));
    EXPECT_FALSE(name_in_text_as_word("p", "q+pp"));
    EXPECT_FALSE(name_in_text_as_word("", "q"));
    // A text far longer than any fixed buffer is rewritten whole.
    std::string text, expected;
    // The source is 700 times "a+" and a last "a", 1401 characters; the result is 700 times 14
    // plus 13, 9813 characters.
    for (int term = 0; term < 700; ++term) {
        text += "a+";
        expected += "a_longer_name+";
    }
    text += "a";
    expected += "a_longer_name";
    ASSERT_GT(expected.size(), 2000u);
    EXPECT_EQ(replaced(text.c_str(), "a", "a_longer_name"), expected);
}

TEST_F(RelationNames, NamedExpressionsAreCollectedAndFoundByName) {
    persistent_object* first = named("width", "width = 10");
    persistent_object* second = named("area", "area = width * height");
    persistent_object* leaf = integer(3);
    // The leaf goes into the list as well, so the count of 2 below shows that collection passes
    // over it.
    for (persistent_object* node : {first, second, leaf}) named_expression_append(node);
    std::int32_t count = -1, status = -1;
    persistent_object** array = nullptr;
    // The mode is passed by address, so each mode needs a variable of its own.
    const std::int32_t all = 0, mentioning = 1;
    relation_list_collect(&all, "", &count, &array, &status);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(array[0], first);
    EXPECT_EQ(array[1], second);
    mem_free(array);
    relation_list_collect(&mentioning, "height", &count, &array, &status);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(array[0], second);
    mem_free(array);
    // Count and array still hold the values of the previous call, so the checks below show that an
    // empty name clears both.
    relation_list_collect(&mentioning, "", &count, &array, &status);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(relation_find_by_name("area"), second);
    // A mere beginning of "area" must not be found.
    EXPECT_EQ(relation_find_by_name("are"), nullptr);
}

TEST_F(RelationNames, RenamingSumsTheCountsOfEveryNode) {
    // The names p and p1 stand side by side in the second text, so a plain substring replacement
    // would spoil p1. None of these nodes is appended to the named list, yet all are reached.
    persistent_object* nodes[] = {named("p", "p = 1"), named("q", "q = p + p1"),
                                  named("r", "r = 2*p")};
    // Mentions only p1, so it must add nothing to the count.
    persistent_object* untouched = named("s", "s = p1");
    std::int32_t changed = -1;
    EXPECT_EQ(rename("p", "depth", &changed), 0);
    EXPECT_EQ(changed, 4);  // the name and the text of the first node, the texts of two more
    EXPECT_EQ(text_of(nodes[0], expression_name_key()), "depth");
    EXPECT_EQ(text_of(nodes[0], expression_relation_text_key()), "depth = 1");
    EXPECT_EQ(text_of(nodes[1], expression_relation_text_key()), "q = depth + p1");
    EXPECT_EQ(text_of(nodes[2], expression_relation_text_key()), "r = 2*depth");
    EXPECT_EQ(text_of(untouched, expression_relation_text_key()), "s = p1");
}

TEST_F(RelationNames, ARefusedRenameChangesNothing) {
    persistent_object* node = named("p", "p = 1");
    std::int32_t changed = -1;
    // Forty characters are over the limit, and the limit is tried on the new name first and then
    // on the old one.
    const std::string long_name(40, 'n');
    EXPECT_EQ(rename("p", long_name.c_str(), &changed), EXPRESSION_NAME_TOO_LONG);
    EXPECT_EQ(rename(long_name.c_str(), "q", &changed), EXPRESSION_NAME_TOO_LONG);
    // These two pass the length check and are turned down by the trial of the new name in a
    // relation text.
    EXPECT_EQ(rename("p", "1x", &changed), EXPRESSION_RENAME_REFUSED);
    EXPECT_EQ(rename("p", "a b", &changed), EXPRESSION_RENAME_REFUSED);
    // It started at -1, so 0 shows that a refused call still clears the count.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(text_of(node, expression_name_key()), "p");
    EXPECT_EQ(text_of(node, expression_relation_text_key()), "p = 1");
    // Thirty-one characters are taken.
    const std::string longest(31, 'n');
    EXPECT_EQ(rename("p", longest.c_str(), &changed), 0);
    EXPECT_EQ(text_of(node, expression_name_key()), longest);
}

TEST_F(RelationNames, ARenameOutOfAPlaceholderSetsTheHashByte) {
    // The hash byte starts at 0, so the 1 read at the end can come only from the rename, which
    // touches the byte only in a mode other than 0.
    persistent_object* node = named("#3", "#3 = 4", /*hash=*/0);
    std::int32_t changed = 0;
    EXPECT_EQ(rename("#3", "height", &changed, /*mode=*/1), 0);
    // The name and the relation text of the one node, each counted once.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(text_of(node, expression_relation_text_key()), "height = 4");
    EXPECT_EQ(expression_hash_flag_get(node), 1);  // from the old name, as the rename sets it
}

}  // namespace
