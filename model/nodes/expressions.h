// Expressions of the relation language as the model keeps them: expression nodes in the store with
// their operand records, the evaluator and its cache, the operator routines, the rebinding of a
// node to a freshly parsed expression, the built-in functions with their names and the length
// units, and the names inside the texts of a model's named expressions. Included from the door
// model/nodes/nodes.h; the message codes of the expressions are in objdb/object_errors.h.
#pragma once

#include <cstdint>
#include <numbers>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/objstore/unit_kinds.h"

// ==== Expression nodes ===========================================================================
// An expression node is a model item of the current model (its chain words 4 and 5 are the item
// class's). After them: the real value over two words, the operand record (owned, null for a leaf
// without a value source), the integer value, and a word of four bytes from the low end: the
// operator code, the value-known byte (1 once computed, 2 while being computed), the value type
// (0 integer, 1 real) and the hash-name byte (the node's name begins with '#').
constexpr std::int32_t EXPRESSION_REAL_VALUE = 6;
constexpr std::int32_t EXPRESSION_OPERANDS = 8;
constexpr std::int32_t EXPRESSION_INTEGER_VALUE = 9;
constexpr std::int32_t EXPRESSION_BYTES = 10;
constexpr std::int32_t EXPRESSION_NODE_WORDS = 11;

// The operator codes of the operator byte; 23 to 255 are no operator.
constexpr std::uint8_t EXPR_LEAF = 0;         // the stored value itself
constexpr std::uint8_t EXPR_NAMED = 1;        // named sub-expression: operand 1's value
constexpr std::uint8_t EXPR_EVALUATED = 2;    // evaluated operand: operand 1's value
constexpr std::uint8_t EXPR_CALL = 3;         // built-in call: argument list, table index
constexpr std::uint8_t EXPR_CONDITIONAL = 4;  // operand 1 ? operand 2 : operand 3
constexpr std::uint8_t EXPR_ADD = 5;
constexpr std::uint8_t EXPR_SUBTRACT = 6;
constexpr std::uint8_t EXPR_MULTIPLY = 7;
constexpr std::uint8_t EXPR_DIVIDE = 8;  // always real
constexpr std::uint8_t EXPR_MODULO = 9;  // integers only
constexpr std::uint8_t EXPR_POWER = 10;  // always real
constexpr std::uint8_t EXPR_AND = 11;
constexpr std::uint8_t EXPR_OR = 12;
constexpr std::uint8_t EXPR_GREATER = 13;
constexpr std::uint8_t EXPR_GREATER_EQUAL = 14;
constexpr std::uint8_t EXPR_LESS = 15;
constexpr std::uint8_t EXPR_LESS_EQUAL = 16;
constexpr std::uint8_t EXPR_EQUAL = 17;
constexpr std::uint8_t EXPR_NOT_EQUAL = 18;
constexpr std::uint8_t EXPR_NEGATE = 19;
constexpr std::uint8_t EXPR_NOT = 20;
constexpr std::uint8_t EXPR_NAMED_LIST = 21;  // a name and a list; nothing is computed
constexpr std::uint8_t EXPR_COPY = 22;
constexpr std::uint8_t EXPR_LAST = 22;
// The value type byte.
constexpr std::uint8_t EXPR_INTEGER = 0;
constexpr std::uint8_t EXPR_REAL = 1;
constexpr std::uint8_t EXPR_KNOWN = 1;        // value-known byte of a computed node
constexpr std::uint8_t EXPR_IN_PROGRESS = 2;  // value-known byte while its operands are computed

// Operand records: three words, by operator code: leaf, the value source; 1, 2, 19, 20 and 22
// the operand node in word 0; 4 condition, then and else nodes; 5 to 18 left and right; 21 the
// list of argument nodes in word 1. The record of a named sub-expression carries its name, a
// second text and its relation text, that of an evaluated operand its relation text, that of a
// named list its name. A built-in call has a record of its own class: word 0 the argument list
// (an object list of argument nodes, null without arguments), word 1 the index of the built-in
// in the table of builtin_table_get.
constexpr std::int32_t OPERAND_FIRST = 0;
constexpr std::int32_t OPERAND_SECOND = 1;
constexpr std::int32_t OPERAND_THIRD = 2;
constexpr std::int32_t OPERAND_WORDS = 3;

// The classes of expression nodes and of their two operand records, defined on first use.
class_id expression_node_class();
class_id expression_operands_class();
class_id expression_call_operands_class();
// The string attributes of the operand records.
attr_key expression_name_key();
attr_key expression_second_text_key();
attr_key expression_relation_text_key();

// A new leaf of the current model: integer 0, not known, no operand record.
persistent_object* expression_node_create();
// The fields of a node. The setters take the write barrier on the node and on its operand record.
std::uint8_t expression_operator_get(const persistent_object* node);
std::uint8_t expression_known_get(const persistent_object* node);
std::uint8_t expression_value_type_get(const persistent_object* node);
std::uint8_t expression_hash_flag_get(const persistent_object* node);
std::int32_t expression_integer_get(const persistent_object* node);
double expression_real_get(const persistent_object* node);
// The stored value as a double: the real value of a real node, else the integer converted.
double expression_value_get(const persistent_object* node);
persistent_object* expression_operands_get(const persistent_object* node);
void expression_operator_set(persistent_object* node, std::uint8_t code);
void expression_known_set(persistent_object* node, std::uint8_t known);
void expression_integer_store(persistent_object* node, std::int32_t value);  // type 0
void expression_real_store(persistent_object* node, double value);           // type 1
// Truth of a stored value: an integer other than 0; a real whose bits other than the sign bit
// are not all zero (so +0.0 and -0.0 are false, NaN is true).
bool expression_is_true(const persistent_object* node);
void expression_hash_byte_set(persistent_object* node, std::uint8_t flag);
// The stored value of a node, or of a parameter value object in a node's place (a real).
struct expression_value {
    std::uint8_t type;     // EXPR_INTEGER or EXPR_REAL
    std::int32_t integer;  // valid for an integer
    double real;           // valid for a real
};
expression_value expression_value_read(const persistent_object* object);
double expression_value_double(const expression_value& value);
bool expression_value_is_true(const expression_value& value);

// The value returned by every failed evaluation, and the smallest divisor magnitude divided by.
extern const double expression_failure_value;
constexpr double EXPRESSION_DIVISION_THRESHOLD = 1.0e-12;
// How deep the evaluator follows operands: a damaged model's chain deeper than this is refused
// as an expression that refers back to itself would be.
constexpr std::int32_t EXPRESSION_DEPTH_LIMIT = 2000;

// Computes the node's value, keeps it in the node (value known) and returns it as a double. *error
// is 0, or a code of the expressions: then the failure value comes back and the node keeps its
// previous value, not known; the one exception is a named sub-expression whose operand failed with
// another code than 680012 or 680013: it takes the operand's stored value and becomes known while
// the code stays in *error. A known node answers its value without visiting its operands. A
// parameter value object in place of a node answers its value, with a warning.
double expression_node_evaluate(persistent_object* node, std::int32_t* error);
// The object behind the handle: a parameter value object answers its value, anything else is
// evaluated as a node. A handle that names nothing fails with 680006.
double expression_handle_evaluate(const std::uint32_t* handle, std::int32_t* error);

// ---- Operator routines: the node being computed, then its operands, already evaluated (their
// value type and value are current). Each writes the node's value type and value.
void expression_op_call(persistent_object* node, persistent_object* arguments,
                        std::int32_t* status);
void expression_op_conditional(persistent_object* node, persistent_object* condition,
                               persistent_object* if_true, persistent_object* if_false,
                               std::int32_t* status);
void expression_op_add(persistent_object* node, persistent_object* left, persistent_object* right);
void expression_op_subtract(persistent_object* node, persistent_object* left,
                            persistent_object* right);
void expression_op_multiply(persistent_object* node, persistent_object* left,
                            persistent_object* right);
void expression_op_divide(persistent_object* node, persistent_object* left,
                          persistent_object* right);
// Stores nothing unless both are integers and the pair can be divided (the evaluator refuses a
// zero right operand and the minimum integer by -1 first).
void expression_op_modulo(persistent_object* node, persistent_object* left,
                          persistent_object* right);
void expression_op_power(persistent_object* node, persistent_object* left,
                         persistent_object* right);
void expression_op_and(persistent_object* node, persistent_object* left, persistent_object* right);
void expression_op_or(persistent_object* node, persistent_object* left, persistent_object* right);
void expression_op_greater(persistent_object* node, persistent_object* left,
                           persistent_object* right);
void expression_op_greater_equal(persistent_object* node, persistent_object* left,
                                 persistent_object* right);
void expression_op_less(persistent_object* node, persistent_object* left, persistent_object* right);
void expression_op_less_equal(persistent_object* node, persistent_object* left,
                              persistent_object* right);
void expression_op_equal(persistent_object* node, persistent_object* left,
                         persistent_object* right);
void expression_op_not_equal(persistent_object* node, persistent_object* left,
                             persistent_object* right);
void expression_op_negate(persistent_object* node, persistent_object* operand);
void expression_op_not(persistent_object* node, persistent_object* operand);
void expression_op_copy(persistent_object* node, persistent_object* operand);
void expression_op_nothing(persistent_object* node, persistent_object* list, std::int32_t* status);

// ---- Operands as dependencies, and rebinding
// The parser's record of one parsed expression, read by expression_node_rebind.
struct expression_parse_item {
    std::uint8_t operator_code = EXPR_LEAF;
    std::uint8_t value_type = EXPR_INTEGER;  // of a leaf
    std::int32_t integer_value = 0;
    double real_value = 0.0;
    persistent_object* first = nullptr;   // operand 1 (codes 1, 2, 5 to 20, 22)
    persistent_object* second = nullptr;  // operand 2 (codes 5 to 18)
    const char* name = nullptr;           // a named sub-expression's name
    const char* relation_text = nullptr;  // codes 1 and 2
    const char* second_text = nullptr;    // code 1
    persistent_object* condition[3] = {nullptr, nullptr, nullptr};  // code 4
    std::int32_t builtin_index = 0;                                 // code 3
    persistent_object* arguments = nullptr;     // code 3: an object list of argument nodes, or null
    const char* list_name = nullptr;            // code 21
    persistent_object* list = nullptr;          // code 21
    persistent_object* value_source = nullptr;  // code 0
    std::uint8_t hash_name = 0;                 // code 1
};
// Calls the routine on each operand of the node under the operator code, in word and list order;
// an operator above 22 is reported with 680005.
using expression_operand_fn = void (*)(persistent_object* operand, void* user);
void expression_operands_for_each(const persistent_object* node, std::uint8_t code,
                                  expression_operand_fn visit, void* user);
// Registers each operand of the node as a dependency of the node (operator above 22: 680005).
void expression_operands_relate(persistent_object* node);
// Gives the node the content of the parse item: the old operands are detached and released, the
// new ones related, and the node evaluated again; when its value moved by more than the change
// tolerance and notices are not suppressed, the users hear of it after the new value is stored.
// An argument list or named list of the parse item becomes the node's.
persistent_object* expression_node_rebind(persistent_object* node,
                                          const expression_parse_item* item);
constexpr double EXPRESSION_CHANGE_TOLERANCE = 1.0e-9;
// A former operand of a rebound node: a shared named sub-expression (code 1 without the hash
// name) stays, any other is deleted.
void expression_operand_release(persistent_object* operand);
// The session's change-notice switch: not counted, one resume ends any number of suppresses.
void expression_notify_suppress();
void expression_notify_resume();
bool expression_notify_suppressed();

// ---- The object-database services the expressions use
// The handle of an object of the expression family (a node, an operand record or a parameter
// value object); 0 for null; any other object is refused with 680004.
std::uint32_t expression_owner_handle(persistent_object* object);
// The store's refresh of the object's derived state.
void model_object_refresh(persistent_object* object);
// A nonzero status is reported as the error it names.
void status_error_if_set(const std::int32_t* status);

// ==== Built-in functions =========================================================================
// The routines of the built-in table (each takes doubles and returns a double). hypot is the
// square root of b*b + a*a; trunc truncates toward zero to a 32-bit integer and answers NaN for
// NaN or a value outside that range instead of converting it; the two scales multiply by the
// minutes and the seconds of arc in a degree; the numbered ones answer math_function_by_code.
double builtin_hypot(double a, double b);
double builtin_ln(double x);
double builtin_log10(double x);
double builtin_exp(double x);
double builtin_sqrt(double x);
double builtin_trunc(double x);
bool builtin_trunc_accepts(double x);  // not NaN and inside the 32-bit range
double builtin_scale_a(double x);
double builtin_scale_b(double x);
double builtin_code_14(double x);
double builtin_code_17(double x);
double builtin_code_19(double x);
double builtin_code_20(double x);
double builtin_code_21(double x);
double builtin_code_22(double x);
double builtin_code_23(double x);
double builtin_code_24(double x);
double builtin_code_25(double x);
double builtin_code_26(double x);
double builtin_code_27(double x);
double builtin_code_28(double x);
double builtin_code_29(double x);
double builtin_code_30(double x);
// The other routines of the table: absolute value, trigonometric functions of radians (the table
// turns degrees into radians through the argument factor) and their inverses in degrees, the
// two-argument arc tangent in degrees, ceiling, floor, cube root, sign, grads to degrees, the
// argument unchanged and pi.
double builtin_abs(double x);
double builtin_sin(double x);
double builtin_cos(double x);
double builtin_tan(double x);
double builtin_asin(double x);
double builtin_acos(double x);
double builtin_atan(double x);
double builtin_atan2(double y, double x);
double builtin_ceil(double x);
double builtin_floor(double x);
double builtin_cbrt(double x);
double builtin_sign(double x);
double builtin_grads(double x);
double builtin_same(double x);
double builtin_pi();
// Returns x; the mathematics' error indicator is cleared when it holds a domain or range error.
double math_errno_clear(double x);
// The length units: the argument, a length in the named unit, in the unit of a model of the unit
// kind (1 inches, 0 millimetres).
double builtin_inch(double x, std::int32_t unit_kind);
double builtin_foot(double x, std::int32_t unit_kind);
double builtin_yard(double x, std::int32_t unit_kind);
double builtin_mil(double x, std::int32_t unit_kind);
double builtin_micrometre(double x, std::int32_t unit_kind);
double builtin_millimetre(double x, std::int32_t unit_kind);
double builtin_centimetre(double x, std::int32_t unit_kind);
double builtin_metre(double x, std::int32_t unit_kind);
double builtin_kilometre(double x, std::int32_t unit_kind);
// The unit kind of the model that owns a node (millimetres for a node outside every model).
std::int32_t expression_unit_kind(const persistent_object* node);

// The name of the built-in whose negative argument is refused, as the table spells it.
inline constexpr char builtin_name_nonnegative[] = "sqrt";
static_assert(sizeof builtin_name_nonnegative == 5, "a four-character name");
// The multiplier of angle arguments: relation texts write angles in degrees, the trigonometric
// routines take radians.
constexpr double BUILTIN_ANGLE_FACTOR = std::numbers::pi / 180.0;

// ---- Built-in names in relation texts: a name of 1 to 5 characters in any case, followed after
// blanks by "(". The record tells the parser how to call the built-in.
constexpr std::int32_t BUILTIN_CODE_LAST = 45;
struct builtin_entry;  // services/features/features.h
struct builtin_record {
    std::int32_t code = 0;            // 0 to 45, the entry's index in the built-in table
    std::uint8_t angle_flag = 0;      // the argument is multiplied by the angle factor
    std::uint8_t unit_flag = 0;       // a length unit: takes the model's unit kind
    std::int32_t argument_count = 0;  // 0, 1 or 2
    const builtin_entry* entry = nullptr;
};
// True when the name (start, length) is a built-in and the first character after it that is not
// a blank is "("; the text must go on to its terminating zero.
bool builtin_name_lookup(const char* start, std::int32_t length, builtin_record* record_out);
// The built-in's value for its arguments in a model of the unit kind. A domain error (an argument
// outside the function's domain) gives *status RELATION_BUILTIN_DOMAIN, a range error (a finite
// argument with an infinite result) RELATION_BUILTIN_RANGE; the arguments and the results are
// checked, not the mathematics' error indicator.
double builtin_record_evaluate(const builtin_record* record, double first, double second,
                               std::int32_t unit_kind, std::int32_t* status);

// Registers the texts of the expressions' codes (once).
void expression_messages_register();

// ==== Names in relation texts ====================================================================
// The named expressions of a model: an object list whose cell is the model record's word after
// its item chain; each element's node is a named sub-expression (code 1) or an evaluated operand
// (code 2), other codes are skipped.
constexpr std::int32_t MODEL_RECORD_NAMED_EXPRESSIONS = 7;
void named_expression_append(persistent_object* node);  // to the current model's list
void named_expression_remove(persistent_object* node);  // from its model's list

// The characters that end a name in a rewritten text: blanks and the operators' characters.
inline constexpr char name_separator_set[] = " \t+-*/^%()=<>!&|,;?[]";
// Appended to a new name to make the probe statement that relation_text_check must accept.
inline constexpr char rename_probe_suffix[] = " = 0";
static_assert(sizeof rename_probe_suffix == 5, "a four-character suffix");
// Names handed to a rename are at most this long.
constexpr std::int32_t RELATION_NAME_LIMIT = 31;

std::int32_t name_separator_test(char character);
std::int32_t text_begins_with(const char* name, const char* text);
std::int32_t name_occurs_as_word(const char* name, const char* text, const std::int32_t* position);
std::int32_t name_in_text_as_word(const char* name, const char* text);
// Whether the name occurs as a whole identifier (letters, digits, '_' and the apostrophe) in the
// node's relation text; a name that is the whole text does not count. An evaluated operand's text
// is read from its operand; a leaf has none.
std::int32_t name_in_relation_text(const char* name, const persistent_object* node);
// The text with every whole-word occurrence of the old name replaced by the new one: a new block
// (mem_alloc, the caller's to mem_free), null for an empty result. The text may be of any length.
void relation_text_replace_name(const char* text, char** new_text_out, const char* old_name,
                                const char* new_name);
void expression_hash_flag_set(persistent_object* node, const char* name);
// Mode 0 every named expression of the current model, mode 1 those whose text mentions the name;
// count and a new array (mem_alloc_pool1, the caller's to mem_free), null when the count is 0.
void relation_list_collect(const std::int32_t* mode, const char* name, std::int32_t* count_out,
                           persistent_object*** array_out, std::int32_t* status);
persistent_object* relation_find_by_name(const char* name);
// Renames the old name to the new one in the names and texts of every expression of the current
// model, after relation_text_check accepted the new name with the probe suffix (else *status
// 680011 and nothing changes). A name longer than RELATION_NAME_LIMIT is refused with 680016
// and nothing changes. *changed_count is the number of texts changed over all nodes; the second
// count passes through. A mode other than 0 also sets the hash-name byte of a renamed node.
void relation_name_rename(const std::int32_t* mode, const char* old_name,
                          const std::int32_t* old_length, const char* new_name,
                          const std::int32_t* new_length, std::int32_t* changed_count,
                          std::int32_t* second_count, std::int32_t* status);

// ==== The relation parser ========================================================================
// Token codes of relation texts; any other single character is its own code.
constexpr std::int32_t TOKEN_NUMBER = 256;
constexpr std::int32_t TOKEN_TEXT = 257;  // lexer only: a literal, a name or a label
constexpr std::int32_t TOKEN_NAME = 258;  // a name or a qualified name A::B
constexpr std::int32_t TOKEN_QUALIFIER = 259;
constexpr std::int32_t TOKEN_BUILTIN = 260;
constexpr std::int32_t TOKEN_IF = 261;
constexpr std::int32_t TOKEN_ELSE = 262;
constexpr std::int32_t TOKEN_AND = 263;
constexpr std::int32_t TOKEN_OR = 264;
constexpr std::int32_t TOKEN_NOT = 265;
constexpr std::int32_t TOKEN_ASSIGN = 266;
constexpr std::int32_t TOKEN_EQUAL = 267;
constexpr std::int32_t TOKEN_NOT_EQUAL = 268;
constexpr std::int32_t TOKEN_LESS = 269;
constexpr std::int32_t TOKEN_LESS_EQUAL = 270;
constexpr std::int32_t TOKEN_GREATER = 271;
constexpr std::int32_t TOKEN_GREATER_EQUAL = 272;
constexpr std::int32_t TOKEN_COMMENT = 274;
constexpr std::int32_t TOKEN_UNIT_TAG = 275;
constexpr std::int32_t TOKEN_END = 276;
constexpr std::int32_t TOKEN_MINUS = 277;  // made by the parser
// The keywords of the conditional: if (condition) first else second.
inline constexpr char relation_keyword_if[] = "if";
inline constexpr char relation_keyword_else[] = "else";

// Lexer errors (each reported as RELATION_SYNTAX_ERROR with its own text).
constexpr std::int32_t LEXER_UNTERMINATED = 1;
constexpr std::int32_t LEXER_NUMBER_OVERFLOW = 2;
constexpr std::int32_t LEXER_BAD_UNIT_TAG = 4;
constexpr std::int32_t LEXER_BLANK_QUALIFIER = 5;
constexpr std::int32_t LEXER_LITERAL_AS_NAME = 6;

struct relation_token {
    const char* text = nullptr;   // the whole statement
    const char* start = nullptr;  // the token's first character
    std::int32_t length = 0;
    std::int32_t code = TOKEN_END;
    double value = 0.0;                 // a number
    builtin_record builtin;             // a built-in name
    std::uint8_t tag_millimetre = 0;    // a unit tag: 1 "mm", 0 "in"
    std::uint8_t qualified = 0;         // a name: A::B
    const char* first_start = nullptr;  // the container part of a qualified name
    std::int32_t first_length = 0;
    std::uint8_t first_quoted = 0;
    const char* last_start = nullptr;  // the name itself
    std::int32_t last_length = 0;
};
// The token at the position; *error 0 or a lexer error.
relation_token relation_token_next(const char* text, std::int32_t position, std::uint8_t label_mode,
                                   std::int32_t* error);

// The name reader: the token at the position, a name (258, qualified when "::" and a second
// text follow directly in label mode) when the lexer read a text.
relation_token relation_token_read(const char* text, std::int32_t position, std::uint8_t label_mode,
                                   std::int32_t* error);

// A name as the callbacks see it: NUL-terminated copies of its parts, and where the whole
// reference and its last part stand in the statement.
struct relation_name {
    std::uint8_t qualified;
    const char* first;  // the container part, empty for a simple name
    const char* last;
    const char* token_start = nullptr;
    std::int32_t token_length = 0;
    const char* last_start = nullptr;
};
// Called for every name used as an operand; in evaluate mode it stores the name's value.
using relation_name_fn = void (*)(const relation_name* name, double* value, void* user);
// Called once at the end: whether the statement assigns, the assigned name (null when none), the
// position where the expression begins, its value (the overflow value when not evaluated).
using relation_statement_fn = void (*)(std::uint8_t assignment, const relation_name* assigned,
                                       std::int32_t expression_start, double value, void* user);
// Reads one statement, evaluating it when asked, reporting names through the callbacks (either
// may be null). The owner is the container whose model the statement belongs to (0: a millimetre
// model). Errors are reported with report_abort_code: 1050006 syntax or lexer errors, 1050012 a
// division or remainder that cannot be computed, 1050038 and 1050039 built-in domain and range
// errors, 1050042 and 1050043 unit tags of the other unit.
// With the build flag the statement's parse tree is stored through tree_out (the caller frees it
// with relation_tree_free); an error frees what was built. Before each report the statement and
// its owner are kept (error_text_keep).
struct relation_parse_node;
void relation_parse(const char* text, std::uint32_t owner, std::uint8_t evaluate,
                    relation_name_fn on_name, relation_statement_fn on_statement, void* user,
                    std::uint8_t build = 0, relation_parse_node** tree_out = nullptr);

#include "model/nodes/relation_texts.h"
