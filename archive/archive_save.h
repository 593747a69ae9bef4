// Saving a loaded model to its archive file, or to a new name: the entries that save the current
// model, one model under a name, or every modified model of the session; the archive writer that
// lays the file out as archive/format.h describes it; the save list that collects the outcome of
// each model a save touched; the save events; the external check.
//
// To write a model built in memory into a file (a model builder, a test), make it a container of
// the object store whose root is its entity container record, give it its kernel data with
// kernel_model_data_set when it has bodies, and call
//
//     std::int32_t status = 0;
//     archive_save_as(model, "dir/name.mdl", &status);   // 0, or the code of the failure
//
// The model then bears the file's name (and a later archive_save_plain writes that file again).
//
// A save never leaves a broken file under the target's name: the file is written beside it under
// a temporary name and renamed over it only once it is complete and on the disk (binfile.h), so a
// save that fails keeps the previous file as it was and leaves no temporary file. The model is
// then flagged until the next status computation (archive_save_list_status) and a second save of
// it is refused with 641057.
#pragma once

#include <cstdint>

#include "archive/binfile.h"
#include "runtime/counted.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// Flags of the model-file record (MODEL_FILE_FLAGS) that a failed save sets; the next status
// computation clears both.
constexpr std::uint32_t SAVE_FLAG_REFUSED = 0x200000;  // an old model refused (SAVE_REFUSED)
constexpr std::uint32_t SAVE_FLAG_FAILED = 0x400000;   // the last save failed
// The flag of a model of which only some sections are loaded (partially restored).
constexpr std::uint32_t SAVE_FLAG_PARTIAL = 0x20;

// ---- The save list ----------------------------------------------------------------------------
// Caller-owned, started zeroed (archive_save_list_clear): one (key, model, code) triple per
// outcome. The three arrays share one capacity: 8 at first, doubled when full.
struct archive_save_list {
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t* keys;     // mem_alloc: the caller's key of each save
    std::uint32_t* models;  // mem_alloc: container ids
    message_code* codes;    // mem_alloc: the outcome
};
void archive_save_list_clear(archive_save_list* list);
// Appends the triple and answers the code: SAVE_FAILED is not added to a list that holds
// entries, a (key, model) pair already present is not added again, and SAVE_AFTER_FAILURE takes
// the code of an entry of the same model when there is one.
message_code archive_save_list_add(std::int32_t key, std::uint32_t model, message_code code,
                                   archive_save_list* list);
// Adds the triple and marks the error being handled as handled.
void archive_save_list_note(std::int32_t key, std::uint32_t model, message_code code,
                            archive_save_list* list);
// The status of a save from its list: 0 for an empty list; else the code of the first entry that
// is not SAVE_REFUSED (640000 to 640999 give 640000 minus the code, so a file-layer failure comes
// back as its status); when every entry is SAVE_REFUSED, -10 when the model is 0 or has an entry,
// else 0. Clears the save-failure flags of every model first, calls the save hook with the list,
// and with free_arrays frees the list's arrays.
std::int32_t archive_save_list_status(archive_save_list* list, std::uint32_t model,
                                      std::uint8_t free_arrays);
constexpr std::int32_t SAVE_STATUS_REFUSED = -10;

// ---- Hooks --------------------------------------------------------------------------------------
// Called with the list after every status computation.
using archive_save_hook_fn = void (*)(const archive_save_list* list);
void archive_save_hook_set(archive_save_hook_fn hook);
// The external check's callback: asked whether the save may go on after a check of the model
// found something (the code): nonzero lets it go on.
using archive_save_check_fn = std::uint8_t (*)(std::uint32_t model, const char* new_name,
                                               message_code code);
void archive_save_check_set(archive_save_check_fn check);
// The external check of a save runs when this environment variable is set: with the value
// SAVE_CHECK_QUIET_WORD, the findings 580132 and 580133 are only shown.
constexpr const char* SAVE_CHECK_SWITCH = "MDDXF_SAVE_CHECK";
constexpr const char* SAVE_CHECK_QUIET_WORD = "quiet";
// The store's check of one model before it is saved: 0, or the code of a finding. None is set
// until the store offers one; then every model passes.
using store_save_check_fn = message_code (*)(std::uint32_t model, const char* command);
void store_save_check_set(store_save_check_fn check);

// ---- Events -----------------------------------------------------------------------------------
// Channels of the object store (event_channel_by_name); the record is an archive_save_event.
constexpr const char* SAVE_SAVING_CHANNEL = "archive_saving";
constexpr const char* SAVE_SAVED_CHANNEL = "archive_saved";
constexpr const char* SAVE_SAVING_AS_CHANNEL = "archive_saving_as";
constexpr const char* SAVE_SAVED_AS_CHANNEL = "archive_saved_as";
constexpr const char* SAVE_FAILED_CHANNEL = "archive_save_failed";
constexpr const char* SAVE_SAVING_ALL_CHANNEL = "archive_saving_all";
constexpr const char* SAVE_SAVED_ALL_CHANNEL = "archive_saved_all";
struct archive_save_event {
    std::uint32_t model;   // 0 for the events around archive_save_all
    const char* old_name;  // a save under a new name: the names before and after; else null
    const char* new_name;
};
using archive_save_listener = void (*)(const void* record, void* user);
void archive_save_subscribe(archive_save_listener listener, void* user);
void archive_save_unsubscribe(archive_save_listener listener, void* user);
void archive_save_as_subscribe(archive_save_listener listener, void* user);
void archive_save_as_unsubscribe(archive_save_listener listener, void* user);

// ---- Saving -----------------------------------------------------------------------------------
// Saves the current model (under the name when it is not empty) and answers the status of its
// save list (archive_save_list_status); the status is also left in *status_out. The second
// argument is not read.
std::int32_t archive_save_current(const counted_string* name, const void* unused,
                                  std::int32_t* status_out);
// Saves the model under the name, without events: SAVE_EMPTY_NAME for an empty name; otherwise
// the status of its save list, also left in *status_out.
std::int32_t archive_save_as(std::uint32_t model, const char* name, std::int32_t* status_out);
// Saves every modified model that is not partially restored; SAVE_NOTHING when none was. The list
// may be null. Answers the status of the list.
std::int32_t archive_save_all(archive_save_list* list);
// One model under a new name (ARCHIVE_NAME_IN_USE when another loaded model has a file of that base
// name), or under its own name; with the update pass, the external check and the events. Answer
// 0 or the code of the failure; the list holds the outcome.
message_code archive_save_to_name(std::uint32_t model, const char* new_name,
                                  archive_save_list* list);
message_code archive_save_plain(std::uint32_t model, archive_save_list* list);
// One guarded save: the referenced models not loaded are restored first, the models the model's
// owner group refers to are saved first, then the model is written (archive_write). Answers 0
// or the code; every outcome is in the list, which must be given. suppress_events also skips the
// file-changed check and the keeping of the new file's stamp.
message_code archive_save_model(std::int32_t key, std::uint32_t model, const char* new_name,
                                archive_save_list* list, std::uint8_t suppress_events);
// The external check of the model and of the modified models of its owner group: 0, or the
// code that refused the save (reported).
message_code archive_save_check(std::uint32_t model, const char* new_name, archive_save_list* list);
// Clears the save-failure flags of every model.
void save_failures_clear();

// Gives the placed model of the container, as the group asks it, through the archive context;
// a nonzero first word of the context is a failure.
void save_entity_to_archive(std::uint32_t container, std::int32_t* context, std::uint32_t group);
