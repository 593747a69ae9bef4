// The pooled heap: block sizes, size classes, coalescing, pools, reallocation, memory tags,
// options, the error callback and the out-of-memory paths.
#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/heap_block.h"
#include "runtime/heapcheck.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "runtime/shims.h"
#include "services/system/sysmem.h"

namespace {

struct heap_error {
    std::int32_t code;
    const void* block;
    std::int64_t value;
};
std::vector<heap_error> seen_errors;  // what the recording callback was told, in order

std::int32_t remember_error(std::int32_t code, const void* block, std::int64_t value) {
    seen_errors.push_back({code, block, value});
    return 0;
}

std::vector<std::int32_t> seen_codes() {
    std::vector<std::int32_t> codes;
    for (const heap_error& error : seen_errors) codes.push_back(error.code);
    return codes;
}

pool_record& pool_of(std::int32_t pool) {
    return *mem_pool_record_get(pool, nullptr, nullptr, nullptr);
}

// The list a free block is filed in: the user address of its first block, or null.
char* list_first(std::int32_t pool, std::int32_t list) {
    return heap_layout::link_to_address(mem_link_base(), pool_of(pool).lists[list].first);
}
char* list_next(const char* block) {
    return heap_layout::link_to_address(mem_link_base(), heap_layout::link_word_get(block));
}

// The blocks of a pool in one state, in address order.
std::vector<void*> blocks_in(std::int32_t pool, std::int32_t state) {
    mem_iterator walk;
    EXPECT_TRUE(mem_iter_init(&walk, MEM_WALK_ALL_POOLS, state, pool));
    std::vector<void*> blocks;
    while (void* block = mem_iter_next(&walk)) blocks.push_back(block);
    return blocks;
}
bool still_in_use(const void* block) {
    const std::vector<void*> blocks = blocks_in(0, MEM_WALK_IN_USE);
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

std::int64_t free_blocks_in(std::int32_t pool) {
    mem_iterator walk;
    EXPECT_TRUE(mem_iter_init(&walk, MEM_WALK_ALL_POOLS, MEM_WALK_FREE, pool));
    std::int64_t count = 0;
    while (mem_iter_next(&walk) != nullptr) ++count;
    return count;
}

// Every test starts from a fresh heap (each case runs in a process of its own) whose errors
// are recorded instead of raised.
class Heap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mem_init(remember_error)); }
};

}  // namespace

TEST_F(Heap, OneByteBlockHasUserSizeOneAndSixteenBytesPlusChainExtra) {
    pool_record& pool = pool_of(0);
    const std::int64_t bytes_before = pool.block_bytes;
    const std::int64_t requested_before = pool.requested;
    void* block = mem_alloc(1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mem_block_size(block), 1);
    EXPECT_EQ(pool.chain_extra, 8);
    EXPECT_EQ(pool.block_bytes - bytes_before, 16 + 8);
    EXPECT_EQ(pool.requested - requested_before, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
    EXPECT_TRUE(mem_in_default_pool(block));
    EXPECT_EQ(mem_block_kind(block), 0);
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, BlockSizesFollowTheRoundingRule) {
    // User size n gives a block of n + 8 rounded up to 8, at least 16 (pool 1 has no chain
    // extra).
    struct {
        std::int32_t n;
        std::int64_t block;
    } const cases[] = {{1, 16}, {8, 16}, {9, 24}, {16, 24}, {17, 32}, {248, 256}, {249, 264}};
    for (const auto& c : cases) {
        pool_record& pool = pool_of(1);
        const std::int64_t before = pool.block_bytes;
        void* block = mem_alloc_pool1(c.n);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(pool.block_bytes - before, c.block) << "n = " << c.n;
        EXPECT_EQ(mem_block_size(block), c.n);
        EXPECT_EQ(mem_block_kind(block), 1);
        mem_free(block);
    }
}

TEST_F(Heap, SizesOfZeroAndBelow) {
    EXPECT_EQ(mem_alloc(0), nullptr);
    EXPECT_TRUE(seen_errors.empty());
    EXPECT_EQ(mem_alloc(-5), nullptr);
    ASSERT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_NEGATIVE_SIZE});
    EXPECT_EQ(seen_errors[0].value, -5);
    EXPECT_EQ(mem_block_size(nullptr), 0);
    mem_free(nullptr);
    EXPECT_EQ(seen_errors.size(), 1u);
}

TEST_F(Heap, DoubleFreeIsReportedWithItsCode) {
    void* block = mem_alloc(40);
    mem_free(block);
    EXPECT_TRUE(seen_errors.empty());
    mem_free(block);
    ASSERT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_FREED_TWICE});
    EXPECT_EQ(seen_errors[0].block, block);
    EXPECT_EQ(mem_block_size(block), -1);
    EXPECT_EQ(seen_codes().back(), MEM_NOT_IN_USE);
    EXPECT_EQ(mem_check_all(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(Heap, ReadingInsideAFreedBlockIsCaughtByTheSanitizer) {
    char* block = static_cast<char*>(mem_alloc_pool1(64));
    mem_alloc_pool1(8);
    block[32] = 'x';
    mem_free(block);
    EXPECT_DEATH(
        {
            volatile char byte = block[32];
            (void)byte;
        },
        "use-after-poison");
    char* again = static_cast<char*>(mem_alloc_pool1(64));
    ASSERT_EQ(again, block);  // the same block, usable again
    again[32] = 'y';
    EXPECT_EQ(again[32], 'y');
}
#endif

TEST_F(Heap, ForeignAddressesAreRefusedWithoutBeingTouched) {
    // The heap never reads or writes memory that none of its pools holds.
    double on_stack[4] = {};
    void* from_c_heap = std::malloc(64);
    for (void* foreign : {static_cast<void*>(&on_stack[1]), from_c_heap}) {
        seen_errors.clear();
        mem_free(foreign);
        EXPECT_EQ(mem_realloc(foreign, 10), nullptr);
        EXPECT_EQ(mem_block_size(foreign), -1);
        EXPECT_EQ(seen_codes(),
                  (std::vector<std::int32_t>{MEM_NOT_A_BLOCK, MEM_NOT_A_BLOCK, MEM_NOT_A_BLOCK}));
    }
    std::free(from_c_heap);
    char* block = static_cast<char*>(mem_alloc(32));
    seen_errors.clear();
    mem_free(block + 4);
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_NOT_A_BLOCK});
    EXPECT_EQ(mem_block_size(block), 32);
}

TEST_F(Heap, DamagedBlocksAreNotFreed) {
    // A damaged header or trailer is reported; the free neither reads beyond the block's chunk
    // nor changes the heap.
    struct {
        const char* what;
        std::int32_t header;   // 1: left as it is
        std::int32_t trailer;  // 1: left as it is
        std::int32_t code;
        std::int64_t value;
    } const cases[] = {
        {"header running past the chunk", -(1 << 30), 1, MEM_DAMAGED_BLOCK, -(1 << 30)},
        {"trailer naming no pool", 1, -345678 - 5000, MEM_DAMAGED_BLOCK, -345678 - 5000},
        {"trailer of a free block", 1, 40, MEM_DAMAGED_BLOCK, 40},
        {"header zero", 0, 1, MEM_HEADER_ZERO, 0},
    };
    for (const auto& c : cases) {
        seen_errors.clear();
        char* block = static_cast<char*>(mem_alloc_pool1(40));  // block size 48
        const std::int32_t header = heap_layout::header_of(block);
        const std::int32_t trailer = heap_layout::word_get(block + 40);
        if (c.header != 1) heap_layout::header_set(block, c.header);
        if (c.trailer != 1) heap_layout::word_set(block + 40, c.trailer);
        const pool_record before = pool_of(1);
        mem_free(block);
        ASSERT_EQ(seen_errors.size(), 1u) << c.what;
        EXPECT_EQ(seen_errors[0].code, c.code) << c.what;
        EXPECT_EQ(seen_errors[0].value, c.value) << c.what;
        EXPECT_EQ(pool_of(1).frees, before.frees) << c.what;
        heap_layout::header_set(block, header);
        heap_layout::word_set(block + 40, trailer);
        mem_free(block);
        EXPECT_EQ(mem_check_all(), 0) << c.what;
    }
}

TEST_F(Heap, FreeSizesUpTo256GoToExactClassesLargerToTheLargeList) {
    // Each probe block lies between a chunk guard and a block in use, so freeing it leaves a
    // free block of exactly its own free size.
    struct {
        std::int32_t n;
        std::int32_t list;
    } const cases[] = {{1, 1}, {100, 13}, {256, 32}, {264, MEM_LARGE_LIST}};
    for (const auto& c : cases) {
        const std::int32_t pool = mem_pool_new("classes", 0);
        char* probe = static_cast<char*>(mem_alloc_in_pool(pool, c.n));
        void* neighbour = mem_alloc_in_pool(pool, 8);
        ASSERT_NE(neighbour, nullptr);
        mem_free(probe);
        EXPECT_EQ(list_first(pool, c.list), probe) << "n = " << c.n;
        EXPECT_EQ(heap_layout::header_of(probe), heap_layout::block_size_for(c.n) - 8);
        EXPECT_EQ(mem_pool_free(pool), 0);
    }
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, LargeBlockLargerThanTheFirstGoesSecond) {
    const std::int32_t pool = mem_pool_new("order", 0);
    char* x = static_cast<char*>(mem_alloc_in_pool(pool, 400));
    mem_alloc_in_pool(pool, 8);
    char* v = static_cast<char*>(mem_alloc_in_pool(pool, 600));
    mem_alloc_in_pool(pool, 8);
    char* z = static_cast<char*>(mem_alloc_in_pool(pool, 800));
    mem_alloc_in_pool(pool, 8);
    mem_free(z);  // the chunk's rest is larger: z goes in front of it
    mem_free(x);  // z is larger: x goes in front
    EXPECT_EQ(list_first(pool, MEM_LARGE_LIST), x);
    mem_free(v);  // x is smaller: x stays first, v goes second
    EXPECT_EQ(list_first(pool, MEM_LARGE_LIST), x);
    EXPECT_EQ(list_next(x), v);
    EXPECT_EQ(list_next(v), z);
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, ExactFitAmongTheFirst25LargeBlocksWinsOverAnEarlierFit) {
    // The large list is made to read: fillers too small, a large block X that fits, more
    // fillers, the exact fit E at position `fillers` + 1, the chunk's rest. E is taken only while
    // it is among the first 25 blocks.
    struct {
        std::int32_t fillers;
        bool exact_taken;
    } const cases[] = {{5, true}, {23, true}, {24, false}, {40, false}};
    for (const auto& c : cases) {
        const std::int32_t pool = mem_pool_new("fits", 0);
        auto spaced = [pool](std::int32_t n) {
            char* block = static_cast<char*>(mem_alloc_in_pool(pool, n));
            mem_alloc_in_pool(pool, 8);  // keeps the block from merging when freed
            return block;
        };
        char* exact = spaced(1000);
        std::vector<char*> fillers;
        for (std::int32_t k = 0; k < c.fillers; ++k) fillers.push_back(spaced(264 + 8 * k));
        char* larger = spaced(2000);
        mem_free(exact);
        for (auto filler = fillers.rbegin(); filler != fillers.rend(); ++filler) mem_free(*filler);
        mem_free(larger);  // the smallest filler is first and smaller: X goes second
        ASSERT_EQ(list_next(list_first(pool, MEM_LARGE_LIST)), larger);
        EXPECT_EQ(mem_alloc_in_pool(pool, 1000), c.exact_taken ? exact : larger)
            << c.fillers << " fillers";
        EXPECT_TRUE(mem_large_tally_matches(pool));
        EXPECT_EQ(mem_check_all(), 0);
        EXPECT_EQ(mem_pool_free(pool), 0);
    }
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, SmallRequestTakesTheNextUsableClass) {
    // A request whose class is empty skips the class just above (it would leave 8 bytes) and
    // takes the first block of a higher class, leaving the rest as a block of its own.
    const std::int32_t pool = mem_pool_new("classes", 0);
    char* block24 = static_cast<char*>(mem_alloc_in_pool(pool, 24));  // free size 24: class 3
    mem_alloc_in_pool(pool, 8);
    char* block32 = static_cast<char*>(mem_alloc_in_pool(pool, 32));  // class 4
    mem_alloc_in_pool(pool, 8);
    mem_free(block24);
    mem_free(block32);
    // Free size 16 (class 2) is empty, class 3 is skipped, class 4 serves it.
    EXPECT_EQ(mem_alloc_in_pool(pool, 16), block32);
    EXPECT_EQ(list_first(pool, 3), block24);
    EXPECT_EQ(list_first(pool, 1), block32 + 24);  // the 16-byte rest, free size 8
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, FreeingBetweenTwoFreeNeighboursLeavesOneBlock) {
    const std::int32_t pool = mem_pool_new("merge", 0);
    void* blocks[4];
    for (void*& block : blocks) block = mem_alloc_in_pool(pool, 100);
    mem_free(blocks[0]);
    mem_free(blocks[2]);
    EXPECT_EQ(free_blocks_in(pool), 3);  // the two and the chunk's rest
    mem_free(blocks[1]);
    EXPECT_EQ(free_blocks_in(pool), 2);
    EXPECT_EQ(heap_layout::header_of(static_cast<char*>(blocks[0])), 3 * 112 - 8);
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, EmptiedChunkIsGivenBackUnlessThePoolKeepsIt) {
    for (const bool keep : {false, true}) {
        const std::int32_t pool = mem_pool_new("chunks", 0);
        sys_pool_keeps_chunks_set(mem_pool_handle(pool), keep);
        void* block = mem_alloc_in_pool(pool, 1000);
        sys_pool_figures figures;
        sys_pool_info(mem_pool_handle(pool), &figures);
        EXPECT_EQ(figures.chunks, 1);
        mem_free(block);
        sys_pool_info(mem_pool_handle(pool), &figures);
        EXPECT_EQ(figures.chunks, keep ? 1 : 0);
        EXPECT_EQ(pool_of(pool).kept_chunks, keep ? 1 : 0);
        EXPECT_EQ(mem_check_all(), 0);
        EXPECT_NE(mem_alloc_in_pool(pool, 1000), nullptr);
    }
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, PoolsZeroAndOneAreRefusedWhereOnlyMadePoolsBelong) {
    EXPECT_EQ(mem_alloc_in_pool(0, 10), nullptr);
    EXPECT_NE(mem_alloc_in_pool(1, 10), nullptr);
    EXPECT_EQ(mem_pool_free(1), MEM_POOL_REFUSED);
    EXPECT_EQ(mem_pool_clear(0), MEM_POOL_REFUSED);
    EXPECT_EQ(mem_alloc_aligned_in_pool(1, 64, 10), nullptr);
    EXPECT_EQ(mem_realloc_in_pool(0, nullptr, 10), nullptr);
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>(5, MEM_POOL_REFUSED));
    seen_errors.clear();
    for (const std::int32_t bad : {-1, 2, 7, 100000})
        EXPECT_EQ(mem_alloc_in_pool(bad, 10), nullptr);
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>(4, MEM_BAD_POOL));
}

TEST_F(Heap, PoolSlotsAreReusedAndTheTableGrows) {
    std::vector<std::int32_t> pools;
    for (std::int32_t k = 0; k < 40; ++k) {
        const std::int32_t pool = mem_pool_new(k % 2 == 0 ? "even" : "", 4096);
        ASSERT_EQ(pool, k + 2);
        ASSERT_NE(mem_alloc_in_pool(pool, 100 + k), nullptr);
        pools.push_back(pool);
    }
    EXPECT_STREQ(mem_pool_name(2), "even");
    EXPECT_EQ(mem_pool_free(10), 0);
    EXPECT_EQ(mem_pool_free(20), 0);
    EXPECT_EQ(mem_pool_next(9), 11);
    EXPECT_EQ(mem_pool_new("again", 0), 10);
    EXPECT_EQ(mem_pool_new("again", 0), 20);
    EXPECT_EQ(mem_pool_next(-2), 0);
    EXPECT_EQ(mem_pool_next(41), -2);
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_TRUE(seen_errors.empty());
    EXPECT_EQ(mem_pool_free(10), 0);
    EXPECT_EQ(mem_pool_free(10), MEM_BAD_POOL);
}

TEST_F(Heap, GrowIncrementsDoubleAsThePoolGrows) {
    const std::int32_t pool = mem_pool_new("growing", 1);
    const std::int64_t first = pool_of(pool).grow_initial;
    EXPECT_EQ(first, system_allocation_granularity());
    for (std::int32_t k = 0; k < 200; ++k) ASSERT_NE(mem_alloc_in_pool(pool, 30000), nullptr);
    EXPECT_GT(pool_of(pool).grow_current, first);
    EXPECT_EQ(pool_of(pool).grow_current % first, 0);
    EXPECT_EQ(mem_pool_clear(pool), 0);
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, ClearingAPoolFreesEveryBlock) {
    for (const bool keep : {true, false}) {
        const std::int32_t pool = mem_pool_new("clear", 8192);
        sys_pool_keeps_chunks_set(mem_pool_handle(pool), keep);
        for (std::int32_t k = 0; k < 300; ++k)
            ASSERT_NE(mem_alloc_in_pool(pool, 7 * k + 1), nullptr);
        EXPECT_EQ(mem_pool_clear(pool), 0);
        EXPECT_EQ(pool_of(pool).requested, 0);
        EXPECT_EQ(pool_of(pool).block_bytes, 0);
        EXPECT_EQ(pool_of(pool).allocations, pool_of(pool).frees);
        mem_iterator walk;
        ASSERT_TRUE(mem_iter_init(&walk, 0, MEM_WALK_IN_USE, pool));
        EXPECT_EQ(mem_iter_next(&walk), nullptr);
        if (keep) {
            EXPECT_GE(pool_of(pool).kept_chunks, 1);
        } else {
            EXPECT_EQ(pool_of(pool).grow_current, pool_of(pool).grow_initial);
        }
        EXPECT_EQ(mem_check_all(), 0);
        EXPECT_NE(mem_alloc_in_pool(pool, 5000), nullptr);
        EXPECT_EQ(mem_check_all(), 0);
    }
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, ReallocGrowsIntoAFreeNeighbourAndMovesPastOneInUse) {
    char* a = static_cast<char*>(mem_alloc(100));
    void* b = mem_alloc(100);
    void* c = mem_alloc(100);
    std::memset(a, 'a', 100);
    mem_free(b);
    EXPECT_EQ(mem_realloc(a, 150), a);  // b's room is taken in place
    EXPECT_EQ(mem_block_size(a), 150);
    std::memset(a, 'b', 150);
    char* moved = static_cast<char*>(mem_realloc(a, 1000));  // c is in the way
    ASSERT_NE(moved, a);
    EXPECT_EQ(std::count(moved, moved + 150, 'b'), 150);
    EXPECT_EQ(mem_block_size(moved), 1000);
    EXPECT_EQ(mem_realloc(moved, 20), moved);  // shrinking stays in place
    EXPECT_EQ(mem_block_size(moved), 20);
    EXPECT_EQ(mem_realloc(moved, 0), nullptr);
    EXPECT_EQ(mem_block_size(c), 100);
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, ReallocOfABlockOfAnotherPoolIsRefused) {
    void* block = mem_alloc_pool1(50);
    EXPECT_EQ(mem_realloc(block, 500), nullptr);
    ASSERT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_OTHER_POOL});
    EXPECT_EQ(seen_errors[0].value, 0);
    EXPECT_EQ(mem_block_size(block), 50);
    EXPECT_NE(mem_realloc_pool1(block, 500), nullptr);
}

TEST_F(Heap, TagReleaseRestoresTheRequestedBytes) {
    pool_record& pool = pool_of(0);
    void* before = mem_alloc(77);
    const std::int64_t requested = pool.requested;
    const std::int64_t in_use = pool.allocations - pool.frees;
    const std::int64_t peak = pool.peak_requested;
    const std::int32_t tag = mem_tag_new();
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(pool.requested, requested);  // the tag record is not counted
    EXPECT_EQ(pool.peak_requested, peak);
    void* blocks[3] = {mem_alloc(10), mem_alloc(300), mem_alloc(5000)};
    EXPECT_EQ(pool.requested, requested + 5310);
    EXPECT_EQ(mem_tag_release(tag), 0);
    EXPECT_EQ(pool.requested, requested);
    EXPECT_EQ(pool.allocations - pool.frees, in_use);
    for (void* block : blocks) EXPECT_FALSE(still_in_use(block));
    EXPECT_EQ(mem_block_size(before), 77);
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, ReleasingAnOlderTagDropsTheNewerOnes) {
    const std::int32_t older = mem_tag_new();
    void* first = mem_alloc(10);
    const std::int32_t newer = mem_tag_new();
    void* second = mem_alloc(10);
    EXPECT_EQ(mem_tag_release(older), 0);
    EXPECT_FALSE(still_in_use(first));
    EXPECT_FALSE(still_in_use(second));
    EXPECT_EQ(mem_tag_release(newer), MEM_UNKNOWN_TAG);
    EXPECT_EQ(mem_tag_release(older), MEM_UNKNOWN_TAG);
    EXPECT_EQ(seen_codes(), (std::vector<std::int32_t>{MEM_UNKNOWN_TAG, MEM_UNKNOWN_TAG}));
    EXPECT_EQ(mem_tag_new(), 3);  // ids keep counting
    EXPECT_EQ(pool_of(0).requested, 0);
}

TEST_F(Heap, MovedBlocksSurviveOrFollowTheirTag) {
    void* older = mem_alloc(10);
    const std::int32_t tag = mem_tag_new();
    void* kept = mem_alloc(20);
    void* dropped = mem_alloc(30);
    EXPECT_EQ(mem_move_to_tag(kept, tag), 0);
    EXPECT_EQ(mem_move_into_tag(older, tag), 0);
    EXPECT_EQ(mem_tag_release(tag), 0);
    EXPECT_TRUE(still_in_use(kept));
    EXPECT_FALSE(still_in_use(dropped));
    EXPECT_FALSE(still_in_use(older));
    EXPECT_TRUE(seen_errors.empty());
    // Only default-pool blocks in use move; only known tags are targets.
    const std::int32_t other = mem_tag_new();
    EXPECT_EQ(mem_move_to_tag(mem_alloc_pool1(8), other), MEM_NOT_CHAINED);
    EXPECT_EQ(mem_move_to_tag(blocks_in(0, MEM_WALK_FREE).front(), other), MEM_NOT_IN_USE);
    EXPECT_EQ(mem_move_to_tag(kept, other + 1), MEM_UNKNOWN_TAG);
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, AMovedBlockKeepsItsPlaceInTheChain) {
    char* x = static_cast<char*>(mem_alloc(100));
    mem_alloc(100);  // so that x cannot grow in place
    const std::int32_t tag = mem_tag_new();
    void* newer = mem_alloc(100);
    std::memset(x, 'x', 100);
    char* moved = static_cast<char*>(mem_realloc(x, 5000));
    ASSERT_NE(moved, x);
    EXPECT_EQ(mem_tag_release(tag), 0);
    EXPECT_EQ(mem_block_size(moved), 5000);  // older than the tag, so it survives
    EXPECT_EQ(std::count(moved, moved + 100, 'x'), 100);
    EXPECT_FALSE(still_in_use(newer));
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, ReleaseAllFreesTheWholeChain) {
    mem_alloc(10);
    EXPECT_GE(mem_tag_new(), 0);
    mem_alloc(20);
    void* pool1 = mem_alloc_pool1(30);
    EXPECT_EQ(mem_tag_release_all(), 0);
    EXPECT_EQ(pool_of(0).allocations, pool_of(0).frees);
    EXPECT_EQ(pool_of(0).requested, 0);
    EXPECT_EQ(mem_block_size(pool1), 30);
    EXPECT_EQ(mem_tag_release(1), MEM_UNKNOWN_TAG);
}

TEST_F(Heap, AlignedBlocksLieOnTheirAlignment) {
    const std::int32_t pool = mem_pool_new("aligned", 0);
    for (const std::int32_t alignment : {1, 8, 16, 64, 256, 4096}) {
        for (const std::int32_t n : {1, 24, 100, 3000}) {
            char* block = static_cast<char*>(mem_alloc_aligned_in_pool(pool, alignment, n));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
            EXPECT_EQ(mem_block_size(block), n);
            std::memset(block, 0x5a, n);
        }
    }
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_EQ(mem_alloc_aligned_in_pool(pool, 48, 10), nullptr);
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_NEGATIVE_SIZE});
}

TEST_F(Heap, ZeroedAndTextAllocations) {
    const auto* zeros = static_cast<const unsigned char*>(mem_calloc(7, 9));
    EXPECT_EQ(std::count(zeros, zeros + 63, 0), 63);
    EXPECT_EQ(mem_block_size(zeros), 63);
    // A product beyond any block is refused instead of wrapping to a small size.
    EXPECT_EQ(mem_calloc(65536, 65536), nullptr);
    EXPECT_EQ(mem_calloc_pool1(-1, 4), nullptr);
    EXPECT_EQ(seen_codes(), (std::vector<std::int32_t>{MEM_NO_MEMORY, MEM_NEGATIVE_SIZE}));
    seen_errors.clear();

    char* grown = static_cast<char*>(mem_realloc_zero(nullptr, 4, 4));
    std::memset(grown, 1, 16);
    grown = static_cast<char*>(mem_realloc_zero(grown, 8, 4));
    EXPECT_EQ(std::count(grown, grown + 16, 1), 16);
    EXPECT_EQ(std::count(grown + 16, grown + 32, 0), 16);

    EXPECT_STREQ(mem_strdup("pool"), "pool");
    EXPECT_EQ(mem_block_kind(mem_strdup_pool1("one")), 1);
    const std::int32_t pool = mem_pool_new("texts", 0);
    EXPECT_EQ(mem_block_pool(mem_strdup_in_pool(pool, "k")), pool);
    // The first n characters, but never past the end of a shorter text.
    const char short_text[3] = {'a', 'b', '\0'};
    EXPECT_STREQ(mem_strndup("abcdef", 3), "abc");
    EXPECT_STREQ(mem_strndup(short_text, 100), "ab");
    EXPECT_STREQ(mem_strndup_pool1("xyz", 0), "");

    char* joined = mem_strcat(mem_strdup("left"), "right");
    EXPECT_STREQ(joined, "leftright");
    joined = mem_strcat(joined, joined + 4);  // a text inside the heap text itself
    EXPECT_STREQ(joined, "leftrightright");
    char* in_pool1 = mem_strcat(mem_strdup_pool1("a"), "b");
    EXPECT_EQ(mem_block_kind(in_pool1), 1);
    EXPECT_STREQ(in_pool1, "ab");
    EXPECT_TRUE(seen_errors.empty());
    EXPECT_EQ(mem_check_all(), 0);
}

TEST_F(Heap, OptionsComeFromTheEnvironment) {
    struct {
        const char* text;
        std::int32_t c, p, f, s;
    } const cases[] = {
        {"-S", 0, 0, 0, 0},        {"C-P", 1, 0, 0, 1},
        {"cpf", 1, 1, 1, 1},       {"P", 0, 0, 0, 1},  // P stands only while C is on
        {"+c x-f- s", 1, 0, 0, 0}, {"", 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        for (std::int32_t option = 0; option < 3; ++option) mem_option_set(option, 0);
        mem_option_set(MEM_OPTION_STATISTICS, 1);
        setenv(MEM_OPTIONS_VARIABLE, c.text, 1);
        mem_options_from_env();
        EXPECT_EQ(mem_option_get(MEM_OPTION_C), c.c) << c.text;
        EXPECT_EQ(mem_option_get(MEM_OPTION_P), c.p) << c.text;
        EXPECT_EQ(mem_option_get(MEM_OPTION_F), c.f) << c.text;
        EXPECT_EQ(mem_option_get(MEM_OPTION_STATISTICS), c.s) << c.text;
    }
    EXPECT_EQ(mem_option_get(4), -1);
    EXPECT_EQ(mem_option_set(-1, 1), -1);
    EXPECT_EQ(seen_codes(), (std::vector<std::int32_t>{MEM_BAD_OPTION, MEM_BAD_OPTION}));
}

TEST_F(Heap, StatisticsOffLeavesTheCountsAlone) {
    void* block = mem_alloc(100);
    const pool_record before = pool_of(0);
    mem_option_set(MEM_OPTION_STATISTICS, 0);
    mem_free(mem_alloc(1000));
    mem_free(block);
    EXPECT_EQ(pool_of(0).allocations, before.allocations);
    EXPECT_EQ(pool_of(0).frees, before.frees);
    EXPECT_EQ(pool_of(0).requested, before.requested);
}

// The block that the allocation routine must choose for user size n (chain extra included),
// read from the pool's free lists the way the routine is described: the first block of the exact
// class, else of the first class from two above it, else an exact fit among the first 25 blocks
// of the large list, else its first block that fits without leaving a remainder too small to be a
// block. Null when the pool must grow first.
char* block_to_choose(std::int32_t pool, std::int64_t n) {
    using heap_layout::header_of;
    const std::int64_t s = heap_layout::block_size_for(n) - 8;
    const std::int64_t exact_class = s / 8;
    if (exact_class < 33 && list_first(pool, static_cast<std::int32_t>(exact_class)) != nullptr)
        return list_first(pool, static_cast<std::int32_t>(exact_class));
    for (std::int64_t list = exact_class + 2; list < 33; ++list)
        if (char* first = list_first(pool, static_cast<std::int32_t>(list))) return first;
    std::int32_t probes = 0;
    for (char* block = list_first(pool, MEM_LARGE_LIST); block != nullptr && probes < 25;
         block = list_next(block), ++probes)
        if (header_of(block) == s) return block;
    for (char* block = list_first(pool, MEM_LARGE_LIST); block != nullptr; block = list_next(block))
        if (header_of(block) == s || header_of(block) >= s + 16) return block;
    return nullptr;
}

// The same for an aligned allocation, which only looks at the large list: the first block that
// holds the lead gap to the alignment (at least 16 bytes when there is one) and the block. Returns
// where the block will lie, not where the free block starts.
char* aligned_block_to_choose(std::int32_t pool, std::int64_t n, std::int64_t alignment) {
    const std::int64_t s = heap_layout::block_size_for(n) - 8;
    for (char* block = list_first(pool, MEM_LARGE_LIST); block != nullptr;
         block = list_next(block)) {
        const auto misalignment =
            static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(block) % alignment);
        std::int64_t gap = misalignment == 0 ? 0 : alignment - misalignment;
        while (gap != 0 && gap < 16) gap += alignment;
        const std::int64_t free_size = heap_layout::header_of(block);
        if (free_size == s + gap || free_size >= s + gap + 16) return block + gap;
    }
    return nullptr;
}

TEST_F(Heap, EveryAllocationTakesTheBlockItsFreeListsName) {
    // The searches take shortcuts (the class mask, the size tally of the large list) and file and
    // unlink blocks without branching. Random steps in a default and a made pool (with resizes and
    // aligned allocations, which file blocks too, and a clear now and then) hold them to the
    // lists: every allocation that needs no growth must return the block that reading the free
    // lists names, and the tally must count the large list throughout.
    std::mt19937 random(7211);
    const std::int32_t made = mem_pool_new("choice", 0);
    std::uniform_real_distribution<double> exponent(0.0, std::log(8192.0));
    auto size_pick = [&] {
        const std::uint32_t kind = random() % 8;
        if (kind < 2) return static_cast<std::int32_t>(1 + random() % 256);
        if (kind < 5) return static_cast<std::int32_t>(257 + 8 * (random() % 64));   // many equal
        if (kind < 7) return static_cast<std::int32_t>(std::exp(exponent(random)));  // spread
        return static_cast<std::int32_t>(1 + random() % 6000);
    };
    std::vector<std::pair<char*, std::int32_t>> blocks;  // address and pool
    std::int32_t compared = 0;
    for (std::int32_t step = 0; step < 30000; ++step) {
        const std::uint32_t action = blocks.size() < 300 ? 0 : random() % 5;
        if (action <= 1) {
            const std::int32_t pool = random() % 2 == 0 ? 0 : made;
            const std::int32_t n = size_pick();
            char* expected = block_to_choose(pool, n + pool_of(pool).chain_extra);
            char* got = static_cast<char*>(pool == 0 ? mem_alloc(n) : mem_alloc_in_pool(made, n));
            ASSERT_NE(got, nullptr);
            if (expected != nullptr) {
                ASSERT_EQ(got, expected) << "step " << step << ", " << n << " bytes";
                ++compared;
            }
            blocks.emplace_back(got, pool);
        } else if (action == 2 && random() % 4 == 0) {
            const std::int32_t n = size_pick();
            const std::int32_t alignment = 8 << (random() % 8);
            char* expected = aligned_block_to_choose(made, n, alignment);
            char* got = static_cast<char*>(mem_alloc_aligned_in_pool(made, alignment, n));
            ASSERT_NE(got, nullptr);
            if (expected != nullptr) {
                ASSERT_EQ(got, expected)
                    << "step " << step << ", " << n << " bytes aligned to " << alignment;
                ++compared;
            }
            blocks.emplace_back(got, made);
        } else if (action == 2) {
            auto& [block, pool] = blocks[random() % blocks.size()];
            block = static_cast<char*>(pool == 0 ? mem_realloc(block, size_pick())
                                                 : mem_realloc_in_pool(made, block, size_pick()));
        } else {
            const std::size_t pick = random() % blocks.size();
            mem_free(blocks[pick].first);
            blocks[pick] = blocks.back();
            blocks.pop_back();
        }
        if (step % 5000 == 4999) {
            std::erase_if(blocks, [made](const auto& b) { return b.second == made; });
            ASSERT_EQ(mem_pool_clear(made), 0);
        }
        if (step % 500 == 0) {
            ASSERT_TRUE(mem_large_tally_matches(0)) << "step " << step;
            ASSERT_TRUE(mem_large_tally_matches(made)) << "step " << step;
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(Heap, RandomStepsLeaveTheHeapConsistent) {
    struct live_block {
        char* address;
        std::int32_t size;
        std::int32_t pool;  // 0, 1 or the made pool
        unsigned char fill;
    };
    std::mt19937 random(20240611);
    const std::int32_t made = mem_pool_new("random", 16384);
    auto size_pick = [&] {
        // Mostly small, now and then large, sometimes beyond a chunk's first size.
        const std::uint32_t kind = random() % 16;
        if (kind < 10) return static_cast<std::int32_t>(1 + random() % 256);
        if (kind < 15) return static_cast<std::int32_t>(1 + random() % 4096);
        return static_cast<std::int32_t>(1 + random() % 200000);
    };
    auto contents_kept = [](const live_block& b, std::int32_t bytes) {
        return std::count(b.address, b.address + bytes, static_cast<char>(b.fill)) == bytes;
    };
    std::vector<live_block> blocks;
    for (std::int32_t step = 0; step < 10000; ++step) {
        const std::uint32_t action = blocks.empty() ? 0 : random() % 3;
        if (action == 0) {
            live_block b{nullptr, size_pick(), static_cast<std::int32_t>(random() % 3),
                         static_cast<unsigned char>(random())};
            if (b.pool == 2) b.pool = made;
            b.address = static_cast<char*>(b.pool == 0   ? mem_alloc(b.size)
                                           : b.pool == 1 ? mem_alloc_pool1(b.size)
                                                         : mem_alloc_in_pool(made, b.size));
            ASSERT_NE(b.address, nullptr);
            std::memset(b.address, b.fill, b.size);
            blocks.push_back(b);
            continue;
        }
        const std::size_t pick = random() % blocks.size();
        live_block& b = blocks[pick];
        ASSERT_EQ(mem_block_size(b.address), b.size);
        if (action == 1) {
            const std::int32_t size = size_pick();
            char* moved =
                static_cast<char*>(b.pool == 0   ? mem_realloc(b.address, size)
                                   : b.pool == 1 ? mem_realloc_pool1(b.address, size)
                                                 : mem_realloc_in_pool(made, b.address, size));
            ASSERT_NE(moved, nullptr);
            b.address = moved;
            ASSERT_TRUE(contents_kept(b, std::min(b.size, size))) << "step " << step;
            b.size = size;
            std::memset(b.address, b.fill, b.size);
        } else {
            ASSERT_TRUE(contents_kept(b, b.size)) << "step " << step;
            mem_free(b.address);
            blocks[pick] = blocks.back();
            blocks.pop_back();
        }
        if (step % 1000 == 999) {
            ASSERT_EQ(mem_check_all(), 0) << "step " << step;
            for (const std::int32_t pool : {0, 1, made})
                ASSERT_TRUE(mem_large_tally_matches(pool)) << "step " << step;
        }
    }
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_TRUE(seen_errors.empty());
    std::int64_t requested[3] = {0, 0, 0};
    for (const live_block& b : blocks) requested[b.pool == made ? 2 : b.pool] += b.size;
    EXPECT_EQ(pool_of(0).requested, requested[0]);
    EXPECT_EQ(pool_of(1).requested, requested[1]);
    EXPECT_EQ(pool_of(made).requested, requested[2]);
    for (const live_block& b : blocks) mem_free(b.address);
    EXPECT_EQ(mem_check_all(), 0);
    for (const std::int32_t pool : {0, 1, made}) {
        EXPECT_EQ(pool_of(pool).requested, 0);
        EXPECT_EQ(pool_of(pool).block_bytes, 0);
        EXPECT_EQ(pool_of(pool).allocations, pool_of(pool).frees);
    }
}

// ---- Out of memory ----------------------------------------------------------------------------

namespace {
// A task of several pools, growing allocations, a tag and reallocations. Everything it makes is
// noted so that the caller can release it; false when an allocation failed.
struct task_made {
    std::vector<std::int32_t> pools;
    std::vector<void*> blocks;  // of the default pool and pool 1
};

bool task_run(task_made* made) {
    for (std::int32_t k = 0; k < 9; ++k) {
        const std::int32_t pool = mem_pool_new("task", k % 2 == 0 ? 0 : 65536);
        if (pool < 0) return false;
        made->pools.push_back(pool);
        sys_pool_keeps_chunks_set(mem_pool_handle(pool), false);
        for (const std::int32_t n : {100, 70000, 300000}) {
            if (mem_alloc_in_pool(pool, n) == nullptr) return false;
        }
        if (k == 4 && mem_alloc_aligned_in_pool(pool, 4096, 100000) == nullptr) return false;
    }
    if (mem_tag_new() < 0) return false;
    for (const std::int32_t n : {50, 90000, 400000, 1}) {
        void* block = mem_alloc(n);
        if (block == nullptr) return false;
        made->blocks.push_back(block);
    }
    void* grown = mem_realloc(made->blocks[1], 2000000);
    if (grown == nullptr) return false;
    made->blocks[1] = grown;
    void* pool1 = mem_calloc_pool1(1000, 1000);
    if (pool1 == nullptr) return false;
    made->blocks.push_back(pool1);
    return true;
}

void task_undo(task_made* made) {
    for (const std::int32_t pool : made->pools) EXPECT_EQ(mem_pool_free(pool), 0);
    for (void* block : made->blocks) mem_free(block);
    EXPECT_EQ(mem_tag_release_all(), 0);
    *made = {};
}
}  // namespace

TEST_F(Heap, EachFailedSystemRequestEndsInOutOfMemoryAndLeaksNothing) {
    // With the pools not keeping emptied chunks, every run starts from the same empty heap, so
    // that arming the n-th request fails the n-th system request of the task.
    for (const std::int32_t pool : {0, 1}) sys_pool_keeps_chunks_set(mem_pool_handle(pool), false);
    std::int32_t failures = 0;
    for (std::int32_t nth = 1;; ++nth) {
        ASSERT_LT(nth, 200) << "the task never completed";
        seen_errors.clear();
        task_made made;
        sys_memory_fault_arm(nth);
        const bool completed = task_run(&made);
        const bool fired = !sys_memory_fault_armed();
        sys_memory_fault_arm(0);
        task_undo(&made);
        if (!fired) {
            EXPECT_TRUE(completed);
            EXPECT_TRUE(seen_errors.empty());
            break;
        }
        ++failures;
        EXPECT_FALSE(completed) << "request " << nth;
        EXPECT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_NO_MEMORY}) << "request " << nth;
        EXPECT_EQ(mem_check_all(), 0) << "request " << nth;
        for (const std::int32_t pool : {0, 1}) {
            EXPECT_EQ(pool_of(pool).requested, 0) << "request " << nth;
            EXPECT_EQ(pool_of(pool).allocations, pool_of(pool).frees) << "request " << nth;
            sys_pool_figures figures;
            sys_pool_info(mem_pool_handle(pool), &figures);
            EXPECT_EQ(figures.chunks, 0) << "request " << nth;
        }
    }
    EXPECT_GE(failures, 20);
}

// mem_init makes three system requests: the free-list tables and the two system pools. Failing
// any of them fails the set-up with 916, and the heap then refuses every call with 916.
class HeapSetUpFailure : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(HeapSetUpFailure, ReportsInitialisationFailed) {
    sys_memory_fault_arm(GetParam());
    EXPECT_FALSE(mem_init(remember_error));
    EXPECT_FALSE(sys_memory_fault_armed());
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>{MEM_INIT_FAILED});
    EXPECT_EQ(mem_alloc(10), nullptr);
    EXPECT_EQ(mem_pool_new("late", 0), -1);
    EXPECT_EQ(mem_check_all(), MEM_INIT_FAILED);
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>(4, MEM_INIT_FAILED));
    EXPECT_FALSE(mem_init(remember_error));
}

INSTANTIATE_TEST_SUITE_P(EachRequest, HeapSetUpFailure, ::testing::Values(1, 2, 3));

TEST(HeapSetUp, EveryCallBeforeSetUpReportsNotInitialised) {
    mem_error_callback_set(remember_error);
    EXPECT_EQ(mem_alloc(10), nullptr);
    mem_free(&seen_errors);
    EXPECT_EQ(mem_tag_new(), -1);
    EXPECT_EQ(mem_check_pointer(&seen_errors), MEM_NOT_INITIALISED);
    EXPECT_EQ(seen_codes(), std::vector<std::int32_t>(4, MEM_NOT_INITIALISED));
    EXPECT_TRUE(mem_init(remember_error));
    EXPECT_FALSE(mem_init(remember_error));  // once
    EXPECT_NE(mem_alloc(10), nullptr);
}

// ---- The standard callback ----------------------------------------------------------------------

TEST(HeapMessages, StandardCallbackRaisesCodedErrors) {
    mem_messages_register();
    mem_messages_register();  // once
    EXPECT_NE(message_text_for_code(MEM_FREED_TWICE), nullptr);
    void* block = mem_alloc(16);
    mem_free(block);
    struct {
        const char* what;
        void (*call)(void* block);
        std::int32_t code;
    } const cases[] = {
        {"double free", [](void* b) { mem_free(b); }, MEM_FREED_TWICE},
        {"negative size", [](void*) { mem_alloc(-1); }, MEM_NEGATIVE_SIZE},
        {"bad pool", [](void*) { (void)mem_pool_clear(99); }, MEM_BAD_POOL},
        {"unknown tag", [](void*) { (void)mem_tag_release(42); }, MEM_UNKNOWN_TAG},
        {"bad selector",
         [](void*) {
             (void)mem_size_histogram_all(0, nullptr, nullptr, nullptr, 3, MEM_WALK_IN_USE);
         },
         MEM_BAD_SELECTOR},
    };
    for (const auto& c : cases) {
        const bool finished = guard_jump([&] { c.call(block); });
        EXPECT_FALSE(finished) << c.what;
        EXPECT_EQ(last_error_code(), c.code) << c.what;
    }
    EXPECT_EQ(mem_check_all(), 0);
}

TEST(HeapMessages, OutOfMemoryWritesTheMemoryReportOncePerRun) {
    mem_messages_register();
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    message_stream_set(stream);
    for (std::int32_t attempt = 0; attempt < 2; ++attempt) {
        sys_memory_fault_arm(1);
        const bool finished = guard_jump([] { mem_alloc(1000000); });
        EXPECT_FALSE(finished);
        EXPECT_EQ(last_error_code(), MEM_NO_MEMORY);
    }
    message_stream_set(stderr);
    std::fclose(stream);
    const std::string written(text, size);
    std::free(text);
    std::size_t reports = 0;
    for (std::size_t at = written.find("System memory"); at != std::string::npos;
         at = written.find("System memory", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u);
    EXPECT_NE(written.find("Heap statistics"), std::string::npos);
    EXPECT_EQ(mem_check_all(), 0);
}
