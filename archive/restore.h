// Restoring a model from its archive file: the driver (archive_run_guarded for the entity database,
// the occurrence layer and the model nodes; archive_run for nested restores), the result list that
// collects a code per file, the flags of the model-file record and their tests, the contents walk
// that reads the sections of an open archive into the session, the load callbacks that the object
// store calls while objects stream in, and the session settings that a restored model sets up.
//
// A restore runs under one error guard and one checkpoint: whatever it refuses (a damaged file, a
// name held by another file, a section that cannot be read) unwinds to the guard, the checkpoint
// takes every change of the store and the kernel back, and the list tells the caller the code.
// What is in the sections: kind 1 the entity container in the object store's stream layout, kind
// 2 the kernel's stored bodies, kinds 3 and 4 the object-database services' stored records and
// containers, kind 5 the file-name record, kind 6 the owner section, kinds 7 to 9 one object each.
// Included through archive/archive.h.
#pragma once

#include <cstdint>

#include "app/drawing_session.h"
#include "archive/binfile.h"
#include "archive/format.h"
#include "runtime/counted.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// ---- The result list
// ------------------------------------------------------------------------------ Caller-owned
// (start it zeroed, end it with archive_result_clear): one (file name, code) pair per outcome,
// never the same pair twice.
struct archive_result_list {
    std::uint8_t failed;  // 1 when the restore counts as failed
    std::int32_t count;   // entries
    char** names;         // mem_alloc: the file name of each entry, as shown
    std::int32_t* codes;  // mem_alloc: the message code of each entry
};
// Frees the entries and empties the list (failed back to 0).
void archive_result_clear(archive_result_list* list);
// Appends a pair unless present; one of the severe codes sets failed.
void archive_result_add(const char* name, message_code code, archive_result_list* list);
// Prints a line with the name and the code's text, then adds the pair.
void archive_result_record(const char* name, message_code code, archive_result_list* list);
// Adds the pair and sets failed unless the error policy setting is 1.
void archive_result_note(const char* name, message_code code, archive_result_list* list);
// Sets failed (unless the policy setting is 1 or failed is set) when an entry carries a code
// other than the tolerated ones (ARCHIVE_TOLERATED_CODES; 640001 only while the setting
// RESULT_640001_SETTING is on).
void archive_result_finish(archive_result_list* list);
void archive_result_merge(archive_result_list* target, const archive_result_list* source);
// Frees what the list holds; the tag of the run that owned the list names who frees (kept for
// the callers' form: the entries are freed at once).
void archive_result_free(archive_result_list* list, std::int32_t memory_tag);
// The first code of the list, 0 when empty.
message_code archive_result_first_code(const archive_result_list* list);
constexpr message_code ARCHIVE_SEVERE_CODES[4] = {641014, 641015, 641027, 641059};
constexpr message_code ARCHIVE_TOLERATED_CODES[8] = {641070, 641034, 641047, 641058,
                                                     641044, 641027, 641062, 640042};
// Named settings: the error policy (1: noted codes never fail a list), whether 640001 counts as a
// failure, whether a name mismatch is only noted (641070), and the session's restore setting (1:
// every restore reads the whole model).
constexpr const char* RESULT_POLICY_SETTING = "archive_error_policy";
constexpr const char* RESULT_640001_SETTING = "archive_fail_on_640001";
constexpr const char* NAME_CHECK_SETTING = "archive_name_check";
constexpr const char* RESTORE_ALL_SETTING = "archive_restore_all";
// Environment switches (read once): every restore reads the whole model; a restore inside another
// reads the whole model unless the file is of the current version; the section override.
constexpr const char* RESTORE_ALL_SWITCH = "MDDXF_RESTORE_ALL";
constexpr const char* RESTORE_NESTED_SWITCH = "MDDXF_RESTORE_NESTED_FULL";
constexpr const char* SECTION_OVERRIDE_SWITCH = "MDDXF_SECTION_OVERRIDE";

// ---- Flags of the model-file record (MODEL_FILE_FLAGS)
// ---------------------------------------------
constexpr std::uint32_t MODEL_FLAG_WARN_PARTLY = 0x1;        // warn 641058 after a partial model
constexpr std::uint32_t MODEL_FLAG_READ_ONLY = 0x2;          // opened read-only or partially
constexpr std::uint32_t MODEL_FLAG_PARTIAL = 0x20;           // some sections are still to be read
constexpr std::uint32_t MODEL_FLAG_KERNEL = 0x40;            // kernel section handled
constexpr std::uint32_t MODEL_FLAG_RECORDS = 0x80;           // stored records (kind 3) restored
constexpr std::uint32_t MODEL_FLAG_CONTAINERS = 0x100;       // containers and items (kind 4)
constexpr std::uint32_t MODEL_FLAG_FILE_NAME = 0x200;        // kind 5 handled
constexpr std::uint32_t MODEL_FLAG_OWNERS = 0x400;           // kind 6 handled
constexpr std::uint32_t MODEL_FLAG_MODE_200 = 0x4000;        // restored by mode 200
constexpr std::uint32_t MODEL_FLAG_KERNEL_DATA = 0x10000;    // kernel data present
constexpr std::uint32_t MODEL_FLAG_TO_CONVERT = 0x20000;     // stored records still to convert
constexpr std::uint32_t MODEL_FLAG_BUCKET_134 = 0x40000;     // bucket-134 clean-up done
constexpr std::uint32_t MODEL_FLAG_OWNER_TOLD = 0x80000;     // owner notified after a full restore
constexpr std::uint32_t MODEL_FLAG_MODEL_RECORD = 0x100000;  // model record created
constexpr std::uint32_t MODEL_FLAG_SAVE_FAILED_A = 0x200000;
constexpr std::uint32_t MODEL_FLAG_SAVE_FAILED_B = 0x400000;
constexpr std::uint32_t MODEL_FLAG_HEADER_GIVEN = 0x1000000;  // header handed to the store
// The full-restore mask (every section of the model read) and the two masks of the flag tests.
constexpr std::uint32_t MODEL_FULL_RESTORE_MASK =
    MODEL_FLAG_RECORDS | MODEL_FLAG_CONTAINERS | MODEL_FLAG_FILE_NAME | MODEL_FLAG_OWNERS;
constexpr std::uint32_t MODEL_MASK_A = MODEL_FLAG_RECORDS | MODEL_FLAG_CONTAINERS;
constexpr std::uint32_t MODEL_MASK_B = MODEL_FLAG_RECORDS | MODEL_FLAG_OWNERS;

// The flags word of the model file of a container (0 when it has none) and its change (through the
// write barrier).
std::uint32_t model_file_flags(std::uint32_t container_id);
void model_file_flags_set(std::uint32_t container_id, std::uint32_t flags);
// Tests on the record of a container.
std::uint8_t entity_flags_bit5(std::uint32_t container_id);      // 0x20 set
std::uint8_t entity_flags_has_mask(std::uint32_t container_id);  // MODEL_MASK_A set
std::uint8_t entity_flags_has_100080(std::uint32_t container_id);
std::uint8_t entity_has_flag_mask_b(std::uint32_t container_id);  // MODEL_MASK_B set
std::uint8_t entity_flags_bit19(std::uint32_t container_id);      // 0x80000 set
// The flags under the full-restore mask equal 0x400 (container 0: false).
std::uint8_t entity_flags_equal_1024(std::uint32_t container_id);
std::uint8_t model_file_fully_restored(std::uint32_t flags);
// When 0x80000 is clear and MODEL_MASK_A set: sets 0x80000 and refreshes the occurrences of the
// record's owner.
void entity_mark_flag_80000(std::uint32_t container_id);
// Makes a container held in a file of its own ready to become current: a container read in part
// whose owner was told is read in full (its restore hook told of the notes), any other has its
// owner told (entity_mark_flag_80000). A failed read raises the generic error.
void container_file_prepare(std::uint32_t container_id);

// ---- The driver
// ---------------------------------------------------------------------------------- Modes of
// archive_run_guarded and archive_run.
constexpr std::int32_t RESTORE_FULL = 0;
constexpr std::int32_t RESTORE_CLASS = 1;
constexpr std::int32_t RESTORE_OWNERS = 3;
constexpr std::int32_t RESTORE_REST = 4;
constexpr std::int32_t RESTORE_ALL_BUT_RECORDS = 5;
constexpr std::int32_t RESTORE_OBJECT = 6;
constexpr std::int32_t RESTORE_REFERENCING = 100;
constexpr std::int32_t RESTORE_CLASS_1 = 200;
constexpr std::int32_t RESTORE_RECORDS = 300;
constexpr std::int32_t RESTORE_DIRECTORY = 400;
constexpr std::int32_t RESTORE_CLASSES_1_6 = 500;

// Restores the model of the file under a guard and a checkpoint: the model's container id, or 0
// with the list failed. A model that was not current before (no current container) becomes
// current.
std::uint32_t archive_run_guarded(const char* name, std::int32_t mode, archive_result_list* list);
// The engine (also for restores inside a running one): expected names (null-ended, or null) that
// the stored model name must match, the object of modes 6 and 100, the class of mode 1 (-1 none),
// standalone 1 when called from archive_run_guarded.
std::uint32_t archive_run(const char* name, const char* const* expected_names, std::int32_t mode,
                          archive_result_list* list, std::uint32_t object, std::int32_t class_id,
                          std::int32_t standalone);
// 0 when the model of the container has its stored records and containers; otherwise restores
// them (mode 300) and answers 0, or the list's first code when it failed.
std::int32_t entity_archive_state(std::uint32_t container_handle);
// Two version values of the handle's object (occurrences through their target): the version its
// owner's history gives for the object's current value, and the object's own version attribute
// raised to the first; the larger is the second.
void entity_version_max(std::uint32_t handle, std::int32_t* value_out, std::int32_t* maximum_out);
// 1 while a guarded restore runs.
std::uint8_t restore_in_progress();

// One optional hook of the application modules, called with (name, 0, list) after an
// entity-level restore; archive_hook_call answers 0 when none is set.
using archive_hook_fn = std::int32_t (*)(const char* name, std::int32_t zero,
                                         archive_result_list* list);
void archive_hook_set(archive_hook_fn hook);
std::int32_t archive_hook_call(const char* name, std::int32_t zero, archive_result_list* list);
// The confirmation asked before a referenced file is restored; answers the previous one.
using archive_confirm_fn = std::int32_t (*)(const char* name);
archive_confirm_fn archive_restore_confirm_set(archive_confirm_fn confirm);
// The confirmation set now; null when none is.
archive_confirm_fn archive_restore_confirm_get();
// The confirmation of a run that nobody watches: it agrees to every restore. A batch run sets it
// at its start, so that the models its entities refer to are read when they are reached.
std::int32_t archive_restore_agree(const char* name);
// Whether every restore reads the whole model: the switch RESTORE_ALL_SWITCH or the session's
// setting RESTORE_ALL_SETTING at 1.
std::uint8_t archive_restore_all();
// The channel of the restore event (record: model handle, value 1, 2 or 3, kind 0).
constexpr const char* ARCHIVE_RESTORE_CHANNEL = "archive_restored";
struct archive_event_record {
    std::uint32_t handle;
    std::int32_t value;
    std::int32_t kind;
};

// ---- The contents walk
// ----------------------------------------------------------------------------- What one
// archive_run restores with, on the caller's stack.
struct archive_restore_context {
    file_record* file;                 // the open archive; null once closed
    std::uint32_t model;               // the model's container id; 0 none yet
    std::int32_t kernel_data;          // the model's kernel data tag, 0 none
    std::uint32_t container_record;    // tag of the model's entity container record
    archive_header* header;            // read from the file (mem_free)
    persistent_object* current_entry;  // the entry being read (mode 6: the object's)
    persistent_object* model_file;     // the store's model-file record
    std::uint8_t kernel_result;        // result of the kernel-data restore
    std::int32_t mode;                 // the walk mode
    std::uint32_t object;              // modes other than 6: the object to restore
    std::int32_t item_count;
    std::uint32_t* items;  // mem_alloc: entities of walk mode 2
    std::int32_t class_count;
    class_id* classes;                  // mem_alloc: classes of walk modes 1 and 7
    const char* const* expected_names;  // null-ended, or null
    std::uint8_t delete_kernel_data;    // set by the walk: discard the kernel data at the end
    std::uint8_t records_converted;     // the stored records of this run are converted
    archive_result_list* result_list;   // the caller's list
    const char* name_override;          // mode 400: the name of the model-file record
    const char* file_name;              // the name the run was given
};
// Reads the sections the walk mode asks for and brings the model into a usable state: its
// container id, or 0.
std::uint32_t archive_contents_walk(archive_restore_context* context, archive_result_list* list,
                                    std::int32_t standalone);
// Hands the three load callbacks to the object store.
void file_callbacks_register();
void archive_trace_set(std::uint8_t on);
std::uint8_t archive_trace_get();
// The callbacks, for the store.
void store_object_placed_callback(persistent_object* object, persistent_object* holder,
                                  std::int32_t unused_a, std::int32_t unused_b,
                                  std::uint32_t owner_handle);
std::int32_t store_reference_callback(persistent_object* holder, std::uint32_t* field,
                                      std::int32_t position, std::int32_t by_handle,
                                      std::int32_t kind, std::uint32_t value, std::int32_t extra);
void store_object_attach_callback(persistent_object* object, persistent_object* holder,
                                  std::int32_t unused, persistent_object* owner);

// ---- Session settings of restored models
// ---------------------------------------------------------- Sets up the drawing session
// (app/drawing_session.h) from the model of the context once its kernel data are there.
void archive_session_setup(std::uint8_t old_format, archive_restore_context* context);
// The settings of a model of kind 2, and of a new session.
void session_settings_from_model();
void session_settings_new(const char* name, std::int32_t a, const char* text);
// Every setting back to SESSION_UNSET (the per-model part only when the record's keep word is not
// 1).
void session_settings_clear(drawing_session_settings* record);
// Defaults from the named settings, clamped; a nonzero flag marks the drawing set-up done.
void session_settings_defaults(const std::int32_t* flag);
void session_tables_clear();
void session_units_apply();
void session_drawing_from_entity();
void session_definitions_create();
void session_layout_frames_set(std::int32_t slot, std::int32_t a, const std::int32_t* record);
void session_old_version_adjust();
void session_units_open();
// An entity that holds the old drawing attribute gets a display pair instead.
void drawing_settings_entity_fix(std::uint32_t entity);
void drawing_settings_fix_all();
void mem_free_any(void* block);
void* mem_alloc_at_least_one(std::int32_t size);
