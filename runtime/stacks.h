// Small shared containers of the run-time services: a value stack of raw bytes that grows in
// 4096-byte steps (where the curve and display layers park arrays of doubles), the int_stack (a
// counted array grown in fixed steps, with a stored form on file units), eight numbered key sets
// over the generic hash table, an identifier allocator over a range of integers with a stack of
// released identifiers, and the conversion of an int array to network byte order. Blocks come
// from the pooled heap (pool 1 unless a pool is named).
#pragma once

#include <cstdint>

// ---- Value stack (module state) ---------------------------------------------------------------
// Blocks of bytes, popped in the order they were pushed. Every push and pop takes a count by
// address (ignored by the single-value forms) and the address of the data.
constexpr std::int32_t VALUE_STACK_STEP = 4096;  // bytes the stack grows by

void value_stack_reset();  // frees any stack, then an empty one of 4096 bytes
void value_stack_free();
void value_stack_push_int(const std::int32_t* count, const void* value);   // 4 bytes
void value_stack_push_pair(const std::int32_t* count, const void* pair);   // 8 bytes
void value_stack_push_bytes(const std::int32_t* count, const void* data);  // count, rounded to 4
void value_stack_push_ints(const std::int32_t* count, const void* data);   // count x 4 bytes
void value_stack_push_words(const std::int32_t* count, const void* data);  // the same
void value_stack_push(const std::int32_t* count, const void* doubles);     // count x 8 bytes
// The mirror images. Popping more than the stack holds is an error (code 65) that changes
// nothing.
void value_stack_pop_int(const std::int32_t* count, void* value);
void value_stack_pop_pair(const std::int32_t* count, void* pair);
void value_stack_pop_bytes(const std::int32_t* count, void* data);
void value_stack_pop_ints(const std::int32_t* count, void* data);
void value_stack_pop_words(const std::int32_t* count, void* data);
void value_stack_pop(const std::int32_t* count, void* doubles);
// Bytes in use and bytes the stack holds (0 and 0 when there is no stack).
std::int32_t value_stack_used();
std::int32_t value_stack_capacity();

// ---- int_stack --------------------------------------------------------------------------------
// A counted array owned by the caller; the width of its elements is given to each operation.
// Stored form on a file unit (little-endian 32-bit words): count, step, capacity, a word for the
// array that is written as 0 and ignored when read, then count x width bytes of elements.
struct int_stack {
    std::int32_t count;     // elements in use
    std::int32_t step;      // growth quantum in elements, set by the owner before the first resize
    std::int32_t capacity;  // elements allocated, a multiple of step
    void* items;            // the elements, or null
};
constexpr std::int32_t INT_STACK_HEADER_BYTES = 16;

// Statuses of the int_stack routines besides the file layer's (fileunit.h).
constexpr std::int32_t INT_STACK_NO_MEMORY = -903;   // the heap had no block
constexpr std::int32_t INT_STACK_BAD_STEP = -121;    // a step of 0 or less
constexpr std::int32_t INT_STACK_BAD_STORED = -162;  // a stored form that cannot be a stack

// With n 0 frees the items; otherwise makes the capacity step x ceil(n / step) (pool -1 means
// pool 1) and the count n. 0, or a failure that leaves the stack as it was (a line on the
// standard output tells the size that could not be had).
[[nodiscard]] std::int32_t int_stack_resize(std::int32_t pool, int_stack* stack, std::int32_t n,
                                            std::int32_t width);
// Writes the stored form to the file unit: 0 or the first failed write's status.
[[nodiscard]] std::int32_t int_stack_save(std::int32_t unused, const int_stack* stack,
                                          std::int32_t width, std::int32_t unit);
// Reads a stored form into the stack (its fields as the caller left them are not looked at): 0, a
// failed read's status, INT_STACK_BAD_STORED for a header whose count is negative or above its
// capacity, whose step is not positive or whose capacity is no multiple of it or beyond any
// block, or INT_STACK_NO_MEMORY; on failure the stack is left as it was.
[[nodiscard]] std::int32_t int_stack_load(std::int32_t pool, int_stack* stack, std::int32_t width,
                                          std::int32_t unit);

// ---- Key sets ---------------------------------------------------------------------------------
// Eight sets of 32-bit keys named by their slot number 0 to 7; every argument by address. A key
// that was added holds the present marker, a cleared key the cleared one, which reads as missing
// and is passed over by walks. Errors: 890000 no free slot, 890001 number outside 0 to 7, 890002
// set not in use.
constexpr std::int32_t KEYSET_COUNT = 8;
constexpr std::int32_t KEYSET_PRESENT = 1;
constexpr std::int32_t KEYSET_CLEARED = 0;
constexpr std::int32_t KEYSET_NO_FREE_SLOT = 890000;
constexpr std::int32_t KEYSET_BAD_NUMBER = 890001;
constexpr std::int32_t KEYSET_NOT_IN_USE = 890002;

void keyset_new(std::int32_t* set);
void keyset_free(std::int32_t* set);  // a set in use is freed and *set becomes -1
std::int32_t keyset_find(const std::int32_t* key, const std::int32_t* set);  // marker, 0: missing
void keyset_add(const std::int32_t* key, const std::int32_t* set);
void keyset_clear(const std::int32_t* key, const std::int32_t* set);
void keyset_walk_start(const std::int32_t* set);
std::int32_t keyset_walk_next(const std::int32_t* set);  // the next key present, 0 at the end
std::int32_t keyset_count(const std::int32_t* set);
void keyset_reset_all();  // every slot free, nothing freed
void keyset_free_all();
// The status of the last key-set operation (0).
std::int32_t keyset_status();

// ---- Identifier allocator ---------------------------------------------------------------------
// Identifiers from low to high: those from next on were never handed out; those on the released
// stack (4-byte elements) are free again and the last released is reused first.
struct id_allocator {
    std::int32_t low;
    std::int32_t high;
    std::int32_t next;
    int_stack released;
};
[[nodiscard]] std::int32_t id_allocator_init(id_allocator* allocator, std::int32_t low,
                                             std::int32_t high);
// The identifier released last; the caller calls it only while the released stack holds one.
std::int32_t int_stack_pop(id_allocator* allocator);
// Claims an identifier: taken off the released stack when it is there; otherwise, when it is not
// below next, the identifiers from next to id - 1 go on the released stack and next becomes
// id + 1; one in use is left alone. 0, or INT_STACK_NO_MEMORY with nothing changed.
[[nodiscard]] std::int32_t int_stack_remove(id_allocator* allocator, std::int32_t id);
std::int32_t id_allocator_in_use(const id_allocator* allocator, std::int32_t id);  // 1 or 0

// ---- Byte order -------------------------------------------------------------------------------
// Converts the first n values of the array in place to network byte order.
void ints_to_network_order(const std::int32_t* n, std::int32_t* values);
