// Inside the rule language: what the grammar's actions (rule_grammar.y) call in the lexer and the
// code builder of rule_language.cpp. Not for other rooms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/rules.h"

// A named entry of a symbol list: a function (token 257) with its routine and number of
// arguments, or a command (token 258) with its routine.
struct rule_symbol {
    std::string name;
    int token = RULE_TOKEN_FUNCTION;
    rule_function_fn function = nullptr;
    std::int32_t arguments = 0;
    rule_command_fn command = nullptr;
};

// The whole state of the parser for one set of rules, so that several independent sets can
// exist: its symbols and parsed rules, the errors of the last parse, the character source and
// the rule being built.
struct rule_context {
    std::string name;
    std::string source_name = "rule text";  // names the source in parse errors
    std::int32_t line = 1;
    rule_record* rules = nullptr;  // newest first; the context owns them
    std::vector<rule_symbol> symbols;
    std::vector<std::string> errors;
    // The character source: the text being parsed and the next position in it.
    std::string source;
    std::size_t position = 0;
    // The rule being built, its code so far and whether it outgrew the code buffer.
    std::unique_ptr<rule_record> building = std::make_unique<rule_record>();
    rule_word code[RULE_CODE_WORDS];
    std::int32_t code_used = 0;
    bool code_overflowed = false;
    rule_type_error_fn type_error = nullptr;
    rule_name_resolver_fn resolver = nullptr;
    rule_context* next = nullptr;  // the module's chain
};

// The parser's value cell: what the last token carries, and where it lies in the source (offsets
// of its first character and just past its last).
struct rule_token_value {
    double* number = nullptr;             // 262
    const char* text = nullptr;           // 259, 260, 261
    const rule_symbol* symbol = nullptr;  // 257, 258 (null for a symbol of another kind)
    std::int32_t start = 0;
    std::int32_t end = 0;
};
extern rule_token_value rule_token;

int rule_lexer();
// 0 when the input was accepted, 1 otherwise.
int rule_parser();

// The actions of the productions.
void rule_complete();
void rule_parse_discard();
void rule_mark_named();
void rule_header(const char* name, std::int32_t text_start);
void rule_emit(rule_op op);
void rule_emit_number(const double* number);
void rule_emit_text(rule_op op, const char* text);
void rule_emit_name(const char* name);  // push-name, the name, resolve-name
void rule_emit_condition_end(std::int32_t position);
void rule_emit_command(const rule_symbol* symbol, const char* argument);
void rule_emit_call(const rule_symbol* symbol, std::int32_t written);
void rule_emit_reference(const char* name);
// Module links between the language and the rule objects.
void rule_context_default_set(rule_context* context);
std::uint32_t rule_scope();
// The rule a reference names: a parsed rule of the current context, else a rule object of the
// scope's container, else a module-level rule object; null when none.
const rule_record* rule_reference_find(const char* name);
// The container of a rule object; 0 for none or for a module-level one.
std::uint32_t rule_object_container(entity_tag object);

// A parse error of the parser itself: a syntax error, or the parser's stack overflowing.
void rule_parser_error(bool stack_full);
