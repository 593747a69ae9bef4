// Small services on model nodes: tests of a node's type name against fixed fragments, class
// operation 15 switched on and off, and the link records that kernel entities carry back to the
// nodes that use them (three words: node handle, value, and a third word), with their order.
#pragma once

#include <cstdint>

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

// The group number of the node, or when it has none (or is not live) of the first node it refers
// to that has one, through dead referenced nodes in turn; not through the references of a node
// whose type holds type_text_a. 0 when none.
void node_group_find_deep(persistent_object* node, std::int32_t* out);
// Makes the node follow the earlier members of the current object's group (those with a lower
// order key that are no instance nodes and do not have it already): each gets the node in its
// successors, the node each of them in its predecessors. Nothing for the group's first member or
// a node that has predecessors.
void node_group_predecessors_link(persistent_object* node);
