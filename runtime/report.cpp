// Reporters, the guard stack and error unwinding. Every report is printed through the message
// stream of log.cpp, kept as the last error and counted; errors then unwind the guard stack until
// a guard takes control. Built-in code texts are in msgcode.cpp, tracebacks in traceback.h.
#include "runtime/report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "runtime/counted.h"
#include "runtime/log.h"
#include "runtime/message_codes.h"
#include "runtime/traceback.h"

namespace {
struct guard_entry {
    guard_callback callback;  // called with (kept code, argument) when the unwind reaches it
    std::int32_t kind;        // GUARD_CLEANUP or GUARD_JUMP
    void* argument;           // the jump buffer for guard_longjmp
};

constexpr std::int32_t FILE_TEXT_SIZE = 256;
constexpr std::int32_t MESSAGE_SIZE = 4096;
constexpr std::int32_t UNWIND_POP_LIMIT = 100;  // entries popped without a jump before it is fatal
constexpr std::int32_t WARNING_TRACEBACK_LIMIT = 100;

struct ReportState {
    guard_entry stack[GUARD_STACK_SIZE] = {};  // entry k (from 1) at index k - 1
    std::int32_t depth = 0;                    // 0 to GUARD_STACK_SIZE; a guard id is its depth

    char file[FILE_TEXT_SIZE] = {};  // kept source-file text: its last 255 characters
    std::int32_t line = -1;          // kept source line; -1 after the set-up
    message_code code = 0;           // absolute value of the last reported code
    std::int32_t kind = 0;           // kind of the last report: 1 or 2
    char text[MESSAGE_SIZE] = {};    // formatted message of the last report
    std::int32_t subcode = 0;        // second argument of the last signal

    std::int32_t errors = 0;          // kind-2 reports, less those marked handled
    std::int32_t warnings = 0;        // warnings printed
    std::int32_t generic = 0;         // reports whose code was (or became) 65, of either kind
    std::int32_t nested_unwinds = 0;  // entries popped by unwinding since the last jump
    std::int8_t fatal_nesting = 0;    // fatal reports under way

    bool traceback_switch = false;  // tracebacks for every error and warning
    bool error_state = false;       // an error that may still be marked handled is unwinding
    bool handled = false;           // the current error was marked handled

    warning_hook_fn warning_hook = nullptr;  // called before every warning is printed
    unwind_hook_fn unwind_hook = nullptr;    // called at the start of every kind-2 unwind
    std::int32_t unwind_hook_value = 0;      // handed to unwind_hook
    stop_hook_fn stop_hook = nullptr;        // shows the text of stop_with_message
};
}  // namespace
static constinit ReportState report_state;

// The set-up of the diagnostics: stack, counters and last-error record start afresh. The switches
// and the unwind and stop hooks stay as they were (they are kept until replaced).
void report_state_reset() {
    ReportState& s = report_state;
    s.depth = 0;
    s.file[0] = '\0';
    s.line = -1;
    s.code = 0;
    s.kind = 0;
    s.subcode = 0;
    s.errors = 0;
    s.warnings = 0;
    s.generic = 0;
    s.nested_unwinds = 0;
    s.warning_hook = nullptr;
}

// ---- Keeping the last error --------------------------------------------------------------------

static void keep_file_text(const char* file) {
    if (file == nullptr) file = "";
    const std::size_t length = std::strlen(file);
    const std::size_t keep = FILE_TEXT_SIZE - 1;
    const char* from = length >= keep ? file + (length - keep) : file;
    std::memcpy(report_state.file, from, std::strlen(from) + 1);
}

message_code last_error_code() {
    return report_state.code;
}
void last_error_code_set(message_code code) {
    report_state.code = code;
}
std::int32_t last_signal_subcode() {
    return report_state.subcode;
}
void last_signal_subcode_set(std::int32_t subcode) {
    report_state.subcode = subcode;
}
std::int32_t last_report_kind() {
    return report_state.kind;
}

void last_error_get(char* file_out, std::int32_t* line_out, char* text_out) {
    if (file_out != nullptr) std::snprintf(file_out, FILE_TEXT_SIZE, "%s", report_state.file);
    if (line_out != nullptr) *line_out = report_state.line;
    if (text_out != nullptr) std::snprintf(text_out, MESSAGE_SIZE, "%s", report_state.text);
}

void last_error_signal_keep(std::int32_t signal_number) {
    static const char where[] = "signal handler";
    static const char what[] = "The run was stopped by a signal";
    ReportState& s = report_state;
    s.error_state = false;
    s.handled = false;
    ++s.errors;
    s.code = signal_number;
    s.kind = GUARD_JUMP;
    s.line = 0;
    for (std::size_t i = 0; i < sizeof where; ++i) s.file[i] = where[i];
    for (std::size_t i = 0; i < sizeof what; ++i) s.text[i] = what[i];
}

void error_counts(std::int32_t* warnings_out, std::int32_t* errors_out, std::int32_t* generic_out) {
    if (warnings_out != nullptr) *warnings_out = report_state.warnings;
    if (errors_out != nullptr) *errors_out = report_state.errors;
    if (generic_out != nullptr) *generic_out = report_state.generic;
}

// ---- Hooks and switches ------------------------------------------------------------------------

void warning_hook_set(warning_hook_fn hook) {
    report_state.warning_hook = hook;
}
void warning_hook_clear() {
    report_state.warning_hook = nullptr;
}
void error_hook_set(unwind_hook_fn hook, std::int32_t value) {
    report_state.unwind_hook = hook;
    report_state.unwind_hook_value = value;
}
void error_hook_get(unwind_hook_fn* hook_out, std::int32_t* value_out) {
    if (hook_out != nullptr) *hook_out = report_state.unwind_hook;
    if (value_out != nullptr) *value_out = report_state.unwind_hook_value;
}
void traceback_switch_set(bool on) {
    report_state.traceback_switch = on;
}
bool traceback_switch_get() {
    return report_state.traceback_switch;
}
void stop_hook_set(stop_hook_fn hook) {
    report_state.stop_hook = hook;
}

// ---- Guards ------------------------------------------------------------------------------------

static std::int32_t callback_push(guard_callback callback, std::int32_t kind, void* argument) {
    if (diag_state() == 0)
        report_fatal(__FILE__, __LINE__, "A guard was pushed before the diagnostics were set up");
    if (report_state.depth >= GUARD_STACK_SIZE) {
        if (kind == GUARD_JUMP)
            report_error(__FILE__, __LINE__, "The guard stack is full (%d guards)",
                         GUARD_STACK_SIZE);
        report_fatal(__FILE__, __LINE__, "The guard stack is full (%d guards)", GUARD_STACK_SIZE);
    }
    report_state.stack[report_state.depth] = {callback, kind, argument};
    return ++report_state.depth;
}

std::int32_t guard_push_jump(guard_callback callback, void* argument) {
    return callback_push(callback, GUARD_JUMP, argument);
}
std::int32_t guard_push_cleanup(guard_callback callback, void* argument) {
    return callback_push(callback, GUARD_CLEANUP, argument);
}

void guard_pop(std::int32_t id) {
    if (id < 1 || id > report_state.depth) {
        report_warning(__FILE__, __LINE__, "Guard %d is not on the stack (depth %d)", id,
                       report_state.depth);
        return;
    }
    report_state.depth = id - 1;
}

std::int32_t guard_depth() {
    return report_state.depth;
}

void guard_longjmp(message_code, void* buffer) {
    guard_jump_to(buffer);
}
void guard_longjmp_b(message_code, void* buffer) {
    guard_jump_to(buffer);
}

void guard_jump_to(void* buffer) {
    report_state.nested_unwinds = 0;
    throw guard_unwind{static_cast<const guard_jump_buffer*>(buffer)};
}

// ---- Unwinding ---------------------------------------------------------------------------------

// No guard took control: the run ends. A kind-1 report has not been printed yet; it is printed
// here so that the reason for the end is never lost.
[[noreturn]] static void unwind_past_last_guard(std::int32_t kind) {
    const ReportState& s = report_state;
    if (kind == GUARD_CLEANUP) {
        char prefix[100];
        std::snprintf(prefix, sizeof prefix, "ABORT %d", s.code);
        report_print(prefix, s.file, s.line, s.text);
    }
    msg_printf("No guard took control of error %d; the run ends.\n", s.code);
    std::fprintf(stderr,
                 "*** mddxf: an error was not handled by any part of the program.\n"
                 "*** The run ends here; the messages above tell what went wrong.\n"
                 "*** Exit status 1.\n");
    std::fflush(stderr);
    run_summary();
    std::exit(1);
}

void error_unwind(std::int32_t kind) {
    ReportState& s = report_state;
    if (kind == GUARD_JUMP && s.unwind_hook != nullptr) s.unwind_hook(s.code, s.unwind_hook_value);
    while (s.depth > 0) {
        const std::int32_t n = --s.depth;
        if (++s.nested_unwinds > UNWIND_POP_LIMIT)
            report_fatal(__FILE__, __LINE__, "More than %d guards were unwound without a jump",
                         UNWIND_POP_LIMIT);
        const guard_entry entry = s.stack[n];
        const bool called =
            entry.kind == GUARD_CLEANUP || (kind == GUARD_JUMP && entry.kind == GUARD_JUMP);
        if (!called) continue;
        entry.callback(s.code, entry.argument);
        if (s.depth != n) {
            msg_printf(
                "Guard %d changed the guard stack while unwinding (depth %d, expected %d).\n",
                n + 1, s.depth, n);
            traceback_print();
            if (s.depth > n) s.depth = n;
        }
    }
    unwind_past_last_guard(kind);
}

void error_reraise() {
    ReportState& s = report_state;
    if (s.handled) {
        s.handled = false;
        ++s.errors;
        msg_printf("Error %d, marked handled, is raised again.\n", s.code);
    }
    error_unwind(s.kind);
}

void error_mark_handled() {
    ReportState& s = report_state;
    if (!s.error_state) return;
    if (s.handled) report_error(__FILE__, __LINE__, "Error %d was already marked handled", s.code);
    s.handled = true;
    --s.errors;
    msg_printf("Error %d is handled.\n", s.code);
}

// ---- The report core ---------------------------------------------------------------------------

[[noreturn]] static void report_core(std::int32_t kind, const char* file, std::int32_t line,
                                     message_code code, const char* format, va_list args) {
    ReportState& s = report_state;
    const int system_error = errno;
    s.error_state = true;
    s.handled = false;
    if (code == 0) code = GENERIC_ERROR_CODE;
    if (code == GENERIC_ERROR_CODE) ++s.generic;
    const bool signal = code < 0;
    if (signal) {
        s.error_state = false;
        code = -code;
    }
    if (kind == GUARD_JUMP && code != UNWIND_CODE) {
        ++s.errors;
        msg_printf("(system error number %d)\n", system_error);
    }
    last_error_code_set(code);
    keep_file_text(file);
    s.line = line;
    s.kind = kind;
    std::vsnprintf(s.text, sizeof s.text, format, args);
    if (kind == GUARD_JUMP) {
        char prefix[100];
        if (code == GENERIC_ERROR_CODE)
            std::snprintf(prefix, sizeof prefix, "ERROR");
        else
            std::snprintf(prefix, sizeof prefix, "ERROR %d", code);
        report_print(prefix, s.file, line, s.text);
        if (code == GENERIC_ERROR_CODE || s.traceback_switch || signal) traceback_print();
    }
    if (kind == GUARD_CLEANUP || signal || code == UNWIND_CODE || code == GENERIC_ERROR_CODE ||
        code == 4 || code == 11)
        s.error_state = false;
    error_unwind(kind);
}

// ---- Reporters ---------------------------------------------------------------------------------

void warning_core(const char* file, std::int32_t line, const char* format, va_list args) {
    ReportState& s = report_state;
    if (s.warning_hook != nullptr) {
        va_list hook_args;
        va_copy(hook_args, args);
        s.warning_hook(file, line, format, hook_args);
        va_end(hook_args);
    }
    char text[MESSAGE_SIZE];
    std::vsnprintf(text, sizeof text, format, args);
    report_print("WARNING", file, line, text);
    ++s.warnings;
    if (!s.traceback_switch) return;
    if (s.warnings <= WARNING_TRACEBACK_LIMIT)
        traceback_print();
    else
        msg_printf("(no traceback after %d warnings)\n", WARNING_TRACEBACK_LIMIT);
}

void report_warning(const char* file, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    warning_core(file, line, format, args);
    va_end(args);
}

void error_core(const char* file, std::int32_t line, const char* format, va_list args) {
    report_core(GUARD_JUMP, file, line, GENERIC_ERROR_CODE, format, args);
}

void report_error(const char* file, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    error_core(file, line, format, args);
}

void error_code_core(const char* file, std::int32_t line, message_code code, const char* format,
                     va_list args) {
    if (code == UNWIND_CODE)
        report_error(file, line, "Code %d is reserved for unwinding and cannot be reported",
                     UNWIND_CODE);
    report_core(GUARD_JUMP, file, line, code, format, args);
}

void report_error_code(const char* file, std::int32_t line, message_code code, const char* format,
                       ...) {
    va_list args;
    va_start(args, format);
    error_code_core(file, line, code, format, args);
}

void abort_core(const char* file, std::int32_t line, message_code code, const char* format,
                va_list args) {
    report_core(GUARD_CLEANUP, file, line, code, format, args);
}

void report_abort_code(const char* file, std::int32_t line, message_code code, const char* format,
                       ...) {
    va_list args;
    va_start(args, format);
    abort_core(file, line, code, format, args);
}

// The fixed text of an unwind report; it has no conversions, so whatever arguments a caller hands
// to report_unwind_args are never read.
static const char unwind_format[] = "Unwinding to the previous guard";

[[noreturn]] static void unwind_core(const char* file, std::int32_t line, ...) {
    va_list args;
    va_start(args, line);
    report_core(GUARD_JUMP, file, line, UNWIND_CODE, unwind_format, args);
}

void report_unwind(const char* file, std::int32_t line) {
    unwind_core(file, line);
}

void report_unwind_args(const char* file, std::int32_t line, ...) {
    unwind_core(file, line);
}

void fatal_core(const char* file, std::int32_t line, const char* format, va_list args) {
    ReportState& s = report_state;
    ++s.fatal_nesting;
    if (s.fatal_nesting >= 3) std::_Exit(1);
    if (s.fatal_nesting == 2) {
        message_stream_set(stderr);
        std::fprintf(stderr,
                     "*** mddxf: a fatal error occurred while a fatal error was being reported.\n"
                     "*** Further messages go to the standard error stream.\n");
    }
    ++s.errors;
    char text[MESSAGE_SIZE];
    std::vsnprintf(text, sizeof text, format, args);
    report_print("FATAL ERROR", file, line, text);
    traceback_print();
    std::fprintf(stderr,
                 "*** mddxf: fatal error, the run cannot go on.\n"
                 "*** The messages above tell what went wrong.\n"
                 "*** Exit status 1.\n");
    std::fflush(stderr);
    std::exit(1);
}

void report_fatal(const char* file, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fatal_core(file, line, format, args);
}

void report_system_error(const char* format, ...) {
    const int number = errno;
    char text[MESSAGE_SIZE];
    const char* system_text = number != 0 ? std::strerror(number) : nullptr;
    int used = system_text != nullptr
                   ? std::snprintf(text, sizeof text, "%s: ", system_text)
                   : std::snprintf(text, sizeof text, "system error number %d: ", number);
    if (used < 0) used = 0;
    if (used < MESSAGE_SIZE) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text + used, sizeof text - used, format, args);
        va_end(args);
    }
    report_error(__FILE__, __LINE__, "%s", text);
}

// ---- By-address forms --------------------------------------------------------------------------

// The characters of a counted string that may be shown: its length clamped to 0..132.
static int shown_length(const counted_string* text) {
    if (text == nullptr) return 0;
    if (text->length < 0) return 0;
    return text->length > COUNTED_STRING_CAPACITY ? COUNTED_STRING_CAPACITY : text->length;
}
static const char* shown_text(const counted_string* text) {
    return text == nullptr ? "" : text->text;
}

void report_error_array(const counted_string* text) {
    report_error(__FILE__, __LINE__, "%.*s", shown_length(text), shown_text(text));
}

void report_error_code_array(const std::int32_t* code, const counted_string* text) {
    report_error_code(__FILE__, __LINE__, *code, "%.*s", shown_length(text), shown_text(text));
}

void report_error_number_array(const std::int32_t* number, const counted_string* text) {
    report_error(__FILE__, __LINE__, "%d: %.*s", *number, shown_length(text), shown_text(text));
}

void report_warning_pair(const std::int32_t* pair) {
    report_warning(__FILE__, __LINE__, "%d %d", pair[0], pair[1]);
}

void msg_print_pair(const std::int32_t* pair) {
    msg_printf("%d %d\n", pair[0], pair[1]);
}

void stop_with_message(const std::int32_t* mode, const std::int32_t* length, const char* text,
                       const void* /*unused*/) {
    struct {
        counted_string message;
        char terminator;  // a zero byte after a text of the full 132 characters
    } stop = {};
    std::int32_t kept = *length < 0 ? 0 : *length;
    if (kept > COUNTED_STRING_CAPACITY) kept = COUNTED_STRING_CAPACITY;
    if (text == nullptr) kept = 0;
    stop.message.length = kept;
    if (kept > 0) std::memcpy(stop.message.text, text, static_cast<std::size_t>(kept));
    if (kept < COUNTED_STRING_CAPACITY) stop.message.text[kept] = '\0';
    if (report_state.stop_hook != nullptr) report_state.stop_hook(&stop.message);
    if (*mode != 2) return;
    // Without a stop hook the text would be lost; the run ends with it on the error stream.
    if (report_state.stop_hook == nullptr) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(kept), stop.message.text);
        std::fflush(stderr);
    }
    std::exit(1);
}

// ---- Foreign C++ exceptions in a guarded section ----------------------------------------------

namespace guard_detail {
void report_foreign(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const std::bad_alloc&) {
        report_error_code(__FILE__, __LINE__, OUT_OF_MEMORY_CODE,
                          "Out of memory in a standard container");
    } catch (const std::exception& failure) {
        report_error(__FILE__, __LINE__, "Unexpected failure: %s", failure.what());
    } catch (...) {
        report_error(__FILE__, __LINE__, "Unexpected failure");
    }
}
}  // namespace guard_detail
