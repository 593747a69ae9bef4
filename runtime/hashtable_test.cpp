// Generic hash table: sizing, text hashes, chain order, growth from probe counts, walks, both
// value modes and the errors of misuse.
#include "runtime/hashtable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// Gives each test one table and wraps the dispatcher for integer keys in value mode 0. Tests with
// text keys or indirect values call hash_table_op themselves.
class HashTable : public testing::Test {
protected:
    void SetUp() override { mem_messages_register(); }
    // Works for a test that already freed its table or never set it up, because hash_table_free
    // returns early on null buckets.
    void TearDown() override { hash_table_free(&table); }

    void insert(std::int32_t key, std::int32_t value) {
        // Starting at -1 shows that the dispatcher really writes the status.
        std::int32_t kind = HASH_KEY_INT, status = -1;
        hash_table_op(HASH_OP_INSERT, &table, &kind, &key, &value, &status);
        EXPECT_EQ(status, 0);
    }
    std::int32_t find(std::int32_t key) {
        // A missing key returns 0 here, not -1, because the find clears the value word before it
        // searches.
        std::int32_t kind = HASH_KEY_INT, status = -1, value = -1;
        hash_table_op(HASH_OP_FIND, &table, &kind, &key, &value, &status);
        EXPECT_EQ(status, 0);
        return value;
    }
    // Every integer key in walk order with its value.
    std::vector<std::pair<std::int32_t, std::int32_t>> walk() {
        std::vector<std::pair<std::int32_t, std::int32_t>> seen;
        std::int32_t kind = 0, key = 0, value = 0, status = -1;
        hash_table_op(HASH_OP_WALK_START, &table, &kind, &key, &value, &status);
        EXPECT_EQ(status, 0);
        for (;;) {
            hash_table_op(HASH_OP_WALK_NEXT, &table, &kind, &key, &value, &status);
            // Only the status ends the loop; value 0 could also belong to a stored entry.
            if (status == HASH_STATUS_WALK_END) break;
            EXPECT_EQ(kind, HASH_KEY_INT);
            seen.emplace_back(key, value);
        }
        EXPECT_EQ(value, 0);  // the end of a walk writes value 0
        return seen;
    }
    // Integer keys that fall into the same chain of a table of `count` buckets.
    static std::vector<std::int32_t> colliding_keys(std::int32_t count, std::size_t how_many) {
        std::vector<std::int32_t> keys;
        // Key 1 chooses the bucket, so it is the first key returned. With 7 buckets that is bucket
        // 4, and the list begins 1, 6, 14.
        const std::int32_t bucket = hash_to_bucket(1, count);
        for (std::int32_t key = 1; keys.size() < how_many; ++key)
            if (hash_to_bucket(key, count) == bucket) keys.push_back(key);
        return keys;
    }

    // Zero-initialized, so buckets is null until a test calls hash_table_init.
    hash_table table{};
};

}  // namespace

// Starts at 17 buckets, so the table has to grow while it is being filled. The keys are 7919 apart
// and run from -5000000 upward, with the first 632 negative, so both signs of hash are covered.
TEST_F(HashTable, TenThousandIntegerKeysGrowTheTableAndAreAllFound) {
    hash_table_init(&table, 16, 1, 0);
    const std::int32_t first_count = table.bucket_count;
    for (std::int32_t i = 0; i < 10000; ++i) insert(i * 7919 - 5000000, i + 1);
    EXPECT_GT(table.bucket_count, first_count);
    for (std::int32_t i = 0; i < 10000; ++i) ASSERT_EQ(find(i * 7919 - 5000000), i + 1) << i;
    const auto seen = walk();
    EXPECT_EQ(seen.size(), 10000u);
    // The map would merge repeated keys, so an equal size proves that the walk visited no key
    // twice.
    std::map<std::int32_t, std::int32_t> unique(seen.begin(), seen.end());
    EXPECT_EQ(unique.size(), 10000u);
    // Value v was stored for i = v - 1, which allows the key to be recomputed from it.
    for (const auto& [key, value] : unique) EXPECT_EQ(key, (value - 1) * 7919 - 5000000);
}

// All keys share one chain, so insert number i, counted from 0, visits i entries. The last ten
// counts are 20 to 29, their sum is 245 and the average 24, far above the limit of 2.
TEST_F(HashTable, ThirtyLongProbesRehashBeforeTheThirtyFirstOperation) {
    hash_table_init(&table, 0, 1, 0);
    ASSERT_EQ(table.bucket_count, hash_bucket_sizes[0]);
    ASSERT_EQ(table.long_chain_limit, 2);
    const std::vector<std::int32_t> keys = colliding_keys(table.bucket_count, 30);
    for (std::size_t i = 0; i < keys.size(); ++i)
        insert(keys[i], static_cast<std::int32_t>(i) + 100);
    EXPECT_EQ(table.bucket_count, hash_bucket_sizes[0]);  // 30 counted operations, no check yet
    EXPECT_EQ(table.ops_since_check, 30);
    EXPECT_EQ(find(keys[0]), 100);  // the 31st: rehash first
    // 7 buckets doubled ask for 14, and the first size that fits is 17.
    EXPECT_EQ(table.bucket_count,
              hash_bucket_count_for(
                  static_cast<std::int32_t>(hash_bucket_sizes[0] * hash_growth_factor), 1));
    // The check reset the counter to 0 and the find then counted itself.
    EXPECT_EQ(table.ops_since_check, 1);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(find(keys[i]), static_cast<std::int32_t>(i) + 100);
}

// 1000 entries at chain length 4 ask for 250 buckets and get 277, with a limit of 8. The 400
// counted operations pass the check 13 times, and none of these may trigger a rehash.
TEST_F(HashTable, ShortChainsNeverGrow) {
    hash_table_init(&table, 1000, 4, 0);
    const std::int32_t count = table.bucket_count;
    for (std::int32_t i = 0; i < 200; ++i) insert(i, i + 1);
    for (std::int32_t i = 0; i < 200; ++i) EXPECT_EQ(find(i), i + 1);
    EXPECT_EQ(table.bucket_count, count);
}

TEST_F(HashTable, InsertOfAnExistingKeyReplacesItsValue) {
    hash_table_init(&table, 16, 2, 0);
    insert(42, 1);
    EXPECT_EQ(table.probe_ring[0], 0);  // empty chain: nothing visited
    // The second insert finds the key and overwrites the value, so the walk below still sees a
    // single entry.
    insert(42, 2);
    EXPECT_EQ(table.probe_ring[1], 1);  // the matching entry counts
    EXPECT_EQ(find(42), 2);
    EXPECT_EQ(walk().size(), 1u);
}

// The four keys share one chain, so walk order is chain order. Removing the head changes the
// bucket pointer, while the other cases change the next field of an entry.
TEST_F(HashTable, DeletingFromAChainKeepsTheOthersInOrder) {
    struct delete_case {
        const char* what;
        std::size_t removed;  // index among the four colliding keys
    };
    const delete_case cases[] = {{"head", 0}, {"middle", 2}, {"last", 3}};
    for (const delete_case& c : cases) {
        hash_table_init(&table, 0, 1, 0);
        const std::vector<std::int32_t> keys = colliding_keys(table.bucket_count, 4);
        for (std::size_t i = 0; i < keys.size(); ++i)
            insert(keys[i], static_cast<std::int32_t>(i) + 1);
        std::int32_t kind = HASH_KEY_INT, key = keys[c.removed], value = -1, status = -1;
        EXPECT_EQ(hash_table_op(HASH_OP_DELETE, &table, &kind, &key, &value, &status), 1) << c.what;
        EXPECT_EQ(status, 0) << c.what;
        // A delete hands back the value that the removed entry held.
        EXPECT_EQ(value, static_cast<std::int32_t>(c.removed) + 1) << c.what;
        std::vector<std::pair<std::int32_t, std::int32_t>> expected;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (i != c.removed) expected.emplace_back(keys[i], static_cast<std::int32_t>(i) + 1);
        // Comparing pairs also shows that each remaining key kept its own value.
        EXPECT_EQ(walk(), expected) << c.what;
        // The next round sets up the same record again, and init does not release what it held.
        hash_table_free(&table);
    }
}

// A find of an absent key is no error and leaves status 0, which the helper checks. Only a delete
// reports the key as missing, and it must leave the other entry alone.
TEST_F(HashTable, MissingKeys) {
    hash_table_init(&table, 16, 1, 0);
    insert(1, 10);
    EXPECT_EQ(find(2), 0);
    std::int32_t kind = HASH_KEY_INT, key = 2, value = -1, status = -1;
    EXPECT_EQ(hash_table_op(HASH_OP_DELETE, &table, &kind, &key, &value, &status), 0);
    EXPECT_EQ(status, HASH_STATUS_MISSING);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(find(1), 10);
}

TEST_F(HashTable, EmptyTableWalkEndsAtOnce) {
    hash_table_init(&table, 16, 1, 0);
    EXPECT_TRUE(walk().empty());
    // With no chain in use the cursor stops just past the last bucket.
    EXPECT_EQ(table.walk_bucket, table.bucket_count);
}

TEST_F(HashTable, IndirectValueModeReadsAndWritesThroughThePointer) {
    hash_table_init(&table, 16, 1, 1);
    std::int32_t stored = 77, out = -1, kind = HASH_KEY_TEXT, status = -1;
    // The table takes the address of this pointer, so changing where it points redirects the
    // result without changing the call.
    std::int32_t* through = &stored;
    char key[] = "Alpha";
    hash_table_op(HASH_OP_INSERT, &table, &kind, key, &through, &status);
    // From here on, results land in out, and stored only serves as the source of the insert.
    through = &out;
    hash_table_op(HASH_OP_FIND, &table, &kind, key, &through, &status);
    EXPECT_EQ(out, 77);
    // A rehash keeps values in the table's own value mode.
    for (std::int32_t i = 0; i < 500; ++i) {
        // The text key and these integer keys live in the same table, and 500 more entries on 17
        // buckets force it to grow.
        std::int32_t int_kind = HASH_KEY_INT, int_key = i, word = i + 1;
        std::int32_t* to_word = &word;
        hash_table_op(HASH_OP_INSERT, &table, &int_kind, &int_key, &to_word, &status);
    }
    // Cleared so that the 77 below can only come from the find made after the growth.
    out = -1;
    hash_table_op(HASH_OP_FIND, &table, &kind, key, &through, &status);
    EXPECT_EQ(out, 77);
    // A walk step copies the whole key text with its terminator, so the buffer must hold the
    // longest one.
    char walked[32];
    std::int32_t walked_kind = -1;
    hash_table_op(HASH_OP_WALK_START, &table, &walked_kind, walked, &through, &status);
    std::set<std::string> texts;
    for (;;) {
        hash_table_op(HASH_OP_WALK_NEXT, &table, &walked_kind, walked, &through, &status);
        if (status == HASH_STATUS_WALK_END) break;
        // For an integer key the step writes four raw bytes into the buffer, which must not be
        // read as text.
        if (walked_kind == HASH_KEY_TEXT) texts.insert(walked);
    }
    EXPECT_EQ(texts, std::set<std::string>{"Alpha"});
}

// Both spellings give the same hash and thus the same chain, yet the second insert must add an
// entry instead of replacing the first value.
TEST_F(HashTable, TextKeysHashCaseBlindButCompareExactly) {
    hash_table_init(&table, 16, 1, 0);
    std::int32_t kind = HASH_KEY_TEXT, status = -1, value = 1;
    char lower[] = "layer_7", upper[] = "LAYER_7";
    hash_table_op(HASH_OP_INSERT, &table, &kind, lower, &value, &status);
    value = 2;
    hash_table_op(HASH_OP_INSERT, &table, &kind, upper, &value, &status);
    EXPECT_EQ(hash_to_bucket(name_hash38(lower), table.bucket_count),
              hash_to_bucket(name_hash38(upper), table.bucket_count));
    value = -1;
    hash_table_op(HASH_OP_FIND, &table, &kind, lower, &value, &status);
    EXPECT_EQ(value, 1);
    hash_table_op(HASH_OP_FIND, &table, &kind, upper, &value, &status);
    EXPECT_EQ(value, 2);
}

// The expected values are worked out in unsigned arithmetic, and the signed result is cast back
// before it is compared.
TEST(TextHash, RunsOfSixCharactersInBase38) {
    struct hash_case {
        const char* text;
        std::uint32_t hash;
    };
    const std::uint32_t b2 = 38 * 38, b3 = b2 * 38, b4 = b3 * 38, b5 = b4 * 38;
    const hash_case cases[] = {
        {"", 0},
        {"a", 0},
        {"b", 1},
        {"B", 1},
        {"ab", 38},
        {"_", 36},
        {"-", 37},  // outside the alphabet
        {"a-", 37 * 38},
        {"9", 35},
        {"bcdefg", 1 + 2 * 38 + 3 * b2 + 4 * b3 + 5 * b4 + 6 * b5},
        {"abcdefg", 0 + 1 * 38 + 2 * b2 + 3 * b3 + 4 * b4 + 5 * b5 + 6},  // 7th restarts at 1
        {"______", 36 * (1 + 38 + b2 + b3 + b4 + b5)},                    // wraps past 2^31
    };
    for (const hash_case& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(name_hash38(c.text)), c.hash) << c.text;
    EXPECT_EQ(name_hash38("Mixed_Case9"), name_hash38("mIXED_cASE9"));
    // Six digits of 36 add up to 2929559724, which lies above 2^31 and so turns negative as a
    // signed 32-bit number.
    EXPECT_LT(name_hash38("______"), 0);
}

// Negative hashes and both ends of the 32-bit range must still give an index from 0 to count - 1.
// The count 1009 is not in the size table, so the mapping does not depend on that table.
TEST(TextHash, EveryHashMapsIntoTheBuckets) {
    const std::int32_t hashes[] = {0, 1, -1, 12345, -12345, INT32_MAX, INT32_MIN, 0x40000000};
    for (const std::int32_t count : {7, 17, 1009, 8530619})
        for (const std::int32_t hash : hashes) {
            const std::int32_t bucket = hash_to_bucket(hash, count);
            EXPECT_GE(bucket, 0) << hash << " in " << count;
            EXPECT_LT(bucket, count) << hash << " in " << count;
        }
    EXPECT_EQ(hash_to_bucket(0, 17), 0);
}

// Covers an exact fit (7 stays 7), the step to the next size (8 gives 11), a quotient (100 / 4 =
// 25 gives 29), chain lengths below one, and requests that end at the largest size, such as -5
// read as unsigned.
TEST(TableSize, FirstSizeNotBelowTheQuotient) {
    struct size_case {
        std::int32_t expected, chain, buckets;
    };
    const std::int32_t last = hash_bucket_sizes[HASH_BUCKET_SIZES - 1];
    const size_case cases[] = {
        {0, 1, 7},           {7, 1, 7},    {8, 1, 11},    {16, 1, 17},          {100, 4, 29},
        {16, 0, 17},         {16, -3, 17}, {-5, 1, last}, {INT32_MAX, 1, last}, {last, 1, last},
        {last + 1, 1, last},
    };
    for (const size_case& c : cases)
        EXPECT_EQ(hash_bucket_count_for(c.expected, c.chain), c.buckets)
            << c.expected << "/" << c.chain;
    // Strictly ascending sizes are what the first-fit search relies on.
    for (int i = 1; i < HASH_BUCKET_SIZES; ++i)
        EXPECT_LT(hash_bucket_sizes[i - 1], hash_bucket_sizes[i]);
}

// The length -2 is raised to 1 before both uses: the limit becomes 2 * 1, and 16 / 1 asks for 16
// buckets and gets 17.
TEST_F(HashTable, ChainLengthBelowOneCountsAsOne) {
    hash_table_init(&table, 16, -2, 0);
    EXPECT_EQ(table.long_chain_limit, 2);
    EXPECT_EQ(table.bucket_count, 17);
}

// Each case must leave hash_table_op through report_error. Operation 9 is not a keyed one, so it
// skips the kind check and reaches the default branch, while kind 2 is rejected before the switch.
TEST_F(HashTable, MisuseIsReported) {
    std::int32_t kind = HASH_KEY_INT, key = 1, value = 0, status = -1;
    struct misuse_case {
        const char* what;
        bool set_up;
        std::int32_t op;
        std::int32_t kind;
    };
    const misuse_case cases[] = {
        {"table not set up", false, HASH_OP_FIND, HASH_KEY_INT},
        {"unknown operation", true, 9, HASH_KEY_INT},
        {"unknown key kind", true, HASH_OP_INSERT, 2},
    };
    for (const misuse_case& c : cases) {
        if (c.set_up) hash_table_init(&table, 16, 1, 0);
        kind = c.kind;
        // guard_jump returning false means that the call did not run to its end.
        const bool finished =
            guard_jump([&] { hash_table_op(c.op, &table, &kind, &key, &value, &status); });
        EXPECT_FALSE(finished) << c.what;
        EXPECT_EQ(last_error_code(), GENERIC_ERROR_CODE) << c.what;
        // Also reached in the case that was never set up, where the free has nothing to do.
        hash_table_free(&table);
    }
    EXPECT_EQ(hash_table_free(&table), 0);  // already freed: left alone
}

// A rehash moves a chain's entries in order: keys that shared one chain keep their order in each
// chain of the larger table.
TEST_F(HashTable, ARehashKeepsTheOrderOfEachChain) {
    hash_table_init(&table, 0, 1, 0);
    const std::vector<std::int32_t> keys = colliding_keys(table.bucket_count, 30);
    // Values follow insertion order, so ascending values within a bucket mean that the order was
    // kept.
    for (std::size_t i = 0; i < keys.size(); ++i) insert(keys[i], static_cast<std::int32_t>(i) + 1);
    EXPECT_EQ(find(keys[0]), 1);  // the 31st counted operation: rehash first
    ASSERT_GT(table.bucket_count, hash_bucket_sizes[0]);
    // A bucket seen for the first time starts at 0 in the map, and the smallest value is 1, so its
    // first entry passes the comparison.
    std::map<std::int32_t, std::int32_t> last_value_of_bucket;
    const auto seen = walk();
    ASSERT_EQ(seen.size(), keys.size());
    for (const auto& [key, value] : seen) {
        const std::int32_t bucket = hash_to_bucket(key, table.bucket_count);
        EXPECT_LT(last_value_of_bucket[bucket], value) << "key " << key;
        last_value_of_bucket[bucket] = value;
    }
}

// Deleted entries are taken again by later inserts, text keys included, and the table still
// finds every key; freeing gives back every entry and key copy (the sanitizer build checks it).
TEST_F(HashTable, DeletedEntriesAreTakenAgain) {
    // 16 entries at chain length 2 give 11 buckets, so the table also grows during the inserts
    // below.
    hash_table_init(&table, 16, 2, 0);
    std::int32_t kind = HASH_KEY_TEXT, status = -1;
    auto name = [](std::int32_t i) { return "item_" + std::to_string(i); };
    for (std::int32_t i = 0; i < 300; ++i) {
        // The string dies with each round, so the later finds succeed only because the table keeps
        // its own copy of the key.
        std::string text = name(i);
        std::int32_t value = i + 1;
        hash_table_op(HASH_OP_INSERT, &table, &kind, text.data(), &value, &status);
    }
    // Deletes the 150 even names, which puts 150 entries on the spare list.
    for (std::int32_t i = 0; i < 300; i += 2) {
        std::string text = name(i);
        std::int32_t value = 0;
        EXPECT_EQ(hash_table_op(HASH_OP_DELETE, &table, &kind, text.data(), &value, &status), 1);
    }
    // Adds exactly 150 new names, as many as there are spare entries, so every deleted entry is
    // used again.
    for (std::int32_t i = 300; i < 450; ++i) {
        std::string text = name(i);
        std::int32_t value = i + 1;
        hash_table_op(HASH_OP_INSERT, &table, &kind, text.data(), &value, &status);
    }
    for (std::int32_t i = 0; i < 450; ++i) {
        std::string text = name(i);
        std::int32_t value = -1;
        hash_table_op(HASH_OP_FIND, &table, &kind, text.data(), &value, &status);
        // A deleted name must read as 0 even though its entry now holds another key; every other
        // name keeps i + 1.
        EXPECT_EQ(value, i < 300 && i % 2 == 0 ? 0 : i + 1) << text;
    }
}
