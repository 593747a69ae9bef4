/* The grammar of the rule language. Rules are separated by newlines; a rule is an optional
   header (a name and a colon), then a condition, a command, or a condition and a command. Each
   production's action builds the rule's code in rule_language.cpp. The productions keep their
   order: the actions are numbered by it. The parser's stack is fixed (no growth), so nesting
   beyond it is refused as an overflowing parser stack, never by running out of machine stack. */
%code top {
// A fixed stack of 200 states: when it is full the parse ends with the error of an overflowing
// parser stack, so deep nesting never grows anything.
#define YYINITDEPTH 200
#define yyoverflow(message, ...) rule_parser_error(/*stack_full=*/true)
// With the stack fixed, the generated parser's label for running out of memory is never reached.
#pragma GCC diagnostic ignored "-Wunused-label"
// A nonterminal spans its first symbol's start to its last symbol's end.
#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
    do {                                                                  \
        if (N) {                                                          \
            (Current).start = YYRHSLOC(Rhs, 1).start;                     \
            (Current).end = YYRHSLOC(Rhs, N).end;                         \
        } else {                                                          \
            (Current).start = (Current).end = YYRHSLOC(Rhs, 0).end;       \
        }                                                                 \
    } while (0)
}
%code requires {
#include "access/rule_parser.h"
}
%code {
static int rule_yylex();
static void rule_yyerror(const char* message);
}
%define api.prefix {rule_yy}
%define api.value.type {rule_token_value}
%locations
%define api.location.type {rule_token_value}

%token FUNCTION 257 COMMAND 258 BLOCK 259 NAME 260 TEXT 261 NUMBER 262
%token OR 263 AND 264 GREATER 265 GREATER_EQUAL 266 LESS 267 LESS_EQUAL 268 EQUAL 269
%token NOT_EQUAL 270 NOT 271
%left OR
%left AND
%nonassoc EQUAL NOT_EQUAL
%nonassoc GREATER GREATER_EQUAL LESS LESS_EQUAL
%precedence NOT

%%
rules     : line                          { rule_complete(); }
          | rules '\n' line               { rule_complete(); }
          ;
line      : error                         { rule_parse_discard(); }
          | %empty
          | header rule                   { rule_mark_named(); }
          | rule
          ;
header    : NAME ':'                      { rule_header($1.text, @2.start); }
          ;
rule      : condition                     { rule_emit(rule_op::stop); }
          | condition command             { rule_emit(rule_op::stop); }
          | command                       { rule_emit(rule_op::stop); }
          ;
condition : expr                          { rule_emit_condition_end(@1.end); }
          ;
command   : COMMAND                       { rule_emit_command($1.symbol, nullptr); }
          | COMMAND BLOCK                 { rule_emit_command($1.symbol, $2.text); }
          ;
expr      : NUMBER                        { rule_emit_number($1.number); }
          | TEXT                          { rule_emit_text(rule_op::push_text, $1.text); }
          | NAME                          { rule_emit_name($1.text); }
          | FUNCTION '(' arg ')'          { rule_emit_call($1.symbol, 1); }
          | FUNCTION '(' arg ',' arg ')'  { rule_emit_call($1.symbol, 2); }
          | FUNCTION '(' ')'              { rule_emit_call($1.symbol, 0); }
          | '(' expr ')'
          | expr GREATER expr             { rule_emit(rule_op::greater); }
          | expr GREATER_EQUAL expr       { rule_emit(rule_op::greater_equal); }
          | expr LESS expr                { rule_emit(rule_op::less); }
          | expr LESS_EQUAL expr          { rule_emit(rule_op::less_equal); }
          | expr EQUAL expr               { rule_emit(rule_op::equal); }
          | expr NOT_EQUAL expr           { rule_emit(rule_op::not_equal); }
          | expr AND expr                 { rule_emit(rule_op::logical_and); }
          | expr OR expr                  { rule_emit(rule_op::logical_or); }
          | NOT expr                      { rule_emit(rule_op::logical_not); }
          | '@' NAME                      { rule_emit_reference($2.text); }
          ;
arg       : '(' expr ')'
          | NUMBER                        { rule_emit_number($1.number); }
          | TEXT                          { rule_emit_text(rule_op::push_text, $1.text); }
          | NAME                          { rule_emit_name($1.text); }
          ;
%%

static int rule_yylex() {
    const int token = rule_lexer();
    rule_yylval = rule_token;
    rule_yylloc = rule_token;
    return token;
}

static void rule_yyerror(const char*) {
    rule_parser_error(/*stack_full=*/false);
}

int rule_parser() {
    return rule_yyparse() == 0 ? 0 : 1;
}
