// Child programs and device files: the argument list, starting and waiting, the message and
// result files in the family's private directory, the two command runs and the conversion of
// device files by the conversion program.
#include "runtime/child.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/pipes.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_inner.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "services/system/osfile.h"

using namespace fileunit_inner;

namespace {
// One started child program, on a list whose newest entry comes first (heap pool 1).
struct child_record {
    std::int32_t process_id;
    std::int32_t exit_status;  // once finished
    std::int32_t running;      // 1 running, 0 finished
    child_record* next;
};

// One open device-file unit.
struct device_record {
    std::int32_t unit;    // -1: the entry is free
    std::int32_t mode;    // the device mode (modulo 1000)
    std::int32_t native;  // 1: written natively and converted at close; 0: reads a native copy
};

struct ChildState {
    char args[CHILD_ARG_SLOTS][CHILD_ARG_SIZE + 1] = {};  // slot 0 the program's path
    std::int32_t next_arg = 1;                            // the next slot to fill
    bool first_arg = true;                                // the next argument is the first one
    child_record* children = nullptr;
    device_record devices[FILE_UNIT_COUNT] = {};  // in use while unit >= 0; newest last
    std::int32_t device_count = 0;
    char files_directory[PATH_MAX] = {};  // the private directory, once known
    bool directory_made = false;          // made here: removed at the end of the run
};

constexpr const char* PROGRAMS_VARIABLE = "MDDXF_PROGRAMS";
constexpr const char* TOOLS_VARIABLE = "MDDXF_TOOLS";
constexpr const char* CHILD_PROGRAM_VARIABLE = "MDDXF_CHILD_PROGRAM";
constexpr const char* START_DIRECTORY_VARIABLE = "MDDXF_START_DIR";
constexpr const char* DEVICE_OPEN_VARIABLE = "MDDXF_DEVICE_FORMAT";
constexpr const char* DEVICE_CLOSE_VARIABLE = "MDDXF_DEVICE_FORMAT_OUT";
constexpr const char* FILES_VARIABLE = "MDDXF_CHILD_FILES";
constexpr const char* PROGRAMS_DEFAULT = "/usr/local/bin";
constexpr const char* TOOLS_DEFAULT = "/usr/libexec";
constexpr const char* START_DIRECTORY_DEFAULT = ".";
constexpr const char* CONVERSION_PROGRAM = "mddxfconv";
constexpr std::int32_t CONVERSION_RUN_MODE = 100 * CHILD_STYLE_WAIT + 1;
constexpr char OPTION_CHAR = '-';
constexpr std::int32_t MESSAGE_MODE = 80;   // the message file's type
constexpr std::int32_t RESULT_MODE = 5080;  // the same file read as a result
constexpr std::int32_t TEMPORARY_MODE = 0;  // a type without extension

// The device modes and their one-character conversion codes (a blank: none).
struct device_codes {
    std::int32_t mode;
    char reading;  // the conversion of a file read
    char closing;  // the conversion of a file written, at its close
};
constexpr device_codes DEVICE_CODES[] = {
    {21, 'a', 'A'}, {26, 'b', 'B'}, {86, 'c', 'C'}, {95, 'd', 'D'}, {97, 'e', ' '},
};
}  // namespace
static constinit ChildState child_state;

static counted_string counted(std::string_view text) {
    counted_string result{};
    counted_set(result, text);
    return result;
}

// ---- The argument list
// ---------------------------------------------------------------------------

void child_args_reset(std::int32_t* status) {
    for (auto& slot : child_state.args) slot[0] = '\0';
    child_state.next_arg = 1;
    child_state.first_arg = true;
    *status = 0;
}

// Puts the text into the next slot; the new next index, or -121 when it does not fit.
static std::int32_t arg_put(std::string_view prefix, std::string_view text) {
    if (child_state.next_arg >= CHILD_ARG_SLOTS ||
        prefix.size() + text.size() > static_cast<std::size_t>(CHILD_ARG_SIZE))
        return FILE_BAD_VALUE;
    char* slot = child_state.args[child_state.next_arg];
    std::memcpy(slot, prefix.data(), prefix.size());
    std::memcpy(slot + prefix.size(), text.data(), text.size());
    slot[prefix.size() + text.size()] = '\0';
    child_state.first_arg = false;
    return ++child_state.next_arg;
}

std::int32_t child_args_add(const std::int32_t* kind, const counted_string* text,
                            std::int32_t* status) {
    if (too_long(*text) || text->length + 2 > CHILD_ARG_SIZE) return *status = FILE_BAD_VALUE;
    const bool plain = child_state.first_arg || *kind == 1;
    const char option[] = {OPTION_CHAR, '\0'};
    return *status = arg_put(plain ? "" : option, counted_view(*text));
}

void child_args_add_pair(const counted_string* key, const counted_string* value,
                         std::int32_t* status) {
    if (too_long(*key) || too_long(*value) || key->length + value->length + 3 > CHILD_ARG_SIZE) {
        *status = FILE_BAD_VALUE;
        return;
    }
    std::string pair(1, OPTION_CHAR);
    pair += counted_view(*key);
    if (value->length > 0) {
        pair += '=';
        pair += counted_view(*value);
    }
    const std::int32_t next = arg_put("", pair);
    *status = next < 0 ? next : 0;
}

// ---- Paths
// ---------------------------------------------------------------------------------------

// An environment value of at most 132 characters, or the default; null when the value is longer
// (a path cut short would name another file).
static const char* setting(const char* variable, const char* fallback) {
    const char* value = env_get(variable);
    if (value == nullptr || value[0] == '\0') return fallback;
    return std::strlen(value) > static_cast<std::size_t>(CHILD_ARG_SIZE) ? nullptr : value;
}

void child_path(const std::int32_t* run_mode, const counted_string* program,
                const counted_string* directory, counted_string* path, std::int32_t* status) {
    const std::int32_t kind = *run_mode % 100;
    const std::int32_t style = *run_mode / 100;
    *status = FILE_BAD_VALUE;
    switch (kind) {
        case 1:
        case 2: {
            // The directory of the look-up: a detached program's is the argument or the start
            // directory, the others' the directory of programs of their kind.
            counted_string where{};
            if (style == CHILD_STYLE_DETACHED && directory->length > 0) {
                where = *directory;
            } else {
                const char* value = style == CHILD_STYLE_DETACHED
                                        ? setting(START_DIRECTORY_VARIABLE, START_DIRECTORY_DEFAULT)
                                        : setting(kind == 1 ? PROGRAMS_VARIABLE : TOOLS_VARIABLE,
                                                  kind == 1 ? PROGRAMS_DEFAULT : TOOLS_DEFAULT);
                if (value == nullptr) return;
                where = counted(value);
            }
            const std::int32_t mode = TEMPORARY_MODE;
            std::int32_t looked_up = 0;
            (void)file_op_1860(&where, &mode, program, path, &looked_up);
            // A program that is not there still gets its path: starting it reports the error.
            *status = looked_up == FILE_NOT_FOUND ? 0 : looked_up;
            return;
        }
        case 3:
            *path = *program;
            *status = 0;
            return;
        case 4:
            if (program->length + 2 > CHILD_ARG_SIZE) return;
            counted_set(*path, "./" + std::string(counted_view(*program)));
            *status = 0;
            return;
        case 5: {
            if (program->length > 0) {
                *path = *program;
                *status = 0;
                return;
            }
            char self[PATH_MAX];
            const char* named = setting(CHILD_PROGRAM_VARIABLE, "");
            if (named == nullptr) return;
            if (named[0] == '\0') {
                if (!plat_module_file_name(self, sizeof self)) return;
                named = self;
            }
            if (std::strlen(named) > static_cast<std::size_t>(CHILD_ARG_SIZE)) return;
            counted_set(*path, named);
            *status = 0;
            return;
        }
        default:
            return;
    }
}

// ---- Child records
// ---------------------------------------------------------------------------------

static child_record* child_find(std::int32_t process_id) {
    for (child_record* child = child_state.children; child != nullptr; child = child->next)
        if (child->process_id == process_id) return child;
    return nullptr;
}

static void child_enter(std::int32_t process_id, bool running, std::int32_t exit_status) {
    auto* child = static_cast<child_record*>(mem_calloc_pool1(1, sizeof(child_record)));
    if (child == nullptr) return;
    *child = {process_id, exit_status, running ? 1 : 0, child_state.children};
    child_state.children = child;
}

// Waits for one child program (block false: only looks): 0, or the system's error as the file
// layer maps it. A finished program keeps its exit status in the record.
static std::int32_t child_wait_one(child_record* child, bool block) {
    if (child->running == 0) return 0;
    bool ended = false;
    std::int32_t exit_status = 0;
    const std::int32_t error = plat_process_wait(child->process_id, block, &ended, &exit_status);
    if (error != 0) return os_errno_status(error);
    if (ended) {
        child->running = 0;
        child->exit_status = exit_status;
    }
    return 0;
}

void child_wait(const std::int32_t* process_id, std::int32_t* exit_out, std::int32_t* status) {
    *status = 0;
    if (*process_id < 0) {
        *status = CHILD_UNKNOWN;
        return;
    }
    if (*process_id > 0) {
        child_record* child = child_find(*process_id);
        if (child == nullptr) {
            *status = CHILD_UNKNOWN;
            return;
        }
        *status = child_wait_one(child, true);
        if (*status == 0) *exit_out = child->exit_status;
        return;
    }
    for (child_record* child = child_state.children; child != nullptr; child = child->next) {
        if (child->running == 0) continue;
        *status = child_wait_one(child, true);
        if (*status != 0) return;
        *exit_out = child->exit_status;
    }
}

void child_poll(const std::int32_t* process_id, std::int32_t* status) {
    if (*process_id < 0) {
        *status = CHILD_UNKNOWN;
        return;
    }
    std::int32_t still_running = 0;
    for (child_record* child = child_state.children; child != nullptr; child = child->next) {
        if (*process_id > 0 && child->process_id != *process_id) continue;
        const std::int32_t polled = child_wait_one(child, false);
        if (polled != 0) {
            *status = polled;
            return;
        }
        still_running += child->running;
        if (*process_id > 0) {
            *status = still_running;
            return;
        }
    }
    *status = *process_id > 0 ? CHILD_UNKNOWN : still_running;
}

void child_forget(const std::int32_t* process_id, std::int32_t* status) {
    *status = 0;
    for (child_record** link = &child_state.children; *link != nullptr; link = &(*link)->next) {
        child_record* child = *link;
        if (child->process_id != *process_id) continue;
        if (child->running != 0) {
            *status = CHILD_RUNNING;
            return;
        }
        *link = child->next;
        mem_free(child);
        return;
    }
}

void child_refused(const void*, std::int32_t* status) {
    *status = CHILD_RUNNING;
}

// ---- Running ------------------------------------------------------------------------------------

void child_run(const std::int32_t* run_mode, const counted_string* program,
               const counted_string* argument, std::int32_t* process_id, std::int32_t* exit_out,
               std::int32_t* status) {
    const std::int32_t kind = *run_mode % 100;
    const std::int32_t style = *run_mode / 100;
    if (*run_mode <= 0 || kind < 1 || kind > 5 || style > 2 || too_long(*program)) {
        *status = FILE_BAD_VALUE;
        return;
    }
    counted_string path{};
    child_path(run_mode, program, argument, &path, status);
    if (*status != 0) return;
    const std::string program_path(counted_view(path));
    std::memcpy(child_state.args[0], program_path.c_str(), program_path.size() + 1);

    const char* argv[CHILD_ARG_SLOTS + 1];
    std::int32_t count = 0;
    for (; count < child_state.next_arg; ++count) argv[count] = child_state.args[count];
    argv[count] = nullptr;
    std::fflush(nullptr);
    if (style == CHILD_STYLE_DETACHED) {
        // In a session of its own: the start is all that is waited for.
        const std::int32_t error = plat_process_start_detached(argv, -1);
        if (error != 0) {
            *status = os_errno_status(error);
            return;
        }
        *process_id = 0;
        *exit_out = 0;
        *status = 0;
        return;
    }
    std::int32_t started = 0;
    const std::int32_t error = plat_process_spawn(argv, &started);
    if (error != 0) {
        *status = os_errno_status(error);
        return;
    }
    child_enter(started, true, 0);
    *process_id = started;
    *exit_out = 0;
    *status = 0;
    if (style == CHILD_STYLE_NO_WAIT) return;
    child_wait(&started, exit_out, status);
}

// ---- The private directory of message and result files -----------------------------------------

// Removes what the family left in the directory made here, and the directory itself.
static void files_directory_remove() {
    if (!child_state.directory_made) return;
    std::error_code ignored;
    std::filesystem::remove_all(child_state.files_directory, ignored);
    child_state.directory_made = false;
}

// A directory that only this user can enter: the one handed down by the parent program when it
// is such a directory, else one made here (and named to the children in the environment).
static const char* files_directory() {
    if (child_state.files_directory[0] != '\0') return child_state.files_directory;
    const char* handed = std::getenv(FILES_VARIABLE);
    struct stat status {};
    if (handed != nullptr && std::strlen(handed) < sizeof child_state.files_directory &&
        lstat(handed, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
        (status.st_mode & 077) == 0) {
        std::strcpy(child_state.files_directory, handed);
        return child_state.files_directory;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp";
    pattern += "/mddxf-XXXXXX";
    if (pattern.size() >= sizeof child_state.files_directory || mkdtemp(pattern.data()) == nullptr)
        return nullptr;
    std::strcpy(child_state.files_directory, pattern.c_str());
    child_state.directory_made = true;
    setenv(FILES_VARIABLE, child_state.files_directory, 1);
    std::atexit(files_directory_remove);
    return child_state.files_directory;
}

// The name of the message file of a process, or false when there is no directory for it.
static bool message_file_name(std::int32_t process_id, counted_string* name) {
    const char* directory = files_directory();
    if (directory == nullptr) return false;
    const std::string path = std::string(directory) + "/mddxf" + std::to_string(process_id);
    if (path.size() > static_cast<std::size_t>(FILE_NAME_MAX)) return false;
    counted_set(*name, path);
    return true;
}

void process_id_get(std::int32_t* id, std::int32_t* status) {
    *id = static_cast<std::int32_t>(getpid());
    *status = 0;
}

void child_message_write(const counted_string* text, std::int32_t* status) {
    counted_string name{};
    std::int32_t id = 0;
    process_id_get(&id, status);
    if (!message_file_name(id, &name)) {
        *status = CHILD_MESSAGE_FAILED;
        return;
    }
    const std::int32_t access = 103, mode = MESSAGE_MODE;
    std::int32_t unit = 0;
    file_unit_open(&name, &access, &mode, &unit);
    if (unit < 0) {
        *status = unit;
        return;
    }
    std::int32_t written = 0;
    const bool failed = file_unit_write_counted(&unit, text, &written) < 0;
    // A message cut short is no message: the file goes.
    const std::int32_t dispose = failed ? 101 : 100;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    *status = failed || closed < 0 ? CHILD_MESSAGE_FAILED : 0;
}

void child_result_read(const std::int32_t* process_id, counted_string* text, std::int32_t* status) {
    child_record* child = child_find(*process_id);
    if (child == nullptr) {
        *status = CHILD_UNKNOWN;
        return;
    }
    // The text's length on entry is the most that is read.
    const std::int32_t maximum = text->length;
    text->length = 0;
    *status = child_wait_one(child, true);
    if (*status != 0 || child->running != 0) return;
    counted_string name{};
    if (!message_file_name(*process_id, &name)) {
        *status = CHILD_RESULT_FAILED;
        return;
    }
    const std::int32_t access = 101, mode = RESULT_MODE;
    std::int32_t unit = 0;
    file_unit_open(&name, &access, &mode, &unit);
    if (unit < 0) {
        *status = unit == FILE_NOT_FOUND ? 0 : CHILD_RESULT_FAILED;
        return;
    }
    text->length = maximum;
    std::int32_t read_status = 0;
    const bool failed = file_unit_read_counted_max(&unit, text, &read_status) < 0;
    const std::int32_t dispose = 100;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    std::int32_t removed = 0;
    (void)file_op_1510(&name, &mode, &removed);
    if (failed) text->length = 0;
    *status = failed ? CHILD_RESULT_FAILED : 0;
}

// ---- Command runs -------------------------------------------------------------------------------

void child_command_matches(const counted_string* text, std::int32_t* status) {
    *status = 1;
    const std::string wanted(counted_view(*text));
    const char* const argv[] = {"getent", "passwd", wanted.c_str(), nullptr};
    std::fflush(nullptr);
    FILE* output = plat_pipe_open(argv, "r");
    if (output == nullptr) return;
    char word[CHILD_ARG_SIZE + 1] = {};
    const bool read = std::fscanf(output, "%132s", word) == 1;
    (void)plat_pipe_close(output);
    if (read && std::strncmp(word, wanted.c_str(), wanted.size()) == 0) *status = 0;
}

void child_command_run(const counted_string* name, std::int32_t* status) {
    const std::string file(counted_view(*name));
    const char* const argv[] = {"touch", "--", file.c_str(), nullptr};
    std::fflush(nullptr);
    if (FILE* pipe = plat_pipe_open(argv, "r")) (void)plat_pipe_close(pipe);
    const std::int32_t mode = 0;
    (void)file_op_1500(name, &mode, status);
}

// ---- Device files
// ---------------------------------------------------------------------------------

static const device_codes* codes_of(std::int32_t mode) {
    for (const device_codes& codes : DEVICE_CODES)
        if (codes.mode == mode % 1000) return &codes;
    return nullptr;
}

// The machine format an environment variable names, and whether it is a foreign one; false too
// when the variable is unset.
static bool foreign_format(const char* variable, counted_string* value) {
    const char* text = env_get(variable);
    if (text == nullptr || text[0] == '\0' ||
        std::strlen(text) > static_cast<std::size_t>(COUNTED_STRING_CAPACITY))
        return false;
    counted_set(*value, text);
    std::int32_t index = 0, status = 0;
    machine_format_find(value, &index, &status);
    if (status != 0) index = 0;  // a name of no format counts as format 0
    return index != machine_format_native_index();
}

// The first three characters of the native format's name.
static counted_string native_format_name() {
    char name[MACHINE_FORMAT_NAME_SIZE] = {};
    const std::int32_t native = machine_format_native_index();
    machine_format_name(&native, name);
    counted_string result{};
    for (std::int32_t k = 0; k < 3 && name[k] != '\0'; ++k) result.text[result.length++] = name[k];
    return result;
}

// Adds the pair to the argument list; false when it does not fit.
static bool pair_add(std::string_view key, std::string_view value) {
    const counted_string k = counted(key), v = counted(value);
    std::int32_t status = 0;
    child_args_add_pair(&k, &v, &status);
    return status == 0;
}

// Runs the conversion program on the argument list and waits: 0, the failure of the start or
// the wait, or -96 when it ended with a failure.
static std::int32_t conversion_run() {
    const counted_string program = counted(CONVERSION_PROGRAM), none{};
    const std::int32_t mode = CONVERSION_RUN_MODE;
    std::int32_t id = 0, exit_status = 0, status = 0;
    child_run(&mode, &program, &none, &id, &exit_status, &status);
    if (status != 0) return status;
    std::int32_t forgotten = 0;
    child_forget(&id, &forgotten);
    return exit_status != 0 ? CHILD_CONVERSION_FAILED : 0;
}

static device_record* device_of(std::int32_t unit) {
    for (std::int32_t k = child_state.device_count - 1; k >= 0; --k)
        if (child_state.devices[k].unit == unit) return &child_state.devices[k];
    return nullptr;
}

static void device_drop(device_record* record) {
    device_record* last = child_state.devices + child_state.device_count;
    std::move(record + 1, last, record);
    --child_state.device_count;
}

void device_file_forget(std::int32_t unit) {
    if (device_record* record = device_of(unit)) device_drop(record);
}

static void device_enter(std::int32_t unit, std::int32_t mode, std::int32_t native) {
    device_file_forget(unit);
    child_state.devices[child_state.device_count++] = {unit, mode % 1000, native};
}

// A name for the native copy of a device file read: the temporary file the file layer makes,
// as the unit will open it under the device mode (the type's extension added), made empty and
// exclusive under that name too.
static std::int32_t native_copy_name(std::int32_t mode, counted_string* copy) {
    counted_string made{};
    std::int32_t status = 0;
    if (file_op_1811(&made, &status) < 0) return status;
    const std::int32_t full = os_full_name(&made, mode, copy);
    if (full < 0 || std::string_view(counted_view(made)) == counted_view(*copy)) return full;
    file_info_record info{};
    info.record_length = FILE_BLOCK;
    const std::int32_t reserved = file_unit_create(&made, 2, mode, FILE_KIND_STREAM, &info);
    const std::int32_t bare = TEMPORARY_MODE;
    std::int32_t removed = 0;
    (void)file_op_1510(&made, &bare, &removed);
    if (reserved < 0) return reserved;
    std::int32_t unit = reserved, closed = 0;
    const std::int32_t keep = 100;
    (void)file_unit_close(&unit, &keep, &closed);
    return closed;
}

bool device_file_open(const counted_string* name, std::int32_t access, std::int32_t mode,
                      std::int32_t* status) {
    counted_string format{};
    if (!foreign_format(DEVICE_OPEN_VARIABLE, &format)) return false;
    file_info_record info{};
    info.record_length = FILE_BLOCK;
    if (access >= 2) {
        *status = file_unit_create(name, access, mode, FILE_KIND_STREAM, &info);
        if (*status >= 0) device_enter(*status, mode, 1);
        return true;
    }
    const device_codes* codes = codes_of(mode);
    if (codes == nullptr) return false;
    counted_string copy{};
    *status = native_copy_name(mode, &copy);
    if (*status < 0) return true;
    std::int32_t reset = 0;
    child_args_reset(&reset);
    const bool listed = pair_add("code", std::string_view(&codes->reading, 1)) &&
                        pair_add("convert", "") && pair_add("from", counted_view(format)) &&
                        pair_add("to", counted_view(native_format_name())) &&
                        pair_add("in", counted_view(*name)) && pair_add("out", counted_view(copy));
    *status = listed ? conversion_run() : FILE_BAD_VALUE;
    if (*status == 0) *status = file_unit_create(&copy, access, mode, FILE_KIND_STREAM, &info);
    if (*status < 0) {
        std::int32_t removed = 0;
        (void)file_op_1510(&copy, &mode, &removed);
        return true;
    }
    device_enter(*status, mode, 0);
    return true;
}

bool device_file_close(std::int32_t* unit, std::int32_t dispose, std::int32_t* status) {
    device_record* device = device_of(*unit);
    if (device == nullptr) return false;
    const device_record record = *device;
    device_drop(device);
    counted_string name{};
    const std::int32_t name_code = 10;
    file_unit_get_info(unit, &name_code, &name, status);
    if (*status < 0) return true;
    file_unit* open = file_unit_record(*unit, ANY_KIND);
    *unit = -1;
    *status = file_unit_release(open, dispose);
    if (record.native == 0) {
        std::int32_t removed = 0;
        (void)file_op_1510(&name, &record.mode, &removed);
        return true;
    }
    counted_string format{};
    if (!foreign_format(DEVICE_CLOSE_VARIABLE, &format)) return true;
    const device_codes* codes = codes_of(record.mode);
    if (codes == nullptr || codes->closing == ' ') {
        *status = CHILD_NO_DEVICE_CODE;
        return true;
    }
    std::int32_t reset = 0;
    child_args_reset(&reset);
    const bool listed =
        pair_add("code", std::string_view(&codes->closing, 1)) && pair_add("convert", "") &&
        pair_add("from", counted_view(native_format_name())) &&
        pair_add("to", counted_view(format)) && pair_add("file", counted_view(name));
    *status = listed ? conversion_run() : FILE_BAD_VALUE;
    return true;
}
