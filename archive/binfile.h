// The checked binary-file layer through which every model file (archive) is read and written: a
// file opened by name into a file_record, with the host asked first, and checked primitives over
// it. A checked primitive never returns a failure: any failure of the file layer is reported at
// once with code 640000 minus its status and unwinds to the innermost jump guard, so the archive
// code above it is straight-line reads and writes inside one guard. Values are written in the
// running machine's byte order; 16- and 32-bit reads convert under the pair of machine formats
// that the archive header reader selected (archive/format.h), byte runs are never converted.
//
// Also here: the opening of the file unit of a model file (model_unit_open), and the stream
// callbacks through which the object store reads and writes the sections it owns: a 32-bit byte
// count, then the bytes, inside the archive opened last. Included through archive/archive.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/counted.h"
#include "runtime/message_codes.h"
#include "services/kernel/kernel.h"

// Registers the texts of these codes, so that a model file that cannot be read or written is
// reported with what went wrong; the entry points that open, restore or save a model file call
// it, and later calls do nothing.
void archive_messages_register();

// File kinds of a file_record.
constexpr std::int32_t MODEL_FILE_ORDINARY = 2;
constexpr std::int32_t MODEL_FILE_REMOTE = 98;  // through the search directories or a remote name

// One open model file; made by open_binary_file, freed by close_binary_file.
struct file_record {
    std::int32_t unit;        // file unit; -1 once closed
    std::int32_t copy_flag;   // > 0: the unit is a local copy (closed with dispose 101)
    std::int32_t kind;        // MODEL_FILE_ORDINARY or MODEL_FILE_REMOTE
    char* display_name;       // owned: the name shown in messages
    char* resolved_name;      // owned: the full name the file layer opened
    std::uint8_t write_flag;  // 1 opened for writing
    std::uint8_t read_only;   // 1 when the file may not be written
    std::uint8_t old_format;  // set by the header reader for versions below 15
    std::int32_t stamp;       // identity stamp at open; 0 for a file that did not exist
    char* temporary_name;     // owned: a file to write is written here and renamed at close
};

// ---- Opening and closing ----------------------------------------------------------------------
// A new record, or null when the host refuses the file (slot 5, or 37 for the remote kind).
// Every other failure is reported and unwinds; the record is then the catching guard's to close
// with close_binary_file_abandon (which frees it).
// A file opened for writing is written under a temporary name in the directory of its own name
// (a link: of the file it leads to), and takes its name only at a normal close that succeeded:
// its data are then flushed to the disk and the file renamed over any file of the name, keeping
// that file's mode. Until then the file that stood under the name stays as it was, and can be
// read while the new one is written; an abandoning close removes the temporary file. A name that
// is no regular file (a device) is written in place.
file_record* open_binary_file(const char* name, std::uint8_t write_flag);
const char* file_record_display_name(const file_record* record);  // not a copy
// Closes and frees the record, answering the file's new stamp (0 when abandoning). A normal
// close reports a failure after freeing everything (a file to write then keeps its old contents
// and no temporary file stays); an abandoning close never unwinds.
std::int32_t close_binary_file(file_record* record, std::uint8_t abandon);
std::int32_t close_binary_file_normal(file_record* record);
std::int32_t close_binary_file_abandon(file_record* record);

// The identity stamp of a named file (0 when it does not exist: status -1). Stamps change when
// the file is rewritten or replaced; only equality and 0 mean anything.
void file_stamp_by_name(const counted_string* name, const std::int32_t* kind,
                        const std::int32_t* mode, std::int32_t* stamp, std::int32_t* status);
// The same with the host asked first (slot 46).
void file_stamp_get(const counted_string* name, const std::int32_t* kind, std::int32_t* stamp,
                    std::int32_t* status);
// The stamp of a named file for a mode of the file records: the status (negative when the file
// has no stamp), the stamp in *stamp_out.
std::int32_t file_stamp_lookup(const char* name, std::int32_t mode, std::int32_t* stamp_out);
// Opens a model's archive for reading its stamp: 0 with the stamp, or the nonzero status of a file
// that cannot be opened.
std::int32_t open_archive_read(const char* name, std::int32_t* stamp_out);
// True when both the file's current stamp and the stamp kept in the model-file record of the
// model (a container handle) are nonzero and differ.
bool file_changed_since_load(std::uint32_t model_handle, const char* file_name);
// A name holding the remote marker: REMOTE_MARKER at any place, followed so that the five
// characters there read REMOTE_MARKER_TEXT.
constexpr const char* REMOTE_MARKER = "//";
constexpr const char* REMOTE_MARKER_TEXT = "//net";
bool file_name_is_remote(const char* name);
// Whether a file of the name exists (host slot 13 first).
bool file_name_exists_check(const char* name);
// The unit the stream callbacks read and write: that of the file opened last.
void stream_unit_set(std::int32_t unit);
std::int32_t stream_unit_get();

// ---- Checked primitives (counts are element counts, positions byte offsets) -------------------
void file_read_bytes_checked(file_record* record, std::int32_t count, void* buffer);
void file_write_bytes_checked(file_record* record, std::int32_t count, const void* buffer);
void file_read_int16_checked(file_record* record, std::int32_t count, void* buffer);
void file_write_int16_checked(file_record* record, std::int32_t count, const void* buffer);
void file_skip_int16_checked(file_record* record, std::int32_t count);
void file_read_int32_checked(file_record* record, std::int32_t count, void* buffer);
void file_write_int32_checked(file_record* record, std::int32_t count, const void* buffer);
void file_skip_int32_checked(file_record* record, std::int32_t count);
void file_rewind_checked(file_record* record);
std::int32_t file_tell_checked(file_record* record);
void file_seek_checked(file_record* record, std::int32_t position);
// The size of the file in bytes (what the readers check counts and positions against).
std::int32_t file_size_checked(file_record* record);

// ---- The file unit of a model file -------------------------------------------------------------
// Opens the unit through which the binary-file layer reads or writes a model file: *mode is
// MODEL_UNIT_READ or MODEL_UNIT_WRITE; *kind 0 or 2 an ordinary file, 98 the remote kind,
// MODEL_UNIT_LOCAL_COPY an ordinary file of which a local copy is asked; kind 1 is refused
// (-150). On success record->unit holds the unit, *record_kind the file's kind code (2 for a
// file that begins with a file label), info_pair the first two information words (the
// modification stamp's halves) and *status 0; on failure record->unit is -1 and *status the
// negative status. A file to read whose first unit is 13 to 268, or whose header text is not
// MODEL_FILE_HEADER_TEXT, is refused with -38. Answers 0.
constexpr char MODEL_FILE_HEADER_TEXT[5] = "LABL";  // the file label's magic
constexpr std::int32_t MODEL_UNIT_READ = 8;
constexpr std::int32_t MODEL_UNIT_WRITE = 9;
constexpr std::int32_t MODEL_UNIT_LOCAL_COPY = -100;
std::int32_t model_unit_open(const counted_string* name, const std::int32_t* mode,
                             const std::int32_t* kind, file_record* record,
                             std::int32_t* record_kind, std::int32_t* info_pair,
                             std::int32_t* status, std::int32_t* copy_flag);
// The same for a name of up to the system's limit, which the counted form forwards to.
std::int32_t model_unit_open_long(std::string_view name, std::int32_t mode, std::int32_t kind,
                                  file_record* record, std::int32_t* record_kind,
                                  std::int32_t* info_pair, std::int32_t* status,
                                  std::int32_t* copy_flag);

// ---- Stream callbacks ---------------------------------------------------------------------------
// Hands the six callbacks to the object store and to the kernel's stream registration (the
// second form, done again before every archive read or write, to the object store only).
void register_archive_stream_callbacks();
void register_stream_callbacks();
// The object store's part of it alone: the kernel's host streams stay with whoever holds them.
void register_archive_store_stream_callbacks();
// The kernel's host streams go through the archive while one kernel-data section is read or
// written: the scope installs the archive's six operations and puts back those registered before
// (the named byte streams at run time) when it ends, also when an error unwinds through it.
class archive_kernel_streams {
public:
    archive_kernel_streams();
    ~archive_kernel_streams();
    archive_kernel_streams(const archive_kernel_streams&) = delete;
    archive_kernel_streams& operator=(const archive_kernel_streams&) = delete;

private:
    kernel_stream_callbacks saved_;
};
// The callbacks: the store's stream handle comes first and is not used. open: 0 or -1; read:
// bytes read, 0 at the end of the stream or file, -1; write: count, 0 at the end of the file, -1;
// close: 0 or -1; seek (whence 0 from the start, 1 from the current position): the new position
// from the first data byte, or -1. Whence 2 or another is reported (630025) and unwinds. A
// failure sets errno (28 no space, 9 bad unit, 13 access refused, 5 input or output error, 22 a
// negative position); after 28 every write and the close do nothing.
std::int32_t archive_stream_open(void* stream, std::int32_t write_flag);
std::int32_t archive_stream_read(void* stream, void* buffer, std::int32_t count);
std::int32_t archive_stream_write(void* stream, const void* buffer, std::int32_t count);
std::int32_t archive_stream_close();
std::int32_t archive_stream_seek(void* stream, std::int32_t offset, std::int32_t whence);
// The rest of a read stream in place, mapped from the file, when it is large and the unit reads
// a file that nothing writes: 0 and the view filled (the stream then stands at its end), else -1
// and nothing changed, the stream to be read.
struct store_stream_view;
std::int32_t archive_stream_view(void* stream, store_stream_view* view);
// The file layer's status of the last failure of a stream callback since the stream was opened
// (0 for none): the reason that an object stream's failure comes from.
std::int32_t archive_stream_file_failure();
