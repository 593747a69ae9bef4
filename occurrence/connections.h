// Connection sets: what ties geometry seen through one placement to geometry seen through another.
// Each placement record has at most one set, held by the container definition that holds the
// placement; a set keeps an ordered array of items, each with up to two reference ends and an
// attached handle. An end is of one of two classes (two references, or a reference resolved to a
// node) and every operation on an end goes through the seven class operations below, so that the
// code above them treats both alike. Items of an older stored form are converted after a restore.
#pragma once

#include <cstdint>

#include "occurrence/occurrence.h"

// ---- Class operations on reference ends ------------------------------------------------------
// The argument record of every operation; each operation reads the fields it names.
struct ref_end_args {
    std::uint32_t set;       // the set's handle, at which references are attached
    std::int32_t kind;       // init and set
    std::uint32_t word[4];   // init and set: words 1 to 4
    std::uint32_t handle;    // detach-handle and refers-to: the handle H
    std::int32_t end_index;  // refers-to: 0 for the first end, 1 for the second
    std::uint8_t flag;       // refers-to and rebuild: the answer
};
// Defines the seven operations on the first end class with a body for each class (module
// start-up); the operation numbers are kept for the dispatch below.
void register_named_definitions();
enum class ref_end_op : std::int32_t {
    detach_all,
    detach_handle,
    init,
    set,
    refresh,
    refers_to,
    rebuild,
    count
};
void ref_end_run(persistent_object* end, ref_end_op op, ref_end_args* args);
// Whether a two-reference end's link can no longer be followed (see connection_item_refers_to).
bool ref_end_a_stale(const persistent_object* end, std::uint32_t set);
// True when the names of the models that hold the two handles agree up to their last blank (a
// name without a blank is compared whole).
bool names_match_to_blank(std::uint32_t a, std::uint32_t b);

// ---- Sets -------------------------------------------------------------------------------------
std::uint32_t connection_set_create(std::uint32_t placement);
std::uint32_t connection_set_of(std::uint32_t placement);  // 0 when none
struct connection_set_fields {
    std::uint32_t placement;
    std::uint8_t flag;
    std::int32_t item_count;
    const char* name;  // the store's own text, null for none
};
void connection_set_get(std::uint32_t set, connection_set_fields* out);
void connection_set_put(std::uint32_t set, std::uint32_t placement, std::uint8_t flag,
                        std::int32_t item_count);
void connection_set_flag_set(std::uint32_t set, std::uint8_t flag);
void connection_set_name_set(std::uint32_t set, const char* name);
const char* connection_set_name(std::uint32_t set);
std::uint32_t connection_set_container(std::uint32_t set);
// The sets of the container's definition: their count and a new array (mem_free).
std::int32_t connection_sets_of_container(std::uint32_t container_id, std::uint32_t** sets_out);
// Deletes the set with its items (0 is ignored).
void connection_set_delete(std::uint32_t set);
void connection_sets_delete_all(persistent_object* definition);
void connection_set_refresh(std::uint32_t set);
std::int32_t connection_set_forget(std::uint32_t set, std::uint32_t handle);
std::int32_t connection_set_prune(std::uint32_t set, std::int32_t* item_count_out);
std::uint32_t connection_set_of_item(persistent_object* item, std::uint32_t address);
void connection_set_reattach(persistent_object* set);
void connection_sets_resolve(std::uint32_t definition);
void connection_items_upgrade(std::uint32_t definition);

// ---- Items ------------------------------------------------------------------------------------
std::int32_t connection_item_count(std::uint32_t set);
persistent_object* connection_item_at(std::uint32_t set, std::int32_t index);
struct connection_end_fields {
    std::int32_t kind;  // 10 when the end is missing
    std::uint32_t second_word;
    std::uint32_t reference;
};
struct connection_item_fields {
    std::int32_t kind;
    std::uint32_t attached;
    const char* name;  // the store's own text, null for none
    connection_end_fields end[2];
};
void connection_item_get(std::uint32_t set, std::int32_t index, connection_item_fields* out);
// Per resolved end: the reference (0 otherwise) and its state: 1 without such an end or without a
// reference, 0 when the reference is live, 3 when it is dead.
void connection_item_end_state(std::uint32_t set, std::int32_t index, std::uint32_t* reference_1,
                               std::int32_t* state_1, std::uint32_t* reference_2,
                               std::int32_t* state_2);
struct connection_end_words {
    std::int32_t kind;
    std::uint32_t word[3];
};
void connection_item_put(std::uint32_t set, std::int32_t index, std::int32_t kind,
                         const connection_end_words& first, const connection_end_words& second,
                         std::uint32_t attached);
void connection_item_attach_set(std::uint32_t set, std::int32_t index, std::uint32_t handle);
void connection_item_name_set(std::uint32_t set, std::int32_t index, const char* name);
const char* connection_item_name(std::uint32_t set, std::int32_t index);
void connection_item_delete(std::uint32_t set, persistent_object* item, bool keep);
void connection_item_remove(std::int32_t ignored, std::uint32_t set, std::int32_t index);
bool connection_item_refers_to(persistent_object* item, std::uint32_t handle, std::uint32_t set);
bool connection_item_rebuild(std::uint32_t set, persistent_object* item);
// The second word of the item's second end (0 without one).
std::uint32_t connection_item_second_reference(std::uint32_t set, std::int32_t index);

// ---- Placements reached through connections ---------------------------------------------------
using connection_set_visit_fn = void (*)(std::uint32_t set, void* user);
void connection_sets_find_under(persistent_object* definition, std::uint32_t placement,
                                std::uint32_t skip, bool recurse, connection_set_visit_fn visit,
                                void* user);
void connection_sets_touch_for(std::uint32_t set);
// New identifier sets of placement handles (the caller deletes them).
persistent_object* connected_instances_of(std::uint32_t placement);
persistent_object* connections_closure(std::uint32_t placement);
bool is_connected(std::uint32_t placement, std::uint32_t instance);
std::uint32_t instance_of_placement(std::uint32_t placement);
persistent_object* object_refresh_of(std::uint32_t handle);
void register_proxy_messages();
