// The containers of the motion subsystem: the status word that every routine of its list layer
// sets before it returns, node pools (numbered pools of the pooled heap, runtime/heap.h, that
// hold the records of one piece of work and are returned whole), keyed lists (values under
// integer keys) and node lists (doubly linked lists with payloads, keyed properties and a chain
// of recycled nodes). The routines return 1 or a pointer on success and 0 or null on refusal,
// with the reason in the status word: 0 success, 1 a refused argument or an item not found.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

// Status codes of the face chains, left in the status word (never raised).
constexpr std::int32_t FACE_CHAIN_REFUSED = 997501;        // an argument or geometry it cannot use
constexpr std::int32_t FACE_CHAIN_EDGES_SHARED = 997502;   // two faces share more than two edges
constexpr std::int32_t FACE_CHAIN_UNORDERED = 997503;      // the faces cannot be put in order
constexpr std::int32_t FACE_CHAIN_UNEQUAL = 997505;        // sections or profiles of unequal length
constexpr std::int32_t FACE_CHAIN_TWO_BODIES = 997508;     // faces of different bodies

// Registers the texts of the subsystem's message codes (once).
void motion_messages_register();

// ---- Status word ------------------------------------------------------------------------------
// The text, line and source-file arguments are for the caller's record and are not kept.
std::int32_t status_set(std::int32_t code, const char* text, std::int32_t line, const char* source);
std::int32_t status_get();
void status_clear();
void status_note(const char* text, std::int32_t line, const char* source);  // one more note
std::int32_t status_notes_take();  // the notes since the last take; the count starts again

// ---- Node pools -------------------------------------------------------------------------------
// A pool's descriptor, allocated inside the pool it describes (pools 0 and 1 have none).
struct node_pool {
    std::int32_t pool_index;  // the pool's number in the pooled heap
    char* label;              // the name given at creation, or an empty text
    std::int32_t size;        // chunk size in kilobytes as requested (at least 8)
    std::int32_t line;        // the source line of the creation
    char* source;             // the source-file text of the creation, or an empty text
};

// The smallest chunk of a node pool, in kilobytes.
constexpr std::int32_t NODE_POOL_MIN_KILOBYTES = 8;
// Source-file characters that label an unnamed pool: the last ones, behind the unnamed prefix.
constexpr std::int32_t NODE_POOL_SOURCE_TAIL = 26;

node_pool* node_pool_create(std::int32_t kilobytes, const char* name, std::int32_t line,
                            const char* source);
std::int32_t node_pool_delete(node_pool* pool, std::int32_t line, const char* source);
std::int32_t node_pool_current_set(node_pool* pool);
node_pool* node_pool_current_get();
void node_pool_current_clear();
// The heading, pools 0 and 1 and every node pool with its figures, then node_pool_list, on the
// standard output and the message stream.
void node_pool_report();
void node_pool_list();

// Zeroed blocks of count x size bytes. A null pool (or block) means pool 1.
void* pool_calloc(const node_pool* pool, std::int32_t count, std::int32_t size, std::int32_t line,
                  const char* source);
void* pool1_calloc(std::int32_t count, std::int32_t size, std::int32_t line, const char* source);
// From the pool that holds block (a node_pool descriptor puts the block in that pool).
void* pool_calloc_same(const void* block, std::int32_t count, std::int32_t size, std::int32_t line,
                       const char* source);
void* pool1_realloc(void* block, std::int32_t count, std::int32_t size);
void* pool_realloc_same(void* block, std::int32_t count, std::int32_t size);
void pool_free(void* block, std::int32_t line, const char* source);

// ---- Keyed lists --------------------------------------------------------------------------------
// One cell: a value under a key. A keyed list is the address of its first cell, null when empty;
// new cells go at the end.
struct keyed_cell {
    void* value;
    keyed_cell* next;
    std::int32_t key;
};

void* keyed_list_find(const keyed_cell* list, std::int32_t key);
// Replaces the value of the key's cell, else appends a cell from the current node pool.
std::int32_t keyed_list_set(keyed_cell** list, void* value, std::int32_t key);
// The same, the new cell from the pool that holds pool_block.
std::int32_t keyed_list_set_in_pool(keyed_cell** list, void* value, std::int32_t key,
                                    const void* pool_block);
std::int32_t keyed_list_remove(keyed_cell** list, std::int32_t key);  // 1 also for an absent key
std::int32_t keyed_list_free(keyed_cell** list);                      // frees each value and cell
void* keyed_list_copy_entry(const keyed_cell* source, keyed_cell** destination, std::int32_t key);
// What keyed_list_copy_entry_deep copies: the copy callback makes the new value from the old;
// without one the value's size bytes are copied into a block of the destination's pool.
struct keyed_copy_request {
    const keyed_cell* source;
    keyed_cell** destination;
    std::int32_t key;
    void* (*copy)(const void* value);
    std::int32_t size;
};
void* keyed_list_copy_entry_deep(const keyed_copy_request* request);
std::int32_t keyed_list_noop();

// ---- Node lists ---------------------------------------------------------------------------------
struct node_list;
using node_payload_release_fn = std::int32_t (*)(void* payload);
using node_sublist_release_fn = std::int32_t (*)(node_list* list);
using node_property_release_fn = std::int32_t (*)(void* value);

// A node. Nodes of kind-2 lists carry the sub-list field; those of kind-1 lists are allocated
// without it and never touch it.
struct node_list_node {
    void* payload;
    keyed_cell* properties;
    node_list_node* next;
    node_list_node* prev;
    node_list* sublist;  // kind 2 only
};

// A registered property kind of a list: its key and how its values are released.
struct node_property_kind {
    std::int32_t key;
    node_property_release_fn release;  // may be null
    node_property_kind* next;
};

struct node_list {
    void* payload;               // the list's own record, or null
    keyed_cell* properties;      // the list's own properties
    node_list_node* first;       // null when empty
    node_list_node* last;        // null when empty
    node_pool* pool;             // where its records come from; null means pool 1
    node_list_node* free_nodes;  // recycled nodes, linked through next
    std::int32_t kind;           // NODE_LIST_FLAT or NODE_LIST_NESTED
    std::int32_t count;          // linked nodes
    node_payload_release_fn payload_release;
    node_payload_release_fn item_release;
    node_sublist_release_fn sublist_release;
    node_property_kind* property_kinds_head;  // in registration order
    node_property_kind* property_kinds_tail;
};

// A closed list (for the duration of a walk) has last's next at first and first's prev at last.
constexpr std::int32_t NODE_LIST_FLAT = 1;    // nodes carry payloads
constexpr std::int32_t NODE_LIST_NESTED = 2;  // each node also owns a sub-list

node_list* node_list_create(void* payload, std::int32_t kind, node_pool* pool);
node_list* node_list_create_default(void* payload, std::int32_t kind);
std::int32_t node_list_destroy(node_list* list);
std::int32_t node_list_clear(node_list* list);
std::int32_t node_list_free_nodes_release(node_list* list);
std::int32_t node_list_free_node_release(node_list* list, node_list_node* node);
std::int32_t node_payload_free(void* payload);

std::int32_t node_list_set_payload_release(node_list* list, node_payload_release_fn release);
std::int32_t node_list_set_item_release(node_list* list, node_payload_release_fn release);
std::int32_t node_list_set_sublist_release(node_list* list, node_sublist_release_fn release);

// Links a node after `after` (null: in front of the first node).
node_list_node* node_list_insert(node_list* list, node_list_node* after, void* payload);
std::int32_t node_list_link(node_list* list, node_list_node* after, node_list_node* node);
std::int32_t node_list_unlink(node_list* list, node_list_node* node);
std::int32_t node_list_recycle(node_list* list, node_list_node* node);
std::int32_t node_list_recycle_from(node_list* list, node_list_node* node);
std::int32_t node_list_recycle_all(node_list* list);
std::int32_t node_list_recycle_all_deep(node_list* list);
std::int32_t node_list_remove(node_list* list, node_list_node* node);
std::int32_t node_list_move(node_list* to, node_list_node* after, node_list* from,
                            node_list_node* node);
std::int32_t node_list_append_list(node_list* list, node_list* other);

// Calls function (node, argument) from the first node on until it answers 0; the last answer.
using node_walk_fn = std::int32_t (*)(node_list_node* node, void* argument);
std::int32_t node_list_walk(node_list* list, void* argument, node_walk_fn function);

std::int32_t node_list_property_kind_add(node_list* list, std::int32_t key,
                                         node_property_release_fn release);
std::int32_t node_list_property_set(node_list* list, void* value, std::int32_t key);
std::int32_t node_list_node_property_set(node_list* list, node_list_node* node, void* value,
                                         std::int32_t key);
std::int32_t node_list_own_property_release(node_list* list, std::int32_t key);
std::int32_t node_list_node_property_release(node_list* list, node_list_node* node,
                                             std::int32_t key);
std::int32_t node_list_node_properties_release(node_list* list, node_list_node* node);
std::int32_t node_list_property_drop(node_list* list, std::int32_t key);

node_list* node_list_current_set(node_list* list);
node_list* node_list_current_get();
void node_list_current_clear();
node_list_node* node_list_current_append(void* payload);

// ---- Neighbour checks ---------------------------------------------------------------------------
// True when the node has a next node and that node has no payload, or the next node has one and
// the previous node has none.
bool node_has_empty_neighbour(const node_list_node* node);
// Unlinks from the current list the next node when it has no payload, then the previous node
// when it has none; the unlinked nodes stay with the caller.
std::int32_t tree_node_unlink_empty_neighbours(node_list_node* node);
// Walk callbacks that keep every node: *out := 0.
void node_walk_keep(node_list_node* node, void* other, std::int32_t* out);
void node_walk_keep_b(node_list_node* node, void* other, std::int32_t* out);

// ---- Node lists of motion entities --------------------------------------------------------------
// The node list that holds a motion list entity's start: nodes whose payloads are three doubles
// each, the start point first, then up to two directions. The lists stay their owners'; only the
// record of which list belongs to which entity is kept here (in pool 1), and an owner deleting a
// list forgets it first (a null list).
std::int32_t motion_list_nodes_set(std::uint32_t entity, node_list* list);
node_list* motion_list_nodes_get(std::uint32_t entity);  // null when none is kept
