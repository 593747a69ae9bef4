// The exporter's control layer between the step driver (runtime/driver.h) and the per-input
// processing: command-line parsing, the run loop, the start-up and finish operations, the two
// short codes from which the driver builds the names of the data files, the actions that the
// parameter menu calls by name, and the tables through which the defaults file names them.
#pragma once

#include <cstdint>

#include "export/params/params.h"

struct driver_args;
struct driver_callback_table;
struct driver_name_patterns;

// Resets the module's state as at process start (flags, argument messages, the kept log name).
void exporter_init();

// New heap copies of the two short codes ("md" and "dxf"): 0, or 1 with *out null when the copy
// cannot be allocated.
[[nodiscard]] std::int32_t exporter_short_code2(char** out);
[[nodiscard]] std::int32_t exporter_short_code3(char** out);

// The six run-mode words of option M: the first two write and start a command file (run mode
// 1), the other four convert directly (run mode 2). Compared case-sensitively.
constexpr const char* RUN_MODE_WORDS[6] = {"batch",  "spawn",   "direct",
                                           "inline", "convert", "process"};
constexpr std::int32_t RUN_MODE_COMMAND_FILE = 1;
constexpr std::int32_t RUN_MODE_CONVERT = 2;

// Parses the command line: 0, or 1 when any argument was rejected (messages and usage printed
// on the standard error stream). *interactive starts at 1, *run_mode at 0, *parameter_text and
// *positional at null (heap texts when set). Beside the options, an argument that begins with
// "-" is rejected (no input pattern does), and so is an input argument that names nothing that
// exists (input_argument_exists); a command line without arguments when the standard input is
// no terminal gives 1 after a line saying that the menu needs one, and the usage.
std::int32_t exporter_parse_args(const char* program_name, std::int32_t argc, char** argv,
                                 std::int32_t* interactive, std::int32_t* run_mode,
                                 char** parameter_text, char** positional);
// With "-h" or "--help" among the arguments: the usage, with a line for each option and each
// run mode, on the standard output, and true (the program then ends with 0 and runs nothing).
bool exporter_help(int argc, char** argv);
// Kind 1: the header line (once) and text as one line; kind 0: the usage when anything was
// rejected. Returns the status: 1 once the usage was printed.
std::int32_t exporter_arg_message(const char* program_name, std::int32_t kind, const char* text);

std::int32_t exporter_startup();        // 0 or -1
std::int32_t exporter_startup_check();  // 0
// 0, or the nonzero result of looking up the run-mode parameter, or 1 when the last run was a
// command-file run that failed.
[[nodiscard]] std::int32_t exporter_run(std::int32_t run_mode);
std::int32_t exporter_finish_check();  // 0
std::int32_t exporter_finish();        // 0

// ---- Steps of the step driver (driver_steps.cpp)
// ------------------------------------------------- The exporter's set-up routine: before the first
// step it clears the run's quit and menu-active flags, the parameter tree and the message
// catalogue, and puts the five steps below in the driver's table.
void exporter_driver_setup(driver_callback_table* table, driver_name_patterns* patterns);
// The program: the driver run with the exporter's steps. Its exit status is 1 also when the run
// ended normally but an input failed (exporter_inputs_failed).
[[nodiscard]] std::int32_t exporter_program_main(int argc, char** argv);

// The two parameters that receive the positional argument: the first that exists.
constexpr const char* DRIVER_POSITIONAL_PARAMETER = "input_list";
constexpr const char* DRIVER_POSITIONAL_PARAMETER_ALT = "input_name";

// Builds the names of the data files from the driver's patterns and the two short codes (the
// code copy through the table's store_code), resolves the home variable, reads the defaults file
// and parses the command line: 0, or driver code 3, 4, 5 or 6.
std::int32_t driver_step_names(driver_args* args);
// 7 when the exporter's start-up fails, 8 when its check does, else 0.
std::int32_t driver_step_check();
// Reads the parameters and binds the positional argument to the first of the two parameters
// that exists: 0 or 9.
std::int32_t driver_step_bind_args(char* positional, char* parameter_text);
std::int32_t driver_step_run(std::int32_t run_mode);  // 0 or 10
// Shuts the parameters down, finishes the exporter and frees what the names step kept: 0 or 11.
std::int32_t driver_step_finish();

// What the names step kept: the program name, the home directory and the fixed name; null (the
// fixed name: empty) until the step has made them.
const char* driver_program_name();
const char* driver_home_text();
const char* driver_fixed_name();

// The run's flags (0 or 1). exporter_quit: the run loop ends. exporter_run_requested: the run
// action asked for a run. The driver clears quit and menu active (params.h) at its start.
std::int32_t exporter_quit_get();
void exporter_quit_set(std::int32_t value);
std::int32_t exporter_run_requested_get();
void exporter_run_requested_set(std::int32_t value);

// The log-file name last taken over by the log-file action (null before).
const char* exporter_log_name();

// ---- Actions of the parameter menu -------------------------------------------------------------
// --------------------------------------------------------------- Each takes the menu's action code
// (-28: the call after the tree was applied) and returns it, unless said otherwise.
std::int32_t menu_action_quit(std::int32_t action);  // -5 for -28, else -30
std::int32_t menu_action_run(std::int32_t action);   // -5 for -28, else -30
std::int32_t menu_action_log_file(std::int32_t action);
std::int32_t menu_action_output_mask(std::int32_t action);
std::int32_t menu_action_log_mask(std::int32_t action);
std::int32_t menu_action_settings_load(std::int32_t action);
std::int32_t menu_action_settings_save(std::int32_t action);
std::int32_t menu_action_ranges_remove(std::int32_t action);
std::int32_t menu_action_ranges_add(std::int32_t action);

// The operation-name tables of the defaults file (ended by a null name): item operations take
// the action code (the menu's actions, the input collection's, and the conversion option setters
// and loaders of dispatch.h); table operations take the code and the address of a value cell.
// Their names are the routines' own names. The two lookups each set *out to the operation whose
// name equals name exactly (empty when none) and return 0 for an empty table, 1 when found, and
// the number of entries when not found.
const param_op_entry* exporter_item_operations();
const param_op_entry* exporter_table_operations();
std::int32_t param_item_callback_by_name(const char* name, param_operation* out);
std::int32_t param_table_callback_by_name(const char* name, param_operation* out);
// Fills the tables through which the rooms below the run loop reach it and the catalogue: the
// converters' calls (conversion_calls.h), the defaults file's resolver of operation names and the
// message sink of the neutral store and the DXF writer (message_sink.h). The program's start
// calls it before anything else; so does the main of every test and benchmark executable.
void exporter_links_install();
// The defaults file's resolver of operation names (param_operation_resolver_install): item
// operations, then table operations, then the converters' operations.
void exporter_operation_resolve(const char* name, param_operation* out);
