// The program entry and its step driver. The steps run in a fixed order under one jump guard;
// the first nonzero driver code stops the sequence, and an error that unwinds to the guard ends
// the run with code 12 and the text of that error. The driver knows only its table of steps:
// the steps that build the names of the data files, start, run and finish the exporter are the
// exporter's (export/run/exporter.h), which its set-up routine puts in the table.
#include "runtime/driver.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/config.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"

namespace {
constexpr driver_name_patterns fixed_patterns = {
    "%s%s%s",       // home_variable: code2, code3, suffix
    "%s/%s%s.par",  // default_parameter_text: home, code2, code3
    "%s/%s%s.def",  // defaults_file: home, code2, code3
    "%s/%s%s.drv",  // fixed_name: home, code2, code3
    "%s%s",         // program_name: code2, code3
};

// Driver messages by driver code; an empty text is a code that prints none.
constexpr const char* driver_messages[] = {
    "",
    "",
    "",
    "Out of memory while the names of the data files were built.",
    "",
    "The defaults file could not be read.",
    "",
    "The exporter could not start.",
    "The exporter's start-up check failed.",
    "The parameters could not be set up.",
    "The exporter run failed.",
    "",
    "The run was stopped by an error:",
};
constexpr std::int32_t DRIVER_MESSAGE_COUNT = sizeof driver_messages / sizeof driver_messages[0];

constexpr const char* SAVED_ERROR_FALLBACK = "(the text of the error could not be kept)";

struct DriverState {
    char* kept_code = nullptr;                  // heap copy of the two-character code (store_code)
    char* saved_error = nullptr;                // heap copy of the text kept on the unwinding path
    driver_setup_hook_fn setup_hook = nullptr;  // fills the records before the first step
};
}  // namespace
static constinit DriverState driver_state;

// ---- Kept texts --------------------------------------------------------------------------------

void save_error_text(const char* text) {
    std::free(driver_state.saved_error);
    driver_state.saved_error = text != nullptr ? strdup(text) : nullptr;
}

const char* saved_error_text() {
    return driver_state.saved_error != nullptr ? driver_state.saved_error : SAVED_ERROR_FALLBACK;
}

const char* driver_kept_code() {
    return driver_state.kept_code;
}
void driver_kept_code_release() {
    std::free(driver_state.kept_code);
    driver_state.kept_code = nullptr;
}

char* driver_format_name(std::size_t size, const char* pattern, ...) {
    char* name = static_cast<char*>(std::malloc(size));
    if (name == nullptr) return nullptr;
    va_list args;
    va_start(args, pattern);
    const int length = std::vsnprintf(name, size, pattern, args);
    va_end(args);
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        std::free(name);
        return nullptr;
    }
    return name;
}

// ---- Trivial steps -----------------------------------------------------------------------------

std::int32_t driver_step_prepare() {
    return 0;
}
std::int32_t driver_step_idle() {
    return 0;
}
std::int32_t driver_step_args_check(std::int32_t, char**) {
    return 0;
}
std::int32_t driver_step_none() {
    return 0;
}

std::int32_t driver_step_store_code(const char* code2, const char* /*code3*/) {
    char* copy = code2 != nullptr ? strdup(code2) : nullptr;
    if (copy == nullptr) return DRIVER_NO_MEMORY;
    std::free(driver_state.kept_code);
    driver_state.kept_code = copy;
    return 0;
}

std::int32_t driver_store_joined_text(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    char* joined = driver_format_name(std::strlen(a) + std::strlen(b) + 2, "%s_%s", a, b);
    if (joined == nullptr) return DRIVER_NO_MEMORY;
    std::free(driver_state.kept_code);
    driver_state.kept_code = joined;
    return 0;
}

// ---- The driver --------------------------------------------------------------------------------

// The slots that the program's own steps take, until its set-up routine fills them.
static std::int32_t no_names(driver_args*) {
    return 0;
}
static std::int32_t no_bind_args(char*, char*) {
    return 0;
}
static std::int32_t no_run(std::int32_t) {
    return 0;
}

void driver_ops_init(driver_callback_table* table, driver_name_patterns* patterns) {
    *table = {
        driver_step_prepare,
        no_names,
        driver_step_store_code,
        driver_step_none,
        no_bind_args,
        driver_step_idle,
        no_run,
        driver_step_none,
        driver_step_idle,
        driver_step_args_check,
    };
    *patterns = fixed_patterns;
}

void driver_setup_hook_set(driver_setup_hook_fn hook) {
    driver_state.setup_hook = hook;
}

static void args_release(driver_args* args) {
    std::free(args->positional);
    args->positional = nullptr;
    std::free(args->parameter_text);
    args->parameter_text = nullptr;
}

// The text kept for the end of the run: the registered text of the error's code, or a line with
// its number when it has none.
static void save_unwound_error() {
    char text[CODE_TEXT_SIZE];
    error_code_text(last_error_code(), text);
    save_error_text(text);
}

std::int32_t driver_run(int argc, char** argv) {
    driver_callback_table table;
    driver_name_patterns patterns;
    driver_ops_init(&table, &patterns);
    if (driver_state.setup_hook != nullptr) driver_state.setup_hook(&table, &patterns);
    driver_args args = {argc, argv, 0, nullptr, nullptr, &table, &patterns};

    std::int32_t code = table.prepare();
    if (code == 0) code = table.args_check(argc, argv);
    if (code != 0) {
        table.after_run();
        return code;
    }
    const bool finished = guard_jump([&] {
        code = table.names(&args);
        if (code == 0) code = table.check();
        if (code == 0) code = table.bind_args(args.positional, args.parameter_text);
        if (code == 0) code = table.before_run();
        if (code == 0) code = table.run(args.run_mode);
        if (code == 0) code = table.finish();
    });
    if (!finished) {
        save_unwound_error();
        code = DRIVER_ERROR_UNWOUND;
        table.finish();
    }
    table.after_run();
    args_release(&args);
    return code;
}

std::int32_t program_main(int argc, char** argv) {
    diag_setup();
    mem_messages_register();  // the pooled heap serves every library below the exporter
    const std::int32_t code = driver_run(argc, argv);
    if (code == DRIVER_OK) return 0;
    if (code == DRIVER_ERROR_UNWOUND) {
        std::fprintf(stderr, "mddxf: %s\n", driver_messages[code]);
        std::fprintf(stderr, "mddxf:     %s\n", saved_error_text());
        std::fprintf(stderr, "mddxf: the run ends with exit status 1.\n");
    } else if (code < 0 || code >= DRIVER_MESSAGE_COUNT) {
        std::fprintf(stderr, "mddxf: the run ended with driver code %d.\n", code);
    } else if (driver_messages[code][0] != '\0') {
        std::fprintf(stderr, "mddxf: %s\n", driver_messages[code]);
    }
    std::fflush(stderr);
    return 1;
}

// ---- Guarded helpers --------------------------------------------------------------------------

std::int32_t resolve_file_guarded(const char* name, const char** out) {
    const char* value = nullptr;
    if (!guard_jump([&] { value = env_get(name); })) return last_error_code();
    *out = value;
    return 0;
}

std::int32_t make_directory_guarded(const char* path, const char* name) {
    std::int32_t result = 0;
    if (!guard_jump([&] { result = make_directory(path, name); })) return last_error_code();
    return result;
}
