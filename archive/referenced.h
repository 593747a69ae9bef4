// Referenced models restored at entity level: the file of a model that an entity refers to is
// found (the host first, then the directory the search setting chooses), and a model loaded only
// in part is completed, for one entity, one class of objects or the rest of its sections. Each
// restore either runs under a guard and a checkpoint of its own or, while a restore is under way,
// directly inside it; outcomes go to an archive_result_list.
//
// Names stored in models are never trusted as paths: only their base names are looked up, and a
// base name that climbs out of its directory ("." or "..") finds nothing.
#pragma once

#include <cstdint>
#include <string>

#include "archive/restore.h"
#include "services/objstore/objstore_service.h"

constexpr message_code REFERENCE_NOT_FOUND_NOTED = 641016;  // noted while setting 720032 is on
constexpr message_code ARCHIVE_NOT_A_MODEL = 641018;
constexpr message_code REFERENCE_BAD_SEARCH = 641026;
constexpr message_code REFERENCE_NO_DIRECTORY = 641033;
constexpr message_code REFERENCE_NOT_FOUND = 641044;
constexpr message_code ARCHIVE_ENTITY_OTHER_MODEL = 641080;
constexpr message_code ARCHIVE_UPDATE_FAILED = 670024;

// The session setting that chooses where referenced files are looked for: 0 the directory of
// the referring model's file, 1 the search path, 2 the directory stored with the entity's owner.
constexpr const char* REFERENCE_SEARCH_SETTING = "archive_reference_search";
constexpr std::int32_t SEARCH_MODEL_DIRECTORY = 0;
constexpr std::int32_t SEARCH_PATH = 1;
constexpr std::int32_t SEARCH_STORED_DIRECTORY = 2;

// ---- Finding the file of a referenced model ---------------------------------------------------
// The file of the model that the entity refers to, for the referring model: a new text
// (mem_free), or null when none was found, which notes or records the policy's code for the
// name. With keep, the entity's own file name is answered when nothing was found.
char* referenced_file_find(std::uint32_t model, std::uint32_t entity, std::int32_t keep,
                           archive_result_list* list);
// The list cleared, then referenced_file_find with keep.
char* referenced_file_locate(std::uint32_t model, std::uint32_t entity, archive_result_list* list);
// Looks for the base name of the name: settings 0 and 2 in the directory (nothing without one),
// setting 1 along the search path; a failing status of the file layer is recorded as 640000
// minus the status. Another setting is 641026.
char* referenced_file_search(std::int32_t setting, archive_result_list* list, const char* directory,
                             const char* name);

// ---- Completing models ------------------------------------------------------------------------
// Completes the model: with an entity (which must belong to it, 641080) that entity's sections
// when it is not complete; without, the rest of a model loaded in part. Runs under a checkpoint
// and a guard; a failure takes every change back. The model's container id, or 0 when nothing
// was restored. 641018 when the model has no model-file record.
std::uint32_t archive_restore_complete(std::uint32_t model, archive_result_list* list,
                                       std::uint32_t entity);
// The same without guard or checkpoint, inside a restore under way.
std::uint32_t archive_restore_missing(std::uint32_t model, archive_result_list* list,
                                      std::uint32_t entity);
// Restores the objects of one class of a loaded model under a guard of its own; a failure is
// noted in the list (a restore that found nothing is no failure of its own).
void archive_class_restore(std::uint32_t model, archive_result_list* list, class_id cls);
// The same into a list of its own, handed to the archive hook when not empty; 641073 when it
// failed.
void archive_class_restore_and_hook(std::uint32_t model, class_id cls);
// The per-object section of the entity restored from its model's file.
void archive_entity_record(std::uint32_t entity, archive_result_list* list);

// Restores count files, each into its own list: the model of a handle when it is loaded in part
// (a complete one is left alone), or the file that a name of the owner refers to. All of them
// under one checkpoint: when the update after them fails, every one is taken back and 670024
// is noted for the first name. True when no list failed.
bool archive_files_restore(std::uint32_t owner, std::int32_t count, const std::uint32_t* handles,
                           const char* const* names, archive_result_list* lists);

// A line that names the flags of the model's file record.
std::string model_flags_text(std::uint32_t model);
// Listeners of the restore event (record: archive_event_record).
void archive_restore_subscribe(event_callback callback, void* user);
void archive_restore_unsubscribe(event_callback callback, void* user);
