// Heap checks, walks and statistics: planted damage found with its code and detail, walks by
// selector and state, size histograms and the printed figures.
#include "runtime/heapcheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/heap_block.h"

namespace {

// One call of the error callback. The tests compare code and value; the block pointer is stored
// but never followed, since some checks are given misaligned or foreign addresses.
struct heap_error {
    std::int32_t code;
    const void* block;
    std::int64_t value;
};
// Findings stand in the order they were raised, so element 0 is the first thing a check met and
// back() the last.
std::vector<heap_error> seen_errors;

// Only records and returns, so a check that has found damage can go on to raise further codes; the
// assertions read the list afterwards.
std::int32_t remember_error(std::int32_t code, const void* block, std::int64_t value) {
    seen_errors.push_back({code, block, value});
    return 0;
}

// Hands out the heap's own record, not a copy, so a write through the reference is seen by the
// next check. The pool must exist, because the result is dereferenced without a test.
pool_record& pool_of(std::int32_t pool) {
    return *mem_pool_record_get(pool, nullptr, nullptr, nullptr);
}

using heap_layout::link_word_set;
// Free lists and chains hold 32-bit links relative to mem_link_base() instead of pointers; this
// makes such a link for planting in a block.
std::uint32_t link_of(const void* address) {
    return heap_layout::address_to_link(mem_link_base(), static_cast<const char*>(address));
}

// The older chain link of a default-pool block of user size n.
char* older_link_word(char* block, std::int32_t n) {
    // The chain extra adds 8 bytes to the request, so a block of user size 50 is looked up with
    // the block size for 58. The link words are 4 bytes each, and + 4 picks the second.
    return heap_layout::chain_words_at(block, heap_layout::block_size_for(n + 8)) + 4;
}

// A pool with four blocks of 100 bytes in a row, the second one free, and one default-pool
// block.
struct scene {
    std::int32_t pool;
    char* a;
    char* b;  // free, in class list 13
    char* c;
    char* d;
    // The only block of the scene in the default pool, and so the only one with chain words to
    // damage.
    char* chained;
};

// b is freed only after c and d exist. It then lies between two blocks in use and stays a hole of
// its own instead of joining the free rest of the chunk. The caller frees chained and the pool.
scene scene_make() {
    scene s{};
    s.pool = mem_pool_new("scene", 0);
    s.a = static_cast<char*>(mem_alloc_in_pool(s.pool, 100));
    s.b = static_cast<char*>(mem_alloc_in_pool(s.pool, 100));
    s.c = static_cast<char*>(mem_alloc_in_pool(s.pool, 100));
    s.d = static_cast<char*>(mem_alloc_in_pool(s.pool, 100));
    mem_free(s.b);
    s.chained = static_cast<char*>(mem_alloc(50));
    return s;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; whatever they print
// must be static or written out as a constant.
std::string captured(void (*write)(FILE*)) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    write(stream);
    // open_memstream sets text and size only when the stream is flushed or closed, so the string
    // can be built only after this.
    std::fclose(stream);
    std::string result(text, size);
    // The buffer was allocated by the stream but belongs to the caller, even after the close.
    std::free(text);
    return result;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::int64_t occurrences(const std::string& text, const std::string& part) {
    std::int64_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class HeapCheck : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a heap that
    // did not start.
    void SetUp() override { ASSERT_TRUE(mem_init(remember_error)); }
};

}  // namespace

TEST_F(HeapCheck, SoundHeapPassesEveryCheck) {
    const scene s = scene_make();
    EXPECT_EQ(mem_check_all(), 0);
    EXPECT_EQ(mem_check_pointer(s.a), 0);
    EXPECT_EQ(mem_check_pointer(s.chained), 0);
    // b is free, and mem_check_pointer accepts only blocks in use, so it is verified directly with
    // the flag for free blocks.
    EXPECT_EQ(mem_block_verify(s.b, MEM_VERIFY_FREE_OK), 0);
    EXPECT_TRUE(seen_errors.empty());
}

TEST_F(HeapCheck, PlantedDamageIsFoundWithItsCodeAndDetail) {
    // Each case damages one fresh scene and runs one check; the first finding must carry the
    // case's code and value.
    static std::int64_t outside = 0;  // no pool holds it
    // The members are function pointers, which captureless lambdas convert to; that is why the
    // foreign address above is a static variable.
    struct damage_case {
        const char* what;
        void (*plant)(scene& s);
        std::int32_t (*check)(const scene& s);
        std::int32_t code;
        std::int64_t value;
    };
    // The plants rely on the block layout: a block in use has a negative header, a free one a
    // positive header, and for 100 bytes the trailer word lies 104 bytes after the user address. A
    // free block keeps its list links in its first two words, at b and b + 4. The count cases
    // expect the surplus of allocations over frees and blocks found: 3 extra allocations give 3, 2
    // extra frees give -2.
    const damage_case cases[] = {
        {"misaligned address", [](scene&) {},
         [](const scene& s) { return mem_check_pointer(s.a + 4); }, MEM_NOT_A_BLOCK, 0},
        {"foreign address told as such", [](scene&) {},
         [](const scene&) { return mem_check_pointer(&outside); }, MEM_NOT_A_BLOCK, 0},
        {"foreign address as damage", [](scene&) {},
         [](const scene&) { return mem_block_verify(&outside, MEM_VERIFY_IN_USE_OK); }, MEM_BROKEN,
         MEM_BROKEN_NO_POOL},
        {"free block where one in use belongs", [](scene&) {},
         [](const scene& s) { return mem_block_verify(s.b, MEM_VERIFY_IN_USE_OK); }, MEM_NOT_IN_USE,
         0},
        {"header zero", [](scene& s) { heap_layout::header_set(s.a, 0); },
         [](const scene& s) { return mem_check_pointer(s.a); }, MEM_HEADER_ZERO, 0},
        {"pool tag overwritten", [](scene& s) { heap_layout::word_set(s.a + 104, 12345); },
         [](const scene& s) { return mem_check_pointer(s.a); }, MEM_DAMAGED_BLOCK, 12345},
        {"free trailer differs from its header",
         [](scene& s) { heap_layout::word_set(s.b + 104, 99); },
         [](const scene& s) { return mem_block_verify(s.b, MEM_VERIFY_FREE_OK); },
         MEM_DAMAGED_BLOCK, 99},
        {"block running past its chunk", [](scene& s) { heap_layout::header_set(s.d, -(1 << 30)); },
         [](const scene& s) { return mem_block_verify(s.d, MEM_VERIFY_IN_USE_OK); }, MEM_BROKEN,
         MEM_BROKEN_TRAILER_REGION},
        {"block running past its chunk told as foreign",
         [](scene& s) { heap_layout::header_set(s.d, -(1 << 30)); },
         [](const scene& s) { return mem_check_pointer(s.d); }, MEM_NOT_A_BLOCK, 0},
        {"chain link outside the heap",
         [](scene& s) { link_word_set(older_link_word(s.chained, 50), 1); },
         [](const scene& s) { return mem_check_pointer(s.chained); }, MEM_DAMAGED_BLOCK, 1},
        {"block in use in a free list", [](scene& s) { heap_layout::header_set(s.b, -100); },
         [](const scene&) { return mem_check_all(); }, MEM_BROKEN, MEM_BROKEN_UNEXPECTED_USE},
        {"list head's second word", [](scene& s) { pool_of(s.pool).lists[5].zero = 7; },
         [](const scene&) { return mem_check_all(); }, MEM_FREE_LIST_BROKEN, MEM_LIST_HEAD_WORD},
        {"list back link null", [](scene& s) { link_word_set(s.b + 4, 0); },
         [](const scene&) { return mem_check_all(); }, MEM_FREE_LIST_BROKEN, MEM_LIST_BACK_NULL},
        {"list back link outside the heap", [](scene& s) { link_word_set(s.b + 4, 1); },
         [](const scene&) { return mem_check_all(); }, MEM_FREE_LIST_BROKEN, MEM_LIST_BACK_FOREIGN},
        {"list back link to a block that does not lead here",
         [](scene& s) {
             // The first word of a is where a free block would keep its forward link. Setting it
             // to 0 makes sure that it does not lead to b by chance.
             link_word_set(s.a, 0);
             // a lies inside the heap, so this link passes the test for foreign addresses and only
             // the mismatch is left to find.
             link_word_set(s.b + 4, link_of(s.a));
         },
         [](const scene&) { return mem_check_all(); }, MEM_FREE_LIST_BROKEN,
         MEM_LIST_BACK_MISMATCH},
        {"list that runs in a circle", [](scene& s) { link_word_set(s.b, link_of(s.b)); },
         [](const scene&) { return mem_check_all(); }, MEM_FREE_LIST_BROKEN, MEM_LIST_TOO_LONG},
        {"default pool count", [](scene&) { pool_of(0).allocations += 3; },
         [](const scene&) { return mem_check_all(); }, MEM_DEFAULT_COUNT, 3},
        {"other pools' count", [](scene& s) { pool_of(s.pool).frees += 2; },
         [](const scene&) { return mem_check_all(); }, MEM_POOL_COUNT, -2},
    };
    for (const damage_case& c : cases) {
        scene s = scene_make();
        // A finding must come from this case's plant, so the fresh scene is first shown to be
        // sound.
        ASSERT_EQ(mem_check_all(), 0) << c.what;
        // Drops what the previous case left behind; otherwise element 0 would still be its
        // finding.
        seen_errors.clear();
        c.plant(s);
        const std::int32_t result = c.check(s);
        ASSERT_FALSE(seen_errors.empty()) << c.what;
        // One plant can raise several codes. The check returns the last of them, while the planted
        // damage is expected as the first.
        EXPECT_EQ(result, seen_errors.back().code) << c.what;
        EXPECT_EQ(seen_errors[0].code, c.code) << c.what;
        EXPECT_EQ(seen_errors[0].value, c.value) << c.what;
        // Later cases start from a sound heap: the damaged pool goes, the counts are put back.
        if (c.code == MEM_DEFAULT_COUNT) pool_of(0).allocations -= 3;
        // The link case left 1 here. The chained block is alone in the default pool and has no
        // older neighbour, so 0 is the sound value, and it must be back before the block is freed.
        link_word_set(older_link_word(s.chained, 50), 0);
        mem_free(s.chained);
        ASSERT_EQ(mem_pool_free(s.pool), 0);
    }
}

TEST_F(HeapCheck, ChunkOfAPoolTheHeapDoesNotKnowIsBroken) {
    // Created directly at the system layer, so mem_pool_new never made a heap record for it.
    const std::int32_t stray = sys_pool_create("stray");
    // Starts at 1 so that the 0 asserted below can only come from the call.
    std::int32_t status = 1;
    char* chunk = static_cast<char*>(sys_pool_alloc(stray, 4096, &status));
    ASSERT_EQ(status, 0);
    // An offset of 8 keeps the alignment that s.a + 4 breaks in the table above, so the check gets
    // as far as looking up the pool.
    EXPECT_EQ(mem_block_verify(chunk + 8, MEM_VERIFY_IN_USE_OK), MEM_BROKEN);
    ASSERT_EQ(seen_errors.size(), 1u);
    EXPECT_EQ(seen_errors[0].value, MEM_BROKEN_NO_RECORD);
}

TEST_F(HeapCheck, WalksFollowSelectorAndState) {
    const std::int32_t pool = mem_pool_new("walk", 0);
    void* in_pool[3] = {mem_alloc_in_pool(pool, 10), mem_alloc_in_pool(pool, 20),
                        mem_alloc_in_pool(pool, 30)};
    void* in_default = mem_alloc(40);
    void* in_pool1 = mem_alloc_pool1(50);
    mem_free(in_pool[1]);
    // A refused walk gives an empty list. The iterator needs no initial values, because
    // mem_iter_init fills it.
    auto walk = [](std::int32_t selector, std::int32_t state, std::int32_t only) {
        mem_iterator iterator;
        std::vector<void*> blocks;
        if (!mem_iter_init(&iterator, selector, state, only)) return blocks;
        while (void* block = mem_iter_next(&iterator)) blocks.push_back(block);
        return blocks;
    };
    // With a single pool named, selector 0 is accepted; the refused table below shows it rejected
    // for MEM_EVERY_POOL. Blocks come in address order.
    EXPECT_EQ(walk(0, MEM_WALK_IN_USE, pool), (std::vector<void*>{in_pool[0], in_pool[2]}));
    EXPECT_EQ(walk(0, MEM_WALK_BOTH, pool).size(), 4u);  // with the gap and the chunk's rest
    EXPECT_EQ(walk(0, MEM_WALK_FREE, pool).front(), in_pool[1]);
    EXPECT_EQ(walk(MEM_WALK_DEFAULT_POOL, MEM_WALK_IN_USE, MEM_EVERY_POOL),
              std::vector<void*>{in_default});
    // Pools are walked by rising index, so the block of pool 1 comes first although it was
    // allocated last.
    EXPECT_EQ(walk(MEM_WALK_OTHER_POOLS, MEM_WALK_IN_USE, MEM_EVERY_POOL),
              (std::vector<void*>{in_pool1, in_pool[0], in_pool[2]}));
    EXPECT_EQ(walk(MEM_WALK_ALL_POOLS, MEM_WALK_IN_USE, MEM_EVERY_POOL).size(), 4u);
    EXPECT_TRUE(seen_errors.empty());

    // The fourth row names a valid single pool and is still refused, so the state is checked there
    // as well.
    struct {
        std::int32_t selector, state, pool, code;
    } const refused[] = {{3, MEM_WALK_IN_USE, MEM_EVERY_POOL, MEM_BAD_SELECTOR},
                         {0, MEM_WALK_IN_USE, MEM_EVERY_POOL, MEM_BAD_SELECTOR},
                         {MEM_WALK_ALL_POOLS, 0, MEM_EVERY_POOL, MEM_BAD_WALK_STATE},
                         {MEM_WALK_ALL_POOLS, 4, pool, MEM_BAD_WALK_STATE},
                         {MEM_WALK_ALL_POOLS, MEM_WALK_IN_USE, 77, MEM_BAD_POOL}};
    for (const auto& r : refused) {
        seen_errors.clear();
        mem_iterator iterator;
        EXPECT_FALSE(mem_iter_init(&iterator, r.selector, r.state, r.pool));
        ASSERT_EQ(seen_errors.size(), 1u);
        EXPECT_EQ(seen_errors[0].code, r.code);
    }
}

TEST_F(HeapCheck, HistogramsCountSizesIntoTheLastBucketReached) {
    const std::int32_t pool = mem_pool_new("sizes", 0);
    for (const std::int32_t n : {1, 5, 100, 300, 3}) mem_alloc_in_pool(pool, n);
    mem_alloc(10);  // counted without its chain extra
    // Left unset on purpose of the test: the histogram calls must clear the buckets themselves,
    // also when the array is reused below. It is sized for the finer scale and so holds the 28
    // coarse buckets too.
    std::int64_t counts[MEM_FINE_BUCKETS];
    std::int64_t largest = 0;
    ASSERT_TRUE(mem_size_histogram_pool(pool, MEM_FINE_BUCKETS, mem_fine_bounds, counts, &largest,
                                        MEM_WALK_IN_USE));
    EXPECT_EQ(largest, 300);
    EXPECT_EQ(counts[0], 2);   // 1 and 3
    EXPECT_EQ(counts[1], 1);   // 5
    // Fine buckets are 4 wide, so 100 belongs to bucket 100 / 4 = 25.
    EXPECT_EQ(counts[25], 1);  // 100
    EXPECT_EQ(counts[63], 1);  // 300: beyond the last bound
    ASSERT_TRUE(mem_size_histogram_pool(pool, MEM_COARSE_BUCKETS, mem_coarse_bounds, counts,
                                        &largest, MEM_WALK_IN_USE));
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);  // 4 to 7
    EXPECT_EQ(counts[5], 1);  // 64 to 127
    EXPECT_EQ(counts[7], 1);  // 256 to 511
    ASSERT_TRUE(mem_size_histogram_all(MEM_FINE_BUCKETS, mem_fine_bounds, counts, &largest,
                                       MEM_WALK_DEFAULT_POOL, MEM_WALK_IN_USE));
    // 10, not 18: the 8 bytes of chain extra are taken off.
    EXPECT_EQ(largest, 10);
    EXPECT_EQ(counts[2], 1);
    ASSERT_TRUE(mem_size_histogram_pool(pool, MEM_COARSE_BUCKETS, mem_coarse_bounds, counts,
                                        &largest, MEM_WALK_FREE));
    // A block takes its request plus 8 bytes, rounded up to a multiple of 8: 1, 5 and 3 take 16
    // each, 100 takes 112 and 300 takes 312, together 472. The chunk itself uses 16 of its 65536
    // bytes, which leaves 65048. Free blocks are counted by this whole size.
    const std::int64_t chunk_rest = 65536 - 16 - (16 + 16 + 112 + 312 + 16);
    EXPECT_EQ(largest, chunk_rest);
}

TEST_F(HeapCheck, HistogramLinesStopAtTheLargestSize) {
    std::int64_t counts[MEM_FINE_BUCKETS] = {};
    counts[0] = 3;
    counts[2] = 1;
    counts[5] = 2;
    // Static because the lambda below may not capture.
    static std::int64_t counts_copy[MEM_FINE_BUCKETS];
    std::copy(counts, counts + MEM_FINE_BUCKETS, counts_copy);
    const std::string text = captured([](FILE* stream) {
        mem_histogram_write(stream, std::fprintf, "Pool 7 sizes", MEM_WALK_FREE, MEM_FINE_BUCKETS,
                            mem_fine_bounds, counts_copy, 21);
    });
    // A heading, the buckets 0 to 4 with a separator after the fourth, then the bucket from 20
    // up to the largest size.
    EXPECT_EQ(occurrences(text, "\n"), 8);
    // The heading carries the sum of the buckets, 3 + 1 + 2.
    EXPECT_EQ(text.find("Pool 7 sizes, blocks free: 6\n"), 0u);
    EXPECT_EQ(occurrences(text, "-\n"), 1);
    // Bucket 5 covers 20 to 23, but its line ends at the largest size, 21.
    EXPECT_NE(text.find("20 to         21:          2\n"), std::string::npos) << text;
    // An empty bucket below the largest size still gets its line.
    EXPECT_NE(text.find("12 to         15:          0\n"), std::string::npos) << text;
}

TEST_F(HeapCheck, StatisticsSumOtherPoolsAndKeepTheDefaultApart) {
    const std::int32_t pool = mem_pool_new("figures", 0);
    mem_alloc_in_pool(pool, 1000);
    mem_free(mem_alloc_in_pool(pool, 10));
    mem_alloc_pool1(24);
    mem_alloc(100);
    mem_stats stats;
    mem_stats_all(&stats);
    EXPECT_EQ(stats.other_pools.requested, 1024);
    // 1000 + 8 is already a multiple of 8, and 24 + 8 = 32. The freed block no longer counts.
    EXPECT_EQ(stats.other_pools.block_bytes, 1008 + 32);
    EXPECT_EQ(stats.other_pools.allocations, 3);
    EXPECT_EQ(stats.other_pools.frees, 1);
    // The peaks of the pools are added up, 1010 and 24, although the 10 bytes were already freed
    // when the 24 were allocated.
    EXPECT_EQ(stats.other_pools.peak_requested, 1010 + 24);
    EXPECT_EQ(stats.other_pools.system_held, 2 * 65536);
    EXPECT_EQ(stats.default_pool.requested, 100);
    // 100 bytes and the chain extra make 108; with 8 more and rounding that is 120. The requested
    // figure above leaves the extra out.
    EXPECT_EQ(stats.default_pool.block_bytes, 112 + 8);
    EXPECT_EQ(stats.default_pool.system_held, 65536);
    const std::string text = captured([](FILE* stream) { mem_stats_write(stream, std::fprintf); });
    EXPECT_NE(text.find("figures"), std::string::npos);
    EXPECT_NE(text.find("default"), std::string::npos);
    // Eight histograms: other pools and default pool, in use and free, at both scales.
    EXPECT_EQ(occurrences(text, "Other pools, blocks"), 4);
    EXPECT_EQ(occurrences(text, "Default pool, blocks"), 4);
    const std::string pool_text =
        captured([](FILE* stream) { mem_histograms_write(stream, std::fprintf, 2); });
    // The index is written as 2 in the lambda because it cannot capture pool; the name in the
    // title confirms that it is the pool made here.
    EXPECT_EQ(occurrences(pool_text, "Pool 2 figures, blocks"), 4);
}

TEST_F(HeapCheck, SiteReportListsNoSite) {
    testing::internal::CaptureStdout();
    mem_site_table_clear();
    mem_site_report();
    mem_stats_print();
    const std::string text = testing::internal::GetCapturedStdout();
    // Two lines come from the site report and one from mem_stats_print.
    EXPECT_EQ(occurrences(text, "\n"), 3);
    EXPECT_NE(text.find("Allocation sites"), std::string::npos);
}
