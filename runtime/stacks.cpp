// The value stack, int_stack, key sets, identifier allocator and network byte order of arrays.
// Stored int_stack form (little-endian 32-bit words):
//
//   byte 0   count       byte 8   capacity
//   byte 4   step        byte 12  0 (the array's place in memory means nothing in a file)
//   byte 16  count x width bytes of elements, as they lie in memory
#include "runtime/stacks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/fileunit.h"
#include "runtime/hashtable.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "runtime/sockets.h"

namespace {
// One key set: its hash table (16 expected keys, chains of 4, values kept in the entry).
struct keyset_slot {
    // Set up by keyset_new and given back by keyset_free. The other key-set functions reach it
    // through keyset_in_use, which tests in_use first.
    hash_table table;
    // True from keyset_new until keyset_free or keyset_reset_all. The slot's index in the array is
    // the set number callers hold.
    bool in_use;
};

// One value stack and one array of key sets serve the whole program, so callers share them. The
// int_stack and identifier functions keep nothing here and work on the records passed to them.
struct StacksState {
    char* value_base = nullptr;       // the value stack's block (pool 1), null for none
    std::int32_t value_top = 0;       // bytes in use
    std::int32_t value_capacity = 0;  // bytes of the block, a multiple of 4096
    keyset_slot keysets[KEYSET_COUNT] = {};
    std::int32_t keyset_status = 0;  // what the last key-set operation left
};

// Keys are stored with a marker value; a cleared key keeps its entry.
constexpr std::int32_t KEYSET_EXPECTED_KEYS = 16;
constexpr std::int32_t KEYSET_CHAIN_LENGTH = 4;
// The released stack of an identifier allocator grows by at most this many identifiers.
constexpr std::int32_t RELEASED_STEP_MAX = 1024;
// Larger arrays are never asked of the heap (its blocks stay below 2 GiB).
constexpr std::int64_t LARGEST_ARRAY = 0x7ffe0000;
}  // namespace
// constinit has the state ready before any constructor runs, so the stack starts with no block and
// no key set is in use.
static constinit StacksState stacks_state;

// ---- Value stack --------------------------------------------------------------------------------

void value_stack_free() {
    mem_free(stacks_state.value_base);
    stacks_state.value_base = nullptr;
    stacks_state.value_top = 0;
    stacks_state.value_capacity = 0;
}

// Throws away whatever was pushed and starts again with a block of one step. If that block can't
// be had, the capacity stays 0 and the next push tries to get one through its growth path.
void value_stack_reset() {
    value_stack_free();
    stacks_state.value_base = static_cast<char*>(mem_alloc_pool1(VALUE_STACK_STEP));
    if (stacks_state.value_base != nullptr) stacks_state.value_capacity = VALUE_STACK_STEP;
}

std::int32_t value_stack_used() {
    return stacks_state.value_top;
}
std::int32_t value_stack_capacity() {
    return stacks_state.value_capacity;
}

// Pushes bytes (a multiple of 4) from data, growing the stack by whole steps when the room left
// is too small; nothing is copied when there is still no block after the growth.
static void push(std::int64_t bytes, const void* data) {
    if (bytes <= 0) return;
    const std::int64_t room = stacks_state.value_capacity - stacks_state.value_top;
    if (room < bytes) {
        // Only the missing bytes are rounded up to whole steps. With a step of 4096, capacity 4096
        // and 4092 bytes in use, a push of 8 has room for 4 and lacks 4, so the capacity becomes
        // 8192; lacking 4097 bytes would add 8192.
        const std::int64_t shortfall = bytes - room;
        const std::int64_t capacity =
            stacks_state.value_capacity +
            (shortfall + VALUE_STACK_STEP - 1) / VALUE_STACK_STEP * VALUE_STACK_STEP;
        if (capacity > LARGEST_ARRAY)
            report_error(__FILE__, __LINE__, "value stack of %lld bytes asked for",
                         static_cast<long long>(capacity));
        char* grown = static_cast<char*>(
            mem_realloc_pool1(stacks_state.value_base, static_cast<std::int32_t>(capacity)));
        // The result is held apart from value_base until it is known to be good. On failure base,
        // capacity and top keep their values, and the push adds nothing.
        if (grown == nullptr) return;
        stacks_state.value_base = grown;
        stacks_state.value_capacity = static_cast<std::int32_t>(capacity);
    }
    std::memcpy(stacks_state.value_base + stacks_state.value_top, data,
                static_cast<std::size_t>(bytes));
    stacks_state.value_top += static_cast<std::int32_t>(bytes);
}

// Takes the last bytes off as one group, in the order in which they were pushed. The top is
// lowered first because it then marks the start of the group: with 12 bytes in use, a pop of 8
// sets the top to 4 and copies bytes 4 to 11. The block keeps its size.
static void pop(std::int64_t bytes, void* data) {
    if (bytes <= 0) return;
    if (bytes > stacks_state.value_top)
        report_error(__FILE__, __LINE__, "%lld bytes popped from a value stack holding %d",
                     static_cast<long long>(bytes), stacks_state.value_top);
    stacks_state.value_top -= static_cast<std::int32_t>(bytes);
    std::memcpy(data, stacks_state.value_base + stacks_state.value_top,
                static_cast<std::size_t>(bytes));
}

// Keeps the top at a multiple of 4 whatever the byte count: 5 becomes 8, 8 stays 8. The sum is
// made in 64 bits, so adding 3 to the largest count can't overflow.
static std::int64_t rounded_to_words(std::int32_t bytes) {
    return (std::int64_t{bytes} + 3) / 4 * 4;
}

// The first parameter is not read, since the size is fixed; it gives this function the same form
// as those that take a count by address.
void value_stack_push_int(const std::int32_t*, const void* value) {
    push(4, value);
}
void value_stack_push_pair(const std::int32_t*, const void* pair) {
    push(8, pair);
}
// The copy covers the rounded size, so data must be readable up to the next multiple of 4: a count
// of 5 reads 8 bytes.
void value_stack_push_bytes(const std::int32_t* count, const void* data) {
    push(rounded_to_words(*count), data);
}
void value_stack_push_ints(const std::int32_t* count, const void* data) {
    push(4 * std::int64_t{*count}, data);
}
void value_stack_push_words(const std::int32_t* count, const void* data) {
    value_stack_push_ints(count, data);
}
// The product is made in 64 bits: 300000000 doubles are 2400000000 bytes, more than a 32-bit
// integer holds. A count of 0 or less pushes nothing.
void value_stack_push(const std::int32_t* count, const void* doubles) {
    push(8 * std::int64_t{*count}, doubles);
}

// The stack doesn't record what was pushed. Pops must therefore mirror the pushes in reverse order
// and with the same sizes, or later pops return bytes of other values.
void value_stack_pop_int(const std::int32_t*, void* value) {
    pop(4, value);
}
void value_stack_pop_pair(const std::int32_t*, void* pair) {
    pop(8, pair);
}
// Writes the rounded size too, so data needs room up to the next multiple of 4: a count of 5
// writes 8 bytes.
void value_stack_pop_bytes(const std::int32_t* count, void* data) {
    pop(rounded_to_words(*count), data);
}
void value_stack_pop_ints(const std::int32_t* count, void* data) {
    pop(4 * std::int64_t{*count}, data);
}
void value_stack_pop_words(const std::int32_t* count, void* data) {
    value_stack_pop_ints(count, data);
}
void value_stack_pop(const std::int32_t* count, void* doubles) {
    pop(8 * std::int64_t{*count}, doubles);
}

// ---- int_stack
// ------------------------------------------------------------------------------------

// A block of bytes in the pool (-1: pool 1), or the items moved into it.
static void* items_realloc(std::int32_t pool, void* items, std::int32_t bytes) {
    switch (pool) {
        case -1:
        case 1:
            return mem_realloc_pool1(items, bytes);
        case 0:
            return mem_realloc(items, bytes);
        default:
            return mem_realloc_in_pool(pool, items, bytes);
    }
}

// Makes the stack hold exactly n elements, growing or shrinking its array to whole steps. Elements
// added by growth are not given a value here; the caller fills them, as int_stack_remove does.
std::int32_t int_stack_resize(std::int32_t pool, int_stack* stack, std::int32_t n,
                              std::int32_t width) {
    // Handled before the step is tested, so a stack with any step can be emptied. The step is
    // kept, and a later call can grow the stack again.
    if (n == 0) {
        mem_free(stack->items);
        stack->items = nullptr;
        stack->capacity = 0;
        stack->count = 0;
        return 0;
    }
    // The rounding below divides by the step.
    if (stack->step <= 0) return INT_STACK_BAD_STEP;
    // Rounds up to whole steps: with a step of 10, n = 11 gives 20, and n = 20 gives 20 as well,
    // so going from 11 to 20 elements leaves the array where it is.
    const std::int64_t capacity = (std::int64_t{n} + stack->step - 1) / stack->step * stack->step;
    // The test for a null array matters after int_stack_load has read an empty stack: the record
    // then has the stored capacity but no block, and the capacities alone could match.
    if (capacity != stack->capacity || stack->items == nullptr) {
        const std::int64_t bytes = capacity * width;
        // A size of 0 or less, or one above the limit, is never asked for and takes the same way
        // out as a failed allocation. The check also makes the narrowing to 32 bits exact.
        void* grown = bytes > 0 && bytes <= LARGEST_ARRAY
                          ? items_realloc(pool, stack->items, static_cast<std::int32_t>(bytes))
                          : nullptr;
        if (grown == nullptr) {
            // The old array stays, with its count: nothing held is lost.
            std::printf("No memory for a stack of %d elements of %d bytes\n", n, width);
            return INT_STACK_NO_MEMORY;
        }
        stack->items = grown;
        stack->capacity = static_cast<std::int32_t>(capacity);
    }
    stack->count = n;
    return 0;
}

static void word_put(unsigned char* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Shifts fix the byte order whatever the machine's own: 0x01020304 is stored as 04 03 02 01.
    // Working on the unsigned value keeps negative numbers intact.
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(bits >> (8 * k));
}
static std::int32_t word_take(const unsigned char* at) {
    std::uint32_t bits = 0;
    // Starts from the highest byte, so each shift makes room for the next lower one; this undoes
    // word_put.
    for (int k = 3; k >= 0; --k) bits = (bits << 8) | at[k];
    return static_cast<std::int32_t>(bits);
}

// Writes the header, then only the count elements in use, not the whole capacity. The pool
// parameter is not read. The result is 0 or the status of the write that failed.
std::int32_t int_stack_save(std::int32_t, const int_stack* stack, std::int32_t width,
                            std::int32_t unit) {
    unsigned char header[INT_STACK_HEADER_BYTES];
    word_put(header, stack->count);
    word_put(header + 4, stack->step);
    word_put(header + 8, stack->capacity);
    word_put(header + 12, 0);
    std::int32_t status = 0;
    const std::int32_t header_bytes = INT_STACK_HEADER_BYTES;
    if (file_unit_write_bytes(&unit, &header_bytes, header, &status) < 0) return status;
    const std::int64_t bytes = std::int64_t{stack->count} * width;
    // An empty stack is stored as its header alone; int_stack_load likewise stops after the header
    // when the count is 0.
    if (bytes <= 0) return 0;
    const auto element_bytes = static_cast<std::int32_t>(bytes);
    return file_unit_write_bytes(&unit, &element_bytes, stack->items, &status) < 0 ? status : 0;
}

// Writes the record only once everything has been read, so a failure leaves it as it was. An array
// the record pointed to before is not freed here.
std::int32_t int_stack_load(std::int32_t pool, int_stack* stack, std::int32_t width,
                            std::int32_t unit) {
    unsigned char header[INT_STACK_HEADER_BYTES];
    std::int32_t status = 0;
    const std::int32_t header_bytes = INT_STACK_HEADER_BYTES;
    if (file_unit_read_bytes(&unit, &header_bytes, header, &status) < 0) return status;
    const std::int32_t count = word_take(header);
    const std::int32_t step = word_take(header + 4);
    const std::int32_t capacity = word_take(header + 8);
    // No block is made for an empty stack, though the stored capacity is kept.
    if (count == 0) {
        *stack = {0, step, capacity, nullptr};
        return 0;
    }
    // The header comes from a file: an array of capacity elements must hold count of them.
    const std::int64_t bytes = std::int64_t{capacity} * width;
    // These tests restore what int_stack_resize relies on: a positive step and a capacity of whole
    // steps. The step is tested before the remainder, which would otherwise divide by 0. A count
    // of 5 with step 4, capacity 8 and width 4 passes: 32 bytes are allocated and 20 read.
    if (count < 0 || count > capacity || step <= 0 || capacity % step != 0 || width <= 0 ||
        bytes > LARGEST_ARRAY)
        return INT_STACK_BAD_STORED;
    void* items = items_realloc(pool, nullptr, static_cast<std::int32_t>(bytes));
    if (items == nullptr) return INT_STACK_NO_MEMORY;
    // Can't overflow: count is at most capacity, whose size in bytes has just been checked against
    // the limit.
    const std::int32_t element_bytes = count * width;
    if (file_unit_read_bytes(&unit, &element_bytes, items, &status) < 0) {
        // The new block is not yet in the record, so it must be freed here or it would be lost.
        mem_free(items);
        return status;
    }
    *stack = {count, step, capacity, items};
    return 0;
}

// ---- Key sets
// -------------------------------------------------------------------------------------

// The slot of a set number, after 890001 (outside 0 to 7) or 890002 (not in use).
static keyset_slot& keyset_in_use(std::int32_t set) {
    if (set < 0 || set >= KEYSET_COUNT)
        report_error_code(__FILE__, __LINE__, KEYSET_BAD_NUMBER, "key set %d does not exist", set);
    keyset_slot& slot = stacks_state.keysets[set];
    if (!slot.in_use)
        report_error_code(__FILE__, __LINE__, KEYSET_NOT_IN_USE, "key set %d is not in use", set);
    return slot;
}

// Adding and clearing are the same insert with a different marker, so clearing a key also goes
// through HASH_OP_INSERT and never takes an entry out.
static void keyset_store(std::int32_t key, std::int32_t set, std::int32_t marker) {
    keyset_slot& slot = keyset_in_use(set);
    std::int32_t kind = HASH_KEY_INT;
    (void)hash_table_op(HASH_OP_INSERT, &slot.table, &kind, &key, &marker,
                        &stacks_state.keyset_status);
}

// Hands out the lowest free number, so a number given back by keyset_free is used again by a later
// set.
void keyset_new(std::int32_t* set) {
    for (std::int32_t number = 0; number < KEYSET_COUNT; ++number) {
        keyset_slot& slot = stacks_state.keysets[number];
        if (slot.in_use) continue;
        hash_table_init(&slot.table, KEYSET_EXPECTED_KEYS, KEYSET_CHAIN_LENGTH, 0);
        slot.in_use = true;
        stacks_state.keyset_status = 0;
        *set = number;
        return;
    }
    report_error_code(__FILE__, __LINE__, KEYSET_NO_FREE_SLOT, "all %d key sets are in use",
                      KEYSET_COUNT);
}

// Sets the caller's number to -1 when a set was freed, so that a further use of it is reported as
// a bad number.
void keyset_free(std::int32_t* set) {
    if (*set < 0 || *set >= KEYSET_COUNT)
        report_error_code(__FILE__, __LINE__, KEYSET_BAD_NUMBER, "key set %d does not exist", *set);
    keyset_slot& slot = stacks_state.keysets[*set];
    stacks_state.keyset_status = 0;
    // A slot not in use is passed over without a report, which lets keyset_free_all try each
    // number. The caller's number then stays as it is.
    if (!slot.in_use) return;
    stacks_state.keyset_status = hash_table_free(&slot.table);
    slot.in_use = false;
    *set = -1;
}

std::int32_t keyset_find(const std::int32_t* key, const std::int32_t* set) {
    keyset_slot& slot = keyset_in_use(*set);
    // The marker starts at 0, so 0 is the answer when the search leaves it unwritten. For a
    // cleared key whose entry is found, the answer is its stored marker, not necessarily 0.
    std::int32_t kind = HASH_KEY_INT, probe = *key, marker = 0;
    (void)hash_table_op(HASH_OP_FIND, &slot.table, &kind, &probe, &marker,
                        &stacks_state.keyset_status);
    return marker;
}

void keyset_add(const std::int32_t* key, const std::int32_t* set) {
    keyset_store(*key, *set, KEYSET_PRESENT);
}
void keyset_clear(const std::int32_t* key, const std::int32_t* set) {
    keyset_store(*key, *set, KEYSET_CLEARED);
}

void keyset_walk_start(const std::int32_t* set) {
    keyset_slot& slot = keyset_in_use(*set);
    std::int32_t kind = HASH_KEY_INT, key = 0, marker = 0;
    (void)hash_table_op(HASH_OP_WALK_START, &slot.table, &kind, &key, &marker,
                        &stacks_state.keyset_status);
}

// Goes on from the last entry visited and skips cleared keys; keyset_walk_start must come first.
// The answer 0 means the end, so walking and counting rely on keys other than 0.
std::int32_t keyset_walk_next(const std::int32_t* set) {
    keyset_slot& slot = keyset_in_use(*set);
    for (;;) {
        // The table's status goes to a local variable because reaching the end is no failure:
        // keyset_status is left at 0 in that case.
        std::int32_t kind = HASH_KEY_INT, key = 0, marker = 0, status = 0;
        (void)hash_table_op(HASH_OP_WALK_NEXT, &slot.table, &kind, &key, &marker, &status);
        if (status == HASH_STATUS_WALK_END) {
            stacks_state.keyset_status = 0;
            return 0;
        }
        if (marker != KEYSET_CLEARED) {
            stacks_state.keyset_status = 0;
            return key;
        }
    }
}

// Counts by a full walk, so the time grows with the entries, cleared ones included. It restarts
// the set's walk and runs it to the end; don't call it in the middle of one.
std::int32_t keyset_count(const std::int32_t* set) {
    keyset_walk_start(set);
    std::int32_t count = 0;
    while (keyset_walk_next(set) != 0) ++count;
    return count;
}

// Only marks the slots as unused and doesn't call hash_table_free, unlike keyset_free_all.
void keyset_reset_all() {
    for (keyset_slot& slot : stacks_state.keysets) slot.in_use = false;
    stacks_state.keyset_status = 0;
}

void keyset_free_all() {
    for (std::int32_t number = 0; number < KEYSET_COUNT; ++number) {
        // A copy is passed because keyset_free writes -1 through the pointer, which would upset
        // the loop counter.
        std::int32_t set = number;
        keyset_free(&set);
    }
}

std::int32_t keyset_status() {
    return stacks_state.keyset_status;
}

// ---- Identifier allocator ---------------------------------------------------------------------

std::int32_t id_allocator_init(id_allocator* allocator, std::int32_t low, std::int32_t high) {
    allocator->low = low;
    allocator->high = high;
    allocator->next = low;
    // A range of one identifier still grows its stack one place at a time.
    const std::int64_t span = std::int64_t{high} - low;
    // The step is never below 1, which int_stack_resize requires. A range of 1 to 1 gives 1, 1 to
    // 100 gives 99, and 0 to 5000 gives 1024. The span is taken in 64 bits so that a wide range
    // can't overflow.
    const auto step =
        static_cast<std::int32_t>(span < 1 ? 1 : std::min<std::int64_t>(span, RELEASED_STEP_MAX));
    allocator->released = {0, step, 0, nullptr};
    return 0;
}

static std::int32_t* released_ids(const id_allocator* allocator) {
    return static_cast<std::int32_t*>(allocator->released.items);
}

// Takes the identifier released last, which thereby counts as in use. The caller must make sure
// that the released stack is not empty; the block keeps its size.
std::int32_t int_stack_pop(id_allocator* allocator) {
    int_stack& released = allocator->released;
    return released_ids(allocator)[--released.count];
}

// Claims one particular identifier. A released one leaves the stack, the others keeping their
// order; one below next that isn't released is already in use, and nothing changes; one at or past
// next moves next beyond it.
std::int32_t int_stack_remove(id_allocator* allocator, std::int32_t id) {
    int_stack& released = allocator->released;
    std::int32_t* ids = released_ids(allocator);
    for (std::int32_t k = 0; k < released.count; ++k) {
        if (ids[k] != id) continue;
        std::memmove(ids + k, ids + k + 1,
                     sizeof *ids * static_cast<std::size_t>(released.count - k - 1));
        --released.count;
        return 0;
    }
    if (id < allocator->next) return 0;  // in use
    const std::int32_t first = released.count;
    // The identifiers skipped over must become released ones. With next 5, id 8 and 2 released,
    // the stack grows to 5, places 2 to 4 receive 5, 6 and 7, and next becomes 9. When id equals
    // next, nothing is skipped and only next moves.
    const std::int64_t grown = std::int64_t{first} + id - allocator->next;
    if (grown > first) {
        if (grown > LARGEST_ARRAY / 4) return INT_STACK_NO_MEMORY;
        const std::int32_t status =
            int_stack_resize(-1, &released, static_cast<std::int32_t>(grown), 4);
        if (status != 0) return status;
        // Fetched again because the resize may have moved the array.
        ids = released_ids(allocator);
        for (std::int32_t k = first, value = allocator->next; value < id; ++k, ++value)
            ids[k] = value;
    }
    // Done last, so a failed resize leaves next and the released stack as they were.
    allocator->next = id + 1;
    return 0;
}

// Having been handed out is not enough: the released stack is searched from end to end, so the
// time grows with its count.
std::int32_t id_allocator_in_use(const id_allocator* allocator, std::int32_t id) {
    if (id < allocator->low || id >= allocator->next) return 0;
    const std::int32_t* ids = released_ids(allocator);
    for (std::int32_t k = 0; k < allocator->released.count; ++k)
        if (ids[k] == id) return 0;
    return 1;
}

// ---- Byte order ---------------------------------------------------------------------------------

void ints_to_network_order(const std::int32_t* n, std::int32_t* values) {
    // Converts in place. On a little-endian machine 1 becomes 0x01000000, and a second call
    // restores the values. A count of 0 or less changes nothing.
    for (std::int32_t k = 0; k < *n; ++k)
        values[k] = static_cast<std::int32_t>(socket_htonl(static_cast<std::uint32_t>(values[k])));
}
