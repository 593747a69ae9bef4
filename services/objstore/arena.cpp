// The arena of the object store: one address range reserved at start-up in which every stored
// object lives, so that an object id is the object's offset from the base in 4-byte words and a
// pointer and an id convert with one shift. Memory is committed as the top grows; freed chunks
// wait on exact-size lists and are reused whole, never split or merged, so the arena stays
// walkable and a stale id still lands on a chunk header. The small 32-bit map of the store's
// side tables lives here too.
#include "services/objstore/store_internal.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/large_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define STORE_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define STORE_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define STORE_POISON(address, size) ((void)(address), (void)(size))
#define STORE_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace objstore_detail {

namespace {
constexpr std::uint32_t SMALL_LISTS = 1024;       // exact lists for chunks below this size
constexpr std::uint64_t COMMIT_STEP = 16u << 20;  // bytes committed at a time
constexpr std::uint64_t RESERVE_BYTES[] = {1ull << 34, 1ull << 32, 1ull << 30};
// The arena's state beside its bounds (objstore_object.h).
struct ArenaState {
    std::uint64_t reserved_words = 0;        // size of the range
    std::uint64_t committed_words = 0;       // readable and writable from the base
    std::vector<std::uint32_t> small_heads;  // first free chunk by chunk words, 0 for none
    U32Map large_heads;                      // the same for larger chunks
    std::uint64_t free_words = 0;            // words of chunks on the free lists
};
}  // namespace
static constinit ArenaState arena_state;
constinit ArenaBounds arena_bounds;

void arena_start() {
    if (arena_bounds.base != nullptr) return;
    for (std::uint64_t bytes : RESERVE_BYTES) {
        void* range =
            mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) continue;
        // The base on a large-page boundary, so that the committed steps fill whole large pages.
        const auto at = reinterpret_cast<std::uintptr_t>(range);
        const std::uintptr_t skipped =
            (LARGE_PAGE_BYTES - at % LARGE_PAGE_BYTES) % LARGE_PAGE_BYTES;
        arena_bounds.base = reinterpret_cast<std::uint32_t*>(at + skipped);
        arena_state.reserved_words = (bytes - skipped) / 4;
        break;
    }
    if (arena_bounds.base == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_FULL, "no address range for the object store");
    arena_state.small_heads.assign(SMALL_LISTS, 0);
}

// Chunk starts never move: chunks are reused whole, never split or merged.
static void start_mark(std::uint32_t id) {
    const std::size_t slot = id / 64;
    if (slot >= arena_bounds.starts.size()) arena_bounds.starts.resize(slot + slot / 2 + 64, 0);
    arena_bounds.starts[slot] |= std::uint64_t{1} << (id % 64);
}


// Makes the range up to `words` readable and writable.
static void commit_to(std::uint64_t words) {
    if (words <= arena_state.committed_words) return;
    if (words > arena_state.reserved_words || words > 0xFFFFFFF0u)
        report_error_code(__FILE__, __LINE__, STORE_FULL, "object store full at %llu words",
                          static_cast<unsigned long long>(arena_state.committed_words));
    std::uint64_t bytes = words * 4 - arena_state.committed_words * 4;
    bytes = (bytes + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP;
    const std::uint64_t limit = arena_state.reserved_words * 4 - arena_state.committed_words * 4;
    if (bytes > limit) bytes = limit;
    char* start = reinterpret_cast<char*>(arena_bounds.base + arena_state.committed_words);
    if (mprotect(start, bytes, PROT_READ | PROT_WRITE) != 0)
        report_error_code(__FILE__, __LINE__, STORE_FULL, "object store cannot grow by %llu bytes",
                          static_cast<unsigned long long>(bytes));
    // Large pages where the system offers them on request: a restore writes its objects from
    // the bottom of the new memory up, and one fault per 2 MB page instead of one per 4 KB page
    // is most of what first touch costs.
    large_pages_advise(start, bytes);
    arena_state.committed_words += bytes / 4;
}

static std::uint32_t* list_head(std::uint32_t chunk) {
    if (chunk < SMALL_LISTS) return &arena_state.small_heads[chunk];
    std::uint32_t* head = arena_state.large_heads.find(chunk);
    if (head != nullptr) return head;
    arena_state.large_heads.put(chunk, 0);
    return arena_state.large_heads.find(chunk);
}

static void chunk_to_list(std::uint32_t id) {
    persistent_object* chunk = arena_object(id);
    std::uint32_t* head = list_head(chunk_words(chunk));
    chunk->class_id = FREE_CLASS;
    chunk->flags = 0;
    chunk->store_state = STATE_FREE;
    chunk->owner = *head;  // the owner word of a free chunk links the list
    *head = id;
    arena_state.free_words += chunk_words(chunk);
    // The words are unreachable until the chunk is reused.
    if (chunk->word_count > 0) STORE_POISON(object_words(chunk), chunk->word_count * 4);
}

// Takes a chunk off its list when one of the right size (and alignment) waits there.
static std::uint32_t chunk_from_list(std::uint32_t chunk, bool aligned8) {
    std::uint32_t* head =
        chunk < SMALL_LISTS ? &arena_state.small_heads[chunk] : arena_state.large_heads.find(chunk);
    if (head == nullptr || *head == 0) return 0;
    const std::uint32_t id = *head;
    if (aligned8 && id % 2 != 0) return 0;
    persistent_object* object = arena_object(id);
    STORE_UNPOISON(object_words(object), object->word_count * 4);
    *head = object->owner;
    arena_state.free_words -= chunk;
    return id;
}

std::uint32_t arena_alloc(std::uint32_t room_words, bool aligned8, bool fresh) {
    const std::uint32_t chunk = HEADER_WORDS + room_words;
    std::uint32_t id = fresh ? 0 : chunk_from_list(chunk, aligned8);
    // A chunk from a list held another object; one from the top lies where nothing was ever
    // written (the top only grows, and committed pages come zeroed from the system).
    const bool reused = id != 0;
    if (id == 0) {
        if (aligned8 && arena_bounds.top % 2 != 0) {
            // A chunk of a header alone brings the top onto an 8-byte boundary; it waits on
            // the list of empty objects.
            commit_to(static_cast<std::uint64_t>(arena_bounds.top) + HEADER_WORDS);
            const std::uint32_t filler = arena_bounds.top;
            arena_object(filler)->word_count = 0;
            arena_bounds.top += HEADER_WORDS;
            start_mark(filler);
            chunk_to_list(filler);
        }
        commit_to(static_cast<std::uint64_t>(arena_bounds.top) + chunk);
        id = arena_bounds.top;
        arena_bounds.top += chunk;
        start_mark(id);
    }
    persistent_object* object = arena_object(id);
    if (reused) std::memset(object, 0, static_cast<std::size_t>(chunk) * 4);
    object->word_count = room_words;
    return id;
}

void arena_free(std::uint32_t id) {
    chunk_to_list(id);
}

// The chunk start nearest below `id` (FIRST_ID when none lies between).
static std::uint32_t start_before(std::uint32_t id) {
    std::uint32_t at = id;
    while (at > FIRST_ID) {
        const std::uint32_t bit = (at - 1) % 64;
        const std::uint64_t word =
            arena_bounds.starts[(at - 1) / 64] & (~std::uint64_t{0} >> (63 - bit));
        if (word != 0)
            return (at - 1) / 64 * 64 + (63 - static_cast<std::uint32_t>(std::countl_zero(word)));
        at = (at - 1) / 64 * 64;
    }
    return FIRST_ID;
}

void arena_trim() {
    ArenaState& s = arena_state;
    ArenaBounds& bounds = arena_bounds;
    std::uint32_t new_top = bounds.top;
    while (new_top > FIRST_ID) {
        const std::uint32_t below = start_before(new_top);
        if (!(arena_object(below)->store_state & STATE_FREE)) break;
        new_top = below;
    }
    if (new_top == bounds.top) return;
    // The chunks above the new top leave their lists. They were mostly freed last, so they lie
    // near the heads: each list is walked only until its chunks above the new top are all
    // found, not through the chunks that wait lower down.
    // How many chunks of each size lie above it: counted by size, small sizes in a row, larger
    // ones in a map.
    std::vector<std::uint32_t> small_above(SMALL_LISTS, 0);
    U32Map large_above;
    for (std::uint32_t id = new_top; id < bounds.top; id += chunk_words(arena_object(id))) {
        const std::uint32_t chunk = chunk_words(arena_object(id));
        if (chunk < SMALL_LISTS)
            ++small_above[chunk];
        else if (std::uint32_t* counted = large_above.find(chunk))
            ++*counted;
        else
            large_above.put(chunk, 1);
    }
    const auto unlink_above = [&](std::uint32_t chunk, std::uint32_t above) {
        std::uint32_t* link =
            chunk < SMALL_LISTS ? &s.small_heads[chunk] : s.large_heads.find(chunk);
        while (above > 0 && link != nullptr && *link != 0) {
            persistent_object* free_chunk = arena_object(*link);
            if (*link >= new_top) {
                s.free_words -= chunk;
                *link = free_chunk->owner;
                --above;
            } else {
                link = &free_chunk->owner;
            }
        }
    };
    for (std::uint32_t chunk = 0; chunk < SMALL_LISTS; ++chunk)
        if (small_above[chunk] > 0) unlink_above(chunk, small_above[chunk]);
    large_above.each(unlink_above);
    // No chunk begins above the new top any more.
    const std::uint32_t first_word = new_top / 64, last_word = (bounds.top - 1) / 64;
    for (std::uint32_t word = first_word; word <= last_word; ++word) {
        std::uint64_t cleared = ~std::uint64_t{0};
        if (word == first_word) cleared &= ~std::uint64_t{0} << (new_top % 64);
        if (word == last_word) cleared &= ~std::uint64_t{0} >> (63 - (bounds.top - 1) % 64);
        bounds.starts[word] &= ~cleared;
    }
    // Chunks from the top are taken as zeroed memory: the words above the new top are cleared,
    // whole pages among them given back to the system.
    char* from = reinterpret_cast<char*>(bounds.base + new_top);
    char* to = reinterpret_cast<char*>(bounds.base + bounds.top);
    STORE_UNPOISON(from, static_cast<std::size_t>(to - from));
    const std::uintptr_t page = 4096;
    char* first_page =
        reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page);
    char* last_page = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(to) / page * page);
    if (first_page < last_page &&
        large_pages_release(first_page, static_cast<std::size_t>(last_page - first_page))) {
        std::memset(from, 0, static_cast<std::size_t>(first_page - from));
        std::memset(last_page, 0, static_cast<std::size_t>(to - last_page));
    } else {
        std::memset(from, 0, static_cast<std::size_t>(to - from));
    }
    bounds.top = new_top;
}

store_memory_figures arena_figures() {
    store_memory_figures figures{};
    for (std::uint32_t id = FIRST_ID; id < arena_bounds.top;) {
        const persistent_object* object = arena_object(id);
        if (object_live(object)) {
            ++figures.live_objects;
            figures.live_bytes += static_cast<std::uint64_t>(chunk_words(object)) * 4;
        }
        id += chunk_words(object);
    }
    figures.used_bytes = static_cast<std::uint64_t>(arena_bounds.top - FIRST_ID) * 4;
    figures.free_bytes = arena_state.free_words * 4;
    figures.journal_bytes = journal_bytes();
    return figures;
}

// ---- U32Map -----------------------------------------------------------------------------------
// Keys are spread over the slots by the store's own word hash (hash_int); object ids by their
// neighbourhood in the arena (see home).

// Object ids of one 64-word stretch of the arena share one cache line of eight slots, one slot
// for each 8 words; the stretches themselves are spread over the table by the hash. Counted keys
// below the table's size sit at their own slot, so that handles given in a row fill the table in
// a row; keys above it are moved along by a multiple of how many times they pass the size, so that
// the ranges that wrap do not fall on one another.
std::size_t U32Map::home(std::uint32_t key, std::size_t mask) const {
    switch (keys_) {
        case U32Keys::object_ids:
            return ((static_cast<std::size_t>(hash_int(key >> 6)) << 3) | ((key >> 3) & 7u)) & mask;
        case U32Keys::counted: {
            const int size_bits = std::countr_zero(mask + 1);
            return (key + (static_cast<std::size_t>(key) >> size_bits) * 0x9E3779B1u) & mask;
        }
        case U32Keys::any:
            break;
    }
    return hash_int(key) & mask;
}

const std::uint32_t* U32Map::find(std::uint32_t key) const {
    if (slots_.empty() || key == 0 || key == TOMB) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = home(key, mask);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.key == key) return &slot.value;
        if (slot.key == 0) return nullptr;
    }
}
std::uint32_t* U32Map::find(std::uint32_t key) {
    return const_cast<std::uint32_t*>(static_cast<const U32Map*>(this)->find(key));
}

// One walk finds the key or, when it is absent and the table has room, the slot that placing it
// would take: the first tombstone of its probe sequence, else the free slot that ends it.
void U32Map::put(std::uint32_t key, std::uint32_t value) {
    if (key == 0 || key == TOMB) return;
    Slot* free_slot = nullptr;
    if (!slots_.empty()) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = home(key, mask);; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.key == key) {
                slot.value = value;
                return;
            }
            if (slot.key == TOMB && free_slot == nullptr) free_slot = &slot;
            if (slot.key == 0) {
                if (free_slot == nullptr) free_slot = &slot;
                break;
            }
        }
    }
    if ((used_ + 1) * 4 >= slots_.size() * 3) {
        grow();
        place(key, value);
        return;
    }
    if (free_slot->key == 0) ++used_;
    *free_slot = {key, value};
    ++count_;
}

// Puts a key known to be absent into the first free or tombstone slot of its probe sequence.
void U32Map::place(std::uint32_t key, std::uint32_t value) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = home(key, mask);; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.key == 0 || slot.key == TOMB) {
            if (slot.key == 0) ++used_;
            slot = {key, value};
            ++count_;
            return;
        }
    }
}

U32Map::Slot* U32Map::slot_of(std::uint32_t key) {
    if (slots_.empty() || key == 0 || key == TOMB) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = home(key, mask);; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.key == key) return &slot;
        if (slot.key == 0) return nullptr;
    }
}

bool U32Map::erase(std::uint32_t key) {
    Slot* slot = slot_of(key);
    if (slot == nullptr) return false;
    slot->key = TOMB;
    --count_;
    return true;
}

std::uint32_t U32Map::take(std::uint32_t key) {
    Slot* slot = slot_of(key);
    if (slot == nullptr) return 0;
    slot->key = TOMB;
    --count_;
    return slot->value;
}

void U32Map::erase_if_value(std::uint32_t key, std::uint32_t value) {
    Slot* slot = slot_of(key);
    if (slot == nullptr || slot->value != value) return;
    slot->key = TOMB;
    --count_;
}

void U32Map::clear() {
    slots_.clear();
    count_ = 0;
    used_ = 0;
}

void U32Map::reserve(std::uint32_t more) {
    const std::uint64_t wanted = static_cast<std::uint64_t>(count_) + more;
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while ((wanted + 1) * 4 >= size * 3) size *= 2;
    if (size != slots_.size()) rebuild(size);
}

void U32Map::shrink_to_keys() {
    // Tables this small are left alone: rebuilding them gives back nothing worth the walk.
    constexpr std::size_t SMALLEST_SHRUNK = 1024;
    if (slots_.size() <= SMALLEST_SHRUNK || std::size_t{count_} * 8 >= slots_.size()) return;
    if (count_ == 0) {
        std::vector<Slot>().swap(slots_);
        used_ = 0;
        return;
    }
    std::size_t size = 16;
    while ((std::size_t{count_} + 1) * 4 >= size * 3) size *= 2;
    rebuild(size);
}

// Moves the live keys into a new table of `size` slots (a power of two with room for them all).
void U32Map::rebuild(std::size_t size) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot{0, 0});
    count_ = 0;
    used_ = 0;
    for (const Slot& slot : old)
        if (slot.key != 0 && slot.key != TOMB) place(slot.key, slot.value);
}

void U32Map::grow() {
    // Grow only when live keys fill the table; otherwise rebuilding clears the tombstones.
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    if ((count_ + 1) * 2 >= size) size *= 2;
    rebuild(size);
}

}  // namespace objstore_detail
