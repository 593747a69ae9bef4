// Checks, walks and statistics of the pooled heap. They read the pool records, the block and
// chunk layout of heap_block.h and the system layer's chunk lists, and change nothing.
#include "runtime/heapcheck.h"

#include <algorithm>

#include "runtime/heap_block.h"

using namespace heap_layout;

namespace {
// One entry of the allocation-site table: where blocks were allocated and how much.
struct site_entry {
    const char* file;
    std::int32_t line;
    std::int64_t blocks;
    std::int64_t bytes;
};

constexpr std::int32_t SITE_TABLE_SIZE = 64;

// Zero entries and a zero count form the empty table, so a report made before anything is stored
// prints no site lines.
struct HeapCheckState {
    site_entry sites[SITE_TABLE_SIZE] = {};  // the allocation-site table; nothing fills it
    std::int32_t site_count = 0;             // entries in use
};
}  // namespace
// The constinit keyword forces initialisation at compile time, so the table is usable even from
// code that runs during static construction.
static constinit HeapCheckState heapcheck_state;

// Lower bounds of the buckets of the two scales.
const std::int64_t mem_fine_bounds[MEM_FINE_BUCKETS] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    64,  68,  72,  76,  80,  84,  88,  92,  96,  100, 104, 108, 112, 116, 120, 124,
    128, 132, 136, 140, 144, 148, 152, 156, 160, 164, 168, 172, 176, 180, 184, 188,
    192, 196, 200, 204, 208, 212, 216, 220, 224, 228, 232, 236, 240, 244, 248, 252};
// After 0 and 4 each bound doubles the one before, and the last bucket has no upper end. A size of
// 100 lands in bucket 5, which covers 64 to 127.
const std::int64_t mem_coarse_bounds[MEM_COARSE_BUCKETS] = {
    0,       4,       8,       16,       32,       64,       128,       256,      512,    1024,
    2048,    4096,    8192,    16384,    32768,    65536,    131072,    262144,   524288, 1048576,
    2097152, 4194304, 8388608, 16777216, 33554432, 67108864, 134217728, 268435456};

// The body is empty. It runs before the error is raised, so a breakpoint here stops while the
// damaged address is at hand.
void mem_corruption_hook(const void*) {}

// Raises a finding of damage: the corruption hook first for 906 and 914. Returns the code.
static std::int32_t finding(std::int32_t code, const void* block, std::int64_t value) {
    if (code == MEM_DAMAGED_BLOCK || code == MEM_BROKEN) mem_corruption_hook(block);
    mem_error(code, block, value);
    return code;
}

// The heap's record of the pool with that system handle, or null.
static const pool_record* pool_of_handle(std::int32_t handle) {
    // A pool's index and its system handle are different numbers, so the records are searched one
    // by one. The value -2 both starts the pool walk and marks its end.
    for (std::int32_t k = mem_pool_next(-2); k != -2; k = mem_pool_next(k)) {
        const pool_record* record = mem_pool_record_get(k, nullptr, nullptr, nullptr);
        if (record->system_pool == handle) return record;
    }
    return nullptr;
}

static bool heap_address(const void* address) {
    return sys_pool_of_address(address, nullptr) >= 0;
}

// ---- Checks -----------------------------------------------------------------------------------

std::int32_t mem_block_verify(const void* block, std::int32_t flags) {
    // The tests run in a fixed order because each one makes the next read possible: alignment,
    // owning region, pool record, header, trailer, then chain links. The first failure is raised
    // and returned, and later tests are not tried. The flags say which block states are acceptable
    // and how a foreign address is reported.
    if (const std::int32_t code = mem_init_code(); code != 0) {
        mem_error_early(code);
        return code;
    }
    const char* user = static_cast<const char*>(block);
    const bool foreign_is_901 = (flags & MEM_VERIFY_FOREIGN) != 0;
    // User addresses are multiples of 8. An address ending in hex 14 leaves 4 under the mask and
    // is refused before any memory is read through it.
    if ((reinterpret_cast<std::uintptr_t>(user) & 7) != 0) return finding(MEM_NOT_A_BLOCK, user, 0);
    sys_region_record region;
    // The lookup uses an address 8 bytes in front of the user data and must succeed before the
    // header is read. The region it fills in is compared with the trailer's region further down.
    const std::int32_t handle = sys_pool_of_address(user - 8, &region);
    if (handle < 0) {
        return foreign_is_901 ? finding(MEM_NOT_A_BLOCK, user, 0)
                              : finding(MEM_BROKEN, user, MEM_BROKEN_NO_POOL);
    }
    const pool_record* pool = pool_of_handle(handle);
    if (pool == nullptr) return finding(MEM_BROKEN, user, MEM_BROKEN_NO_RECORD);
    const std::int32_t header = header_of(user);
    // The sign of the header carries the state: negative is in use, positive is free. Zero is
    // neither and gives no size to go on with.
    if (header == 0) return finding(MEM_HEADER_ZERO, user, 0);
    if (header < 0 && (flags & MEM_VERIFY_IN_USE_OK) == 0)
        return finding(MEM_BROKEN, user, MEM_BROKEN_UNEXPECTED_USE);
    if (header > 0 && (flags & MEM_VERIFY_FREE_OK) == 0) return finding(MEM_NOT_IN_USE, user, 0);
    const std::int64_t a = block_size_from_header(header);
    const char* trailer = trailer_at(user, a);
    // The trailer's place is computed from the header, so a damaged size could point anywhere. Its
    // region must match the block's own before the trailer word is read.
    sys_region_record trailer_region;
    sys_pool_of_address(trailer, &trailer_region);
    if (trailer_region.region != region.region) {
        return foreign_is_901 ? finding(MEM_NOT_A_BLOCK, user, 0)
                              : finding(MEM_BROKEN, user, MEM_BROKEN_TRAILER_REGION);
    }
    const std::int32_t trailer_word = word_get(trailer);
    // A free block repeats its header in the trailer, while a block in use carries the tag of its
    // pool there. A free block with header 64 must therefore end in 64, and one with header -64
    // must end in the pool's tag.
    const std::int32_t expected = header < 0 ? pool_tag(pool->index) : header;
    if (trailer_word != expected) return finding(MEM_DAMAGED_BLOCK, user, trailer_word);
    // Blocks in use in a chained pool also hold two link words, 4 bytes apart. Zero means no
    // neighbour; another value must lead to an address the heap owns. Whether the neighbour links
    // back is not tested here.
    if (header < 0 && pool->chained != 0) {
        const char* words = chain_words_at(user, a);
        for (const char* at : {words, words + 4}) {
            const std::uint32_t link = link_word_get(at);
            if (link != 0 && !heap_address(link_to_address(mem_link_base(), link)))
                return finding(MEM_DAMAGED_BLOCK, user, link);
        }
    }
    return 0;
}

// Leaving out MEM_VERIFY_FREE_OK makes a free block come back as MEM_NOT_IN_USE, and an address
// outside the pools is reported as MEM_NOT_A_BLOCK instead of MEM_BROKEN.
std::int32_t mem_check_pointer(const void* block) {
    return mem_block_verify(block, MEM_VERIFY_IN_USE_OK | MEM_VERIFY_FOREIGN);
}

// Checks the 34 lists of one pool; 0 or the last code raised.
static std::int32_t lists_check(const pool_record& pool) {
    char* base = mem_link_base();
    // Limit for the entries of a single list. With 3 kept chunks, 10 allocations and 6 frees it is
    // 3 + 2 * 4 = 11, and a twelfth entry is reported.
    const std::int64_t most = pool.kept_chunks + 2 * (pool.allocations - pool.frees);
    std::int32_t last = 0;
    for (std::int32_t list = 0; list < MEM_LIST_HEADS; ++list) {
        const mem_list_head* head = &pool.lists[list];
        const char* head_node = reinterpret_cast<const char*>(head);
        // A head whose zero word is set is reported and its list is not followed; the remaining
        // lists are still checked.
        if (head->zero != 0) {
            last = finding(MEM_FREE_LIST_BROKEN, head, MEM_LIST_HEAD_WORD);
            continue;
        }
        std::int64_t count = 0;
        for (std::uint32_t link = head->first; link != 0;) {
            const char* user = link_to_address(base, link);
            // The block has to pass as a free one before its link words are read. A block in use
            // found on a free list fails here, because only MEM_VERIFY_FREE_OK is given.
            if (const std::int32_t code = mem_block_verify(user, MEM_VERIFY_FREE_OK); code != 0) {
                last = code;
                break;
            }
            // This ends the walk of a list that runs in a circle. A last block linking to the
            // first one again passes the back link tests below, since the first block's back link
            // still agrees with the head.
            if (++count > most) {
                last = finding(MEM_FREE_LIST_BROKEN, user, MEM_LIST_TOO_LONG);
                break;
            }
            // A free block keeps its list links in its user area: the forward link at offset 0 and
            // the back link at offset 4. The first block links back to the head, so zero is wrong
            // even there.
            const std::uint32_t back = link_word_get(user + 4);
            if (back == 0) {
                last = finding(MEM_FREE_LIST_BROKEN, user, MEM_LIST_BACK_NULL);
                break;
            }
            const char* back_node = link_to_address(base, back);
            // The head lies in the pool record, not in a block, so it is accepted by comparing
            // addresses and is exempt from the heap lookup.
            if (back_node != head_node && !heap_address(back_node)) {
                last = finding(MEM_FREE_LIST_BROKEN, user, MEM_LIST_BACK_FOREIGN);
                break;
            }
            // The forward link is the first word of a block and also of a head, so one read serves
            // both. Whatever the back link names must point forward to this very block.
            if (link_word_get(back_node) != link) {
                last = finding(MEM_FREE_LIST_BROKEN, user, MEM_LIST_BACK_MISMATCH);
                break;
            }
            link = link_word_get(user);
        }
    }
    return last;
}

// Verifies every block of one pool, counting those in use into *in_use; 0 or the last code.
// A chunk whose blocks cannot be stepped through any further is left at the first bad block.
static std::int32_t blocks_check(const pool_record& pool, std::int64_t* in_use) {
    std::int32_t last = 0;
    sys_chunk_cursor cursor;
    // A pool for which no chunk walk can be started counts as clean of findings and adds nothing
    // to the count.
    if (!sys_pool_chunks_begin(pool.system_pool, &cursor)) return 0;
    char* chunk = nullptr;
    std::int64_t size = 0;
    while (sys_pool_chunks_next(&cursor, &chunk, &size)) {
        const char* closing = chunk_closing_guard(chunk, size);
        // The first word in front of the user address is where the next block would begin, so the
        // loop ends once that position reaches the closing guard.
        for (const char* user = chunk_first_user(chunk); user - 4 < closing;) {
            const std::int32_t code =
                mem_block_verify(user, MEM_VERIFY_FREE_OK | MEM_VERIFY_IN_USE_OK);
            if (code != 0) {
                last = code;
                break;
            }
            const std::int32_t header = header_of(user);
            // The counter is added to and not reset, which lets the caller gather several pools in
            // one total.
            if (header < 0) ++*in_use;
            user += block_size_from_header(header);
        }
    }
    return last;
}

// All free lists are checked first, then every pool's blocks, and last the counts. Each finding is
// raised as it is met and the check goes on, so the result is only the latest code; 0 means that
// nothing was raised.
std::int32_t mem_check_all() {
    if (const std::int32_t code = mem_init_code(); code != 0) {
        mem_error_early(code);
        return code;
    }
    std::int32_t last = 0;
    for (std::int32_t k = mem_pool_next(-2); k != -2; k = mem_pool_next(k)) {
        const std::int32_t code = lists_check(*mem_pool_record_get(k, nullptr, nullptr, nullptr));
        if (code != 0) last = code;
    }
    std::int64_t default_in_use = 0;
    std::int64_t other_in_use = 0;
    std::int64_t other_expected = 0;
    for (std::int32_t k = mem_pool_next(-2); k != -2; k = mem_pool_next(k)) {
        const pool_record& pool = *mem_pool_record_get(k, nullptr, nullptr, nullptr);
        // Pool 0 is the default pool and has its own counter; the other pools share one.
        const std::int32_t code = blocks_check(pool, k == 0 ? &default_in_use : &other_in_use);
        if (code != 0) last = code;
        if (k != 0) other_expected += pool.allocations - pool.frees;
    }
    const pool_record& default_pool = *mem_pool_record_get(0, nullptr, nullptr, nullptr);
    // With 10 allocations, 7 frees and 2 blocks found in use the difference is 1. A chunk left
    // early in blocks_check leaves its remaining blocks uncounted, so damage there can show up
    // here as well.
    const std::int64_t default_difference =
        default_pool.allocations - default_pool.frees - default_in_use;
    if (default_difference != 0) last = finding(MEM_DEFAULT_COUNT, nullptr, default_difference);
    if (other_expected != other_in_use)
        last = finding(MEM_POOL_COUNT, nullptr, other_expected - other_in_use);
    return last;
}

// ---- Walks ------------------------------------------------------------------------------------

bool mem_iter_init(mem_iterator* iterator, std::int32_t selector, std::int32_t state,
                   std::int32_t pool) {
    if (const std::int32_t code = mem_init_code(); code != 0) {
        mem_error_early(code);
        return false;
    }
    // The selector matters only when the walk covers every pool. For a single pool it is not
    // examined.
    if (pool == MEM_EVERY_POOL) {
        if (selector != MEM_WALK_OTHER_POOLS && selector != MEM_WALK_DEFAULT_POOL &&
            selector != MEM_WALK_ALL_POOLS) {
            mem_error(MEM_BAD_SELECTOR, nullptr, selector);
            return false;
        }
    } else if (mem_pool_record_get(pool, nullptr, nullptr, nullptr) == nullptr) {
        return false;  // 920 raised
    }
    // The state is a bit mask in which in use and free combine to both, so a range test is enough.
    if (state < MEM_WALK_IN_USE || state > MEM_WALK_BOTH) {
        mem_error(MEM_BAD_WALK_STATE, nullptr, state);
        return false;
    }
    *iterator = mem_iterator{selector, state, pool, -2, {-1, nullptr}, nullptr, nullptr};
    // The iterator now stands before the first pool, with no chunk and no block; the first call of
    // mem_iter_next picks the pool.
    return true;
}

// The pool the walk goes on with after `pool` (-2 starts), or -2 when there is none.
static std::int32_t walk_next_pool(const mem_iterator& iterator, std::int32_t pool) {
    // A single-pool walk yields its pool once, at the start, and then reports the end.
    if (iterator.only_pool != MEM_EVERY_POOL) return pool == -2 ? iterator.only_pool : -2;
    for (std::int32_t k = mem_pool_next(pool); k != -2; k = mem_pool_next(k)) {
        if (iterator.selector == MEM_WALK_ALL_POOLS) return k;
        // Both sides are truth values: the default selector accepts only k equal to 0, and the
        // remaining selector accepts only the others.
        if ((iterator.selector == MEM_WALK_DEFAULT_POOL) == (k == 0)) return k;
    }
    return -2;
}

// Each turn of the loop tries the innermost level first: the next block, then the next chunk of
// the pool, then the next pool. The iterator keeps raw block addresses between calls, so the heap
// must not be changed while a walk is under way.
void* mem_iter_next(mem_iterator* iterator) {
    for (;;) {
        if (iterator->next_block != nullptr) {
            char* user = iterator->next_block;
            const std::int32_t header = header_of(user);
            const std::int64_t a = header == 0 ? 0 : block_size_from_header(header);
            // A block that does not end inside its chunk ends the walk of that chunk.
            char* next = user + a;
            // The following block is noted before this one is returned or skipped, so every path
            // below can simply go on. A zero header gives no step and leaves the chunk.
            iterator->next_block = header != 0 && next - 4 < iterator->chunk_end ? next : nullptr;
            // A block ending exactly at the closing guard is still delivered, though nothing
            // follows it. One reaching beyond the guard is dropped.
            if (header == 0 || user + a - 4 > iterator->chunk_end) continue;
            const std::int32_t wanted = header < 0 ? MEM_WALK_IN_USE : MEM_WALK_FREE;
            if ((iterator->state & wanted) != 0) return user;
            continue;
        }
        if (iterator->pool >= 0) {
            char* chunk = nullptr;
            std::int64_t size = 0;
            if (sys_pool_chunks_next(&iterator->chunks, &chunk, &size)) {
                iterator->next_block = chunk_first_user(chunk);
                iterator->chunk_end = chunk_closing_guard(chunk, size);
                continue;
            }
        }
        // The value -3 marks a finished walk, so further calls keep returning null and do not
        // start again from the first pool.
        if (iterator->pool == -3) return nullptr;
        const std::int32_t pool = walk_next_pool(*iterator, iterator->pool);
        if (pool == -2) {
            iterator->pool = -3;  // done
            return nullptr;
        }
        iterator->pool = pool;
        // Chunk lists are kept by system handle, so the pool index is translated first.
        sys_pool_chunks_begin(mem_pool_handle(pool), &iterator->chunks);
    }
}

// ---- Histograms ---------------------------------------------------------------------------------

static std::int32_t chain_extra_of(std::int32_t pool) {
    const pool_record* record = mem_pool_record_get(pool, nullptr, nullptr, nullptr);
    return record != nullptr ? record->chain_extra : 0;
}

bool mem_size_histogram(std::int32_t pool, std::int32_t buckets, const std::int64_t* bounds,
                        std::int64_t* counts, std::int64_t* largest, std::int32_t selector,
                        std::int32_t state) {
    mem_iterator iterator;
    // When the walk is refused, counts and largest are left as the caller had them.
    if (!mem_iter_init(&iterator, selector, state, pool)) return false;
    std::fill_n(counts, buckets, 0);
    *largest = 0;
    while (const char* user = static_cast<const char*>(mem_iter_next(&iterator))) {
        const std::int32_t header = header_of(user);
        const std::int64_t size =
            header < 0 ? -std::int64_t{header} - chain_extra_of(iterator.pool) : header;
        *largest = std::max(*largest, size);
        // The bounds must ascend. The search finds the first bound above the size and steps back
        // one: on the fine scale 13 stops at 16, index 4, and goes to bucket 3, which covers 12 to
        // 15. Sizes past the last bound go to the last bucket.
        const std::int64_t bucket = std::upper_bound(bounds, bounds + buckets, size) - bounds - 1;
        // A size below the first bound gives -1 and is not counted, though it still takes part in
        // largest.
        if (bucket >= 0) ++counts[bucket];
    }
    return true;
}

bool mem_size_histogram_all(std::int32_t buckets, const std::int64_t* bounds, std::int64_t* counts,
                            std::int64_t* largest, std::int32_t selector, std::int32_t state) {
    return mem_size_histogram(MEM_EVERY_POOL, buckets, bounds, counts, largest, selector, state);
}

bool mem_size_histogram_pool(std::int32_t pool, std::int32_t buckets, const std::int64_t* bounds,
                             std::int64_t* counts, std::int64_t* largest, std::int32_t state) {
    // The selector passed here has an effect only if the caller gives MEM_EVERY_POOL as the pool.
    return mem_size_histogram(pool, buckets, bounds, counts, largest, MEM_WALK_ALL_POOLS, state);
}

static const char* state_text(std::int32_t state) {
    switch (state) {
        case MEM_WALK_IN_USE:
            return "in use";
        case MEM_WALK_FREE:
            return "free";
        default:
            return "all";
    }
}

void mem_histogram_write(FILE* stream, mem_print_fn print, const char* title, std::int32_t state,
                         std::int32_t buckets, const std::int64_t* bounds,
                         const std::int64_t* counts, std::int64_t largest) {
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < buckets; ++k) total += counts[k];
    print(stream, "%s, blocks %s: %lld\n", title, state_text(state), static_cast<long long>(total));
    if (total == 0 || buckets <= 0) return;
    // Rows after the bucket that holds the largest block would all be zero, so they are not
    // printed.
    const std::int64_t last = std::upper_bound(bounds, bounds + buckets, largest) - bounds - 1;
    // The last row is left out of the loop because its upper end cannot be taken from the next
    // bound, which may not exist.
    for (std::int64_t k = 0; k < last; ++k) {
        print(stream, "  %10lld to %10lld: %10lld\n", static_cast<long long>(bounds[k]),
              static_cast<long long>(bounds[k + 1] - 1), static_cast<long long>(counts[k]));
        if ((k + 1) % 4 == 0) print(stream, "  -----------------------------------\n");
    }
    // The final row ends at the largest size itself: with a largest block of 70 on the coarse
    // scale it reads 64 to 70.
    if (last >= 0)
        print(stream, "  %10lld to %10lld: %10lld\n", static_cast<long long>(bounds[last]),
              static_cast<long long>(largest), static_cast<long long>(counts[last]));
}

// Writes one histogram of the pool (or of the pools a selector picks) at one scale.
static void histogram_one(FILE* stream, mem_print_fn print, const char* title, std::int32_t pool,
                          std::int32_t selector, std::int32_t state, bool fine) {
    // Sized for the fine scale's 64 buckets; the coarse scale uses only the first 28.
    std::int64_t counts[MEM_FINE_BUCKETS];
    std::int64_t largest = 0;
    const std::int32_t buckets = fine ? MEM_FINE_BUCKETS : MEM_COARSE_BUCKETS;
    const std::int64_t* bounds = fine ? mem_fine_bounds : mem_coarse_bounds;
    if (!mem_size_histogram(pool, buckets, bounds, counts, &largest, selector, state)) return;
    mem_histogram_write(stream, print, title, state, buckets, bounds, counts, largest);
}

void mem_histograms_write(FILE* stream, mem_print_fn print, std::int32_t pool) {
    char title[160];
    if (pool == MEM_EVERY_POOL) {
        std::snprintf(title, sizeof title, "All pools");
    } else {
        const char* name = mem_pool_name(pool);
        if (name == nullptr) return;
        std::snprintf(title, sizeof title, "Pool %d %s", static_cast<int>(pool),
                      *name != '\0' ? name : "(no name)");
    }
    // Four tables result: blocks in use on the fine and the coarse scale, then free blocks on
    // both.
    for (const std::int32_t state : {MEM_WALK_IN_USE, MEM_WALK_FREE})
        for (const bool fine : {true, false})
            histogram_one(stream, print, title, pool, MEM_WALK_ALL_POOLS, state, fine);
}

// ---- Statistics -------------------------------------------------------------------------------

void mem_pool_stats(std::int32_t pool, mem_stat_group* figures) {
    *figures = {};
    const pool_record* record = mem_pool_record_get(pool, nullptr, nullptr, nullptr);
    // An unknown pool leaves all figures at zero, as set above.
    if (record == nullptr) return;
    sys_pool_figures system;
    sys_pool_info(record->system_pool, &system);
    *figures = mem_stat_group{record->requested,   record->block_bytes, system.bytes_held,
                              record->allocations, record->frees,       record->peak_requested,
                              system.peak_held};
}

static void group_add(mem_stat_group* sum, const mem_stat_group& figures) {
    sum->requested += figures.requested;
    sum->block_bytes += figures.block_bytes;
    sum->system_held += figures.system_held;
    sum->allocations += figures.allocations;
    sum->frees += figures.frees;
    // Peaks of separate pools are added although they may have occurred at different times. Peaks
    // of 100 and 50 give 150, which the group need not have reached at any one moment.
    sum->peak_requested += figures.peak_requested;
    sum->system_peak += figures.system_peak;
}

void mem_stats_all(mem_stats* stats) {
    *stats = {};
    // Without a working heap the figures stay zero and no error is raised here.
    if (mem_init_code() != 0) return;
    for (std::int32_t k = mem_pool_next(-2); k != -2; k = mem_pool_next(k)) {
        mem_stat_group figures;
        mem_pool_stats(k, &figures);
        group_add(k == 0 ? &stats->default_pool : &stats->other_pools, figures);
    }
}

static void figures_line(FILE* stream, mem_print_fn print, const char* title,
                         const mem_stat_group& figures) {
    // Titles are padded or cut to 28 characters, and the column widths must stay equal to those of
    // the heading in mem_stats_write.
    print(stream, "%-28.28s %12lld %12lld %12lld %10lld %10lld %12lld %12lld\n", title,
          static_cast<long long>(figures.requested), static_cast<long long>(figures.block_bytes),
          static_cast<long long>(figures.system_held), static_cast<long long>(figures.allocations),
          static_cast<long long>(figures.frees), static_cast<long long>(figures.peak_requested),
          static_cast<long long>(figures.system_peak));
}

void mem_stats_write(FILE* stream, mem_print_fn print) {
    // Tested here as well, because mem_stats_all would only deliver zeros and the report could not
    // tell an unused heap from one not set up.
    if (mem_init_code() != 0) {
        print(stream, "Heap statistics: the heap is not set up.\n");
        return;
    }
    mem_stats stats;
    mem_stats_all(&stats);
    print(stream, "Heap statistics\n%-28s %12s %12s %12s %10s %10s %12s %12s\n", "", "requested",
          "in blocks", "held", "allocated", "freed", "peak", "peak held");
    figures_line(stream, print, "Other pools", stats.other_pools);
    figures_line(stream, print, "Default pool", stats.default_pool);
    for (std::int32_t k = mem_pool_next(-2); k != -2; k = mem_pool_next(k)) {
        mem_stat_group figures;
        mem_pool_stats(k, &figures);
        const char* name = mem_pool_name(k);
        char title[64];
        std::snprintf(title, sizeof title, "%3d %s", static_cast<int>(k),
                      name != nullptr && *name != '\0' ? name : "(no name)");
        figures_line(stream, print, title, figures);
    }
    // The two groups are told apart by the selector, since MEM_EVERY_POOL is passed as the pool
    // for both.
    for (const std::int32_t selector : {MEM_WALK_OTHER_POOLS, MEM_WALK_DEFAULT_POOL}) {
        const char* title = selector == MEM_WALK_OTHER_POOLS ? "Other pools" : "Default pool";
        for (const std::int32_t state : {MEM_WALK_IN_USE, MEM_WALK_FREE})
            for (const bool fine : {true, false})
                histogram_one(stream, print, title, MEM_EVERY_POOL, selector, state, fine);
    }
}

void mem_stats_to_stdout() {
    mem_stats_write(stdout, std::fprintf);
}

void mem_stats_print() {
    mem_stats stats;
    // If the heap is not set up, this leaves zeros, and the line is printed with them.
    mem_stats_all(&stats);
    std::printf("Heap: %lld bytes requested in other pools, %lld in the default pool\n",
                static_cast<long long>(stats.other_pools.requested),
                static_cast<long long>(stats.default_pool.requested));
}

void mem_site_report() {
    std::printf("Allocation sites\n");
    for (std::int32_t k = 0; k < heapcheck_state.site_count; ++k) {
        const site_entry& site = heapcheck_state.sites[k];
        std::printf("  %s:%d %lld blocks %lld bytes\n", site.file, static_cast<int>(site.line),
                    static_cast<long long>(site.blocks), static_cast<long long>(site.bytes));
    }
    std::printf("End of allocation sites\n");
}

void mem_site_table_clear() {
    // Entries and count are reset together, so no count can outlive its entries. The file names
    // are plain pointers and are not released.
    heapcheck_state = {};
}
