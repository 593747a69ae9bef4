// Key sets: what the node layer, the upgrade steps and the parameter handlers have visited or
// collected during one operation, kept in the run-time hash table (one key per bucket at first,
// every value 1) rather than in the object store.
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/regeneration.h"
#include "runtime/hashtable.h"
#include "runtime/heap.h"
#include "runtime/report.h"

#include <vector>

namespace {
constexpr std::int32_t KEY_SET_DEFAULT_SIZE = 42;
constexpr std::int32_t KEY_SET_CHAIN_LENGTH = 1;
constexpr std::int32_t KEY_SET_VALUE_MODE = 1;  // values through a pointer to their word

// The arguments of one keyed operation: the table takes every one of them by address.
struct KeyedOp {
    // Inputs and outputs share this one block, so each operation builds a fresh one and the
    // defaults suit an insert, which stores the value 1.
    std::int32_t kind = HASH_KEY_INT;
    std::int32_t key = 0;
    std::int32_t value = 1;
    // Points into the same object, so a copied KeyedOp would still refer to the value of its
    // source.
    std::int32_t* value_ref = &value;
    std::int32_t status = 0;
};

// A walk callback gets a single user pointer, so the array and its fill position travel together.
struct CollectCursor {
    std::uint32_t* keys;  // the array being filled
    std::int32_t next;    // its next free index
};
}  // namespace

// The expected count is only a starting size: a set made for 2 still takes 500 keys. The caller
// releases the result with key_set_free.
key_set* key_set_create_sized(std::int32_t expected) {
    auto* set = static_cast<key_set*>(mem_alloc_pool1(sizeof(key_set)));
    if (set == nullptr) report_error(__FILE__, __LINE__, "no memory for a key set");
    hash_table_init(set, expected, KEY_SET_CHAIN_LENGTH, KEY_SET_VALUE_MODE);
    return set;
}

key_set* key_set_create() {
    return key_set_create_sized(KEY_SET_DEFAULT_SIZE);
}

void key_set_add(key_set* set, std::uint32_t key) {
    KeyedOp op;
    // The table's keys are signed; the cast keeps the bits, and key_set_walk casts back, so
    // 0x80000001 returns unchanged.
    op.key = static_cast<std::int32_t>(key);
    hash_table_op(HASH_OP_INSERT, set, &op.kind, &op.key, &op.value_ref, &op.status);
    if (op.status != 0) report_error(__FILE__, __LINE__, "key set: table status %d", op.status);
}

std::int32_t key_set_remove(key_set* set, std::uint32_t key) {
    KeyedOp op;
    op.key = static_cast<std::int32_t>(key);
    const std::int32_t removed =
        hash_table_op(HASH_OP_DELETE, set, &op.kind, &op.key, &op.value_ref, &op.status);
    // An absent key is an ordinary outcome, answered with 0; a key that was there gives 1.
    if (op.status == 0 || op.status == HASH_STATUS_MISSING) return removed;
    report_error(__FILE__, __LINE__, "key set: table status %d", op.status);
}

std::int32_t key_set_contains(key_set* set, std::uint32_t key) {
    KeyedOp op;
    op.key = static_cast<std::int32_t>(key);
    // Clears the default 1, which would otherwise make an absent key look present; a find that
    // succeeds puts the stored 1 here through value_ref.
    op.value = 0;
    hash_table_op(HASH_OP_FIND, set, &op.kind, &op.key, &op.value_ref, &op.status);
    return op.value == 1 ? 1 : 0;
}

void key_set_add_kernel_list(key_set* set, std::int32_t list) {
    std::int32_t length = 0;
    (void)kernel_list_length_checked(list, &length);
    if (length <= 0) return;
    std::vector<std::int32_t> items(static_cast<std::size_t>(length));
    (void)kernel_list_ints_get_checked(list, 1, length, items.data());
    // Repeated items collapse: 4, 9, 4, 12 leaves three keys.
    for (const std::int32_t item : items) key_set_add(set, static_cast<std::uint32_t>(item));
}

std::int32_t key_set_walk(key_set* set, key_set_callback callback, void* user) {
    KeyedOp op;
    hash_table_op(HASH_OP_WALK_START, set, &op.kind, &op.key, &op.value_ref, &op.status);
    if (op.status != 0) report_error(__FILE__, __LINE__, "key set: walk refused (%d)", op.status);
    for (;;) {
        hash_table_op(HASH_OP_WALK_NEXT, set, &op.kind, &op.key, &op.value_ref, &op.status);
        // Any nonzero status counts as the end of the keys, so a walk that runs out answers 0.
        if (op.status != 0) return 0;
        // Only the low byte of the answer stops the walk: 0x100 goes on, 0x1ff ends it with 1.
        if ((callback(static_cast<std::uint32_t>(op.key), user) & 0xff) != 0) return 1;
    }
}

static std::int32_t key_set_count_key(std::uint32_t, void* user) {
    ++*static_cast<std::int32_t*>(user);
    return 0;
}

static std::int32_t key_set_store_key(std::uint32_t key, void* user) {
    auto* cursor = static_cast<CollectCursor*>(user);
    cursor->keys[cursor->next++] = key;
    return 0;
}

// Walks twice, first to count and then to fill an array of exactly that size, so the set must not
// change in between. Keys come in table order, unsorted, and the caller frees the array with
// mem_free.
std::int32_t key_set_collect(key_set* set, std::uint32_t** array_out, std::int32_t* count_out) {
    std::int32_t count = 0;
    (void)key_set_walk(set, key_set_count_key, &count);
    *count_out = count;
    *array_out = nullptr;
    if (count == 0) return 0;
    *array_out = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>(sizeof(std::uint32_t)) * count));
    CollectCursor cursor{*array_out, 0};
    return key_set_walk(set, key_set_store_key, &cursor);
}

// The table is released first because that step still needs the set's own block, which goes last.
void key_set_free(key_set* set) {
    (void)hash_table_free(set);
    mem_free(set);
}
