// The program entry and its step driver: ten step operations called in a fixed order, each
// returning a driver code (0 for success); the entry turns the final code into the exit status.
// The driver knows only its table of steps. The steps that build the names of the data files,
// parse the command line, start the exporter, read its parameters, run it and finish it are the
// exporter's: the set-up routine that the program installs (driver_setup_hook_set) puts them in
// the table; until then they are driver_step_none.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// Driver codes.
constexpr std::int32_t DRIVER_OK = 0;
constexpr std::int32_t DRIVER_NO_MEMORY = 3;       // out of memory while building names
constexpr std::int32_t DRIVER_NO_HOME = 4;         // the home variable could not be resolved
constexpr std::int32_t DRIVER_NO_DEFAULTS = 5;     // the defaults file could not be read
constexpr std::int32_t DRIVER_BAD_ARGUMENT = 6;    // an argument was rejected
constexpr std::int32_t DRIVER_STARTUP_FAILED = 7;  // exporter start-up failed
constexpr std::int32_t DRIVER_CHECK_FAILED = 8;    // exporter start-up check failed
constexpr std::int32_t DRIVER_PARAMS_FAILED = 9;   // parameter set-up failed
constexpr std::int32_t DRIVER_RUN_FAILED = 10;     // the exporter run failed
constexpr std::int32_t DRIVER_FINISH_FAILED = 11;  // finishing failed
constexpr std::int32_t DRIVER_ERROR_UNWOUND = 12;  // an error unwound to the driver's guard

// The global name buffer that the fixed name is formatted into: as long as any path the system
// takes, with the zero. A home directory whose data names would be longer is refused.
constexpr std::int32_t DRIVER_NAME_BUFFER_SIZE = PATH_MAX;

struct driver_callback_table;
struct driver_name_patterns;

// The record handed to the names step. run_mode, positional and parameter_text are set by
// exporter_parse_args inside that step; later steps read them only after it succeeded.
struct driver_args {
    std::int32_t argc;
    char** argv;
    std::int32_t run_mode;  // 0 none, 1 or 2 (option M)
    char* positional;       // heap text or null
    char* parameter_text;   // heap text: the value of option D or the default
    driver_callback_table* table;
    driver_name_patterns* patterns;
};

// The ten step operations, in the order the driver knows them.
struct driver_callback_table {
    std::int32_t (*prepare)();
    std::int32_t (*names)(driver_args* args);
    std::int32_t (*store_code)(const char* code2, const char* code3);
    std::int32_t (*check)();
    std::int32_t (*bind_args)(char* positional, char* parameter_text);
    std::int32_t (*before_run)();
    std::int32_t (*run)(std::int32_t run_mode);
    std::int32_t (*finish)();
    std::int32_t (*after_run)();
    std::int32_t (*args_check)(std::int32_t argc, char** argv);
};

// Five printf formats. home_variable takes (code2, code3, suffix); default_parameter_text,
// defaults_file and fixed_name take (home, code2, code3); program_name takes (code2, code3).
struct driver_name_patterns {
    const char* home_variable;
    const char* default_parameter_text;
    const char* defaults_file;
    const char* fixed_name;
    const char* program_name;
};

std::int32_t program_main(int argc, char** argv);
std::int32_t driver_run(int argc, char** argv);
void driver_ops_init(driver_callback_table* table, driver_name_patterns* patterns);

// The routine that sees both records after driver_ops_init and before the first step, and puts
// the program's own steps in the table: the program installs the exporter's set-up routine
// (exporter_driver_setup); tests install one with steps of their own.
using driver_setup_hook_fn = void (*)(driver_callback_table* table, driver_name_patterns* patterns);
void driver_setup_hook_set(driver_setup_hook_fn hook);

void save_error_text(const char* text);
const char* saved_error_text();

// The driver's own step operations (the exporter's are in export/run/exporter.h).
std::int32_t driver_step_prepare();
std::int32_t driver_step_store_code(const char* code2, const char* code3);
std::int32_t driver_store_joined_text(const char* a, const char* b);
std::int32_t driver_step_idle();
std::int32_t driver_step_args_check(std::int32_t argc, char** argv);
std::int32_t driver_step_none();

// The copy of the two-character code that store_code kept (null before), and its release, which
// the finish step calls.
const char* driver_kept_code();
void driver_kept_code_release();

// A new heap text of `size` bytes formatted from the pattern; null when it cannot be allocated
// or when the result would not fit (the names are sized from fixed allowances).
char* driver_format_name(std::size_t size, const char* pattern, ...);

// env_get and make_directory under a jump guard: an error that unwinds to it gives its code.
[[nodiscard]] std::int32_t resolve_file_guarded(const char* name, const char** out);
[[nodiscard]] std::int32_t make_directory_guarded(const char* path, const char* name);
