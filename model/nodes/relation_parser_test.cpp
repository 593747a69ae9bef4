// The relation parser: one table of statements with their values or codes in millimetre and inch
// models (precedence, chaining, exact comparisons, checked divisions, lexer errors, unit tags,
// built-ins), the names a scan reports, and the check that the renaming asks of it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model/nodes/expressions.h"
#include "model/nodes/nodes_test_support.h"
#include "services/features/features.h"
#include "services/objstore/objstore.h"
#include "runtime/report.h"

namespace {

// Collects what the two callbacks report in one parse. Names are appended, so a test needs a fresh
// one for each statement.
struct Reading {
    std::vector<std::string> names;  // reported, qualified ones as A::B
    std::string assigned;
    double value = 0.0;
};

// Gives x, y and b fixed values and any other name 0. The name is copied into a string because the
// parser reuses its buffers for the next one.
void name_seen(const relation_name* name, double* value, void* user) {
    static const std::map<std::string, double> values = {{"x", 1}, {"y", 2}, {"b", 5}};
    auto* reading = static_cast<Reading*>(user);
    const std::string text =
        name->qualified != 0 ? std::string(name->first) + "::" + name->last : name->last;
    reading->names.push_back(text);
    const auto found = values.find(text);
    *value = found == values.end() ? 0.0 : found->second;
}

void statement_seen(std::uint8_t assignment, const relation_name* assigned, std::int32_t,
                    double value, void* user) {
    auto* reading = static_cast<Reading*>(user);
    // The pointer is null when the statement assigns nothing, so the flag has to be tested first.
    reading->assigned = assignment != 0 ? assigned->last : "";
    reading->value = value;
}

class RelationParser : public nodes_test::CurrentModel {
protected:
    // Gives 0 when the parse runs to its end and otherwise the code of the report that stopped it.
    static message_code parse(const char* text, std::uint32_t owner, std::uint8_t evaluate,
                              Reading* reading) {
        // The parser's errors are aborts: a cleanup guard takes them.
        if (guard_cleanup(
                [&] { relation_parse(text, owner, evaluate, name_seen, statement_seen, reading); }))
            return 0;
        return last_error_code();
    }
};

TEST_F(RelationParser, StatementsGiveTheirValuesOrCodes) {
    const std::uint32_t inch_model = container_create("inch_model_for_relations", nullptr);
    // Makes the tag and conversion cases run against inches; the other cases pass owner 0 and
    // expect millimetres, so in(1) is 25.4 there.
    object_word_set(container_settings_record(inch_model), SETTINGS_UNIT_KIND_WORD,
                    MODEL_UNIT_INCH);
    // The value is compared only when the code is 0.
    struct Case {
        const char* text;
        bool inch;
        message_code code;
        double value;
    };
    // Some cases pin down a choice of the grammar: 5e9 % 2 fails because 5e9 fits no 32-bit
    // integer, 0.1+0.2 == 0.3 is 0 because the doubles differ in their last bits, and "if (0) 1/0
    // else 2" passes because the division is not attempted.
    const Case cases[] = {
        {"7/2", false, 0, 3.5},
        {"-2^2", false, 0, -4},
        {"2^3^2", false, 0, 512},
        {"1<2<3", false, 0, 1},
        {"3>2>1", false, 0, 0},
        {"1==1==1", false, RELATION_SYNTAX_ERROR, 0},
        {"x=<y", false, 0, 1},
        {"x=>y", false, 0, 0},
        {"0.1+0.2 == 0.3", false, 0, 0},
        {"7 % 2.9", false, 0, 1},
        {"-7 % 2", false, 0, -1},
        {"1/0", false, RELATION_DIVISION, 0},
        {"1/0.0", false, RELATION_DIVISION, 0},
        {"1e300/1e-300", false, RELATION_DIVISION, 0},
        {"5e9 % 2", false, RELATION_DIVISION, 0},
        {"1 % 0.5", false, RELATION_DIVISION, 0},
        {"if (0) 1/0 else 2", false, 0, 2},
        {"if (x > 0) b else 1/0", false, 0, 5},
        {"!0 && (1 || 0)", false, 0, 1},
        {"1e999", false, RELATION_SYNTAX_ERROR, 0},
        {"\"open", false, RELATION_SYNTAX_ERROR, 0},
        {"1[cm1]", false, RELATION_SYNTAX_ERROR, 0},
        {"A :: B", false, RELATION_SYNTAX_ERROR, 0},
        {"1[mm1]", false, 0, 1},
        {"1[in1]", false, RELATION_TAG_INCH, 0},
        {"1[in1]", true, 0, 1},
        {"1[mm1]", true, RELATION_TAG_MILLIMETRE, 0},
        {"in(1)", false, 0, 25.4},
        {"MM (25)", false, 0, 25},
        {"ft(1)", true, 0, 12},
        {"hypot(3, 4) + pi()*0", false, 0, 5},
        {"sqrt(-1)", false, RELATION_BUILTIN_DOMAIN, 0},
        {"exp(1000)", false, RELATION_BUILTIN_RANGE, 0},
        {"sqrt(1, 2)", false, RELATION_SYNTAX_ERROR, 0},
        {"(1 + 2", false, RELATION_SYNTAX_ERROR, 0},
        {"1 2", false, RELATION_SYNTAX_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.inch ? " (inch model)" : ""));
        Reading reading;
        EXPECT_EQ(parse(c.text, c.inch ? inch_model : 0, /*evaluate=*/1, &reading), c.code);
        if (c.code == 0) {
            // The tolerance is relative, so an expected 0 has to be met exactly.
            EXPECT_NEAR(reading.value, c.value, 1e-12 * std::fabs(c.value));
        }
    }
}

// The assigned name arrives through the statement callback and is not among the used names: "a = b
// + 1" reports b alone.
TEST_F(RelationParser, AScanReportsTheUsedNamesOnly) {
    Reading reading;
    ASSERT_EQ(parse("a = b + 1 // note", 0, /*evaluate=*/0, &reading), 0);
    EXPECT_EQ(reading.names, std::vector<std::string>{"b"});
    EXPECT_EQ(reading.assigned, "a");
    reading = {};
    ASSERT_EQ(parse("if (x) y else z", 0, 0, &reading), 0);
    EXPECT_EQ(reading.names, (std::vector<std::string>{"x", "y", "z"}));
    reading = {};
    // x is 1, so y is taken and z is read without a report; the same text in a scan gave all three
    // names.
    ASSERT_EQ(parse("if (x) y else z", 0, 1, &reading), 0);  // the branch not taken is silent
    EXPECT_EQ(reading.names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(reading.value, 2);
    reading = {};
    ASSERT_EQ(parse("total = part::length * 2", 0, 0, &reading), 0);
    EXPECT_EQ(reading.names, std::vector<std::string>{"part::length"});
    // Without a ':' in the text no qualified name is read.
    reading = {};
    // Both words are also built-ins, but with no parenthesis behind them they are read as names.
    EXPECT_EQ(parse("mm + in", 0, 0, &reading), 0);
    EXPECT_EQ(reading.names, (std::vector<std::string>{"mm", "in"}));
}

TEST_F(RelationParser, TheTextCheckAcceptsOnlyWholeStatements) {
    // "1x" is read as the number 1 followed by a name, "a b" has a second name where "=" or an
    // operator should stand, and "if" is a keyword that needs a parenthesis.
    for (const auto& [text, code] :
         {std::pair{"depth = 0", 0}, std::pair{"a = b*2 // x", 0},
          std::pair{"1x = 0", static_cast<int>(RELATION_SYNTAX_ERROR)},
          std::pair{"a b = 0", static_cast<int>(RELATION_SYNTAX_ERROR)},
          std::pair{"if = 0", static_cast<int>(RELATION_SYNTAX_ERROR)}}) {
        // Starting from -1 makes a check that writes no status fail the comparison.
        std::int32_t result = -1, status = -1;
        relation_text_check(text, &result, &status);
        EXPECT_EQ(status, code) << text;
    }
}

// Build mode: each construct a node with its children in reading order and its token's text;
// a refused statement leaves no tree (the sanitiser's leak check sees every node freed) and is
// kept with its owner for the catcher.
std::string tree_text(const relation_parse_node* node) {
    // Written as code:text#kind(children), where text, kind and parentheses appear only if the
    // node has them. "1 < 2" becomes 269(256:1 256:2).
    std::string text = std::to_string(node->code);
    if (node->texts[0] != nullptr) text += std::string(":") + node->texts[0];
    if (node->kind != RELATION_NODE_ORDINARY) text += "#" + std::to_string(node->kind);
    std::string inner;
    for (const relation_parse_node* child : node->children) {
        if (child == nullptr) continue;
        // Each child must point back to the node that holds it.
        EXPECT_EQ(child->parent, node);
        inner += (inner.empty() ? "" : " ") + tree_text(child);
    }
    return inner.empty() ? text : text + "(" + inner + ")";
}

TEST_F(RelationParser, BuildModeGivesTheTreeOfTheStatement) {
    builtin_record hypot{};
    // The length 5 covers the name alone, while the parenthesis behind it stays visible to the
    // lookup.
    ASSERT_TRUE(builtin_name_lookup("hypot(", 5, &hypot));
    const std::string hypot_node = "260:hypot#" + std::to_string(hypot.code);
    // In the first case the comment node 274 wraps the expression, the negation 277 holds the
    // power 94, and the assignment 266 has the name before the expression. In the third, the
    // parentheses around 1 are a node of their own, 40.
    const std::pair<const char*, std::string> cases[] = {
        {"a = -2^2 // c", "266(258:a 274:// c(277(94(256:2 256:2))))"},
        {"1 < 2 < 3", "269(269(256:1 256:2) 256:3)"},
        {"if (x) (1) else !y", "261(258:x 40(256:1) 265(258:y))"},
        {"A::b % hypot(3, 4)", "37(258:A::b " + hypot_node + "(256:3 256:4))"},
        {"a || b && c == d", "264(258:a 263(258:b 267(258:c 258:d)))"},
    };
    for (const auto& [text, expected] : cases) {
        relation_parse_node* tree = nullptr;
        // Without a name callback every name reads as 0, so "if (x)" takes its else branch, yet
        // the tree holds both branches.
        ASSERT_TRUE(guard_cleanup([&] {
            relation_parse(text, 0, 1, nullptr, nullptr, nullptr, /*build=*/1, &tree);
        })) << text;
        ASSERT_NE(tree, nullptr) << text;
        EXPECT_EQ(tree->parent, nullptr);
        EXPECT_EQ(tree_text(tree), expected) << text;
        // The root is enough to free the whole tree.
        relation_tree_free(tree);
    }
    const std::uint32_t owner = container_create("model_of_a_failing_relation", nullptr);
    // Each statement fails after nodes have been built: the first ends where an operand is due,
    // the second divides by 1 - 1 = 0, and the third takes the square root of -5, since name_seen
    // gives b the value 5.
    for (const char* refused : {"a = (1 + 2) * 3 +", "a = b / (1 - 1)", "a = sqrt(-b) + 1"}) {
        relation_parse_node* tree = nullptr;
        Reading reading;
        EXPECT_FALSE(guard_cleanup([&] {
            relation_parse(refused, owner, 1, name_seen, statement_seen, &reading, 1, &tree);
        })) << refused;
        EXPECT_EQ(tree, nullptr);
        const char* kept = nullptr;
        std::uint32_t kept_owner = 0;
        error_text_get(&kept, &kept_owner);
        EXPECT_STREQ(kept, refused);
        EXPECT_EQ(kept_owner, owner);
    }
}

}  // namespace
