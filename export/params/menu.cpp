// Parameter tables as menus: a menu level draws its titles and items, interacts (line by line on
// the console, or with a cursor on the full-screen kind) until a result ends the level, and
// hands the result to the table's callback. The item editors are in item_editors.cpp.
#include "export/params/menu.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/item_editors.h"
#include "export/params/xutil.h"

// Width of an item's number column and the space before the label (full-screen kind).
static constexpr std::int32_t ITEM_LABEL_COLUMN = 5;
// Rows 1 and 2 hold the title and subtitle and row 3 stays free, so item k (from 0) stands on row
// k + 4. Drawing and menu_interact_screen both add this constant, and the row handed to the editor
// must match the row the item was drawn on.
static constexpr std::int32_t ITEM_FIRST_ROW = 4;

// Looks at the menu class on each call instead of keeping the answer, because the terminal can
// fall back to line mode during a run. Without a menu class the answer is line mode.
static bool full_screen() {
    return ui_class_menu() && ui_class_menu()->kind == WINDOW_KIND_SCREEN;
}

// The item array is ended by a null entry. A null table or a null array counts as 0 items, which
// both interactions turn into a cancel.
static std::int32_t item_count(const param_table* table) {
    std::int32_t count = 0;
    while (table && table->items && table->items[count]) ++count;
    return count;
}

void window_list_close(window_list* windows) {
    for (std::int32_t i = windows->count - 1; i >= 0; --i) {
        ui_window_free(windows->entries[i]);
        windows->entries[i] = nullptr;
    }
    windows->count = 0;
}

void window_list_release(window_list* windows) {
    window_list_close(windows);
}

// ---- Drawing ----------------------------------------------------------------------------------

static void output_log_line(const std::string& text) {
    exporter_output_line(DISPLAY_LOG_ONLY, text.c_str());
}

void menu_draw_titles(ui_window* window, const param_table* table) {
    const char* title = table->title ? table->title : "";
    const char* subtitle = table->subtitle ? table->subtitle : "";
    if (full_screen()) {
        const std::int32_t width = window && window->screen ? window->screen->columns - 2 : 0;
        std::int32_t offset = 0;
        field_draw(window, 1, 1, width, title, 0, &offset, 1);
        // The offset is passed by address, so it is set back before the subtitle is drawn from its
        // first character.
        offset = 0;
        field_draw(window, 2, 1, width, subtitle, 0, &offset, 1);
    } else {
        if (terminal_type() == 3) console_print("%s", MENU_CLEAR_TEXT);
        console_print(MENU_TITLE_FORMAT, title);
        if (*subtitle) console_print(MENU_SUBTITLE_FORMAT, subtitle);
        console_print("%s", MENU_SEPARATOR);
    }
    output_log_line(title);
    output_log_line(subtitle);
    std::string separator = MENU_SEPARATOR;
    // The console text carries its own newline; log lines are handed over without one, as the
    // title and subtitle are.
    if (!separator.empty() && separator.back() == '\n') separator.pop_back();
    output_log_line(separator);
}

// The line of item k (from 0) as the console and the log show it.
static std::string item_line(std::int32_t k, const param_item* item, std::int32_t value_room) {
    // The value text belongs to this function: it is changed in place, copied into a string and
    // then freed.
    char* value = param_value_text(item);
    text_replace_char(value, PARAM_LIST_SEPARATOR, ',');
    std::string shown = value;
    std::free(value);
    // A negative value_room means no limit; the log uses -1 to get the whole value.
    if (value_room >= 0 && static_cast<std::int32_t>(shown.size()) > value_room)
        shown.resize(value_room);
    char number[16];
    std::snprintf(number, sizeof number, "%3d  ", k + 1);
    std::string line = std::string(number) + (item->label ? item->label : "");
    // An item with an empty value text is shown by its label alone, without the colon.
    if (!shown.empty()) line += ": " + shown;
    return line;
}

void menu_draw_items(ui_window* window, const param_table* table) {
    const std::int32_t n = item_count(table);
    for (std::int32_t k = 0; k < n; ++k) {
        const param_item* item = table->items[k];
        const std::int32_t label_length =
            item->label ? static_cast<std::int32_t>(std::strlen(item->label)) : 0;
        if (full_screen()) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", k + 1);
            window_put_at(window, k + ITEM_FIRST_ROW, 1, number);
            std::int32_t offset = 0;
            field_draw(window, k + ITEM_FIRST_ROW, ITEM_LABEL_COLUMN, label_length,
                       item->label ? item->label : "", 0, &offset, 1);
            char* value = param_value_text(item);
            // The label starts in column 5 and one blank column follows it: "Count" fills columns
            // 5 to 9, so its value starts in column 11.
            const std::int32_t value_column = label_length + 6;
            const std::int32_t width =
                window && window->screen ? window->screen->columns - value_column : 0;
            offset = 0;
            field_draw(window, k + ITEM_FIRST_ROW, value_column, width, value, 0, &offset, 1);
            std::free(value);
        } else {
            // The uncut line is tried first. If it is wider than the screen, only the value is
            // shortened: with 80 columns and a label of 5 characters it gets 80 - 5 - 10 = 65, and
            // the line is 5 + 5 + 2 + 65 = 77 characters long.
            std::string line = item_line(k, item, -1);
            if (static_cast<std::int32_t>(line.size()) > screen_columns())
                line = item_line(k, item, screen_columns() - label_length - 10);
            console_print("%s\n", line.c_str());
        }
        // The log gets the whole value even where the console line was cut.
        output_log_line(item_line(k, item, -1));
    }
}

void menu_redraw(ui_window* window, const param_table* table) {
    ui_window_clear(window);
    menu_draw_titles(window, table);
    menu_draw_items(window, table);
    window_refresh(window);
}

// ---- Interaction ------------------------------------------------------------------------------

static bool ends_line_interaction(std::int32_t result) {
    switch (result) {
        case PARAM_CODE_END_MENU:
        case RESULT_QUIT:
        case RESULT_LEFT:
        // Redraw ends the interaction but is not among the results that end the level in menu_run,
        // so the level is drawn again and a new interaction starts.
        case KEY_REDRAW:
        case KEY_QUIT:
        case KEY_CANCEL:
        case KEY_ACCEPT:
            return true;
        default:
            return false;
    }
}

std::int32_t menu_interact_lines(ui_window* window, param_table* table, window_list* windows) {
    const std::int32_t n = item_count(table);
    if (n == 0) return KEY_CANCEL;  // nothing to choose
    std::int32_t current = 0;
    std::int32_t result = 0;
    for (;;) {
        if (n == 1)
            result = menu_item_edit_lines(window, table->help, table->items[0], windows);
        else
            result =
                menu_choose_lines(window, table->help, table->items, n, &current, table, windows);
        // Moving to the next or previous item edits it at once.
        while (!ends_line_interaction(result) && (result == KEY_DOWN || result == KEY_NEXT ||
                                                  result == KEY_UP || result == KEY_PREVIOUS)) {
            const bool forward = result == KEY_DOWN || result == KEY_NEXT;
            // Movement wraps at both ends. Adding n before subtracting keeps the dividend from
            // going negative: with 3 items, going back from 0 gives (0 + 3 - 1) % 3 = 2.
            current = forward ? (current + 1) % n : (current + n - 1) % n;
            result = menu_item_edit_lines(window, table->help, table->items[current], windows);
        }
        if (ends_line_interaction(result)) break;
        if (result == KEY_SELECT) {
            const std::int32_t kind = table->items[current]->kind;
            // The result stays KEY_SELECT here, which menu_run does not take as an end, so the
            // level is drawn again after the sub-menu.
            if (kind == PARAM_KIND_SUBTABLE) break;
            // Finishing the last line accepts the whole menu, except that running an action there
            // leaves the menu open and asks again.
            if (current == n - 1 && kind != PARAM_KIND_ACTION) {
                result = KEY_ACCEPT;
                break;
            }
        }
    }
    console_print("\n");
    return result;
}

std::int32_t menu_interact_screen(ui_window* window, param_table* table, window_list* windows) {
    const std::int32_t n = item_count(table);
    if (n == 0) return KEY_CANCEL;
    std::int32_t current = 0;
    std::int32_t direct = 0;
    for (;;) {
        const std::int32_t result =
            menu_item_edit_screen(window, table->help, table->items[current], direct,
                                  current + ITEM_FIRST_ROW, table, windows);
        // The flag holds for one edit only: the one that follows a jump by line key.
        direct = 0;
        if (result <= KEY_LINE_1 && result >= KEY_LINE_14) {
            const std::int32_t line = -result - 101;
            if (line < n) {
                current = line;
                direct = 1;
            } else {
                exporter_message(MESSAGE_NO_SUCH_LINE, 0);
            }
            continue;
        }
        switch (result) {
            case PARAM_CODE_END_MENU:
            case RESULT_QUIT:
            case KEY_SCROLLBACK:
            case KEY_QUIT:
            case KEY_CANCEL:
            case KEY_ACCEPT:
                return result;
            case KEY_UP:
            case KEY_PREVIOUS:
                current = (current + n - 1) % n;
                break;
            case KEY_SELECT: {
                const std::int32_t kind = table->items[current]->kind;
                // As in line mode, taking the last item accepts the menu. A sub-table or an action
                // in last place wraps to the first item instead.
                if (current == n - 1 && kind != PARAM_KIND_SUBTABLE && kind != PARAM_KIND_ACTION)
                    return KEY_ACCEPT;
                current = (current + 1) % n;
                break;
            }
            case KEY_DOWN:
            case KEY_NEXT:
                current = (current + 1) % n;
                break;
            default:
                break;
        }
    }
}

// ---- A menu level -----------------------------------------------------------------------------

std::int32_t menu_run(param_table* table, void* cell, window_list* windows) {
    if (!table) {
        exporter_message(MESSAGE_NO_PARAMETER_TABLE, 0);
        return KEY_CANCEL;
    }
    // Has to come before the window is made: it may switch a terminal without key input to line
    // mode, and the window is created from the menu class in force at that moment.
    terminal_keys_ensure();
    // The level's menu window goes with the level, also when an error unwinds through it.
    ui_window_holder held(ui_window_new(ui_class_menu()));
    ui_window_open(held.window, 0, 0, 0, 0);
    std::int32_t result = 0;
    for (;;) {
        // Windows that sub-menus left open in the previous round are closed before this level is
        // drawn again, which also empties the list for the next round.
        window_list_close(windows);
        menu_draw_titles(held.window, table);
        menu_draw_items(held.window, table);
        result = full_screen() ? menu_interact_screen(held.window, table, windows)
                               : menu_interact_lines(held.window, table, windows);
        ui_window_clear(held.window);
        if (result == PARAM_CODE_END_MENU || result == KEY_CANCEL || result == KEY_ACCEPT) break;
        // A locked table is not left by quitting: the loop draws it again, and only the three
        // results above end it.
        if ((result == RESULT_QUIT || result == KEY_QUIT) && table->locked == 0) break;
    }
    // The callback runs once, after the loop, and its return value replaces the result. That value
    // is what the caller sees, and it also decides below whether the window is kept.
    if (table->callback) result = table->callback(result, cell);
    // After cancel or accept, or when the list is full, the holder keeps the window and it goes
    // when this function returns. Otherwise ownership passes to the list, and the holder must be
    // emptied or the window would be freed twice.
    if (result != KEY_CANCEL && result != KEY_ACCEPT && windows->count < KEPT_WINDOWS_MAX) {
        windows->entries[windows->count++] = held.window;  // the parent closes it
        held.window = nullptr;
    }
    return result;
}
