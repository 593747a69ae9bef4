// The exporter's text console: window classes and windows, the screen operations behind the
// full-screen kind (which only write notices: this system draws its menus in line mode), the
// terminal type, the three key decoders with their sequence tables, the key journal, the status
// line, the scroll-back of output lines and the help display. Raw bytes come from
// platform/console.cpp unless a test installs its own reader.
#include "export/params/console.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "export/params/xutil.h"
#include "platform/console.h"
#include "services/system/outside.h"

namespace {

// One key sequence of a decoder's table.
struct key_sequence {
    // The table stores this pointer, not a copy of the text, so it must refer to storage that
    // lasts as long as the program. The string ends at its first zero byte, so a sequence can't
    // contain one.
    const char* bytes;
    // In the decoder tables this must not be 0, because key_decode uses 0 to mean that no key has
    // been found yet. Typed characters have positive codes and the direct line keys run from -101
    // down to -114.
    std::int32_t code;
};

// A decoder: its table (sorted by sequence, bytes compared as signed) and its pending bytes.
struct KeyDecoder {
    // Stays empty until decoder_for first builds it; that emptiness is the sign that the decoder
    // still has to be prepared.
    std::vector<key_sequence> table;
    bool full_screen = false;  // unknown sequences give KEY_NONE instead of the byte
    // Bytes that were read but not yet turned into a key, oldest first. They are signed like the
    // values from sequence_byte, so a byte such as 0xC3 is -61 on both sides of a comparison. The
    // longest sequence in the tables has 5 bytes, and key_decode reads a new byte only after using
    // up the held ones, so 32 places are ample.
    signed char pending[32] = {};
    std::int32_t pending_count = 0;
};

// Holds the console's shared state, in one instance. The classes, the standing windows, the
// scroll-back lines and the log name are heap blocks owned here; ui_windows_release frees all of
// these except the log name, which log_file_close frees.
struct ConsoleState {
    window_class* classes[6] = {};  // status, help, output, menu, list, log
    ui_window* standing[4] = {};    // status, output, help, log
    std::int32_t rows = 20;
    std::int32_t columns = 79;
    // Types 1 and 2 are full-screen, each with its own key decoder. Type 4 starts full-screen but
    // turns into 5 when the first key is read. Types 3 and 5 work line by line.
    std::int32_t terminal_type = 5;
    std::int32_t insert_mode = 0;
    char** scrollback = nullptr;          // lines of the full-screen output window
    std::int32_t scrollback_partial = 0;  // the last line added was partial
    std::FILE* log = nullptr;             // the log file of the log class
    char* log_name = nullptr;             // heap copy of its name, for the messages
    bool log_failed = false;              // a write to it failed (said once)
    console_key_reader reader = nullptr;  // a test's own byte reader
    // Counts upwards and is never lowered when a window is deleted. The first handle is therefore
    // 1, which leaves 0 free to mean that a window has no screen.
    std::int32_t screen_handles = 0;      // screen windows handed out
};

// The values index ConsoleState::classes, so their order must match that array. CLASS_LOG is kept
// apart in console_kinds_set, which changes the kind of the other five.
enum ClassIndex { CLASS_STATUS, CLASS_HELP, CLASS_OUTPUT, CLASS_MENU, CLASS_LIST, CLASS_LOG };
enum StandingIndex { WINDOW_STATUS, WINDOW_OUTPUT, WINDOW_HELP, WINDOW_LOG };

}  // namespace

static ConsoleState console_state;
// The index is the argument of decoder_for. Each decoder keeps its own pending bytes, so bytes
// left over under one terminal type are not seen by the decoder of another.
static KeyDecoder decoders[3];  // terminal type 1, terminal type 2, line mode

// ---- Texts of the console --------------------------------------------------------------------
static constexpr const char* START_TEXT_A = "\033[H\033[2J";  // clear the screen
static constexpr const char* START_TEXT_B = "\033=";          // keypad in application mode
// The text to show is passed as an argument to this format and never used as the format itself, so
// a percent sign in a message is printed as it is. The same holds for the other formats here.
static constexpr const char* STATUS_FORMAT = "%s";
static constexpr const char* HELP_FORMAT = "  %s\n";
static constexpr const char* SCROLLBACK_FORMAT = "%s\n";
static constexpr const char* KEY_FORMAT = "%c";
static constexpr const char* END_OF_HELP = "--";
static constexpr std::int32_t STATUS_ATTRIBUTE = 0x24000000;
static constexpr const char* TERMINAL_VARIABLE = "TERM";

// Terminal names (by prefix) and their codes: 2000 full-screen with key tables; 2001 and 2002
// line mode (terminals this system drives line by line, and terminals without cursor control).
static constexpr key_sequence TERMINAL_TABLE[11] = {
    {"mddxf-screen", 2000}, {"xterm", 2001}, {"rxvt", 2001},  {"screen", 2001},
    {"tmux", 2001},         {"linux", 2001}, {"vt", 2001},    {"ansi", 2001},
    {"konsole", 2001},      {"dumb", 2002},  {"emacs", 2002},
};

// ---- Key tables --------------------------------------------------------------------------------
// Line mode: control keys and the cursor, page and function keys of ANSI terminals; every other
// byte comes back as itself, so that plain typing needs no table entry.
static constexpr key_sequence LINE_KEYS[] = {
    {"\r", KEY_SELECT},          {"\n", KEY_SELECT},         {"\x7f", KEY_DELETE},
    {"\x08", KEY_DELETE},        {"\x03", KEY_CANCEL},       {"\x18", KEY_QUIT},
    {"\x01", KEY_ACCEPT},        {"\x15", KEY_CLEAR},        {"\x12", KEY_RESTORE},
    {"\x0c", KEY_REDRAW},        {"\x0e", KEY_DOWN},         {"\x10", KEY_UP},
    {"\x09", KEY_NEXT},          {"\x14", KEY_LIST},         {"\x07", KEY_HELP_ITEM},
    {"\x0b", KEY_HELP_MENU},     {"\x1b\x1b", KEY_CANCEL},   {"\x1b[A", KEY_UP},
    {"\x1b[B", KEY_DOWN},        {"\x1b[C", KEY_RIGHT},      {"\x1b[D", KEY_LEFT},
    {"\x1b[H", KEY_FIRST},       {"\x1b[F", KEY_LAST},       {"\x1b[Z", KEY_PREVIOUS},
    {"\x1bOA", KEY_UP},          {"\x1bOB", KEY_DOWN},       {"\x1bOC", KEY_RIGHT},
    {"\x1bOD", KEY_LEFT},        {"\x1bOP", KEY_HELP_ITEM},  {"\x1bOQ", KEY_HELP_MENU},
    {"\x1b[1~", KEY_FIRST},      {"\x1b[3~", KEY_DELETE},    {"\x1b[4~", KEY_LAST},
    {"\x1b[5~", KEY_PAGE_UP},    {"\x1b[6~", KEY_PAGE_DOWN}, {"\x1b[11~", KEY_HELP_ITEM},
    {"\x1b[12~", KEY_HELP_MENU},
};
static_assert(sizeof LINE_KEYS / sizeof LINE_KEYS[0] == 37);

// Full-screen terminals: 55 keys (control keys, cursor and editing keys, the direct line keys
// Alt with a digit or a to d, function keys) and the 95 printable characters, which a full-screen
// decoder must know to let them through (it gives KEY_NONE for every byte it does not know).
static constexpr key_sequence SCREEN_KEYS[] = {
    {"\x01", KEY_FIRST},
    {"\x02", KEY_LEFT},
    {"\x03", KEY_CANCEL},
    {"\x05", KEY_LAST},
    {"\x06", KEY_RIGHT},
    {"\x07", KEY_HELP_ITEM},
    {"\x08", KEY_DELETE},
    {"\x09", KEY_NEXT},
    {"\x0b", KEY_HELP_MENU},
    {"\x0c", KEY_REDRAW},
    {"\r", KEY_SELECT},
    {"\n", KEY_SELECT},
    {"\x0e", KEY_DOWN},
    {"\x10", KEY_UP},
    {"\x12", KEY_RESTORE},
    {"\x14", KEY_LIST},
    {"\x15", KEY_CLEAR},
    {"\x16", KEY_PAGE_DOWN},
    {"\x17", KEY_SCROLLBACK},
    {"\x18", KEY_QUIT},
    {"\x19", KEY_INSERT},
    {"\x7f", KEY_DELETE},
    {"\x1b\x1b", KEY_CANCEL},
    // Cursor and editing keys.
    {"\x1b[A", KEY_UP},
    {"\x1b[B", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},
    {"\x1b[H", KEY_FIRST},
    {"\x1b[F", KEY_LAST},
    {"\x1b[Z", KEY_PREVIOUS},
    {"\x1b[1~", KEY_FIRST},
    {"\x1b[2~", KEY_INSERT},
    {"\x1b[3~", KEY_DELETE},
    {"\x1b[4~", KEY_LAST},
    {"\x1b[5~", KEY_PAGE_UP},
    {"\x1b[6~", KEY_PAGE_DOWN},
    // Direct line keys.
    {"\x1b"
     "1",
     -101},
    {"\x1b"
     "2",
     -102},
    {"\x1b"
     "3",
     -103},
    {"\x1b"
     "4",
     -104},
    {"\x1b"
     "5",
     -105},
    {"\x1b"
     "6",
     -106},
    {"\x1b"
     "7",
     -107},
    {"\x1b"
     "8",
     -108},
    {"\x1b"
     "9",
     -109},
    {"\x1b"
     "0",
     -110},
    {"\x1b"
     "a",
     -111},
    {"\x1b"
     "b",
     -112},
    {"\x1b"
     "c",
     -113},
    {"\x1b"
     "d",
     -114},
    // Keypad enter; then F1 to F4 in application form, which terminals of type 2 do not send.
    {"\x1bOM", KEY_SELECT},
    {"\x1bOP", KEY_HELP_ITEM},
    {"\x1bOQ", KEY_HELP_MENU},
    {"\x1bOR", KEY_SCROLLBACK},
    {"\x1bOS", KEY_QUIT},
};
// The number matters beyond this check: SCREEN_KEY_COUNT repeats it and decoder_for copies that
// many entries by pointer. When adding a key, change both numbers, and keep the four entries that
// type 2 leaves out at the very end of the table.
static_assert(sizeof SCREEN_KEYS / sizeof SCREEN_KEYS[0] == 55);
// This gives 150 for type 1 and 146 for type 2. decoder_for takes the 95 characters off again and
// so copies 55 or 51 entries of SCREEN_KEYS before it adds the characters.
static constexpr std::size_t SCREEN_KEY_COUNT = 55 + 95;  // with the printable characters
// Terminal type 2 leaves out the last four keys.
static constexpr std::size_t SCREEN_KEY_COUNT_B = SCREEN_KEY_COUNT - 4;

// The printable characters as one-byte sequences of themselves.
static constexpr struct PrintableSequences {
    // Each row is a character followed by a zero byte, so it can serve as a string. The space is
    // at index 0 and the tilde, code 126, at index 94. The rows need static storage because the
    // decoder tables point into them.
    char bytes[95][2] = {};
    constexpr PrintableSequences() {
        for (int c = 32; c <= 126; ++c) bytes[c - 32][0] = static_cast<char>(c);
    }
} printable_sequences;

// The key journal: names of keys written to the log.
static constexpr key_sequence KEY_NAMES[] = {
    {"<menu-help>", KEY_HELP_MENU},
    {"<item-help>", KEY_HELP_ITEM},
    {"<next>", KEY_NEXT},
    {"<previous>", KEY_PREVIOUS},
    {"<accept>", KEY_ACCEPT},
    {"<select>", KEY_SELECT},
    {"<cancel>", KEY_CANCEL},
    {"<quit>", KEY_QUIT},
    {"<list>", KEY_LIST},
    {"<insert>", KEY_INSERT},
    {"<redraw>", KEY_REDRAW},
    {"<output>", KEY_SCROLLBACK},
    {"<delete>", KEY_DELETE},
    {"<clear>", KEY_CLEAR},
    {"<restore>", KEY_RESTORE},
    {"<left>", KEY_LEFT},
    {"<right>", KEY_RIGHT},
    {"<up>", KEY_UP},
    {"<down>", KEY_DOWN},
    {"<end>", KEY_END},
    {"<move>", KEY_MOVE},
    {"<last>", KEY_LAST},
    {"<first>", KEY_FIRST},
    {"<page-down>", KEY_PAGE_DOWN},
    {"<page-up>", KEY_PAGE_UP},
    {"<line-1>", -101},
    {"<line-2>", -102},
    {"<line-3>", -103},
    {"<line-4>", -104},
    {"<line-5>", -105},
    {"<line-6>", -106},
    {"<line-7>", -107},
    {"<line-8>", -108},
    {"<line-9>", -109},
    {"<line-10>", -110},
    {"<line-11>", -111},
    {"<line-12>", -112},
    {"<line-13>", -113},
    {"<line-14>", -114},
    {"<no-key>", KEY_NONE},
    {"<space>", ' '},
    {"<escape>", 27},
    {"<tab>", 9},
};
static_assert(sizeof KEY_NAMES / sizeof KEY_NAMES[0] == 43);

// ---- Screen operations ------------------------------------------------------------------------
// This system has no screen library: the full-screen kind is kept so that its windows, keys and
// paging work, but every operation only writes its notice on the standard error stream.

static std::int32_t notice(const char* text) {
    // fprintf gives the number of characters written: "init" yields 13, made of 8 for the prefix,
    // 4 for the word and 1 for the line feed.
    const int written = std::fprintf(stderr, "screen: %s\n", text);
    // A failed write is turned into 1, so a screen operation never reports -1 or 0. window_put_at
    // relies on this, as it skips the text when screen_move gives -1.
    return written > 0 ? written : 1;
}

std::int32_t screen_init() {
    return notice("init");
}
std::int32_t screen_end() {
    return notice("end");
}
std::int32_t screen_window_new(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    notice("new window");
    // The count is raised before it is returned, so no handle is 0; screen_of and its callers
    // treat 0 as having no screen window.
    return ++console_state.screen_handles;
}
std::int32_t screen_window_delete(std::int32_t) {
    return notice("delete window");
}
std::int32_t screen_window_clear(std::int32_t) {
    return notice("clear window");
}
std::int32_t screen_window_touch(std::int32_t) {
    return notice("touch window");
}
std::int32_t screen_refresh(std::int32_t) {
    return notice("refresh");
}
std::int32_t screen_move(std::int32_t, std::int32_t, std::int32_t) {
    return notice("move");
}
std::int32_t screen_add_text(std::int32_t, const char*) {
    return notice("add text");
}
std::int32_t screen_attr_on(std::int32_t, std::int32_t) {
    return notice("attribute on");
}
std::int32_t screen_attr_off(std::int32_t, std::int32_t) {
    return notice("attribute off");
}
std::int32_t screen_highlight_on(std::int32_t) {
    return notice("highlight on");
}
std::int32_t screen_highlight_off(std::int32_t) {
    return notice("highlight off");
}

// ---- Window classes and windows ---------------------------------------------------------------

window_class* window_class_new(std::int32_t kind, std::int32_t id, std::int32_t mask, const char*) {
    // The class starts out not open, and the name in the last argument is not stored.
    // ui_windows_release returns the block with std::free, so it has to come from a matching
    // allocator.
    auto* cls = static_cast<window_class*>(heap_alloc(sizeof(window_class)));
    *cls = {id, kind, 0, mask};
    return cls;
}

// This and the accessors below give null before ui_windows_create and after ui_windows_release,
// which is why callers in this part of the program test the result before using it.
window_class* ui_class_status() {
    return console_state.classes[CLASS_STATUS];
}
window_class* ui_class_help() {
    return console_state.classes[CLASS_HELP];
}
window_class* ui_class_output() {
    return console_state.classes[CLASS_OUTPUT];
}
window_class* ui_class_menu() {
    return console_state.classes[CLASS_MENU];
}
window_class* ui_class_list() {
    return console_state.classes[CLASS_LIST];
}
window_class* ui_class_log() {
    return console_state.classes[CLASS_LOG];
}
ui_window* ui_window_status() {
    return console_state.standing[WINDOW_STATUS];
}
ui_window* ui_window_output() {
    return console_state.standing[WINDOW_OUTPUT];
}
ui_window* ui_window_help() {
    return console_state.standing[WINDOW_HELP];
}
ui_window* ui_window_log() {
    return console_state.standing[WINDOW_LOG];
}

// The window refers to its class without owning it. The class must outlive the window, since
// closing and freeing a window both read the kind through it. No screen record exists until
// ui_window_open makes one.
ui_window* ui_window_new(window_class* cls) {
    auto* window = static_cast<ui_window*>(heap_alloc(sizeof(ui_window)));
    window->cls = cls;
    window->cursor = static_cast<window_cursor*>(heap_alloc(sizeof(window_cursor)));
    *window->cursor = {0, 0};
    window->screen = nullptr;
    return window;
}

// The screen record has to go first, through ui_window_close, because that step still needs the
// window and its class. Null is accepted and does nothing.
void ui_window_free(ui_window* window) {
    if (!window) return;
    ui_window_close(window);
    std::free(window->cursor);
    std::free(window);
}

// Builds the whole set anew, releasing an existing set first so that calling it twice does not
// leak. Pointers to earlier classes and windows are invalid afterwards. The five display classes
// start as the line kind, so console_kinds_start has to run after this to make them full-screen.
void ui_windows_create() {
    if (console_state.classes[CLASS_STATUS]) ui_windows_release();
    // The status line is the one class that does not take lines marked with DISPLAY_PREFIX in its
    // mask.
    const std::int32_t all_but_prefix = MASK_ALL & ~DISPLAY_PREFIX;
    console_state.classes[CLASS_STATUS] =
        window_class_new(WINDOW_KIND_LINES, WINDOW_ID_STATUS, all_but_prefix, "status");
    console_state.classes[CLASS_HELP] =
        window_class_new(WINDOW_KIND_LINES, WINDOW_ID_HELP, MASK_ALL, "help");
    console_state.classes[CLASS_OUTPUT] =
        window_class_new(WINDOW_KIND_LINES, WINDOW_ID_OUTPUT, MASK_ALL, "output");
    console_state.classes[CLASS_MENU] =
        window_class_new(WINDOW_KIND_LINES, WINDOW_ID_MENU, MASK_ALL, "menu");
    console_state.classes[CLASS_LIST] =
        window_class_new(WINDOW_KIND_LINES, WINDOW_ID_MENU, MASK_ALL, "list");
    console_state.classes[CLASS_LOG] =
        window_class_new(WINDOW_KIND_LOG, WINDOW_ID_LOG, MASK_ALL, "log");
    console_state.standing[WINDOW_STATUS] = ui_window_new(console_state.classes[CLASS_STATUS]);
    console_state.standing[WINDOW_OUTPUT] = ui_window_new(console_state.classes[CLASS_OUTPUT]);
    console_state.standing[WINDOW_HELP] = ui_window_new(console_state.classes[CLASS_HELP]);
    console_state.standing[WINDOW_LOG] = ui_window_new(console_state.classes[CLASS_LOG]);
    console_state.insert_mode = 0;
    text_list_free(&console_state.scrollback);
    console_state.scrollback_partial = 0;
}

// Windows are freed before classes because ui_window_free reads window->cls->kind on the way. Each
// pointer is set to null, so a second call finds nothing left to free and the accessors report
// that no windows exist.
void ui_windows_release() {
    for (ui_window*& window : console_state.standing) {
        if (window && window->cls->kind == WINDOW_KIND_LOG) window->screen = nullptr;
        ui_window_free(window);
        window = nullptr;
    }
    for (window_class*& cls : console_state.classes) {
        std::free(cls);
        cls = nullptr;
    }
    text_list_free(&console_state.scrollback);
    console_state.scrollback_partial = 0;
}

// What opening means depends on the kind: a log window opens the log file and ignores the size, a
// line window needs nothing, and a full-screen window gets a record and a handle.
void ui_window_open(ui_window* window, std::int32_t rows, std::int32_t columns, std::int32_t top,
                    std::int32_t left) {
    if (!window) return;
    if (window->cls->kind == WINDOW_KIND_LOG) {
        log_window_open();
        return;
    }
    if (window->cls->kind != WINDOW_KIND_SCREEN) return;
    // Zero asks for the space that remains. With 20 rows and 79 columns, a window at 0, 0 becomes
    // 18 rows by 78 columns, which leaves the last two rows and the last column free.
    if (rows == 0) rows = console_state.rows - top - 2;
    if (columns == 0) columns = console_state.columns - left - 1;
    if (!window->screen)
        window->screen = static_cast<screen_record*>(heap_alloc(sizeof(screen_record)));
    *window->screen = {rows, columns, screen_window_new(rows, columns, top, left)};
    // The open mark belongs to the class, so it is shared by all windows of that class;
    // ui_window_close clears it again.
    if (window->screen->handle != 0) window->cls->open = 1;
}

// Does nothing for windows of the line and log kinds or without a screen record, so callers need
// not check first. The handle is passed on before the record that holds it is freed.
void ui_window_close(ui_window* window) {
    if (!window || window->cls->kind != WINDOW_KIND_SCREEN || !window->screen) return;
    screen_window_delete(window->screen->handle);
    std::free(window->screen);
    window->screen = nullptr;
    window->cls->open = 0;
}

// The screen window of a full-screen window, 0 when it has none.
static std::int32_t screen_of(const ui_window* window) {
    // Turns every reason for not drawing (no window, another kind, not opened) into 0, so the
    // drawing functions below reduce to one test and quietly do nothing in line mode.
    if (!window || window->cls->kind != WINDOW_KIND_SCREEN || !window->screen) return 0;
    return window->screen->handle;
}

void ui_window_clear(ui_window* window) {
    if (std::int32_t handle = screen_of(window)) screen_window_clear(handle);
}

void window_move(ui_window* window, std::int32_t row, std::int32_t column) {
    if (!window) return;
    if (std::int32_t handle = screen_of(window)) {
        screen_move(handle, row, column);
        return;
    }
    // A line window has no screen to move on, so the position is just recorded in its cursor.
    if (window->cls->kind == WINDOW_KIND_LINES && window->cursor) *window->cursor = {row, column};
}

void window_refresh(ui_window* window) {
    if (std::int32_t handle = screen_of(window)) screen_refresh(handle);
}

void window_touch(ui_window* window) {
    if (std::int32_t handle = screen_of(window)) screen_window_touch(handle);
}

void window_add_text(ui_window* window, const char* text) {
    if (!text || !*text) return;
    if (std::int32_t handle = screen_of(window)) screen_add_text(handle, text);
}

void window_put_at(ui_window* window, std::int32_t row, std::int32_t column, const char* text) {
    const std::int32_t handle = screen_of(window);
    // The text is added only if the move succeeded; otherwise it would land wherever the cursor
    // stood before.
    if (handle && screen_move(handle, row, column) != -1) window_add_text(window, text);
}

void window_printf(ui_window* window, const char* format, ...) {
    // vsnprintf cuts off longer results and still ends them with a zero byte: of 400 formatted
    // characters the first 299 are shown.
    char line[300];  // at most 299 characters
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    window_add_text(window, line);
}

void window_highlight_on(ui_window* window, std::int32_t attribute) {
    if (std::int32_t handle = screen_of(window)) screen_attr_on(handle, attribute);
}

void window_highlight_off(ui_window* window, std::int32_t attribute) {
    if (std::int32_t handle = screen_of(window)) screen_attr_off(handle, attribute);
}

std::int32_t screen_rows() {
    return console_state.rows;
}
std::int32_t screen_columns() {
    return console_state.columns;
}
// Stores the size for later calculations. Windows that are already open keep the size they were
// given.
void screen_size_set(std::int32_t rows, std::int32_t columns) {
    console_state.rows = rows;
    console_state.columns = columns;
}

// The list of codes ends at the first negative number, and a null list adds nothing. Bits are
// added to *mask, so the caller must set its starting value. Codes above 12 are skipped. For
// example 0, 7, 12, -1 adds 0x1, 0x400 and 0x80, which is 0x481 on an empty mask.
void display_bits_from_codes(std::int32_t* mask, const std::int32_t* codes) {
    // The position in this table is the code. The bits do not rise with the codes (code 9 gives
    // 0x4000, code 10 gives 0x100), so a shift can't replace the table.
    static constexpr std::int32_t bits[13] = {0x1,   0x2,    0x4,    0x8,   0x10,  0x20, 0x40,
                                              0x400, 0x2000, 0x4000, 0x100, 0x200, 0x80};
    for (; codes && *codes >= 0; ++codes)
        if (*codes <= 12) *mask |= bits[*codes];
}

// ---- The log file -----------------------------------------------------------------------------

// The log's buffer: a conversion's trace lines go out in writes of this size, not of a page.
static constexpr std::size_t LOG_BUFFER_BYTES = std::size_t{1} << 18;

// Opens a log file with the first mode, and after output_path_prepare with the second.
static std::FILE* log_open_twice(const char* name) {
    // The first attempt empties an existing file. The second, made after the path has been
    // prepared, appends, so it keeps whatever the file already holds.
    std::FILE* file = std::fopen(name, "w");
    if (!file) {
        output_path_prepare(name);
        file = std::fopen(name, "a");
    }
    // setvbuf has to come before any other operation on the stream, so it is done here and not by
    // the callers. If it fails, the stream keeps its default buffer and logging still works, which
    // is why the result is dropped.
    if (file) (void)std::setvbuf(file, nullptr, _IOFBF, LOG_BUFFER_BYTES);
    return file;
}

// Takes over the open file, which log_file_close will close, and makes its own copy of the name.
// The previous log is closed first and its stored name freed, so the name passed in must not be
// console_state.log_name itself.
void log_file_take(std::FILE* file, const char* name) {
    log_file_close();
    console_state.log = file;
    console_state.log_name = text_copy(name);
    if (ui_class_log()) ui_class_log()->open = file ? 1 : 0;
}

std::FILE* log_file() {
    return console_state.log;
}

void log_file_close() {
    // With the large buffer, much of the log may reach the disk only in fclose, so a full disk can
    // first show up here. The failure is reported before the name is freed because the message
    // quotes it.
    if (console_state.log && std::fclose(console_state.log) != 0) log_file_write_failed();
    console_state.log = nullptr;
    std::free(console_state.log_name);
    console_state.log_name = nullptr;
    // Cleared so that a later log file can report its own first failure.
    console_state.log_failed = false;
    if (ui_class_log()) ui_class_log()->open = 0;
}

void log_file_write_failed() {
    if (console_state.log_failed) return;
    // The flag is set before the message is sent. If sending it leads to another failed log write
    // that comes back here, the call returns at once instead of repeating without end.
    console_state.log_failed = true;
    exporter_message(MESSAGE_LOG_NOT_WRITTEN, 0,
                     console_state.log_name ? console_state.log_name : "");
}

bool log_file_failed() {
    return console_state.log_failed;
}

// Tries the configured name first and DEFAULT_LOG_NAME second. An empty name keeps a log that is
// already open, and goes to the default if there is none. The old log is closed only inside
// log_file_take, so if both attempts fail it stays in use.
void log_window_open() {
    char* name = param_get_string(param_root_table(), PARAM_LOG_FILE);
    std::FILE* file = *name ? log_open_twice(name) : nullptr;
    if (file) {
        log_file_take(file, name);
    } else if (*name || !console_state.log) {
        exporter_message(MESSAGE_LOG_NOT_OPENED, 1, name, std::strerror(errno));
        file = log_open_twice(DEFAULT_LOG_NAME);
        if (file)
            log_file_take(file, DEFAULT_LOG_NAME);
        else
            exporter_message(MESSAGE_LOG_NOT_OPENED, 1, DEFAULT_LOG_NAME, std::strerror(errno));
    }
    // The name is a heap copy that belongs to this function. log_file_take has made its own copy
    // by now, so freeing it leaves the log's name intact.
    std::free(name);
}

// ---- Terminal type ----------------------------------------------------------------------------

std::int32_t terminal_type() {
    return console_state.terminal_type;
}
void terminal_type_set(std::int32_t type) {
    console_state.terminal_type = type;
}

// Returns the table's code, or -1 when the variable is unset or matches no entry, and sets the
// terminal type from it. The full-screen code gives type 1 and all the others give type 5, so the
// difference between 2001, 2002 and -1 is visible only in the return value.
std::int32_t terminal_type_detect() {
    const char* value = std::getenv(TERMINAL_VARIABLE);
    std::int32_t code = -1;
    for (const key_sequence& entry : TERMINAL_TABLE) {
        if (!value) break;
        // Compares just the length of the entry, so "xterm-256color" matches "xterm" and "vt100"
        // matches "vt". No entry is a prefix of another, so their order does not affect the
        // result.
        if (std::strncmp(value, entry.bytes, std::strlen(entry.bytes)) == 0) {
            code = entry.code;
            break;
        }
    }
    if (code == 2000) console_state.terminal_type = 1;
    if (code == 2001 || code == 2002 || code == -1) console_state.terminal_type = 5;
    return code;
}

// The log class is left out on purpose: ui_window_open recognises it by its kind and would no
// longer open the file if that changed. Classes that do not exist yet are passed over.
static void console_kinds_set(std::int32_t kind) {
    for (int i : {CLASS_STATUS, CLASS_HELP, CLASS_OUTPUT, CLASS_MENU, CLASS_LIST})
        if (console_state.classes[i]) console_state.classes[i]->kind = kind;
}

// Sets the kind of the classes from the type given, which is not stored except in the fallback.
// Any number other than 1 to 5 is answered with a message and line mode, and there the stored type
// becomes 5 so that key_read agrees with the classes.
void console_kinds_start(std::int32_t type) {
    switch (type) {
        case 1:
        case 2:
            console_kinds_set(WINDOW_KIND_SCREEN);
            screen_init();
            console_print("%s", START_TEXT_A);
            break;
        case 4:
            console_kinds_set(WINDOW_KIND_SCREEN);
            screen_init();
            break;
        case 3:
        case 5:
            console_kinds_set(WINDOW_KIND_LINES);
            break;
        default:
            exporter_message(MESSAGE_NO_FULL_SCREEN, 0);
            console_state.terminal_type = 5;
            console_kinds_set(WINDOW_KIND_LINES);
            break;
    }
}

void terminal_start() {
    if (console_state.terminal_type == 1 || console_state.terminal_type == 2)
        console_print("%s", START_TEXT_B);
}

// Type 4 has screen windows but no key table of its own, so the first wish for a key ends its
// full-screen work. Returns 1 when it made that switch and 0 when there was nothing to do; a
// second call gives 0 because the type is then 5.
std::int32_t terminal_keys_ensure() {
    if (console_state.terminal_type != 4) return 0;
    // This test must come before console_kinds_set, which overwrites the kind that shows whether a
    // screen was started.
    if (ui_class_menu() && ui_class_menu()->kind == WINDOW_KIND_SCREEN) screen_end();
    console_state.terminal_type = 5;
    console_kinds_set(WINDOW_KIND_LINES);
    // Sent last, when type and classes already stand at line mode, so anything that shows the
    // message finds the new state.
    exporter_message(MESSAGE_NO_FULL_SCREEN, 0);
    return 1;
}

// ---- Keys -------------------------------------------------------------------------------------

void console_key_reader_set(console_key_reader reader) {
    console_state.reader = reader;
}

std::int32_t console_read_key() {
    const std::int32_t byte =
        console_state.reader ? console_state.reader() : platform_console_read_byte();
    // A negative value stands for the end of the input, for a test's reader as well as for the
    // platform's.
    if (byte < 0) report_error(__FILE__, __LINE__, "the console input has ended");
    return byte;
}

// Byte i of a sequence as the decoders compare it: signed, below every byte past its end.
static std::int32_t sequence_byte(const char* bytes, std::int32_t i) {
    // INT_MIN lies below every signed char value, so the end of a sequence sorts before any
    // further byte, and a short sequence comes before longer ones that begin with it.
    return i < static_cast<std::int32_t>(std::strlen(bytes)) ? static_cast<signed char>(bytes[i])
                                                             : INT_MIN;
}

// Compares byte by byte up to the first difference. When both sequences end together neither is
// less, as std::sort requires for equal elements. After an escape byte, a second escape (27) sorts
// before the digit 1 (49), then O (79), then the bracket (91).
static bool sequence_less(const key_sequence& a, const key_sequence& b) {
    for (std::int32_t i = 0;; ++i) {
        const std::int32_t x = sequence_byte(a.bytes, i), y = sequence_byte(b.bytes, i);
        if (x != y) return x < y;
        if (x == INT_MIN) return false;
    }
}

static KeyDecoder& decoder_for(std::int32_t which) {
    KeyDecoder& decoder = decoders[which];
    if (!decoder.table.empty()) return decoder;
    if (which == 2) {
        decoder.table.assign(std::begin(LINE_KEYS), std::end(LINE_KEYS));
    } else {
        // Relies on the left-out keys being the last in SCREEN_KEYS: type 2 copies the first 51
        // entries and so stops just after the keypad enter key.
        const std::size_t keys = (which == 0 ? SCREEN_KEY_COUNT : SCREEN_KEY_COUNT_B) - 95;
        decoder.table.assign(SCREEN_KEYS, SCREEN_KEYS + keys);
        for (const auto& bytes : printable_sequences.bytes)
            decoder.table.push_back({bytes, static_cast<unsigned char>(bytes[0])});
    }
    // key_decode narrows a range from both ends and finds the right entries only in a table sorted
    // by this same comparison.
    std::sort(decoder.table.begin(), decoder.table.end(), sequence_less);
    decoder.full_screen = which != 2;
    return decoder;
}

// Removes the oldest bytes and keeps the rest for the next key. The count must not exceed
// pending_count. memmove is needed because source and target overlap.
static void pending_drop(KeyDecoder& decoder, std::int32_t count) {
    std::memmove(decoder.pending, decoder.pending + count, decoder.pending_count - count);
    decoder.pending_count -= count;
}

// Keeps lo to hi as the range of entries that agree with the bytes seen so far, and narrows it
// with each byte. In line mode, escape, bracket, A leaves one entry of length 3 at i = 2, which
// gives KEY_UP. A match is taken as soon as it is complete, so no sequence may be the beginning of
// a longer one.
static std::int32_t key_decode(KeyDecoder& decoder) {
    std::int32_t lo = 0, hi = static_cast<std::int32_t>(decoder.table.size()) - 1;
    std::int32_t result = 0;
    for (std::int32_t i = 0; result == 0; ++i) {
        // Held bytes are used before new ones are read. The read waits for input, so a lone escape
        // is not decided until another byte arrives.
        if (decoder.pending_count <= i)
            decoder.pending[decoder.pending_count++] = static_cast<signed char>(console_read_key());
        const std::int32_t c = decoder.pending[i];
        while (lo <= hi && sequence_byte(decoder.table[lo].bytes, i) < c) ++lo;
        while (hi >= lo && sequence_byte(decoder.table[hi].bytes, i) > c) --hi;
        // No entry fits, so just the first byte is given up and the others are decoded afresh. In
        // line mode, escape followed by x returns 27 now and x on the next call; in full-screen
        // mode it returns KEY_NONE and then x.
        if (hi < lo) {
            result = decoder.full_screen ? KEY_NONE : decoder.pending[0];
            pending_drop(decoder, 1);
            // Without this the loop would go on, since 0 is its sign for an undecided key.
            if (result == 0) result = KEY_NONE;  // a zero byte: no key
        } else if (static_cast<std::int32_t>(std::strlen(decoder.table[lo].bytes)) == i + 1) {
            // The first entry of the range is the shortest, because ends sort lowest; if its
            // length equals the number of bytes seen, it is the whole key.
            result = decoder.table[lo].code;
            pending_drop(decoder, i + 1);
        }
    }
    // Every decoded key is recorded here, including those that the reading loops later ignore.
    key_journal(result);
    return result;
}

// Forgets half-read sequences but keeps the tables, which do not change once built.
void key_decoders_reset() {
    for (KeyDecoder& decoder : decoders) decoder.pending_count = 0;
}

std::int32_t key_read() {
    switch (console_state.terminal_type) {
        case 1:
            return key_decode(decoder_for(0));
        case 2:
            return key_decode(decoder_for(1));
        case 4:
            // This changes the terminal type to 5, so later calls take the default branch.
            terminal_keys_ensure();
            return key_decode(decoder_for(2));
        default:
            return key_decode(decoder_for(2));
    }
}

static bool printable(std::int32_t code) {
    return code >= 32 && code <= 126;
}

// Judges by the kind of the menu class and not by the terminal type. Before the classes exist it
// counts as line mode.
static bool line_mode() {
    return !ui_class_menu() || ui_class_menu()->kind != WINDOW_KIND_SCREEN;
}

// Sorts keys into groups for the menus: 0 selecting, listing and paging, 1 characters, 2 movement,
// 3 editing, 4 going to another line, 5 leaving, 6 help; -1 means the key is to be ignored. Redraw
// and help give -1 in full-screen mode because key_read_screen deals with them itself.
std::int32_t key_class_of(std::int32_t code) {
    if (code > 0) return printable(code) ? 1 : -1;
    switch (code) {
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN:
        case KEY_LIST:
        case KEY_SELECT:
            return 0;
        case KEY_DELETE:
            return line_mode() ? 0 : 3;
        case KEY_REDRAW:
            return line_mode() ? 0 : -1;
        case KEY_RESTORE:
        case KEY_CLEAR:
            return 3;
        case KEY_PREVIOUS:
        case KEY_NEXT:
            return 4;
        case KEY_QUIT:
        case KEY_CANCEL:
        case KEY_ACCEPT:
            return 5;
        case KEY_HELP_ITEM:
        case KEY_HELP_MENU:
            return line_mode() ? 6 : -1;
        default:
            if (code >= KEY_FIRST && code <= KEY_LEFT) return 2;
            if (code >= KEY_LINE_14 && code <= KEY_LINE_1) return 4;
            return -1;
    }
}

// Reads until a key has a usable group, and writes both results only then. Keys that need a
// screen, such as KEY_SCROLLBACK, are skipped.
void key_read_lines(std::int32_t* code, std::int32_t* key_class) {
    for (;;) {
        const std::int32_t key = key_read();
        if (key == KEY_NONE || key == KEY_SCROLLBACK || key == KEY_INSERT) continue;
        const std::int32_t cls = key_class_of(key);
        if (cls < 0) continue;
        *code = key;
        *key_class = cls;
        return;
    }
}

void key_read_screen(ui_window* window, char** menu_help, const param_item* item,
                     std::int32_t* code, std::int32_t* key_class) {
    // Deals with redraw, insert, help and scroll-back on the spot and returns only keys that the
    // caller must act on. The window is brought up again on each round, because help or
    // scroll-back may have covered it.
    for (;;) {
        if (window && window->screen) window_touch(window);
        window_refresh(window);
        const std::int32_t key = key_read();
        // A message in the status window lasts until the next key: it is wiped as soon as one
        // arrives.
        if (ui_window_status() && ui_window_status()->screen) {
            ui_window_clear(ui_window_status());
            window_refresh(ui_window_status());
        }
        if (key == KEY_NONE) continue;
        if (key == KEY_SCROLLBACK) {
            // scrollback_show reads its own keys through this function, so the calls nest; once
            // the user leaves that view, the loop here goes on with its own window.
            scrollback_show(DISPLAY_PAUSE, console_state.scrollback);
            continue;
        }
        if (key == KEY_REDRAW) {
            window_touch(window);
            window_refresh(window);
            // A window over the whole terminal is made and dropped at once. Here that amounts to
            // two notices and one used handle number.
            const std::int32_t whole =
                screen_window_new(console_state.rows, console_state.columns, 0, 0);
            screen_window_delete(whole);
            continue;
        }
        if (key == KEY_INSERT) {
            insert_mode_toggle();
            continue;
        }
        if (key == KEY_HELP_ITEM || key == KEY_HELP_MENU) {
            // An item without help, or no item at all, leads to the message below. The paging
            // displays call this function with null for both, so a help key pressed inside help
            // gives a message and does not open help again.
            char** lines = key == KEY_HELP_ITEM ? (item ? item->help : nullptr) : menu_help;
            if (!lines)
                exporter_message(
                    key == KEY_HELP_ITEM ? MESSAGE_LINE_WITHOUT_HELP : MESSAGE_MENU_WITHOUT_HELP,
                    0);
            else
                help_show(lines);
            continue;
        }
        const std::int32_t cls = key_class_of(key);
        if (cls < 0) continue;
        *code = key;
        *key_class = cls;
        return;
    }
}

// Named keys are written by name, so a space appears as "<space>" and code 27 as "<escape>". Other
// characters are written as themselves, and codes that are neither are left out.
void key_journal(std::int32_t code) {
    for (const key_sequence& entry : KEY_NAMES)
        if (entry.code == code) {
            exporter_output_line(DISPLAY_PARTIAL, entry.bytes);
            return;
        }
    // The range is tested first because isalnum and ispunct are defined only for unsigned char
    // values and EOF; a negative key code must not reach them.
    if (code >= 0 && code <= 255 && (std::isalnum(code) || std::ispunct(code))) {
        char text[8];
        std::snprintf(text, sizeof text, KEY_FORMAT, code);
        exporter_output_line(DISPLAY_PARTIAL, text);
    }
}

std::int32_t insert_mode() {
    return console_state.insert_mode;
}
void insert_mode_toggle() {
    console_state.insert_mode = !console_state.insert_mode;
}

// ---- Status line, scroll-back and help --------------------------------------------------------

void status_line_show(const char* text) {
    ui_window* window = ui_window_status();
    if (!window) return;
    if (window->cls->kind == WINDOW_KIND_LINES) {
        console_print(STATUS_FORMAT, text);
        return;
    }
    if (window->cls->kind != WINDOW_KIND_SCREEN) return;
    // Opened on first use, and again after scrollback_show has closed it: one row of 80 columns,
    // at row 18 when the terminal has 20.
    if (!window->screen) ui_window_open(window, 1, 80, console_state.rows - 2, 0);
    ui_window_clear(window);
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
    // Centres the text: 20 characters start at column (80 - 20) / 2 = 30. Text of 80 or more
    // starts at column 0.
    const std::int32_t column = length < 80 ? (80 - length) / 2 : 0;
    window_highlight_on(window, STATUS_ATTRIBUTE);
    window_put_at(window, 0, column, text);
    window_highlight_off(window, STATUS_ATTRIBUTE);
    window_refresh(window);
}

void status_message(std::int32_t number) {
    exporter_message(number, 0);
}

char** scrollback_lines() {
    return console_state.scrollback;
}

// Adds a line, or extends the last one if that was partial, then shows the result. After a partial
// "ab", the text "cd" makes the last line "abcd" and the count stays the same.
void scrollback_add(std::int32_t bits, const char* line) {
    const std::int32_t count = text_list_count(console_state.scrollback);
    std::string text = line;
    if (console_state.scrollback_partial && count > 0) {
        text = std::string(console_state.scrollback[count - 1]) + text;
        std::free(console_state.scrollback[count - 1]);
        // The slot is empty for a moment. The count was taken beforehand, so the joined text goes
        // back into the same place.
        console_state.scrollback[count - 1] = nullptr;
    }
    const std::size_t feed = text.find('\n');
    // The first line feed becomes a space, since the list holds single lines and the output format
    // adds its own line feed.
    if (feed != std::string::npos) text[feed] = ' ';
    if (console_state.scrollback_partial && count > 0)
        console_state.scrollback[count - 1] = text_copy(text.c_str());
    else
        text_list_append(&console_state.scrollback, text.c_str());
    // Remembers whether the next call must join on to this line. The shared mark is cleared right
    // after it is read, so it applies to one line.
    console_state.scrollback_partial = line_continues();
    line_continues_clear();
    if (ui_class_output() && ui_class_output()->kind == WINDOW_KIND_SCREEN) {
        scrollback_show(bits, console_state.scrollback);
    } else {
        const std::int32_t lines = text_list_count(console_state.scrollback);
        console_print(SCROLLBACK_FORMAT, console_state.scrollback[lines - 1]);
    }
}

// Shows a page of lines, starting with the last one. Without DISPLAY_PAUSE it draws once and
// returns; with it, paging goes on until a key from KEY_QUIT to KEY_ACCEPT is pressed, and other
// keys that don't move the page have no effect.
void scrollback_show(std::int32_t bits, char** lines) {
    ui_window* status = ui_window_status();
    if (status && status->screen) ui_window_close(status);
    ui_window* output = ui_window_output();
    if (!output) return;
    const std::int32_t height = console_state.rows - 3;
    if (!output->screen) {
        ui_window_open(output, height, 0, 0, 0);
    } else {
        window_touch(output);
        window_refresh(output);
    }
    const std::int32_t count = text_list_count(lines);
    // With 20 rows the height is 17, so of 40 lines the view starts at line index 23 and ends at
    // 39.
    std::int32_t top = count - height;
    std::int32_t shown = -1;
    for (;;) {
        // The upper limit is applied before the lower one. For a list shorter than the page the
        // limit is negative, and the second test then brings it to 0.
        if (top > count - height) top = count - height;
        if (top < 0) top = 0;
        if (top != shown) {
            ui_window_clear(output);
            for (std::int32_t row = 0; row < height && top + row < count; ++row)
                window_put_at(output, row, 0, lines[top + row]);
            shown = top;
        }
        // Preset to a key that ends the loop, so that without a pause the last branch below breaks
        // after one pass.
        std::int32_t key = KEY_ACCEPT;
        if (bits & DISPLAY_PAUSE) {
            exporter_message(MESSAGE_PAGE_KEYS, 0);
            std::int32_t key_class = 0;
            key_read_screen(output, nullptr, nullptr, &key, &key_class);
        } else {
            window_refresh(output);
        }
        // Paging moves by 16 of the 17 lines in both directions when there are 20 rows, so one
        // line stays in view as a link between pages.
        if (key == KEY_PAGE_UP)
            top = top + 1 - height;
        else if (key == KEY_PAGE_DOWN)
            top = top + console_state.rows - 4;
        else if (key == KEY_FIRST)
            top = 0;
        else if (key == KEY_LAST)
            top = count - height;
        else if (key == KEY_DOWN)
            top = top + 1;
        else if (key == KEY_UP)
            top = top - 1;
        else if (key >= KEY_QUIT && key <= KEY_ACCEPT)
            break;
    }
    // If exporter_menu_active_get gives false the window stays open, and the next call refreshes
    // it instead of opening a new one.
    if (exporter_menu_active_get()) ui_window_close(output);
}

// Moves the top line of a page by a paging key; false when the key ends the display.
static bool page_key(std::int32_t key, std::int32_t page_step, std::int32_t count,
                     std::int32_t page, std::int32_t* top) {
    // Keys that neither move the page nor end the display leave the top line as it is and return
    // true, so the caller asks again.
    if (key == KEY_PAGE_UP)
        *top -= page_step;
    else if (key == KEY_PAGE_DOWN)
        *top += page_step;
    else if (key == KEY_FIRST)
        *top = 0;
    else if (key == KEY_LAST)
        *top = count - page;
    else if (key == KEY_DOWN)
        *top += 1;
    else if (key == KEY_UP)
        *top -= 1;
    else if (key >= KEY_QUIT && key <= KEY_ACCEPT)
        return false;
    // Paging past the end stops at the last full page: with 25 lines, a page of 10 and a step of
    // 9, the top goes 0, 9, 18 and is cut back to 15. For a list shorter than a page the next test
    // restores 0.
    if (*top > count - page) *top = count - page;
    if (*top < 0) *top = 0;
    return true;
}

// Returns 1 for an empty list without showing anything, and 0 after a display. Without a help
// class it works in line mode.
std::int32_t help_show(char** lines) {
    const std::int32_t count = text_list_count(lines);
    if (count == 0) return 1;
    const window_class* help = ui_class_help();
    const std::int32_t kind = help ? help->kind : WINDOW_KIND_LINES;
    std::int32_t key = 0;
    std::int32_t key_class = 0;
    if (kind == WINDOW_KIND_SCREEN) {
        ui_window* window = ui_window_help();
        ui_window_open(window, console_state.rows - 2, 80, 0, 0);
        // One row less than the window has. The full page is also the step here, so pages do not
        // overlap as they do in line mode.
        const std::int32_t page = console_state.rows - 3;
        std::int32_t top = 0, shown = -1;
        do {
            if (top != shown) {
                ui_window_clear(window);
                for (std::int32_t row = 0; row < page && top + row < count; ++row)
                    window_put_at(window, row, 0, lines[top + row]);
                shown = top;
            }
            exporter_message(MESSAGE_PAGE_KEYS, 0);
            key_read_screen(window, nullptr, nullptr, &key, &key_class);
        } while (page_key(key, page, count, page, &top));
        ui_window_close(window);
    } else if (kind == WINDOW_KIND_LINES) {
        // Line mode prints at most 10 lines at a time, and the step of page - 1 repeats the last
        // line of a page at the head of the next.
        const std::int32_t page = count < 10 ? count : 10;
        std::int32_t top = 0, shown = -1;
        do {
            // Printed lines can't be overwritten, so a page is printed again only when its top
            // line has changed; an ignored key just brings the prompt once more.
            if (top != shown) {
                for (std::int32_t row = 0; row < page && top + row < count; ++row)
                    console_print(HELP_FORMAT, lines[top + row]);
                shown = top;
            }
            exporter_message(MESSAGE_PAGE_KEYS, 0);
            key_read_lines(&key, &key_class);
        } while (page_key(key, page - 1, count, page, &top));
    }
    // The whole text goes to the output as help lines, however far the user paged, followed by a
    // line that marks its end.
    for (std::int32_t i = 0; i < count; ++i) exporter_output_line(DISPLAY_HELP, lines[i]);
    exporter_output_line(DISPLAY_HELP, END_OF_HELP);
    return 0;
}
