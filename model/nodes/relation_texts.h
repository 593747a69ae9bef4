// The texts of the relation language around the parser: the parse tree of build mode, the kept
// text of the last failing statement, names (quoting, comparing, splitting), joins, the renaming
// of a name inside a statement, the comparison of item values, unique names for placeholders and
// relation text files. Included from model/nodes/expressions.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/report.h"

// ==== Parse trees (build mode) ===================================================================
// One construct of a statement: its token code (an operator's character, 256 a number, 258 a
// name, 260 a built-in call, 261 a conditional, 266 an assignment, 274 a commented statement, 277
// a unary minus, 40 a parenthesis), its children in reading order and the texts of its token.
// Blocks of memory pool 1; a tree is freed whole with relation_tree_free.
constexpr std::int32_t RELATION_NODE_ORDINARY = 46;  // the kind of every node but a built-in call
struct relation_parse_node {
    std::int32_t code = 0;
    relation_parse_node* children[3] = {nullptr, nullptr, nullptr};
    relation_parse_node* parent = nullptr;
    relation_parse_node* next = nullptr;  // the next older node of the same parse
    char* texts[3] = {nullptr, nullptr, nullptr};
    double value = 0.0;                            // a number's value
    std::int32_t kind = RELATION_NODE_ORDINARY;    // a built-in call: the built-in's code
};
// Frees the tree whose root relation_parse stored (every node of that parse); null is nothing.
void relation_tree_free(relation_parse_node* root);

// ==== The kept error text ========================================================================
// The parser and the text services keep the statement that failed, with its owner (a container),
// before they report, so that the catcher can show it. Every keep replaces the last.
void error_text_keep(const char* text, std::uint32_t owner);
void error_text_get(const char** text_out, std::uint32_t* owner_out);

// ==== Names and texts ============================================================================
// The longest statement a relation text may have, after joining or renaming.
constexpr std::int32_t RELATION_STATEMENT_LIMIT = 256;
// The longest name of a relation text file.
constexpr std::int32_t RELATION_FILE_NAME_LIMIT = 132;
// Registers the texts of facility 1050000 (its 5000 codes), once.
void relation_messages_register();

std::uint8_t text_is_qualified_name(const char* text);
std::uint8_t text_is_simple_name(const char* text);
std::uint8_t text_is_blank_statement(const char* text);
// A name needs quotes when, followed by "::x", it does not read as the container part of one
// qualified name covering it exactly.
std::uint8_t name_needs_quotes(const char* name);
std::string name_quote_if_needed(const char* name);
std::string name_strip_quotes(const char* name);
std::int32_t name_compare(const char* first, const char* second);
// The FNV-1a hash of the name's bytes without its quotes.
std::uint32_t name_hash(const char* name);
// The first component of a qualified name loses its quotes or gains them; the text must be a
// qualified name (an internal error otherwise).
std::string qualified_name_requote(const char* text);
// The same for the name record of a qualified reference (an internal error for a simple one).
std::string qualified_name_toggle_quotes(const relation_name* name);
void qualified_name_split(const char* text, std::string* first_out, std::string* second_out);
// The assigned name (empty when the statement assigns nothing) and the expression text without
// trailing blanks (the whole text when it assigns nothing or does not read).
void statement_split(const char* text, std::string* name_out, std::string* expression_out);
std::string text_join2(const char* first, const char* second);       // "first second"
std::string relation_text_join(const char* name, const char* text);  // "name= text"
std::string text_decorate(const char* text);                         // "<text>"
// The number that ends the name after its letters ("d12" 12), or -1.
std::int32_t name_embedded_number(const char* name);
// Equal values, unordered ones (a NaN) and values within a few units in the last place.
std::uint8_t double_nearly_equal(double first, double second);
constexpr double NEARLY_EQUAL_ULPS = 4.0;

// The statement with each reference to the old name renamed: a simple old name matches the last
// component of simple and qualified references, a qualified one the whole reference. The
// assigned name is never touched. A result over 256 characters is kept and reported with
// 1050036; the statement's own errors are the parser's.
std::string relation_text_substitute(const char* text, std::uint32_t owner, const char* old_name,
                                     const char* new_name);

// ==== Unique names ===============================================================================
// Whether an item name is taken in the container (0: among every parameter name).
using name_taken_fn = bool (*)(const char* name, std::uint32_t container);
// The name made fit for an item (a leading '#' dropped, characters that no name holds replaced
// by '_', a leading digit given a letter) and made unique with "_<n>" when it is taken.
std::string unique_name_make(const char* name, std::uint32_t container, name_taken_fn taken);

// ==== Relation text files ========================================================================
// One group of a file's statements: the container named by its group line (empty: the caller's)
// and its statements, each joined from its continuation lines.
struct relation_file_group {
    std::string container;
    bool skipped = false;  // names a container that is not loaded
    std::vector<std::string> statements;
};
// Reads the file's statements into groups. A line ending in '\' goes on with the next line; a
// line starting with '$' names the container of the statements that follow; blank and "//"
// lines are skipped. 0, a negative file status, or a code: 1050036 a joined statement over 256
// characters, 1050044 a line longer than the file layer reads, 1050045 a file name over 132
// characters (groups and messages then hold what was read before). `loaded` answers whether a
// container name is loaded (null: every name is); a group of a container that is not loaded is
// kept as skipped, with a message.
std::int32_t relation_file_groups_read(const char* file_name, bool (*loaded)(const char* name),
                                       std::vector<relation_file_group>* groups_out,
                                       std::vector<std::string>* messages_out);
// One item as a file line writes it: its full text, and with the value option its value.
struct relation_file_item {
    std::string text;
    bool has_value = false;
    double value = 0.0;
};
// Writes the groups' lines: with headers, three lines before each container's items (a
// separator, the group line, a separator); with values, each line padded to 64 columns and
// followed by the decorated value. Null file name: the status output. 0 or the first negative
// file status (-1 when the status output cannot be opened).
std::int32_t relation_file_lines_write(const char* file_name, bool headers, bool values,
                                       const std::vector<std::string>& containers,
                                       const std::vector<std::vector<relation_file_item>>& items);
inline constexpr char relation_file_group_marker = '$';
inline constexpr char relation_file_continuation = '\\';
constexpr std::int32_t RELATION_FILE_VALUE_COLUMN = 64;

// ==== Parameter texts ============================================================================
// The relation text of a parameter's expression node: a named sub-expression's own, an evaluated
// operand's own or else its operand's; null with *error 680006 for a node without one or of
// another operator.
struct persistent_object;
const char* parameter_text_get(const persistent_object* node, std::int32_t* error);
// The same into a counted string; a text over its 132 characters is refused with 1050036 and
// the counted string is left empty.
struct counted_string;
void parameter_text_get_counted(persistent_object* const* node, counted_string* out,
                                std::int32_t* error);
// The word kept beside item values in their texts (the decimals of a value text, 0 the shortest
// text that reads back). Answers 0.
std::int32_t relation_global_get(std::int32_t* out);
// A value as the texts print it: with the word's decimals (1 to 15), else the shortest text of 15
// digits.
std::string relation_value_text(double value);
void relation_global_set(std::int32_t value);
// The longest parameter value text.
constexpr std::size_t PARAMETER_TEXT_LIMIT = 132;

// ==== The relation state and placeholders
// ========================================================= The relation state: 0, 1 or 2 (drives
// from other containers are allowed in state 2 only). It is read from the integer setting
// "relation_state" at start-up: missing or out of range, 0. A state out of range set later is 0 as
// well.
constexpr std::int32_t RELATION_STATE_LAST = 2;
inline constexpr char relation_state_setting[] = "relation_state";
std::int32_t relation_state_get();
void relation_state_set(std::int32_t state);
void relation_state_read();
// Gives every named expression of the current model whose name begins with '#' a unique name of
// its own, renamed in every text of the model; a rename that is refused is a warning.
void parameter_placeholders_rename();

// ==== Operands and argument lists
// =================================================================== The operand nodes of an
// expression node as a new array (memory pool 1, the caller's to free; null when there are none)
// and their count: a leaf none, a call its arguments, a conditional its three operands, a binary
// operator two, a named list the nodes of its list, the others their one operand. An operator above
// 22 is refused with 680005.
std::int32_t expression_operands_get(const persistent_object* node, persistent_object*** array);
// An argument list is an object list of expression nodes: appending anything but a valid
// expression node is refused (680001 an invalid object, 680004 another class).
void expression_list_append(persistent_object* node, std::uint32_t* cell);
void expression_list_find(std::int32_t (*predicate)(persistent_object*, persistent_object*),
                          persistent_object* value, persistent_object* head,
                          persistent_object** element_out);
void expression_list_delete(std::uint32_t* cell);
void expression_list_adopt(persistent_object* head, persistent_object* owner);
