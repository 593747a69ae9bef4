// The program entry and its step driver. The steps run in a fixed order under one jump guard;
// the first nonzero driver code stops the sequence, and an error that unwinds to the guard ends
// the run with code 12 and the text of that error. The exporter's own steps live in
// export/front/ (exporter.h, params.h, defaults_file.h).
#include "runtime/driver.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "export/front/catalogue.h"
#include "export/front/defaults_file.h"
#include "export/front/exporter.h"
#include "export/front/params.h"
#include "export/front/process.h"
#include "runtime/config.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"

namespace {
// Appended to the two short codes to form the home variable's name (upper-cased: MDDXF_HOME).
constexpr const char* HOME_SUFFIX = "_home";
// Added to the lengths of the two codes (and of the home text) when a name is allocated.
constexpr std::size_t PROGRAM_NAME_EXTRA = 3;
constexpr std::size_t HOME_VARIABLE_EXTRA = 7;
constexpr std::size_t DATA_NAME_EXTRA = 8;
// The file layer's facility: a negative status s has the text of code FILE_FACILITY - s.
constexpr std::int64_t FILE_FACILITY = 1020000;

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
    char* kept_code = nullptr;     // heap copy of the two-character code (store_code)
    char* program_name = nullptr;  // heap text from the program_name pattern
    char* home = nullptr;          // heap copy of the home variable's value
    char* saved_error = nullptr;   // heap copy of the text kept on the unwinding path
    char fixed_name[DRIVER_NAME_BUFFER_SIZE] = {};  // the fixed_name pattern's result
    driver_setup_hook_fn setup_hook = nullptr;      // sees the records before the first step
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
const char* driver_program_name() {
    return driver_state.program_name;
}
const char* driver_home_text() {
    return driver_state.home;
}
const char* driver_fixed_name() {
    return driver_state.fixed_name;
}

static void free_and_clear(char** text) {
    std::free(*text);
    *text = nullptr;
}

// A new heap text of `size` bytes formatted from the pattern; null when it cannot be allocated
// or when the result would not fit (the names are sized from fixed allowances).
static char* format_name(std::size_t size, const char* pattern, ...) {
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
    char* joined = format_name(std::strlen(a) + std::strlen(b) + 2, "%s_%s", a, b);
    if (joined == nullptr) return DRIVER_NO_MEMORY;
    std::free(driver_state.kept_code);
    driver_state.kept_code = joined;
    return 0;
}

std::int32_t driver_step_check() {
    if (exporter_startup() != 0) return DRIVER_STARTUP_FAILED;
    if (exporter_startup_check() != 0) return DRIVER_CHECK_FAILED;
    return 0;
}

std::int32_t driver_step_run(std::int32_t run_mode) {
    return exporter_run(run_mode) != 0 ? DRIVER_RUN_FAILED : 0;
}

std::int32_t driver_step_finish() {
    exporter_params_finish();
    std::int32_t result = exporter_finish_check();
    if (result == 0) result = exporter_finish();
    free_and_clear(&driver_state.kept_code);
    free_and_clear(&driver_state.program_name);
    free_and_clear(&driver_state.home);
    exporter_params_end_hook();
    return result != 0 ? DRIVER_FINISH_FAILED : 0;
}

// ---- The names step ----------------------------------------------------------------------------

namespace {
// The heap texts the names step holds while it works; whatever is still held is freed when the
// step ends, on every path (the kept texts have moved to the driver state by then).
struct NamesWork {
    char* code2 = nullptr;
    char* code3 = nullptr;
    char* home_variable = nullptr;
    char* defaults_file = nullptr;
    ~NamesWork() {
        std::free(code2);
        std::free(code3);
        std::free(home_variable);
        std::free(defaults_file);
    }
};
}  // namespace

// The home variable's value, checked: null (after a line naming the variable on the standard
// error stream) when it is unset, empty, or so long that the fixed name would not fit its buffer.
static const char* home_value(const char* variable, const driver_name_patterns& patterns,
                              const char* code2, const char* code3) {
    const char* value = nullptr;
    if (resolve_file_guarded(variable, &value) != 0 || value == nullptr || value[0] == '\0') {
        std::fprintf(stderr, "mddxf: the environment variable %s is not set.\n", variable);
        return nullptr;
    }
    const int fixed_length = std::snprintf(nullptr, 0, patterns.fixed_name, value, code2, code3);
    if (fixed_length < 0 || fixed_length >= DRIVER_NAME_BUFFER_SIZE) {
        std::fprintf(stderr,
                     "mddxf: the value of %s is too long (%zu characters); the names of the data "
                     "files must stay below %d characters.\n",
                     variable, std::strlen(value), DRIVER_NAME_BUFFER_SIZE);
        return nullptr;
    }
    return value;
}

std::int32_t driver_step_names(driver_args* args) {
    DriverState& s = driver_state;
    const driver_name_patterns& patterns = *args->patterns;
    free_and_clear(&s.kept_code);
    free_and_clear(&s.home);
    free_and_clear(&s.program_name);

    NamesWork work;
    const std::int32_t status2 = exporter_short_code2(&work.code2);
    const std::int32_t status3 = exporter_short_code3(&work.code3);
    if (status2 != 0 || status3 != 0 || work.code2 == nullptr || work.code3 == nullptr)
        return DRIVER_NO_MEMORY;
    const char* code2 = work.code2;
    const char* code3 = work.code3;
    const std::size_t codes_length = std::strlen(code2) + std::strlen(code3);

    const std::int32_t stored = args->table->store_code(code2, code3);
    if (stored != 0) return stored;

    s.program_name =
        format_name(codes_length + PROGRAM_NAME_EXTRA, patterns.program_name, code2, code3);
    if (s.program_name == nullptr) return DRIVER_NO_MEMORY;

    work.home_variable = format_name(codes_length + HOME_VARIABLE_EXTRA, patterns.home_variable,
                                     code2, code3, HOME_SUFFIX);
    if (work.home_variable == nullptr) return DRIVER_NO_MEMORY;
    for (char* c = work.home_variable; *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));

    const char* value = home_value(work.home_variable, patterns, code2, code3);
    if (value == nullptr) return DRIVER_NO_HOME;
    s.home = strdup(value);
    if (s.home == nullptr) return DRIVER_NO_MEMORY;

    const std::size_t size = std::strlen(s.home) + codes_length + DATA_NAME_EXTRA;
    work.defaults_file = format_name(size, patterns.defaults_file, s.home, code2, code3);
    if (work.defaults_file == nullptr) return DRIVER_NO_MEMORY;
    if (defaults_file_read(work.defaults_file) != 0) return DRIVER_NO_DEFAULTS;

    std::snprintf(s.fixed_name, sizeof s.fixed_name, patterns.fixed_name, s.home, code2, code3);

    std::int32_t interactive = 1;
    const std::int32_t parsed =
        exporter_parse_args(s.program_name, args->argc, args->argv, &interactive, &args->run_mode,
                            &args->parameter_text, &args->positional);
    exporter_interactive_set(interactive);
    if (parsed != 0) return DRIVER_BAD_ARGUMENT;

    if (args->parameter_text == nullptr) {
        args->parameter_text =
            format_name(size, patterns.default_parameter_text, s.home, code2, code3);
        if (args->parameter_text == nullptr) return DRIVER_NO_MEMORY;
    }
    return 0;
}

// ---- The bind-arguments step -------------------------------------------------------------------

// Stores a copy of the positional argument as the parameter's value: the text of a text
// parameter, the only element of a list parameter.
static void positional_store(std::int32_t kind, void* value, const char* positional) {
    if (kind == PARAM_KIND_TEXT) {
        auto* text_value = static_cast<param_text_value*>(value);
        char* copy = strdup(positional);
        if (copy == nullptr) return;
        std::free(text_value->text);
        text_value->text = copy;
        return;
    }
    if (kind == PARAM_KIND_TEXT_LIST) {
        auto* list_value = static_cast<param_list_value*>(value);
        auto** list = static_cast<char**>(std::calloc(2, sizeof(char*)));
        char* copy = strdup(positional);
        if (list == nullptr || copy == nullptr) {
            std::free(list);
            std::free(copy);
            return;
        }
        list[0] = copy;
        if (list_value->elements != nullptr)
            for (char** element = list_value->elements; *element != nullptr; ++element)
                std::free(*element);
        std::free(list_value->elements);
        list_value->elements = list;
        return;
    }
    report_warning(__FILE__, __LINE__, "Parameter of kind %d cannot take the argument %s", kind,
                   positional);
}

std::int32_t driver_step_bind_args(char* positional, char* parameter_text) {
    const std::int32_t code = exporter_params_init(parameter_text) != 0 ? DRIVER_PARAMS_FAILED : 0;
    if (positional == nullptr || code != 0) return code;
    param_table* root = param_root_table();
    std::int32_t kind = 0;
    void* value = nullptr;
    if (param_lookup(root, DRIVER_POSITIONAL_PARAMETER, &kind, &value) != 0 &&
        param_lookup(root, DRIVER_POSITIONAL_PARAMETER_ALT, &kind, &value) != 0)
        return code;
    positional_store(kind, value, positional);
    exporter_params_apply(PARAM_CODE_APPLY, root, nullptr);
    return code;
}

// ---- The driver --------------------------------------------------------------------------------

void driver_ops_init(driver_callback_table* table, driver_name_patterns* patterns) {
    *table = {
        driver_step_prepare,   driver_step_names,      driver_step_store_code, driver_step_check,
        driver_step_bind_args, driver_step_idle,       driver_step_run,        driver_step_finish,
        driver_step_idle,      driver_step_args_check,
    };
    *patterns = fixed_patterns;
}

void driver_setup_hook_set(driver_setup_hook_fn hook) {
    driver_state.setup_hook = hook;
}

static void args_release(driver_args* args) {
    free_and_clear(&args->positional);
    free_and_clear(&args->parameter_text);
}

// The text kept for the end of the run: the registered text of the error's code, or a line with
// its number when it has none.
static void save_unwound_error() {
    char text[CODE_TEXT_SIZE];
    error_code_text(last_error_code(), text);
    save_error_text(text);
}

std::int32_t driver_run(int argc, char** argv) {
    exporter_quit_set(0);
    exporter_menu_active_set(0);
    param_root_table_set(nullptr);
    message_catalogue_set(nullptr);

    driver_callback_table table;
    driver_name_patterns patterns;
    driver_ops_init(&table, &patterns);
    exporter_driver_setup(&table, &patterns);
    if (driver_state.setup_hook != nullptr) driver_state.setup_hook(&table, &patterns);
    driver_args args = {argc, argv, 0, nullptr, nullptr, &table, &patterns};

    std::int32_t code = table.prepare();
    if (code == 0) code = table.args_check(argc, argv);
    if (code != 0) {
        table.after_run();
        return code;
    }
    const bool finished = guard_jump([&] {
        code |= table.names(&args);
        if (code == 0) code |= table.check();
        if (code == 0) code |= table.bind_args(args.positional, args.parameter_text);
        if (code == 0) code |= table.before_run();
        if (code == 0) code |= table.run(args.run_mode);
        if (code == 0) code |= table.finish();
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
    // A batch run converts every input it can; one that failed an input does not end as a
    // success, whatever the later inputs did.
    if (code == DRIVER_OK) return exporter_inputs_failed() != 0 ? 1 : 0;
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

// ---- Code texts and guarded helpers ------------------------------------------------------------

static void copy_code_text(const char* from, char* text) {
    std::snprintf(text, CODE_TEXT_SIZE, "%.*s", CODE_TEXT_SIZE - 1, from);
}

void negative_status_text(std::int32_t status, char* text) {
    const std::int64_t code = FILE_FACILITY - static_cast<std::int64_t>(status);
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
