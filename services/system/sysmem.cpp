// The system memory layer: one stretch of address space reserved without access at start-up,
// committed page by page as whole allocations and pool chunks are asked for and made
// inaccessible again when they are given back. A table with one word per page of the used part
// of the stretch names the allocation that owns the page, so that finding the pool of an address
// costs two array reads. Its caller, the pooled heap, lives in runtime/heap.cpp.
#include "services/system/sysmem.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/sysinfo.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// One allocation of the layer: a pool chunk or a whole allocation.
struct Allocation {
    char* base = nullptr;    // first byte, a multiple of the page size
    std::int64_t size = 0;   // bytes asked for, rounded up to 8
    std::int64_t span = 0;   // bytes of address space taken, whole pages
    std::int32_t pool = -1;  // owning pool handle, -1 for a whole allocation
    bool live = false;       // false once given back (the id may be reused)
};

// One pool: its name, its chunks in address order and its figures.
struct Pool {
    std::string name;
    std::vector<std::int32_t> chunks;  // allocation ids, ordered by base address
    std::int64_t bytes_held = 0;
    std::int64_t peak_held = 0;
    bool live = false;
    bool keeps_chunks = true;
};

// A run of free address space inside the used part of the stretch.
struct FreeRange {
    std::int64_t offset;  // from the start of the stretch
    std::int64_t span;
};

struct SysMemState {
    char* base = nullptr;                   // start of the reserved stretch, null before init
    std::int64_t reserved = 0;              // bytes reserved
    std::int64_t page = 4096;               // commit unit, a power of two
    int page_shift = 12;                    // log2 of page
    std::int64_t top = 0;                   // offset below which address space has been used
    std::int64_t committed = 0;             // bytes committed now
    std::int64_t peak_committed = 0;        // the most bytes committed at any time
    std::vector<std::uint32_t> page_owner;  // allocation id per page below top, 0 for none
    std::vector<Allocation> allocations;    // by id; id 0 is never used
    std::vector<std::int32_t> free_ids;     // ids of allocations given back, for reuse
    std::vector<FreeRange> free_ranges;     // below top, ordered by offset, never adjacent
    std::vector<Pool> pools;                // by handle
#ifdef MDDXF_TEST_HOOKS
    std::int32_t fault_countdown = 0;       // > 0: that request from now fails
#endif
    bool init_tried = false;
};
}  // namespace

static constinit SysMemState sys_state;

// Links of the heap are 32-bit counts of 8-byte units from the base, so the stretch stays
// within 32 GiB; smaller stretches are tried when the system refuses a large reservation.
static constexpr std::int64_t LARGEST_STRETCH = std::int64_t{1} << 35;
static constexpr std::int64_t SMALLEST_STRETCH = std::int64_t{1} << 26;
// The first chunk that sys_pool_alloc_min hands out, doubled with every chunk the pool holds
// up to 64 times this.
static constexpr std::int64_t FIRST_CHUNK = 64 * 1024;

bool sys_memory_init() {
    if (sys_state.init_tried) return sys_state.base != nullptr;
#ifdef MDDXF_TEST_HOOKS
    const std::int32_t armed_failure = sys_state.fault_countdown;
#endif
    sys_state = {};
#ifdef MDDXF_TEST_HOOKS
    sys_state.fault_countdown = armed_failure;
#endif
    sys_state.init_tried = true;
    const std::int64_t page = plat_page_size();
    while (sys_state.page < page) {
        sys_state.page *= 2;
        ++sys_state.page_shift;
    }
    for (std::int64_t size = LARGEST_STRETCH; size >= SMALLEST_STRETCH; size /= 2) {
        void* at = mmap(nullptr, static_cast<std::size_t>(size), PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED) continue;
        sys_state.base = static_cast<char*>(at);
        sys_state.reserved = size;
        break;
    }
    if (sys_state.base == nullptr) return false;
    // The first page is never handed out: a link of 0 means "none".
    sys_state.top = sys_state.page;
#if defined(__SANITIZE_ADDRESS__)
    // Blocks of the heap may hold the only pointer to memory of the C library's heap; the leak
    // checker must look into the committed parts of the stretch (it skips the inaccessible ones).
    __lsan_register_root_region(sys_state.base, static_cast<std::size_t>(sys_state.reserved));
#endif
    return true;
}

char* sys_region_base() {
    return sys_state.base;
}
std::int64_t sys_region_size() {
    return sys_state.reserved;
}

#ifdef MDDXF_TEST_HOOKS
void sys_memory_fault_arm(std::int32_t nth_request) {
    sys_state.fault_countdown = nth_request > 0 ? nth_request : 0;
}
bool sys_memory_fault_armed() {
    return sys_state.fault_countdown > 0;
}
#endif

// Counts one request against an armed failure; true when this request is to fail.
static bool fault_now() {
#ifdef MDDXF_TEST_HOOKS
    if (sys_state.fault_countdown <= 0) return false;
    return --sys_state.fault_countdown == 0;
#else
    return false;
#endif
}

static std::int64_t round_up(std::int64_t value, std::int64_t unit) {
    return (value + unit - 1) / unit * unit;
}

// Takes span bytes of address space (a multiple of the page): the first free range that is
// large enough, else the space above top. -1 when the stretch is full.
static std::int64_t range_take(std::int64_t span) {
    auto& ranges = sys_state.free_ranges;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].span < span) continue;
        const std::int64_t offset = ranges[i].offset;
        ranges[i].offset += span;
        ranges[i].span -= span;
        if (ranges[i].span == 0) ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
        return offset;
    }
    if (span > sys_state.reserved - sys_state.top) return -1;
    const std::int64_t offset = sys_state.top;
    sys_state.page_owner.resize(static_cast<std::size_t>((offset + span) / sys_state.page), 0);
    sys_state.top += span;
    return offset;
}

// Gives address space back, merging it with its free neighbours and lowering top when it
// reaches it.
static void range_give(std::int64_t offset, std::int64_t span) {
    auto& ranges = sys_state.free_ranges;
    auto at = std::lower_bound(ranges.begin(), ranges.end(), offset,
                               [](const FreeRange& r, std::int64_t o) { return r.offset < o; });
    at = ranges.insert(at, FreeRange{offset, span});
    if (at + 1 != ranges.end() && at->offset + at->span == (at + 1)->offset) {
        at->span += (at + 1)->span;
        ranges.erase(at + 1);
    }
    if (at != ranges.begin() && (at - 1)->offset + (at - 1)->span == at->offset) {
        (at - 1)->span += at->span;
        at = ranges.erase(at) - 1;
    }
    if (at->offset + at->span == sys_state.top) {
        sys_state.top = at->offset;
        ranges.erase(at);
        sys_state.page_owner.resize(static_cast<std::size_t>(sys_state.top / sys_state.page));
    }
}

static void pages_mark(std::int64_t offset, std::int64_t span, std::uint32_t id) {
    const auto first = static_cast<std::size_t>(offset / sys_state.page);
    const auto count = static_cast<std::size_t>(span / sys_state.page);
    std::fill_n(sys_state.page_owner.begin() + static_cast<std::ptrdiff_t>(first), count, id);
}

// Commits a new allocation of size bytes for the pool (-1: a whole allocation); its id, or 0
// with the status set.
static std::int32_t allocation_make(std::int64_t size, std::int32_t pool, std::int32_t* status) {
    if (sys_state.base == nullptr) {
        *status = SYS_MEMORY_NOT_READY;
        return 0;
    }
    if (size <= 0 || size > sys_state.reserved) {
        *status = SYS_MEMORY_BAD_SIZE;
        return 0;
    }
    const std::int64_t span = round_up(size, sys_state.page);
    try {
        // Room for the bookkeeping first, so that nothing below can fail half-way.
        sys_state.allocations.reserve(sys_state.allocations.size() + 2);
        sys_state.free_ranges.reserve(sys_state.free_ranges.size() + 2);
        const std::int64_t offset = range_take(span);
        if (offset < 0) {
            *status = SYS_MEMORY_EXHAUSTED;
            return 0;
        }
        char* at = sys_state.base + offset;
#if defined(__SANITIZE_ADDRESS__)
        // A user of earlier memory at these addresses may have marked it unaddressable.
        ASAN_UNPOISON_MEMORY_REGION(at, static_cast<std::size_t>(span));
#endif
        if (mprotect(at, static_cast<std::size_t>(span), PROT_READ | PROT_WRITE) != 0) {
            range_give(offset, span);
            *status = SYS_MEMORY_EXHAUSTED;
            return 0;
        }
        if (sys_state.allocations.empty()) sys_state.allocations.emplace_back();  // id 0
        std::int32_t id;
        if (!sys_state.free_ids.empty()) {
            id = sys_state.free_ids.back();
            sys_state.free_ids.pop_back();
        } else {
            id = static_cast<std::int32_t>(sys_state.allocations.size());
            sys_state.allocations.emplace_back();
        }
        sys_state.allocations[static_cast<std::size_t>(id)] =
            Allocation{at, round_up(size, 8), span, pool, true};
        pages_mark(offset, span, static_cast<std::uint32_t>(id));
        sys_state.committed += span;
        sys_state.peak_committed = std::max(sys_state.peak_committed, sys_state.committed);
        *status = SYS_MEMORY_OK;
        return id;
    } catch (const std::bad_alloc&) {
        *status = SYS_MEMORY_EXHAUSTED;
        return 0;
    }
}

// Gives the memory of whole pages back to the system and makes them inaccessible: a fresh
// inaccessible mapping over them, or, when the system refuses that mapping (it may have no room
// for another one), emptying and shutting the pages in place. False when neither could be done.
static bool pages_decommit(char* base, std::int64_t span) {
    const auto bytes = static_cast<std::size_t>(span);
    if (mmap(base, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1,
             0) == base)
        return true;
    return madvise(base, bytes, MADV_DONTNEED) == 0 && mprotect(base, bytes, PROT_NONE) == 0;
}

// Decommits an allocation and forgets it (the caller has taken it out of its pool). Pages the
// system would not take back stay counted as committed and their addresses are never handed
// out again, so that no later allocation finds them holding old data.
static void allocation_drop(std::int32_t id) {
    Allocation& a = sys_state.allocations[static_cast<std::size_t>(id)];
    const bool given_back = pages_decommit(a.base, a.span);
    const std::int64_t offset = a.base - sys_state.base;
    pages_mark(offset, a.span, 0);
    if (given_back) sys_state.committed -= a.span;
    a.live = false;
    try {
        sys_state.free_ids.push_back(id);
    } catch (const std::bad_alloc&) {
        // The id is simply not reused.
    }
    if (given_back) range_give(offset, a.span);
}

// The allocation that holds the address, or 0.
static std::int32_t allocation_at(const void* address) {
    const char* p = static_cast<const char*>(address);
    if (sys_state.base == nullptr || p < sys_state.base) return 0;
    const std::int64_t offset = p - sys_state.base;
    if (offset >= sys_state.top) return 0;
    const std::uint32_t id =
        sys_state.page_owner[static_cast<std::size_t>(offset >> sys_state.page_shift)];
    if (id == 0) return 0;
    const Allocation& a = sys_state.allocations[id];
    // Bytes of the last page beyond the size asked for belong to nobody.
    return p < a.base + a.size ? static_cast<std::int32_t>(id) : 0;
}

void* sys_memory_get(std::int64_t size, std::int32_t* status) {
    std::int32_t ignored;
    if (status == nullptr) status = &ignored;
    if (fault_now()) {
        *status = SYS_MEMORY_EXHAUSTED;
        return nullptr;
    }
    const std::int32_t id = allocation_make(size, -1, status);
    return id == 0 ? nullptr : sys_state.allocations[static_cast<std::size_t>(id)].base;
}

static Pool* live_pool(std::int32_t handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= sys_state.pools.size()) return nullptr;
    Pool& pool = sys_state.pools[static_cast<std::size_t>(handle)];
    return pool.live ? &pool : nullptr;
}

// Takes a chunk out of its pool's list and figures.
static void chunk_unlist(std::int32_t id) {
    const Allocation& a = sys_state.allocations[static_cast<std::size_t>(id)];
    Pool* pool = live_pool(a.pool);
    if (pool == nullptr) return;
    auto& chunks = pool->chunks;
    chunks.erase(std::remove(chunks.begin(), chunks.end(), id), chunks.end());
    pool->bytes_held -= a.size;
}

void sys_memory_release(void* block) {
    const std::int32_t id = allocation_at(block);
    if (id == 0 || sys_state.allocations[static_cast<std::size_t>(id)].base != block) return;
    chunk_unlist(id);
    allocation_drop(id);
}

std::int32_t sys_pool_create(const char* name) {
    if (sys_state.base == nullptr || fault_now()) return -1;
    try {
        std::size_t handle = 0;
        while (handle < sys_state.pools.size() && sys_state.pools[handle].live) ++handle;
        if (handle == sys_state.pools.size()) sys_state.pools.emplace_back();
        Pool& pool = sys_state.pools[handle];
        pool = Pool{};
        pool.name = name != nullptr ? name : "";
        pool.live = true;
        return static_cast<std::int32_t>(handle);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void sys_pool_destroy(std::int32_t handle, std::int32_t flag) {
    Pool* pool = live_pool(handle);
    if (pool == nullptr) return;
    for (const std::int32_t id : pool->chunks) allocation_drop(id);
    pool->chunks.clear();
    pool->bytes_held = 0;
    if (flag == 1) *pool = Pool{};
}

// Makes a chunk of size bytes for the pool and files it in address order.
static void* chunk_make(std::int32_t handle, std::int64_t size, std::int32_t* status) {
    Pool* pool = live_pool(handle);
    if (pool == nullptr) {
        *status = SYS_MEMORY_BAD_POOL;
        return nullptr;
    }
    try {
        pool->chunks.reserve(pool->chunks.size() + 1);
    } catch (const std::bad_alloc&) {
        *status = SYS_MEMORY_EXHAUSTED;
        return nullptr;
    }
    const std::int32_t id = allocation_make(size, handle, status);
    if (id == 0) return nullptr;
    const Allocation& a = sys_state.allocations[static_cast<std::size_t>(id)];
    auto at = std::lower_bound(
        pool->chunks.begin(), pool->chunks.end(), a.base, [](std::int32_t other, const char* base) {
            return sys_state.allocations[static_cast<std::size_t>(other)].base < base;
        });
    pool->chunks.insert(at, id);
    pool->bytes_held += a.size;
    pool->peak_held = std::max(pool->peak_held, pool->bytes_held);
    return a.base;
}

void* sys_pool_alloc(std::int32_t handle, std::int64_t size, std::int32_t* status) {
    std::int32_t ignored;
    if (status == nullptr) status = &ignored;
    if (fault_now()) {
        *status = SYS_MEMORY_EXHAUSTED;
        return nullptr;
    }
    return chunk_make(handle, size, status);
}

void* sys_pool_alloc_min(std::int32_t handle, std::int64_t minimum, std::int64_t* size,
                         std::int32_t* status) {
    std::int32_t ignored;
    if (status == nullptr) status = &ignored;
    if (fault_now()) {
        *status = SYS_MEMORY_EXHAUSTED;
        return nullptr;
    }
    const Pool* pool = live_pool(handle);
    if (pool == nullptr) {
        *status = SYS_MEMORY_BAD_POOL;
        return nullptr;
    }
    if (minimum <= 0 || minimum > sys_state.reserved) {
        *status = SYS_MEMORY_BAD_SIZE;
        return nullptr;
    }
    const auto doublings = static_cast<int>(std::min<std::size_t>(pool->chunks.size(), 6));
    const std::int64_t chosen =
        std::max(round_up(minimum, sys_state.page), FIRST_CHUNK << doublings);
    void* chunk = chunk_make(handle, chosen, status);
    if (chunk != nullptr && size != nullptr) *size = chosen;
    return chunk;
}

void sys_pool_info(std::int32_t handle, sys_pool_figures* figures) {
    *figures = {};
    const Pool* pool = live_pool(handle);
    if (pool == nullptr) return;
    figures->chunks = static_cast<std::int64_t>(pool->chunks.size());
    for (const std::int32_t id : pool->chunks)
        figures->largest_chunk = std::max(figures->largest_chunk,
                                          sys_state.allocations[static_cast<std::size_t>(id)].size);
    figures->bytes_held = pool->bytes_held;
    figures->peak_held = pool->peak_held;
}

std::int32_t sys_pool_of_address(const void* address, sys_region_record* region) {
    const std::int32_t id = allocation_at(address);
    if (id == 0) {
        if (region != nullptr) *region = sys_region_record{0, -1, nullptr, 0};
        return -1;
    }
    const Allocation& a = sys_state.allocations[static_cast<std::size_t>(id)];
    if (region != nullptr) *region = sys_region_record{id, a.pool, a.base, a.size};
    return a.pool;
}

bool sys_pool_chunks_begin(std::int32_t handle, sys_chunk_cursor* cursor) {
    *cursor = sys_chunk_cursor{handle, nullptr};
    return live_pool(handle) != nullptr;
}

bool sys_pool_chunks_next(sys_chunk_cursor* cursor, char** base, std::int64_t* size) {
    const Pool* pool = live_pool(cursor->pool);
    if (pool == nullptr) return false;
    for (const std::int32_t id : pool->chunks) {
        const Allocation& a = sys_state.allocations[static_cast<std::size_t>(id)];
        if (cursor->last_base != nullptr && a.base <= cursor->last_base) continue;
        cursor->last_base = a.base;
        *base = a.base;
        *size = a.size;
        return true;
    }
    return false;
}

bool sys_pool_keeps_chunks(std::int32_t handle) {
    const Pool* pool = live_pool(handle);
    return pool != nullptr && pool->keeps_chunks;
}

void sys_pool_keeps_chunks_set(std::int32_t handle, bool keep) {
    Pool* pool = live_pool(handle);
    if (pool != nullptr) pool->keeps_chunks = keep;
}

const char* sys_pool_name(std::int32_t handle) {
    const Pool* pool = live_pool(handle);
    return pool != nullptr ? pool->name.c_str() : nullptr;
}

void sys_memory_report(FILE* stream, sys_print_fn print) {
    print(stream, "System memory: %lld bytes reserved, %lld committed (peak %lld), %lld used\n",
          static_cast<long long>(sys_state.reserved), static_cast<long long>(sys_state.committed),
          static_cast<long long>(sys_state.peak_committed), static_cast<long long>(sys_state.top));
    for (std::size_t handle = 0; handle < sys_state.pools.size(); ++handle) {
        const Pool& pool = sys_state.pools[handle];
        if (!pool.live) continue;
        print(stream, "  pool %d %-20s %6lld chunks %12lld bytes (peak %lld)%s\n",
              static_cast<int>(handle), pool.name.c_str(),
              static_cast<long long>(pool.chunks.size()), static_cast<long long>(pool.bytes_held),
              static_cast<long long>(pool.peak_held), pool.keeps_chunks ? "" : ", gives back");
    }
}
