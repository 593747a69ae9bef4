// The exporter's steps of the step driver (runtime/driver.h): the names of the data files and
// the command line, the start-up and its check, the parameters with the positional argument, the
// run and the finish. exporter_driver_setup puts them in the driver's table.
#include "export/run/exporter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/params.h"
#include "export/run/inputs.h"
#include "export/run/process.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/primitive.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "runtime/driver.h"
#include "runtime/report.h"
#include "services/model_data/model_data.h"
#include "startup/startup.h"

namespace {
// Appended to the two short codes to form the home variable's name (upper-cased: MDDXF_HOME).
constexpr const char* HOME_SUFFIX = "_home";
// Added to the lengths of the two codes (and of the home text) when a name is allocated.
constexpr std::size_t PROGRAM_NAME_EXTRA = 3;
constexpr std::size_t HOME_VARIABLE_EXTRA = 7;
constexpr std::size_t DATA_NAME_EXTRA = 8;

struct StepsState {
    char* program_name = nullptr;                   // heap text from the program_name pattern
    char* home = nullptr;                           // heap copy of the home variable's value
    char fixed_name[DRIVER_NAME_BUFFER_SIZE] = {};  // the fixed_name pattern's result
};
}  // namespace
static constinit StepsState steps_state;

const char* driver_program_name() {
    return steps_state.program_name;
}
const char* driver_home_text() {
    return steps_state.home;
}
const char* driver_fixed_name() {
    return steps_state.fixed_name;
}

static void free_and_clear(char** text) {
    std::free(*text);
    *text = nullptr;
}

// ---- Start-up, run and finish ------------------------------------------------------------------

// The start-up. The kernel is handed the program's callbacks first: the diagnostics and the heap
// are ready by now, and no model (nor any kernel data with it) has been opened yet. The display
// pass gets its pool and the primitive state machine's callbacks then too: the kernel facets a
// solid body into the drawing through them, the faceting's own hooks taking each segment.
std::int32_t driver_step_check() {
    kernel_callbacks_register();
    primitive_callbacks_install();
    if (exporter_startup() != 0) return DRIVER_STARTUP_FAILED;
    if (exporter_startup_check() != 0) return DRIVER_CHECK_FAILED;
    return 0;
}

std::int32_t driver_step_run(std::int32_t run_mode) {
    return exporter_run(run_mode) != 0 ? DRIVER_RUN_FAILED : 0;
}

std::int32_t driver_step_finish() {
    exporter_params_finish();
    exporter_input_list_release();
    std::int32_t result = exporter_finish_check();
    if (result == 0) result = exporter_finish();
    driver_kept_code_release();
    free_and_clear(&steps_state.program_name);
    free_and_clear(&steps_state.home);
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
    StepsState& s = steps_state;
    const driver_name_patterns& patterns = *args->patterns;
    driver_kept_code_release();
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
        driver_format_name(codes_length + PROGRAM_NAME_EXTRA, patterns.program_name, code2, code3);
    if (s.program_name == nullptr) return DRIVER_NO_MEMORY;

    work.home_variable = driver_format_name(codes_length + HOME_VARIABLE_EXTRA,
                                            patterns.home_variable, code2, code3, HOME_SUFFIX);
    if (work.home_variable == nullptr) return DRIVER_NO_MEMORY;
    for (char* c = work.home_variable; *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));

    const char* value = home_value(work.home_variable, patterns, code2, code3);
    if (value == nullptr) return DRIVER_NO_HOME;
    s.home = strdup(value);
    if (s.home == nullptr) return DRIVER_NO_MEMORY;

    const std::size_t size = std::strlen(s.home) + codes_length + DATA_NAME_EXTRA;
    work.defaults_file = driver_format_name(size, patterns.defaults_file, s.home, code2, code3);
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
            driver_format_name(size, patterns.default_parameter_text, s.home, code2, code3);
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
    // The callbacks of the tree report their own failures; the step's code is the reading's.
    (void)exporter_params_apply(PARAM_CODE_APPLY, root, nullptr);
    return code;
}

// ---- Set-up and the program -------------------------------------------------------------------

void exporter_driver_setup(driver_callback_table* table, driver_name_patterns*) {
    exporter_quit_set(0);
    exporter_menu_active_set(0);
    param_root_table_set(nullptr);
    message_catalogue_set(nullptr);
    table->names = driver_step_names;
    table->check = driver_step_check;
    table->bind_args = driver_step_bind_args;
    table->run = driver_step_run;
    table->finish = driver_step_finish;
}

// The library and then the object-database services, once, before the first model is read.
static void exporter_library_start() {
    model_data_start();
    startup_object_services();
}

std::int32_t exporter_program_main(int argc, char** argv) {
    // The usage needs no home directory and no data files: it is answered before the driver.
    if (exporter_help(argc, argv)) return 0;
    exporter_links_install();
    // The library starts when the first model is read.
    model_data_start_install(exporter_library_start);
    driver_setup_hook_set(exporter_driver_setup);
    const std::int32_t status = program_main(argc, argv);
    // A batch run converts every input it can; one that failed an input, or that had no input to
    // convert, does not end as a success, whatever the later inputs did.
    if (status == 0 && (exporter_inputs_failed() != 0 || exporter_nothing_converted() != 0))
        return 1;
    return status;
}
