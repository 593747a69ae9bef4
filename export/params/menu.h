// Parameter tables as menus: one table is one menu level, its items are the lines. A menu run
// draws the titles and items, lets the user choose and edit lines (item_editors.h) until a
// result ends the level, and hands the result to the table's callback.
#pragma once

#include <cstdint>

#include "export/params/console.h"
#include "export/params/params.h"

// One menu level. The windows argument is the caller's list of kept windows: menu windows that
// were left open for the parent to close.
std::int32_t menu_run(param_table* table, void* cell, window_list* windows);

// Closes every window of the list and clears its entries (last to first).
void window_list_close(window_list* windows);
// Closes and frees every window of the list (last to first) and empties it.
void window_list_release(window_list* windows);

// Drawing of a level (also used by the full-screen editors): titles, items, both.
void menu_draw_titles(ui_window* window, const param_table* table);
void menu_draw_items(ui_window* window, const param_table* table);
void menu_redraw(ui_window* window, const param_table* table);

// The two interactions of a level: they return the result that ends it.
std::int32_t menu_interact_lines(ui_window* window, param_table* table, window_list* windows);
std::int32_t menu_interact_screen(ui_window* window, param_table* table, window_list* windows);

// Texts of the line-mode menu (program texts).
constexpr const char* MENU_TITLE_FORMAT = "%s\n";
constexpr const char* MENU_SUBTITLE_FORMAT = "%s\n";
constexpr const char* MENU_SEPARATOR = "----------------------------------------\n";
constexpr const char* MENU_LINE_FORMAT = "%3d  %s: %s\n";
constexpr const char* MENU_CLEAR_TEXT = "\033[H\033[2J";
