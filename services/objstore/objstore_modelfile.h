// Model files as the object store keeps them: one model-file record per model file, with the
// header its archive was read with, the archive's section directory as entry objects, and the
// words the restore and the save keep there; the store's list of model files and the name
// conflicts between them; and the notices about model files that a host can listen to.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_attr.h"

// ---- The model-file record ------------------------------------------------------------------
// Words of a record, in order: its container id, its header object (owned), the section
// directory (an owning array of entry objects under model_file_directory_key), the containers
// record, the entity container id, the owner object, the model record's handle, the kernel data
// tag, a link count, the file stamp, the spare directory word and the flags word.
constexpr std::int32_t MODEL_FILE_CONTAINER = 0;
constexpr std::int32_t MODEL_FILE_HEADER = 1;
constexpr std::int32_t MODEL_FILE_DIRECTORY = 2;
constexpr std::int32_t MODEL_FILE_CONTAINERS_RECORD = 3;
constexpr std::int32_t MODEL_FILE_ENTITY_CONTAINER = 4;
constexpr std::int32_t MODEL_FILE_OWNER = 5;
constexpr std::int32_t MODEL_FILE_MODEL_RECORD = 6;
constexpr std::int32_t MODEL_FILE_KERNEL_DATA = 7;
constexpr std::int32_t MODEL_FILE_LINK_COUNT = 8;
constexpr std::int32_t MODEL_FILE_STAMP = 9;
constexpr std::int32_t MODEL_FILE_SPARE = 10;
constexpr std::int32_t MODEL_FILE_FLAGS = 11;
constexpr std::int32_t MODEL_FILE_WORDS = 12;

class_id model_file_record_class();
class_id archive_entry_class();
attr_key model_file_directory_key();
// A new record for the container (the store finds it again by the container id).
persistent_object* model_file_record_create(std::uint32_t container_id);
persistent_object* model_file_record_of(std::uint32_t container_id);  // null when none
// The record of the model file of that name: the record of the loaded container of the name, or
// a new record for a new container of the name (without a root until its entity container is
// read into it). The record's own container id names the model.
persistent_object* model_file_record_for_name(const char* name);
// Prepared by the restore: the record was given its header and directory (prepare sets it).
std::uint8_t model_file_prepared(const persistent_object* record);
void model_file_prepare(persistent_object* record);
// The model's name as it was stored (kept by model_stored_name_set): a text of the store, or "".
const char* model_stored_name(const persistent_object* record);
void model_stored_name_set(persistent_object* record, const char* name);
// Whether the stored version of the record's header is the one this system writes (told by the
// restore once the header is set).
void model_file_version_current(persistent_object* record, std::uint8_t current);
std::uint8_t model_file_is_current_version(const persistent_object* record);
// The store finishes a model file after a full restore: the container's modification mark,
// which the read itself left, is cleared.
void model_file_finish(persistent_object* record);
// The name of a loaded model file whose name lies in the directory: a new text (mem_free), or
// null when none does.
char* model_file_name_for_directory(const char* directory);

// ---- The confirmation hook ----------------------------------------------------------------
// Asked before the store brings in a file on its own (a referenced model): nonzero answers yes.
// Without a hook the store answers no. The setter answers the hook it replaces.
using store_confirm_fn = std::int32_t (*)(const char* name);
store_confirm_fn store_confirm_hook_set(store_confirm_fn hook);
std::int32_t store_confirm(const char* name);

// ---- Progress of a read -----------------------------------------------------------------------
// Two hook pairs told while a container's objects stream in: hook a with its argument and the
// number of objects made by each read, hook b with its argument after each read. (null, null)
// clears a pair.
using store_progress_fn = void (*)(void* argument, std::int32_t objects);
void progress_hook_a_set(store_progress_fn hook, void* argument);
void progress_hook_b_set(store_progress_fn hook, void* argument);
// The store's progress record of a restore: the file's name and the objects read so far; freed
// by progress_record_free. progress_record_step is the store routine that hook a is given.
struct progress_record {
    char* file_name;        // mem_strdup
    std::int32_t objects;   // made so far
    std::int32_t reads;     // reads told so far
};
progress_record* progress_record_make(const char* file_name);
void progress_record_free(progress_record* record);
void progress_record_step(void* record, std::int32_t objects);
void progress_reads_count(void* record, std::int32_t objects);
// Calls the installed pairs (the object streams do after each read).
void progress_hooks_call(std::int32_t objects);

// ---- Directory entries ----------------------------------------------------------------------
// Words of an entry: the owner (0: a section of the file itself, else the handle of the stored
// object whose data the section holds), the section kind (1 to 9), the position of the section's
// data in the file, the kind's parameter, and the entry's state bits.
constexpr std::int32_t ARCHIVE_ENTRY_OWNER = 0;
constexpr std::int32_t ARCHIVE_ENTRY_KIND = 1;
constexpr std::int32_t ARCHIVE_ENTRY_POSITION = 2;
constexpr std::int32_t ARCHIVE_ENTRY_PARAMETER = 3;
constexpr std::int32_t ARCHIVE_ENTRY_STATE = 4;
constexpr std::uint32_t ARCHIVE_ENTRY_OWN_SECTION = 1;  // registered as the file's own section
constexpr std::uint32_t ARCHIVE_ENTRY_READ = 2;         // read by the restore

// A section of the file itself: the entry is registered with the record.
void archive_entry_register(persistent_object* record, persistent_object* entry);
// The directory entry of a per-object section of the object (or of what a stub stands for);
// null when the directory holds none.
persistent_object* archive_entry_for_object(persistent_object* record, persistent_object* object);
// The entry's section was read.
void archive_entry_mark_read(persistent_object* record, persistent_object* entry);
// The first entry of the file's own sections of a kind; null when none.
persistent_object* archive_entry_of_kind(persistent_object* record, std::int32_t kind);

// ---- The header -----------------------------------------------------------------------------
// The header as units: unit 0 the count of units that follow (269), then 269 units, in the
// running byte order except the byte fields, which keep the bytes as the file holds them.
constexpr std::int32_t MODEL_FILE_HEADER_UNITS = 270;
// The units the store itself reads and writes: the stored version and the status field after
// it (bit value 1 cleared and 2 set at the end of a restore), the directory form.
constexpr std::int32_t MODEL_FILE_HEADER_VERSION_UNIT = 4;
constexpr std::int32_t MODEL_FILE_HEADER_STATUS_UNIT = 5;
constexpr std::int32_t MODEL_FILE_HEADER_DIRECTORY_FORM_UNIT = 204;
constexpr std::int32_t MODEL_FILE_VERSION_WRITTEN = 28;

// Keeps count units (at most 270; the rest zero) as the record's header.
void model_file_header_set(persistent_object* record, const std::int16_t* units,
                           std::int32_t count);
// A unit of the record's header (0 without a header); the setter takes the write barrier.
std::int32_t model_file_header_unit(const persistent_object* record, std::int32_t unit);
void model_file_header_unit_set(persistent_object* record, std::int32_t unit, std::int32_t value);
// The header the store writes for the record into a 270-unit buffer: the header it keeps, or for
// a record without one the template of the model-file layer, with the version that is written
// and the table form of the directory. Answers 1 when the record's own header was used.
std::int32_t model_file_header_write(const persistent_object* record, std::int16_t* buffer);
// The template for records without a header (model_file_header_template_set copies it).
void model_file_header_template_set(const std::int16_t* units, std::int32_t count);

// ---- The store's model files ----------------------------------------------------------------
// The loaded model files in order: their count, and the container id at an index from 0 (0 when
// out of range).
std::int32_t model_file_count();
std::uint32_t model_file_at(std::int32_t index);
// A loaded model file whose base name (the name after its last separator) is that of `name`:
// a new text (mem_free) holding its name, *conflict_out 1 when that name differs from `name` (a
// different file of the same base name), else 0. Null when none.
char* model_name_conflict(const char* name, std::uint8_t* conflict_out);
// Sends the notice text on the channel MODEL_FILE_NOTICE_CHANNEL (record: the text).
constexpr const char* MODEL_FILE_NOTICE_CHANNEL = "model_file_notice";
void model_file_notify(const char* text);

// ---- Sections the store writes into a model file ------------------------------------------------
// Written through the stream callbacks into the file being saved (the archive opened last).
// The file-name section (kind 5): the name under which the file was written and the version
// word of the session that wrote it, as one stream, little-endian:
//
//   offset  size  field
//        0     4  the version word
//        4     4  n: the length of the name
//        8     n  the name's bytes (no zero byte)
//
// No optional settings follow, so *parameter_out is 0. *status_out is 0, or STORE_SAVE_FAILED
// when the stream could not be written (reported, and marked handled, before it is answered).
// The file and the flag are the callers' (the file is the one opened last; flag 1).
void model_file_name_section_write(const void* file, std::int32_t flag, const char* name,
                                   std::int32_t version_word, std::int32_t* parameter_out,
                                   std::int32_t* status_out);
// The owner section (kind 6): the owner object of the model file (MODEL_FILE_OWNER) with what it
// owns as one object stream, or an empty stream when the model has none. Failures of the stream
// are reported with STORE_SAVE_FAILED and unwind.
void owner_section_write(persistent_object* record, const char* base_name);
