// The relation records that the removal of nodes settles: each record of a collection gives up
// the entities its reference holds and is removed through its kind's handler.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// For a record whose reference is a single_reference: every entity its array names loses its first
// hold and goes to the current working set. Other records hold no entities of their own.
void record_entities_release(persistent_object* record);
// Each record of the object list in the cell, in order: its entities released, then the record
// removed (relation_record_remove); the first nonzero status ends the walk. The list itself stays
// with the caller.
void records_process_list(const std::uint32_t* list_cell, std::int32_t* status_out);
// The node's relation records that name a member of the set are processed one by one, each in a
// list of its own; the first nonzero status is answered at once, else 0.
std::int32_t node_records_touching_set_process(persistent_object* node, persistent_object* set);
