// Copy groups: the nodes of a group of copied features kept in correspondence. The leader of the
// group (its member first in order) has a definition of the copy-group class holding two lists
// of pairs, each pairing a source node with its copy: the first by their entity slots, the second
// by their definitions. Here are the maps between sources and copies, the lists of pairs, and
// the selection of the entities that copy groups stand for.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Words of a pair: the handles of the source node and of its copy.
constexpr std::int32_t GROUP_PAIR_SOURCE = 0;
constexpr std::int32_t GROUP_PAIR_COPY = 1;
constexpr std::int32_t GROUP_PAIR_WORDS = 2;
// The two lists of a copy-group definition.
constexpr std::int32_t GROUP_PAIRS_BY_SLOT = 0;
constexpr std::int32_t GROUP_PAIRS_BY_DEFINITION = 1;

class_id group_pair_class();
// The class of the definitions that make a node a copy group.
class_id copy_group_class();
// A new pair of the two nodes appended to the list of the copy-group definition.
persistent_object* group_pair_add(persistent_object* definition, std::int32_t list,
                                  persistent_object* source, persistent_object* copy);

// The leader node of the group of the entity: the first member in order of the numbered item
// that names the entity; null when the entity has none.
persistent_object* group_leader_of_entity(std::uint32_t entity);
// What the copy of a source stands for: for an entity of a face (compound subtype 2) the entity
// slot of the copy whose source's slot is the node object, else the definition (object id) of the
// copy whose source's definition it is. A source of no pair is the generic error.
void group_pair_copy_of(std::uint32_t entity, std::uint32_t node_object, std::uint32_t* out);
// The reverse: what the source of the copy stands for, found by the copy's slot (subtype 2) or
// definition. A copy of no pair is the generic error.
void group_pair_source_of(std::uint32_t entity, std::uint32_t copy_object, std::uint32_t* out);
// The entity slots of both nodes of each pair of the leader's first list, pairs with neither set
// left out: two new arrays (mem_free) of count entries. The handles form gives the nodes' handles,
// the definitions form the definitions (object ids) of the second list.
void group_pair_slots(persistent_object* leader, std::int32_t* count_out,
                      std::uint32_t** sources_out, std::uint32_t** copies_out);
void group_pair_handles(persistent_object* leader, std::int32_t* count_out,
                        std::uint32_t** sources_out, std::uint32_t** copies_out);
void group_pair_definitions(persistent_object* leader, std::int32_t* count_out,
                            std::uint32_t** sources_out, std::uint32_t** copies_out);

// Whether the node's definition is of the copy-group class.
std::uint8_t node_is_copy_group(const persistent_object* node);
// For a group-head node: the one related object of its group when that is a copy group, else
// null; and whether there is one.
void node_copy_group_get(persistent_object* node, persistent_object** out);
std::uint8_t node_has_copy_group(persistent_object* node);
// The entities named by the group owners of the copy groups related to the node's numbered item
// whose owners have a related head node: appended to a new array (mem_free); the count.
std::int32_t copy_group_entities(persistent_object* node, std::int32_t* count_out,
                                 std::uint32_t** handles_out);
// Every copy-group node attached to the handle whose group owner has no related head node adds
// the entity its owner names to working set 1 (begun when it is not active). An attached handle
// without an object is the generic error.
void copy_groups_select(std::uint32_t handle);

// After a copy: every owner-rows entity (class 199) attached to the copy of a pair of the first
// list that was placed through an occurrence of the leader itself names the source in place of
// the copy among its owners. An attached handle without object, a missing reference row or row
// target, and an entity that does not list the copy are the generic error (both marked).
void group_copies_references_fix(persistent_object* leader);

// The kernel entity's link attribute names the node instead, with the slot and index of the link
// that owns the entity now; an entity that no link owns keeps its attribute.
void node_link_retarget(persistent_object* node, kernel_tag other);

// The links of the kernel entity's faces name the node that the node's chain of references ends
// at, each with the slot and index of the link that owns the face now.
void node_group_links_reset(persistent_object* node, kernel_tag entity);
// The file part of the name of the model that holds the first object the node's definition refers
// to ("none" when it refers to nothing): a new text (mem_free) and its length.
std::int32_t node_file_part(const persistent_object* node, char** text_out);
