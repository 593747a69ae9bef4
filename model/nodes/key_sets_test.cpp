// Key sets on the run-time hash table: keys are unique, removal of an absent key is quiet, the
// walk stops on a callback's nonzero low byte, and collection gives each key once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "runtime/heap.h"

namespace {

// The heap and the kernel of a started session.
class KeySets : public nodes_test::CurrentModel {};

std::vector<std::uint32_t> collected(key_set* set) {
    std::uint32_t* keys = nullptr;
    std::int32_t count = -1;
    (void)key_set_collect(set, &keys, &count);
    std::vector<std::uint32_t> out(keys, keys + count);
    mem_free(keys);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(KeySets, AKeyAddedTwiceIsCollectedOnceAndRemovalAnswersWhetherItWasThere) {
    key_set* set = key_set_create();
    key_set_add(set, 7);
    key_set_add(set, 7);
    key_set_add(set, 0x80000001u);  // a handle with the top bit set stays itself
    EXPECT_EQ(collected(set), (std::vector<std::uint32_t>{7, 0x80000001u}));
    EXPECT_EQ(key_set_contains(set, 7), 1);
    EXPECT_EQ(key_set_contains(set, 8), 0);
    EXPECT_EQ(key_set_remove(set, 8), 0);
    EXPECT_EQ(key_set_remove(set, 7), 1);
    EXPECT_EQ(key_set_remove(set, 7), 0);
    EXPECT_EQ(key_set_contains(set, 7), 0);
    key_set_free(set);
}

TEST_F(KeySets, AnEmptySetCollectsNothing) {
    key_set* set = key_set_create_sized(3);
    std::uint32_t* keys = reinterpret_cast<std::uint32_t*>(1);
    std::int32_t count = -1;
    EXPECT_EQ(key_set_collect(set, &keys, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(keys, nullptr);
    key_set_free(set);
}

// Many keys in a set sized for few: the table grows and still holds each key once.
TEST_F(KeySets, ASetGrowsPastItsExpectedSize) {
    key_set* set = key_set_create_sized(2);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t key = 1; key <= 500; ++key) {
        key_set_add(set, key * 13);
        key_set_add(set, key * 13);
        expected.push_back(key * 13);
    }
    EXPECT_EQ(collected(set), expected);
    key_set_free(set);
}

struct WalkRecord {
    std::int32_t calls = 0;
    std::int32_t answer = 0;  // what the callback answers
};

std::int32_t counting_callback(std::uint32_t, void* user) {
    auto* record = static_cast<WalkRecord*>(user);
    ++record->calls;
    return record->answer;
}

TEST_F(KeySets, OnlyANonzeroLowByteStopsTheWalk) {
    const struct {
        std::int32_t answer;
        std::int32_t walk_result;
        std::int32_t calls;
    } cases[] = {
        {0, 0, 5},
        {0x100, 0, 5},  // nonzero, but not in the low byte
        {1, 1, 1},
        {0x1ff, 1, 1},
    };
    key_set* set = key_set_create();
    for (std::uint32_t key = 1; key <= 5; ++key) key_set_add(set, key);
    for (const auto& c : cases) {
        WalkRecord record;
        record.answer = c.answer;
        EXPECT_EQ(key_set_walk(set, counting_callback, &record), c.walk_result) << c.answer;
        EXPECT_EQ(record.calls, c.calls) << c.answer;
    }
    key_set_free(set);
}

TEST_F(KeySets, EveryItemOfAnIntegerListIsAddedOnce) {
    key_set* set = key_set_create();
    std::int32_t list = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &list), 0);
    key_set_add_kernel_list(set, list);  // empty: nothing
    EXPECT_TRUE(collected(set).empty());
    const std::int32_t items[] = {4, 9, 4, 12};
    ASSERT_EQ(kernel_list_ints_add_checked(list, 0, 4, items), 0);
    key_set_add_kernel_list(set, list);
    EXPECT_EQ(collected(set), (std::vector<std::uint32_t>{4, 9, 12}));
    key_set_free(set);
}

}  // namespace
