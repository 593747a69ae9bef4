// Small services on model nodes: tests of a node's type name against fixed fragments, class
// operation 15 switched on and off, and the link records that kernel entities carry back to the
// nodes that use them (three words: node handle, value, and a third word), with their order.
#pragma once

#include <cstdint>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// 1 when the node's type name contains the fragment, else 0 (a null node gives 0).
std::uint8_t node_type_contains_a(const persistent_object* node);  // type_text_c
std::uint8_t node_type_contains_b(const persistent_object* node);  // type_text_d
std::uint8_t node_type_contains_c(const persistent_object* node);  // type_text_g
std::uint8_t node_type_contains_d(const persistent_object* node);  // type_text_h
std::uint8_t node_type_contains_e(const persistent_object* node);  // type_text_i
// The same test on the end node of a link (null gives 0), and on the node of an entity.
std::uint8_t node_end_type_contains_d(const persistent_object* link);
std::uint8_t entity_node_type_contains_c(const std::uint32_t* entity);
// 1 when the class of the node's definition record is module_class_27 or one derived from it
// (found by name; 0 while no module has defined it, and for a node without definition).
std::uint8_t node_is_module_27_kind(const persistent_object* node);

// Class operation 15 of the node's own class, with the flag 1 and 0.
void node_op15_on(persistent_object* node);
void node_op15_off(persistent_object* node);

// ---- Link records
// (the node's handle, value); the unused third argument is not read.
void handle_pair_make(persistent_object* node, std::int32_t value, std::int32_t unused,
                      std::int32_t record[2]);
// (the handle of the object the source's handle names, the source's value).
void link_record_copy(const std::int32_t source[2], std::int32_t record[2]);
// The order of two link records (records of at least two words): 0 for the same node and value;
// then by node order; then by the links the values name for the node types that keep links as
// values, else by value. -1, 0 or 1, or the difference of the links' index words.
std::int32_t link_record_compare(const std::int32_t* first, const std::int32_t* second);
// Two two-ended link keys (words 7, 8, 15, 16 of each link): each key's two (node, value) pairs in
// link-record order, then pair by pair.
std::int32_t link_key_pairs_compare(const persistent_object* first,
                                    const persistent_object* second);
// 1 when one of the entity's link records is (node, value); the last record is looked at first.
std::int32_t node_links_match(kernel_tag entity, persistent_object* node, std::int32_t value,
                              std::int32_t unused);

// The model nodes that the node's class says it refers to, in the order its collector gives them.
std::vector<persistent_object*> node_referenced_nodes(persistent_object* node);
// The group number of the node, or when it has none (or is not live) of the first node it refers
// to that has one, through dead referenced nodes in turn; not through the references of a node
// whose type holds type_text_a. 0 when none.
void node_group_find_deep(persistent_object* node, std::int32_t* out);
// Makes the node follow the earlier members of the current object's group (those with a lower
// order key that are no instance nodes and do not have it already): each gets the node in its
// successors, the node each of them in its predecessors. Nothing for the group's first member or
// a node that has predecessors.
void node_group_predecessors_link(persistent_object* node);

// ---- Owner and end lookups
// The owner of a link: its first end node, else its second, that is a model node carrying an
// entity; out = that entity's handle and 1, else out = 0 and 0 (also for a null link).
std::int32_t node_owner_find(const persistent_object* link, std::uint32_t* out);
// The same for the link's first end node alone.
std::int32_t node_end_link_get(const persistent_object* link, std::uint32_t* out);
// For an axis entity (two points): the handle of the first link ending at its node that has an
// owner; 0 for another entity, an entity without node, or when no such link exists.
std::uint32_t entity_owned_link_find(std::uint32_t entity);

// ---- Link predicates (link, value) -> 1 when equal, for link_list_find
using link_value_predicate = std::int32_t (*)(const persistent_object* link,
                                              const std::int32_t* value);
// (end node, slot) against words 7 and 15.
std::int32_t link_pair_equals(const persistent_object* link, const std::int32_t* value);
// The slot by which a link into a pair node names its face: the slot of the node's child link
// of (node, slot) resolved through the parallel link lists of its partner's object.
void node_child_pair_resolve(persistent_object* node, std::int32_t slot, std::int32_t* out);
// The entity handle of a one-ended link, its reference, the entity handle of a two-ended link and
// its reference.
std::int32_t link_entity_slot_equals(const persistent_object* link, const std::int32_t* value);
std::int32_t link_reference_equals(const persistent_object* link, const std::int32_t* value);
std::int32_t link_entity_handle_equals(const persistent_object* link, const std::int32_t* value);
std::int32_t link_reference2_equals(const persistent_object* link, const std::int32_t* value);
// A two-ended key (node A, node B, slot A, slot B) against words 7, 8, 15, 16, or with the two
// ends exchanged (8, 7, 16, 15).
std::int32_t link_record_matches(const persistent_object* link, const std::int32_t* value);
// The first element of an object list of links whose link the predicate matches against the
// value; null when none or the head is null.
void link_list_find(link_value_predicate predicate, const std::int32_t* value,
                    persistent_object* head, persistent_object** element_out);

// ---- The pair search split by two keys
// The items of a context identity (its named items) or body (its faces) that carry the link
// record (node a, value a) go to array a, the others that carry (node b, value b) to array b. Both
// are new arrays (mem_free; null when empty). A context of another kind is the generic error.
void node_pair_links_split(persistent_object* node_a, std::int32_t value_a, std::int32_t third_a,
                           persistent_object* node_b, std::int32_t value_b, std::int32_t third_b,
                           kernel_tag context, kernel_tag** array_a, std::int32_t* count_a,
                           kernel_tag** array_b, std::int32_t* count_b);

// ---- Copy callback of definition records
// Remaps, in the copy of a definition record, the one slot list its class gives (the word at the
// class's position in the store's class table) through the copy map; a class whose position lies
// past the record's words has no such slot and the copy is left as it is.
void definition_copy_remap_by_class_b(persistent_object* record, persistent_object* object,
                                      persistent_object* copy_map);
// Registers it under copy_remap_by_class_name with the copy handlers.
void copy_callback_register_c();

// ---- Entity values moved with a rigid motion
// Moves the values of the entity's node by the motion (a rotation of three rows, then the
// translation: twelve doubles). A node whose type holds type_text_j has its entity's point moved
// and its direction and three frame directions turned (each made unit length unless it is of zero
// length), copied after the definition's first word when the type holds type_text_k too, and is
// appended to the session's moved frame values. One whose type holds type_text_l has its
// entity's axis moved (its second point one unit along the turned direction from the first),
// copied likewise when the type holds type_text_m, and is appended to the session's moved axes.
// An entity without a node is left alone.
void entity_frame_value_transform(const std::uint32_t* entity, const double* motion);
// The same for the node and the entity it carries.
void node_frame_value_transform(persistent_object* node, std::uint32_t entity,
                                const double* motion);
