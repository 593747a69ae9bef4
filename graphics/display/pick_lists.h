// The pick lists that picking fills and reads back: an identifier list of distinct ints and two
// entity collections (A and B) of entities with the definitions they are seen in. They live in a
// memory pool of their own (block size 8192), made by the view module's start-up and released
// whole by its reset; each list is made on first use.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Makes the pool; a pool that exists already, or one that cannot be made, is an error.
void pick_lists_pool_create();
// Frees the pool and forgets the identifier list and both collections.
void pick_lists_release();
void pick_lists_release_ref();

// The identifier list: made empty (an existing one is freed first), freed, asked for; an id is
// appended unless it is there already (the list is made when missing). Without a list the
// entries are null and the count 0.
void id_list_create();
void id_list_free();
std::int32_t id_list_exists();
void id_list_add_unique(std::int32_t id);
void id_list_get(const std::int32_t** entries_out, std::int32_t* count_out);

// 1 when the key is among the count values, with the index of its first place in *index_out;
// 0 and the count when it is not.
std::int32_t int_array_find_first(const std::int32_t* values, std::int32_t key, std::int32_t count,
                                  std::int32_t* index_out);

// The two entity collections. Adding makes the collection when missing; with the resolve flag
// the entity's definition joins the definitions and, when new, the distinct definitions. Without
// the collection the arrays are null and the counts 0.
struct entity_collection_view {
    const entity_tag* entities;
    const entity_tag* definitions;  // one per entity added with the resolve flag
    std::int32_t count;
    std::int32_t definition_count;
    std::int32_t capacity;  // of the entity and definition arrays
};
void entity_collection_a_create();
void entity_collection_b_create();
void entity_collection_a_free();
void entity_collection_b_free();
std::int32_t entity_collection_a_exists();
std::int32_t entity_collection_b_exists();
void entity_collection_a_add(entity_tag entity, std::int32_t resolve);
void entity_collection_b_add(entity_tag entity, std::int32_t resolve);
void entity_collection_a_get(entity_collection_view* out);
void entity_collection_b_get(entity_collection_view* out);
void entity_collection_a_distinct(const entity_tag** definitions_out, std::int32_t* count_out);
void entity_collection_b_distinct(const entity_tag** definitions_out, std::int32_t* count_out);
