// The exporter's control layer: the command line, the run loop over the parameter menu, start-up
// and finish, the actions of the parameter menu and the operation-name tables that the defaults
// file resolves its operation names through. Per-input processing is process.h's; input
// collection and the command-file run are inputs.h's.
//
// The messages about the command line are the program's own lines on the standard error stream
// (they come before any catalogue could tell them): a header line, one line per rejected
// argument, then the three usage lines.
#include "export/run/exporter.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "export/convert/conversion_calls.h"
#include "export/convert/convert_ops.h"
#include "export/neutral/message_format.h"
#include "export/neutral/message_sink.h"
#include "export/params/catalogue.h"
#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/params/param_names.h"
#include "export/params/xutil.h"
#include "export/run/dispatch.h"
#include "export/run/inputs.h"
#include "export/run/process.h"
#include "platform/console.h"
#include "services/system/outside.h"

namespace {

constexpr const char* SHORT_CODE2 = "md";
constexpr const char* SHORT_CODE3 = "dxf";

// Command-line texts.
constexpr const char* ARG_HEADER = "%s: the command line has arguments that are not accepted:\n";
constexpr const char* ARG_LINE = "  %s\n";
constexpr const char* ARG_EXTRA_POSITIONAL = "only one input argument is accepted: \"%s\"";
constexpr const char* ARG_EMPTY_VALUE = "option without a value: \"%s\"";
constexpr const char* ARG_SECOND_D = "option D given more than once: \"%s\"";
constexpr const char* ARG_BAD_MODE_BEFORE = "run mode \"";
constexpr const char* ARG_BAD_MODE_AFTER = "\" is not one of the run-mode words";
constexpr const char* ARG_OPTION_P = "option P is not supported: \"%s\"";
constexpr const char* ARG_OPTION_U = "option U is not supported: \"%s\"";
constexpr const char* ARG_UNKNOWN = "unknown option: \"%s\"";
constexpr const char* HELP_SHORT = "-h";
constexpr const char* HELP_LONG = "--help";
constexpr const char* ARG_DASH = "\"%s\" is not an option: options are written X=value";
constexpr const char* ARG_NO_INPUT = "no such file or directory: \"%s\"";
// An input the system cannot look at for another reason (a name longer than it takes, a folder
// that cannot be searched): its reason, then the name.
constexpr const char* ARG_INPUT_REASON = "%s: \"%s\"";
constexpr const char* MENU_NEEDS_TERMINAL =
    "%s: without arguments the parameter menu opens, and it needs a terminal as the standard "
    "input; to convert without it:\n";
constexpr const char* USAGE_FIRST = "usage:\n";
constexpr const char* USAGE_SECOND = "  %s [D=%s] [M=%s] [%s]\n";
constexpr const char* USAGE_THIRD = "  without arguments the parameter menu opens in the terminal\n";
constexpr const char* USAGE_PARAMETER_FILE = "parameter-file";
constexpr const char* USAGE_MODES = "run-mode";
constexpr const char* USAGE_INPUT = "input";
// One line for each option, then one for each run-mode word, in the order of RUN_MODE_WORDS.
constexpr const char* USAGE_OPTIONS[] = {
    "options:\n",
    "  D=parameter-file  settings as name=value lines, over the defaults of the home directory\n",
    "  M=run-mode        how the inputs are converted (the run modes below)\n",
    "  input             a model file (.mdl), or a quoted pattern of them such as \"models/*.mdl\";\n"
    "                    each model gives a drawing in the current directory\n",
    "  -h, --help        this usage\n",
    "run modes:\n",
};
constexpr const char* USAGE_RUN_MODES[6] = {
    "write a command file here and start the conversion from it in the background",
    "the same as batch",
    "convert the inputs in this run",
    "the same as direct",
    "the same as direct",
    "the same as direct",
};
constexpr const char* USAGE_RUN_MODE_LINE = "  M=%-8s  %s\n";
constexpr const char* USAGE_FINAL = "usage";

// Start-up: the setting that, containing the text, keeps the start-up line quiet.
constexpr const char* STARTUP_SETTING = "startup";
constexpr const char* STARTUP_TEXT = "quiet";
constexpr const char* STARTUP_LINE = "mddxf: drawing export to DXF\n";

struct ExporterState {
    std::int32_t quit = 0;            // the run loop ends
    std::int32_t run_requested = 0;   // the run action asked for a run
    std::int32_t header_pending = 1;  // no argument message printed yet
    std::int32_t arg_status = 0;      // 1 once the usage was printed
    char* log_name = nullptr;         // heap copy: the log file last taken over
};
constinit ExporterState exporter_state;

std::int32_t short_code(const char* code, char** out) {
    *out = text_copy(code);
    return *out == nullptr ? 1 : 0;
}

// A rejection message of one argument: formats are the program's own, the argument a value.
void reject(const char* program_name, const char* format, const char* argument) {
    char line[1024];
    std::snprintf(line, sizeof line, format, argument);
    exporter_arg_message(program_name, 1, line);
}

void reject_mode(const char* program_name, const char* value) {
    char line[1024];
    std::snprintf(line, sizeof line, "%s%s%s", ARG_BAD_MODE_BEFORE, value, ARG_BAD_MODE_AFTER);
    exporter_arg_message(program_name, 1, line);
}

void usage_print_to(std::FILE* stream, const char* program_name) {
    std::fputs(USAGE_FIRST, stream);
    std::fprintf(stream, USAGE_SECOND, program_name ? program_name : "", USAGE_PARAMETER_FILE,
                 USAGE_MODES, USAGE_INPUT);
    std::fputs(USAGE_THIRD, stream);
    for (const char* line : USAGE_OPTIONS) std::fputs(line, stream);
    for (std::size_t k = 0; k < std::size(RUN_MODE_WORDS); ++k)
        std::fprintf(stream, USAGE_RUN_MODE_LINE, RUN_MODE_WORDS[k], USAGE_RUN_MODES[k]);
    std::fflush(stream);
}

void usage_print(const char* program_name) {
    usage_print_to(stderr, program_name);
}

bool help_argument(const char* argument) {
    return std::strcmp(argument, HELP_SHORT) == 0 || std::strcmp(argument, HELP_LONG) == 0;
}

// The run-mode word's run mode, or 0 for none.
std::int32_t run_mode_of(const char* value) {
    for (std::int32_t k = 0; k < 6; ++k)
        if (std::strcmp(value, RUN_MODE_WORDS[k]) == 0)
            return k < 2 ? RUN_MODE_COMMAND_FILE : RUN_MODE_CONVERT;
    return 0;
}

// The text value of a kind-1 parameter of the root table, or null.
char** root_text_cell(const char* name) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (param_lookup(param_root_table(), name, &kind, &value) != 0 || kind != PARAM_KIND_TEXT)
        return nullptr;
    return &static_cast<param_text_value*>(value)->text;
}

// A file name from a text parameter, blanks removed (in the tree as well); null when none.
const char* file_name_parameter(const char* name) {
    char** cell = root_text_cell(name);
    if (cell == nullptr || *cell == nullptr) return nullptr;
    text_remove_char(*cell, ' ');
    return *cell;
}

bool skipped_action(std::int32_t action) {
    return action == -28 || action == -7;
}

std::int32_t mask_action(std::int32_t action, const char* parameter, window_class* cls) {
    std::int32_t kind = 0;
    void* value = nullptr;
    if (param_lookup(param_root_table(), parameter, &kind, &value) != 0 ||
        kind != PARAM_KIND_MULTI || cls == nullptr)
        return action;
    const auto* choice = static_cast<const param_multi_value*>(value);
    if (choice->chosen == nullptr) return action;
    std::int32_t mask = 0;
    display_bits_from_codes(&mask, choice->chosen);
    cls->mask = mask;
    return action;
}

// Replaces the second range list by the first combined with it (minus or union).
std::int32_t ranges_action(std::int32_t action, bool add) {
    if (skipped_action(action)) return action;
    char** edit = root_text_cell(PARAM_LAYERS_EDIT);
    char** target = root_text_cell(PARAM_LAYERS);
    if (edit == nullptr || target == nullptr) return action;
    bitset_range_max_set(256);
    bitset* first = bitset_from_text(*edit ? *edit : "");
    bitset* second = bitset_from_text(*target ? *target : "");
    if (first != nullptr && second != nullptr) {
        bitset* result = add ? bitset_or(second, first) : bitset_minus(second, first);
        if (result != nullptr) {
            std::free(*target);
            *target = text_copy(bitset_to_text(result));
            if (result != first && result != second) bitset_free(result);
        }
    }
    if (first != nullptr) bitset_free(first);
    if (second != nullptr) bitset_free(second);
    return action;
}

// The operation-name tables. The item operations are the actions of the menu and of the input
// collection, followed by the conversion option setters and loaders (dispatch.h), which keep
// their names beside their routines.
constexpr param_op_entry own_item_operations[] = {
    {"menu_action_quit", param_operation(menu_action_quit)},
    {"menu_action_run", param_operation(menu_action_run)},
    {"menu_action_log_file", param_operation(menu_action_log_file)},
    {"menu_action_output_mask", param_operation(menu_action_output_mask)},
    {"menu_action_log_mask", param_operation(menu_action_log_mask)},
    {"menu_action_settings_load", param_operation(menu_action_settings_load)},
    {"menu_action_settings_save", param_operation(menu_action_settings_save)},
    {"menu_action_ranges_remove", param_operation(menu_action_ranges_remove)},
    {"menu_action_ranges_add", param_operation(menu_action_ranges_add)},
    {"exporter_collect_inputs", param_operation(exporter_collect_inputs)},
    {"menu_action_inputs_apply", param_operation(menu_action_inputs_apply)},
    {"input_selection_rename", param_operation(input_selection_rename)},
};

// The entries of a table ended by a null name, without that end entry.
template <std::size_t N>
constexpr std::size_t named_entries(const param_op_entry (&table)[N]) {
    std::size_t count = 0;
    while (count < N && table[count].name != nullptr) ++count;
    return count;
}

// Both tables as one, ended by a null name.
constexpr auto item_operations = [] {
    constexpr std::size_t own = std::size(own_item_operations);
    constexpr std::size_t options = named_entries(CONVERSION_OPTION_OPERATIONS);
    std::array<param_op_entry, own + options + 1> table{};
    for (std::size_t k = 0; k < own; ++k) table[k] = own_item_operations[k];
    for (std::size_t k = 0; k < options; ++k) table[own + k] = CONVERSION_OPTION_OPERATIONS[k];
    table[own + options] = {nullptr, {}};
    return table;
}();

constexpr param_op_entry table_operations[] = {
    {"input_title_update", param_operation(input_title_update)},
    {nullptr, {}},
};

std::int32_t operation_by_name(const param_op_entry* table, const char* name,
                               param_operation* out) {
    *out = {};
    std::int32_t entries = 0;
    for (const param_op_entry* entry = table; entry->name != nullptr; ++entry, ++entries) {
        if (name != nullptr && std::strcmp(entry->name, name) == 0) {
            *out = entry->op;
            return 1;
        }
    }
    return entries;
}

}  // namespace

void exporter_init() {
    std::free(exporter_state.log_name);
    exporter_state = ExporterState{};
}

// ======== Short codes, flags ====================================================================
std::int32_t exporter_short_code2(char** out) {
    return short_code(SHORT_CODE2, out);
}
std::int32_t exporter_short_code3(char** out) {
    return short_code(SHORT_CODE3, out);
}

std::int32_t exporter_quit_get() {
    return exporter_state.quit;
}
void exporter_quit_set(std::int32_t value) {
    exporter_state.quit = value;
}
std::int32_t exporter_run_requested_get() {
    return exporter_state.run_requested;
}
void exporter_run_requested_set(std::int32_t value) {
    exporter_state.run_requested = value;
}
const char* exporter_log_name() {
    return exporter_state.log_name;
}

// ======== The command line ======================================================================
std::int32_t exporter_arg_message(const char* program_name, std::int32_t kind, const char* text) {
    if (kind == 1) {
        if (exporter_state.header_pending) {
            std::fprintf(stderr, ARG_HEADER, program_name ? program_name : "");
            exporter_state.header_pending = 0;
        }
        std::fprintf(stderr, ARG_LINE, text ? text : "");
        return exporter_state.arg_status;
    }
    if (exporter_state.header_pending) return exporter_state.arg_status;
    usage_print(program_name);
    exporter_state.arg_status = 1;
    return exporter_state.arg_status;
}

std::int32_t exporter_parse_args(const char* program_name, std::int32_t argc, char** argv,
                                 std::int32_t* interactive, std::int32_t* run_mode,
                                 char** parameter_text, char** positional) {
    *interactive = 1;
    *run_mode = 0;
    *parameter_text = nullptr;
    *positional = nullptr;
    program_args_keep(argc, argv);
    bool extra_positional_reported = false;
    for (std::int32_t k = 1; k < argc; ++k) {
        const char* argument = argv[k] ? argv[k] : "";
        if (argument[0] == '\0' || argument[1] != '=') {
            // No input pattern begins with "-"; "-h" and "--help" are answered before the run.
            if (argument[0] == '-') {
                reject(program_name, ARG_DASH, argument);
                continue;
            }
            if (*positional == nullptr) {
                *positional = text_copy(argument);
                *interactive = 0;
            } else if (!extra_positional_reported) {
                reject(program_name, ARG_EXTRA_POSITIONAL, argument);
                extra_positional_reported = true;
            }
            continue;
        }
        const char letter = static_cast<char>(
            argument[0] >= 'a' && argument[0] <= 'z' ? argument[0] - 'a' + 'A' : argument[0]);
        const char* value = argument + 2;
        if (value[0] == '\0') {
            reject(program_name, ARG_EMPTY_VALUE, argument);
            continue;
        }
        switch (letter) {
            case 'D':
                *interactive = 0;
                if (*parameter_text == nullptr)
                    *parameter_text = text_copy(value);
                else
                    reject(program_name, ARG_SECOND_D, argument);
                break;
            case 'M': {
                *interactive = 0;
                const std::int32_t mode = run_mode_of(value);
                if (mode != 0)
                    *run_mode = mode;
                else
                    reject_mode(program_name, value);
                break;
            }
            case 'P':
                reject(program_name, ARG_OPTION_P, argument);
                break;
            case 'U':
                reject(program_name, ARG_OPTION_U, argument);
                break;
            default:
                reject(program_name, ARG_UNKNOWN, argument);
                break;
        }
    }
    // The input argument is a file, a directory or a pattern of model files: what it names, or
    // the directory of its pattern, must exist.
    if (*positional != nullptr && !input_argument_exists(*positional)) {
        std::error_code why;
        (void)std::filesystem::symlink_status(*positional, why);
        if (why && why != std::errc::no_such_file_or_directory) {
            char line[1024];
            std::snprintf(line, sizeof line, ARG_INPUT_REASON, why.message().c_str(), *positional);
            exporter_arg_message(program_name, 1, line);
        } else {
            reject(program_name, ARG_NO_INPUT, *positional);
        }
    }
    const std::int32_t status = exporter_arg_message(program_name, 0, USAGE_FINAL);
    // Without arguments the menu runs, which reads keys from a terminal: without one it would
    // find the end of its input at once.
    if (status != 0 || *interactive != 1 || platform_console_is_terminal()) return status;
    std::fprintf(stderr, MENU_NEEDS_TERMINAL, program_name ? program_name : "");
    usage_print(program_name);
    exporter_state.arg_status = 1;
    return exporter_state.arg_status;
}

bool exporter_help(int argc, char** argv) {
    bool asked = false;
    for (int k = 1; k < argc && !asked; ++k) asked = argv[k] != nullptr && help_argument(argv[k]);
    if (!asked) return false;
    const std::string program_name = std::string(SHORT_CODE2) + SHORT_CODE3;
    usage_print_to(stdout, program_name.c_str());
    return true;
}

// ======== Start, run, finish ====================================================================
std::int32_t exporter_startup() {
    exporter_input_list_clear();
    char* value = nullptr;
    const std::int32_t found = setting_value_get(STARTUP_SETTING, &value);
    if (found == 0 || value == nullptr || std::strstr(value, STARTUP_TEXT) == nullptr) {
        std::fputs(STARTUP_LINE, stdout);
        std::fflush(stdout);
        const std::int32_t three = 3;
        exporter_outside_start(&three);
    }
    std::free(value);
    return char_table_file_read();
}

std::int32_t exporter_startup_check() {
    return 0;
}
std::int32_t exporter_finish_check() {
    return 0;
}
std::int32_t exporter_finish() {
    return 0;
}

std::int32_t exporter_run(std::int32_t run_mode) {
    exporter_state.quit = 0;
    // 1 while the last run was a command-file run that failed; the failed inputs of a
    // conversion are counted by exporter_inputs_failed.
    std::int32_t result = 0;
    for (;;) {
        if (exporter_interactive_get() == 1) {
            exporter_state.run_requested = 0;
            exporter_menu_active_set(1);
            // The menu's answer reaches the loop through the run flags that its actions set.
            (void)exporter_params_apply(PARAM_CODE_MENU_RUN, param_root_table(), nullptr);
        } else {
            exporter_state.run_requested = 1;
        }
        exporter_menu_active_set(0);
        if (exporter_state.run_requested) {
            std::int32_t kind = 0;
            void* value = nullptr;
            const std::int32_t looked_up =
                param_lookup(param_root_table(), PARAM_RUN_MODE, &kind, &value);
            if (looked_up != 0) return looked_up;
            // Kinds 3 and 5 both keep their integer first: the value, the chosen index.
            const std::int32_t parameter_mode = *static_cast<const std::int32_t*>(value);
            if ((parameter_mode == 1 || run_mode == RUN_MODE_COMMAND_FILE) &&
                run_mode != RUN_MODE_CONVERT) {
                result = exporter_write_command_file(param_root_table());
            } else {
                (void)exporter_process_inputs();
                result = 0;
            }
            exporter_state.run_requested = 0;
        }
        if (exporter_state.quit || exporter_interactive_get() != 1) return result;
    }
}

// ======== Menu actions ==========================================================================
std::int32_t menu_action_quit(std::int32_t action) {
    if (action == -28) {
        exporter_state.quit = 0;
        return -5;
    }
    exporter_state.quit = 1;
    return PARAM_CODE_END_MENU;
}

std::int32_t menu_action_run(std::int32_t action) {
    if (action == -28) {
        exporter_state.run_requested = 0;
        return -5;
    }
    exporter_state.run_requested = 1;
    return PARAM_CODE_END_MENU;
}

std::int32_t menu_action_log_file(std::int32_t action) {
    const char* name = file_name_parameter(PARAM_LOG_FILE);
    if (name == nullptr || name[0] == '\0') return action;
    if (exporter_state.log_name != nullptr && std::strcmp(name, exporter_state.log_name) == 0)
        return action;
    if (action != -28) {
        exporter_message(MESSAGE_LOGGING_TO, 0, name);
        std::FILE* file = std::fopen(name, "w");
        if (file == nullptr) {
            exporter_message(MESSAGE_LOG_NOT_OPENED, 0, name, std::strerror(errno));
            return action;
        }
        log_file_take(file, name);
    }
    std::free(exporter_state.log_name);
    exporter_state.log_name = text_copy(name);
    return action;
}

std::int32_t menu_action_output_mask(std::int32_t action) {
    return mask_action(action, PARAM_OUTPUT_MASK, ui_class_output());
}

std::int32_t menu_action_log_mask(std::int32_t action) {
    return mask_action(action, PARAM_LOG_MASK, ui_class_log());
}

std::int32_t menu_action_settings_load(std::int32_t action) {
    if (skipped_action(action)) return action;
    const char* name = file_name_parameter(PARAM_SETTINGS_FILE);
    if (name == nullptr) return action;
    // Both report what they refuse; a file that cannot be read changes nothing.
    if (param_text_file_read(settings_list(), name, 1) == 0)
        (void)settings_apply(settings_list(), param_root_table());
    return action;
}

std::int32_t menu_action_settings_save(std::int32_t action) {
    if (skipped_action(action)) return action;
    const char* name = file_name_parameter(PARAM_SETTINGS_FILE);
    if (name == nullptr) return action;
    setting_pair_list collected = nullptr;
    settings_from_table(&collected, param_root_table());
    param_text_file_write(collected, name);
    setting_pair_list_free(&collected);
    return action;
}

std::int32_t menu_action_ranges_remove(std::int32_t action) {
    return ranges_action(action, false);
}
std::int32_t menu_action_ranges_add(std::int32_t action) {
    return ranges_action(action, true);
}

// ======== Operation names =======================================================================
const param_op_entry* exporter_item_operations() {
    return item_operations.data();
}
const param_op_entry* exporter_table_operations() {
    return table_operations;
}

std::int32_t param_item_callback_by_name(const char* name, param_operation* out) {
    return operation_by_name(item_operations.data(), name, out);
}

std::int32_t param_table_callback_by_name(const char* name, param_operation* out) {
    return operation_by_name(table_operations, name, out);
}

void exporter_links_install() {
    static constexpr conversion_calls calls = {
        entity_convert,      converter_dispatch,    entity_convert_post,   neutral_link_pair,
        exporter_main_model, conversion_edge_count, exporter_model_missing};
    static constexpr message_sink sink = {exporter_message_args, message_lines_find};
    conversion_calls_install(&calls);
    param_operation_resolver_install(exporter_operation_resolve);
    message_sink_install(&sink);
}

void exporter_operation_resolve(const char* name, param_operation* out) {
    param_item_callback_by_name(name, out);
    if (out->empty()) param_table_callback_by_name(name, out);
    if (out->empty()) converter_op_name_lookup(name, out);
}
