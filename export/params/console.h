// The exporter's text console: window classes (full-screen or line mode), the standing windows
// (status, output, help, log), the screen operations behind full-screen windows, the terminal
// type and its key decoders, the key journal, the status line, the scroll-back of output lines
// and the help display. The menus that run on it are in menu.h, the item editors in
// item_editors.h; raw key input comes from platform/console.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/report.h"

struct param_item;

// ---- Key codes (negative; positive codes are characters) -------------------------------------
constexpr std::int32_t KEY_HELP_MENU = -1;
constexpr std::int32_t KEY_HELP_ITEM = -2;
constexpr std::int32_t KEY_NEXT = -3;
constexpr std::int32_t KEY_PREVIOUS = -4;
constexpr std::int32_t KEY_ACCEPT = -5;
constexpr std::int32_t KEY_SELECT = -6;
constexpr std::int32_t KEY_CANCEL = -7;
constexpr std::int32_t KEY_QUIT = -8;
constexpr std::int32_t KEY_LIST = -9;  // open the choice list; in pickers, mark a range
constexpr std::int32_t KEY_INSERT = -10;
constexpr std::int32_t KEY_REDRAW = -11;
constexpr std::int32_t KEY_SCROLLBACK = -12;
constexpr std::int32_t KEY_DELETE = -13;  // the character before the cursor
constexpr std::int32_t KEY_CLEAR = -14;
constexpr std::int32_t KEY_RESTORE = -15;
constexpr std::int32_t KEY_LEFT = -16;
constexpr std::int32_t KEY_RIGHT = -17;
constexpr std::int32_t KEY_UP = -18;
constexpr std::int32_t KEY_DOWN = -19;
constexpr std::int32_t KEY_END = -20;
constexpr std::int32_t KEY_MOVE = -21;  // a movement key without an action of its own
constexpr std::int32_t KEY_LAST = -22;
constexpr std::int32_t KEY_FIRST = -23;
constexpr std::int32_t KEY_PAGE_DOWN = -24;
constexpr std::int32_t KEY_PAGE_UP = -25;
constexpr std::int32_t KEY_LINE_1 = -101;   // choose line 1 directly ...
constexpr std::int32_t KEY_LINE_14 = -114;  // ... to line 14
constexpr std::int32_t KEY_NONE = -999;     // unknown or unfinished sequence
// Results of sub-menus and editors.
constexpr std::int32_t RESULT_LEFT = -26;  // ended by accept or cancel
constexpr std::int32_t RESULT_QUIT = -27;  // a sub-menu ended by quit

// ---- Display kinds, class identities and geometry -------------------------------------------
constexpr std::int32_t WINDOW_KIND_SCREEN = 1;  // cursor-addressed windows of a terminal screen
constexpr std::int32_t WINDOW_KIND_LINES = 4;   // plain lines on the console
constexpr std::int32_t WINDOW_KIND_LOG = 8;     // the log file

constexpr std::int32_t WINDOW_ID_OUTPUT = 1;
constexpr std::int32_t WINDOW_ID_LOG = 2;
constexpr std::int32_t WINDOW_ID_HELP = 4;
constexpr std::int32_t WINDOW_ID_STATUS = 8;
constexpr std::int32_t WINDOW_ID_MENU = 16;  // menus and list pickers

constexpr std::int32_t MASK_ALL = -1;  // every display bit

struct window_class {
    std::int32_t class_id;  // 1 output, 2 log, 4 help, 8 status, 16 menu and list
    std::int32_t kind;      // WINDOW_KIND_
    std::int32_t open;      // 1 while a window has its screen window (kind 1) or file (kind 8)
    std::int32_t mask;      // display bits of the lines the class receives
};

struct window_cursor {
    std::int32_t row;
    std::int32_t column;
};

struct screen_record {
    std::int32_t rows;
    std::int32_t columns;
    std::int32_t handle;  // screen window handle, 0 when none
};

struct ui_window {
    window_class* cls;
    window_cursor* cursor;  // line-mode position; may be null
    screen_record* screen;  // kind 1 while open; null while closed
};

// The kept windows of a menu run: menu windows that stay open for the parent to close.
constexpr std::int32_t KEPT_WINDOWS_MAX = 99;
struct window_list {
    ui_window* entries[KEPT_WINDOWS_MAX];
    std::int32_t count;
};

// ---- Window classes and windows ----------------------------------------------------------------
window_class* window_class_new(std::int32_t kind, std::int32_t id, std::int32_t mask,
                               const char* name);

window_class* ui_class_status();
window_class* ui_class_help();
window_class* ui_class_output();
window_class* ui_class_menu();
window_class* ui_class_list();
window_class* ui_class_log();
ui_window* ui_window_status();
ui_window* ui_window_output();
ui_window* ui_window_help();
ui_window* ui_window_log();

// Creates the six classes and the four standing windows, clears the insert toggle and the
// scroll-back. ui_windows_release frees them again (closing what is open).
void ui_windows_create();
void ui_windows_release();

ui_window* ui_window_new(window_class* cls);
void ui_window_free(ui_window* window);  // closes it first

// Frees its window (ui_window_free; null is none) when it goes, also when an error unwinds past
// it.
struct ui_window_holder {
    ui_window* window;

    explicit ui_window_holder(ui_window* held) : window(held) {}
    ui_window_holder(const ui_window_holder&) = delete;
    ui_window_holder& operator=(const ui_window_holder&) = delete;
    ~ui_window_holder() { ui_window_free(window); }
};

void ui_window_open(ui_window* window, std::int32_t rows, std::int32_t columns, std::int32_t top,
                    std::int32_t left);
void ui_window_close(ui_window* window);
void ui_window_clear(ui_window* window);
void window_move(ui_window* window, std::int32_t row, std::int32_t column);
void window_refresh(ui_window* window);
void window_touch(ui_window* window);
void window_add_text(ui_window* window, const char* text);
void window_put_at(ui_window* window, std::int32_t row, std::int32_t column, const char* text);
void window_printf(ui_window* window, const char* format, ...) MDDXF_PRINTF(2, 3);
void window_highlight_on(ui_window* window, std::int32_t attribute);
void window_highlight_off(ui_window* window, std::int32_t attribute);

// Screen geometry (20 rows, 79 columns unless set otherwise).
std::int32_t screen_rows();
std::int32_t screen_columns();
void screen_size_set(std::int32_t rows, std::int32_t columns);

// ORs into the mask the bit of each code (0 .. 12) of a list ended by a negative value.
void display_bits_from_codes(std::int32_t* mask, const std::int32_t* codes);

// ---- The log file (the log window class, kind 8) ------------------------------------------------
// Opens the log window: the file named by the log-file parameter, or the default log name.
void log_window_open();
// Makes an open file the log file: closes the previous one, marks the log class open. The name
// is the one the messages about the file show.
void log_file_take(FILE* file, const char* name);
FILE* log_file();
void log_file_close();
// A write to the log file failed: said once for the file (message 32658, on the other sinks),
// and no later line goes to it.
void log_file_write_failed();
bool log_file_failed();
constexpr const char* DEFAULT_LOG_NAME = "dxf.log";  // when the log-file parameter gives none

// ---- Terminal type and keys
// ---------------------------------------------------------------------- 1 and 2 full-screen with
// key tables, 3 and 5 line mode, 4 full-screen without key input.
std::int32_t terminal_type();
void terminal_type_set(std::int32_t type);
std::int32_t terminal_type_detect();
// Sets the kind of the five console classes from the terminal type (message 32600 and line
// mode for an invalid type), then runs terminal_start.
void console_kinds_start(std::int32_t type);
void terminal_start();
// A terminal without key input cannot run a menu: switch to line mode (message 32600) so that
// the menu reads lines instead of hanging. Returns 1 when it switched.
std::int32_t terminal_keys_ensure();

// Reader of single console characters: the platform's raw reader unless a test sets its own.
using console_key_reader = std::int32_t (*)();
void console_key_reader_set(console_key_reader reader);
std::int32_t console_read_key();  // next character typed (0 .. 255)
std::int32_t key_read();
std::int32_t key_class_of(std::int32_t code);  // -1 when the key has no class
void key_read_lines(std::int32_t* code, std::int32_t* key_class);
void key_read_screen(ui_window* window, char** menu_help, const param_item* item,
                     std::int32_t* code, std::int32_t* key_class);
void key_journal(std::int32_t code);
void key_decoders_reset();  // drops pending bytes of every decoder

std::int32_t insert_mode();
void insert_mode_toggle();

// ---- Status line, scroll-back and help ----------------------------------------------------------
void status_line_show(const char* text);
void status_message(std::int32_t number);  // a catalogue message on the status line (0x800)
void scrollback_add(std::int32_t bits, const char* line);
void scrollback_show(std::int32_t bits, char** lines);
char** scrollback_lines();
std::int32_t help_show(char** lines);

// ---- Screen operations (the full-screen kind draws nothing: each writes a notice) ----------
std::int32_t screen_init();
std::int32_t screen_end();
std::int32_t screen_window_new(std::int32_t rows, std::int32_t columns, std::int32_t top,
                               std::int32_t left);
std::int32_t screen_window_delete(std::int32_t handle);
std::int32_t screen_window_clear(std::int32_t handle);
std::int32_t screen_window_touch(std::int32_t handle);
std::int32_t screen_refresh(std::int32_t handle);
std::int32_t screen_move(std::int32_t handle, std::int32_t row, std::int32_t column);
std::int32_t screen_add_text(std::int32_t handle, const char* text);
std::int32_t screen_attr_on(std::int32_t handle, std::int32_t attribute);
std::int32_t screen_attr_off(std::int32_t handle, std::int32_t attribute);
std::int32_t screen_highlight_on(std::int32_t handle);
std::int32_t screen_highlight_off(std::int32_t handle);
