// Reference attributes and inverse links. A reference attribute holds other entities; its key
// decides how the link is kept:
//   - a forward key (inverse mode 0) and its partner (mode 1) keep each other up to date: every
//     reference stored under one has an entry naming the referrer on the target, in the target's
//     inverse node (same attribute number, the other of the two modes, same reference kind);
//   - mode 2 only counts the references in the target's counted-reference count;
//   - a managed key (bit 15) holds handles of the object store; unless its mode is 2, every held
//     value is also attached to the holding entity (entitydb/attachments.h).
// Every routine that stores, replaces or removes a reference keeps both sides in step, except
// the raw routines (attr_insert_refs_raw here, attr_put_packed_rows and attr_delete_rows_raw of
// entitydb/attr_values.h), whose callers restore consistency themselves.
//
// Terms:
//   referrer        the entity that holds the reference attribute; target: the entity named.
//   dependent       an entity in state 2 whose status has neither bit value 4 nor 64 and whose
//                   counted-reference count is 0: it lives only while something refers to it.
//   inverse mode    of a delete: 1 remove the inverse links, never cascade; 2 leave the targets
//                   untouched; 3 remove the inverse links and put an orphaned dependent target
//                   into the current working set; 0 (whole nodes or entities removed) remove the
//                   inverse links and delete an orphaned dependent target at once.
//   cascade         1 no cascade deletion; 2 one level (an orphaned dependent is deleted and its
//                   own nodes removed with cascade 1); 3 every level.
//   delete operation  the attribute engine's marks reset first, a deleted chain collected by
//                   the cascade, freed last (entitydb/create.h).
//
// Public routines take every argument by address; rows count from 1. Writers resolve the
// referrer with handle_object_unshared (appending, inserting) or handle_object_plain for writing
// (replacing, deleting), each target with handle_object_unshared_checked (tag 0: no target);
// readers use handle_object_plain read-only; the searches handle_object read-only (a proxy
// referrer answers 0).
//
// Codes: 630005 wrong key kind or mismatching inverse key; 630006 row range; 630010 row number;
// 630017 inverse entry missing where it is looked up; 630039 a target resolved by the untouched
// replace; 630054 cascade argument out of range; 630055 inverse node missing; 630056 inverse mode
// 3 (or an unknown mode); 630057 referrer missing in an inverse array or list; 630058 a single
// inverse reference not pointing back; 630062 destination already holds the key; 630067 target
// in another container. All unwind to the caller's guard.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// Inverse modes of a delete and cascade arguments (see above).
constexpr std::int32_t DELETE_AND_DROP = 0;
constexpr std::int32_t DELETE_UNLINK_ONLY = 1;
constexpr std::int32_t DELETE_LEAVE_TARGETS = 2;
constexpr std::int32_t DELETE_TO_WORKING_SET = 3;
constexpr std::int32_t CASCADE_NONE = 1;
constexpr std::int32_t CASCADE_ONE_LEVEL = 2;
constexpr std::int32_t CASCADE_EVERY_LEVEL = 3;

// ---- Rules --------------------------------------------------------------------------------------
// Nothing for a null target. The key must be a plain reference (630005). Unless the
// same-container switch is set, two records with the same owner pass, otherwise the container
// ids of their top-level owners must be equal (630067 with both tags).
void ref_target_check(persistent_object* referrer, persistent_object* target, attribute_key key);
// Records the referrer on the target: mode 2 counts it, modes 0 and 1 append an entry to the
// target's node under inverse_key, which must carry the key's attribute number (630005; inverse
// key 0 records nothing while the optional-inverse switch of entitydb/defaults.h is set).
void inverse_link_add(persistent_object* referrer, attribute_key key, attribute_key inverse_key,
                      persistent_object* target);
// Takes one entry naming the referrer off the target (mode 2: one count), then, for inverse mode
// 0 or 3 and a key of mode 0 or 2, orphans a dependent target that nothing refers to under a key
// of mode 1 any more: mode 3 adds it to the current working set, mode 0 removes it from its
// container onto the deleted chain. A null or stub target is left alone.
void inverse_link_remove(persistent_object* referrer, attribute_key key, persistent_object* target,
                         std::int32_t inverse_mode, std::int32_t cascade,
                         persistent_object** deleted);
// In the target's inverse node for the key, the first entry naming old_referrer names
// new_referrer instead; none: an error with the two tags.
void inverse_link_retarget(persistent_object* target, attribute_key key,
                           persistent_object* old_referrer, persistent_object* new_referrer);
// The same-container switch: while set, references between containers are not refused.
void ref_same_store_skip_set(std::uint8_t flag);
// The cascade argument passed on to a removed dependent's own nodes: 1 gives 0, 2 gives 1, 3
// gives 3; any other value reports 630054 (and would give 4).
std::int32_t cascade_mode_map(std::int32_t cascade);
// 630054 unless the cascade argument is 1, 2 or 3; answers it.
std::int32_t cascade_mode_check(std::int32_t cascade);

// ---- Appending ----------------------------------------------------------------------------------
// n references after the last row; the first new row goes to *first_row_out (n 0: nothing, the
// output untouched). Plain references are checked (ref_target_check) and linked back; managed
// values are stored as handles and, unless the mode is 2, attached to the referrer.
void attr_append_refs(const entity_tag* tag, const attribute_key* key,
                      const attribute_key* inverse_key, const std::int32_t* n,
                      const entity_tag* tags, std::int32_t* first_row_out);
void attr_append_refs_wrap(const entity_tag* tag, const attribute_key* key,
                           const attribute_key* inverse_key, const std::int32_t* n,
                           const entity_tag* tags);
// One row of a reference list whose reference field names the target; its number to *row_out.
void attr_list_append_ref(const entity_tag* tag, const attribute_key* key,
                          const attribute_key* inverse_key, const entity_tag* target,
                          std::int32_t* row_out);

// ---- Inserting ----------------------------------------------------------------------------------
// n references before row, filled as the append fills them.
void attr_insert_refs(const entity_tag* tag, const attribute_key* key,
                      const attribute_key* inverse_key, const std::int32_t* row,
                      const std::int32_t* n, const entity_tag* tags);
void attr_insert_refs_wrap(const entity_tag* tag, const attribute_key* key,
                           const attribute_key* inverse_key, const std::int32_t* row,
                           const std::int32_t* n, const entity_tag* tags);
void attr_insert_ref(const entity_tag* tag, const attribute_key* key,
                     const attribute_key* inverse_key, const std::int32_t* row,
                     const entity_tag* target);
// By value, with no inverse key: plain references are checked and stored without inverse link
// or count; managed values are stored and attached as in the append.
void attr_insert_refs_raw(entity_tag tag, attribute_key key, std::int32_t row, std::int32_t n,
                          const entity_tag* tags);

// ---- Reading ------------------------------------------------------------------------------------
// The tags of n rows: the reference fields of a list, the targets of a plain reference (0 for
// none), the handles of a managed reference. No key test.
void attr_get_ref_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                       const std::int32_t* n, entity_tag* tags_out);
// The same after the reference-key test.
void attr_get_refs(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* n, entity_tag* tags_out);
void attr_get_ref(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                  entity_tag* tag_out);
// The target of a row of a plain reference and where the target lists the referrer: the key of
// the target's inverse node and the number of its first entry naming the referrer (both 0 for
// mode 2 or no target; 630017 when the target does not list the referrer).
void attr_get_ref_and_inverse(const entity_tag* tag, const attribute_key* key,
                              const std::int32_t* row, entity_tag* target_out,
                              attribute_key* inverse_key_out, std::int32_t* inverse_row_out);

// ---- Searching ----------------------------------------------------------------------------------
// How many rows refer to the target (a handle value for a managed key); 0 for a proxy referrer or
// a missing attribute.
std::int32_t attr_ref_occurrences(const entity_tag* tag, const attribute_key* key,
                                  const entity_tag* target);
// 1 when any row refers to the target, else 0.
std::int32_t attr_refers_to(const entity_tag* tag, const attribute_key* key,
                            const entity_tag* target);
// The number of the first row after the zero-based index *row whose reference is the target,
// stored in *row and answered; 0 when there is none. Starting with 0 and feeding the answer back
// lists every such row in turn.
std::int32_t attr_find_ref_row(const entity_tag* tag, const attribute_key* key,
                               const entity_tag* target, std::int32_t* row);

// ---- Replacing ----------------------------------------------------------------------------------
// The targets of n rows from row: each row whose target changes loses the old target's inverse
// entry (inverse mode 0, cascade 2) and gains the new one's; one delete operation per call.
void attr_put_refs(const entity_tag* tag, const attribute_key* key,
                   const attribute_key* inverse_key, const std::int32_t* row, const std::int32_t* n,
                   const entity_tag* tags);
void attr_put_refs_wrap(const entity_tag* tag, const attribute_key* key,
                        const attribute_key* inverse_key, const std::int32_t* row,
                        const std::int32_t* n, const entity_tag* tags);
// The same with the referrer resolved read-only, so that its container is not marked changed.
// Targets cannot be resolved that way (630039): it serves managed references.
void attr_put_refs_untouched(const entity_tag* tag, const attribute_key* key,
                             const attribute_key* inverse_key, const std::int32_t* row,
                             const std::int32_t* n, const entity_tag* tags);
void attr_put_refs_impl(entity_tag tag, attribute_key key, attribute_key inverse_key,
                        std::int32_t row, std::int32_t n, const entity_tag* tags,
                        std::uint8_t untouched);
// One row of a plain reference.
void attr_put_ref(const entity_tag* tag, const attribute_key* key, const attribute_key* inverse_key,
                  const std::int32_t* row, const entity_tag* target);

// ---- Deleting one row ---------------------------------------------------------------------------
// Inverse links removed; an orphaned dependent goes into the current working set.
void attr_delete_ref_row(const entity_tag* tag, const attribute_key* key, const std::int32_t* row);
// Inverse links removed, no cascade.
void attr_delete_ref_row_keep(const entity_tag* tag, const attribute_key* key,
                              const std::int32_t* row);
// attr_delete_ref_row inside working set 1, whose orphans are then processed by entity data
// access when this call began the set; an error clears every working set and goes on.
void attr_delete_ref_row_guarded(const entity_tag* tag, const attribute_key* key,
                                 const std::int32_t* row);
// attr_delete_ref_row after checking that the target lists the referrer; a target that does not
// (no entity, no inverse node, no entry) gets a message and is left untouched.
void attr_delete_ref_row_checked(const entity_tag* tag, const attribute_key* key,
                                 const std::int32_t* row);

// ---- Moving and copying nodes -------------------------------------------------------------------
// Moves the node under the key from one entity to another (which must not hold the key,
// 630062); the targets' inverse entries follow to the destination.
void attr_node_move(entity_tag from, attribute_key key, entity_tag to);
void attr_node_move_by_address(const entity_tag* from, const attribute_key* key,
                               const entity_tag* to);
// Links a copy of the node at the head of the entity, whose references are mapped through the
// object map of copied entities (objmap_lookup): a mapped target is replaced by its copy, the
// row of an unmapped one is deleted without inverse work. Answers the entity.
persistent_object* attr_node_adopt_mapped(persistent_object* node, persistent_object* entity,
                                          persistent_object* map);
