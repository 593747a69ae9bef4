// Reporters, the guard stack and error unwinding: every warning and error of the system is
// reported here, and every routine that must survive an error protects itself with a guard.
// The log stream the reports are printed on lives in log.h; message-code texts in msgcode.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <utility>

#include "runtime/message_codes.h"

// Guard kinds: a cleanup guard (kind 1) is called by every unwind; a jump guard (kind 2) only by
// unwinds of kind 2 (errors and code 66; a signal ends the run, see log.h).
constexpr std::int32_t GUARD_CLEANUP = 1;
constexpr std::int32_t GUARD_JUMP = 2;
constexpr std::int32_t GUARD_STACK_SIZE = 1024;

#define MDDXF_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// ---- Reporters (file text and line of the call site first) -------------------------------
void report_warning(const char* file, std::int32_t line, const char* format, ...)
    MDDXF_PRINTF(3, 4);
[[noreturn]] void report_error(const char* file, std::int32_t line, const char* format, ...)
    MDDXF_PRINTF(3, 4);
[[noreturn]] void report_error_code(const char* file, std::int32_t line, message_code code,
                                    const char* format, ...) MDDXF_PRINTF(4, 5);
[[noreturn]] void report_abort_code(const char* file, std::int32_t line, message_code code,
                                    const char* format, ...) MDDXF_PRINTF(4, 5);
[[noreturn]] void report_unwind(const char* file, std::int32_t line);
[[noreturn]] void report_unwind_args(const char* file, std::int32_t line, ...);
[[noreturn]] void report_fatal(const char* file, std::int32_t line, const char* format, ...)
    MDDXF_PRINTF(3, 4);
[[noreturn]] void report_system_error(const char* format, ...) MDDXF_PRINTF(1, 2);

// Cores taking a C argument list.
void warning_core(const char* file, std::int32_t line, const char* format, va_list args);
[[noreturn]] void error_core(const char* file, std::int32_t line, const char* format, va_list args);
[[noreturn]] void error_code_core(const char* file, std::int32_t line, message_code code,
                                  const char* format, va_list args);
[[noreturn]] void abort_core(const char* file, std::int32_t line, message_code code,
                             const char* format, va_list args);
[[noreturn]] void fatal_core(const char* file, std::int32_t line, const char* format, va_list args);

// ---- Statuses -------------------------------------------------------------------------------
// Keeps the first failure of a sequence of steps: status takes result only while it is still 0.
// Negative codes are never OR-ed together: -12 | -13 is -9, a code that names nothing.
inline void status_keep_first(std::int32_t& status, std::int32_t result) {
    if (status == 0) status = result;
}

// ---- Guards ---------------------------------------------------------------------------------
// A guard callback takes the last error code and the guard's argument. The standard callback,
// guard_longjmp, takes control by unwinding the C++ frames to the guarded section that owns the
// jump buffer; a callback of one's own may instead release something and return, so that the
// unwind goes on to the next guard.
using guard_callback = void (*)(message_code code, void* argument);

// The target of guard_longjmp: a guarded section's own buffer, known by its address.
struct guard_jump_buffer {
    char unused = 0;
};

// What guard_jump_to throws: it carries the buffer of the guard that took control. Only the
// guarded section that owns that buffer catches it; nothing else in the system catches it.
struct guard_unwind {
    const guard_jump_buffer* target;
};

std::int32_t guard_push_jump(guard_callback callback, void* argument);     // kind 2; returns the id
std::int32_t guard_push_cleanup(guard_callback callback, void* argument);  // kind 1; returns the id
void guard_pop(std::int32_t id);                                           // depth becomes id - 1
std::int32_t guard_depth();
void guard_longjmp(message_code code, void* buffer);
void guard_longjmp_b(message_code code, void* buffer);
[[noreturn]] void guard_jump_to(void* buffer);

[[noreturn]] void error_unwind(std::int32_t kind);
[[noreturn]] void error_reraise();
void error_mark_handled();

// ---- Last error and counts -------------------------------------------------------------------
message_code last_error_code();
void last_error_code_set(message_code code);
std::int32_t last_signal_subcode();
void last_signal_subcode_set(std::int32_t subcode);
std::int32_t last_report_kind();
// file_out holds 256 bytes, text_out 4096 bytes.
void last_error_get(char* file_out, std::int32_t* line_out, char* text_out);
// Keeps a signal that ends the run as the last error (code = the signal number, kind 2, one more
// error). Async-signal-safe: the signal handler calls it.
void last_error_signal_keep(std::int32_t signal_number);
void error_counts(std::int32_t* warnings_out, std::int32_t* errors_out, std::int32_t* generic_out);

// ---- Hooks and switches ------------------------------------------------------------------------
using warning_hook_fn = void (*)(const char* file, std::int32_t line, const char* format,
                                 va_list args);
using unwind_hook_fn = void (*)(message_code code, std::int32_t value);
struct counted_string;
using stop_hook_fn = void (*)(counted_string* message);

void warning_hook_set(warning_hook_fn hook);
void warning_hook_clear();
void error_hook_set(unwind_hook_fn hook, std::int32_t value);
void error_hook_get(unwind_hook_fn* hook_out, std::int32_t* value_out);
void traceback_switch_set(bool on);
bool traceback_switch_get();
void stop_hook_set(stop_hook_fn hook);

// Every argument by address: mode 2 ends the process with status 1 after the stop hook.
void stop_with_message(const std::int32_t* mode, const std::int32_t* length, const char* text,
                       const void* unused);

// By-address forms for the numeric code.
[[noreturn]] void report_error_array(const counted_string* text);
[[noreturn]] void report_error_code_array(const std::int32_t* code, const counted_string* text);
[[noreturn]] void report_error_number_array(const std::int32_t* number, const counted_string* text);
void report_warning_pair(const std::int32_t* pair);
void msg_print_pair(const std::int32_t* pair);

// Resets the guard stack, counters and last-error record (called by diag_setup of log.h).
void report_state_reset();

// ---- The protected section -------------------------------------------------------------------
namespace guard_detail {
// Reports a foreign C++ exception that reached a guarded section as the matching error:
// std::bad_alloc as the heap's out-of-memory code, anything else as the generic error. Raises.
[[noreturn]] void report_foreign(std::exception_ptr caught);
}  // namespace guard_detail

// The one place that takes an unwind: runs body() and answers true when it returned, false
// when the unwind aimed at `buffer` arrived (the guard that held the buffer has taken control and
// is off the stack). Every other unwind passes on. The buffer belongs to a guard that its owner
// pushed on the stack before the call, so that the unwind reaches it through the guard stack,
// calling every cleanup guard above it in order.
template <typename Body>
[[nodiscard]] bool guard_take(const guard_jump_buffer* buffer, Body&& body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const guard_unwind& unwind) {
        if (unwind.target != buffer) throw;
        return false;
    }
}

// Runs body() under a guard of the given kind (GUARD_JUMP or GUARD_CLEANUP) whose callback is
// guard_longjmp. Returns true when the body finished (the guard is popped), false when an error
// unwound to this guard (the guard is already off the stack; last_error_code() tells what came).
// The caller then releases what it allocated and either calls error_reraise() or turns the error
// into a status, as the protected-section idiom asks.
template <typename Body>
[[nodiscard]] bool guard_section(std::int32_t kind, Body&& body) {
    guard_jump_buffer buffer;
    const std::int32_t id = kind == GUARD_CLEANUP ? guard_push_cleanup(guard_longjmp, &buffer)
                                                  : guard_push_jump(guard_longjmp, &buffer);
    std::exception_ptr foreign;
    const bool finished = guard_take(&buffer, [&] {
        try {
            std::forward<Body>(body)();
        } catch (const guard_unwind&) {
            throw;
        } catch (...) {
            foreign = std::current_exception();
        }
    });
    if (!finished) return false;
    if (foreign == nullptr) {
        guard_pop(id);
        return true;
    }
    // A foreign exception: report it while this guard is still on the stack, so that the report
    // unwinds here as any error would.
    (void)guard_take(&buffer, [&] { guard_detail::report_foreign(foreign); });
    return false;
}

// Shorthands for the two kinds.
template <typename Body>
[[nodiscard]] bool guard_jump(Body&& body) {
    return guard_section(GUARD_JUMP, std::forward<Body>(body));
}
template <typename Body>
[[nodiscard]] bool guard_cleanup(Body&& body) {
    return guard_section(GUARD_CLEANUP, std::forward<Body>(body));
}
