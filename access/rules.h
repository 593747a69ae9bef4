// The rule language and the rule-text objects: rules are small line-oriented programs (an optional
// name, a condition, an optional command) parsed into code for a small stack machine and
// evaluated for one entity at a time. The language (lexer, parser, machine) is rule_language.cpp
// with its grammar in rule_grammar.y; contexts, built-ins, the name resolver and the class-207
// rule objects are rule_objects.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "runtime/message_codes.h"

// ---- Message codes ----------------------------------------------------------------------------
constexpr std::int32_t RULE_LANGUAGE_FACILITY = 1410000;
constexpr std::int32_t RULE_OBJECTS_FACILITY = 1415000;

// ---- Values -----------------------------------------------------------------------------------
constexpr std::int16_t RULE_INTEGER = 100;  // integers and booleans
constexpr std::int16_t RULE_TEXT = 101;
constexpr std::int16_t RULE_DOUBLE = 102;
constexpr std::int16_t RULE_NAME = 103;       // a name not resolved yet
constexpr std::int16_t RULE_UNDEFINED = 104;  // a name that resolves to nothing
constexpr std::int16_t RULE_UNKNOWN = 105;    // the result of a failed evaluation

// A typed value of the language. Texts and names point at a rule's literals or at text that the
// producer of the value keeps alive for the evaluation.
struct rule_value {
    std::int16_t tag = RULE_UNDEFINED;
    std::int32_t integer = 0;    // tag 100 (and 0 for 105)
    double real = 0.0;           // tag 102
    const char* text = nullptr;  // tags 101 and 103
};
rule_value rule_integer(std::int32_t value);
rule_value rule_double(double value);
rule_value rule_text(const char* text);
rule_value rule_unknown();
rule_value rule_undefined();
// A copy of a text that lives until the next evaluation starts: the texts a resolver or a
// function answers.
const char* rule_value_keep(std::string text);

// Routines of the language's symbols: a function gets the entity, its arguments in source order
// and the caller's user value and answers a value; a command gets the entity, the user value and
// its argument (an empty text when the rule gives none).
using rule_function_fn = rule_value (*)(entity_tag entity, const rule_value* arguments,
                                        std::int32_t count, void* user);
using rule_command_fn = void (*)(entity_tag entity, void* user, const char* argument);
// A context's callbacks: the type error of an operator (reports the code as an error), and the
// resolver that turns a name in a rule into the entity's value.
using rule_type_error_fn = void (*)(message_code code, const char* operator_text);
using rule_name_resolver_fn = rule_value (*)(const char* name, entity_tag entity, void* user);

struct rule_function_entry {
    const char* name;
    rule_function_fn routine;
    std::int32_t arguments;  // 0, 1 or 2
};
struct rule_command_entry {
    const char* name;
    rule_command_fn routine;
};

// ---- What rules read of an entity's named user attributes --------------------------------------
// A named user attribute of any type: its value type (USER_ATTRIBUTE_*) and value. False when the
// entity has none of that name.
constexpr std::int32_t USER_ATTRIBUTE_INTEGER = 0;
constexpr std::int32_t USER_ATTRIBUTE_REAL = 1;
constexpr std::int32_t USER_ATTRIBUTE_PAIR = 2;
constexpr std::int32_t USER_ATTRIBUTE_BARE = 3;
constexpr std::int32_t USER_ATTRIBUTE_TEXT = 4;
struct user_attribute_reading {
    std::int32_t type = USER_ATTRIBUTE_BARE;
    std::int32_t integer = 0;
    double real = 0.0;
    std::string text;
};
bool user_attribute_read(entity_tag tag, const char* name, user_attribute_reading* out);

// ---- Code and parsed rules ----------------------------------------------------------------------
enum class rule_op : std::uint8_t {
    stop,
    push_double,
    push_text,
    push_name,
    resolve_name,
    call_0,
    call_1,
    call_2,
    command,
    test,
    call_rule,
    greater,
    greater_equal,
    less,
    less_equal,
    equal,
    not_equal,
    logical_and,
    logical_or,
    logical_not,
    operand,  // not an instruction: the operand of the instruction before it
};
// One code word: an instruction, or an operand (a literal, a symbol's routine or a rule name).
struct rule_word {
    rule_op op = rule_op::stop;
    const double* number = nullptr;
    const char* text = nullptr;
    rule_function_fn function = nullptr;
    rule_command_fn command = nullptr;
};
constexpr std::int32_t RULE_CODE_WORDS = 50;   // the code buffer of one rule
constexpr std::int32_t RULE_STACK_SIZE = 256;  // the evaluation stack
constexpr std::int32_t RULE_NAME_LIMIT = 255;  // characters of a name
constexpr std::int32_t RULE_TEXT_LIMIT = 511;  // characters of a text literal or a block

struct rule_record {
    std::string name;             // empty for an unnamed rule
    std::vector<rule_word> code;  // ends with a stop word
    rule_record* next = nullptr;  // the next parsed rule of the context
    bool has_commands = false;
    bool is_named = false;
    bool refers_to_rules = false;
    bool has_condition = false;
    std::int32_t text_start = -1;     // offset of the header's end in the source, -1 without one
    std::int32_t condition_end = -1;  // offset just past the condition
    std::vector<std::unique_ptr<double>> numbers;  // the literals the code points at
    std::vector<std::unique_ptr<std::string>> texts;
    entity_tag object = 0;  // the rule object it belongs to, 0 for rules of files
};

// ---- Contexts ---------------------------------------------------------------------------------
struct rule_context;
// Makes a context with these symbols and callbacks, chains it in the module and makes it
// current.
rule_context* rule_context_create_with_symbols(const rule_function_entry* functions,
                                               std::int32_t function_count,
                                               const rule_command_entry* commands,
                                               std::int32_t command_count,
                                               rule_type_error_fn type_error,
                                               rule_name_resolver_fn resolver, const char* name);
void rule_context_switch(rule_context* context);
rule_context* rule_context_find(const char* name);
rule_context* rule_context_current();
rule_context* rule_context_default();  // the context of the built-ins
// The container whose rule objects a reference to another rule finds (0: only parsed rules and
// the module-level rule objects).
void rule_scope_set(std::uint32_t container);

// ---- The language -----------------------------------------------------------------------------
// Tokens of the lexer beyond single characters.
constexpr int RULE_TOKEN_FUNCTION = 257;
constexpr int RULE_TOKEN_COMMAND = 258;
constexpr int RULE_TOKEN_BLOCK = 259;
constexpr int RULE_TOKEN_NAME = 260;
constexpr int RULE_TOKEN_TEXT = 261;
constexpr int RULE_TOKEN_NUMBER = 262;
constexpr int RULE_TOKEN_OR = 263;
constexpr int RULE_TOKEN_AND = 264;
constexpr int RULE_TOKEN_GREATER = 265;
constexpr int RULE_TOKEN_GREATER_EQUAL = 266;
constexpr int RULE_TOKEN_LESS = 267;
constexpr int RULE_TOKEN_LESS_EQUAL = 268;
constexpr int RULE_TOKEN_EQUAL = 269;
constexpr int RULE_TOKEN_NOT_EQUAL = 270;
constexpr int RULE_TOKEN_NOT = 271;

// Parses a text into the current context: the first rule it holds, or null when the text has
// errors (their texts in *errors) or holds no rule. With an object given, the rule is attached to
// it. The caller owns the rule (rule_parsed_delete).
rule_record* parse_rule_text(entity_tag object, const char* text, std::vector<std::string>* errors,
                             rule_context* context);
// Parses each rule file that opens into the context; the names of the context's parsed rules,
// each once, in list order.
std::vector<std::string> rule_files_parse(const std::vector<std::string>& file_names,
                                          std::vector<std::string>* errors, rule_context* context);
rule_record* rule_find_parsed(const char* name, rule_context* context);
// Evaluates the condition: the result and the code word its command starts at. Answers the text
// of a comparison's type error (then the result is unknown), or an empty text.
std::string rule_condition_evaluate(const rule_record* rule, entity_tag entity, void* user,
                                    rule_value* result, std::int32_t* resume);
// The condition in the context: *flag 1 when it holds, 0 when not or unknown.
std::string rule_evaluate_for(const rule_record* rule, entity_tag entity, void* user,
                              std::int32_t* flag, rule_context* context);
// The condition, then the command when the condition holds.
std::string rule_run(const rule_record* rule, entity_tag entity, void* user, rule_context* context);
// Unlinks the rule from the context's list (when it is there) and frees it.
void rule_parsed_delete(rule_record* rule, rule_context* context);
// The rule's name and its text from the header's end to the condition's end, for rules read
// from a line of a rule file.
std::string rule_condition_text(const rule_record* rule, const std::string& source);
