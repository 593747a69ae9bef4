// Reporters, the guard stack and error unwinding. (First cut: the guard stack and unwinding by
// kind; the complete report core follows.)
#include "runtime/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/log.h"

namespace {
struct guard_entry {
    guard_callback callback;
    std::int32_t kind;
    void* argument;
};
struct ReportState {
    guard_entry stack[GUARD_STACK_SIZE] = {};
    std::int32_t depth = 0;
    message_code code = 0;
    std::int32_t kind = 0;
    std::int32_t errors = 0;
    std::int32_t warnings = 0;
    std::int32_t generic = 0;
    std::int32_t subcode = 0;
    char text[4096] = {};
};
}  // namespace
static constinit ReportState report_state;

void report_state_reset() { report_state = {}; }

static std::int32_t push(guard_callback callback, std::int32_t kind, void* argument) {
    if (report_state.depth >= GUARD_STACK_SIZE) report_fatal(__FILE__, __LINE__, "guard stack full");
    report_state.stack[report_state.depth] = {callback, kind, argument};
    return ++report_state.depth;
}
std::int32_t guard_push_jump(guard_callback cb, void* arg) { return push(cb, GUARD_JUMP, arg); }
std::int32_t guard_push_cleanup(guard_callback cb, void* arg) { return push(cb, GUARD_CLEANUP, arg); }
void guard_pop(std::int32_t id) {
    if (id >= 1 && id <= report_state.depth) report_state.depth = id - 1;
}
std::int32_t guard_depth() { return report_state.depth; }
void guard_longjmp(message_code, void* buffer) { guard_jump_to(buffer); }
void guard_longjmp_b(message_code, void* buffer) { guard_jump_to(buffer); }
void guard_jump_to(void* buffer) { throw guard_unwind{static_cast<guard_jump_buffer*>(buffer)}; }

void error_unwind(std::int32_t kind) {
    while (report_state.depth > 0) {
        const guard_entry entry = report_state.stack[--report_state.depth];
        if (entry.kind == GUARD_CLEANUP || (kind == GUARD_JUMP && entry.kind == GUARD_JUMP))
            entry.callback(report_state.code, entry.argument);
    }
    std::fprintf(stderr, "unrecoverable error: %s\n", report_state.text);
    std::exit(1);
}
void error_reraise() { error_unwind(report_state.kind); }
void error_mark_handled() {}

[[noreturn]] static void core(std::int32_t kind, const char* file, std::int32_t line, message_code code,
                 const char* format, va_list args) {
    if (code == 0) code = GENERIC_ERROR_CODE;
    if (code == GENERIC_ERROR_CODE) ++report_state.generic;
    report_state.code = code < 0 ? -code : code;
    report_state.kind = kind;
    std::vsnprintf(report_state.text, sizeof report_state.text, format, args);
    if (kind == GUARD_JUMP) {
        ++report_state.errors;
        std::fprintf(stderr, "error %d at %s:%d\n%s\n", report_state.code, file, line,
                     report_state.text);
    }
    error_unwind(kind);
}

void report_warning(const char* file, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    warning_core(file, line, format, args);
    va_end(args);
}
void warning_core(const char* file, std::int32_t line, const char* format, va_list args) {
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    ++report_state.warnings;
    std::fprintf(stderr, "warning at %s:%d\n%s\n", file, line, text);
}
void report_error(const char* file, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    error_core(file, line, format, args);
}
void error_core(const char* file, std::int32_t line, const char* format, va_list args) {
    core(GUARD_JUMP, file, line, GENERIC_ERROR_CODE, format, args);
}
void report_error_code(const char* file, std::int32_t line, message_code code, const char* format,
                       ...) {
    va_list args;
    va_start(args, format);
    error_code_core(file, line, code, format, args);
}
void error_code_core(const char* file, std::int32_t line, message_code code, const char* format,
                     va_list args) {
    core(GUARD_JUMP, file, line, code, format, args);
}
void report_abort_code(const char* file, std::int32_t line, message_code code, const char* format,
                       ...) {
    va_list args;
    va_start(args, format);
    abort_core(file, line, code, format, args);
}
void abort_core(const char* file, std::int32_t line, message_code code, const char* format,
                va_list args) {
    core(GUARD_CLEANUP, file, line, code, format, args);
}
void report_fatal(const char* file, std::int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fatal_core(file, line, format, args);
}
void fatal_core(const char* file, std::int32_t line, const char* format, va_list args) {
    std::fprintf(stderr, "fatal error at %s:%d\n", file, line);
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    std::exit(1);
}

message_code last_error_code() { return report_state.code; }
void last_error_code_set(message_code code) { report_state.code = code; }
std::int32_t last_report_kind() { return report_state.kind; }
void error_counts(std::int32_t* warnings_out, std::int32_t* errors_out, std::int32_t* generic_out) {
    *warnings_out = report_state.warnings;
    *errors_out = report_state.errors;
    *generic_out = report_state.generic;
}

namespace guard_detail {
void report_foreign(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const std::bad_alloc&) {
        report_error_code(__FILE__, __LINE__, 903, "out of memory");
    } catch (...) {
        report_error(__FILE__, __LINE__, "unexpected failure");
    }
}
}  // namespace guard_detail
