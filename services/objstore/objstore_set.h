// Sets and maps of the object store: plain object sets, sets with the callers' key and member
// callbacks, sets kept in a comparator's order, identifier sets and integer and object maps.
// Each is a stored object like any other (created, owned, journalled, saved, deleted with
// object_delete); its contents are rolled back with the store's marks.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_class.h"

// A set or map is a stored object like any other.
using object_set = persistent_object;

// Callbacks of a custom set; the compares answer 0 for equal. The key is the address the
// caller passes to objset_find.
using objset_key_compare_fn = std::int32_t (*)(const void* key, persistent_object* member);
using objset_member_compare_fn = std::int32_t (*)(persistent_object* a, persistent_object* b);
using objset_key_hash_fn = std::uint32_t (*)(const void* key);
using objset_member_hash_fn = std::uint32_t (*)(persistent_object* member);
// Called when an ordered set meets a member that compares equal to another one.
using ordered_set_error_fn = void (*)(persistent_object* set, persistent_object* member,
                                      persistent_object* holder);
// Visits: the answer is ignored; the walk visits every member.
using objset_visit_fn = std::int32_t (*)(persistent_object* member, void* user);

// Sets iterate in insertion order (custom and plain sets) or comparator order (ordered sets).
persistent_object* objset_create(persistent_object* owner);  // owner may be null
persistent_object* objset_create_custom(persistent_object* owner, objset_key_compare_fn key_compare,
                                        objset_member_compare_fn member_compare,
                                        objset_key_hash_fn key_hash,
                                        objset_member_hash_fn member_hash,
                                        std::int32_t initial_size);
persistent_object* ordered_set_create(objset_member_compare_fn compare, ordered_set_error_fn error);
// Gives a custom set read back from a stream with unnamed callbacks its callbacks again.
void objset_callbacks_set(persistent_object* set, objset_key_compare_fn key_compare,
                          objset_member_compare_fn member_compare, objset_key_hash_fn key_hash,
                          objset_member_hash_fn member_hash);

// Inserts a member: null when inserted, else the member already holding its key (for a plain
// set: the member itself). An id set takes the object's handle.
persistent_object* objset_insert(persistent_object* set, persistent_object* member);
std::uint8_t objset_remove(persistent_object* set, persistent_object* member);  // 0: not held
std::uint8_t objset_contains(persistent_object* set, persistent_object* member);
// The member holding the key: for a custom set the key is the callbacks' key; for a plain or
// ordered set the key is the address of a persistent_object* naming the member sought.
persistent_object* objset_find(persistent_object* set, const void* key);
std::int32_t objset_count(persistent_object* set);
void objset_for_each(persistent_object* set, objset_visit_fn visit, void* user);
// A new array (mem_free) of the members in iteration order; null when empty.
void objset_to_array(persistent_object* set, std::int32_t* count_out,
                     persistent_object*** array_out);
// The member after the given one in iteration order (the first for null), null at the end.
// Members inserted during a walk are seen when they come after the current one.
persistent_object* objset_next_after(persistent_object* set, persistent_object* member);
struct objset_iter {
    persistent_object* set;
    std::uint32_t position;  // next position to look at
};
void objset_iter_begin(persistent_object* set, objset_iter* iter);
persistent_object* objset_iter_next(objset_iter* iter);  // null at the end
void objset_iter_end(objset_iter* iter);
// A new set of the same kind and callbacks whose members are the set's members mapped through
// the object map (unmapped members are kept); when the handle map (an int map) is given, it
// receives old handle -> new handle for every mapped member that has a handle.
persistent_object* object_set_copy(persistent_object* set, persistent_object* object_map,
                                   persistent_object* handle_map);

// Identifier sets: 32-bit ids or handles, in insertion order.
persistent_object* idset_create(persistent_object* owner);
std::uint8_t idset_insert(persistent_object* set, std::uint32_t id);  // 1 when added
std::uint8_t idset_remove(persistent_object* set, std::uint32_t id);  // 0 when not held
std::uint8_t idset_contains(persistent_object* set, std::uint32_t id);
using idset_visit_fn = std::int32_t (*)(std::uint32_t id, void* user);
void idset_for_each(persistent_object* set, idset_visit_fn visit, void* user);

// Integer maps: lookup answers 0 for an absent key.
persistent_object* intmap_create(persistent_object* owner);
void intmap_insert(persistent_object* map, std::int32_t key, std::int32_t value);
std::int32_t intmap_lookup(persistent_object* map, std::int32_t key);
std::uint8_t intmap_remove(persistent_object* map, std::int32_t key);
using intmap_visit_fn = std::int32_t (*)(std::int32_t key, std::int32_t value, void* user);
void intmap_for_each(persistent_object* map, intmap_visit_fn visit, void* user);

// Object maps: lookup answers null for an absent key.
persistent_object* objmap_create(persistent_object* owner);
void objmap_insert(persistent_object* map, persistent_object* key, persistent_object* value);
persistent_object* objmap_lookup(persistent_object* map, persistent_object* key);
std::uint8_t objmap_remove(persistent_object* map, persistent_object* key);
using objmap_visit_fn = std::int32_t (*)(persistent_object* key, persistent_object* value,
                                         void* user);
void objmap_for_each(persistent_object* map, objmap_visit_fn visit, void* user);

// The store's hash of a 32-bit word, for the callers' hash callbacks (32-bit wrap).
std::uint32_t hash_int(std::uint32_t value);
