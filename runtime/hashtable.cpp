// The generic hash table. Chains keep insertion order (new entries go to the end); a growth check
// every 30 counted inserts and finds compares the average of the last ten probe counts with the
// long-chain limit and, when chains run long, moves every entry into a larger bucket array.
#include "runtime/hashtable.h"

#include <cstring>

#include "runtime/heap.h"
#include "runtime/report.h"

namespace {
// State shared by the operations on all tables. hash_table_op stores the mode before it runs an
// operation, and value_word and stored_value read it from here instead of taking the table as an
// argument, so their result is meaningful only inside a dispatched call. There is one copy for
// every table, so two operations must not run at the same time, even on different tables.
struct HashState {
    std::int32_t rehashing = 0;           // 1 while a rehash moves entries (no probe counting)
    std::int32_t current_value_mode = 0;  // value_mode of the table of the operation in progress
};
}  // namespace
static constinit HashState hash_state;

// The search in hash_bucket_count_for stops at the first size that is large enough, so the order
// must stay ascending: a smaller number placed after a larger one would never be chosen.
const std::int32_t hash_bucket_sizes[HASH_BUCKET_SIZES] = {
    7,       11,      17,      23,      29,      37,      47,      59,      71,      89,
    107,     131,     157,     191,     229,     277,     331,     397,     479,     571,
    683,     821,     977,     1163,    1399,    1667,    1987,    2371,    2833,    3373,
    4019,    4783,    5693,    6779,    8069,    9613,    11443,   13619,   16217,   19301,
    22973,   27361,   32561,   38749,   46133,   54907,   65353,   77773,   92551,   110161,
    131101,  156011,  185677,  220973,  262981,  312967,  372443,  443221,  527441,  627659,
    746939,  888869,  1057781, 1258771, 1497949, 1782563, 2121253, 2524297, 3003941, 3574721,
    4253941, 5062199, 6024017, 7168583, 8530619};

std::int32_t name_hash38(const char* text) {
    // Unsigned arithmetic lets long or high-valued texts wrap modulo 2^32; the same sums in a
    // signed type would be undefined on overflow.
    std::uint32_t sum = 0, multiplier = 1;
    std::int32_t taken = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        char lower = *c;
        // Folding to lower case makes "B" and "b" hash alike, but key_matches still compares
        // exactly, so such keys share a chain and remain separate entries.
        if (lower >= 'A' && lower <= 'Z') lower = static_cast<char>(lower - 'A' + 'a');
        // strchr also finds the terminator of the string it searches, so a zero character has to
        // be kept away from it.
        const char* place = lower != '\0' ? std::strchr(hash_name_alphabet, lower) : nullptr;
        const std::uint32_t digit =
            place != nullptr ? static_cast<std::uint32_t>(place - hash_name_alphabet) : 37;
        sum += multiplier * digit;
        ++taken;
        // The first character of a run is its lowest digit: "ab" gives 0 * 1 + 1 * 38 = 38. After
        // every sixth character the multiplier starts again at 1, so the seventh adds its plain
        // digit.
        multiplier = taken % 6 == 0 ? 1 : multiplier * 38;
    }
    return static_cast<std::int32_t>(sum);
}

// Multiplicative hashing: the fractional part of hash * hash_multiplier is scaled to the bucket
// count. Hash 1 with 7 buckets gives 0.618 * 7 = 4.33, so bucket 4.
std::int32_t hash_to_bucket(std::int32_t hash, std::int32_t bucket_count) {
    const double product = static_cast<double>(hash) * hash_multiplier;
    // The cast truncates toward zero, so a negative hash leaves a negative fraction.
    const double fraction = product - static_cast<double>(static_cast<std::int64_t>(product));
    std::int32_t index = static_cast<std::int32_t>(bucket_count * fraction);
    index %= bucket_count;
    // For hash -1 and 7 buckets the scaled fraction is -4.33, the index becomes -4, and adding the
    // count gives bucket 3.
    if (index < 0) index += bucket_count;
    return index;
}

std::int32_t hash_bucket_count_for(std::int32_t expected_entries, std::int32_t chain_length) {
    if (chain_length < 1) chain_length = 1;
    // The quotient rounds down, so 100 entries at chain length 4 ask for 25 buckets and get 29. A
    // negative entry count turns into a huge unsigned number that no size reaches, which ends in
    // the largest size.
    const auto wanted = static_cast<std::uint32_t>(expected_entries / chain_length);
    for (const std::int32_t size : hash_bucket_sizes)
        if (static_cast<std::uint32_t>(size) >= wanted) return size;
    return hash_bucket_sizes[HASH_BUCKET_SIZES - 1];
}

// A zeroed bucket array from pool 1.
static hash_entry** buckets_new(std::int32_t count) {
    auto* buckets = static_cast<hash_entry**>(
        mem_calloc_pool1(count, static_cast<std::int32_t>(sizeof(hash_entry*))));
    if (buckets == nullptr) report_error(__FILE__, __LINE__, "no memory for %d buckets", count);
    return buckets;
}

// Used by both init and rehash. It leaves blocks and spare alone, because a rehash keeps its
// entries where they are; the walk cursor and the probe history do start over.
static void table_reset(hash_table* table, hash_entry** buckets, std::int32_t count,
                        std::int32_t chain_length, std::int32_t value_mode) {
    table->buckets = buckets;
    table->bucket_count = count;
    // The limit is stored in 16 bits, so it saturates: 16383 gives 32766 and anything longer
    // 32767. hash_table_rehash halves it to get the chain length back.
    table->long_chain_limit =
        static_cast<std::int16_t>(chain_length > 16383 ? 32767 : 2 * chain_length);
    table->value_mode = value_mode;
    table->walk_bucket = 0;
    table->ops_since_check = 0;
    table->probe_ring_pos = 0;
    std::memset(table->probe_ring, 0, sizeof table->probe_ring);
    table->walk_entry = nullptr;
}

// Overwrites the record without releasing anything, so a table in use must go through
// hash_table_free before it is set up again.
void hash_table_init(hash_table* table, std::int32_t expected_entries, std::int32_t chain_length,
                     std::int32_t value_mode) {
    if (chain_length < 1) chain_length = 1;
    const std::int32_t count = hash_bucket_count_for(expected_entries, chain_length);
    table_reset(table, buckets_new(count), count, chain_length, value_mode);
    table->blocks = nullptr;
    table->spare = nullptr;
}

// Entries per block: the first block is small (most tables stay small), each next one twice the
// last, up to a limit.
constexpr std::int32_t FIRST_BLOCK_ENTRIES = 16;
// Doubling from 16 reaches this limit exactly, after which each further block has the same
// capacity.
constexpr std::int32_t LARGEST_BLOCK_ENTRIES = 8192;

// block_entries steps over the head by pointer arithmetic alone, so the head's size must leave the
// first entry correctly aligned.
static_assert(sizeof(hash_entry_block) % alignof(hash_entry) == 0, "entries follow the head");
static hash_entry* block_entries(hash_entry_block* block) {
    return reinterpret_cast<hash_entry*>(block + 1);
}

// A zeroed entry: a deleted one when there is one, else the next of the newest block.
static hash_entry* entry_new(hash_table* table) {
    // Deleted entries are reused last in, first out. Clearing the whole entry matters: a text key
    // leaves int_key unset, an integer key leaves string_key unset, and both rely on the zeros.
    if (table->spare != nullptr) {
        hash_entry* entry = table->spare;
        table->spare = entry->next;
        *entry = {};
        return entry;
    }
    hash_entry_block* block = table->blocks;
    // Only the newest block is ever cut from, and a new one is made only when that is full. Blocks
    // are not resized, so an entry keeps its address for the life of the table and chain links
    // stay valid.
    if (block == nullptr || block->used == block->capacity) {
        const std::int32_t capacity =
            block == nullptr ? FIRST_BLOCK_ENTRIES
                             : (block->capacity >= LARGEST_BLOCK_ENTRIES / 2 ? LARGEST_BLOCK_ENTRIES
                                                                             : block->capacity * 2);
        const auto bytes = static_cast<std::int32_t>(
            sizeof(hash_entry_block) + sizeof(hash_entry) * static_cast<std::size_t>(capacity));
        auto* made = static_cast<hash_entry_block*>(mem_calloc_pool1(1, bytes));
        // A null result goes back to op_insert, which reports the error; the block list has not
        // been touched yet.
        if (made == nullptr) return nullptr;
        made->next = block;
        made->capacity = capacity;
        table->blocks = made;
        block = made;
    }
    return block_entries(block) + block->used++;
}

// A deleted entry: its key copy goes, the entry waits for the next insert.
static void entry_free(hash_table* table, hash_entry* entry) {
    mem_free(entry->string_key);
    // The entry still lies inside its block's used range, so hash_table_free will visit it again.
    // The null keeps the key copy from being freed a second time.
    entry->string_key = nullptr;
    entry->next = table->spare;
    table->spare = entry;
}

std::int32_t hash_table_free(hash_table* table) {
    // Null buckets mark a table that was never set up or is already freed, which makes a repeated
    // call do nothing.
    if (table->buckets == nullptr) return 0;
    // The key copies of the entries in use (a deleted entry's is already gone), then the blocks.
    for (hash_entry_block* block = table->blocks; block != nullptr;) {
        hash_entry* entries = block_entries(block);
        for (std::int32_t i = 0; i < block->used; ++i) mem_free(entries[i].string_key);
        // The link lives in the block itself, so it has to be read before the block is released.
        hash_entry_block* next = block->next;
        mem_free(block);
        block = next;
    }
    table->blocks = nullptr;
    table->spare = nullptr;
    mem_free(table->buckets);
    table->buckets = nullptr;
    table->walk_entry = nullptr;
    return 0;
}

// ---- Keys and values
// ------------------------------------------------------------------------------

static std::int32_t key_hash(std::int32_t kind, const void* key) {
    // A text is hashed by its characters, while an integer key is its own hash. The two kinds can
    // therefore collide: text "b" and integer 1 both hash to 1.
    if (kind == HASH_KEY_TEXT) return name_hash38(static_cast<const char*>(key));
    std::int32_t value;
    // Copying the bytes puts no alignment demand on the caller's key address.
    std::memcpy(&value, key, sizeof value);
    return value;
}

static bool key_matches(const hash_entry* entry, std::int32_t kind, const void* key) {
    // The kind is compared first because one chain can hold both kinds, and string_key is null in
    // an integer entry.
    if (entry->key_kind != kind) return false;
    if (kind == HASH_KEY_TEXT)
        return std::strcmp(entry->string_key, static_cast<const char*>(key)) == 0;
    std::int32_t value;
    std::memcpy(&value, key, sizeof value);
    return entry->int_key == value;
}

// The value word that the value argument names in the current value mode.
static std::int32_t* value_word(void* value) {
    // In mode 0 the argument is the address of the word itself; otherwise it is the address of a
    // pointer, which is followed once more to reach the word.
    if (hash_state.current_value_mode == 0) return static_cast<std::int32_t*>(value);
    return *static_cast<std::int32_t**>(value);
}

// Returns a reference, so the same choice of field serves both storing and reading.
static std::int32_t& stored_value(hash_entry* entry) {
    return hash_state.current_value_mode == 0 ? entry->value : entry->value_indirect;
}

static void probe_record(hash_table* table, std::int32_t probes) {
    if (hash_state.rehashing) return;
    ++table->ops_since_check;
    // The ring overwrites its oldest count, and a count too large for 16 bits is stored as 32767.
    table->probe_ring[table->probe_ring_pos] =
        static_cast<std::int16_t>(probes > 32767 ? 32767 : probes);
    table->probe_ring_pos =
        static_cast<std::int16_t>((table->probe_ring_pos + 1) % HASH_PROBE_RING);
}

// ---- Growth
// ------------------------------------------------------------------------------------------

// Moves every entry into a larger bucket array, chain by chain from bucket 0, each appended to its
// new chain; the new array is allocated first, so a failure leaves the table as it was.
static void hash_table_rehash(hash_table* table) {
    // Multiplying by the chain length here cancels the division in hash_bucket_count_for, so the
    // bucket count itself doubles before rounding up. With 7 buckets and a limit of 2 the chain
    // length is 1, the request is 14, and the new count is 17.
    const std::int32_t chain_length = table->long_chain_limit / 2;
    const double grown = static_cast<double>(table->bucket_count) * hash_growth_factor;
    const std::int64_t wanted =
        static_cast<std::int64_t>(grown) * (chain_length < 1 ? 1 : chain_length);
    const std::int32_t expected =
        wanted > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(wanted);
    const std::int32_t count = hash_bucket_count_for(expected, chain_length);
    hash_entry** buckets = buckets_new(count);
    // The last entry of each new chain, so that an entry is appended without walking its chain
    // (without the memory for it, the chains are walked).
    auto** tails = static_cast<hash_entry**>(
        mem_calloc_pool1(count, static_cast<std::int32_t>(sizeof(hash_entry*))));

    hash_state.rehashing = 1;
    // table_reset replaces both fields, so the old array and its count are saved first.
    hash_entry** old_buckets = table->buckets;
    const std::int32_t old_count = table->bucket_count;
    table_reset(table, buckets, count, chain_length, table->value_mode);
    for (std::int32_t i = 0; i < old_count; ++i) {
        hash_entry* entry = old_buckets[i];
        while (entry != nullptr) {
            // The link is cleared below when the entry becomes the end of its new chain, so the
            // successor must be remembered now.
            hash_entry* next = entry->next;
            const void* key = entry->key_kind == HASH_KEY_TEXT
                                  ? static_cast<const void*>(entry->string_key)
                                  : static_cast<const void*>(&entry->int_key);
            const std::int32_t bucket = hash_to_bucket(key_hash(entry->key_kind, key), count);
            entry->next = nullptr;
            if (tails != nullptr) {
                // A null tail means the new chain is still empty and the entry becomes its head;
                // otherwise it goes behind the last one. Either way it is the new tail.
                hash_entry*& tail = tails[bucket];
                (tail != nullptr ? tail->next : buckets[bucket]) = entry;
                tail = entry;
            } else {
                hash_entry** link = &buckets[bucket];
                while (*link != nullptr) link = &(*link)->next;
                *link = entry;
            }
            entry = next;
        }
    }
    mem_free(tails);
    // Only the arrays go; the entries now hang in the new chains.
    mem_free(old_buckets);
    hash_state.rehashing = 0;
}

// Must run before the bucket is computed, since a rehash changes the bucket count. The check
// happens at the start of the operation after the thirtieth counted one.
static void growth_check(hash_table* table) {
    if (hash_state.rehashing || table->ops_since_check < HASH_CHECK_INTERVAL) return;
    std::int32_t sum = 0;
    for (const std::int16_t probes : table->probe_ring) sum += probes;
    // Integer division rounds the average down: with a limit of 2 the ten counts must add up to at
    // least 30 before the table grows.
    if (table->long_chain_limit < sum / HASH_PROBE_RING) hash_table_rehash(table);
    // The interval restarts whether or not the table grew.
    table->ops_since_check = 0;
}

// ---- Operations
// -------------------------------------------------------------------------------------

static void op_insert(hash_table* table, std::int32_t kind, const void* key, void* value) {
    growth_check(table);
    hash_entry** link = &table->buckets[hash_to_bucket(key_hash(kind, key), table->bucket_count)];
    std::int32_t probes = 0;
    for (; *link != nullptr; link = &(*link)->next) {
        ++probes;
        if (key_matches(*link, kind, key)) {
            stored_value(*link) = *value_word(value);
            probe_record(table, probes);
            return;
        }
    }
    // The entry is filled in completely before it is linked, so a failed allocation leaves the
    // chain unchanged.
    hash_entry* entry = entry_new(table);
    if (entry == nullptr) report_error(__FILE__, __LINE__, "no memory for a hash entry");
    entry->key_kind = kind;
    if (kind == HASH_KEY_INT) {
        std::memcpy(&entry->int_key, key, sizeof entry->int_key);
    } else {
        entry->string_key = mem_strdup_pool1(static_cast<const char*>(key));
        if (entry->string_key == nullptr) {
            // Puts the unused entry on the spare list before the error is raised, so it is not
            // lost.
            entry_free(table, entry);
            report_error(__FILE__, __LINE__, "no memory for a hash key");
        }
    }
    stored_value(entry) = *value_word(value);
    *link = entry;
    probe_record(table, probes);
}

// The result is zeroed first, so a missing key yields 0 and status stays 0. A caller cannot tell
// that from a stored 0.
static void op_find(hash_table* table, std::int32_t kind, const void* key, void* value) {
    *value_word(value) = 0;
    growth_check(table);
    hash_entry* entry = table->buckets[hash_to_bucket(key_hash(kind, key), table->bucket_count)];
    std::int32_t probes = 0;
    for (; entry != nullptr; entry = entry->next) {
        ++probes;
        if (key_matches(entry, kind, key)) {
            *value_word(value) = stored_value(entry);
            break;
        }
    }
    // A miss counts as well, with the full length of the chain it searched.
    probe_record(table, probes);
}

// Neither checks growth nor counts probes, so deletes do not influence when the table grows.
static std::int32_t op_delete(hash_table* table, std::int32_t kind, const void* key, void* value,
                              std::int32_t* status) {
    *value_word(value) = 0;
    hash_entry** link = &table->buckets[hash_to_bucket(key_hash(kind, key), table->bucket_count)];
    while (*link != nullptr && !key_matches(*link, kind, key)) link = &(*link)->next;
    if (*link == nullptr) {
        *status = HASH_STATUS_MISSING;
        return 0;
    }
    hash_entry* entry = *link;
    *link = entry->next;
    // A walk may delete the entry it would return next: the cursor moves on to the successor, or
    // to null, and then the next step continues with the following bucket.
    if (table->walk_entry == entry) table->walk_entry = entry->next;
    *value_word(value) = stored_value(entry);
    // Comes last because entry_free reuses the next field for the spare list.
    entry_free(table, entry);
    return 1;
}

// Puts the cursor on the head of the first chain in use. In an empty table walk_bucket ends at
// bucket_count, so the first step reports the end.
static void op_walk_start(hash_table* table) {
    table->walk_entry = nullptr;
    table->walk_bucket = 0;
    while (table->walk_bucket < table->bucket_count &&
           table->buckets[table->walk_bucket] == nullptr)
        ++table->walk_bucket;
    if (table->walk_bucket < table->bucket_count)
        table->walk_entry = table->buckets[table->walk_bucket];
}

static void op_walk_next(hash_table* table, std::int32_t* key_kind, void* key, void* value,
                         std::int32_t* status) {
    *value_word(value) = 0;
    // A null cursor means the chain in walk_bucket is used up, so the search resumes one bucket
    // further.
    if (table->walk_entry == nullptr) {
        std::int32_t bucket = table->walk_bucket + 1;
        while (bucket < table->bucket_count && table->buckets[bucket] == nullptr) ++bucket;
        if (bucket >= table->bucket_count) {
            // Parking the bucket at the count makes further steps report the end again.
            table->walk_bucket = table->bucket_count;
            *status = HASH_STATUS_WALK_END;
            return;
        }
        table->walk_bucket = bucket;
        table->walk_entry = table->buckets[bucket];
    }
    hash_entry* entry = table->walk_entry;
    *key_kind = entry->key_kind;
    if (entry->key_kind == HASH_KEY_INT)
        std::memcpy(key, &entry->int_key, sizeof entry->int_key);
    else
        std::strcpy(static_cast<char*>(key), entry->string_key);
    *value_word(value) = stored_value(entry);
    // The cursor is advanced before returning, so the caller may delete the entry it just
    // received.
    table->walk_entry = entry->next;
}

std::int32_t hash_table_op(std::int32_t op, hash_table* table, std::int32_t* key_kind, void* key,
                           void* value, std::int32_t* status) {
    *status = 0;
    if (table->buckets == nullptr)
        report_error(__FILE__, __LINE__, "hash table used before it was set up (operation %d)", op);
    // Set on every call, because the previous one may have served a table with the other mode.
    hash_state.current_value_mode = table->value_mode;
    // Walk steps are exempt from the kind check because they write the kind instead of reading it.
    const bool keyed = op == HASH_OP_INSERT || op == HASH_OP_DELETE || op == HASH_OP_FIND;
    // Only the two key kinds exist: any other would be hashed as an integer read from a text.
    if (keyed && *key_kind != HASH_KEY_INT && *key_kind != HASH_KEY_TEXT)
        report_error(__FILE__, __LINE__, "hash key kind %d unknown", *key_kind);
    switch (op) {
        case HASH_OP_INSERT:
            op_insert(table, *key_kind, key, value);
            return 0;
        case HASH_OP_DELETE:
            return op_delete(table, *key_kind, key, value, status);
        case HASH_OP_FIND:
            op_find(table, *key_kind, key, value);
            return 0;
        case HASH_OP_WALK_START:
            op_walk_start(table);
            return 0;
        case HASH_OP_WALK_NEXT:
            op_walk_next(table, key_kind, key, value, status);
            return 0;
        default:
            report_error(__FILE__, __LINE__, "hash table operation %d unknown", op);
    }
}
