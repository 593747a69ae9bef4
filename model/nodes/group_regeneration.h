// Batches of group regenerations, each group named by its number (the key its numbered item
// holds): the groups that depend on the named ones collected, their nodes gathered and regenerated
// together, and the copying form that first gives each group a new head node and moves the
// group's links onto it with fresh slot numbers. Included through model/nodes/nodes.h.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/hashtable.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- The batches
// Replaces the groups of the numbers and, when that succeeds, regenerates them; *status 0 or the
// failure.
void groups_replace_then_regenerate(std::int32_t count, const std::int32_t* numbers,
                                    std::int32_t* status);
// The copying batch: every group that depends on the named ones gets a new head node that takes
// over the group's links (fresh slots 1, 2, ... in key order, indexes kept), the model is
// regenerated, and the links' families are put back in geometric order. The session's start list
// is emptied for the batch and put back on every path; *status 0 or the status that ended it.
void groups_replace_regenerate(std::int32_t count, const std::int32_t* numbers,
                               std::int32_t* status);
// Regenerates the nodes of the groups in place; keep 1 keeps the groups' node attribute tables
// (and maps the groups' links while collecting), 0 releases them. The start list as above.
void groups_regenerate(std::int32_t count, const std::int32_t* numbers, std::int32_t keep,
                       std::int32_t* status);
// The numbers of every live group that depends on the given ones (the given ones included), in a
// new array (mem_free; null when none) and their count. A failure of the dependency marking is
// reported with its code.
void groups_collect(std::int32_t count, const std::int32_t* numbers, std::int32_t* count_out,
                    std::int32_t** numbers_out);

// ---- The links a copy moves
// The record of one group's links: its one-ended and its two-ended links, each in an ordered set
// (key order: end node, slot, index; for two-ended links both ends and slots), and the table from
// each old one-ended link (store id) to its new slot number, or to the store id of its new link.
struct group_link_transfer {
    persistent_object* one_ended = nullptr;
    persistent_object* two_ended = nullptr;
    hash_table table{};
    bool table_made = false;
};
// Starts the record afresh: empty ordered sets and an empty table (what it held is freed).
void group_link_transfer_start(group_link_transfer* record);
// Frees what the record holds (the sets deleted, the table freed); an empty record is left as is.
void group_link_transfer_free(group_link_transfer* record);

// The nodes of the groups, each appended once to the object list at *cell, each group marked under
// rebuild. With a record (maps), the groups' rebindable one-ended links are gathered and numbered
// into it and the links are marked for binding again; without one, the rebindable links lose their
// mirrors.
void groups_nodes_collect(std::int32_t count, const std::int32_t* numbers, std::uint32_t* cell,
                          group_link_transfer* maps);

// A copy of one group: a new numbered item (the kernel's last error value, the group's key and the
// entity of its body) becomes the model's current object, and a new head node of the group-copy
// kind in its group names the old group's body as its result. With transfer set, the group's
// links are gathered into the record. A number that names no group is the generic error, raised
// before anything is made; a nonzero status of the node's making ends the copy.
struct group_copy_request {
    std::int32_t number;
    std::int32_t transfer;
    persistent_object** node_out;
    group_link_transfer* record;
    std::int32_t* status;
};
void group_copy_create(const group_copy_request& request);

// The group's rebindable links gathered into the record: its nodes go to the session's start list
// and the kept set (with the kind-200 fix), its one-ended links to the record's first set and the
// relink-one set, its two-ended links to the second set and the relink-two set; then the one-ended
// links are numbered (links_copy_map with the flag).
struct group_links_gather_request {
    persistent_object* group;  // the group's numbered item
    persistent_object* node;   // the new head node
    group_link_transfer* record;
    std::int32_t* status;
};
void group_links_gather(const group_links_gather_request& request);
// Numbers the links of the ordered set: a link whose (end node, slot) differs from the one before
// starts the next slot number (1, 2, ...). With the flag the table maps each old link to its slot
// number; without it a new link (new node, slot number, the old index) is made, kept in the
// kept set, and the table maps the old link to it.
void links_copy_map(persistent_object* set, persistent_object* node, std::int32_t flag,
                    hash_table* table);
// Moves the two-ended links of the set: each end whose one-ended link (node, slot, 0) the table
// maps goes to the new node with the mapped slot (with the flag its slot number, else the slot of
// its new link); an end outside the table stays. With the flag each link is re-keyed in place;
// without it the link of the new key is found or made and the out table maps the old one to it.
// A missing one-ended link at an end is an internal error.
void edge_links_transfer(persistent_object* node, std::int32_t flag, hash_table* table,
                         persistent_object* set, hash_table* out);
// Rewrites the link records of the group's body that name a link of the table to the new node and
// its mapped slot; with the flag every old link of the table is then re-keyed in place to (new
// node, its slot number).
void link_records_transfer(persistent_object* node, std::int32_t group, std::int32_t flag,
                           hash_table* table);
// The moves of a copy, with the flag: two-ended links, then the link records and one-ended links;
// the links of both sets answered in key order; the record freed.
void group_links_transfer(persistent_object* node, std::int32_t group, group_link_transfer* record,
                          std::vector<persistent_object*>* one_out,
                          std::vector<persistent_object*>* two_out);

// ---- Link records of a group's body
// The link records (node handle, slot, family index) of the faces of the body, each with its
// face, in the kernel's order of the faces.
struct link_record_raw {
    kernel_tag entity;
    std::int32_t node;
    std::int32_t slot;
    std::int32_t index;
};
std::vector<link_record_raw> handle_links_list_raw(kernel_tag key);
// Rewrites the entity's link records of (node handle, slot) to (new node handle, new slot).
void link_record_rewrite(kernel_tag entity, std::int32_t node, std::int32_t slot,
                         std::int32_t new_node, std::int32_t new_slot);
// Re-keys a one-ended link in place to (node, slot), its index kept: out of set A and its old end
// node's list while the key changes, back into set A after.
void link_one_ended_rekey(persistent_object* link, persistent_object* node, std::int32_t slot);
// Re-keys a two-ended link in place, its index kept; each end node that changes loses the link
// from its list.
void link_two_ended_rekey(persistent_object* link, persistent_object* node_a,
                          persistent_object* node_b, std::int32_t slot_a, std::int32_t slot_b);

// ---- The working sets of a batch (freed together at its end)
// Nodes and new one-ended links kept by the batch.
void new_link_mark(const persistent_object* object);
std::uint8_t node_in_kept_set(const persistent_object* object);
std::vector<persistent_object*> new_links_marked();
// Links to bind again after the batch.
void relink_one_mark(const persistent_object* link);
std::uint8_t relink_one_is_marked(const persistent_object* link);
void relink_two_mark(const persistent_object* link);
std::uint8_t relink_two_is_marked(const persistent_object* link);
// Frees every working set, the groups under rebuild included.
void rebuild_sets_free();
