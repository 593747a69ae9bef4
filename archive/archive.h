// Model files and archives: the door of the model-file subsystem. Its parts:
//   host.h       host callback slots
//   filenames.h  file names of model files
//   binfile.h    the checked binary-file layer, the file unit of a model file, stream callbacks
//   format.h     the archive format: header, section directory, the name-section search
//   entries.h    small entry points: unit factors, the kernel-busy guard, header readers, ...
//   restore.h    the restore: driver, result lists, model-file flags, contents walk, load
//                callbacks, session settings of restored models
// and below, what the entity database calls of the restore and of the model files.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/binfile.h"
#include "archive/entries.h"
#include "archive/filenames.h"
#include "archive/format.h"
#include "archive/host.h"
#include "archive/restore.h"
#include "archive/pair_fixups.h"
#include "archive/version_fixups.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"
#include "services/system/counted_string.h"

// ---- Start-up and checks ----------------------------------------------------------------------
// Starts the model files of the object store and registers the consistency check of entity type
// 212; answers 0.
std::int32_t model_file_checks_init();

// ---- Containers through the archive driver ------------------------------------------------
// Makes ready the containers of the targets of the container's class-198 occurrences; a nonzero
// status of that step is raised with the status as its code.
void container_references_ready(std::uint32_t container_id);

// ---- Restoring entities ---------------------------------------------------------------------
// Nonzero for the two classes (the classes themselves, not derived ones) whose objects a
// container restores itself (archive_class_restore_and_hook) instead of one by one through the
// archive file; none until the model files define them.
std::uint8_t class_restored_by_container(class_id cls);
// Restores the entity named by the tag from its archive file and passes the result to the
// archive hook; afterwards the handle entry holds the restored object. 641073 when the restore
// flags a failure.
void archive_entity_and_hook(std::uint32_t tag, std::int32_t zero);

// ==== Model files as the accessor layers call them ===============================================
// A name translated by type: 0 a copy, 1 the base name (null when the split fails), others
// through the host's name translation; a new text (mem_free), or null.
char* file_name_translate(std::int32_t type, const char* name);
// A stored property text of an entity, by name; false when it has none.
bool entity_stored_property_get(std::uint32_t tag, const char* name, counted_string* text_out);
// The first rule-file path of the settings; a failure reports 640000 minus its status.
void rule_path_setting_get(counted_string* path_out);

// ==== What a save calls of later model-file work ==============================================
// Updates the stored extents of the model (mode 0, store 1).
void model_extents_update(std::uint32_t model, std::int32_t mode, std::int32_t store);
// Restores the models that entities of the model refer to and that are not loaded: 0, or the
// code of a restore that failed.
message_code archive_references_restore(std::uint32_t model);

// ==== What the restore calls of later model-file work ===========================================
// The per-entity version fix-up of a node after its restore (version 28 needs none), and the
// version fix-ups of a referencing restore.
void archive_entity_fixup_any(std::uint32_t entity, std::int32_t version);
void archive_version_fixups(archive_restore_context* context, archive_result_list* list);
// The attribute fix-ups and the per-type fix-ups of older versions.
void attribute_walk_fixups(std::uint32_t model, std::int32_t version, std::int32_t mode);
void archive_type_fixups(std::uint32_t model, std::int32_t version);
void reference_repair_run(std::uint32_t model);
// The attachments of a restored model (the referenced models it brings in), the members of the
// owner's named group, and the archive states of the referenced models.
void archive_attachments_restore(std::uint32_t model, archive_result_list* list,
                                 std::uint32_t object);
void archive_group_members_restore(std::uint32_t model, archive_result_list* list);
void archive_reference_states_check(std::uint32_t model, archive_result_list* list);
// Entities of a restored container as the dispatch follows them: the references of a type-67
// entity in row order, the successor of a type-62 node, the list elements of a type-62 entity.
std::vector<std::uint32_t> reference_rows_of_67(std::uint32_t entity);
std::uint32_t entity_successor_of(std::uint32_t node);
std::vector<std::uint32_t> entity_list_elements_of(std::uint32_t entity);
// Whether an entity is (or stands for) a kernel body.
std::uint8_t entity_is_kernel_body(std::uint32_t tag);
// The handles of the two member lists that a kernel body entity (type 70, subtype 0) holds, 0 for
// a list it does not hold; and the release of both once they are restored.
void definition_pair_get(std::uint32_t entity, std::uint32_t* first_out, std::uint32_t* second_out);
void definition_pair_release(std::uint32_t entity);
// Reads a per-object section into the object it was saved from (a stub of it).
void object_section_read(persistent_object* object, const char* model_name);

// ---- The application routines' state for a model ---------------------------------------------
// Set up for each container as it becomes a model of the session: its mode (6 or 0, with the int
// flag and a flag word), two start-up steps, and the unit state (reset on the record, defaults,
// tables and the unit word cleared).
void app_model_mode_set(const std::int32_t* mode, std::int32_t int_flag, const std::int32_t* flag);
void app_model_start_d();
void app_model_start_e();
void app_units_reset(void* record);
void app_units_defaults(std::int32_t* out);
void app_units_tables_clear();
