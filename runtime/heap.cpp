// The pooled heap: pools of the system memory layer cut into boundary-tagged blocks, the
// allocation chain of the default pool with its memory tags, options and the error callback.
// The block layout is drawn in heap_block.h; checks, walks and statistics are in heapcheck.cpp;
// the texts of codes 901 to 924 are registered here as facility 900.
#include "runtime/heap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/config.h"
#include "runtime/heap_block.h"
#include "runtime/heapcheck.h"
#include "runtime/log.h"
#include "runtime/machfmt.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "runtime/shims.h"
#include "runtime/timers.h"
#include "services/system/sysmem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace heap_layout;

namespace {
constexpr std::int32_t INITIAL_POOL_SLOTS = 8;  // pool records before the table first grows
constexpr std::int32_t TAG_RECORD_BYTES = 12;   // {id, next older tag, 0}
// Larger requests are refused as "no memory": every free size must fit a 32-bit word, also
// once a whole chunk of that size has been rounded up.
constexpr std::int64_t LARGEST_REQUEST = 0x7fffffff - 0x20000;
constexpr std::int64_t LARGEST_CHUNK = 0x7ffffff8;
constexpr std::int64_t CLASS_TABLE_BATCH = 16384;  // bytes of one batch of free-list tables
constexpr std::int32_t CHUNK_CACHE_SLOTS = 128;    // chunks remembered by block_examine

// A chunk of some pool as the system layer described it: its first byte and its size.
struct chunk_span {
    std::uintptr_t base;
    std::uint64_t size;
};

struct HeapState {
    bool initialised = false;         // mem_init succeeded
    bool failed = false;              // mem_init failed: every later call reports 916
    bool statistics = true;           // option 3: counts and byte sums are kept
    bool no_memory_reported = false;  // the system report of 903 is written once per run
    std::uint8_t options[4] = {};     // options C, P, F, S
    std::uint8_t flag = 0;            // read and cleared by callers, set by none of the heap
    mem_error_fn callback = nullptr;  // null: errors are silent
    char* base = nullptr;             // start of the system layer's stretch (links count from it)
    pool_record initial_pools[INITIAL_POOL_SLOTS] = {};  // the table until it first grows
    pool_record* pools = nullptr;                        // the pool table
    std::int32_t pool_slots = 0;                         // records in the table
    char* chain_head = nullptr;                          // newest block of the allocation chain
    char* tag_head = nullptr;                            // record of the newest memory tag
    std::int32_t tag_counter = 0;                        // id of the newest tag made so far
    char* table_batch = nullptr;   // unused free-list tables of the current batch
    std::int64_t tables_left = 0;  // how many
    // Chunks found by address before, two for each 64 KiB stretch of the address asked about (a
    // stretch can hold the end of one chunk and the start of the next); emptied whenever a chunk
    // is given back.
    chunk_span chunk_cache[CHUNK_CACHE_SLOTS] = {};
};
}  // namespace
static constinit HeapState heap_state;
static constinit bool heap_messages_registered = false;  // mem_messages_register ran

static constexpr message_table heap_messages[] = {
    {MEM_NOT_A_BLOCK, "Address is not a block of the heap"},
    {MEM_NEGATIVE_SIZE, "Negative size asked of the heap"},
    {MEM_NO_MEMORY, "Out of memory"},
    {MEM_FREED_TWICE, "Heap block freed twice"},
    {MEM_UNKNOWN_TAG, "Unknown memory tag"},
    {MEM_DAMAGED_BLOCK, "Heap block damaged"},
    {907, "Heap error 907"},
    {MEM_NOT_IN_USE, "Heap block not in use"},
    {MEM_BAD_SELECTOR, "Heap walk selector must be 1, 2 or 4"},
    {MEM_NOT_CHAINED, "Heap block not of the default pool"},
    {911, "Heap error 911"},
    {MEM_BAD_WALK_STATE, "Heap walk state must be 1, 2 or 3"},
    {MEM_HEADER_ZERO, "Heap block header is 0"},
    {MEM_BROKEN, "Heap structure broken"},
    {MEM_NOT_INITIALISED, "Heap not initialised"},
    {MEM_INIT_FAILED, "Heap initialisation failed"},
    {MEM_DEFAULT_COUNT, "Default pool block count does not match"},
    {MEM_POOL_COUNT, "Pool block count does not match"},
    {MEM_FREE_LIST_BROKEN, "Heap free list broken"},
    {MEM_BAD_POOL, "Bad or inactive pool index"},
    {MEM_POOL_REFUSED, "Operation not allowed for this pool"},
    {MEM_OTHER_POOL, "Block resized in a pool it does not belong to"},
    {MEM_BAD_OPTION, "Heap option number must be 0 to 3"},
    {924, "Heap error 924"},
    {0, nullptr},
};

static const char* heap_message_text(std::int32_t code) {
    const char* text = message_table_lookup(code, heap_messages);
    return text != nullptr ? text : "Heap error";
}

// ---- Errors ---------------------------------------------------------------------------------

std::int32_t mem_init_code() {
    if (heap_state.initialised) return 0;
    return heap_state.failed ? MEM_INIT_FAILED : MEM_NOT_INITIALISED;
}

char* mem_link_base() {
    return heap_state.base;
}

mem_error_fn mem_error_callback_set(mem_error_fn callback) {
    const mem_error_fn previous = heap_state.callback;
    heap_state.callback = callback;
    return previous;
}

std::int32_t mem_error(std::int32_t code, const void* block, std::int64_t value) {
    return heap_state.callback != nullptr ? heap_state.callback(code, block, value) : 0;
}

void mem_error_early(std::int32_t code) {
    if (heap_state.callback != nullptr) {
        heap_state.callback(code, nullptr, 0);
        return;
    }
    std::fprintf(stderr, "Heap error %d: %s\n", static_cast<int>(code), heap_message_text(code));
}

// A finding of damage: the corruption hook first, then the error.
static std::int32_t damage(std::int32_t code, const void* block, std::int64_t value) {
    mem_corruption_hook(block);
    mem_error(code, block, value);
    return code;
}

std::int32_t mem_error_report(std::int32_t code, const void* block, std::int64_t value) {
    if (code == MEM_NO_MEMORY && !heap_state.no_memory_reported) {
        heap_state.no_memory_reported = true;
        FILE* stream = message_stream() != nullptr ? message_stream() : stderr;
        sys_memory_report(stream, std::fprintf);
        mem_stats_write(stream, std::fprintf);
    }
    const char* text = heap_message_text(code);
    const long long number = value;
    switch (code) {
        case 901:
        case 904:
        case 907:
        case 908:
        case 910:
        case 911:
        case 913:
            report_error_code(__FILE__, __LINE__, code, "%s: block %p", text, block);
        case 902:
        case 903:
        case 905:
        case 909:
        case 912:
        case 914:
        case 917:
        case 918:
        case 919:
        case 920:
        case 921:
        case 923:
        case 924:
            report_error_code(__FILE__, __LINE__, code, "%s: %lld", text, number);
        case 906:
            report_error_code(__FILE__, __LINE__, code, "%s: value %lld, block %p", text, number,
                              block);
        case 922:
            report_error_code(__FILE__, __LINE__, code, "%s: block %p, pool %lld", text, block,
                              number);
        case 915:
        case 916:
            report_error_code(__FILE__, __LINE__, code, "%s", text);
        default:
            report_error_code(__FILE__, __LINE__, code, "Heap error %d: block %p, value %lld",
                              static_cast<int>(code), block, number);
    }
}

// ---- Options --------------------------------------------------------------------------------

// Options 1 and 2 only stand while option 0 is on.
static void options_settle() {
    if (heap_state.options[MEM_OPTION_C] == 0) {
        heap_state.options[MEM_OPTION_P] = 0;
        heap_state.options[MEM_OPTION_F] = 0;
    }
    heap_state.statistics = heap_state.options[MEM_OPTION_STATISTICS] != 0;
}

void mem_options_from_env() {
    const char* text = env_get(MEM_OPTIONS_VARIABLE);
    if (text == nullptr) return;
    std::uint8_t sign = 1;
    for (; *text != '\0'; ++text) {
        std::int32_t option = -1;
        switch (*text) {
            case '-':
                sign = 0;
                continue;
            case '+':
                sign = 1;
                continue;
            case 'C':
            case 'c':
                option = MEM_OPTION_C;
                break;
            case 'P':
            case 'p':
                option = MEM_OPTION_P;
                break;
            case 'F':
            case 'f':
                option = MEM_OPTION_F;
                break;
            case 'S':
            case 's':
                option = MEM_OPTION_STATISTICS;
                break;
            default:
                continue;
        }
        heap_state.options[option] = sign;
        sign = 1;
    }
    options_settle();
}

std::int32_t mem_option_get(std::int32_t option) {
    if (option < 0 || option > 3) {
        mem_error(MEM_BAD_OPTION, nullptr, option);
        return -1;
    }
    return heap_state.options[option];
}

std::int32_t mem_option_set(std::int32_t option, std::int32_t value) {
    if (option < 0 || option > 3) {
        mem_error(MEM_BAD_OPTION, nullptr, option);
        return -1;
    }
    const std::int32_t previous = heap_state.options[option];
    heap_state.options[option] = value != 0 ? 1 : 0;
    options_settle();
    return previous;
}

std::int32_t mem_flag_get() {
    return heap_state.flag;
}
void mem_flag_clear() {
    heap_state.flag = 0;
}

// ---- Links and lists ------------------------------------------------------------------------
// A node is a free block's user address or a list head: word 0 is the next link, word 1 the
// previous one (always 0 in a head).

static char* node_at(std::uint32_t link) {
    return link_to_address(heap_state.base, link);
}
static std::uint32_t link_of(const void* address) {
    return address_to_link(heap_state.base, static_cast<const char*>(address));
}
// The same for a link known not to be 0 and an address known not to be null, on the hot paths.
static char* node_of(char* base, std::uint32_t link) {
    return base + (static_cast<std::uint64_t>(link) << 3);
}
static std::uint32_t link_to(const char* base, const void* address) {
    return static_cast<std::uint32_t>((static_cast<const char*>(address) - base) >> 3);
}
static char* head_node(pool_record& pool, std::int32_t list) {
    return reinterpret_cast<char*>(&pool.lists[list]);
}

// ---- The size tally of the large list ----------------------------------------------------------

static std::uint32_t& size_tally(pool_record& pool, std::int64_t free_size) {
    return pool.large_size_tally[(static_cast<std::uint64_t>(free_size) >> 3) % MEM_SIZE_TALLY];
}

// Whether the pool's size tally counts the blocks of its large list exactly.
bool mem_large_tally_matches(std::int32_t pool_index) {
    const pool_record* pool = mem_pool_record_get(pool_index, nullptr, nullptr, nullptr);
    if (pool == nullptr) return false;
    std::uint32_t counted[MEM_SIZE_TALLY] = {};
    for (std::uint32_t link = pool->lists[MEM_LARGE_LIST].first; link != 0;
         link = link_word_get(node_at(link)))
        ++counted[(header_of(node_at(link)) / 8) % MEM_SIZE_TALLY];
    return std::equal(counted, counted + MEM_SIZE_TALLY, pool->large_size_tally);
}

// ---- Lists ----------------------------------------------------------------------------------

// The list operations below run on every allocation and free, with outcomes that follow the
// sizes asked for rather than any pattern, so they choose by value instead of by branching:
// a back link that has no node to go to is written to a scratch word of the pool, and the size
// tally is counted by 1 for the large list and by 0 for the others.

// when_true or when_false, chosen without a branch.
static char* choose(bool condition, char* when_true, char* when_false) {
#if defined(__x86_64__)
    // The compilers turn a plain select back into a branch here; a conditional move it is.
    asm("test %1, %1\n\tcmovne %2, %0" : "+r"(when_false) : "r"(condition), "r"(when_true) : "cc");
    return when_false;
#else
    const std::uintptr_t mask = std::uintptr_t{0} - static_cast<std::uintptr_t>(condition);
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(when_true) & mask) |
                                   (reinterpret_cast<std::uintptr_t>(when_false) & ~mask));
#endif
}

// The word that a node's back link lives in, or the pool's scratch word for link 0.
static char* back_link_word(pool_record& pool, char* base, std::uint32_t link) {
    return choose(link != 0, node_of(base, link) + 4, reinterpret_cast<char*>(&pool.scratch_link));
}

// Puts a free block of free size s, filed in list `list`, right after the node `before` (the
// list's head, or the large list's first block).
static void list_insert_after(pool_record& pool, std::int32_t list, char* before, char* user,
                              std::int64_t s) {
    char* const base = heap_state.base;
    const std::uint32_t next = link_word_get(before);
    const std::uint32_t link = link_to(base, user);
    link_word_set(user, next);
    link_word_set(user + 4, link_to(base, before));
    link_word_set(back_link_word(pool, base, next), link);
    link_word_set(before, link);
    pool.class_mask |= std::uint64_t{1} << list;
    size_tally(pool, s) += list == MEM_LARGE_LIST ? 1 : 0;
}

static void list_push_front(pool_record& pool, std::int32_t list, char* user, std::int64_t s) {
    list_insert_after(pool, list, head_node(pool, list), user, s);
}

// Takes a free block of free size s out of its list (the one that size files it in).
static void list_unlink(pool_record& pool, char* user, std::int64_t s) {
    char* const base = heap_state.base;
    const std::uint32_t next = link_word_get(user);
    const std::uint32_t previous = link_word_get(user + 4);
    link_word_set(node_of(base, previous), next);
    link_word_set(back_link_word(pool, base, next), previous);
    const std::int32_t list = list_for_free_size(s);
    pool.class_mask &= ~(std::uint64_t{pool.lists[list].first == 0 ? 1u : 0u} << list);
    size_tally(pool, s) -= list == MEM_LARGE_LIST ? 1 : 0;
}

// Under AddressSanitizer the inside of every free block (all but its list links) is marked
// unaddressable, so that a use of a freed block is caught; the 8-byte granules that hold
// headers and trailers always stay addressable.
static void sanitizer_mark(const char* from, std::int64_t bytes, bool usable) {
#if defined(__SANITIZE_ADDRESS__)
    if (bytes <= 0) return;
    if (usable)
        ASAN_UNPOISON_MEMORY_REGION(from, static_cast<std::size_t>(bytes));
    else
        ASAN_POISON_MEMORY_REGION(from, static_cast<std::size_t>(bytes));
#else
    (void)from;
    (void)bytes;
    (void)usable;
#endif
}

// Marks the block at user free with free size s.
static void free_words_set(char* user, std::int64_t s) {
    sanitizer_mark(user - 8, 16, true);
    sanitizer_mark(user + s, 8, true);
    header_set(user, static_cast<std::int32_t>(s));
    word_set(trailer_at(user, s + 8), static_cast<std::int32_t>(s));
    sanitizer_mark(user + 8, s - 8, false);
}

// Files a free block: front of its class list; in the large list second when the first block is
// smaller, so that a large block at the front stays there.
static void free_block_file(pool_record& pool, char* user, std::int64_t s) {
    free_words_set(user, s);
    const std::int32_t list = list_for_free_size(s);
    char* head = head_node(pool, list);
    const std::uint32_t first = pool.lists[list].first;
    // The first block of the list, or for an empty list a stand-in whose header word is the
    // head's own first word (0), so that it can be read either way.
    char* first_block = choose(first != 0, node_of(heap_state.base, first), head + 4);
    const bool second = (list == MEM_LARGE_LIST) & (first != 0) & (header_of(first_block) < s);
    list_insert_after(pool, list, choose(second, first_block, head), user, s);
}

// Files a free block at the front of its list whatever its size.
static void free_block_front(pool_record& pool, char* user, std::int64_t s) {
    free_words_set(user, s);
    list_push_front(pool, list_for_free_size(s), user, s);
}

// ---- The allocation chain -------------------------------------------------------------------
// Each default-pool block keeps {newer, older} just before its trailer; the head is the newest.

static char* chain_words_of(char* user) {
    return chain_words_at(user, block_size_from_header(header_of(user)));
}

// Takes the block whose chain words lie at `words` out of the chain.
static void chain_unlink_at(char* words) {
    const std::uint32_t newer = link_word_get(words);
    const std::uint32_t older = link_word_get(words + 4);
    if (newer != 0)
        link_word_set(chain_words_of(node_at(newer)) + 4, older);
    else
        heap_state.chain_head = node_at(older);
    if (older != 0) link_word_set(chain_words_of(node_at(older)), newer);
}

static void chain_unlink(char* user) {
    chain_unlink_at(chain_words_of(user));
}

// Links a block of block size a in at the head of the chain, as its newest block.
static void chain_link_newest(char* user, std::int64_t a) {
    char* older = heap_state.chain_head;
    char* words = chain_words_at(user, a);
    link_word_set(words, 0);
    link_word_set(words + 4, link_of(older));
    heap_state.chain_head = user;
    if (older != nullptr) link_word_set(chain_words_of(older), link_of(user));
}

// Links the block in right after (older than) `newer`, or at the head when newer is null.
static void chain_link_below(char* user, char* newer) {
    if (newer == nullptr) {
        chain_link_newest(user, block_size_from_header(header_of(user)));
        return;
    }
    char* older = node_at(link_word_get(chain_words_of(newer) + 4));
    char* words = chain_words_of(user);
    link_word_set(words, link_of(newer));
    link_word_set(words + 4, link_of(older));
    link_word_set(chain_words_of(newer) + 4, link_of(user));
    if (older != nullptr) link_word_set(chain_words_of(older), link_of(user));
}

static char* chain_newer(char* user) {
    return node_at(link_word_get(chain_words_of(user)));
}

// ---- Blocks ---------------------------------------------------------------------------------

static bool heap_ready() {
    if (heap_state.initialised) return true;
    mem_error_early(mem_init_code());
    return false;
}

// What a user address handed to the heap stands for. Nothing is read at an address that lies
// outside the chunk of the block: a foreign address, or a header that would put the trailer
// beyond the chunk, is told as such without touching that memory.
namespace {
enum class block_state {
    foreign,      // misaligned or in no pool's chunk
    header_zero,  // header 0
    free,         // header says free
    damaged,      // in use, but the trailer lies outside the chunk or names no active pool
    in_use,
};
struct block_view {
    block_state state;
    std::int32_t header;
    std::int32_t trailer;  // the trailer word (the header when it could not be read)
    std::int64_t size;     // block size, for a block in use
    pool_record* pool;     // the pool of a block in use
};
}  // namespace

// The chunk of some pool that holds the address, or null when none does. Every free asks, so the
// chunks found are remembered; the system layer is asked only about an address in no chunk met
// before in its part of the stretch.
static const chunk_span* chunk_of(const char* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    chunk_span* pair = &heap_state.chunk_cache[2 * ((at >> 16) % (CHUNK_CACHE_SLOTS / 2))];
    // The stretch's two chunks alternate as the addresses do: the one to test is chosen
    // without a branch, and only a miss of both branches off.
    const auto* way = reinterpret_cast<const chunk_span*>(
        choose(at - pair[0].base < pair[0].size, reinterpret_cast<char*>(&pair[0]),
               reinterpret_cast<char*>(&pair[1])));
    if (at - way->base < way->size) return way;
    sys_region_record region;
    if (sys_pool_of_address(address, &region) < 0) return nullptr;
    pair[1] = pair[0];
    pair[0] = {reinterpret_cast<std::uintptr_t>(region.base),
               static_cast<std::uint64_t>(region.size)};
    return &pair[0];
}

// Chunks given back may be handed out again for other uses: nothing remembered stands.
static void chunk_cache_forget() {
    std::fill_n(heap_state.chunk_cache, CHUNK_CACHE_SLOTS, chunk_span{0, 0});
}

static block_view block_examine(const void* block) {
    const char* user = static_cast<const char*>(block);
    const chunk_span* chunk =
        (reinterpret_cast<std::uintptr_t>(user) & 7) != 0 ? nullptr : chunk_of(user - 8);
    if (chunk == nullptr) return {block_state::foreign, 0, 0, 0, nullptr};
    const std::int32_t header = header_of(user);
    if (header == 0) return {block_state::header_zero, 0, 0, 0, nullptr};
    if (header > 0) return {block_state::free, header, 0, 0, nullptr};
    const std::int64_t a = block_size_for(-std::int64_t{header});
    if (reinterpret_cast<std::uintptr_t>(user) - chunk->base + static_cast<std::uint64_t>(a) - 4 >
        chunk->size)
        return {block_state::damaged, header, header, a, nullptr};
    const std::int32_t tag = word_get(trailer_at(user, a));
    const std::int64_t pool = pool_of_tag(tag);
    if (static_cast<std::uint64_t>(pool) >= static_cast<std::uint64_t>(heap_state.pool_slots) ||
        heap_state.pools[pool].active == 0)
        return {block_state::damaged, header, tag, a, nullptr};
    return {block_state::in_use, header, tag, a, &heap_state.pools[pool]};
}

// The record of an active pool, or null after 920.
static pool_record* pool_checked(std::int32_t pool) {
    if (static_cast<std::uint32_t>(pool) >= static_cast<std::uint32_t>(heap_state.pool_slots) ||
        heap_state.pools[pool].active == 0) {
        mem_error(MEM_BAD_POOL, nullptr, pool);
        return nullptr;
    }
    return &heap_state.pools[pool];
}

static void statistics_allocated(pool_record& pool, std::int64_t n, std::int64_t a) {
    if (!heap_state.statistics) return;
    ++pool.allocations;
    pool.requested += n - pool.chain_extra;
    pool.peak_requested = std::max(pool.peak_requested, pool.requested);
    pool.block_bytes += a;
}

// Marks a block in use with user size n (chain extra included) and the pool's tag.
static void used_words_set(pool_record& pool, char* user, std::int64_t n, std::int64_t a) {
    sanitizer_mark(user - 8, a + 8, true);
    header_set(user, static_cast<std::int32_t>(-n));
    word_set(trailer_at(user, a), pool_tag(pool.index));
}

// The large list's choice for free size s: an exact fit among its first blocks, else the first
// block that fits without leaving a remainder too small to be a block. The exact-fit pass runs
// only while the size tally says that a block of that free size may be in the list.
static char* large_list_search(pool_record& pool, std::int64_t s, bool exact_first) {
    char* const base = heap_state.base;
    const std::uint32_t first = pool.lists[MEM_LARGE_LIST].first;
    if (exact_first && size_tally(pool, s) != 0) {
        std::uint32_t link = first;
        for (std::int32_t probe = 0; probe < EXACT_FIT_PROBES && link != 0; ++probe) {
            char* user = node_of(base, link);
            if (header_of(user) == s) return user;
            link = link_word_get(user);
        }
    }
    for (std::uint32_t link = first; link != 0;) {
        char* user = node_of(base, link);
        const std::int64_t free_size = header_of(user);
        if (free_size == s || free_size >= s + 16) return user;
        link = link_word_get(user);
    }
    return nullptr;
}

// mem_pool_alloc on a heap known to be ready.
static void* pool_alloc(std::int32_t n, pool_record* pool) {
    const std::int64_t requested = n;
    if (requested > LARGEST_REQUEST) {
        mem_error(MEM_NO_MEMORY, nullptr, requested - pool->chain_extra);
        return nullptr;
    }
    const std::int64_t a = block_size_for(requested);
    const std::int64_t s = a - 8;
    // The exact class, else the first class from two above it: the next class would leave a
    // remainder of 8 bytes, too small for a block. The lowest usable class is the choice; a free
    // size beyond the classes (the large list's number) has none.
    const std::int32_t exact_class = list_for_free_size(s);
    const std::uint64_t classes =
        (std::uint64_t{1} << exact_class) | (~std::uint64_t{0} << (exact_class + 2));
    const std::uint64_t usable =
        pool->class_mask & ((std::uint64_t{1} << EXACT_CLASSES) - 1) & classes;
    char* user = usable != 0 ? node_at(pool->lists[std::countr_zero(usable)].first)
                             : large_list_search(*pool, s, true);
    if (user == nullptr && mem_pool_grow(s, pool)) user = large_list_search(*pool, s, false);
    if (user == nullptr) {
        mem_error(MEM_NO_MEMORY, nullptr, requested - pool->chain_extra);
        return nullptr;
    }
    const std::int64_t free_size = header_of(user);
    list_unlink(*pool, user, free_size);
    if (free_size > s) free_block_file(*pool, user + a, free_size - a);
    used_words_set(*pool, user, requested, a);
    statistics_allocated(*pool, requested, a);
    return user;
}

void* mem_pool_alloc(std::int32_t n, pool_record* pool) {
    return heap_ready() ? pool_alloc(n, pool) : nullptr;
}

void mem_chunk_add(pool_record* pool, void* chunk, std::int64_t size) {
    char* base = static_cast<char*>(chunk);
    sanitizer_mark(base, size, true);
    word_set(base, CHUNK_GUARD);
    word_set(chunk_closing_guard(base, size), CHUNK_GUARD);
    free_block_front(*pool, chunk_first_user(base), chunk_free_size(size));
}

bool mem_pool_grow(std::int64_t free_size, pool_record* pool) {
    if (!heap_ready()) return false;
    const std::int64_t need = ((free_size + 15) & ~std::int64_t{7}) + 8 + 16;
    std::int32_t status = SYS_MEMORY_EXHAUSTED;
    std::int64_t size = 0;
    void* chunk = nullptr;
    if (pool->grow_current == 0) {
        chunk = sys_pool_alloc_min(pool->system_pool, need, &size, &status);
    } else {
        sys_pool_figures figures;
        sys_pool_info(pool->system_pool, &figures);
        if (16 * pool->grow_current < figures.bytes_held && 2 * pool->grow_current <= LARGEST_CHUNK)
            pool->grow_current *= 2;
        size = (need + pool->grow_current - 1) / pool->grow_current * pool->grow_current;
        if (size > LARGEST_CHUNK) size = need;
        chunk = sys_pool_alloc(pool->system_pool, size, &status);
    }
    if (chunk == nullptr || status != SYS_MEMORY_OK) return false;
    mem_chunk_add(pool, chunk, std::min(size, LARGEST_CHUNK));
    return true;
}

// Frees a block in use of the pool (its user size n includes the chain extra).
static void block_release(pool_record& pool, char* user, std::int64_t n, std::int64_t a) {
    if (pool.chained != 0) chain_unlink_at(chain_words_at(user, a));
    if (heap_state.statistics) {
        ++pool.frees;
        pool.requested -= n - pool.chain_extra;
        pool.block_bytes -= a;
    }
    char* start = user;
    std::int64_t size = a;
    const std::int32_t before = word_get(user - 8);  // the previous block's trailer
    if (before > 0) {
        start = user - (before + 8);
        list_unlink(pool, start, before);
        size += before + 8;
    }
    const std::int32_t after = header_of(user + a);  // the next block's header
    if (after > 0) {
        list_unlink(pool, user + a, after);
        size += after + 8;
    }
    if (word_get(start - 8) == CHUNK_GUARD && word_get(start + size - 4) == CHUNK_GUARD) {
        // The block spans its whole chunk.
        if (!sys_pool_keeps_chunks(pool.system_pool)) {
            sys_memory_release(start - 8);
            chunk_cache_forget();
            return;
        }
        ++pool.kept_chunks;
    }
    free_block_file(pool, start, size - 8);
}

void mem_free(void* block) {
    if (block == nullptr || !heap_ready()) return;
    const block_view view = block_examine(block);
    switch (view.state) {
        case block_state::foreign:
            mem_error(MEM_NOT_A_BLOCK, block, 0);
            return;
        case block_state::free:
            mem_error(MEM_FREED_TWICE, block, 0);
            return;
        case block_state::header_zero:
            mem_error(MEM_HEADER_ZERO, block, 0);
            return;
        case block_state::damaged:
            damage(MEM_DAMAGED_BLOCK, block, view.trailer);
            return;
        case block_state::in_use:
            break;
    }
    block_release(*view.pool, static_cast<char*>(block), -std::int64_t{view.header}, view.size);
}

// ---- Allocation entry points ----------------------------------------------------------------

// Common start of every allocation: false (after 915/916 or 902) when nothing is to be
// allocated; a size of 0 gives null without an error.
static bool size_wanted(std::int64_t n) {
    if (n < 0) mem_error(MEM_NEGATIVE_SIZE, nullptr, n);
    return n > 0;
}
static bool size_acceptable(std::int64_t n) {
    return heap_ready() && size_wanted(n);
}

void* mem_alloc(std::int32_t n) {
    if (!size_acceptable(n)) return nullptr;
    pool_record& pool = heap_state.pools[0];
    if (std::int64_t{n} + pool.chain_extra > LARGEST_REQUEST) {
        mem_error(MEM_NO_MEMORY, nullptr, n);
        return nullptr;
    }
    char* user = static_cast<char*>(pool_alloc(n + pool.chain_extra, &pool));
    if (user != nullptr) chain_link_newest(user, block_size_for(n + pool.chain_extra));
    return user;
}

void* mem_alloc_pool1(std::int32_t n) {
    if (!size_acceptable(n)) return nullptr;
    return pool_alloc(n, &heap_state.pools[1]);
}

void* mem_alloc_in_pool(std::int32_t pool, std::int32_t n) {
    if (!heap_ready()) return nullptr;
    pool_record* record = pool_checked(pool);
    if (record == nullptr) return nullptr;
    if (pool == 0) {
        mem_error(MEM_POOL_REFUSED, nullptr, pool);
        return nullptr;
    }
    return size_wanted(n) ? pool_alloc(n, record) : nullptr;
}

// The lead gap that puts the block's user address on the alignment: 0 when it already is,
// else at least 16 bytes so that the gap can be a free block.
static std::int64_t lead_gap(const char* user, std::int64_t alignment) {
    const auto misalignment = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(user) %
                                                        static_cast<std::uintptr_t>(alignment));
    if (misalignment == 0) return 0;
    std::int64_t gap = alignment - misalignment;
    while (gap < 16) gap += alignment;
    return gap;
}

static char* aligned_search(pool_record& pool, std::int64_t s, std::int64_t alignment,
                            std::int64_t* gap) {
    for (std::uint32_t link = pool.lists[MEM_LARGE_LIST].first; link != 0;) {
        char* user = node_at(link);
        const std::int64_t free_size = header_of(user);
        *gap = lead_gap(user, alignment);
        if (free_size == s + *gap || free_size >= s + *gap + 16) return user;
        link = link_word_get(user);
    }
    return nullptr;
}

void* mem_alloc_aligned_in_pool(std::int32_t pool, std::int32_t alignment, std::int32_t n) {
    if (!heap_ready()) return nullptr;
    pool_record* record = pool_checked(pool);
    if (record == nullptr) return nullptr;
    if (pool < 2) {
        mem_error(MEM_POOL_REFUSED, nullptr, pool);
        return nullptr;
    }
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0) {
        mem_error(MEM_NEGATIVE_SIZE, nullptr, alignment);  // not a power of two
        return nullptr;
    }
    if (!size_acceptable(n)) return nullptr;
    if (std::int64_t{n} + 2 * std::int64_t{alignment} > LARGEST_REQUEST) {
        mem_error(MEM_NO_MEMORY, nullptr, n);
        return nullptr;
    }
    const std::int64_t a = block_size_for(n);
    const std::int64_t s = a - 8;
    std::int64_t gap = 0;
    char* user = aligned_search(*record, s, alignment, &gap);
    if (user == nullptr) {
        std::int64_t grow_alignment = alignment;
        while (grow_alignment < 16) grow_alignment *= 2;
        if (mem_pool_grow(s + 2 * grow_alignment, record))
            user = aligned_search(*record, s, alignment, &gap);
    }
    if (user == nullptr) {
        mem_error(MEM_NO_MEMORY, nullptr, n);
        return nullptr;
    }
    std::int64_t free_size = header_of(user);
    list_unlink(*record, user, free_size);
    if (gap > 0) {
        free_block_front(*record, user, gap - 8);
        user += gap;
        free_size -= gap;
    }
    if (free_size > s) free_block_front(*record, user + a, free_size - a);
    used_words_set(*record, user, n, a);
    statistics_allocated(*record, n, a);
    return user;
}

// n times m bytes as a size, or -1 after an error (902 for a negative factor, 903 when the
// product is beyond any block).
static std::int64_t product_size(std::int32_t n, std::int32_t m) {
    if (n < 0 || m < 0) {
        mem_error(MEM_NEGATIVE_SIZE, nullptr, n < 0 ? n : m);
        return -1;
    }
    const std::int64_t product = std::int64_t{n} * m;
    if (product > LARGEST_REQUEST) {
        mem_error(MEM_NO_MEMORY, nullptr, product);
        return -1;
    }
    return product;
}

void* mem_calloc(std::int32_t n, std::int32_t m) {
    if (!heap_ready()) return nullptr;
    const std::int64_t size = product_size(n, m);
    if (size <= 0) return nullptr;
    void* block = mem_alloc(static_cast<std::int32_t>(size));
    if (block != nullptr) std::memset(block, 0, static_cast<std::size_t>(size));
    return block;
}

void* mem_calloc_pool1(std::int32_t n, std::int32_t m) {
    if (!heap_ready()) return nullptr;
    const std::int64_t size = product_size(n, m);
    if (size <= 0) return nullptr;
    void* block = mem_alloc_pool1(static_cast<std::int32_t>(size));
    if (block != nullptr) std::memset(block, 0, static_cast<std::size_t>(size));
    return block;
}

// A copy of length characters of text and a zero, allocated in the pool (0: the default pool).
static char* text_copy(std::int32_t pool, const char* text, std::size_t length) {
    if (length >= static_cast<std::size_t>(LARGEST_REQUEST)) {
        mem_error(MEM_NO_MEMORY, nullptr, static_cast<std::int64_t>(length));
        return nullptr;
    }
    const auto size = static_cast<std::int32_t>(length + 1);
    char* copy = static_cast<char*>(pool == 0 ? mem_alloc(size) : mem_alloc_in_pool(pool, size));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* mem_strdup(const char* text) {
    return text == nullptr ? nullptr : text_copy(0, text, std::strlen(text));
}
char* mem_strdup_pool1(const char* text) {
    return text == nullptr ? nullptr : text_copy(1, text, std::strlen(text));
}
char* mem_strdup_in_pool(std::int32_t pool, const char* text) {
    return text == nullptr ? nullptr : text_copy(pool, text, std::strlen(text));
}

// The first n characters: never read past the text's own end when it is shorter.
char* mem_strndup(const char* text, std::int32_t n) {
    if (text == nullptr || !heap_ready()) return nullptr;
    if (n < 0) {
        mem_error(MEM_NEGATIVE_SIZE, nullptr, n);
        return nullptr;
    }
    return text_copy(0, text, strnlen(text, static_cast<std::size_t>(n)));
}
char* mem_strndup_pool1(const char* text, std::int32_t n) {
    if (text == nullptr || !heap_ready()) return nullptr;
    if (n < 0) {
        mem_error(MEM_NEGATIVE_SIZE, nullptr, n);
        return nullptr;
    }
    return text_copy(1, text, strnlen(text, static_cast<std::size_t>(n)));
}

char* mem_strcat(char* heap_text, const char* text) {
    if (heap_text == nullptr) return mem_strdup(text);
    if (text == nullptr) return heap_text;
    const std::size_t first = std::strlen(heap_text);
    const std::size_t second = std::strlen(text);
    if (first + second >= static_cast<std::size_t>(LARGEST_REQUEST)) {
        mem_error(MEM_NO_MEMORY, nullptr, static_cast<std::int64_t>(first + second));
        return nullptr;
    }
    // A text that lies inside the heap text itself moves with it.
    const bool inside = text >= heap_text && text <= heap_text + first;
    const std::size_t offset = inside ? static_cast<std::size_t>(text - heap_text) : 0;
    const auto size = static_cast<std::int32_t>(first + second + 1);
    char* grown =
        static_cast<char*>(mem_block_kind(heap_text) == 1 ? mem_realloc_pool1(heap_text, size)
                                                          : mem_realloc(heap_text, size));
    if (grown == nullptr) return nullptr;
    std::memmove(grown + first, inside ? grown + offset : text, second);
    grown[first + second] = '\0';
    return grown;
}

// ---- Resizing -------------------------------------------------------------------------------

std::int32_t mem_resize_in_place(void* block, std::int32_t n, pool_record* pool) {
    if (!heap_ready()) return 2;
    char* user = static_cast<char*>(block);
    if (n < 0) {
        mem_error(MEM_NEGATIVE_SIZE, user, n);
        return 2;
    }
    const block_view view = block_examine(user);
    if (view.state == block_state::foreign) {
        mem_error(MEM_NOT_A_BLOCK, user, 0);
        return 2;
    }
    if (view.state != block_state::in_use && view.state != block_state::damaged) {
        mem_error(MEM_NOT_IN_USE, user, 0);
        return 2;
    }
    if (view.pool != pool) {
        mem_error(MEM_OTHER_POOL, user, pool->index);
        return 2;
    }
    const std::int64_t old_n = -std::int64_t{view.header};
    const std::int64_t b = view.size;
    const std::int64_t e = block_size_for(n);
    // The chain links move to the new end of the block: read them before anything is written.
    std::uint32_t chain[2] = {0, 0};
    if (pool->chained != 0) std::memcpy(chain, chain_words_at(user, b), sizeof chain);
    if (e != b) {
        const std::int32_t next_header = header_of(user + b);
        if (next_header > 0) {
            const std::int64_t joined = b + next_header + 8;
            if (e != joined && joined < e + 16) return 0;
            list_unlink(*pool, user + b, next_header);
            if (e != joined) free_block_file(*pool, user + e, joined - e - 8);
        } else {
            if (b < e + 16) return 0;
            free_block_file(*pool, user + e, b - e - 8);
        }
    }
    used_words_set(*pool, user, n, e);
    if (pool->chained != 0) std::memcpy(chain_words_at(user, e), chain, sizeof chain);
    if (heap_state.statistics) {
        pool->requested += n - old_n;
        pool->peak_requested = std::max(pool->peak_requested, pool->requested);
        pool->block_bytes += e - b;
    }
    return 1;
}

// Reallocation in the pool of that index (0: the default pool, whose blocks keep their place in
// the allocation chain when they move).
static void* realloc_in(std::int32_t pool, void* block, std::int32_t n) {
    if (block == nullptr) return pool == 0 ? mem_alloc(n) : mem_alloc_in_pool(pool, n);
    if (!heap_ready()) return nullptr;
    if (n < 0) {
        mem_error(MEM_NEGATIVE_SIZE, block, n);
        return nullptr;
    }
    if (n == 0) {
        mem_free(block);
        return nullptr;
    }
    pool_record& record = heap_state.pools[pool];
    if (std::int64_t{n} + record.chain_extra > LARGEST_REQUEST) {
        mem_error(MEM_NO_MEMORY, nullptr, n);
        return nullptr;
    }
    const std::int32_t done = mem_resize_in_place(block, n + record.chain_extra, &record);
    if (done == 2) return nullptr;
    if (done == 1) return block;
    const std::int64_t old_size =
        -std::int64_t{header_of(static_cast<char*>(block))} - record.chain_extra;
    void* moved = pool == 0 ? mem_alloc(n) : mem_alloc_in_pool(pool, n);
    if (moved == nullptr) return nullptr;
    // Both blocks are live chain blocks here, so taking the place cannot fail.
    if (pool == 0) (void)mem_tag_take_place(moved, block);
    std::memcpy(moved, block, static_cast<std::size_t>(std::min<std::int64_t>(old_size, n)));
    mem_free(block);
    return moved;
}

void* mem_realloc(void* block, std::int32_t n) {
    return realloc_in(0, block, n);
}
void* mem_realloc_pool1(void* block, std::int32_t n) {
    return realloc_in(1, block, n);
}

void* mem_realloc_in_pool(std::int32_t pool, void* block, std::int32_t n) {
    if (!heap_ready() || pool_checked(pool) == nullptr) return nullptr;
    if (pool < 2) {
        mem_error(MEM_POOL_REFUSED, nullptr, pool);
        return nullptr;
    }
    return realloc_in(pool, block, n);
}

static void* realloc_zero_in(std::int32_t pool, void* block, std::int32_t n, std::int32_t m) {
    if (!heap_ready()) return nullptr;
    const std::int64_t size = product_size(n, m);
    if (size < 0) return nullptr;
    const std::int32_t old_size = block == nullptr ? 0 : mem_block_size(block);
    if (old_size < 0) return nullptr;
    char* grown = static_cast<char*>(realloc_in(pool, block, static_cast<std::int32_t>(size)));
    if (grown != nullptr && size > old_size)
        std::memset(grown + old_size, 0, static_cast<std::size_t>(size - old_size));
    return grown;
}

void* mem_realloc_zero(void* block, std::int32_t n, std::int32_t m) {
    return realloc_zero_in(0, block, n, m);
}
void* mem_realloc_zero_pool1(void* block, std::int32_t n, std::int32_t m) {
    return realloc_zero_in(1, block, n, m);
}

// ---- Block queries --------------------------------------------------------------------------

std::int32_t mem_block_size(const void* block) {
    if (block == nullptr) return 0;
    if (!heap_ready()) return -1;
    const block_view view = block_examine(block);
    if (view.state == block_state::foreign) {
        mem_error(MEM_NOT_A_BLOCK, block, 0);
        return -1;
    }
    if (view.state != block_state::in_use) {
        mem_error(MEM_NOT_IN_USE, block, 0);
        return -1;
    }
    return -view.header - view.pool->chain_extra;
}

std::int32_t mem_block_pool(const void* block) {
    if (block == nullptr || !heap_state.initialised) return -1;
    const block_view view = block_examine(block);
    return view.state == block_state::in_use ? view.pool->index : -1;
}

std::int32_t mem_block_kind(const void* block) {
    const std::int32_t pool = mem_block_pool(block);
    return pool < 0 ? -1 : std::min(pool, 2);
}

bool mem_in_default_pool(const void* address) {
    return heap_state.initialised &&
           sys_pool_of_address(address, nullptr) == heap_state.pools[0].system_pool;
}

// ---- Pools ----------------------------------------------------------------------------------

static std::int64_t round_to_granularity(std::int64_t bytes) {
    const std::int64_t unit = system_allocation_granularity();
    return (bytes + unit - 1) / unit * unit;
}

mem_list_head* mem_class_table_take() {
    constexpr std::int64_t table_bytes = sizeof(mem_list_head) * MEM_LIST_HEADS;
    if (heap_state.tables_left == 0) {
        const std::int64_t batch = round_to_granularity(CLASS_TABLE_BATCH);
        std::int32_t status = SYS_MEMORY_OK;
        char* memory = static_cast<char*>(sys_memory_get(batch, &status));
        if (memory == nullptr) return nullptr;
        heap_state.table_batch = memory;
        heap_state.tables_left = batch / table_bytes;
    }
    auto* table = new (heap_state.table_batch) mem_list_head[MEM_LIST_HEADS]();
    heap_state.table_batch += table_bytes;
    --heap_state.tables_left;
    return table;
}

// Replaces the pool table by one of twice the room; false when the system has no memory.
static bool pool_table_grow() {
    const std::int64_t bytes =
        round_to_granularity(2 * std::int64_t{heap_state.pool_slots} * sizeof(pool_record));
    std::int32_t status = SYS_MEMORY_OK;
    auto* memory = static_cast<pool_record*>(sys_memory_get(bytes, &status));
    if (memory == nullptr) return false;
    const auto slots =
        static_cast<std::int32_t>(bytes / static_cast<std::int64_t>(sizeof(pool_record)));
    for (std::int32_t k = 0; k < slots; ++k)
        new (&memory[k])
            pool_record(k < heap_state.pool_slots ? heap_state.pools[k] : pool_record{});
    if (heap_state.pools != heap_state.initial_pools) sys_memory_release(heap_state.pools);
    heap_state.pools = memory;
    heap_state.pool_slots = slots;
    return true;
}

// Fills a slot as a fresh active pool with its free-list table and system pool.
static void pool_record_start(pool_record& pool, mem_list_head* lists, std::int32_t handle,
                              std::int32_t index, std::int64_t grow) {
    pool = pool_record{};
    pool.lists = lists;
    std::fill_n(lists, MEM_LIST_HEADS, mem_list_head{0, 0});
    pool.system_pool = handle;
    pool.index = index;
    pool.grow_initial = grow;
    pool.grow_current = grow;
    pool.active = 1;
}

std::int32_t mem_pool_new(const char* name, std::int32_t grow_size) {
    if (!heap_ready()) return -1;
    std::int32_t slot = 2;
    while (slot < heap_state.pool_slots && heap_state.pools[slot].active != 0) ++slot;
    if (slot == heap_state.pool_slots && !pool_table_grow()) {
        mem_error(MEM_NO_MEMORY, nullptr, 2 * std::int64_t{heap_state.pool_slots});
        return -1;
    }
    pool_record& pool = heap_state.pools[slot];
    if (pool.lists == nullptr) pool.lists = mem_class_table_take();
    if (pool.lists == nullptr) {
        mem_error(MEM_NO_MEMORY, nullptr, sizeof(mem_list_head) * MEM_LIST_HEADS);
        return -1;
    }
    const std::int32_t handle = sys_pool_create(name != nullptr ? name : "");
    if (handle < 0) {
        mem_error(MEM_NO_MEMORY, nullptr, slot);
        return -1;
    }
    const std::int64_t grow = grow_size > 0 ? round_to_granularity(grow_size) : 0;
    pool_record_start(pool, pool.lists, handle, slot, grow);
    return slot;
}

// The record of a pool from 2 on, or null after 920 or 921.
static pool_record* pool_of_own(std::int32_t pool) {
    pool_record* record = pool_checked(pool);
    if (record == nullptr) return nullptr;
    if (pool < 2) {
        mem_error(MEM_POOL_REFUSED, nullptr, pool);
        return nullptr;
    }
    return record;
}

std::int32_t mem_pool_free(std::int32_t pool) {
    if (!heap_ready()) return mem_init_code();
    pool_record* record = pool_of_own(pool);
    if (record == nullptr) return pool < 2 && pool >= 0 ? MEM_POOL_REFUSED : MEM_BAD_POOL;
    sys_pool_destroy(record->system_pool, 1);
    chunk_cache_forget();
    record->active = 0;
    record->system_pool = -1;
    return 0;
}

std::int32_t mem_pool_clear(std::int32_t pool) {
    if (!heap_ready()) return mem_init_code();
    pool_record* record = pool_of_own(pool);
    if (record == nullptr) return pool < 2 && pool >= 0 ? MEM_POOL_REFUSED : MEM_BAD_POOL;
    std::fill_n(record->lists, MEM_LIST_HEADS, mem_list_head{0, 0});
    record->class_mask = 0;
    std::fill_n(record->large_size_tally, MEM_SIZE_TALLY, 0);
    record->frees = record->allocations;
    record->requested = 0;
    record->block_bytes = 0;
    if (!sys_pool_keeps_chunks(record->system_pool)) {
        sys_pool_destroy(record->system_pool, 0);
        chunk_cache_forget();
        record->grow_current = record->grow_initial;
        return 0;
    }
    sys_chunk_cursor cursor;
    char* chunk = nullptr;
    std::int64_t size = 0;
    if (sys_pool_chunks_begin(record->system_pool, &cursor)) {
        while (sys_pool_chunks_next(&cursor, &chunk, &size)) {
            mem_chunk_add(record, chunk, std::min(size, LARGEST_CHUNK));
            ++record->kept_chunks;
        }
    }
    return 0;
}

std::int32_t mem_pool_next(std::int32_t pool) {
    if (!heap_state.initialised) return -2;
    for (std::int32_t k = pool < 0 ? 0 : pool + 1; k < heap_state.pool_slots; ++k)
        if (heap_state.pools[k].active != 0) return k;
    return -2;
}

const char* mem_pool_name(std::int32_t pool) {
    if (!heap_ready()) return nullptr;
    const pool_record* record = pool_checked(pool);
    return record != nullptr ? sys_pool_name(record->system_pool) : nullptr;
}

std::int32_t mem_pool_handle(std::int32_t pool) {
    if (!heap_ready()) return -1;
    const pool_record* record = pool_checked(pool);
    return record != nullptr ? record->system_pool : -1;
}

pool_record* mem_pool_record_get(std::int32_t pool, std::int32_t* record_size,
                                 mem_list_head** lists, std::int32_t* lists_size) {
    if (!heap_ready()) return nullptr;
    pool_record* record = pool_checked(pool);
    if (record == nullptr) return nullptr;
    if (record_size != nullptr) *record_size = sizeof(pool_record);
    if (lists != nullptr) *lists = record->lists;
    if (lists_size != nullptr) *lists_size = sizeof(mem_list_head) * MEM_LIST_HEADS;
    return record;
}

// ---- Memory tags ----------------------------------------------------------------------------
// A tag record is a default-pool block of three words: id, the next older tag's record, 0.

static std::int32_t tag_id(const char* record) {
    return word_get(record);
}
static char* tag_older(const char* record) {
    return node_at(link_word_get(record + 4));
}

static char* tag_find(std::int32_t id, std::int32_t* passed) {
    std::int32_t count = 0;
    for (char* record = heap_state.tag_head; record != nullptr; record = tag_older(record)) {
        ++count;
        if (tag_id(record) == id) {
            if (passed != nullptr) *passed = count;
            return record;
        }
    }
    return nullptr;
}

std::int32_t mem_tag_new() {
    if (!heap_ready()) return -1;
    pool_record& pool = heap_state.pools[0];
    const std::int64_t peak = pool.peak_requested;
    char* record = static_cast<char*>(mem_alloc(TAG_RECORD_BYTES));
    if (record == nullptr) return -1;
    if (heap_state.statistics) {
        // Tag records are not counted as requested bytes.
        pool.requested -= TAG_RECORD_BYTES;
        pool.peak_requested = peak;
    }
    const std::int32_t id = ++heap_state.tag_counter;
    word_set(record, id);
    link_word_set(record + 4, link_of(heap_state.tag_head));
    word_set(record + 8, 0);
    heap_state.tag_head = record;
    return id;
}

// Frees chain blocks from the head until the block `last` has been freed (null: the whole chain).
static std::int32_t chain_release_until(const char* last, std::int64_t detection_point) {
    while (heap_state.chain_head != nullptr) {
        char* head = heap_state.chain_head;
        mem_free(head);
        if (heap_state.chain_head == head) return damage(MEM_BROKEN, head, detection_point);
        if (head == last) break;
    }
    return 0;
}

static void tags_dropped(std::int32_t count) {
    if (heap_state.statistics)
        heap_state.pools[0].requested += std::int64_t{TAG_RECORD_BYTES} * count;
}

std::int32_t mem_tag_release(std::int32_t id) {
    if (!heap_ready()) return mem_init_code();
    std::int32_t count = 0;
    char* record = tag_find(id, &count);
    if (record == nullptr) {
        mem_error(MEM_UNKNOWN_TAG, nullptr, id);
        return MEM_UNKNOWN_TAG;
    }
    heap_state.tag_head = tag_older(record);
    if (heap_state.tag_head != nullptr) word_set(heap_state.tag_head + 8, 0);
    const std::int32_t code = chain_release_until(record, MEM_BROKEN_AT_TAG_RELEASE);
    if (code != 0) return code;
    tags_dropped(count);
    return 0;
}

std::int32_t mem_tag_release_all() {
    if (!heap_ready()) return mem_init_code();
    std::int32_t count = 0;
    for (char* record = heap_state.tag_head; record != nullptr; record = tag_older(record)) ++count;
    heap_state.tag_head = nullptr;
    const std::int32_t code = chain_release_until(nullptr, MEM_BROKEN_AT_RELEASE_ALL);
    if (code != 0) return code;
    tags_dropped(count);
    return 0;
}

// Checks that a block may move in the allocation chain: in use (908) and of the default pool
// (910). Returns 0 or the code raised.
static std::int32_t chain_block_check(const void* block) {
    const block_view view = block_examine(block);
    if (view.state == block_state::foreign) {
        mem_error(MEM_NOT_A_BLOCK, block, 0);
        return MEM_NOT_A_BLOCK;
    }
    if (view.state != block_state::in_use) {
        mem_error(MEM_NOT_IN_USE, block, 0);
        return MEM_NOT_IN_USE;
    }
    if (view.pool->chained == 0) {
        mem_error(MEM_NOT_CHAINED, block, 0);
        return MEM_NOT_CHAINED;
    }
    return 0;
}

// Moves the block into the chain right below (older than) `newer`; null: to the head.
static void chain_move_below(char* block, char* newer) {
    if (block == newer) return;
    chain_unlink(block);
    chain_link_below(block, newer);
}

static std::int32_t move_by_tag(void* block, std::int32_t id, bool into) {
    if (!heap_ready()) return mem_init_code();
    if (const std::int32_t code = chain_block_check(block); code != 0) return code;
    char* record = tag_find(id, nullptr);
    if (record == nullptr) {
        mem_error(MEM_UNKNOWN_TAG, block, id);
        return MEM_UNKNOWN_TAG;
    }
    char* user = static_cast<char*>(block);
    if (user == record) return 0;
    if (into) {
        chain_unlink(user);
        chain_link_below(user, chain_newer(record));
    } else {
        chain_move_below(user, record);
    }
    return 0;
}

std::int32_t mem_move_to_tag(void* block, std::int32_t id) {
    return move_by_tag(block, id, false);
}
std::int32_t mem_move_into_tag(void* block, std::int32_t id) {
    return move_by_tag(block, id, true);
}

std::int32_t mem_tag_take_place(void* new_block, void* old_block) {
    if (!heap_ready()) return mem_init_code();
    if (const std::int32_t code = chain_block_check(new_block); code != 0) return code;
    if (const std::int32_t code = chain_block_check(old_block); code != 0) return code;
    char* user = static_cast<char*>(new_block);
    char* old_user = static_cast<char*>(old_block);
    if (user == old_user) return 0;
    chain_unlink(user);
    chain_link_below(user, chain_newer(old_user));
    return 0;
}

// ---- Set-up ---------------------------------------------------------------------------------

bool mem_init(mem_error_fn callback) {
    if (heap_state.initialised || heap_state.failed) return false;
    heap_state = {};
    heap_state.callback = callback;
    machine_formats_init();
    const bool memory_ready = sys_memory_init();
    clock_init();
    const std::int32_t largest = element_type_sizes().largest;
    if (largest <= 0 || 8 % largest != 0) {
        std::fprintf(stderr,
                     "The heap aligns its blocks to %d bytes, which the largest element "
                     "size %d does not divide.\n",
                     8, static_cast<int>(largest));
        std::exit(1);
    }
    heap_state.pools = heap_state.initial_pools;
    heap_state.pool_slots = INITIAL_POOL_SLOTS;
    heap_state.base = sys_region_base();
    static constexpr const char* names[2] = {"default", "general"};
    for (std::int32_t k = 0; k < 2; ++k) {
        mem_list_head* lists = memory_ready ? mem_class_table_take() : nullptr;
        const std::int32_t handle = lists != nullptr ? sys_pool_create(names[k]) : -1;
        if (handle < 0) {
            heap_state.failed = true;
            mem_error_early(MEM_INIT_FAILED);
            return false;
        }
        pool_record_start(heap_state.pools[k], lists, handle, k, 0);
    }
    // Room for the two chain links in every default-pool block, in whole elements of the
    // machine's fifth element type.
    const std::int32_t unit = std::max(element_type_sizes().pairs[4][0], 1);
    heap_state.pools[0].chain_extra = (8 + unit - 1) / unit * unit;
    heap_state.pools[0].chained = 1;
    heap_state.options[MEM_OPTION_STATISTICS] = 1;
    options_settle();
    mem_options_from_env();
    heap_state.initialised = true;
    return true;
}

void mem_messages_register() {
    if (heap_messages_registered) return;
    diag_setup();
    if (!mem_init(mem_error_report)) {
        const mem_error_fn previous = mem_error_callback_set(mem_error_report);
        if (previous != nullptr && previous != mem_error_report)
            report_fatal(__FILE__, __LINE__, "The heap was set up with another error routine.");
    }
    heap_messages_registered = true;
    message_range_register(MEM_FACILITY, 50, message_table_lookup, heap_messages);
}
