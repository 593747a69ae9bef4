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
