// Whole external records of a container: renamed when the referenced file takes a new name, and
// frozen (each use of a reference replaced by the reference's current value, so that the
// referring model no longer depends on the other one).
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
