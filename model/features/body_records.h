// The body records of features: beside a feature's kernel body, the entity-database handles of
// the body's entities and, through their handles, the model objects that own them. The entities
// are selected by a small vocabulary of codes into kernel integer lists.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

struct six_list_record;

// Words of a body record, each an array (value block) but the last: the principal entities, one
// flag byte per principal entity, the positions and values of pairs, the boundary entities, one
// word per principal entity, and the flag word.
constexpr std::int32_t BODY_RECORD_PRINCIPAL = 0;
constexpr std::int32_t BODY_RECORD_PRINCIPAL_FLAGS = 1;
constexpr std::int32_t BODY_RECORD_PAIR_POSITIONS = 2;
constexpr std::int32_t BODY_RECORD_PAIR_VALUES = 3;
constexpr std::int32_t BODY_RECORD_BOUNDARY = 4;
constexpr std::int32_t BODY_RECORD_PRINCIPAL_WORDS = 5;
constexpr std::int32_t BODY_RECORD_FLAGS = 6;
constexpr std::int32_t BODY_RECORD_WORDS = 7;
class_id body_record_class();

// The first row of the entity's fixed reference list, 0 when it has none.
std::uint32_t entity_first_reference(std::uint32_t entity);

// Selection codes: every principal entity (1); those without owner that have a reference (2),
// have neither a reference nor a node (3), have a node (4), or any (5); boundary entities whose
// owner is no one-ended link (6) or that have no owner (7); the references of principal entities
// without owner (8); principal entities with an owner (9), whose owner ends at no object (10) or
// at one (11); boundary entities owned by a one-ended link (12).
constexpr std::int32_t BODY_CODE_ALL = 1;
constexpr std::int32_t BODY_CODE_UNOWNED = 5;
constexpr std::int32_t BODY_CODE_OWNED_UNENDED = 10;
constexpr std::int32_t BODY_CODE_LINK_OWNED = 12;
// Appends the entities the code selects to the kernel integer list in *list (made when *list is
// no list), each once, in the order of first selection; nothing for a null record or another
// code. Principal entities whose handle names no object any more are skipped.
void body_entities_by_kind(std::int32_t code, persistent_object* record, std::int32_t* list);

// The flag word of a record built from a boundary list without principal entities.
constexpr std::uint32_t BODY_RECORD_BOUNDARY_ONLY = 0x80;
// The flag word of a record whose boundary entity is paired with a sheet.
constexpr std::uint32_t BODY_RECORD_PAIRED = 0x400;
// The touched mark of the flag word: set by touch; take answers it and clears it.
constexpr std::uint32_t BODY_RECORD_TOUCHED = 0x8000;
void body_record_touch(persistent_object* record);
bool body_record_touch_take(persistent_object* record);

// Adds one principal entity for the node: nothing when it is already listed or owned by anything
// but a two-ended link; the two-ended link owning it lists the node among its referrers, an
// entity without owner is attached to the node. Nothing for a null node, record or entity.
void body_entity_add(persistent_object* node, persistent_object* record, std::uint32_t entity);

// Removes one entity from the record and unties it from the node: a boundary entity owned by a
// one-ended link leaves the boundary list and the link's referrers lose the node; a principal
// entity leaves the principal list with its flag, its pairs and its word, its owner is told, and
// the two-ended link owning it loses the node from its referrers, or an entity without owner is
// detached from the node. Nothing for a null node, record or entity, or an entity not listed.
void body_entity_untie(persistent_object* node, persistent_object* record, std::uint32_t entity);

// An entry of a link's node list stands for the node when it is the node or a node whose parent
// list the node owns.
std::int32_t link_entry_matches_node(persistent_object* entry, persistent_object* node);

// Tells each principal entity's owner about the node when the flag is set, then deletes the
// record. Nothing for a null record.
void identities_transfer(std::int32_t flag, persistent_object* node, persistent_object* record);

// Ties the body's entities to the node (BODY_TIE), unties them (BODY_UNTIE), or ties them without
// filling the unset ends of two-ended links (BODY_TIE_WITHOUT_ENDS): the entities without owner
// are attached to or detached from the node, the links owning boundary entities and the links
// of principal entities that end at no object list or lose the node among their referrers, and
// (BODY_TIE only) those two-ended links take the node as their unset end. Another type is an
// error. Nothing for a null node or record.
constexpr std::int32_t BODY_TIE = 1;
constexpr std::int32_t BODY_UNTIE = 2;
constexpr std::int32_t BODY_TIE_WITHOUT_ENDS = 4;
void identities_transfer_typed(std::int32_t type, persistent_object* node,
                               persistent_object* record);

// Tells the owner of an entity (null passed through) that the node now relates to it.
void node_relation_notify(persistent_object* owner, persistent_object* node);

// The single boundary entity a solid-feature operation works on, in lists holding one body
// record's worth of entries: the boundary list of one-ended links (slot 3) must hold exactly one
// sub-list of exactly one entity, owned by a one-ended link (*link) with a target. With check,
// and unless the first flag word says the record has only boundary entities, every principal
// entity of the first sub-list that still exists must be owned by a two-ended link whose edge,
// when it has one, borders the target face.
bool body_entity_find(const six_list_record* record, bool check, persistent_object** link);

// The single boundary entity and its sheet body: as body_entity_find's boundary entity (*link),
// with the paired flag set in the first flag word and the link's target on a sheet (*body, the
// target's body). With check, the owned principal entities of the first sub-list must lie on
// two-ended links whose first ends carry one and the same live identity.
bool body_entity_pair_find(const six_list_record* record, bool check, persistent_object** link,
                           kernel_tag* body);

// The kernel entity a one-ended link names (its face) and the one a two-ended link names (its
// edge); 0 when unbound.
kernel_tag link_target_get(persistent_object* link);
kernel_tag link2_target_get(persistent_object* link);
