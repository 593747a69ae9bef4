// What the segment-0 handler's steps share: the part each store class plays in a change (store
// class ids are run-time values of the store, so an object's part is asked of its class when it
// comes), and the annotation routines the processing calls by entity class.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// The annotation classes the handler treats by role: the split annotation (class 135) and the cut
// annotation (class 202).
#include "entitydb/entity_classes.h"
inline constexpr model_class SEGMENT0_ANNOTATION_SPLIT = CLASS_SPLIT_TARGET;
inline constexpr model_class SEGMENT0_CUT_ANNOTATION = CLASS_PARAMETRIC_CURVE;

// The parts a stored object of segment 0 can play in a change.
enum class change_role {
    entity,                // an entity of the entity database (occurrences of the full kind too)
    container_record,      // a model's root record
    container_definition,  // the occurrence model's definition whose owner id names a model
    placement_record,      // the occurrence model's record holding the entity it places
    definition_use,        // the occurrence model's use of a definition
    instance,              // instance_class
    instance_copy,         // instance_class_b
    light_proxy,           // the proxy pair A
    table,                 // the tables of typed rows and their rows
    quiet,                 // model nodes and the occurrence model's other records: nothing
    foreign,               // none of these: not for this handler
};
change_role change_role_of(std::uint32_t handle, const persistent_object* object);

// True for the nine classes of the occurrence model: its six occurrence classes, the container
// definition, the placement record and the definition use.
bool is_occurrence_model_class(class_id cls);
// The class of the entity's object is one of them; false for no object.
bool is_occurrence_model_object(const persistent_object* object);

// ---- The cut annotations' routines the processing calls ---------------------------------------
// A changed member entity (class 200) regenerated, and a changed cut annotation (class 202)
// rebuilt under its own guard.
void member_changed(std::uint32_t member);
void annotation_rebuild_guarded(std::uint32_t annotation);
