// The checked binary-file layer: opening a model file by name with the host asked first, closing
// it, file stamps, and the checked primitives that report every failure of the file layer as
// 640000 minus its status and unwind.
#include "archive/binfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "archive/archive_inner.h"
#include "archive/filenames.h"
#include "archive/host.h"
#include "objdb/objdb.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

namespace {
struct BinfileState {
    std::int32_t stream_unit = -1;  // the unit of the file opened last
};
}  // namespace
static constinit BinfileState binfile_state;

using namespace archive_inner;

void stream_unit_set(std::int32_t unit) {
    binfile_state.stream_unit = unit;
}

std::int32_t stream_unit_get() {
    return binfile_state.stream_unit;
}

bool file_name_is_remote(const char* name) {
    if (name == nullptr) return false;
    const char* found = std::strstr(name, REMOTE_MARKER);
    return found != nullptr && std::strncmp(found, REMOTE_MARKER_TEXT, 5) == 0;
}

// ---- Stamps -------------------------------------------------------------------------------------

// The stamp of a file's information: its modification time to the nanosecond, its size, number
// and device folded into 32 bits; never 0, which means "no file".
static std::int32_t stamp_of(const file_info_record& info) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (value >> shift) & 0xff;
            hash *= 1099511628211ull;
        }
    };
    for (std::int32_t word : info.words) mix(static_cast<std::uint32_t>(word));
    mix(info.size);
    const auto stamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
    return stamp != 0 ? stamp : 1;
}

void archive_inner::stamp_by_name(std::string_view name, std::int32_t* stamp,
                                  std::int32_t* status) {
    *stamp = 0;
    file_info_record info{};
    file_get_info_long(name, 0, 0, &info, status);
    if (*status < 0) return;
    *status = 0;
    *stamp = stamp_of(info);
}

void file_stamp_by_name(const counted_string* name, const std::int32_t* /*kind*/,
                        const std::int32_t* /*mode*/, std::int32_t* stamp, std::int32_t* status) {
    if (name->length < 0 || name->length > COUNTED_STRING_CAPACITY) {
        *stamp = 0;
        *status = FILE_NAME_TOO_LONG;
        return;
    }
    stamp_by_name(counted_view(*name), stamp, status);
}

// The stamp with the host asked first, for a name of any length.
static void stamp_get(std::string_view name, std::int32_t* stamp, std::int32_t* status) {
    char* text = mem_strndup(name.data(), static_cast<std::int32_t>(name.size()));
    std::int32_t host_stamp = 0;
    if (!guard_cleanup([&] {
            if (host_callback_call_46(text, &host_stamp) == HOST_HANDLED) {
                *stamp = host_stamp;
                *status = 0;
            } else {
                stamp_by_name(name, stamp, status);
            }
        })) {
        mem_free(text);
        error_reraise();
    }
    mem_free(text);
}

void file_stamp_get(const counted_string* name, const std::int32_t* /*kind*/, std::int32_t* stamp,
                    std::int32_t* status) {
    stamp_get(counted_view(*name), stamp, status);
}

std::int32_t file_stamp_lookup(const char* name, std::int32_t /*mode*/, std::int32_t* stamp_out) {
    *stamp_out = 0;
    std::string text;
    if (name == nullptr || checked_name(name, &text) < 0) return -1;
    std::int32_t status = 0;
    stamp_by_name(text, stamp_out, &status);
    if (status < 0) *stamp_out = 0;
    return status;
}

std::int32_t open_archive_read(const char* name, std::int32_t* stamp_out) {
    const std::int32_t status = file_stamp_lookup(name, 2, stamp_out);
    return status < 0 || *stamp_out == 0 ? (status < 0 ? status : -1) : 0;
}

bool file_changed_since_load(std::uint32_t model_handle, const char* file_name) {
    const persistent_object* record = model_file_record_of(handle_container(model_handle));
    const std::int32_t kept_stamp =
        record != nullptr ? static_cast<std::int32_t>(object_word(record, MODEL_FILE_STAMP)) : 0;
    std::string name;
    if (checked_name(file_name, &name) < 0) return false;
    std::int32_t stamp = 0, status = 0;
    stamp_get(name, &stamp, &status);
    if (status < 0) stamp = 0;
    return stamp != 0 && kept_stamp != 0 && stamp != kept_stamp;
}

bool file_name_exists_check(const char* name) {
    std::int32_t status = -1;
    if (host_callback_call_13(name, &status) == HOST_HANDLED) return status == 0;
    std::string text;
    if (checked_name(name, &text) < 0) return false;
    file_op_1500_long(text, 2, &status);
    return status == 0;
}

// ---- Opening -----------------------------------------------------------------------------------

// Frees a record and its names, and removes a temporary file that was not renamed (the unit is
// the caller's, closed before).
static void record_free(file_record* record) {
    if (record->temporary_name != nullptr) (void)::unlink(record->temporary_name);
    mem_free(record->temporary_name);
    mem_free(record->display_name);
    mem_free(record->resolved_name);
    mem_free(record);
}

// ---- Replacing a file safely --------------------------------------------------------------

// The file that a write to the full name replaces: the file a link leads to, else the name.
static std::string replaced_name(const std::string& full) {
    struct stat link {};
    if (::lstat(full.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return full;
    char* resolved = ::realpath(full.c_str(), nullptr);
    if (resolved == nullptr) return full;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// Makes the temporary file beside the file to replace and keeps its name in the record: 0, or
// the file layer's status of the failure. A name that exists and is no regular file is written
// in place (nothing is made).
static std::int32_t temporary_make(file_record* record, std::string& target) {
    target = replaced_name(target);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) return 0;
    const std::size_t slash = target.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string pattern = directory + "/.mdsave.XXXXXX";
    if (pattern.size() > static_cast<std::size_t>(FILE_PATH_MAX)) return FILE_NAME_TOO_LONG;
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return FILE_OS_ERROR;
    ::close(descriptor);
    record->temporary_name = mem_strdup(pattern.c_str());
    return 0;
}

// The mode a new file gets from an ordinary open: 0666 less the process's file mask.
static mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Flushes the closed temporary file to the disk, gives it the mode of the file it replaces (or
// that of a new file) and renames it over the resolved name; then flushes the directory, so the
// rename itself lasts. 0, or FILE_OS_ERROR (the temporary file stays for record_free).
static std::int32_t temporary_rename(file_record* record) {
    const int data = ::open(record->temporary_name, O_RDONLY);
    if (data < 0) return FILE_OS_ERROR;
    const bool synced = ::fsync(data) == 0;
    ::close(data);
    if (!synced) return FILE_OS_ERROR;
    struct stat existing {};
    const mode_t mode =
        ::stat(record->resolved_name, &existing) == 0 ? existing.st_mode & 07777 : new_file_mode();
    (void)::chmod(record->temporary_name, mode);
    if (::rename(record->temporary_name, record->resolved_name) != 0) return FILE_OS_ERROR;
    mem_free(std::exchange(record->temporary_name, nullptr));
    const std::string name = record->resolved_name;
    const std::size_t slash = name.find_last_of('/');
    const int directory =
        ::open(slash == std::string::npos ? "." : name.substr(0, slash).c_str(), O_RDONLY);
    if (directory >= 0) {
        (void)::fsync(directory);  // a file system that cannot flush a directory keeps it anyway
        ::close(directory);
    }
    return 0;
}

// The host's answer on the file to open: 1 refuses it, 3 gives the name to open instead.
static bool host_open_name(file_record* record, const char* given, std::string& name) {
    char* text = nullptr;
    const host_answer answer = record->kind == MODEL_FILE_REMOTE
                                   ? host_callback_call_37(record->write_flag, given, &text)
                                   : host_callback_call_5(record->write_flag, given, &text);
    if (answer == HOST_HANDLED) name = text != nullptr ? text : "";
    mem_free(text);
    return answer != HOST_NEGATIVE;
}

// The read-only flag: the host's (slot 14), else whether the directory, and for a file to read
// the file itself, may not be written.
static void read_only_decide(file_record* record) {
    std::int32_t flag = 0;
    if (host_callback_call_14(record->display_name, 2, &flag) == HOST_HANDLED) {
        record->read_only = flag != 0 ? 1 : 0;
        return;
    }
    char* directory = nullptr;
    std::int32_t status = 0;
    file_name_split(record->resolved_name, &directory, nullptr, &status);
    const std::string directory_text =
        directory != nullptr && directory[0] != '\0' ? directory : ".";
    mem_free(directory);
    const std::int32_t type = 0;
    const std::int32_t write_access = 2;
    file_access_test_long(directory_text, type, write_access, &status);
    if (status == 0 && record->write_flag == 0)
        file_access_test_long(record->resolved_name, type, write_access, &status);
    if (status == 0) return;
    record->read_only = 1;
    if (status < 0)
        report_error(__FILE__, __LINE__, "the access to %s cannot be tested (status %d)",
                     record->resolved_name, status);
}

static void open_steps(file_record* record, const char* given_name) {
    const std::int32_t mode = record->write_flag != 0 ? MODEL_UNIT_WRITE : MODEL_UNIT_READ;
    std::int32_t kind = record->write_flag != 0 ? MODEL_FILE_ORDINARY : 0;
    if (search_mode_get() != 0 || file_name_is_remote(given_name)) kind = MODEL_FILE_REMOTE;
    record->kind = kind;

    const std::int32_t name_kind = kind == MODEL_FILE_REMOTE ? MODEL_FILE_REMOTE : 2;
    std::string name;
    std::int32_t status = checked_name(given_name, &name);
    if (status < 0) status_report(__FILE__, __LINE__, status, "the name of a model file", "");
    std::string full;
    status = full_name_of(name, &full);
    if (status != 0)
        report_error_code(__FILE__, __LINE__, FILE_STATUS_BASE - status,
                          "the full name of %s (kind %d) failed (status %d)", given_name, name_kind,
                          status);

    stamp_by_name(full, &record->stamp, &status);
    if (status < 0) {
        if (record->write_flag == 0 || status != FILE_NOT_FOUND)
            report_error_code(__FILE__, __LINE__, FILE_STATUS_BASE - status,
                              "the stamp of %s failed (status %d)", full.c_str(), status);
        record->stamp = 0;
    }

    // A model file is read only from a regular file: a pipe would hold the run, a device (an
    // endless /dev/zero) would be read as a model.
    struct stat found {};
    if (record->write_flag == 0 && kind != MODEL_FILE_REMOTE && ::stat(full.c_str(), &found) == 0 &&
        !S_ISREG(found.st_mode))
        report_error_code(__FILE__, __LINE__, FILE_STATUS_BASE - FILE_NOT_REGULAR,
                          "%s is not a regular file", full.c_str());

    // A file to write: the unit writes a temporary file, which takes the name at the close.
    if (record->write_flag != 0) {
        if ((status = temporary_make(record, full)) < 0)
            status_report(__FILE__, __LINE__, status, "the temporary file beside",
                          shown_name(full.c_str()).c_str());
    }
    const std::string unit_name =
        record->temporary_name != nullptr ? std::string(record->temporary_name) : full;
    std::int32_t record_kind = 0;
    std::int32_t info_pair[2] = {};
    model_unit_open_long(unit_name, mode, kind, record, &record_kind, info_pair, &status,
                         &record->copy_flag);
    if (status < 0)
        status_report(__FILE__, __LINE__, status, "the open", shown_name(full.c_str()).c_str());
    if (record->write_flag == 0 && record_kind != 2 && record_kind != MODEL_FILE_REMOTE)
        report_error_code(__FILE__, __LINE__, ARCHIVE_NOT_MODEL_FILE,
                          "%s is not a model file (kind %d)", full.c_str(), record_kind);
    record->kind = kind == MODEL_FILE_REMOTE ? MODEL_FILE_REMOTE : MODEL_FILE_ORDINARY;
    stream_unit_set(record->unit);
    record->resolved_name = mem_strdup(full.c_str());

    char* display = nullptr;
    if (host_callback_call_12(given_name, &display) == HOST_HANDLED) {
        record->display_name = display != nullptr ? display : mem_strdup("");
    } else {
        mem_free(display);
        record->display_name = mem_strdup(record->resolved_name);
    }
    read_only_decide(record);
    record->old_format = 0;
}

file_record* open_binary_file(const char* name, std::uint8_t write_flag) {
    archive_messages_register();
    auto* record = static_cast<file_record*>(mem_calloc(1, sizeof(file_record)));
    record->unit = -1;
    record->write_flag = write_flag != 0 ? 1 : 0;
    record->kind = search_mode_get() != 0 || file_name_is_remote(name) ? MODEL_FILE_REMOTE : 0;
    std::string host_name = name != nullptr ? name : "";
    bool opened = false;
    const bool finished = guard_cleanup([&] {
        if (!host_open_name(record, host_name.c_str(), host_name)) return;
        open_steps(record, host_name.c_str());
        opened = true;
    });
    if (finished && opened) return record;
    // The host refused the file, or a step failed: nothing of the open is kept.
    if (record->unit >= 0) {
        std::int32_t unit = record->unit;
        const std::int32_t dispose = record->copy_flag > 0 ? 101 : 1;
        std::int32_t status = 0;
        file_unit_close(&unit, &dispose, &status);
    }
    record_free(record);
    if (!finished) error_reraise();
    report_warning(__FILE__, __LINE__, "the host refused to open %s", host_name.c_str());
    return nullptr;
}

const char* file_record_display_name(const file_record* record) {
    return record->display_name;
}

// ---- Closing -----------------------------------------------------------------------------------

std::int32_t close_binary_file(file_record* record, std::uint8_t abandon) {
    if (record == nullptr) return 0;
    if (record->unit == -1) {
        record_free(record);
        return 0;
    }
    const std::int32_t dispose = record->copy_flag > 0 ? 101 : abandon != 0 ? 1 : 0;
    std::int32_t close_status = 0;
    file_unit_close(&record->unit, &dispose, &close_status);
    // A written file takes its name only when the close kept all of it; otherwise record_free
    // removes the temporary file and the old file stays.
    if (record->temporary_name != nullptr && abandon == 0 && close_status == 0)
        close_status = temporary_rename(record);
    std::int32_t stamp = 0;
    std::int32_t stamp_status = 0;
    if (abandon == 0 && record->write_flag != 0)
        stamp_get(record->resolved_name, &stamp, &stamp_status);
    record->unit = -1;
    const auto notify = [&] {
        if (record->kind == MODEL_FILE_REMOTE)
            host_callback_call_38(abandon, record->display_name);
        else
            host_callback_call_6(abandon, record->display_name);
    };
    // An abandoning close is on an error path already: it never unwinds.
    if (abandon != 0) {
        if (!guard_jump(notify)) error_mark_handled();
    } else if (!guard_cleanup(notify)) {
        record_free(record);
        error_reraise();
    }
    // Everything is freed before a failure is reported: the record is dead either way.
    const std::string display = shown_name(record->display_name);
    const std::string resolved = record->resolved_name;
    record_free(record);
    if (close_status != 0) {
        if (abandon != 0) {
            report_warning(__FILE__, __LINE__, "%s was not closed (status %d)", display.c_str(),
                           close_status);
            return 0;
        }
        report_error_code(__FILE__, __LINE__, FILE_STATUS_BASE - close_status,
                          "%s was not closed (status %d)", display.c_str(), close_status);
    }
    if (stamp_status < 0)
        report_error_code(__FILE__, __LINE__, FILE_STATUS_BASE - stamp_status,
                          "the stamp of %s failed (status %d)", resolved.c_str(), stamp_status);
    return stamp;
}

std::int32_t close_binary_file_normal(file_record* record) {
    return close_binary_file(record, 0);
}

std::int32_t close_binary_file_abandon(file_record* record) {
    return close_binary_file(record, 1);
}

// ---- Checked primitives -----------------------------------------------------------------------

// One transfer of the file layer on the record's unit; any status but 0 is reported.
template <typename Buffer>
static void transfer_checked(std::int32_t (*transfer)(const std::int32_t*, const std::int32_t*,
                                                      Buffer, std::int32_t*),
                             file_record* record, std::int32_t count, Buffer buffer,
                             const char* what) {
    std::int32_t status = 0;
    transfer(&record->unit, &count, buffer, &status);
    if (status != 0) status_report(__FILE__, __LINE__, status, what, std::to_string(count).c_str());
}

static void skip_checked(std::int32_t (*skip)(const std::int32_t*, const std::int32_t*,
                                              std::int32_t*),
                         file_record* record, std::int32_t count, const char* what) {
    std::int32_t status = 0;
    skip(&record->unit, &count, &status);
    if (status != 0) status_report(__FILE__, __LINE__, status, what, std::to_string(count).c_str());
}

void file_read_bytes_checked(file_record* record, std::int32_t count, void* buffer) {
    transfer_checked(file_unit_read_bytes, record, count, buffer, "a read of bytes");
}

void file_write_bytes_checked(file_record* record, std::int32_t count, const void* buffer) {
    transfer_checked(file_unit_write_bytes, record, count, buffer, "a write of bytes");
}

void file_read_int16_checked(file_record* record, std::int32_t count, void* buffer) {
    transfer_checked(file_unit_read_shorts, record, count, buffer, "a read of 16-bit values");
    swap_bytes16_array(count, buffer);
}

void file_write_int16_checked(file_record* record, std::int32_t count, const void* buffer) {
    transfer_checked(file_unit_write_shorts, record, count, buffer, "a write of 16-bit values");
}

void file_skip_int16_checked(file_record* record, std::int32_t count) {
    skip_checked(file_unit_skip_shorts, record, count, "a skip of 16-bit values");
}

void file_read_int32_checked(file_record* record, std::int32_t count, void* buffer) {
    transfer_checked(file_unit_read_ints, record, count, buffer, "a read of 32-bit values");
    swap_bytes32_array(count, buffer);
}

void file_write_int32_checked(file_record* record, std::int32_t count, const void* buffer) {
    transfer_checked(file_unit_write_ints, record, count, buffer, "a write of 32-bit values");
}

void file_skip_int32_checked(file_record* record, std::int32_t count) {
    skip_checked(file_unit_skip_ints, record, count, "a skip of 32-bit values");
}

void file_rewind_checked(file_record* record) {
    std::int32_t status = 0;
    file_unit_rewind(&record->unit, &status);
    if (status < 0) status_report(__FILE__, __LINE__, status, "a rewind", "the start");
}

std::int32_t file_tell_checked(file_record* record) {
    std::int32_t position = 0, status = 0;
    file_unit_tell(&record->unit, &position, &status);
    if (status != 0) status_report(__FILE__, __LINE__, status, "the position", "the unit");
    return position;
}

void file_seek_checked(file_record* record, std::int32_t position) {
    std::int32_t status = 0;
    file_unit_seek(&record->unit, &position, &status);
    if (status != 0)
        status_report(__FILE__, __LINE__, status, "a seek", std::to_string(position).c_str());
}

std::int32_t file_size_checked(file_record* record) {
    std::int32_t size = 0, status = 0;
    const std::int32_t code = 6;
    file_unit_get_info(&record->unit, &code, &size, &status);
    if (status != 0) status_report(__FILE__, __LINE__, status, "the size", "the unit");
    return size;
}
