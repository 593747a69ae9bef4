// The collectors of the nodes and links a model node refers to, chosen by its type name first:
// the shared steps that add a link with its end nodes and a node's relation records, and the
// collectors of the types that the type-name rows name. A collector fills an object set (hashed
// by store id, so that a run collects in the same order as any other).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// Inserts the link (nothing for null), then its end nodes other than the node itself: the first
// and then the second end node of a two-ended link, the end node of a one-ended one.
void link_refs_add(persistent_object* node, persistent_object* link, persistent_object* set);
// The links of the node's relation records in list order: of a part reference its word-12 link,
// then its word-8 link (word 9 when word 8 is empty); with mode set, every link of a single
// reference's link array.
void relation_refs_collect(persistent_object* node, std::int32_t mode, persistent_object* set);
// The links of a parameter node's two-ended users and then of its one-ended users (nothing for
// another object).
void parameter_links_add(persistent_object* node, persistent_object* parameter,
                         persistent_object* set);
// Every element of the list (its cell) and each node that the feature services relate to one,
// appended once, the appended ones included.
void node_list_extend_references(const void* ignored, std::int32_t mode, std::uint32_t* list_cell);

// ---- Collectors of the type-name rows (mode 1).
void node_refs_relations(persistent_object* node, persistent_object* set);
void node_refs_owned(persistent_object* node, persistent_object* set);
void node_refs_relation_links(persistent_object* node, persistent_object* set);
void node_refs_none(persistent_object* node, persistent_object* set);

// ---- Collectors of the definition classes (mode 1).
void node_refs_resolved(persistent_object* node, persistent_object* set);
void node_refs_word3_list(persistent_object* node, persistent_object* set);
void node_refs_word7_list(persistent_object* node, persistent_object* set);
void node_refs_offset(persistent_object* node, persistent_object* set);
void node_refs_body_a(persistent_object* node, persistent_object* set);
void node_refs_body_b(persistent_object* node, persistent_object* set);
void node_refs_body_c(persistent_object* node, persistent_object* set);
void node_refs_word1_array(persistent_object* node, persistent_object* set);
void node_refs_word2_array(persistent_object* node, persistent_object* set);
void node_refs_solid(persistent_object* node, persistent_object* set);
void node_refs_referenced_node(persistent_object* node, persistent_object* set);
// The collector of the node's definition class among the rows above, null for a class of no row
// (and for a node without definition).
using node_collector_fn = void (*)(persistent_object* node, persistent_object* set);
node_collector_fn node_collector_by_class(const persistent_object* node);

// ---- Pruning of back-links to nodes later in model order.
// For each one-ended child link: the two-ended link its end slot names drops the node and the
// child link from its back-lists at the first end node that comes later than the node. Answers
// the last child link visited (null when none).
persistent_object* node_backlinks_prune_pairs(persistent_object* node);
// One-ended child links whose slot's link ends at a later node leave that link's list and are
// detached; two-ended links of the second child list that end at a later node are unlinked.
void node_backlinks_prune_offset(persistent_object* node);
