// The pick lists (pick_lists.h): every array comes from the pick-list pool and doubles when full,
// so releasing the pool frees them all at once.
#include "graphics/display/pick_lists.h"

#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// Pool handles that are kept are zero or more, because pick_lists_pool_create raises on a negative
// one, so -2 cannot be mistaken for a pool.
constexpr std::int32_t PICK_NO_POOL = -2;
constexpr std::int32_t PICK_POOL_BLOCK = 8192;
constexpr std::int32_t ID_LIST_FIRST = 16;
constexpr std::int32_t COLLECTION_FIRST = 256;
constexpr std::int32_t DISTINCT_FIRST = 16;
constexpr std::int32_t WORD_BYTES = sizeof(std::int32_t);

// A growable array of 32-bit words in the pick-list pool.
struct PickArray {
    std::int32_t* words = nullptr;
    std::int32_t capacity = 0;
    // Entries 0 to count - 1 hold values and count does not pass capacity; array_push keeps this
    // by growing first.
    std::int32_t count = 0;
};

// The entities array takes every add, the other two only adds with the resolve flag. So
// definitions[i] need not belong to entities[i]: adding X unresolved and then Y resolved puts Y's
// definition at definitions[0].
struct Collection {
    bool exists = false;
    PickArray entities, definitions, distinct;
};

struct PickLists {
    std::int32_t pool = PICK_NO_POOL;  // the pick-list pool, PICK_NO_POOL until made
    bool id_list_exists = false;
    PickArray ids;
    Collection a, b;
};
// One instance serves the whole process and nothing here locks it. Constant initialization makes
// it usable before any dynamic initializer has run.
constinit PickLists pick_state;

void pool_needed() {
    if (pick_state.pool == PICK_NO_POOL) pick_lists_pool_create();
}

// Capacity is in words: 16 asks the pool for 64 bytes and 256 for 1024. It must be above zero,
// because array_grow doubles and zero would stay zero.
PickArray array_make(std::int32_t capacity) {
    pool_needed();
    auto* words =
        static_cast<std::int32_t*>(mem_alloc_in_pool(pick_state.pool, capacity * WORD_BYTES));
    return {words, capacity, 0};
}
// The header is cleared as well, so no pointer to the freed words is left behind.
void array_free(PickArray* array) {
    mem_free(array->words);
    *array = {};
}
// The words may move, so a pointer handed out earlier by one of the get functions must not be used
// after an add.
void array_grow(PickArray* array) {
    const std::int32_t doubled = array->capacity * 2;
    array->words = static_cast<std::int32_t*>(
        mem_realloc_in_pool(pick_state.pool, array->words, doubled * WORD_BYTES));
    array->capacity = doubled;
}
void array_push(PickArray* array, std::int32_t word) {
    if (array->count == array->capacity) array_grow(array);
    array->words[array->count++] = word;
}

// Creating over an existing collection empties it: the old arrays go back first, since overwriting
// their headers would lose them until the whole pool is released.
void collection_create(Collection* collection) {
    if (collection->exists) {
        array_free(&collection->entities);
        array_free(&collection->definitions);
        array_free(&collection->distinct);
    }
    collection->entities = array_make(COLLECTION_FIRST);
    collection->definitions = array_make(COLLECTION_FIRST);
    collection->distinct = array_make(DISTINCT_FIRST);
    collection->exists = true;
}
void collection_free(Collection* collection) {
    if (!collection->exists) return;
    array_free(&collection->entities);
    array_free(&collection->definitions);
    array_free(&collection->distinct);
    collection->exists = false;
}
// The entity and definition arrays keep one capacity and double together.
void collection_add(Collection* collection, entity_tag entity, std::int32_t resolve) {
    if (!collection->exists) collection_create(collection);
    // Both arrays grow here, before the push, so array_push below finds room in each. The
    // definitions never outnumber the entities, and the view can report one capacity for both: the
    // 257th entity takes it from 256 to 512.
    if (collection->entities.count == collection->entities.capacity) {
        array_grow(&collection->entities);
        array_grow(&collection->definitions);
    }
    array_push(&collection->entities, static_cast<std::int32_t>(entity));
    if (resolve == 0) return;
    // The answer is stored even when it is 0, so 0 can also appear once among the distinct
    // definitions.
    const auto definition = static_cast<std::int32_t>(find_definition_any(entity));
    array_push(&collection->definitions, definition);
    std::int32_t place = 0;
    // A linear search keeps the distinct definitions in the order they were first met: 8, 0, 8
    // leaves 8, 0.
    if (int_array_find_first(collection->distinct.words, definition, collection->distinct.count,
                             &place) == 0)
        array_push(&collection->distinct, definition);
}
// The view borrows the arrays rather than copying them. It holds until the next add, create or
// free of this collection, or the release of the pool.
void collection_get(const Collection& collection, entity_collection_view* out) {
    if (!collection.exists) {
        *out = {nullptr, nullptr, 0, 0, 0};
        return;
    }
    *out = {reinterpret_cast<const entity_tag*>(collection.entities.words),
            reinterpret_cast<const entity_tag*>(collection.definitions.words),
            collection.entities.count, collection.definitions.count, collection.entities.capacity};
}
void collection_distinct(const Collection& collection, const entity_tag** definitions_out,
                         std::int32_t* count_out) {
    *definitions_out = collection.exists
                           ? reinterpret_cast<const entity_tag*>(collection.distinct.words)
                           : nullptr;
    *count_out = collection.exists ? collection.distinct.count : 0;
}

}  // namespace

void pick_lists_pool_create() {
    if (pick_state.pool != PICK_NO_POOL)
        report_error(__FILE__, __LINE__, "the pick-list pool %d exists already", pick_state.pool);
    // The handle stays local until it is checked, so a failed creation leaves pick_state without a
    // pool.
    const std::int32_t pool = mem_pool_new("pick lists", PICK_POOL_BLOCK);
    if (pool < 0) report_error(__FILE__, __LINE__, "no pool for the pick lists");
    pick_state.pool = pool;
}

void pick_lists_release() {
    if (pick_state.pool != PICK_NO_POOL) (void)mem_pool_free(pick_state.pool);
    // The arrays went with the pool, so they are forgotten and not freed one by one. The reset
    // also restores PICK_NO_POOL, which lets a later add make a new pool.
    pick_state = {};
}
void pick_lists_release_ref() {
    pick_lists_release();
}

// ---- The identifier list ----------------------------------------------------------------------

void id_list_create() {
    // Does nothing when there is no list, so creation works both the first time and as a way to
    // empty the list.
    id_list_free();
    pick_state.ids = array_make(ID_LIST_FIRST);
    pick_state.id_list_exists = true;
}
void id_list_free() {
    if (!pick_state.id_list_exists) return;
    array_free(&pick_state.ids);
    pick_state.id_list_exists = false;
}
std::int32_t id_list_exists() {
    return pick_state.id_list_exists ? 1 : 0;
}
// Ids keep the order of their first adding: 7, 7, -3 leaves 7, -3. Each add scans the whole list,
// so the cost grows with its length.
void id_list_add_unique(std::int32_t id) {
    if (!pick_state.id_list_exists) id_list_create();
    std::int32_t place = 0;
    if (int_array_find_first(pick_state.ids.words, id, pick_state.ids.count, &place) == 0)
        array_push(&pick_state.ids, id);
}
// The entries point into the live list, and a later add may move them.
void id_list_get(const std::int32_t** entries_out, std::int32_t* count_out) {
    *entries_out = pick_state.id_list_exists ? pick_state.ids.words : nullptr;
    *count_out = pick_state.id_list_exists ? pick_state.ids.count : 0;
}

std::int32_t int_array_find_first(const std::int32_t* values, std::int32_t key, std::int32_t count,
                                  std::int32_t* index_out) {
    // A count of zero skips the loop, so a null array is fine with it; the miss then reports index
    // 0.
    for (std::int32_t k = 0; k < count; ++k)
        if (values[k] == key) {
            *index_out = k;
            return 1;
        }
    *index_out = count;
    return 0;
}

// ---- The entity collections -------------------------------------------------------------------

void entity_collection_a_create() {
    // A and B share only the pool: creating, filling or freeing one leaves the other as it was.
    collection_create(&pick_state.a);
}
void entity_collection_b_create() {
    collection_create(&pick_state.b);
}
void entity_collection_a_free() {
    collection_free(&pick_state.a);
}
void entity_collection_b_free() {
    collection_free(&pick_state.b);
}
std::int32_t entity_collection_a_exists() {
    return pick_state.a.exists ? 1 : 0;
}
std::int32_t entity_collection_b_exists() {
    return pick_state.b.exists ? 1 : 0;
}
void entity_collection_a_add(entity_tag entity, std::int32_t resolve) {
    collection_add(&pick_state.a, entity, resolve);
}
void entity_collection_b_add(entity_tag entity, std::int32_t resolve) {
    collection_add(&pick_state.b, entity, resolve);
}
void entity_collection_a_get(entity_collection_view* out) {
    collection_get(pick_state.a, out);
}
void entity_collection_b_get(entity_collection_view* out) {
    collection_get(pick_state.b, out);
}
void entity_collection_a_distinct(const entity_tag** definitions_out, std::int32_t* count_out) {
    collection_distinct(pick_state.a, definitions_out, count_out);
}
void entity_collection_b_distinct(const entity_tag** definitions_out, std::int32_t* count_out) {
    collection_distinct(pick_state.b, definitions_out, count_out);
}
