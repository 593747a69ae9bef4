// The rule language: an input is parsed both as a rule text and as a rule file (one rule per
// line) in a context of its own, and every rule it yields is evaluated. A parse either yields a
// rule or gives its errors, and a refused text leaves the context's rules as they were; a parsed
// rule's code fits its buffer and ends with a stop word; an evaluation ends in a result or in an
// error of the rule language, never in a crash.
#include <cstring>

#include "access/rule_objects.h"
#include "access/rule_parser.h"
#include "fuzz/fuzz_target.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {

rule_value resolve(const char* name, entity_tag, void*) {
    if (std::strcmp(name, "x") == 0) return rule_double(2.0);
    if (std::strcmp(name, "t") == 0) return rule_text("text");
    return rule_undefined();
}
rule_value answer(entity_tag, const rule_value* arguments, std::int32_t count, void*) {
    return count > 0 ? arguments[0] : rule_integer(1);
}
void command(entity_tag, void*, const char*) {}

constexpr rule_function_entry FUNCTIONS[] = {
    {"f0", answer, 0}, {"f1", answer, 1}, {"f2", answer, 2}};
constexpr rule_command_entry COMMANDS[] = {{"act", command}};

void check_rule(const rule_record* rule, rule_context* context) {
    FUZZ_CHECK(!rule->code.empty() && rule->code.size() <= RULE_CODE_WORDS,
               "a rule's code fits its buffer");
    FUZZ_CHECK(rule->code.back().op == rule_op::stop, "a rule's code ends with a stop word");
    const bool finished = guard_jump([&] { (void)rule_run(rule, 0, nullptr, context); });
    if (finished) return;
    const message_code code = last_error_code();
    error_mark_handled();
    FUZZ_CHECK(code > RULE_LANGUAGE_FACILITY && code <= RULE_REFERENCE_FAILED,
               "an evaluation fails only with an error of the rule language");
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    return {"x > 1 && t == \"text\"\n", "first: f1(x) >= 2 act {go}\nsecond: !@first || f0()\n",
            "% comment\n(x < 1) || (f2(1, \"a\") != 3)", "a.1 > 2\n\"open"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static rule_context* context = [] {
        diag_setup();
        fuzz::messages_quiet();
        return rule_context_create_with_symbols(FUNCTIONS, 3, COMMANDS, 1, nullptr, resolve,
                                                "fuzz");
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const rule_record* before = context->rules;
    std::vector<std::string> errors;
    rule_record* rule = parse_rule_text(0, text.c_str(), &errors, context);
    FUZZ_CHECK(rule == nullptr || errors.empty(), "a parsed rule comes without errors");
    FUZZ_CHECK(context->rules == before, "a parse of a text leaves the context's rules alone");
    if (rule != nullptr) {
        check_rule(rule, context);
        rule_parsed_delete(rule, nullptr);
    }
    // As a rule file: the rules it yields stay in the context while they are evaluated, so that
    // they can refer to each other, and are dropped after.
    const std::vector<std::string> names =
        rule_files_parse({fuzz::scratch_write("input.rul", data, size)}, &errors, context);
    for (const rule_record* parsed = context->rules; parsed != nullptr; parsed = parsed->next)
        check_rule(parsed, context);
    while (context->rules != nullptr) rule_parsed_delete(context->rules, context);
    return 0;
}
