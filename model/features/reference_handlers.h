// The handlers of the relation records by the kind of their reference: the creation handler that
// relation_record_create runs, the re-placement handler of the callers that recompute placements,
// and the removal handler that relation_record_remove runs first. Each takes (record, status),
// sets the status to 0 first and answers nothing else. The dispatch by the reference's class is
// reference_handler_a_get, reference_handler_b_get and relation_kind_handler_get (model nodes).
// Here too: the relation lists of links, the direction a part reference is set up with, and the
// words of the reference kinds (model/nodes/reference_kinds.h).
#pragma once

#include <cstdint>

#include "model/nodes/reference_kinds.h"
#include "services/objstore/objstore.h"

// ---- Creation
void reference_create_none(persistent_object* record, std::int32_t* status);
void quad_reference_place(persistent_object* record, std::int32_t* status);
void septet_reference_place(persistent_object* record, std::int32_t* status);
void part_reference_create(persistent_object* record, std::int32_t* status);
void located_reference_create(persistent_object* record, std::int32_t* status);
// The placement of a part reference from the session's pending references and the frame of its
// placing link; also run again when the references change.
void part_reference_setup(persistent_object* record, std::int32_t* status);

// ---- Re-placement
void reference_update_none(persistent_object* record, std::int32_t* status);
void quad_reference_replace(persistent_object* record, std::int32_t* status);
void septet_reference_replace(persistent_object* record, std::int32_t* status);

// ---- Removal
void relation_remove_none(persistent_object* record, std::int32_t* status);
void part_reference_remove(persistent_object* record, std::int32_t* status);
void located_reference_remove(persistent_object* record, std::int32_t* status);
void plain_reference_remove(persistent_object* record, std::int32_t* status);

// ---- Relation lists of links: the records that involve the link (its word 10).
void link_relation_add(persistent_object* link, persistent_object* record);
void link_relation_remove(persistent_object* link, persistent_object* record);
// Whether the link's relation list holds the record.
bool link_relation_holds(const persistent_object* link, const persistent_object* record);

// ---- Part references
// The direction attribute reference_point_attribute of part_reference (3 doubles).
attr_key reference_point_attribute();
// One of the flag bytes of word 13 (PART_FLAG_*).
std::uint8_t part_reference_flag(const persistent_object* reference, std::int32_t flag);
void part_reference_flag_set(persistent_object* reference, std::int32_t flag, std::uint8_t value);
// The direction part references are set up with when no link gives one (three doubles, kept with
// the undo journal), and the stored flag beside it: get when `mode` is not 1, else set.
void reference_direction_set(const double* direction);
void reference_direction_get(double* out);
void reference_flag_access(std::int32_t mode, std::uint8_t* flag);

// Computes the direction of a part reference from its links and stores it in its direction
// attribute (model/features/part_references.cpp): without a link, keep leaves a stored vector of
// some length as it is and otherwise the frame's first axis is taken; a direction of no length
// becomes that axis too. A reference of another class is an error (unwinds); a status of the
// link's evaluation stops it with what was stored before.
void part_reference_direction_set(persistent_object* node, persistent_object* reference,
                                  std::int32_t keep, std::int32_t* status);

// ---- Located references: the entity handle a located reference locates (0 when none, or for an
// object of another class).
std::uint32_t located_reference_entity_get(const persistent_object* reference);
bool reference_is_located(const persistent_object* reference);
