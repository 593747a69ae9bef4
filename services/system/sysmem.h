// The system memory layer under the pooled heap (runtime/heap.h): whole allocations and named
// pools of chunks, all committed out of one stretch of address space reserved at start-up, so
// that a heap block can name any other heap address in a 32-bit word (its distance from the
// start of the stretch in units of 8 bytes). The layer also answers which pool and which chunk
// hold an address, walks a pool's chunks in address order and can be told to fail the n-th
// request that follows, so that every out-of-memory path of its callers can be exercised.
#pragma once

#include <cstdint>
#include <cstdio>

// Status words of the layer: 0 on success.
constexpr std::int32_t SYS_MEMORY_OK = 0;
constexpr std::int32_t SYS_MEMORY_EXHAUSTED = 1;  // no address space or no commit left
constexpr std::int32_t SYS_MEMORY_BAD_POOL = 2;   // handle of no live pool
constexpr std::int32_t SYS_MEMORY_BAD_SIZE = 3;   // size 0, negative or beyond the stretch
constexpr std::int32_t SYS_MEMORY_NOT_READY = 4;  // sys_memory_init not run or failed

// Every address handed out is a multiple of this.
constexpr std::int64_t SYS_MEMORY_ALIGNMENT = 4096;

// A print routine of the C library's form (std::fprintf fits).
using sys_print_fn = int (*)(FILE* stream, const char* format, ...);

// What sys_pool_of_address tells about the allocation that holds an address.
struct sys_region_record {
    std::int32_t region;  // id of the allocation (a pool chunk or a whole allocation), from 1
    std::int32_t pool;    // handle of its pool, -1 for a whole allocation
    char* base;           // its first byte
    std::int64_t size;    // its size in bytes as asked for (rounded up to 8)
};

// Figures of one pool (sys_pool_info).
struct sys_pool_figures {
    std::int64_t chunks;         // chunks held now
    std::int64_t largest_chunk;  // bytes of the largest chunk held now
    std::int64_t bytes_held;     // bytes of all chunks held now
    std::int64_t peak_held;      // the most bytes held at any time
};

// A walk over one pool's chunks in address order. Chunks given back during the walk are
// skipped; the cursor only remembers the last chunk returned.
struct sys_chunk_cursor {
    std::int32_t pool;      // handle of the pool walked
    const char* last_base;  // base of the chunk last returned, null before the first
};

// Reserves the address space; once. False when nothing could be reserved.
[[nodiscard]] bool sys_memory_init();

// Whole allocations that belong to no pool. A failure gives null and a status other than 0.
void* sys_memory_get(std::int64_t size, std::int32_t* status);
// Gives back a whole allocation or a single pool chunk, known by its base. Other addresses are
// ignored.
void sys_memory_release(void* block);

// Pools: a handle from 0 on, or -1 when no pool could be made. The name is copied.
[[nodiscard]] std::int32_t sys_pool_create(const char* name);
// Gives back every chunk of the pool; flag 1 also ends the pool (its handle becomes free).
void sys_pool_destroy(std::int32_t handle, std::int32_t flag);
// A chunk of exactly size bytes (rounded up to 8).
void* sys_pool_alloc(std::int32_t handle, std::int64_t size, std::int32_t* status);
// A chunk of at least minimum bytes; the layer picks the size (growing with the pool) and
// stores it in *size.
void* sys_pool_alloc_min(std::int32_t handle, std::int64_t minimum, std::int64_t* size,
                         std::int32_t* status);
// The pool's figures; zeros for a handle of no live pool.
void sys_pool_info(std::int32_t handle, sys_pool_figures* figures);
// The handle of the pool whose chunk holds the address, or -1 (also for the bytes of a whole
// allocation, which belong to no pool). The record, when given, is filled whenever the address
// lies in any allocation of the layer, and has region 0 otherwise.
std::int32_t sys_pool_of_address(const void* address, sys_region_record* region);
// Chunk walk: begin, then next until it answers false.
bool sys_pool_chunks_begin(std::int32_t handle, sys_chunk_cursor* cursor);
bool sys_pool_chunks_next(sys_chunk_cursor* cursor, char** base, std::int64_t* size);
// Whether a chunk that its user has emptied is kept for later use (true unless set otherwise).
bool sys_pool_keeps_chunks(std::int32_t handle);
void sys_pool_keeps_chunks_set(std::int32_t handle, bool keep);
// The pool's name; null for a handle of no live pool.
const char* sys_pool_name(std::int32_t handle);

// Lines about the reserved stretch, the committed bytes and every live pool.
void sys_memory_report(FILE* stream, sys_print_fn print);

// The reserved stretch: every address of the layer lies in [base, base + size).
char* sys_region_base();
std::int64_t sys_region_size();

#ifdef MDDXF_TEST_HOOKS
// Fault injection for tests of out-of-memory paths: the n-th request from now (1 = the next) of
// sys_memory_get, sys_pool_create, sys_pool_alloc or sys_pool_alloc_min fails as if the system
// had no memory left; 0 disarms. sys_memory_fault_armed tells whether the failure is still to come.
void sys_memory_fault_arm(std::int32_t nth_request);
bool sys_memory_fault_armed();
#endif
