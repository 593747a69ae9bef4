// The rule language: the lexer's tokens, the parse of texts and their errors, and evaluation on
// the stack machine in a context whose resolver and functions are the test's own.
#include "access/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/rule_parser.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

// The resolver of the tests: x is 2.5, t is "abc", i is the integer 7, k is unknown; every other
// name is undefined.
rule_value test_resolve(const char* name, entity_tag, void*) {
    const std::string n = name;
    if (n == "x") return rule_double(2.5);
    if (n == "t") return rule_text("abc");
    if (n == "i") return rule_integer(7);
    if (n == "k") return rule_unknown();
    return rule_undefined();
}

std::vector<std::string> calls;  // what the functions and commands were called with

std::string describe(const rule_value& v) {
    switch (v.tag) {
        case RULE_DOUBLE:
            return std::to_string(v.real);
        case RULE_TEXT:
            return v.text;
        case RULE_INTEGER:
            return std::to_string(v.integer);
        default:
            return "tag " + std::to_string(v.tag);
    }
}

rule_value record_call(const char* name, const rule_value* arguments, std::int32_t count) {
    std::string line = name;
    for (std::int32_t k = 0; k < count; ++k) line += " " + describe(arguments[k]);
    calls.push_back(line);
    return rule_integer(1);
}
rule_value f0(entity_tag, const rule_value* a, std::int32_t n, void*) {
    return record_call("f0", a, n);
}
rule_value f1(entity_tag, const rule_value* a, std::int32_t n, void*) {
    return record_call("f1", a, n);
}
rule_value f2(entity_tag, const rule_value* a, std::int32_t n, void*) {
    return record_call("f2", a, n);
}
void mark(entity_tag, void*, const char* argument) {
    calls.push_back(std::string("mark [") + argument + "]");
}

constexpr rule_function_entry FUNCTIONS[] = {{"f0", f0, 0}, {"f1", f1, 1}, {"f2", f2, 2}};
constexpr rule_command_entry COMMANDS[] = {{"mark", mark}};

class RuleLanguage : public testing::Test {
protected:
    void SetUp() override {
        context = rule_context_create_with_symbols(FUNCTIONS, 3, COMMANDS, 1, nullptr, test_resolve,
                                                   "tests");
        calls.clear();
    }
    void TearDown() override {
        for (rule_record* rule : parsed) rule_parsed_delete(rule, nullptr);
    }

    rule_record* parse(const std::string& text, std::vector<std::string>* errors = nullptr) {
        std::vector<std::string> local;
        rule_record* rule = parse_rule_text(0, text.c_str(), errors ? errors : &local, context);
        if (rule != nullptr) parsed.push_back(rule);
        return rule;
    }
    // The condition's result and the error text of a comparison.
    rule_value evaluate(const std::string& text, std::string* error = nullptr) {
        rule_record* rule = parse(text);
        EXPECT_NE(rule, nullptr) << text;
        rule_value result;
        if (rule == nullptr) return result;
        std::int32_t resume = -1;
        const std::string text_of_error =
            rule_condition_evaluate(rule, 0, nullptr, &result, &resume);
        if (error != nullptr) *error = text_of_error;
        return result;
    }

    rule_context* context = nullptr;
    std::vector<rule_record*> parsed;
};

// The tokens of short sources, the operator table among them; a comment on the last line
// without a newline ends the input.
TEST_F(RuleLanguage, LexerTokens) {
    struct Case {
        const char* source;
        std::vector<int> tokens;
    } cases[] = {
        {"a >= 1.5", {RULE_TOKEN_NAME, RULE_TOKEN_GREATER_EQUAL, RULE_TOKEN_NUMBER}},
        {"!a != b", {RULE_TOKEN_NOT, RULE_TOKEN_NAME, RULE_TOKEN_NOT_EQUAL, RULE_TOKEN_NAME}},
        {"& && | || = == < <= >",
         {'&', RULE_TOKEN_AND, '|', RULE_TOKEN_OR, '=', RULE_TOKEN_EQUAL, RULE_TOKEN_LESS,
          RULE_TOKEN_LESS_EQUAL, RULE_TOKEN_GREATER}},
        {"f1(\"x\") mark {a b}",
         {RULE_TOKEN_FUNCTION, '(', RULE_TOKEN_TEXT, ')', RULE_TOKEN_COMMAND, RULE_TOKEN_BLOCK}},
        {"a % comment", {RULE_TOKEN_NAME, '\n'}},
        {"-x/y_z#.$q\t\n@", {RULE_TOKEN_NAME, '\n', '@'}},
    };
    for (const Case& c : cases) {
        context->source = c.source;
        context->position = 0;
        std::vector<int> tokens;
        for (int token = rule_lexer(); token != 0; token = rule_lexer()) tokens.push_back(token);
        EXPECT_EQ(tokens, c.tokens) << c.source;
    }
}

TEST_F(RuleLanguage, LexerValues) {
    context->source = "\"a\\tb\\q\" 12.5e1 top.Side";
    context->position = 0;
    ASSERT_EQ(rule_lexer(), RULE_TOKEN_TEXT);
    EXPECT_STREQ(rule_token.text, "a\tbq");
    ASSERT_EQ(rule_lexer(), RULE_TOKEN_NUMBER);
    EXPECT_EQ(*rule_token.number, 125.0);
    ASSERT_EQ(rule_lexer(), RULE_TOKEN_NAME);
    EXPECT_STREQ(rule_token.text, "top.Side");
    EXPECT_TRUE(context->errors.empty());
}

// Each broken text is refused with its parse error and leaves nothing in the context.
TEST_F(RuleLanguage, ParseErrors) {
    const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
    std::string long_condition = "x > 1";
    for (int k = 0; k < 12; ++k) long_condition += " && x > 1";
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"a.1 > 2", "bad name"},
        {std::string(300, 'n') + " > 1", "name too long"},
        {"t == \"abc", "unterminated text"},
        {"t == \"" + std::string(600, 'c') + "\"", "text too long"},
        {"mark {" + std::string(600, 'c') + "}", "block too long"},
        {"x > > 1", "syntax error"},
        {deep, "nested too deeply"},
        {long_condition, "rule too large"},
        {"f1() > 0", "wrong number of arguments"},
        {"f2(1) > 0", "wrong number of arguments"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        EXPECT_EQ(parse(c.text, &errors), nullptr) << c.text;
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
        EXPECT_EQ(context->rules, nullptr) << c.text;
    }
    // A rule too large to keep is dropped once the parser has read the token after it; the error
    // that token then meets names its text, which outlives the dropped rule.
    std::vector<std::string> errors;
    EXPECT_EQ(parse(long_condition + " h h", &errors), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("rule too large"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("syntax error \"h\""), std::string::npos) << errors[1];
    // The texts a dropped rule hands on live no longer than the parse: a context that parses
    // again and again keeps none of them.
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(parse(long_condition + " h h", &errors), nullptr);
        EXPECT_EQ(parse("x > > 1", &errors), nullptr);
    }
    EXPECT_TRUE(context->building->texts.empty()) << context->building->texts.size();
}

// A text's first rule is returned with its flags; the rules after it stay nowhere.
TEST_F(RuleLanguage, ParsedRuleShape) {
    rule_record* rule = parse("first: x > 1 mark {now}\nsecond: x < 1");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->name, "second");
    EXPECT_TRUE(rule->is_named && rule->has_condition && !rule->has_commands);
    EXPECT_EQ(context->rules, nullptr);
    rule = parse("x > 1 mark {now} % a comment");
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->has_condition && rule->has_commands && rule->name.empty());
    ASSERT_FALSE(rule->code.empty());
    EXPECT_EQ(rule->code.back().op, rule_op::stop);
    EXPECT_EQ(parse("\n% nothing here\n"), nullptr);
}

// Conditions and their results: three-valued logic, comparisons by type, undefined names.
TEST_F(RuleLanguage, ConditionResults) {
    struct Case {
        const char* text;
        std::int16_t tag;
        std::int32_t value;
        bool error;  // a comparison's type error gives its text
    } cases[] = {
        {"x > 1", RULE_INTEGER, 1, false},
        {"x >= 2.5 && x <= 2.5", RULE_INTEGER, 1, false},
        {"x != 2.5", RULE_INTEGER, 0, false},
        {"t < \"abd\"", RULE_INTEGER, 1, false},
        {"t == \"abc\"", RULE_INTEGER, 1, false},
        {"undefined_name > 1", RULE_INTEGER, 0, false},
        {"undefined_name == t", RULE_INTEGER, 0, false},
        {"!(undefined_name < 1)", RULE_INTEGER, 1, false},
        {"t > 1", RULE_UNKNOWN, 0, true},
        {"t >= 1", RULE_UNKNOWN, 0, true},
        {"t < 1", RULE_UNKNOWN, 0, true},
        {"t <= 1", RULE_UNKNOWN, 0, true},
        {"t == 1", RULE_UNKNOWN, 0, true},
        {"t != 1", RULE_UNKNOWN, 0, true},
        {"i > i", RULE_UNKNOWN, 0, true},
        {"i == i", RULE_INTEGER, 1, false},
        {"i != i", RULE_INTEGER, 0, false},
        {"k == k", RULE_UNKNOWN, 0, true},
        {"x > 1 && k", RULE_UNKNOWN, 0, false},
        {"k && x > 1", RULE_UNKNOWN, 0, false},
        {"k || x > 1", RULE_INTEGER, 1, false},
        {"x < 1 || k", RULE_INTEGER, 0, false},
        {"!k", RULE_UNKNOWN, 0, false},
        {"(t > 1) || x > 1", RULE_UNKNOWN, 0, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const rule_value result = evaluate(c.text, &error);
        EXPECT_EQ(result.tag, c.tag) << c.text;
        if (c.tag == RULE_INTEGER) {
            EXPECT_EQ(result.integer, c.value) << c.text;
        }
        EXPECT_EQ(!error.empty(), c.error) << c.text << ": " << error;
    }
}

// Errors of the machine that are not comparisons pass on to the caller's guard.
TEST_F(RuleLanguage, RunTimeErrorsPassOn) {
    struct Case {
        const char* text;
        message_code code;
    } cases[] = {
        {"x > 1 && 1", RULE_AND_TYPES},
        {"x || x > 1", RULE_OR_TYPES},
        {"!t", RULE_NOT_TYPES},
        {"@nowhere", RULE_REFERENCE_FAILED},
    };
    for (const Case& c : cases) {
        rule_record* rule = parse(c.text);
        ASSERT_NE(rule, nullptr) << c.text;
        rule_value result;
        std::int32_t resume = 0;
        EXPECT_EQ(testsupport::raised(
                      [&] { (void)rule_condition_evaluate(rule, 0, nullptr, &result, &resume); }),
                  c.code)
            << c.text;
    }
}

// The comparison's message names its operator, and the evaluation of the next rule starts clean.
TEST_F(RuleLanguage, TypeErrorTextAndRecovery) {
    std::string error;
    (void)evaluate("t >= 1", &error);
    EXPECT_NE(error.find(">="), std::string::npos) << error;
    EXPECT_EQ(evaluate("x > 1").integer, 1);
}

TEST_F(RuleLanguage, FunctionsAndCommands) {
    rule_record* rule = parse("f2(x, \"s\") && f1((x > 1)) && f0() mark {done}");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule_run(rule, 0, nullptr, context), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"f2 2.500000 s", "f1 1", "f0", "mark [done]"}));
    calls.clear();
    rule = parse("x < 1 mark {never}");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule_run(rule, 0, nullptr, context), "");
    EXPECT_TRUE(calls.empty());
    rule = parse("mark");
    ASSERT_NE(rule, nullptr);
    std::int32_t flag = -1;
    EXPECT_EQ(rule_evaluate_for(rule, 0, nullptr, &flag, context), "");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(rule_run(rule, 0, nullptr, context), "");
    EXPECT_EQ(calls, std::vector<std::string>{"mark []"});
}

// Rules of the context refer to each other by name; a rule reaching itself is refused instead of
// recursing without end, and values left pending at each level fill the stack: the 257th push
// raises the stack's message.
TEST_F(RuleLanguage, ReferencesAndStackLimit) {
    rule_record* base = parse("big: x > 1");
    ASSERT_NE(base, nullptr);
    base->next = context->rules;  // kept in the context, where references find it
    context->rules = base;
    parsed.pop_back();
    EXPECT_EQ(evaluate("@big && x < 3").integer, 1);

    rule_record* self = parse("self: @self");
    ASSERT_NE(self, nullptr);
    self->next = context->rules;
    context->rules = self;
    parsed.pop_back();
    std::int32_t flag = 0;
    EXPECT_EQ(
        testsupport::raised([&] { (void)rule_evaluate_for(self, 0, nullptr, &flag, context); }),
        RULE_REFERENCE_FAILED);

    // Fifteen values pending at each level of a rule that refers to itself.
    std::string deep = "@deep";
    for (int k = 0; k < 15; ++k) deep = "1 && (" + deep + ")";
    rule_record* filler = parse("deep: " + deep);
    ASSERT_NE(filler, nullptr);
    filler->next = context->rules;
    context->rules = filler;
    parsed.pop_back();
    EXPECT_EQ(
        testsupport::raised([&] { (void)rule_evaluate_for(filler, 0, nullptr, &flag, context); }),
        RULE_STACK_FULL);
}

}  // namespace
