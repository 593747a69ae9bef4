// The feature system's message output: one formatter whose lines go to the standard output and
// the message stream as four switches say, and to the kernel's journal as a clean copy. A line is
// formatted into a buffer that grows to hold it, so a long line is written whole.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/rebuild.h"
#include "runtime/log.h"

namespace {

struct MessageOutputState {
    std::int32_t enabled = 0;    // no output at all while 0
    std::int32_t to_stdout = 0;  // lines to the standard output
    std::int32_t to_log = 1;     // lines to the message stream
    std::int32_t to_kernel = 1;  // clean copies to the kernel's journal
};
constinit MessageOutputState message_output_state;

// The line of the format and its arguments, whole.
std::vector<char> line_format(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::vector<char> line(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, '\0');
    if (length > 0) (void)std::vsnprintf(line.data(), line.size(), format, args);
    return line;
}

// The journal keeps letters, digits, punctuation and blanks; anything else becomes '_'.
void journal_clean(std::vector<char>* line) {
    for (char& c : *line) {
        if (c == '\0') break;
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0 && std::ispunct(byte) == 0 && std::isblank(byte) == 0) c = '_';
    }
}

}  // namespace

void message_output_init(std::int32_t enabled) {
    message_output_state = {};
    message_output_state.enabled = enabled;
}
void message_output_get(std::int32_t* enabled, std::int32_t* to_stdout, std::int32_t* to_log,
                        std::int32_t* to_kernel) {
    *enabled = message_output_state.enabled;
    *to_stdout = message_output_state.to_stdout;
    *to_log = message_output_state.to_log;
    *to_kernel = message_output_state.to_kernel;
}
void message_output_set(std::int32_t enabled, std::int32_t to_stdout, std::int32_t to_log,
                        std::int32_t to_kernel) {
    message_output_state = {enabled, to_stdout, to_log, to_kernel};
}

void message_format_emit(const char* format, ...) {
    const MessageOutputState& state = message_output_state;
    va_list args;
    va_start(args, format);
    std::vector<char> line = line_format(format, args);
    va_end(args);
    if (state.enabled == 0) return;
    if (state.to_stdout != 0) {
        std::printf("%s\n", line.data());
        std::fflush(stdout);
    }
    if (state.to_log != 0) msg_printf("%s\n", line.data());
    journal_clean(&line);
    if (state.to_kernel == 0) return;
    (void)kernel_ignore_errors(KERNEL_JOURNAL_REFUSED);
    const auto length = static_cast<std::int32_t>(line.size() - 1);
    (void)kernel_wrapper_026(length, line.data());
}

void message_emit_text(const char* text) {
    message_format_emit("%s", text);
}
void message_emit_two(const char* a, const char* b) {
    message_format_emit("%s %s", a, b);
}
