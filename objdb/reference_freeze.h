// Whole external records of a container: renamed when the referenced file takes a new name,
// frozen (each use of a reference replaced by the reference's current value, so that the
// referring model no longer depends on the other one), pointed at another container, and joined
// when models merge; the checks run on them when models are read, the action of their notes, and
// the log of unresolved references.
#pragma once

#include <cstdint>
#include <vector>

#include "objdb/container_references.h"

#include "services/objstore/objstore.h"

// Every text that uses the reference takes its value text instead; the reference goes with its
// last use, and its external record with its last reference. 1 when a text was replaced.
std::int32_t reference_item_freeze(persistent_object* reference);
// The same for every reference of the container's external records, or only of the record of
// that container name when one is given; the container record is touched when a text was
// replaced. 1 when one was, else 0 (also for a container without a record).
std::int32_t container_references_freeze(std::uint32_t container_id, const char* container_name);

// The external record takes the container's new name: every text that names one of its references
// is rewritten, the record is keyed in its container's external set under the new name and
// touched.
void external_container_rename(persistent_object* external, const char* new_name);
// The same for the container's record of that name; an unknown name is raised as CONTAINER_UNKNOWN
// with the name.
void external_container_rename_by_id(std::uint32_t container_id, const char* container_name,
                                     const char* new_name);

// The record brought in step with the container it names: linked to it once it is loaded (told
// while it is not), and renamed with the texts that use it when that container now has another
// name (the update pending under the old name dropped).
void external_container_verify(persistent_object* external);
// The checks of an external record when models are read: linked to its container when that is
// loaded, else a note that it is not found; then verified; a note when it refers to its own
// container's file. The notes made, in that order.
std::vector<reference_note> external_container_check(persistent_object* external);

// ---- Redirecting and merging
// The container's references to the container of the old name now refer to the container of the
// new name (each to the item of its name there, unresolved when there is none), with every text
// that uses them; when the container keeps a record of the new name already, the two records are
// joined. 0, or CONTAINER_UNKNOWN with the unknown name kept as error text (a new name that names
// no loaded container, an old name without a record). The same container under both names: 0.
[[nodiscard]] message_code container_references_redirect(std::uint32_t container_id,
                                                         const char* old_name,
                                                         const char* new_name);
// The references of the merged external record join the receiving one: a reference both hold
// keeps the receiving record's, which takes over its users (the other lets go of its target);
// the rest move over.
void external_containers_merge(persistent_object* receiving, persistent_object* merged);
// The external records of a merged container record join the receiver: references to the
// receiver's own container become uses of its items (the texts name the items plainly, the users
// follow them), and where the item is not there, each use takes the reference's value; records of
// other containers join the receiver's record of that container or move over. A drive of the
// receiver's items is refused before anything changes.
void container_references_merge(persistent_object* receiver, persistent_object* merged);

// ---- Checks, notes and the log of unresolved references
// The driven items of the container of the owner handle, and of the containers under it in the
// occurrence tree: a drive from a container of another owner is a conflict note on the drive (the
// item no longer driven); a driven item without its drive is the generic error.
void references_check_owner(std::int32_t unused, const std::uint32_t* owner_handle,
                            std::int32_t unused2);
// The action the user chose on a note of a reference, an external record or an item: kind 1
// nothing, kind 4 freezes (a reference, every reference of an external record) or removes the
// item (frozen when it is used). Another kind is the generic error.
void reference_note_action(std::uint32_t handle, std::int32_t kind, std::int32_t unused,
                           const reference_note* note);
// The longest log name kept.
constexpr std::int32_t REFERENCE_LOG_NAME_LIMIT = 132;
// Starts (on) or stops the log of unresolved references. The name is the session's setting of
// the log, never a text of a model: a longer name than the limit is the generic error; a name
// of something that is not a plain file is refused with FILE_NOT_REGULAR. Nothing
// is deleted here: the log is written whole when the unresolved references are noted. 0, or the
// negative file status.
std::int32_t reference_log_open(std::int32_t on, const char* file_name);
// Whether a log name is kept, and the kept name (null when none).
const char* reference_log_name();
// The unresolved references noted: the relations of every loaded container written to the log
// (under a temporary name of its directory, renamed over the log only once written whole; a
// failure is a warning and leaves any old log as it was), else a warning that no log is kept;
// then each reference gets a note, the unresolved state (a drive also the conflict state) and
// its mark. The log is closed.
void reference_log_unresolved(persistent_object* const* references, std::int32_t count);
