// The message-code registry: the blocks of codes that modules register at their initialisation,
// the texts of the built-in codes 1 to 66 (the signals by their numbers, the generic error and
// the unwind code), and the code-to-text service that the driver and the exporter print with.
#include "runtime/msgcode.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/fileunit.h"
#include "runtime/message_codes.h"

namespace {
struct message_range {
    message_code first;       // first code of the block
    std::int32_t count;       // codes in the block
    message_text_fn text_fn;  // turns a code of the block into its text, or null
    const void* table;        // handed back to text_fn
};

constexpr std::int32_t REGISTRY_INITIAL_CAPACITY = 16;
constexpr std::int32_t BLOCK_SIZE_LIMIT = 5000;  // a larger block is registered with a warning

struct MsgcodeState {
    message_range* entries = nullptr;  // registration order; never shrinks
    std::int32_t count = 0;            // entries in use
    std::int32_t capacity = 0;         // entries allocated
};
}  // namespace
static constinit MsgcodeState msgcode_state;

// Codes 1 to 31 are the signals by their numbers: after a signal the kept code is its number.
static constexpr message_table built_in_messages[] = {
    {SIGHUP, "Hang-up signal"},
    {SIGINT, "Interrupt signal"},
    {SIGQUIT, "Quit signal"},
    {SIGILL, "Illegal instruction"},
    {SIGTRAP, "Trace trap"},
    {SIGABRT, "Abort signal"},
    {SIGBUS, "Bus error"},
    {SIGFPE, "Floating-point exception"},
    {SIGKILL, "Kill signal"},
    {SIGUSR1, "User signal 1"},
    {SIGSEGV, "Segmentation violation"},
    {SIGUSR2, "User signal 2"},
    {SIGPIPE, "Broken pipe"},
    {SIGALRM, "Alarm clock"},
    {SIGTERM, "Termination request"},
    {SIGCHLD, "Child process ended"},
    {SIGCONT, "Continue signal"},
    {SIGSTOP, "Stop signal"},
    {SIGTSTP, "Terminal stop signal"},
    {SIGTTIN, "Background read from the terminal"},
    {SIGTTOU, "Background write to the terminal"},
    {SIGURG, "Urgent data on a socket"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGXFSZ, "File size limit exceeded"},
    {SIGVTALRM, "Virtual alarm clock"},
    {SIGPROF, "Profiling timer expired"},
    {SIGWINCH, "Window size changed"},
    {SIGIO, "Input or output possible"},
    {SIGPWR, "Power failure"},
    {SIGSYS, "Bad system call"},
    {GENERIC_ERROR_CODE, "Error (its report above gives the details)"},
    {UNWIND_CODE, "Unwinding to the previous guard"},
    {0, nullptr},
};

const char* message_table_lookup(message_code code, const void* table) {
    if (table == nullptr) return nullptr;
    for (const auto* pair = static_cast<const message_table*>(table); pair->code != 0; ++pair)
        if (pair->code == code) return pair->text;
    return nullptr;
}

static bool built_in(message_code code) {
    return code >= 1 && code <= BUILT_IN_LAST;
}

static bool contains(const message_range& entry, message_code code) {
    return entry.first <= code &&
           static_cast<std::int64_t>(code) < static_cast<std::int64_t>(entry.first) + entry.count;
}

static void registry_grow() {
    MsgcodeState& s = msgcode_state;
    const std::int32_t capacity = s.capacity == 0 ? REGISTRY_INITIAL_CAPACITY : s.capacity * 2;
    void* grown =
        std::realloc(s.entries, sizeof(message_range) * static_cast<std::size_t>(capacity));
    if (grown == nullptr)
        report_fatal(__FILE__, __LINE__, "No memory for %d message blocks", capacity);
    s.entries = static_cast<message_range*>(grown);
    s.capacity = capacity;
}

const void* message_range_register(message_code first, std::int32_t count, message_text_fn text_fn,
                                   const void* table) {
    MsgcodeState& s = msgcode_state;
    if (count > BLOCK_SIZE_LIMIT)
        report_warning(__FILE__, __LINE__, "A message block of %d codes from %d is registered",
                       count, first);
    if (s.count == s.capacity) registry_grow();
    s.entries[s.count++] = {first, count, text_fn, table};
    return table;
}

const char* message_text_for_code(message_code code) {
    if (built_in(code)) return message_table_lookup(code, built_in_messages);
    const MsgcodeState& s = msgcode_state;
    for (std::int32_t i = 0; i < s.count; ++i) {
        const message_range& entry = s.entries[i];
        if (!contains(entry, code) || entry.text_fn == nullptr) continue;
        if (const char* text = entry.text_fn(code, entry.table)) return text;
    }
    return nullptr;
}

message_code message_range_first(message_code code) {
    if (built_in(code)) return 0;
    const MsgcodeState& s = msgcode_state;
    for (std::int32_t i = 0; i < s.count; ++i)
        if (contains(s.entries[i], code)) return s.entries[i].first;
    return 0;
}

// ---- Code texts ---------------------------------------------------------------------------------

static void copy_code_text(const char* from, char* text) {
    std::snprintf(text, CODE_TEXT_SIZE, "%.*s", CODE_TEXT_SIZE - 1, from);
}

void negative_status_text(std::int32_t status, char* text) {
    const std::int64_t code = FILE_LAYER_FACILITY - static_cast<std::int64_t>(status);
    const char* from =
        code <= INT32_MAX ? message_text_for_code(static_cast<message_code>(code)) : nullptr;
    if (from != nullptr)
        copy_code_text(from, text);
    else
        std::snprintf(text, CODE_TEXT_SIZE, "File status %d", status);
}

std::int32_t error_code_text(std::int32_t code, char* text) {
    if (code < 0) {
        negative_status_text(code, text);
        return 0;
    }
    if (const char* from = message_text_for_code(code)) {
        copy_code_text(from, text);
        return 0;
    }
    std::snprintf(text, CODE_TEXT_SIZE, "Error with message code %d", code);
    return 1;
}
