// Checks, walks and statistics of the pooled heap (runtime/heap.h): verifying one block or the
// whole structure, walking the blocks of chosen pools, counting them by size and printing the
// heap's figures. Nothing here changes the heap; every finding is raised through the heap's
// error callback with its codes (901, 906, 909, 912 to 914, 917 to 919).
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/heap.h"
#include "services/system/sysmem.h"

// Flags of mem_block_verify.
constexpr std::int32_t MEM_VERIFY_FREE_OK = 1;    // a free block is acceptable
constexpr std::int32_t MEM_VERIFY_IN_USE_OK = 2;  // a block in use is acceptable
constexpr std::int32_t MEM_VERIFY_FOREIGN = 4;    // a foreign address is 901 rather than 914

// Where a broken structure was found (the value passed with MEM_BROKEN and
// MEM_FREE_LIST_BROKEN).
constexpr std::int64_t MEM_BROKEN_NO_POOL = 1051;         // address in no pool
constexpr std::int64_t MEM_BROKEN_NO_RECORD = 1063;       // pool of no heap record
constexpr std::int64_t MEM_BROKEN_UNEXPECTED_USE = 1077;  // in use where a free block belongs
constexpr std::int64_t MEM_BROKEN_TRAILER_REGION = 1110;  // trailer beyond the block's chunk
constexpr std::int64_t MEM_LIST_HEAD_WORD = 1229;         // a list head's second word is not 0
constexpr std::int64_t MEM_LIST_TOO_LONG = 1255;
constexpr std::int64_t MEM_LIST_BACK_NULL = 1260;
constexpr std::int64_t MEM_LIST_BACK_FOREIGN = 1273;
constexpr std::int64_t MEM_LIST_BACK_MISMATCH = 1279;

// Walk selectors (for every pool, pass -2 as the pool index) and block states.
constexpr std::int32_t MEM_WALK_OTHER_POOLS = 1;  // every pool but the default one
constexpr std::int32_t MEM_WALK_DEFAULT_POOL = 2;
constexpr std::int32_t MEM_WALK_ALL_POOLS = 4;
constexpr std::int32_t MEM_WALK_IN_USE = 1;
constexpr std::int32_t MEM_WALK_FREE = 2;
constexpr std::int32_t MEM_WALK_BOTH = 3;
constexpr std::int32_t MEM_EVERY_POOL = -2;

// One group of seven figures, in this order.
struct mem_stat_group {
    std::int64_t requested;    // requested bytes in use
    std::int64_t block_bytes;  // block bytes in use
    std::int64_t system_held;  // bytes the system pools hold (third figure of sys_pool_info)
    std::int64_t allocations;
    std::int64_t frees;
    std::int64_t peak_requested;
    std::int64_t system_peak;  // the most bytes they held (fourth figure of sys_pool_info)
};

// Figures of all pools other than the default one (summed), then the default pool's.
struct mem_stats {
    mem_stat_group other_pools;
    mem_stat_group default_pool;
};

// A walk over blocks; filled by mem_iter_init.
struct mem_iterator {
    std::int32_t selector;    // MEM_WALK_OTHER_POOLS, _DEFAULT_POOL or _ALL_POOLS
    std::int32_t state;       // MEM_WALK_IN_USE, _FREE or _BOTH
    std::int32_t only_pool;   // a single pool index, or MEM_EVERY_POOL
    std::int32_t pool;        // pool being walked, -2 before the first
    sys_chunk_cursor chunks;  // chunk cursor within that pool
    char* next_block;         // next user address in the chunk, null when the chunk is done
    char* chunk_end;          // the chunk's closing guard
};

// The two bucket scales of the histograms: 64 buckets of width 4 (0, 4, ..., 252) and 28 buckets
// 0, 4, 8, 16, 32, ... doubling.
constexpr std::int32_t MEM_FINE_BUCKETS = 64;
constexpr std::int32_t MEM_COARSE_BUCKETS = 28;
extern const std::int64_t mem_fine_bounds[MEM_FINE_BUCKETS];
extern const std::int64_t mem_coarse_bounds[MEM_COARSE_BUCKETS];

// ---- Checks -----------------------------------------------------------------------------------
[[nodiscard]] std::int32_t mem_block_verify(const void* block,
                                            std::int32_t flags);  // 0 or the code raised
[[nodiscard]] std::int32_t mem_check_pointer(
    const void* block);                      // verify with flags 6; 915/916 too early
[[nodiscard]] std::int32_t mem_check_all();  // 0 or the last code raised
// Called with the block before a code of damage (906, 914) is raised; does nothing. A place to
// stop in a debugger.
void mem_corruption_hook(const void* block);

// ---- Walks ------------------------------------------------------------------------------------
[[nodiscard]] bool mem_iter_init(mem_iterator* iterator, std::int32_t selector, std::int32_t state,
                                 std::int32_t pool);
void* mem_iter_next(mem_iterator* iterator);  // the next block's user address, or null

// ---- Histograms ---------------------------------------------------------------------------------
// Counts block sizes (user sizes without the chain extra for blocks in use, free sizes for free
// blocks) into the buckets: a size goes into the last bucket whose lower bound it reaches. The
// largest size seen is stored in *largest. False after 909, 912 or 920.
[[nodiscard]] bool mem_size_histogram(std::int32_t pool, std::int32_t buckets,
                                      const std::int64_t* bounds, std::int64_t* counts,
                                      std::int64_t* largest, std::int32_t selector,
                                      std::int32_t state);
[[nodiscard]] bool mem_size_histogram_all(std::int32_t buckets, const std::int64_t* bounds,
                                          std::int64_t* counts, std::int64_t* largest,
                                          std::int32_t selector, std::int32_t state);
[[nodiscard]] bool mem_size_histogram_pool(std::int32_t pool, std::int32_t buckets,
                                           const std::int64_t* bounds, std::int64_t* counts,
                                           std::int64_t* largest, std::int32_t state);

// ---- Statistics -------------------------------------------------------------------------------
void mem_pool_stats(std::int32_t pool, mem_stat_group* figures);  // zeros after 920
void mem_stats_all(mem_stats* stats);
void mem_stats_write(FILE* stream, mem_print_fn print);
void mem_stats_to_stdout();
// The histograms of one pool: blocks in use and free blocks at both scales.
void mem_histograms_write(FILE* stream, mem_print_fn print, std::int32_t pool);
// One histogram, headed by the title (the pool or the pool group) and the block state.
void mem_histogram_write(FILE* stream, mem_print_fn print, const char* title, std::int32_t state,
                         std::int32_t buckets, const std::int64_t* bounds,
                         const std::int64_t* counts, std::int64_t largest);
// One line on the standard output: requested bytes in use of the other pools and of the default.
void mem_stats_print();
// The allocation-site report on the standard output (the table is never filled, so it lists no
// site) and the clearing of its table.
void mem_site_report();
void mem_site_table_clear();
