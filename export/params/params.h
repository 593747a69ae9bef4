// The exporter's parameter database: one tree of parameter tables whose items are typed
// settings (texts, lists, numbers, choices, sub-tables, actions, record lists). The tree comes
// from the defaults file (defaults_file.h), is changed by parameter files, the command line and
// the menus (menu.h, item_editors.h), and is read everywhere through param_lookup and the typed
// accessors below. A table is also one menu level: its items are the menu lines and its
// callbacks are what the menus and the apply step run.
//
// Memory: every text, text list and value record of the tree is allocated with std::malloc and
// owned by the tree; texts and lists handed to a caller ("new heap text", "new text list") are
// the caller's to release with std::free / text_list_free.
#pragma once

#include <cstdint>

// ---- Item kinds -------------------------------------------------------------------------------
constexpr std::int32_t PARAM_KIND_TEXT = 1;       // param_text_value
constexpr std::int32_t PARAM_KIND_TEXT_LIST = 2;  // param_list_value
constexpr std::int32_t PARAM_KIND_INT = 3;        // param_int_value
constexpr std::int32_t PARAM_KIND_REAL = 4;       // param_real_value
constexpr std::int32_t PARAM_KIND_CHOICE = 5;     // param_choice_value: one of several
constexpr std::int32_t PARAM_KIND_MULTI = 6;      // param_multi_value: several of several
constexpr std::int32_t PARAM_KIND_SUBTABLE = 7;   // param_subtable_value
constexpr std::int32_t PARAM_KIND_ACTION = 8;     // param_action_value
constexpr std::int32_t PARAM_KIND_LINE = 9;       // a line without a value (value is null)
constexpr std::int32_t PARAM_KIND_RECORDS = 10;   // param_records_value

// Inside a value's text form the elements of a list are separated by this character; output
// lines show it as a comma.
constexpr char PARAM_LIST_SEPARATOR = '\3';

// Codes passed to every table, item and action callback (shared with the menus and keys).
constexpr std::int32_t PARAM_CODE_APPLY = -28;     // the tree is being applied
constexpr std::int32_t PARAM_CODE_MENU_RUN = -29;  // run the table's menu
constexpr std::int32_t PARAM_CODE_END_MENU = -30;  // an action asks to end the current menu

// Results of param_value_parse.
constexpr std::int32_t PARAM_PARSE_OK = 0;
constexpr std::int32_t PARAM_PARSE_SYNTAX = 1;     // position: where the error lies
constexpr std::int32_t PARAM_PARSE_RANGE = 2;      // outside minimum .. maximum
constexpr std::int32_t PARAM_PARSE_AMBIGUOUS = 3;  // the text names several choices
constexpr std::int32_t PARAM_PARSE_TOO_MANY = 4;   // more elements than the maximum chosen

struct param_table;

// ---- Operations ---------------------------------------------------------------------------------
// Item callback: called with -28 by the apply step and with the editing result after a menu
// edit; returns the (possibly changed) result.
using param_item_fn = std::int32_t (*)(std::int32_t code);
// Table callback and kind-8 action: (code, address of the value cell).
using param_table_fn = std::int32_t (*)(std::int32_t code, void* cell);
// Row operation of a record list: (row name, address of that row's value text).
using param_row_fn = std::int32_t (*)(const char* row_name, char** row_value);

// An operation as the name tables hold it: exactly one of the three forms is set, so that the
// defaults-file reader can refuse a name given where another form is needed.
struct param_operation {
    param_item_fn item = nullptr;
    param_table_fn table = nullptr;
    param_row_fn row = nullptr;

    constexpr param_operation() = default;
    constexpr param_operation(param_item_fn fn) : item(fn) {}
    constexpr param_operation(param_table_fn fn) : table(fn) {}
    constexpr param_operation(param_row_fn fn) : row(fn) {}
    constexpr bool empty() const { return !item && !table && !row; }
};

// One entry of an operation-name table; a table ends with an entry whose name is null.
struct param_op_entry {
    const char* name;
    param_operation op;
};

// ---- Value records (the first field is always the cell, the place of the current value) -----
struct param_text_value {     // kind 1
    char* text;               // null when none
    std::int32_t max_length;  // above 0: limits typing in the menus
};
struct param_list_value {  // kind 2
    char** elements;       // text list, null when empty
    std::int32_t max_element_length;
    std::int32_t max_count;
};
struct param_int_value {  // kind 3
    std::int32_t value;
    std::int32_t minimum;
    std::int32_t maximum;
};
struct param_real_value {  // kind 4
    double value;
    double minimum;
    double maximum;
    double precision;  // 0: six digits; otherwise ceil(log10 |precision|) digits
};
struct param_choice_value {  // kind 5
    std::int32_t index;      // chosen choice, from 0
    char** choices;          // text list
};
struct param_multi_value {    // kind 6
    std::int32_t* chosen;     // chosen indices ended by -1 (never null once read)
    char** choices;           // text list
    std::int32_t max_chosen;  // 0: no limit
};
struct param_subtable_value {  // kind 7
    char* text;                // cell: a text, null when none
    param_table* table;        // the nested table
};
struct param_action_value {  // kind 8
    char* text;              // cell: a text, null when none
    param_table_fn action;   // null when the defaults file names none
};
struct param_records_value {  // kind 10
    char** row_values;        // cell: one value text per row (entries may be null)
    char* first_text;
    char* second_text;
    char** row_names;        // text list
    param_table* row_table;  // edits one row
    param_row_fn row_operation;
};

// ---- Records of the tree
// ---------------------------------------------------------------------------
struct param_item {
    char* label;             // shown in menus; empty text when the file gives none
    char** help;             // text list, null when none
    std::int32_t kind;       // 1 to 10
    char* name;              // key of param_lookup; null: never found
    void* value;             // the kind's value record; null for kind 9
    param_item_fn callback;  // null when none
};

struct param_table {
    char* title;              // first title line of the menu, null when none
    char* subtitle;           // second title line, null when none
    char** help;              // text list, null when none
    param_item** items;       // ended by a null entry
    std::int32_t locked;      // -1 when created; nonzero: quit does not leave this menu
    param_table_fn callback;  // null when none
};

// Settings list: pairs in the order of first insertion, names unique, ended by a null entry.
struct setting_pair {
    char* name;
    char* value;
};
using setting_pair_list = setting_pair**;

// ---- The root table and the settings list ------------------------------------------------------
param_table* param_root_table();
void param_root_table_set(param_table* table);  // the driver clears it at start (null)
setting_pair_list* settings_list();             // address of the global list holder

// ---- Lookup and typed access
// --------------------------------------------------------------------- 0 when an item with a value
// record was found (kind and value set), 1 otherwise; kind and value are cleared first. Depth-first
// in item order; a null table prints message 32601.
[[nodiscard]] std::int32_t param_lookup(param_table* table, const char* name, std::int32_t* kind,
                                        void** value);
// Finds the item itself (same order as param_lookup); null when none has that name.
param_item* param_item_find(param_table* table, const char* name);

char* param_get_string(param_table* table, const char* name);  // new heap text, never null
char** param_get_list(param_table* table, const char* name);   // new text list, never null

// Root-table accessors: 0 found with the kind required, 1 another kind, 2 not found.
[[nodiscard]] std::int32_t param_get_text_ref(const char* name, char** out);
[[nodiscard]] std::int32_t param_get_choice_text(const char* name, char** out);
[[nodiscard]] std::int32_t param_get_choice_index(const char* name, std::int32_t* out);
[[nodiscard]] std::int32_t param_get_int(const char* name, std::int32_t* out);
[[nodiscard]] std::int32_t param_get_int_max(const char* name, std::int32_t* out);
[[nodiscard]] std::int32_t param_get_int_min(const char* name, std::int32_t* out);
[[nodiscard]] std::int32_t param_get_real(const char* name, double* out);

// 0 with a list of at least one element (the caller frees it); 2 when it is empty (released).
[[nodiscard]] std::int32_t param_get_list_nonempty(const char* name, char*** list);

struct param_list_query {
    const char* name;     // list parameter of the root table
    const char* key;      // compared without regard to case
    std::int32_t* found;  // out: 1 when the key is among the elements
};
[[nodiscard]] std::int32_t param_list_contains(
    const param_list_query* query);  // 0, or 2 (empty list)

// ---- Values as text and text into values
// ---------------------------------------------------------
char* param_value_text(const param_item* item);  // new heap text, never null
// 0 on success (value stored); 1 to 4 as the PARAM_PARSE_ codes, position where it lies.
[[nodiscard]] std::int32_t param_value_parse(const char* text, param_item* item,
                                             std::int32_t* position);
// Why the item did not take a text (a nonzero result of param_value_parse), in the catalogue's
// words (messages 32630 to 32636: not a number, outside its range with the range, not one of
// the choices with the choices, ...): a new heap text.
char* param_parse_reason(const param_item* item, std::int32_t result);
// 0 found (index set), 1 not found (matched = longest shared start), 3 ambiguous.
[[nodiscard]] std::int32_t choice_match(const char* text, char* const* choices, std::int32_t* index,
                                        std::int32_t* matched);

// ---- Apply, release and lists
// ---------------------------------------------------------------------- -28: apply callbacks (the
// first apply's table becomes the root when none is set); any other code (-29): run the table's
// menu. Returns the apply step's or the menu's result.
[[nodiscard]] std::int32_t exporter_params_apply(std::int32_t code, param_table* table, void* cell);
[[nodiscard]] std::int32_t param_table_apply_callbacks(param_table* table, void* cell);
void param_table_free(param_table** table);

std::int32_t text_list_free(char*** list);  // 1 when the holder is null, else 0
void text_list_append(char*** list, const char* text);
std::int32_t text_list_count(char* const* list);              // 0 for null
char** text_split(const char* delimiters, const char* text);  // null when no word

// ---- Settings list
// ----------------------------------------------------------------------------------- 1 with a new
// heap copy of the first pair's value; 0 when there is none.
[[nodiscard]] std::int32_t setting_value_get(const char* name, char** value);
void setting_pair_list_free(setting_pair_list* settings);

// ---- Start and end of the parameter module
// ----------------------------------------------------------- 0, or 1 when the parameter file
// cannot be read in a non-interactive run.
[[nodiscard]] std::int32_t exporter_params_init(const char* parameter_file);
void exporter_params_finish();
// The module's end hook, called by the driver's finish step after everything else: gives the
// console back in the state the program found it.
void exporter_params_end_hook();

// The two run flags (0 or 1) that the console, the catalogue and the parameter module read:
// exporter_interactive is 1 unless the command line gave option D, option M or a positional
// argument; exporter_menu_active is 1 while the interactive menu runs. The run loop sets them.
std::int32_t exporter_interactive_get();
void exporter_interactive_set(std::int32_t value);
std::int32_t exporter_menu_active_get();
void exporter_menu_active_set(std::int32_t value);
