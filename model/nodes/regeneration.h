// Regeneration of the feature nodes: the key sets the node layer remembers visited keys in, the
// chain marks of nodes and the batch update of a chosen list of nodes. Included through
// model/nodes/nodes.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"

// ==== Key sets
// ==================================================================================== A transient
// set of 32-bit keys (object handles, entity handles or kernel tags) on the run-time hash table,
// every key stored with the value 1. Lives for one operation; its walk and its collected array
// follow the table's bucket order, not the order of insertion.
struct hash_table;
using key_set = hash_table;
// A set sized for 42 keys, or for the expected count.
key_set* key_set_create();
key_set* key_set_create_sized(std::int32_t expected);
// Adding a key already present leaves the set as it is.
void key_set_add(key_set* set, std::uint32_t key);
// 1 when the key was present and is now removed, 0 when it was absent.
std::int32_t key_set_remove(key_set* set, std::uint32_t key);
std::int32_t key_set_contains(key_set* set, std::uint32_t key);
// Adds every item of an integer kernel list.
void key_set_add_kernel_list(key_set* set, std::int32_t list);
// Calls the callback on each key until one answers a value whose low byte is nonzero (then 1)
// or the keys run out (then 0).
using key_set_callback = std::int32_t (*)(std::uint32_t key, void* user);
std::int32_t key_set_walk(key_set* set, key_set_callback callback, void* user);
// The keys as a new array (mem_free; null with a count of 0 when the set is empty).
std::int32_t key_set_collect(key_set* set, std::uint32_t** array_out, std::int32_t* count_out);
void key_set_free(key_set* set);
