// The message catalogue and the routing of output lines to the log file, the output window, the
// status line and the console prompt. Formats come from the defaults file and go through the
// checked formatter of message_format.cpp, never through printf; console_print takes only the
// program's own formats.
#include "export/params/catalogue.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/params/console.h"
#include "export/params/params.h"
#include "export/params/xutil.h"

namespace {

struct CatalogueState {
    message_catalogue catalogue = nullptr;     // read with the defaults file
    std::int32_t line_continues = 0;           // 1 while a line is being built
    std::int32_t last_log_bits = 0;            // bits of the last line written to the log
    char* console_buffer = nullptr;            // console_print's buffer, kept for reuse
    output_route_observer observer = nullptr;  // sees every routed line
    std::size_t console_buffer_size = 0;
};

}  // namespace

static constinit CatalogueState catalogue_state;

// The line of an unknown message number; the text form has room for 199 characters.
static constexpr const char* UNKNOWN_MESSAGE_FORMAT = "Message %d is not in the catalogue.";
static constexpr std::size_t UNKNOWN_TEXT_ROOM = 200;

// Prefixes of the nine message kinds, ten characters each, in the order of DISPLAY_KIND_BITS.
static constexpr const char* KIND_PREFIXES[9] = {
    "Error:    ", "Warning:  ", "Note:     ", "Info:     ", "Status:   ",
    "Trace:    ", "Debug:    ", "Input:    ", "Result:   ",
};

// The break the log sink writes before a complete line that follows a partial one (complete and
// partial lines are written as they stand).
static constexpr const char* LOG_LINE_BREAK = "\n";

static constexpr std::int32_t TAB_WIDTH = 6;

// The entries of the catalogue in use by number (the first of a number ahead of the others), made
// at the first message after the catalogue is set: every message printed finds its entry here.
namespace {
struct EntryIndex {
    message_catalogue catalogue = nullptr;  // the catalogue indexed; null: none
    std::vector<const message_entry*> by_number;
};
}  // namespace

static EntryIndex& entry_index() {
    static EntryIndex index;
    return index;
}

static void entry_index_drop() {
    entry_index().catalogue = nullptr;
    entry_index().by_number.clear();
}

message_catalogue message_catalogue_get() {
    return catalogue_state.catalogue;
}
void message_catalogue_set(message_catalogue catalogue) {
    catalogue_state.catalogue = catalogue;
    entry_index_drop();
}

void message_catalogue_free(message_catalogue* catalogue) {
    if (!catalogue || !*catalogue) return;
    entry_index_drop();
    for (message_entry** at = *catalogue; *at; ++at) {
        text_list_free(&(*at)->lines);
        std::free(*at);
    }
    std::free(*catalogue);
    if (catalogue_state.catalogue == *catalogue) catalogue_state.catalogue = nullptr;
    *catalogue = nullptr;
}

static const message_entry* entry_search(std::int32_t number) {
    for (message_entry** at = catalogue_state.catalogue; at && *at; ++at)
        if ((*at)->number == number) return *at;
    return nullptr;
}

static const message_entry* entry_find(std::int32_t number) {
    EntryIndex& index = entry_index();
    if (index.catalogue != catalogue_state.catalogue) {
        index.by_number.clear();
        for (message_entry** at = catalogue_state.catalogue; at && *at; ++at)
            index.by_number.push_back(*at);
        std::stable_sort(
            index.by_number.begin(), index.by_number.end(),
            [](const message_entry* a, const message_entry* b) { return a->number < b->number; });
        index.catalogue = catalogue_state.catalogue;
    }
    const auto found = std::lower_bound(
        index.by_number.begin(), index.by_number.end(), number,
        [](const message_entry* entry, std::int32_t wanted) { return entry->number < wanted; });
    if (found != index.by_number.end() && (*found)->number == number) return *found;
    // Not indexed: a catalogue changed in place since (the tests build small ones) is searched.
    return entry_search(number);
}

char** message_lines_find(std::int32_t number) {
    const message_entry* entry = entry_find(number);
    return entry ? entry->lines : nullptr;
}

std::int32_t message_lines_get(std::int32_t number, char*** lines) {
    const message_entry* entry = entry_find(number);
    if (!entry) return 2;
    *lines = entry->lines;
    return 0;
}

// The arguments a call site passes must be the kinds listed for the number.
static void arguments_check(std::int32_t number, const message_arg* args, std::int32_t count) {
#ifndef NDEBUG
    const message_signature* signature = message_signature_find(number);
    if (!signature) return;
    std::string passed;
    for (std::int32_t i = 0; i < count; ++i) passed += args[i].kind;
    assert(passed == signature->kinds && "a message is printed with the arguments its row lists");
#else
    // The check is an assertion: a build without them does not look the row up at all.
    (void)number, (void)args, (void)count;
#endif
}

// Where a line of the given bits goes: the log, the output window (or the console before there
// is one), the status line or the prompt.
static bool to_log(std::int32_t bits) {
    const window_class* log = ui_class_log();
    return log && log->open && (bits & log->mask);
}
static bool to_output(std::int32_t bits) {
    const window_class* output = ui_class_output();
    const std::int32_t not_output =
        DISPLAY_HELP | DISPLAY_LOG_ONLY | DISPLAY_PARTIAL | DISPLAY_STATUS;
    return !(bits & not_output) && (!output || (bits & output->mask));
}
static bool to_status(std::int32_t bits) {
    return (bits & DISPLAY_STATUS) && !(bits & DISPLAY_LOG_ONLY) && ui_class_status();
}
static bool to_prompt(std::int32_t bits) {
    return (bits & DISPLAY_STATUS) && (bits & DISPLAY_LOG_ONLY);
}

// Whether any sink (or the observer) takes a line of the given bits: a message no sink takes
// is not formatted at all, which matters for the trace lines a conversion writes per entity.
static bool line_taken(std::int32_t bits) {
    return catalogue_state.observer || to_log(bits) || to_output(bits) || to_status(bits) ||
           to_prompt(bits);
}

static std::string entry_text(const message_entry* entry, const message_arg* args,
                              std::int32_t count) {
    // Most entries are one line: formatted from the catalogue's own text.
    if (entry->lines && entry->lines[0] && !entry->lines[1])
        return message_format(entry->lines[0], args, count);
    std::string joined;
    for (char** line = entry->lines; line && *line; ++line) {
        if (line != entry->lines) joined += '\n';
        joined += *line;
    }
    return message_format(joined.c_str(), args, count);
}

void exporter_message_args(std::int32_t number, std::int32_t pause, const message_arg* args,
                           std::int32_t count) {
    arguments_check(number, args, count);
    const message_entry* entry = entry_find(number);
    if (!entry) {
        char line[UNKNOWN_TEXT_ROOM];
        std::snprintf(line, sizeof line, UNKNOWN_MESSAGE_FORMAT, number);
        exporter_output_line(UNKNOWN_MESSAGE_BITS, line);
        return;
    }
    const bool pausing = pause != 0 || exporter_menu_active_get() != 0;
    std::int32_t last_bits = entry->bits | (pausing ? DISPLAY_PAUSE : 0);
    if (exporter_interactive_get() == 0) last_bits &= ~DISPLAY_PAUSE;
    if (!line_taken(entry->bits) && !line_taken(last_bits)) {
        // As after writing the message's lines: a new line starts after each.
        catalogue_state.line_continues = 1;
        return;
    }
    const std::string text = entry_text(entry, args, count);
    if (text.find('\n') == std::string::npos) {
        exporter_output_line(entry->bits | (pausing ? DISPLAY_PAUSE : 0), text.c_str());
        return;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        exporter_output_line(entry->bits, text.substr(start, end - start).c_str());
    exporter_output_line(entry->bits | (pausing ? DISPLAY_PAUSE : 0), text.substr(start).c_str());
}

char* exporter_message_text_args(std::int32_t number, std::int32_t* bits, const message_arg* args,
                                 std::int32_t count) {
    arguments_check(number, args, count);
    const message_entry* entry = entry_find(number);
    if (!entry) {
        *bits = 0;
        char* text = static_cast<char*>(heap_alloc(UNKNOWN_TEXT_ROOM));
        std::snprintf(text, UNKNOWN_TEXT_ROOM, UNKNOWN_MESSAGE_FORMAT, number);
        return text;
    }
    *bits = entry->bits | (exporter_menu_active_get() != 0 ? DISPLAY_PAUSE : 0);
    return text_copy(entry_text(entry, args, count).c_str());
}

// ---- Output lines -----------------------------------------------------------------------------

std::int32_t line_continues() {
    return catalogue_state.line_continues;
}
void line_continues_clear() {
    catalogue_state.line_continues = 0;
}

// The prefix of the first kind among the bits, or "" for none.
static const char* kind_prefix(std::int32_t bits) {
    for (int i = 0; i < 9; ++i)
        if (bits & DISPLAY_KIND_BITS[i]) return KIND_PREFIXES[i];
    return "";
}

char* output_prefix_add(std::int32_t bits, const char* line) {
    return text_copy((std::string(kind_prefix(bits)) + line).c_str());
}

// The line as a sink shows it: with its prefix when asked, list separators as commas.
static void sink_text_into(std::string& text, std::int32_t bits, const char* line, bool prefix) {
    text.assign(prefix ? kind_prefix(bits) : "");
    const std::size_t length = std::strlen(line);
    text.append(line, length);
    if (std::memchr(line, PARAM_LIST_SEPARATOR, length) != nullptr)
        std::replace(text.begin(), text.end(), PARAM_LIST_SEPARATOR, ',');
}
static std::string sink_text(std::int32_t bits, const char* line, bool prefix) {
    std::string text;
    sink_text_into(text, bits, line, prefix);
    return text;
}

// Trace and debug lines: a conversion writes several for every entity.
static bool trace_only(std::int32_t bits) {
    constexpr std::int32_t TRACE_KINDS = 0x20 | 0x40;
    std::int32_t kinds = 0;
    for (std::int32_t kind : DISPLAY_KIND_BITS) kinds |= kind;
    return (bits & TRACE_KINDS) != 0 && (bits & kinds & ~TRACE_KINDS) == 0;
}

// Every line but a trace or debug line is pushed to the file at once, and with it the trace lines
// before it, so that the log shows what a run said as it said it without a write to the system for
// each of a conversion's many trace lines (closing the log writes what is left).
static void log_sink(std::int32_t bits, const char* line) {
    if (std::strcmp(line, "\n") == 0) return;
    std::FILE* file = log_file();
    if (!file || log_file_failed()) return;
    // One buffer for every line of the log: a conversion writes several for each entity.
    static std::string text;
    sink_text_into(text, bits, line, (ui_class_log()->mask & DISPLAY_PREFIX) != 0);
    bool written = true;
    if ((catalogue_state.last_log_bits & DISPLAY_PARTIAL) && !(bits & DISPLAY_PARTIAL))
        written = std::fputs(LOG_LINE_BREAK, file) >= 0;
    written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && written;
    if (!trace_only(bits)) written = std::fflush(file) == 0 && written;
    catalogue_state.last_log_bits = bits;
    if (!written) log_file_write_failed();
}

static void output_sink(std::int32_t bits, const char* line) {
    const bool prefix = std::strcmp(line, "\n") != 0 && (ui_class_output()->mask & DISPLAY_PREFIX);
    const std::string text = sink_text(bits, line, prefix);
    if (ui_class_output()->kind == WINDOW_KIND_SCREEN)
        scrollback_add(bits, text.c_str());
    else if (ui_class_output()->kind == WINDOW_KIND_LINES)
        console_print(OUTPUT_LINE_FORMAT, text.c_str());
}

static void status_sink(std::int32_t bits, const char* line) {
    status_line_show(
        sink_text(bits, line, (ui_class_status()->mask & DISPLAY_PREFIX) != 0).c_str());
}

static void prompt_sink(const char* line) {
    if (line[0] == '\n' || line[0] == '\0') return;
    std::string text = sink_text(0, line, false);
    text.pop_back();  // the line end: the user's typing follows the prompt
    console_print(PROMPT_FORMAT, text.c_str());
}

void output_route_observer_set(output_route_observer observer) {
    catalogue_state.observer = observer;
}

std::int32_t output_line_route(std::int32_t bits, const char* line) {
    if (catalogue_state.observer) catalogue_state.observer(bits, line);
    if (to_log(bits)) log_sink(bits, line);
    if (to_output(bits)) {
        if (ui_class_output())
            output_sink(bits, line);
        else
            console_print(OUTPUT_LINE_FORMAT,
                          sink_text(bits, line, false).c_str());  // no console yet
    }
    if (to_status(bits)) status_sink(bits, line);
    if (to_prompt(bits)) prompt_sink(line);
    return 1;
}

std::int32_t exporter_output_line(std::int32_t bits, const char* text) {
    if (exporter_interactive_get() == 0) bits &= ~DISPLAY_PAUSE;
    // Each line of the text goes out with its line end, tabs as spaces; a whole line (not a
    // partial one) ends with a line end.
    const char* at = text ? text : "";
    // A short whole line without tabs or line ends (most lines) goes out from the stack.
    const std::size_t plain = std::strcspn(at, "\t\n");
    char short_line[256];
    if (at[plain] == '\0' && !(bits & DISPLAY_PARTIAL) && plain + 2 <= sizeof short_line) {
        std::memcpy(short_line, at, plain);
        short_line[plain] = '\n';
        short_line[plain + 1] = '\0';
        catalogue_state.line_continues = 0;
        output_line_route(bits, short_line);
        catalogue_state.line_continues = 1;
        return 0;
    }
    std::string line;
    catalogue_state.line_continues = 1;
    for (bool ended = false; !ended;) {
        const char* stop = at + std::strcspn(at, "\t\n");
        line.append(at, stop);
        at = stop + 1;
        if (*stop == '\t') {
            line.append(TAB_WIDTH, ' ');
            continue;
        }
        if (*stop == '\0') {
            ended = true;
            if (bits & DISPLAY_PARTIAL) break;
        }
        line += '\n';
        catalogue_state.line_continues = 0;
        output_line_route(bits, line.c_str());
        line.clear();
        catalogue_state.line_continues = 1;
    }
    if (!line.empty()) {
        catalogue_state.line_continues = 1;
        output_line_route(bits, line.c_str());
    }
    return 0;
}

// ---- Console output ---------------------------------------------------------------------------

void console_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(needed) + 1;
    if (catalogue_state.console_buffer_size < size) {
        std::free(catalogue_state.console_buffer);
        catalogue_state.console_buffer = static_cast<char*>(heap_alloc(size));
        catalogue_state.console_buffer_size = size;
    }
    std::vsnprintf(catalogue_state.console_buffer, size, format, args);
    va_end(args);
    for (int i = 0; i < needed; ++i)
        console_putchar(static_cast<unsigned char>(catalogue_state.console_buffer[i]));
    std::fflush(stdout);
}

// A line feed ends a console line; the terminal driver adds the carriage return itself.
void console_putchar(int character) {
    std::putchar(character);
    if (character == '\n') std::fflush(stdout);
}

void console_buffer_free() {
    std::free(catalogue_state.console_buffer);
    catalogue_state.console_buffer = nullptr;
    catalogue_state.console_buffer_size = 0;
}
