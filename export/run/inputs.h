// Input collection and the command-file run. The collection action expands the input pattern
// into the matching model files, selects all of them and derives for each a file title that is
// its default output name. The command-file run (run mode 1) writes the current parameters to a
// text parameter file, writes a command file that runs the program on that file, and starts the
// program detached, by an argument vector, exactly as the command file would. The date and time
// texts of the per-input messages are here too.
#pragma once

#include <cstdint>
#include <ctime>

#include "export/params/params.h"

constexpr const char* INPUT_EXTENSION = "mdl";  // the model files' extension, any case
constexpr const char* INPUT_DEFAULT_PATTERN = "*.mdl";
constexpr std::int32_t TITLE_LENGTH_DEFAULT = 8;
constexpr const char* TITLE_SUFFIX = ".dxf";         // after a title within the length
constexpr const char* TITLE_CUT_SUFFIX = ".dxf";     // after a title cut to the length
constexpr const char* TITLE_EMPTY = "untitled.dxf";  // for a name without a usable character

// The collected titles (one per collected file, null-terminated) and the titles of the selected
// files in selection order; both owned by this module.
char** exporter_input_titles();
char** exporter_input_list();
void exporter_input_list_clear();  // the selected titles only (exporter start-up)
// Frees both lists with their texts (nothing when there are none); the driver's finish step
// calls it after the end of the parameter module.
void exporter_input_list_release();

// True when an input argument names something to collect from: an empty text (the current
// directory's models), an existing file or directory, or a pattern whose directory exists (it
// may hold no model). Trailing blanks do not count, as in the collection.
bool input_argument_exists(const char* pattern);
std::int32_t exporter_collect_inputs(std::int32_t action);
std::int32_t menu_action_inputs_apply(std::int32_t action);
std::int32_t input_selection_rename(std::int32_t action);
// A table operation: *(char**)cell = a new heap text, the output name of the row-value
// parameter turned into directory + file title. Returns -3.
std::int32_t input_title_update(std::int32_t action, void* cell);
char* dxf_file_title(const char* name);  // new heap text

// The command-file run: 0 once the program is started, 1 when a file could not be written or
// the program not started (each said by its message).
std::int32_t exporter_write_command_file(param_table* table);

// The per-input date and time texts: each buffer that is not null gets DATE_TIME_TEXT_SIZE
// characters at most ("14 Dec 2026", "12:05:09 am"). The _at form takes the time to show.
constexpr std::int32_t DATE_TIME_TEXT_SIZE = 32;
void date_time_text(char* date_text, char* time_text);
void date_time_text_at(const std::tm& when, char* date_text, char* time_text);

// ---- The command file --------------------------------------------------------------------------
// ------------------------------------------------------------------------------ The three files of
// a command-file run, formed from the directory and the time stamp.
struct command_run_names {
    char* parameter_file;
    char* command_file;
    char* output_file;  // receives what the started program prints
};
// Writes the command file (created exclusively, never over an existing file or link): a shell
// line, the program, and the parameter file with the direct run mode and the output file, every
// path quoted for the shell. 0, or the errno of what failed.
[[nodiscard]] std::int32_t command_file_write(const char* path, const char* program,
                                              const command_run_names& names);
#ifdef MDDXF_TEST_HOOKS
// The program that a command-file run starts: the running program's own file unless a test sets
// another (null: back to the running program).
void command_program_set(const char* path);
#endif
