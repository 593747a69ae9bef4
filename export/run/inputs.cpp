// Input collection, output titles and the command-file run.
//
// A command-file run writes three files named from the current directory, a time stamp and the
// process id (two runs started within one second get names of their own), each created
// exclusively (never over an existing file or link):
//   mddxf_<stamp>_<pid>.par  the parameters, name=value lines (defaults_file.h)
//   mddxf_<stamp>_<pid>.sh   the command: a shell line, then the program and its arguments,
//                            every path in single quotes, so that a user can run it again
//   mddxf_<stamp>_<pid>.out  what the started program prints
// A run whose files cannot be written, or whose program cannot be started, fails.
// The program itself is started directly with an argument vector (platform/process.h); no shell
// ever reads a path, so no directory name can change what runs.
#include "export/run/inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/param_names.h"
#include "export/params/xutil.h"
#include "export/run/exporter.h"
#include "platform/dirsearch.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

namespace {

constexpr std::size_t DIRECTORY_MAX = 257;  // longer current directories count as unusable
constexpr const char* SEPARATOR = "/";
// The first %s takes the directory with its separator, or nothing, and the second the stamp with
// the process id. The order must stay parameter file, command file, output file, since
// exporter_write_command_file fills command_run_names by these indexes.
constexpr const char* NAME_FORMATS[3] = {"%smddxf_%s.par", "%smddxf_%s.sh", "%smddxf_%s.out"};
constexpr const char* COMMAND_FIRST_LINE = "#!/bin/sh\n";
constexpr const char* MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* DATE_FORMAT = "%d %s %d";
constexpr const char* TIME_FORMAT = "%d:%02d:%02d %s";
constexpr const char* DAY_HALVES[2] = {"am", "pm"};

// The titles run parallel to the choices of PARAM_INPUT_SELECT: index k means the same file in
// both. The selected list holds copies of its own, so it has to be rebuilt after the choices or
// titles change. A null pointer stands for an empty list.
struct InputsState {
    char** titles = nullptr;        // one per collected file, null-terminated
    char** selected = nullptr;      // titles of the selected files, in selection order
#ifdef MDDXF_TEST_HOOKS
    const char* program = nullptr;  // the program a command-file run starts
#endif
};
constinit InputsState inputs_state;

// The current directory followed by the separator; empty when it cannot be had or is too long.
std::string current_directory() {
    // A length of exactly DIRECTORY_MAX still passes. An empty result does not stop the callers:
    // the names they build are then relative, which leads to the same directory.
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr || std::strlen(buffer) > DIRECTORY_MAX) return "";
    std::string directory = buffer;
    // The root directory already ends in "/" and must not get a second one.
    if (directory.empty() || directory.back() != '/') directory += SEPARATOR;
    return directory;
}

// Position after the last "\" or "/" (0 when there is none).
std::size_t file_part_start(const std::string& path) {
    // Both separators count, so "a/b\c.mdl" gives 4. The result also works as a length: substr(0,
    // result) is the directory with its separator.
    const std::size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? 0 : last + 1;
}

// Callers cast the value to the structure that belongs to the kind they ask for. The checks on
// kind and value make that cast valid, so a parameter of another kind is treated like a missing
// one.
param_item* root_item(const char* name, std::int32_t kind) {
    param_item* item = param_item_find(param_root_table(), name);
    return item != nullptr && item->kind == kind && item->value != nullptr ? item : nullptr;
}

bool extension_accepted(const std::string& file_pattern) {
    // The last dot decides, and this looks at the pattern rather than at the files found: "part*"
    // has no dot and is refused even when it matches suitable files.
    const std::size_t dot = file_pattern.rfind('.');
    return dot != std::string::npos &&
           text_compare_nocase(file_pattern.c_str() + dot + 1, INPUT_EXTENSION) == 0;
}

// The pointer is reset so that a second call, or a later append, starts from an empty list.
void free_list(char*** list) {
    if (*list != nullptr) text_list_free(list);
    *list = nullptr;
}

// Writes all of text to the descriptor; false when any write fails.
bool write_all(int fd, const std::string& text) {
    // write may take just part of the text, so the loop goes on from what is done. A call
    // interrupted by a signal is repeated, while a write of zero bytes counts as a failure, since
    // repeating it might never end.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// O_EXCL makes the open fail when the name is already there, and O_CLOEXEC keeps the descriptor
// from being inherited across an exec by accident. The mode is still narrowed by the process's
// umask.
int create_exclusive(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// A path in single quotes for a POSIX shell: every quote inside becomes '\''.
std::string shell_quoted(const char* text) {
    // Nothing can be escaped inside single quotes, so a quote has to close the string, add an
    // escaped quote and open the string again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\'')
            quoted += "'\\''";
        else
            quoted += *c;
    }
    return quoted + "'";
}

// Writes the settings of the tree into a new file; false (message 32625) when it cannot.
bool parameter_file_write(param_table* table, const char* path) {
    setting_pair_list settings = nullptr;
    settings_from_table(&settings, table);
    std::string text;
    // The list ends with a null entry and may itself be null; the file is then created empty.
    for (setting_pair** at = settings; at != nullptr && *at != nullptr; ++at) {
        text += (*at)->name;
        text += '=';
        text += (*at)->value;
        text += '\n';
    }
    setting_pair_list_free(&settings);
    const int fd = create_exclusive(path, 0644);
    bool written = fd >= 0 && write_all(fd, text);
    // Some file systems report a failed write just at close, so the close result counts as well.
    if (fd >= 0 && close(fd) != 0) written = false;
    if (!written) exporter_message(MESSAGE_PARAMETER_FILE_NOT_WRITTEN, 0, path);
    return written;
}

// The run mode the started program takes: a direct conversion, never another command file.
const char* direct_mode_argument() {
    // A parameter file may itself ask for a command-file run. M= overrides it, which keeps the
    // started program from writing and starting another command file in turn. The string is
    // static, so the returned pointer stays valid inside an argument vector.
    static const std::string argument = std::string("M=") + RUN_MODE_WORDS[2];
    return argument.c_str();
}

}  // namespace

// ======== Lists =================================================================================
char** exporter_input_titles() {
    // The list stays owned here; the pointer is good until the next collection or release.
    return inputs_state.titles;
}
char** exporter_input_list() {
    return inputs_state.selected;
}
void exporter_input_list_clear() {
    // The titles are kept, so menu_action_inputs_apply can build the selection again.
    free_list(&inputs_state.selected);
}
void exporter_input_list_release() {
    free_list(&inputs_state.selected);
    free_list(&inputs_state.titles);
}

// ======== Titles ================================================================================
char* dxf_file_title(const char* name) {
    // The result is a heap copy that the caller frees. " Main Part-2" becomes "main_part2" and
    // then gets TITLE_SUFFIX; with a limit of 8 it is cut to "main_par" and gets TITLE_CUT_SUFFIX
    // instead, so the limit does not include the suffix.
    std::int32_t length_limit = TITLE_LENGTH_DEFAULT;
    std::int32_t configured = 0;
    if (param_get_int(PARAM_TITLE_LENGTH, &configured) == 0) length_limit = configured;
    std::string title;
    bool blank_pending = false;
    for (const char* c = name ? name : ""; *c != '\0'; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        const bool digit = ch >= '0' && ch <= '9';
        if (ch == ' ') {
            // The underscore is not written yet but waits for the next character that is kept. A
            // run of blanks thus gives one underscore, and blanks at the end give none.
            blank_pending = !title.empty();  // leading blanks are dropped
            continue;
        }
        // Other characters vanish without clearing the waiting blank, so "a -b" still gives "a_b".
        // Bytes outside ASCII are dropped here too.
        if (!letter && !digit && ch != '_') continue;
        if (blank_pending) title += '_';
        blank_pending = false;
        title += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    }
    if (title.empty()) return text_copy(TITLE_EMPTY);
    // A negative limit switches the cut off. The sign has to be tested before the conversion to an
    // unsigned type, which would turn it into a huge number.
    if (length_limit >= 0 && title.size() > static_cast<std::size_t>(length_limit)) {
        title.resize(static_cast<std::size_t>(length_limit));
        title += TITLE_CUT_SUFFIX;
    } else {
        title += TITLE_SUFFIX;
    }
    return text_copy(title.c_str());
}

std::int32_t input_title_update(std::int32_t /*action*/, void* cell) {
    char** out = static_cast<char**>(cell);
    char* value = param_get_string(param_root_table(), PARAM_ROW_VALUE);
    std::string name = value ? value : "";
    std::free(value);
    const std::size_t file_start = file_part_start(name);
    // Starting at the file part leaves dots in directory names alone: for "v1.2/part.mdl" the
    // search begins at 5 and cuts the name to "v1.2/part".
    const std::size_t dot = name.find('.', file_start);
    if (dot != std::string::npos) name.resize(dot);
    const std::string directory = name.substr(0, file_start);
    char* title = dxf_file_title(name.c_str() + file_start);
    // Just the file part is turned into a title; the directory goes back in front unchanged.
    if (out != nullptr) *out = text_copy((directory + (title ? title : "")).c_str());
    std::free(title);
    return -3;
}

// ======== Collection ============================================================================
bool input_argument_exists(const char* pattern) {
    // Blanks at the end are cut as in exporter_collect_inputs, so both look for the same name. An
    // empty argument is accepted because the collection puts its default pattern in its place.
    std::string text = pattern != nullptr ? pattern : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() || plat_find_pattern_exists(text.c_str());
}

std::int32_t exporter_collect_inputs(std::int32_t action) {
    char* pattern_value = param_get_string(param_root_table(), PARAM_INPUT_NAME);
    std::string pattern = pattern_value ? pattern_value : "";
    std::free(pattern_value);
    // A pattern without a separator is tied to the current directory, so the collected paths carry
    // it and the title code can split them. One that names a directory, even a relative one, is
    // left as given.
    if (pattern.empty())
        pattern = current_directory() + INPUT_DEFAULT_PATTERN;
    else if (pattern.find_first_of("\\/") == std::string::npos)
        pattern = current_directory() + pattern;
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    // The completed pattern goes back into the parameter, replacing what the user typed.
    if (param_item* item = root_item(PARAM_INPUT_NAME, PARAM_KIND_TEXT)) {
        auto* text = static_cast<param_text_value*>(item->value);
        std::free(text->text);
        text->text = text_copy(pattern.c_str());
    }

    const std::size_t file_start = file_part_start(pattern);
    const std::string directory = pattern.substr(0, file_start);
    const std::string file_pattern = pattern.substr(file_start);
    char** paths = nullptr;
    plat_find_entry entry{};
    plat_find* search = plat_find_first(pattern.c_str(), /*case_blind=*/true, &entry);
    if (search != nullptr) {
        // The extension is examined after a match, so a pattern that finds nothing gives no
        // message here, whatever its extension.
        if (!extension_accepted(file_pattern)) {
            exporter_message_alt(20000, 1);
        } else {
            do {
                // The search reports bare file names, so the directory part of the pattern is put
                // in front; directories that match are left out.
                if (!entry.is_directory) text_list_append(&paths, (directory + entry.name).c_str());
            } while (plat_find_next(search, &entry));
        }
        plat_find_close(search);
    }
    const std::int32_t count = text_list_count(paths);

    if (param_item* item = root_item(PARAM_INPUT_SELECT, PARAM_KIND_MULTI)) {
        auto* select = static_cast<param_multi_value*>(item->value);
        // The parameter takes over the new list. paths is then set to null, or the free_list near
        // the end would release entries still in use; without the parameter, that same call frees
        // the unused list.
        if (select->choices != nullptr) text_list_free(&select->choices);
        select->choices = paths;
        paths = nullptr;
        // Every file found starts out selected, with one extra element for the -1 that ends the
        // list: three files give 0, 1, 2, -1. If the allocation fails the old selection stays, and
        // menu_action_inputs_apply skips indexes beyond the new choices.
        auto* chosen = static_cast<std::int32_t*>(
            std::malloc(sizeof(std::int32_t) * static_cast<std::size_t>(count + 1)));
        if (chosen != nullptr) {
            for (std::int32_t k = 0; k < count; ++k) chosen[k] = k;
            chosen[count] = -1;
            std::free(select->chosen);
            select->chosen = chosen;
        }
        // The titles follow the choices now held by the parameter.
        free_list(&inputs_state.titles);
        for (std::int32_t k = 0; k < count; ++k) {
            std::string file = select->choices[k];
            const std::size_t start = file_part_start(file);
            if (start < file.size()) file = file.substr(start);
            // Just the last extension is removed, so "a.b.mdl" leaves "a.b", which becomes the
            // title "ab" plus its suffix.
            const std::size_t dot = file.rfind('.');
            if (dot != std::string::npos) file.resize(dot);
            char* title = dxf_file_title(file.c_str());
            // An entry is added even when there is no title, because leaving one out would shift
            // the later titles away from their choices.
            text_list_append(&inputs_state.titles, title ? title : "");
            std::free(title);
        }
    }
    free_list(&paths);
    // The selected titles and the output rows still describe the previous files until this call
    // rebuilds them.
    menu_action_inputs_apply(-28);
    return action;
}

std::int32_t menu_action_inputs_apply(std::int32_t action) {
    // Rebuilds the selection and the output rows from the chosen indexes, in the order of
    // choosing: with titles a, b, c and chosen 2, 0, -1 both the selection and the row values
    // become c, a. Names entered in the rows are replaced, so input_selection_rename has to carry
    // them into the titles beforehand.
    free_list(&inputs_state.selected);
    char** row_names = nullptr;
    char** row_values = nullptr;
    param_item* select_item = root_item(PARAM_INPUT_SELECT, PARAM_KIND_MULTI);
    const std::int32_t titles = text_list_count(inputs_state.titles);
    if (select_item != nullptr) {
        const auto* select = static_cast<const param_multi_value*>(select_item->value);
        const std::int32_t choices = text_list_count(select->choices);
        for (const std::int32_t* k = select->chosen; k != nullptr && *k >= 0; ++k) {
            // The chosen indexes can be older than the present choices, and one past the end would
            // read outside the list.
            if (*k >= choices) continue;
            const char* title = *k < titles ? inputs_state.titles[*k] : "";
            text_list_append(&inputs_state.selected, title);
            // The title is appended twice because the two lists are freed independently; each
            // append makes its own copy.
            text_list_append(&row_values, title);
            text_list_append(&row_names, select->choices[*k]);
        }
    }
    if (param_item* records_item = root_item(PARAM_OUTPUT_NAMES, PARAM_KIND_RECORDS)) {
        auto* records = static_cast<param_records_value*>(records_item->value);
        free_list(&records->row_names);
        free_list(&records->row_values);
        // The record parameter now owns both lists. If it is missing, they are freed in the other
        // branch instead.
        records->row_names = row_names;
        records->row_values = row_values;
    } else {
        free_list(&row_names);
        free_list(&row_values);
    }
    return action;
}

std::int32_t input_selection_rename(std::int32_t action) {
    // Carries names edited in the output rows back into the titles. Chosen indexes and rows are
    // walked side by side: with chosen 2, 0, -1 and rows p, q, title 2 becomes p and title 0
    // becomes q. The selected list keeps its old texts until menu_action_inputs_apply runs again.
    if (text_list_count(inputs_state.selected) == 0) return action;
    param_item* select_item = root_item(PARAM_INPUT_SELECT, PARAM_KIND_MULTI);
    param_item* records_item = root_item(PARAM_OUTPUT_NAMES, PARAM_KIND_RECORDS);
    if (select_item == nullptr || records_item == nullptr) return action;
    const auto* select = static_cast<const param_multi_value*>(select_item->value);
    char** rows = static_cast<param_records_value*>(records_item->value)->row_values;
    const std::int32_t row_count = text_list_count(rows);
    const std::int32_t titles = text_list_count(inputs_state.titles);
    std::int32_t row = 0;
    for (const std::int32_t* k = select->chosen; k != nullptr && *k >= 0 && row < row_count;
         ++k, ++row) {
        if (*k >= titles || rows[row] == nullptr) continue;
        std::free(inputs_state.titles[*k]);
        inputs_state.titles[*k] = text_copy(rows[row]);
    }
    return action;
}

// ======== Date and time =========================================================================
void date_time_text_at(const std::tm& when, char* date_text, char* time_text) {
    // Either pointer may be null when that text is not wanted; a buffer that is given must hold
    // DATE_TIME_TEXT_SIZE bytes.
    if (date_text != nullptr) {
        // A month outside 0 to 11 would read past the name table, so it is shown as the first
        // month.
        const int month = when.tm_mon >= 0 && when.tm_mon < 12 ? when.tm_mon : 0;
        std::snprintf(date_text, DATE_TIME_TEXT_SIZE, DATE_FORMAT, when.tm_mday, MONTH_NAMES[month],
                      when.tm_year + 1900);
    }
    if (time_text != nullptr) {
        // On a twelve-hour clock both midnight and noon read 12: hour 0 gives "12 ... am", hour 12
        // gives "12 ... pm", and 13:05:09 becomes "1:05:09 pm".
        const int hour = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
        std::snprintf(time_text, DATE_TIME_TEXT_SIZE, TIME_FORMAT, hour, when.tm_min, when.tm_sec,
                      DAY_HALVES[when.tm_hour >= 12 ? 1 : 0]);
    }
}

void date_time_text(char* date_text, char* time_text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local structure, unlike localtime, whose shared result another call
    // could overwrite.
    localtime_r(&now, &local);
    date_time_text_at(local, date_text, time_text);
}

// ======== The command-file run ==================================================================
#ifdef MDDXF_TEST_HOOKS
void command_program_set(const char* path) {
    // The pointer is kept without a copy, so the text must live as long as it is set; null returns
    // to the program's own path.
    inputs_state.program = path;
}
#endif

// Returns 0 or an errno value. The file is created executable, and exec lets the program take the
// shell's place, so no shell waits behind it. Error output is redirected after the standard output
// and so ends up in the same file.
std::int32_t command_file_write(const char* path, const char* program,
                                const command_run_names& names) {
    const int fd = create_exclusive(path, 0755);
    if (fd < 0) return errno;
    const std::string text =
        std::string(COMMAND_FIRST_LINE) + "exec " + shell_quoted(program) + " \\\n    " +
        shell_quoted((std::string("D=") + names.parameter_file).c_str()) + " " +
        shell_quoted(direct_mode_argument()) + " >" + shell_quoted(names.output_file) + " 2>&1\n";
    // A write of zero bytes fails without setting errno; EIO then keeps the failure from being
    // returned as 0.
    std::int32_t status = write_all(fd, text) ? 0 : (errno != 0 ? errno : EIO);
    // An earlier write error is kept, as it is closer to the cause than a failed close.
    if (close(fd) != 0 && status == 0) status = errno;
    return status;
}

// Writes the parameter file, then the command file, then creates the output file and starts the
// program; a failure ends the sequence, so nothing is started without its files. 0 means that the
// program was started, not that it has finished or succeeded.
std::int32_t exporter_write_command_file(param_table* table) {
    char* raw_stamp = nullptr;
    date_time_heap_text(&raw_stamp);
    std::string stamp = raw_stamp ? text_make_identifier(raw_stamp) : "";
    std::free(raw_stamp);
    stamp += '_';
    stamp += std::to_string(getpid());
    const std::string directory = current_directory();
    // One size serves the three names. The first format is as long as the longest of them, and its
    // two %s, replaced by the texts counted separately, together with the extra 6 leave room for
    // the closing null.
    const std::size_t size = directory.size() + stamp.size() + std::strlen(NAME_FORMATS[0]) + 6;
    char* names[3] = {};
    for (std::int32_t k = 0; k < 3; ++k) {
        names[k] = static_cast<char*>(std::malloc(size));
        if (names[k] != nullptr)
            std::snprintf(names[k], size, NAME_FORMATS[k], directory.c_str(), stamp.c_str());
    }
    // The structure borrows the three buffers; they are freed at the end, after the last message
    // and the start have used them.
    const command_run_names run{names[0], names[1], names[2]};
    bool started = false;
    if (run.parameter_file && run.command_file && run.output_file) {
        exporter_message(MESSAGE_WRITING_PARAMETER_FILE, 0, run.parameter_file);
        if (parameter_file_write(table, run.parameter_file)) {
            char program[4096];
            // This stays null unless a test has set a program. The path of the running program is
            // then used, so the command starts this same executable, with program_name_text() as
            // the fallback when the path cannot be had.
            const char* chosen = nullptr;
#ifdef MDDXF_TEST_HOOKS
            chosen = inputs_state.program;
#endif
            if (chosen != nullptr)
                std::snprintf(program, sizeof program, "%s", chosen);
            else if (!plat_module_file_name(program, sizeof program))
                std::snprintf(program, sizeof program, "%s", program_name_text());
            exporter_message(MESSAGE_WRITING_COMMAND_FILE, 0, run.command_file);
            if (command_file_write(run.command_file, program, run) != 0) {
                exporter_message(MESSAGE_COMMAND_FILE_NOT_CREATED, 1, run.command_file);
            } else {
                exporter_message(MESSAGE_STARTING_COMMAND_FILE, 0, run.command_file);
                const std::string parameter_argument = std::string("D=") + run.parameter_file;
                // The argument is passed without quotes here: they belong to the shell syntax of
                // the command file and would become part of the file name.
                const char* argv[] = {program, parameter_argument.c_str(), direct_mode_argument(),
                                      nullptr};
                const int output = create_exclusive(run.output_file, 0644);
                // The output file must exist before the start, because the program receives its
                // descriptor. If it could not be created, the start is not attempted.
                started = output >= 0 && plat_process_start_detached(argv, output) == 0;
                if (!started)
                    exporter_message(MESSAGE_COMMAND_FILE_NOT_CREATED, 1, run.command_file);
                // This process has no more use for its descriptor once the start has been tried,
                // whether or not it worked.
                if (output >= 0) close(output);
            }
        }
    }
    for (char* name : names) std::free(name);
    return started ? 0 : 1;
}
