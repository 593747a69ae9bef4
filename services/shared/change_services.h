// The shared model services that the entity database's change handler calls by role while it
// follows a change to the entities that depend on it and brings each up to date: the updates of
// referring entities, of annotation blocks, listings, kernel updates, groups and the other classes
// whose own modules keep no state in a batch run, the failure services of annotations and
// occurrences, and the redisplay of the run mode that redraws at once. Each is the least form its
// callers need: what it does is said at each one.
#pragma once

#include <cstdint>

// ---- Referring entities ------------------------------------------------------------------------
// A referrer of a changed entity follows it: the referrer is attached for its own update.
void model_reference_update(const std::uint32_t* entity, const std::uint32_t* referrer);
// A referrer that keeps a pair of the change follows it with that pair.
void model_pair_update(const std::uint32_t* entity, const std::uint32_t* referrer,
                       const std::int32_t* pair);
// The fixed record a referrer of reset rows is given (the model services' reset of its rows).
void model_rows_reset_update(const std::uint32_t* referrer, const std::int32_t* record);
// A view referring through its view binding rows is told first (nothing is kept of it).
void model_view_referrer_note(std::uint32_t referrer);

// ---- Updates by entity class -------------------------------------------------------------------
// Annotation blocks (classes 25, 26 and 135): *redisplay stays as it is.
void annotation_update(std::uint32_t entity, std::uint8_t* redisplay);
// Class 14 in its container; listings (class 48, subtype 1): whether a replacement is asked for
// (never) and the replacement (0 when none, *confirmed 0); class 81, class 134 and the groups of
// classes 85 to 90 and 97 to 99: nothing is kept of them here.
void class14_update(std::uint32_t entity);
std::uint8_t class48_replacement_wanted(std::uint32_t entity);
std::uint32_t class48_replacement_resolve(std::uint32_t entity, std::uint8_t* confirmed);
void class81_update(std::uint32_t entity);
void class134_update(std::uint32_t entity);
void group_update(const std::uint32_t* entity, const std::int32_t* class_code,
                  const std::int32_t* subtype);
// A sheet (class 62) after a change of its members; an instance (class 63, subtypes 1 and 2) of
// the occurrence model; a kernel edge's faceted form (class 70, subtype 3) and a facet set (class
// 139) of the faceted representation; a class-191 record of the entity data access. In a batch
// run nothing is drawn or kept of them: their geometry is read when it is converted.
void class62_update(std::uint32_t entity);
void class63_update(std::uint32_t entity, std::int32_t mode);
void class70_facet_update(std::uint32_t entity);
void class139_update(std::uint32_t entity);
void class191_update(std::uint32_t entity, std::int32_t mode);
// The entity a class-198 (feature layer) or class-201 (cut annotations) record depends on (0:
// none is known).
std::uint32_t class198_related(std::uint32_t entity);
std::uint32_t class201_related(std::uint32_t entity);

// ---- Failures ----------------------------------------------------------------------------------
// The failure of an annotation block and of an occurrence-model object handed back to its owner:
// nothing is kept; the failure record of the run stands.
void annotation_failure_deliver(std::uint32_t handle, std::int32_t response, void* payload);
void occurrence_failure_deliver(std::uint32_t handle, std::int32_t response, void* payload);

// ---- Redisplay ---------------------------------------------------------------------------------
// The redisplay of the run mode that redraws at once (global mode 1): the entity joins the
// update queue like any other.
void redisplay_mode1(std::uint32_t entity);
