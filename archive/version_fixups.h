// What a restore does to a model stored by an older format version before the model upgrade: the
// per-type fix-ups of its entities (each gated by the stored version), the repair that removes
// references to objects of other models that can no longer be resolved, and the model's extents,
// which a restore and a save keep on the model record.
//
// The restore (walk.cpp) calls, in this order: the reference repair for versions 16 to 18 once
// the kernel data are in, the reference-pair fix-ups for versions 20 and below, the per-type
// fix-ups for versions 27 and below, then the model upgrade. A model of the current version runs
// none of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/records.h"

// The highest stored version whose entities still get a per-type fix-up.
constexpr std::int32_t FIXUP_VERSION_LAST = 27;
// Entities stored below this version also get the reference repair of each entity.
constexpr std::int32_t FIXUP_REPAIR_BELOW = 19;
// Versions up to this one hold the older property, link and display layouts.
constexpr std::int32_t FIXUP_OLDER_LAYOUTS = 20;
// Versions up to this one hold the older drawing settings and compound extents.
constexpr std::int32_t FIXUP_OLDER_SETTINGS = 22;

// Environment switches (read once), in the table of restore.h: the first leaves out the repair of
// entity nodes (only the check of the class-198 entities runs), with the second also that check;
// the third leaves out the reference repair of single entities.
constexpr const char* REPAIR_NODES_OFF_SWITCH = "MDDXF_REPAIR_NODES_OFF";
constexpr const char* REPAIR_CHECK_OFF_SWITCH = "MDDXF_REPAIR_CHECK_OFF";
constexpr const char* REPAIR_ENTITY_OFF_SWITCH = "MDDXF_REPAIR_ENTITY_OFF";

// The fix-ups of one entity of a type for the stored version.
void archive_entity_fixup(std::uint32_t entity, std::int32_t type, std::int32_t version);
// The fix-ups of the entities that the container record names, for a restore of single objects.
void archive_object_fixups(std::uint32_t container_record, std::int32_t version);

// The model's extents: twelve doubles (lowest x, y, z, highest x, y, z, six reserved), the first
// EXTENTS_EMPTY while nothing was merged.
constexpr std::int32_t EXTENTS_VALUES = 12;
constexpr double EXTENTS_EMPTY = 1.0e19;
// The extents the model record (the model's first entity of class 11) holds; false when it has
// none (out is then empty).
bool model_extents_get(std::uint32_t model, double out[EXTENTS_VALUES]);

// The reference repair of a model, with the texts it gathered for the message display (the two
// heading texts first; more than two only when something was found).
void reference_repair_run_listed(std::uint32_t model, std::vector<std::string>* texts);
// The reference repair of the entity's references (unless switched off).
void reference_repair_entity(entity_tag entity);
// The repair of the entity's reference attributes: rows naming an object of another model that
// is not loaded, and rows whose target no longer exists, are removed, each with a printed line;
// with a list, a description of each repaired attribute is appended to it.
void reference_repair_entity_nodes(std::vector<std::string>* texts, entity_tag entity);
// Whether the reference at the zero-based row no longer resolves (the target or its inverse entry
// is gone); always false for a counted reference.
std::uint8_t reference_row_dangling(entity_tag entity, attribute_key key, std::int32_t row);
// Whether the object is a stub of an object of another model than the holder's (named by a name
// of two characters or more).
bool foreign_stub_reference(const persistent_object* target, entity_tag holder);

// Whether the entity carries extents of its own (the kernel interface's answer).
std::int32_t entity_has_own_extents(std::uint32_t entity);
