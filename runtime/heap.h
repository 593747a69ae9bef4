// The pooled heap: numbered pools cut out of chunks of the system memory layer
// (services/system/sysmem.h) by a boundary-tag allocator with 33 exact size classes and one list
// of large blocks, the allocation chain of the default pool with its memory tags, and the error
// callback through which every misuse the heap finds is told (codes 901 to 924, facility 900).
// Checks, walks and statistics of the heap are in runtime/heapcheck.h.
//
// User addresses are multiples of 8: enough for doubles, 64-bit integers and pointers, but less
// than the 16 bytes that some C++ types (long double, over-aligned structs, SIMD types) ask for.
// Never place over-aligned C++ objects in blocks of this heap.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Codes ----------------------------------------------------------------------------------
constexpr std::int32_t MEM_FACILITY = 900;
constexpr std::int32_t MEM_NOT_A_BLOCK = 901;  // misaligned or outside every pool
constexpr std::int32_t MEM_NEGATIVE_SIZE = 902;
constexpr std::int32_t MEM_NO_MEMORY = 903;  // out of memory
constexpr std::int32_t MEM_FREED_TWICE = 904;
constexpr std::int32_t MEM_UNKNOWN_TAG = 905;
constexpr std::int32_t MEM_DAMAGED_BLOCK = 906;
constexpr std::int32_t MEM_NOT_IN_USE = 908;
constexpr std::int32_t MEM_BAD_SELECTOR = 909;
constexpr std::int32_t MEM_NOT_CHAINED = 910;  // not a default-pool block
constexpr std::int32_t MEM_BAD_WALK_STATE = 912;
constexpr std::int32_t MEM_HEADER_ZERO = 913;
constexpr std::int32_t MEM_BROKEN = 914;  // heap structure broken; value: where found
constexpr std::int32_t MEM_NOT_INITIALISED = 915;
constexpr std::int32_t MEM_INIT_FAILED = 916;
constexpr std::int32_t MEM_DEFAULT_COUNT = 917;
constexpr std::int32_t MEM_POOL_COUNT = 918;
constexpr std::int32_t MEM_FREE_LIST_BROKEN = 919;
constexpr std::int32_t MEM_BAD_POOL = 920;
constexpr std::int32_t MEM_POOL_REFUSED = 921;  // not for pool 0 (or 1)
constexpr std::int32_t MEM_OTHER_POOL = 922;    // resized block not of the pool named
constexpr std::int32_t MEM_BAD_OPTION = 923;

// The points of detection passed with MEM_BROKEN by the tag releases.
constexpr std::int64_t MEM_BROKEN_AT_TAG_RELEASE = 3786;
constexpr std::int64_t MEM_BROKEN_AT_RELEASE_ALL = 3827;

// Options: C (0), P (1), F (2) are kept for callers; S (3) switches the statistics.
constexpr std::int32_t MEM_OPTION_C = 0;
constexpr std::int32_t MEM_OPTION_P = 1;
constexpr std::int32_t MEM_OPTION_F = 2;
constexpr std::int32_t MEM_OPTION_STATISTICS = 3;

// The environment variable read by mem_options_from_env, e.g. "-S" or "C-P".
constexpr const char* MEM_OPTIONS_VARIABLE = "MDDXF_HEAP_OPTIONS";

// ---- Records --------------------------------------------------------------------------------
// A free-list head: the first block (as a link, 0 for none) and a word that is always 0, so that
// a head can stand as the node before the first block.
struct mem_list_head {
    std::uint32_t first;
    std::uint32_t zero;
};
constexpr std::int32_t MEM_LIST_HEADS = 34;  // size classes 0 to 32, then the large list
constexpr std::int32_t MEM_LARGE_LIST = 33;
constexpr std::int32_t MEM_SIZE_TALLY = 512;

// One pool. Byte sums and counts are 64-bit so that a long run cannot overflow them.
struct pool_record {
    mem_list_head* lists = nullptr;   // MEM_LIST_HEADS heads
    std::int32_t system_pool = -1;    // handle of the system pool (sys_pool_create)
    std::int32_t chain_extra = 0;     // bytes kept in every block for the chain links (pool 0: 8)
    std::int64_t peak_requested = 0;  // the most requested bytes in use at any time
    std::int64_t requested = 0;       // requested bytes in use, without the chain extra
    std::int64_t block_bytes = 0;     // bytes of the blocks in use
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int32_t index = 0;         // index in the pool table
    std::int64_t grow_initial = 0;  // grow increment the pool was made with (0: the system's)
    std::int64_t grow_current = 0;  // current grow increment, doubled as the pool grows
    std::int64_t kept_chunks = 0;   // chunks emptied and kept rather than given back
    std::uint8_t active = 0;
    std::uint8_t chained = 0;      // blocks are threaded into the allocation chain (pool 0)
    std::uint64_t class_mask = 0;  // bit k set while list k holds a block (search shortcut)
    // How many blocks of the large list have each free size, counted modulo MEM_SIZE_TALLY
    // multiples of 8, so that the exact-fit pass is skipped when no block of the free size asked
    // for can be in the list.
    std::uint32_t large_size_tally[MEM_SIZE_TALLY] = {};
    std::uint32_t scratch_link = 0;  // takes the back links written for no node
};

// ---- Set-up and errors ----------------------------------------------------------------------
// The error callback: code, block address (may be null), value. Its result is what mem_error
// returns; the standard callback mem_error_report never returns.
using mem_error_fn = std::int32_t (*)(std::int32_t code, const void* block, std::int64_t value);
// A print routine of the C library's form (std::fprintf fits).
using mem_print_fn = int (*)(FILE* stream, const char* format, ...);

bool mem_init(mem_error_fn callback);
void mem_messages_register();
mem_error_fn mem_error_callback_set(mem_error_fn callback);
std::int32_t mem_error(std::int32_t code, const void* block, std::int64_t value);
void mem_error_early(std::int32_t code);
std::int32_t mem_error_report(std::int32_t code, const void* block, std::int64_t value);
void mem_options_from_env();
std::int32_t mem_option_get(std::int32_t option);                      // -1 after 923
std::int32_t mem_option_set(std::int32_t option, std::int32_t value);  // the previous value
std::int32_t mem_flag_get();
void mem_flag_clear();

// ---- Allocation (sizes are byte counts; negative: 902 and null; 0: null) ---------------------
void* mem_alloc(std::int32_t n);
void* mem_alloc_pool1(std::int32_t n);
void* mem_alloc_in_pool(std::int32_t pool, std::int32_t n);
void* mem_alloc_aligned_in_pool(std::int32_t pool, std::int32_t alignment, std::int32_t n);
void* mem_calloc(std::int32_t n, std::int32_t m);
void* mem_calloc_pool1(std::int32_t n, std::int32_t m);
char* mem_strdup(const char* text);
char* mem_strdup_pool1(const char* text);
char* mem_strdup_in_pool(std::int32_t pool, const char* text);
char* mem_strndup(const char* text, std::int32_t n);
char* mem_strndup_pool1(const char* text, std::int32_t n);
char* mem_strcat(char* heap_text, const char* text);
void mem_free(void* block);
void* mem_realloc(void* block, std::int32_t n);
void* mem_realloc_pool1(void* block, std::int32_t n);
void* mem_realloc_in_pool(std::int32_t pool, void* block, std::int32_t n);
void* mem_realloc_zero(void* block, std::int32_t n, std::int32_t m);
void* mem_realloc_zero_pool1(void* block, std::int32_t n, std::int32_t m);
// 0: not possible in place, 1: done, 2: an error was raised.
[[nodiscard]] std::int32_t mem_resize_in_place(void* block, std::int32_t n, pool_record* pool);
// The user size (without the chain extra); 0 for null; -1 after 908 for a block not in use.
std::int32_t mem_block_size(const void* block);
// 0 for a default-pool block, 1 for a pool-1 block, 2 for a block of any other pool, -1 for
// null or a block not in use.
std::int32_t mem_block_kind(const void* block);
// The pool index of a block in use, -1 otherwise.
std::int32_t mem_block_pool(const void* block);
bool mem_in_default_pool(const void* address);

// ---- Pools ----------------------------------------------------------------------------------
[[nodiscard]] std::int32_t mem_pool_new(const char* name,
                                        std::int32_t grow_size);  // index, or -1 after 903
[[nodiscard]] std::int32_t mem_pool_free(std::int32_t pool);      // 0 or the code
[[nodiscard]] std::int32_t mem_pool_clear(std::int32_t pool);     // 0 or the code
std::int32_t mem_pool_next(std::int32_t pool);  // -2 starts; the next active index, -2 at the end
const char* mem_pool_name(std::int32_t pool);
std::int32_t mem_pool_handle(std::int32_t pool);
pool_record* mem_pool_record_get(std::int32_t pool, std::int32_t* record_size,
                                 mem_list_head** lists, std::int32_t* lists_size);
// Internal steps, public for the checks and for callers that manage pools closely.
[[nodiscard]] bool mem_pool_grow(std::int64_t free_size, pool_record* pool);
void mem_chunk_add(pool_record* pool, void* chunk, std::int64_t size);
void* mem_pool_alloc(std::int32_t n, pool_record* pool);
mem_list_head* mem_class_table_take();

// ---- Memory tags ----------------------------------------------------------------------------
[[nodiscard]] std::int32_t mem_tag_new();                     // the new id, or -1
[[nodiscard]] std::int32_t mem_tag_release(std::int32_t id);  // 0 or the code
[[nodiscard]] std::int32_t mem_tag_release_all();             // 0 or the code
[[nodiscard]] std::int32_t mem_move_to_tag(void* block,
                                           std::int32_t id);  // survives the tag's release
[[nodiscard]] std::int32_t mem_move_into_tag(void* block,
                                             std::int32_t id);  // freed by the tag's release
[[nodiscard]] std::int32_t mem_tag_take_place(void* new_block, void* old_block);
