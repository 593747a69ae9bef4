/*
 * Exercises the keyed lists through their public calls: replacing, finding and removing entries,
 * freeing whole lists, choosing a cell's pool, and copying entries by pointer or by content. Each
 * status check reads one shared word that the next list call overwrites, so it has to follow the
 * call it judges. How a list is torn down depends on who owns its values.
 */
#include <gtest/gtest.h>

#include "motion/lists/lists.h"
#include "testsupport/pools.h"

namespace {

// Values that keyed_list_free will release must be pool blocks, since it hands each one to
// pool_free; the address of a local int would not do.
int* number_block(int value) {
    auto* block = static_cast<int*>(pool1_calloc(1, sizeof(int), __LINE__, __FILE__));
    *block = value;
    return block;
}

// The values here are locals, so the list is emptied with keyed_list_remove, which frees the cell
// and leaves the value alone.
TEST(KeyedLists, AKeySetTwiceKeepsOneCell) {
    keyed_cell* list = nullptr;
    int first = 1, second = 2, other = 3;
    EXPECT_EQ(keyed_list_set(&list, &first, 7), 1);
    EXPECT_EQ(keyed_list_set(&list, &other, 8), 1);
    // Key 7 already has the first cell, so only its value pointer changes and the order stays 7,
    // 8.
    EXPECT_EQ(keyed_list_set(&list, &second, 7), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->key, 7);
    EXPECT_EQ(list->value, &second);
    EXPECT_EQ(list->next->key, 8);
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(keyed_list_find(list, 7), &second);
    EXPECT_EQ(keyed_list_find(list, 9), nullptr);
    EXPECT_EQ(status_get(), 0);
    // Refusals: no list address, no value.
    EXPECT_EQ(keyed_list_set(nullptr, &first, 1), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(keyed_list_set(&list, nullptr, 1), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(keyed_list_find(list, 1), nullptr);
    // Removing an absent key answers 1 and changes nothing.
    EXPECT_EQ(keyed_list_remove(&list, 9), 1);
    EXPECT_EQ(keyed_list_find(list, 8), &other);
    EXPECT_EQ(keyed_list_remove(&list, 7), 1);
    // Removing the head rewrites the caller's own pointer, which now holds the cell of key 8.
    EXPECT_EQ(list->key, 8);
    EXPECT_EQ(keyed_list_remove(nullptr, 8), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(keyed_list_remove(&list, 8), 1);
    EXPECT_EQ(list, nullptr);
}

// Freeing takes the values with the cells; an empty list stays empty, a null address is refused.
TEST(KeyedLists, FreeingReturnsCellsAndValues) {
    // Comparing with a starting count keeps blocks already in use in pool 1 out of the result.
    const std::int64_t before = testsupport::pool_blocks_in_use(1);
    keyed_cell* list = nullptr;
    for (int key = 1; key <= 4; ++key) keyed_list_set(&list, number_block(key * 10), key);
    EXPECT_EQ(keyed_list_free(&list), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), before);
    EXPECT_EQ(keyed_list_free(&list), 1);
    EXPECT_EQ(status_get(), 0);
    EXPECT_EQ(keyed_list_free(nullptr), 0);
    EXPECT_EQ(status_get(), 1);
}

// Cells come from the current node pool, or from the pool of the block named.
TEST(KeyedLists, CellsComeFromTheirPool) {
    node_pool* current = node_pool_create(8, "cells", __LINE__, __FILE__);
    node_pool* named = node_pool_create(8, "named", __LINE__, __FILE__);
    node_pool_current_set(current);
    keyed_cell* list = nullptr;
    int value = 0;
    keyed_list_set(&list, &value, 1);
    // The descriptor lies inside the pool it describes, so it can serve as the block that names
    // the pool.
    keyed_list_set_in_pool(&list, &value, 2, named);
    EXPECT_EQ(mem_block_pool(list), current->pool_index);
    EXPECT_EQ(mem_block_pool(list->next), named->pool_index);
    node_pool_delete(current, __LINE__, __FILE__);
    node_pool_delete(named, __LINE__, __FILE__);
}

TEST(KeyedLists, EntriesAreCopiedShallowOrDeep) {
    keyed_cell* source = nullptr;
    keyed_cell* shallow = nullptr;
    keyed_cell* deep = nullptr;
    int* value = number_block(42);
    keyed_list_set(&source, value, 3);
    EXPECT_EQ(keyed_list_copy_entry(source, &shallow, 3), value);
    EXPECT_EQ(keyed_list_find(shallow, 3), value);
    EXPECT_EQ(keyed_list_copy_entry(source, &shallow, 4), nullptr);

    // With no copy callback, sizeof(int) bytes are copied; deep is still empty, so the new block
    // comes from pool 1.
    const keyed_copy_request request{source, &deep, 3, nullptr, sizeof(int)};
    auto* copy = static_cast<int*>(keyed_list_copy_entry_deep(&request));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, value);
    EXPECT_EQ(*copy, 42);
    EXPECT_EQ(keyed_list_find(deep, 3), copy);
    const keyed_copy_request absent{source, &deep, 9, nullptr, sizeof(int)};
    EXPECT_EQ(keyed_list_copy_entry_deep(&absent), nullptr);
    EXPECT_EQ(status_get(), 1);
    keyed_list_free(&source);
    keyed_list_free(&deep);
    // The shallow cell shares its value with source, whose release already freed it; only the cell
    // may go here, as keyed_list_free would free the value twice.
    keyed_list_remove(&shallow, 3);
}

}  // namespace
