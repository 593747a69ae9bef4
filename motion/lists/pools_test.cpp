/*
 * Exercises the status word and the life of node pools against the real pooled heap. The pool
 * tests create a pool, look at it through both its descriptor and the heap's own queries, and
 * delete it again. That deletion matters beyond each test, because the heap's pools and the
 * layer's status, notes and current pool are shared by the whole process. A named pool left active
 * would change the count that the report test looks for.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "motion/lists/lists.h"
#include "runtime/heap.h"
#include "testsupport/pools.h"

namespace {

// Asks the heap's own walk, which starts and ends at -2, so the answer does not depend on a
// descriptor that may already be freed.
bool pool_active(std::int32_t pool) {
    for (std::int32_t index = mem_pool_next(-2); index != -2; index = mem_pool_next(index))
        if (index == pool) return true;
    return false;
}

TEST(StatusWord, NotesAreTakenOnce) {
    status_note("first", __LINE__, __FILE__);
    status_note("second", __LINE__, __FILE__);
    EXPECT_EQ(status_notes_take(), 2);
    EXPECT_EQ(status_notes_take(), 0);
    EXPECT_EQ(status_set(997501, "chain", __LINE__, __FILE__), 997501);
    EXPECT_EQ(status_get(), 997501);
    status_clear();
    EXPECT_EQ(status_get(), 0);
}

// The 3 kilobytes asked for lie below the minimum, so the descriptor must show the raised size.
// The descriptor and its label must also lie in the pool they describe.
TEST(NodePools, SmallRequestsGetTheSmallestChunk) {
    node_pool* pool = node_pool_create(3, "profiles", 12, "motion/lists/pools_test.cpp");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->size, NODE_POOL_MIN_KILOBYTES);
    EXPECT_EQ(pool->line, 12);
    EXPECT_STREQ(pool->label, "profiles");
    EXPECT_EQ(mem_block_pool(pool), pool->pool_index);
    EXPECT_EQ(mem_block_pool(pool->label), pool->pool_index);
    EXPECT_STREQ(mem_pool_name(pool->pool_index), "NLP:profiles");
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
}

// An unnamed pool is labelled by the tail of its creator's source text: the whole of a short
// text, the last 26 characters of a longer one.
TEST(NodePools, UnnamedPoolsAreLabelledByTheirSourceTail) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    ASSERT_EQ(forty.size(), 40u);
    // The cut at 26 characters is tried from both sides: 40 characters lose their first 14, while
    // exactly 26 are kept whole. An empty source leaves the bare prefix.
    const struct {
        std::string source;
        std::string label;
    } cases[] = {
        {forty, "NLS:" + forty.substr(14)},
        {"short/source.cpp", "NLS:short/source.cpp"},
        {forty.substr(14), "NLS:" + forty.substr(14)},
        {"", "NLS:"},
    };
    for (const auto& c : cases) {
        node_pool* pool = node_pool_create(8, nullptr, 1, c.source.c_str());
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(std::string(mem_pool_name(pool->pool_index)), c.label) << c.source;
        EXPECT_STREQ(pool->label, "");
        EXPECT_EQ(std::string(pool->source), c.source);
        EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
    }
}

TEST(NodePools, DeletingTheCurrentPoolLeavesNone) {
    node_pool* pool = node_pool_create(16, "walk", 1, __FILE__);
    // Saved now, because the descriptor is freed with the pool before the index is looked up
    // again.
    const std::int32_t index = pool->pool_index;
    EXPECT_EQ(node_pool_current_set(pool), 1);
    EXPECT_EQ(node_pool_current_get(), pool);
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
    EXPECT_EQ(node_pool_current_get(), nullptr);
    EXPECT_FALSE(pool_active(index));
    EXPECT_EQ(node_pool_delete(nullptr, __LINE__, __FILE__), 0);
    EXPECT_EQ(status_get(), 1);
}

// A descriptor whose pool is gone is refused as the current pool.
TEST(NodePools, OnlyAnActivePoolBecomesCurrent) {
    node_pool* pool = node_pool_create(8, "gone", 1, __FILE__);
    // Copied before the deletion, since the original descriptor lies in the memory that is about
    // to be returned.
    node_pool stale = *pool;
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
    EXPECT_EQ(node_pool_current_set(&stale), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(node_pool_current_get(), nullptr);
    EXPECT_EQ(node_pool_current_set(nullptr), 1);
    EXPECT_EQ(status_get(), 0);
}

// Every block is zero-filled, whatever its size, from the pool asked for (pool 1 for none).
TEST(NodePools, BlocksAreZeroedInTheirPool) {
    node_pool* pool = node_pool_create(8, "zeros", 1, __FILE__);
    for (const std::int32_t size : {1, 3, 5, 7, 13, 250, 1001}) {
        // Dirty a block of the size and give it back, so that the next one may reuse it.
        void* dirty = mem_alloc_in_pool(pool->pool_index, size);
        std::memset(dirty, 0xA5, static_cast<std::size_t>(size));
        mem_free(dirty);
        // The order matches the expected pools below. The descriptor can serve as the block for
        // pool_calloc_same because it is itself allocated in its pool.
        const void* blocks[] = {pool_calloc(pool, 1, size, __LINE__, __FILE__),
                                pool_calloc_same(pool, 1, size, __LINE__, __FILE__),
                                pool_calloc(nullptr, 1, size, __LINE__, __FILE__),
                                pool1_calloc(1, size, __LINE__, __FILE__)};
        const std::int32_t pools[] = {pool->pool_index, pool->pool_index, 1, 1};
        for (int i = 0; i < 4; ++i) {
            const auto* bytes = static_cast<const unsigned char*>(blocks[i]);
            for (std::int32_t b = 0; b < size; ++b) ASSERT_EQ(bytes[b], 0) << size << " " << i;
            EXPECT_EQ(mem_block_pool(blocks[i]), pools[i]);
        }
        // The two blocks from pool 1 are freed singly; the first two go when their pool is
        // deleted.
        pool_free(const_cast<void*>(blocks[2]), __LINE__, __FILE__);
        pool_free(const_cast<void*>(blocks[3]), __LINE__, __FILE__);
    }
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
}

// Deleting a pool returns everything allocated in it at once; pool 1 is where it was.
TEST(NodePools, DeletingAPoolReturnsItsBlocks) {
    // Taken before the creation, which borrows a block of pool 1 for the label text and must have
    // given it back.
    const std::int64_t pool1_before = testsupport::pool_blocks_in_use(1);
    node_pool* pool = node_pool_create(8, "bulk", 1, __FILE__);
    // 500 blocks of 3 x 24 = 72 bytes come to 36,000 bytes, more than the 8 kilobytes asked for,
    // so the pool has to grow.
    for (int i = 0; i < 500; ++i) pool_calloc(pool, 3, 24, __LINE__, __FILE__);
    // A lower bound, because the descriptor and its strings are blocks of the pool too.
    EXPECT_GE(testsupport::pool_blocks_in_use(pool->pool_index), 500);
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), pool1_before);
}

TEST(NodePools, TheReportListsNodePools) {
    node_pool* named = node_pool_create(8, "reported", 1, __FILE__);
    // The report also writes to the standard output, which is where the test can read it.
    testing::internal::CaptureStdout();
    node_pool_report();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("NLP:reported"), std::string::npos) << text;
    EXPECT_NE(text.find("1 node pools"), std::string::npos) << text;
    EXPECT_EQ(node_pool_delete(named, __LINE__, __FILE__), 1);
}

}  // namespace
