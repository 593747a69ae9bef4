// Entity creation, removal and record numbers: entities made inside a container with their type
// and subtype, entered into and removed from the container's type rings and listed chain,
// deleted, counted (references of inverse mode 2), duplicated and copied into a container; and
// the record-number mechanism with which a file reader creates entities by number and patches
// forward references through placeholders.
//
// Placeholder: an entity of type 0 made in the open container of the store root for a record
// number that is referred to before its entity is read. It sits in the ring of type 0; its
// first-attribute chain holds back_reference records (who refers to it, under which key, at
// which row) instead of attributes. Creating the entity of that number patches every such
// reference and removes the placeholder.
//
// Deleted chain: entities removed from their container are pushed on a caller's chain (the head
// object, linked through the ring-next word); their ring-previous word then holds
// deleted_link_marker, which also marks an entity as already removed. deleted_list_free deletes
// the chain's objects.
//
// Errors are raised through report_error_code with the codes below and unwind.
#pragma once

#include <cstdint>

#include "entitydb/containers.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"

// Codes (entitydb/resolve.h): 630009 a tag without object, 630028 record-number mode off or
// no table, 630029 a record number above 65535, 630030 an empty record-number entry, 630031 the
// mode set to its own value, 630033 more placeholders replaced than made, 630034 a count taken
// below 0, 630035 tag or record number 0, 630040 no container, 630041 a stub as ring head or last
// member, 630042 a type outside 0..255, 630043 a record number outside record-number mode,
// 630044 an entity already removed, 630045 the number of an entity that is already typed.

// ---- Records ----------------------------------------------------------------------------------
constexpr std::uint32_t deleted_link_marker = STORE_DELETION_MARK;

// A pending reference to a placeholder. Words: next (owned: the rest of the chain), attribute
// key (0 once handled), referring object (reference), row index (zero-based; 0 for a single
// reference).
constexpr std::int32_t BACK_REFERENCE_WORD_NEXT = 0;
constexpr std::int32_t BACK_REFERENCE_WORD_KEY = 1;
constexpr std::int32_t BACK_REFERENCE_WORD_REFERRER = 2;
constexpr std::int32_t BACK_REFERENCE_WORD_ROW = 3;
constexpr std::int32_t BACK_REFERENCE_WORDS = 4;
class_id back_reference_class();

// Record numbers run from 1 to 65535; index 0 holds no tag.
constexpr std::uint32_t RECORD_NUMBER_LIMIT = 65535;
constexpr std::int32_t PLACEHOLDER_TABLE_SIZE = 65536;
// The state of the record-number mechanism. The table is one block of heap pool 1 made on first
// use and kept for later runs; it is cleared whenever the mode goes on.
std::uint8_t record_number_mode();
entity_tag placeholder_table_entry(std::uint32_t index);  // 0: empty, no table or out of range
std::int32_t placeholder_count();

// Store attributes named by the kinds that use them; ATTR_KEY_NONE until those classes define
// them, and the steps that use them then do nothing:
//  - type5_held_key: the object that an entity of type 5 holds and counts (its count is raised
//    for a duplicate or copy; the attribute is set to none when its container is unloaded);
//  - inline_reference_key: the attribute that placeholders_resolve sets to none on a referring
//    entity whose key is one of its kind's inline attributes.
attr_key type5_held_key();
attr_key inline_reference_key();

// Defines back_reference_class (once; later calls do nothing).
void entity_create_init();

// ---- Creation and entering ------------------------------------------------------------------
// A new entity in the container the tag names (an entity of the container or its record, or an
// object of a store container). Complete (state 3), or open (state 2) with the leave-open flag.
// CREATE_NO_OBJECT when the tag has no object.
entity_tag entity_create_in_container(entity_tag tag, std::int32_t type, std::int32_t subtype,
                                      std::uint8_t leave_open);
persistent_object* container_new_entity(persistent_object* container, std::int32_t type,
                                        std::int32_t subtype);
// Record number 0 makes a plain entity; in record-number mode a nonzero number takes over its
// placeholder and patches the references waiting on it.
persistent_object* container_create_entity(persistent_object* container,
                                           std::uint32_t record_number, std::int32_t type,
                                           std::int32_t subtype);
void container_add_entity(persistent_object* entity, persistent_object* container,
                          std::int32_t type, std::int32_t subtype);
void container_add_entity_notify(persistent_object* entity, persistent_object* container,
                                 std::int32_t type, std::int32_t subtype, std::uint8_t notify);
void container_enter_entity(persistent_object* entity, persistent_object* container,
                            std::int32_t type, std::int32_t subtype, std::uint8_t notify);
// Puts a copied or moved entity into the container afresh.
void container_reenter_entity(persistent_object* container, persistent_object* entity);

// Ring and chain links. The head of a ring stays first; an appended entity becomes last.
void bucket_ring_append(persistent_object* container, persistent_object* entity, std::int32_t type);
void container_list_push(persistent_object* container, persistent_object* entity);
// Takes the entity out of its ring or the listed chain; its own links are left as they were.
void container_unlink_entity(persistent_object* container, persistent_object* entity);

// ---- Removal and deletion ---------------------------------------------------------------------
// Unlinks the entity (unless it is an occurrence object that is never linked), pushes it on the
// deleted chain and removes its attribute nodes: with the drop flag without inverse-link work,
// otherwise with inverse mode 0 and the mode as cascade argument (which may chain further
// entities).
void entity_remove_from_container(persistent_object* entity, std::uint8_t drop, std::int32_t mode,
                                  persistent_object** chain);
// Deletes an entity unless it is still counted (then a warning, nothing deleted).
void entity_delete(entity_tag tag);
void deleted_list_free(persistent_object** chain);
void entity_move_to_list(entity_tag tag);
std::int32_t entity_move_to_ring(entity_tag tag);  // 0

// ---- Copies -------------------------------------------------------------------------------------
entity_tag entity_duplicate(entity_tag tag);
// Copies the entities into the container of the record tag. old_to_new (an int map of handles,
// made when the caller's is null) receives source handle -> copy handle; the handle map (an int
// map) seeds the copy with pairs of handles and receives the store's handle pairs.
void entities_copy_into_container(std::int32_t count, const entity_tag* tags, entity_tag container,
                                  persistent_object** old_to_new, persistent_object** handle_map);
void entity_drop_empty_attributes(entity_tag tag);

// ---- Counted references -------------------------------------------------------------------------
// The key whose references the counted-reference count follows when a count is taken down:
// reference attribute number 3, one value per row, inverse mode 2.
constexpr attribute_key COUNTED_REFERENCE_KEY = 0x40010061u;
void entity_count_up(entity_tag tag);
void entity_count_down(entity_tag tag);

// ---- Record numbers -----------------------------------------------------------------------------
void record_number_mode_set(std::uint8_t on);
void record_number_mode_reset();
void record_number_set(std::uint32_t index, entity_tag tag);
entity_tag record_number_tag(std::uint32_t index);
entity_tag record_number_tag_by_address(const std::uint32_t* index);
persistent_object* record_number_object(std::uint32_t index, std::uint8_t read_only);
persistent_object* placeholder_create(std::uint32_t index);
std::int32_t placeholder_reference_add(persistent_object* referrer, attribute_key key,
                                       std::int32_t row, persistent_object* placeholder);
void placeholders_resolve();
