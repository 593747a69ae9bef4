// Model files and archives: the door of the model-file subsystem. Its parts:
//   host.h       host callback slots
//   filenames.h  file names of model files
//   binfile.h    the checked binary-file layer, the file unit of a model file, stream callbacks
//   format.h     the archive format: header, section directory, the name-section search
//   entries.h    small entry points: unit factors, the kernel-busy guard, header readers, ...
// and below, what the entity database calls of the restore and of the model files.
#pragma once

#include <cstdint>

#include "archive/binfile.h"
#include "archive/entries.h"
#include "archive/filenames.h"
#include "archive/format.h"
#include "archive/host.h"
#include "services/objstore/objstore.h"
#include "services/shared/counted_string.h"

// Hands the store's load callbacks over before a container read.
void file_callbacks_register();

// ---- Start-up and checks ----------------------------------------------------------------------
// Starts the model files of the object store and registers the consistency check of entity type
// 212; answers 0.
std::int32_t model_file_checks_init();

// ---- Byte order of the file being read ------------------------------------------------------
// The first word of the current entry is 1 when the words of a record are in the reader's order
// and 0 when each pair of 16-bit words is swapped.
struct byte_order_entry {
    std::int32_t in_order;
};
const byte_order_entry* byte_order_current();  // the current entry

// ---- Containers through the archive driver ------------------------------------------------
// A container flag that relaxes the link check and skips the schema check; with the mask flag,
// a container that is made current is first prepared through the archive driver.
std::uint8_t entity_flags_bit5(std::uint32_t container_id);
std::uint8_t entity_flags_has_mask(std::uint32_t container_id);
struct archive_result {
    std::uint8_t failed;  // the driver flagged a failure
    std::int32_t count;
};
// Runs the archive driver on the named container inside an error guard.
void archive_run_guarded(const char* container_name, std::int32_t zero, archive_result* result_out);
// Called when the driver's count is above 0; the answer is not used.
std::int32_t archive_hook_call(const char* container_name, std::int32_t zero,
                               const archive_result* result);
// Marks the container's object modified (through the journal) when the archive path does not
// apply.
void entity_mark_flag_80000(std::uint32_t container_id);
// Makes ready the containers of the targets of the container's class-198 occurrences; a nonzero
// status of that step is raised with the status as its code.
void container_references_ready(std::uint32_t container_id);

// ---- Restoring entities ---------------------------------------------------------------------
constexpr message_code ARCHIVE_RESTORE_FAILED = 641073;
// Nonzero for the two classes (the classes themselves, not derived ones) whose objects a
// container restores itself (container_class_restore) instead of one by one through the archive
// file; none until the model files define them.
std::uint8_t class_restored_by_container(class_id cls);
// Restores the entity named by the tag from its archive file and passes the result to the
// archive hook; afterwards the handle entry holds the restored object. 641073 when the restore
// flags a failure.
void archive_entity_and_hook(std::uint32_t tag, std::int32_t zero);
// Restores the entities of the class from the container's file; 641073 on a failure.
void container_class_restore(std::uint32_t container_id, class_id cls);

// ==== Model files as the accessor layers call them ===============================================
// True when the container's record has both the flags 0x100000 and 0x80.
std::uint8_t entity_flags_has_100080(std::uint32_t container_id);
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
