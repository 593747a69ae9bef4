// The links and relation records that the removal of nodes settles before the nodes go: the
// records that involve the nodes and their links collected once each and processed, part
// references let go of a link end they named, and the one-ended links waiting to be detached once
// the removal is over.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// ---- The pending-detach list: one-ended links waiting to be detached, each held once.
void pending_detach_add(persistent_object* link);
// The links waiting (the list's head, null when none wait).
persistent_object* pending_detach_list();
// Each waiting link first takes with it the two-ended links of its end node that end on its slot
// (on either side), then is detached itself; the list is deleted.
void pending_links_detach();
// Forgets the waiting links without touching them (a new model, or a test's start).
void pending_links_reset();

// ---- Relation records of removed nodes and their links
// Whether the record's reference is a part reference one of whose two link ends is the link.
bool record_refers_to_link(const persistent_object* link, const persistent_object* record);
// Each record of the list that names the link as a part-reference end makes every node of its
// node list let go of its link ends; any other record is collected (once) into the cell.
void link_records_collect(persistent_object* link, std::uint32_t records,
                          std::uint32_t* collection);
// Each part reference of the node's records lets go of one link end (the first when it has both):
// its direction is kept in its direction attribute, the record leaves that link's relation list.
// Records of located references of kinds 3 and 4 are collected (once) into the cell.
void relation_records_detach_link(persistent_object* node, std::uint32_t* collection);
// The relation records of the nodes in the list and of their one- and two-ended links, collected
// once each, are processed in order (their entities released, the records removed). The first
// nonzero status ends the processing; the collection is deleted whatever the answer.
void removal_dependents_process(std::uint32_t node_list, std::int32_t* status_out);

// ---- The link graph below a removed node's links. Every object reached is collected once.
// The dependents of the node's links: for each link of its one-ended lists' sub-links, the graph
// below it and the two-ended links on its end; for each sub-link of its two-ended links, the graph
// below it.
void removal_links_collect(persistent_object* node, std::uint32_t* collection);
// The graph below a link: its sub-links (a one-ended link's are queued to be detached), the nodes
// its parameters set, its matches, the nodes of its relation records by role (the records that do
// not name it as a part-reference end are processed at once) and the objects that refer to it.
void link_graph_collect(persistent_object* link, std::uint32_t* collection);
// The graph below each two-ended link of the link's first end node that ends on that node's slot,
// on either side.
void link_pair_collect(persistent_object* link, std::uint32_t* collection);
// The nodes of the records of role 6 that do not name the link as a part-reference end and of the
// records of roles 14 to 39; a node that follows the node it refers to brings its first referrer.
void record_roles_collect(persistent_object* link, std::uint32_t records,
                          std::uint32_t* collection);

// The nodes that match the link, collected, and the matches let go (the link matching).
void link_links_match(persistent_object* link, std::uint32_t* collection);
