// The growable integer vector that the display pipeline and picking fill while they collect
// entities. Records and buffers come from one memory pool of the vector module, made when the
// display module starts (or by the first vector made before that).
#include "graphics/display/display.h"
#include "graphics/display/pick_lists.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// Keeps integers in growable vectors, each made of two blocks from one shared pool: a record and
// the element buffer it points to. The pool's id is module state, and creating a vector makes the
// pool if there is none yet. Pushing fills the buffer and doubles it when full, while the readers
// work on the first count elements. Freeing gives back both blocks and nulls the caller's pointer.
constexpr std::int32_t NO_POOL = -2;
constexpr std::int32_t POOL_BLOCK_SIZE = 4096;
constexpr std::int32_t FIRST_CAPACITY = 64;
constexpr std::int32_t ELEMENT_BYTES = sizeof(std::int32_t);

struct IntVectorModule {
    std::int32_t pool = NO_POOL;  // the vector pool's id
};
constinit IntVectorModule vectors;

void require(const int_vector* vector) {
    if (vector == nullptr)
        report_error(__FILE__, __LINE__, "No integer vector at %p.",
                     static_cast<const void*>(vector));
}

}  // namespace

void int_vector_pool_init() {
    if (vectors.pool != NO_POOL)
        report_error(__FILE__, __LINE__, "The integer vector pool %d exists already.",
                     vectors.pool);
    const std::int32_t pool = mem_pool_new("int vectors", POOL_BLOCK_SIZE);
    // A failed creation answers -1, which differs from NO_POOL, the mark of a pool not yet made.
    if (pool == -1) report_error(__FILE__, __LINE__, "No pool for integer vectors.");
    vectors.pool = pool;
}

void display_lists_module_init() {
    pick_lists_pool_create();
    int_vector_pool_init();
}

void display_module_pools_release() {
    pick_lists_release();
}

void int_vector_create(int_vector** vector) {
    // The caller's pointer is read before it is set, so it must start as null or hold a live
    // vector.
    if (*vector != nullptr) {
        report_warning(__FILE__, __LINE__, "An integer vector %p is still held; it is freed.",
                       static_cast<void*>(*vector));
        int_vector_free(vector);
    }
    if (vectors.pool == NO_POOL) int_vector_pool_init();
    auto* made = static_cast<int_vector*>(mem_alloc_in_pool(vectors.pool, sizeof(int_vector)));
    made->elements =
        static_cast<std::int32_t*>(mem_alloc_in_pool(vectors.pool, FIRST_CAPACITY * ELEMENT_BYTES));
    made->capacity = FIRST_CAPACITY;
    made->count = 0;
    *vector = made;
}

void int_vector_push(int_vector* vector, std::int32_t value) {
    require(vector);
    // With 64 elements held, the 65th push enlarges the buffer to 128 elements, 512 bytes, before
    // it writes at index 64.
    if (vector->count == vector->capacity) {
        vector->elements = static_cast<std::int32_t*>(mem_realloc_in_pool(
            vectors.pool, vector->elements, 2 * vector->capacity * ELEMENT_BYTES));
        vector->capacity *= 2;
    }
    vector->elements[vector->count++] = value;
}

// Hands out the vector's own buffer, not a copy: a later push that grows the vector can move it,
// and freeing the vector ends it.
void int_vector_contents(const int_vector* vector, const std::int32_t** elements_out,
                         std::int32_t* count_out) {
    require(vector);
    *elements_out = vector->elements;
    *count_out = vector->count;
}

std::int32_t int_vector_count(const int_vector* vector) {
    require(vector);
    return vector->count;
}

// Searches from the front, so a key held twice gives its lowest position; an absent key gives -1.
void int_vector_find(const int_vector* vector, std::int32_t key, std::int32_t* position_out) {
    require(vector);
    *position_out = -1;
    for (std::int32_t k = 0; k < vector->count; ++k)
        if (vector->elements[k] == key) {
            *position_out = k;
            return;
        }
}

void int_vector_free(int_vector** vector) {
    if (*vector == nullptr) return;
    // The buffer goes first, because its address is read from the record.
    mem_free((*vector)->elements);
    mem_free(*vector);
    *vector = nullptr;
}

std::int32_t int_to_bool(std::int32_t value) {
    return value != 0 ? 1 : 0;
}
