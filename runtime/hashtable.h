// The generic hash table: chained, keyed by a 32-bit integer or a text, one 32-bit value per key,
// every operation after creation through the dispatcher hash_table_op. The table sizes itself from
// the expected entry count and grows when the probe counts of recent lookups run long. Entries,
// key copies and bucket arrays come from pool 1 of the heap (runtime/heap.h); entries are cut from
// blocks the table owns, so that freeing a large table gives back a few blocks, not each entry.
#pragma once

#include <cstdint>

// Key kinds.
constexpr std::int32_t HASH_KEY_INT = 0;
constexpr std::int32_t HASH_KEY_TEXT = 1;

// Operation codes of hash_table_op.
constexpr std::int32_t HASH_OP_INSERT = 0;
constexpr std::int32_t HASH_OP_DELETE = 1;
constexpr std::int32_t HASH_OP_FIND = 2;
constexpr std::int32_t HASH_OP_WALK_START = 3;
constexpr std::int32_t HASH_OP_WALK_NEXT = 4;

// Status words.
constexpr std::int32_t HASH_STATUS_MISSING = 1;   // delete of a key not in the table
constexpr std::int32_t HASH_STATUS_WALK_END = 2;  // no entry left for the walk

constexpr std::int32_t HASH_PROBE_RING = 10;
constexpr std::int32_t HASH_CHECK_INTERVAL = 30;  // counted operations between growth checks
constexpr std::int32_t HASH_BUCKET_SIZES = 75;

struct hash_entry {
    std::int32_t key_kind;        // HASH_KEY_INT or HASH_KEY_TEXT
    std::int32_t int_key;         // the key of kind 0 (0 for text keys)
    char* string_key;             // own copy of a text key (null for integer keys)
    std::int32_t value;           // the value when the table's value_mode is 0
    std::int32_t value_indirect;  // the value when value_mode is nonzero
    hash_entry* next;             // next entry of the chain
};

// The head of a run of entries cut in order from one allocation (the entries follow the head); a
// table's blocks are chained, newest first.
struct hash_entry_block {
    hash_entry_block* next;
    std::int32_t capacity;  // entries the block holds
    std::int32_t used;      // entries cut from it so far
};

// The caller owns the record; the table owns the bucket array and the entries.
struct hash_table {
    hash_entry** buckets;     // bucket_count chain heads; null before init and after free
    std::int32_t value_mode;  // 0: value argument -> value word; else -> pointer -> word
    std::int32_t bucket_count;
    std::int32_t walk_bucket;                  // bucket of the walk cursor
    std::int16_t long_chain_limit;             // twice the target chain length
    std::int16_t ops_since_check;              // inserts and finds since the last growth check
    std::int16_t probe_ring_pos;               // next slot of probe_ring, 0 to 9
    std::int16_t probe_ring[HASH_PROBE_RING];  // probe counts of the last ten inserts and finds
    hash_entry* walk_entry;                    // entry the next walk step returns
    hash_entry_block* blocks;                  // where the entries are cut from
    hash_entry* spare;                         // deleted entries to reuse, chained by `next`
};

// The bucket counts every table takes its size from, ascending.
extern const std::int32_t hash_bucket_sizes[HASH_BUCKET_SIZES];
// The multiplier of the fractional-part hash and the growth factor of a rehash.
constexpr double hash_multiplier = 0.6180339887498949;
constexpr double hash_growth_factor = 2.0;
// Characters of text keys: a character's digit is its position here, 37 for any other.
constexpr const char* hash_name_alphabet = "abcdefghijklmnopqrstuvwxyz0123456789_";

void hash_table_init(hash_table* table, std::int32_t expected_entries, std::int32_t chain_length,
                     std::int32_t value_mode);
std::int32_t hash_table_free(hash_table* table);

// key_kind, key, value and status are addresses. `key` holds the 32-bit key for kind 0 and is
// the text itself for kind 1 (for a walk step, a buffer large enough for the longest key text).
// `value` is the address of the value word, or in a table of nonzero value_mode the address of a
// pointer to it. Only a delete's result carries meaning: 1 deleted, 0 missing.
std::int32_t hash_table_op(std::int32_t op, hash_table* table, std::int32_t* key_kind, void* key,
                           void* value, std::int32_t* status);

// The 32-bit hash of a text key: runs of six characters as base-38 numbers, added.
std::int32_t name_hash38(const char* text);
// The chain index of a hash.
std::int32_t hash_to_bucket(std::int32_t hash, std::int32_t bucket_count);
// The bucket count hash_table_init gives for an expected entry count and chain length.
std::int32_t hash_bucket_count_for(std::int32_t expected_entries, std::int32_t chain_length);
