// Queries of two-ended links by their key (node A, node B, slot A, slot B, index) in the link
// registry's set: the lookup with the fallback of the family's link (index -1) to index 0, a
// missing link made, a key's family of links counted and listed, the entity a link stands for
// chosen among candidates when its stored reference no longer fits, and the deletion of a
// two-ended link with its bookkeeping.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// The key record of the link: node A and node B (store ids), slot A, slot B, index.
void object_get_links(const persistent_object* link, std::int32_t out[5]);
// The link of the key; with index -1 and none of it, the link of index 0 (no other index falls
// back). Null when none.
void object_find_related_fallback(persistent_object* node_a, persistent_object* node_b,
                                  std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                                  persistent_object** link_out);
// The same, a link of the requested index made when none is found.
void object_find_related_fallback_2(persistent_object* node_a, persistent_object* node_b,
                                    std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                                    persistent_object** link_out);
// A new link of the key; a key that has a link already is the generic error.
void edge_link_create_new(persistent_object* node_a, persistent_object* node_b, std::int32_t slot_a,
                          std::int32_t slot_b, std::int32_t index, persistent_object** link_out);
// The family of the ends: the links of indices 0, 1, 2, ... up to the first index without one.
// A new array (mem_free; null and count 0 when index 0 has no link).
void edge_link_family_list(persistent_object* node_a, persistent_object* node_b,
                           std::int32_t slot_a, std::int32_t slot_b, std::int32_t unused,
                           persistent_object*** array_out, std::int32_t* count_out);
std::int32_t edge_link_family_count(persistent_object* node_a, persistent_object* node_b,
                                    std::int32_t slot_a, std::int32_t slot_b, std::int32_t unused);
// The position of the family's first link whose reference is the tag; 0 when the family has one
// link or none, or none matches.
std::int32_t edge_link_family_index_of(kernel_tag tag, persistent_object* node_a,
                                       persistent_object* node_b, std::int32_t slot_a,
                                       std::int32_t slot_b, std::int32_t unused);
// Whether the kernel relates the tag to the other entity (false for tag 0).
bool kernel_tag_related_is(kernel_tag tag, kernel_tag other);
// The candidate a link of the index stands for among count candidates in geometric order, its
// family having family_count links: the index itself while it is a position, else the index
// counted back from the family's end onto the candidates' end, clamped to the first and last.
std::int32_t edge_link_candidate_position(std::int32_t index, std::int32_t family_count,
                                          std::int32_t count);
// The entities the key's link may stand for in the other entity: its reference when the kernel
// still relates it to the other, else the candidates (one chosen when the link has an index of
// its own). A new array (mem_free; null when none).
void edge_link_targets_get(persistent_object* node_a, persistent_object* node_b,
                           std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                           kernel_tag other, kernel_tag** array_out, std::int32_t* count_out);
// The first of them; 0 when none.
void edge_link_target_find(persistent_object* node_a, persistent_object* node_b,
                           std::int32_t slot_a, std::int32_t slot_b, std::int32_t index,
                           kernel_tag other, kernel_tag* tag_out);
// Whether the link may be bound again to another entity: not while node A is a subset node or its
// type name holds the fragment of unbound kinds. A link of another class, or a node A that is no
// model node, fails the class assertion.
bool edge_link_is_rebindable(const persistent_object* link);
// The entity the link stands for in the other entity: nothing (0) for a link that may not be
// bound again; its reference while the kernel relates it to the other; else the target found by
// its key.
void object_relation_resolve(persistent_object* link, kernel_tag other, kernel_tag* tag_out);
// The same as an array (mem_free; null and count 0 for a link that may not be bound again).
void edge_link_targets_of(persistent_object* link, kernel_tag other, kernel_tag** array_out,
                          std::int32_t* count_out);
// The entity's first key record, its fifth word the entity's position in that family (all zero
// when it has none); and every key record so.
void edge_key_record_first(kernel_tag entity, std::int32_t out[5]);
void edge_key_records_all(kernel_tag entity, std::int32_t** records_out, std::int32_t* count_out);
// Every two-ended link of the entity (made when missing in the first form), as
// entity_two_ended_links_get gives them. (The entity's first link: object_first_child, objdb.h.)
void edge_links_of_entity(kernel_tag entity, persistent_object*** array_out,
                          std::int32_t* count_out);
void edge_links_of_entity_existing(kernel_tag entity, persistent_object*** array_out,
                                   std::int32_t* count_out);
// Deletes the two-ended link of the cell with its bookkeeping: out of the registry's set, the
// lists of its end nodes (once when both ends are one node) and of the current model; its
// reference cleared; its mirror entity put into the working set unless its node is being rebuilt.
// The cell is cleared.
void object_unlink_relations(persistent_object** cell);
