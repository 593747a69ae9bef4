// The message catalogue and output lines: everything the exporter and the converters tell the
// user goes out as a numbered catalogue message or as an output line with 32-bit display bits.
// A line is expanded, cut into lines and routed to up to four sinks (log file, output window,
// status line, console prompt); each window class's mask selects the lines it receives
// (console.h). The catalogue is read with the defaults file (defaults_file.h). Its formats are
// checked against the arguments the program passes (message_format.h) and never given to printf.
#pragma once

#include <cstdint>

#include "export/neutral/message_format.h"
#include "runtime/report.h"

// ---- Display bits of an output line
// --------------------------------------------------------------- Message kinds, in the order in
// which the first one set selects the line's prefix.
constexpr std::int32_t DISPLAY_KIND_BITS[9] = {0x1,  0x2,  0x4,    0x8,   0x10,
                                               0x20, 0x40, 0x2000, 0x4000};
constexpr std::int32_t DISPLAY_HELP = 0x80;       // never sent to the output window
constexpr std::int32_t DISPLAY_LOG_ONLY = 0x100;  // with DISPLAY_STATUS: a prompt
constexpr std::int32_t DISPLAY_PARTIAL = 0x200;   // no line end: the next line continues it
constexpr std::int32_t DISPLAY_PREFIX = 0x400;    // in a class mask: lines get their prefix
constexpr std::int32_t DISPLAY_STATUS = 0x800;    // status line
constexpr std::int32_t DISPLAY_PAUSE = 0x1000;    // the output window waits for a key
constexpr std::int32_t DISPLAY_PROMPT = DISPLAY_LOG_ONLY | DISPLAY_STATUS;
constexpr std::int32_t UNKNOWN_MESSAGE_BITS = 0x1004;

// ---- The catalogue
// --------------------------------------------------------------------------------
struct message_entry {
    std::int32_t number;
    std::int32_t bits;  // given to every line of the message
    char** lines;       // text list of format lines
};
using message_catalogue = message_entry**;  // entries in file order, ended by null

// The global catalogue (the driver clears it at start; the parameter module frees it).
message_catalogue message_catalogue_get();
void message_catalogue_set(message_catalogue catalogue);
void message_catalogue_free(message_catalogue* catalogue);

// ---- Messages
// ------------------------------------------------------------------------------------- Prints
// message `number` formatted with the arguments; a nonzero pause, or the menu being active, adds
// DISPLAY_PAUSE to its last line. An unknown number prints one line with 0x1004. The arguments must
// be the kinds that message_format.cpp lists for the number.
void exporter_message_args(std::int32_t number, std::int32_t pause, const message_arg* args,
                           std::int32_t count);
// The formatted message as a new heap text (lines joined by line feeds) with its bits.
char* exporter_message_text_args(std::int32_t number, std::int32_t* bits, const message_arg* args,
                                 std::int32_t count);

template <typename... Args>
void exporter_message(std::int32_t number, std::int32_t pause, const Args&... args) {
    const message_arg list[] = {message_arg_from(args)..., message_arg{}};
    exporter_message_args(number, pause, list, static_cast<std::int32_t>(sizeof...(Args)));
}
// The same operation under the second entry point of the input collection and conversion.
template <typename... Args>
void exporter_message_alt(std::int32_t number, std::int32_t pause, const Args&... args) {
    exporter_message(number, pause, args...);
}
template <typename... Args>
char* exporter_message_text(std::int32_t number, std::int32_t* bits, const Args&... args) {
    const message_arg list[] = {message_arg_from(args)..., message_arg{}};
    return exporter_message_text_args(number, bits, list,
                                      static_cast<std::int32_t>(sizeof...(Args)));
}

char** message_lines_find(std::int32_t number);  // the entry's lines, null when unknown
std::int32_t message_lines_get(std::int32_t number, char*** lines);  // 0, or 2 when unknown

// ---- Output lines
// ---------------------------------------------------------------------------------
std::int32_t exporter_output_line(std::int32_t bits, const char* text);  // -> 0
std::int32_t output_line_route(std::int32_t bits, const char* line);     // -> 1
char* output_prefix_add(std::int32_t bits, const char* line);            // new heap text
// 1 while a line is being built and after a piece without a line end; read and cleared by the
// scroll-back.
std::int32_t line_continues();
void line_continues_clear();

// Sees every line that output_line_route is given, before it goes to the sinks (null: none).
using output_route_observer = void (*)(std::int32_t bits, const char* line);
void output_route_observer_set(output_route_observer observer);

// ---- Console output
// ------------------------------------------------------------------------------- Formats (formats
// of the program's own code only) into the console buffer and writes every character with
// console_putchar.
void console_print(const char* format, ...) MDDXF_PRINTF(1, 2);
void console_putchar(int character);
void console_buffer_free();

// The formats of the line-mode sinks (program texts, not catalogue texts).
constexpr const char* OUTPUT_LINE_FORMAT = "%s";
constexpr const char* PROMPT_FORMAT = "%s";
