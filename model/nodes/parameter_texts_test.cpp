// The text of a parameter's value as the annotation hand-off shows it: the value part of the
// relation text its expression node carries, a lone number printed again with the decimals the
// relation module keeps.
#include <gtest/gtest.h>

#include <string>

#include "model/nodes/expressions_test_support.h"
#include "model/nodes/nodes.h"
#include "runtime/counted.h"

namespace {

using ParameterTexts = expressions_test::ExpressionTrees;

std::string value_text(const persistent_object* node) {
    char buffer[PARAMETER_TEXT_LIMIT + 1];
    std::int32_t length = -1;
    const std::int32_t kind = 1;
    parameter_value_text(&kind, object_to_handle(const_cast<persistent_object*>(node)), buffer,
                         &length);
    EXPECT_EQ(static_cast<std::size_t>(length), std::string(buffer).size());
    return buffer;
}

TEST_F(ParameterTexts, TheValuePartOfTheTextIsShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"d = 12.5[mm1]", "12.5"},
        {"d = a + 1[mm1]", "a + 1[mm1]"},
        {"e = x >= 2", "x >= 2"},
        {"x == 2", "x == 2"},
        {"w= 0.25 ", "0.25"},
        {"f = 1e3", "1000"},
        {"g = if (a != b) 1 else 2", "if (a != b) 1 else 2"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(value_text(named("p", text)), shown) << text;
    relation_global_set(2);
    EXPECT_EQ(value_text(named("p", "d = 12.5")), "12.50");
    relation_global_set(0);

    // An evaluated operand without a text of its own shows its operand's.
    persistent_object* evaluated = unary(EXPR_EVALUATED, named("q", "q = 7"));
    std::int32_t error = -1;
    EXPECT_STREQ(parameter_text_get(evaluated, &error), "q = 7");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(value_text(evaluated), "7");
    counted_string counted{};
    parameter_text_get_counted(&evaluated, &counted, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(counted_view(counted), "q = 7");
    const std::string long_text = "r = " + std::string(129, '1');  // 133 characters
    persistent_object* long_node = named("r", long_text.c_str());
    parameter_text_get_counted(&long_node, &counted, &error);
    EXPECT_EQ(error, RELATION_STATEMENT_TOO_LONG);
    EXPECT_EQ(counted.length, 0);
    const std::string longest = "r = " + std::string(128, '1');
    long_node = named("r", longest.c_str());
    parameter_text_get_counted(&long_node, &counted, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(counted_view(counted), longest);
    // A leaf has no text: nothing is shown.
    EXPECT_EQ(parameter_text_get(integer(3), &error), nullptr);
    EXPECT_EQ(error, EXPRESSION_INVALID);
    EXPECT_EQ(value_text(integer(3)), "");
    char buffer[PARAMETER_TEXT_LIMIT + 1] = "x";
    std::int32_t length = -1;
    const std::int32_t kind = 4;
    parameter_value_text(&kind, 0, buffer, &length);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
