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
#include "runtime/message_codes.h"
#include "services/objstore/objstore_service.h"

// The session setting that chooses where referenced files are looked for: 0 the directory of
// the referring model's file, 1 the search path, 2 the directory stored with the entity's owner.
constexpr const char* REFERENCE_SEARCH_SETTING = "archive_reference_search";
constexpr std::int32_t SEARCH_MODEL_DIRECTORY = 0;
constexpr std::int32_t SEARCH_PATH = 1;
constexpr std::int32_t SEARCH_STORED_DIRECTORY = 2;

// ---- Finding the file of a referenced model ---------------------------------------------------
// The file of a model named by a name stored in the referring model (for the entity, or 0): its
// base name looked up where the search setting says (beside the referring model's file, or along
// the search path); a new text (mem_free), or null when none was found. Models placed in others
// are opened only through here, never by a stored name as it stands.
char* referenced_file_named(std::uint32_t model, std::uint32_t entity, const char* name,
                            archive_result_list* list);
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
// The file of the entity's model: its own file name when a model of that name is loaded;
// otherwise found for the first member of the session's group of that name whose owner is the
// current second container's owner (null when that noted anything). No member: 641037 noted.
char* referenced_file_of_entity(std::uint32_t entity, archive_result_list* list);
// The file of a proxy's target: found as for a referenced entity when the target is a stub (or
// gone), else the name of the target's loaded model; null without a target.
char* referenced_file_of_proxy(std::uint32_t entity, archive_result_list* list);

// ---- Restoring the model of an entity ----------------------------------------------------------
// Restores the file of the entity's model in the mode, after the confirmation set with
// archive_restore_confirm_set agreed (none set, or a refusal: 641074); the model's container id,
// or 0 with the list failed when no file was found. 641073 when the entity does not resolve after
// a restore that did not fail.
std::uint32_t archive_entity_restore(std::uint32_t entity, std::int32_t mode,
                                     archive_result_list* list);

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

// ---- Attachments and groups (attachments.cpp) ---------------------------------------------------
// Attachments of the owner record whose name begins so are passed over while the search path's
// module is active.
constexpr const char* ATTACHMENT_SKIPPED_PREFIX = "$path$";
// Restores the file that the attachment (child) of the referring model refers to, in the modes
// the state of its model asks for, inside the caller's guard: placed into the ordering (an
// entity, or 0) first; with force, also when its parent is not live and setting 720032 is off.
// A file the list already names is not restored again. The outcome is merged into the list;
// true when a model resulted and the list is not failed.
std::uint8_t archive_attachment_restore(std::uint32_t child, std::uint32_t model,
                                        archive_result_list* list, std::uint32_t ordering,
                                        std::int32_t force);
// The guarded entry for one attachment (checkpoint, update before and after): restored with
// force, checked, the kernel bodies among its members completed; the members linked again and
// the restore event (value 2) sent.
void archive_attachment_entry(std::uint32_t child, archive_result_list* list);
// The attachment must resolve in the model: 641047 for its target's name otherwise.
void attachment_resolved_check(std::uint32_t model, std::uint32_t child, archive_result_list* list);
// The guarded entry for the group of the entity's model: the models its members refer to are
// restored depth first (641077 for a member its owner does not list); the members that brought
// them in are linked again once each and the restore event (value 2) is sent for each model, the
// last restored first.
void archive_group_restore(std::uint32_t entity, archive_result_list* list);

// A line that names the flags of the model's file record.
std::string model_flags_text(std::uint32_t model);
// Listeners of the restore event (record: archive_event_record).
void archive_restore_subscribe(event_callback callback, void* user);
void archive_restore_unsubscribe(event_callback callback, void* user);
