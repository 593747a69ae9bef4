// Editors of menu lines: when a line is chosen its item is edited by kind. A value is typed and
// parsed, a list is edited element by element, a choice is picked from a numbered list, a
// sub-table opens as a sub-menu, an action runs, or a record list is walked row by row through
// the item's row table. Line-mode editors and full-screen editors share the parsing of params.h
// and the catalogue's messages; status and error messages go to the status line.
#pragma once

#include <cstdint>
#include <vector>

#include "export/params/console.h"
#include "export/params/params.h"

// ---- Line mode ---------------------------------------------------------------------------------
std::int32_t menu_item_edit_lines(ui_window* menu_window, char** menu_help, param_item* item,
                                  window_list* windows);
// Asks for an item number (1 .. n), edits that item and sets *current to its index.
std::int32_t menu_choose_lines(ui_window* menu_window, char** menu_help, param_item** items,
                               std::int32_t n, std::int32_t* current, param_table* table,
                               window_list* windows);
// Multi-choice picker: *selection holds chosen indices ended by -1 (replaced on accept);
// maximum 0 means the count of choices, -1 a single choice.
std::int32_t choice_list_edit_lines(const char* title, char** choices, std::int32_t** selection,
                                    std::int32_t maximum);
std::int32_t choice_pick_lines(const char* title, char** choices, std::int32_t* index);
std::int32_t record_list_edit_lines(const char* title, const char* row_caption,
                                    const char* row_text, char** row_names, char*** row_values,
                                    param_table* row_table, param_row_fn row_operation);
// Asks for a line number between 1 and line_count: the key that ended the answer, with *line
// (from 0) set when a number was given.
std::int32_t list_choose_lines(ui_window* window, std::int32_t* code, std::int32_t* key_class,
                               std::int32_t line_count, std::int32_t* line);
// Reads one line of text after prompt message 32643: the ending key; *text a new heap text.
std::int32_t text_prompt_read(ui_window* window, std::int32_t* code, std::int32_t* key_class,
                              char** text);
// 0 with the number, or 1 after message 32626 (not a number) or 32627 (outside low .. high).
std::int32_t number_check(const char* text, std::int32_t* number, std::int32_t low,
                          std::int32_t high);
// Reads a range text and toggles its lines in the selection. line_flags has one entry per line
// (choices, then the all and none lines when present): the line's position in the selection or
// -1; it is kept up to date.
void range_select_lines(char** choices, std::int32_t** selection, std::int32_t maximum,
                        std::int32_t* line_flags);

// ---- Full screen -------------------------------------------------------------------------------
std::int32_t menu_item_edit_screen(ui_window* menu_window, char** menu_help, param_item* item,
                                   std::int32_t chosen_directly, std::int32_t row,
                                   param_table* table, window_list* windows);
void field_draw(ui_window* window, std::int32_t row, std::int32_t column, std::int32_t width,
                const char* text, std::int32_t cursor, std::int32_t* offset, std::int32_t force);
std::int32_t choice_list_edit_screen(const char* title, char** choices, std::int32_t** selection,
                                     std::int32_t maximum);
std::int32_t choice_pick_screen(const char* title, char** choices, std::int32_t* index);
std::int32_t record_list_edit_screen(const char* title, const char* row_caption,
                                     const char* row_text, char** row_names, char*** row_values,
                                     param_table* row_table, param_row_fn row_operation);
void range_select_screen(char** choices, std::int32_t** selection, std::int32_t maximum,
                         std::int32_t* line_flags);

// ---- Picker state, shared by the line-mode and full-screen pickers -----------------------------
struct picker_state {
    std::int32_t choice_count = 0;  // the choices
    std::int32_t line_count = 0;    // the choices, then the all and none lines when shown
    std::int32_t maximum = 0;       // -1 a single choice; otherwise the most that can be chosen
    bool all_none = false;          // the all and none lines are shown
    std::vector<std::int32_t> selection;  // chosen choice indices, in the order chosen
};

// Sets up a picker for a count of choices, an item's maximum (0: no limit) and a selection
// ended by -1 (may be null).
picker_state picker_make(std::int32_t choice_count, std::int32_t maximum,
                         const std::int32_t* selection);
// Acts on a line (from 0) as choosing it does: 0 done, 1 refused because the selection is full,
// 2 a single choice was made (the picker ends).
std::int32_t picker_act(picker_state* picker, std::int32_t line);
// Toggles the lines (from 1) that a range text names: numbers and ranges a-b separated by
// commas, other characters skipped; stops when the selection is full. 1 when it stopped there.
std::int32_t range_text_apply(picker_state* picker, const char* text);
// The selection as a new heap array ended by -1.
std::int32_t* picker_selection_array(const picker_state* picker);

// Texts of the pickers and editors.
constexpr const char* PICKER_ALL_TEXT = "(all)";
constexpr const char* PICKER_NONE_TEXT = "(none)";
constexpr const char* PICKER_TOO_MANY = "No more can be chosen.";
constexpr const char* PICKER_OUT_OF_RANGE = "There is no such line.";
constexpr const char* ROW_NO_VALUE = "(no value)";
constexpr const char* ERASE_TEXT = "\b \b";
