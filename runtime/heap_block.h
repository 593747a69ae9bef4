// The layout of the pooled heap's blocks and chunks, shared by heap.cpp (which writes them) and
// heapcheck.cpp (which reads them); nothing outside these two files includes it.
//
// A block of user size n has the block size a = n + 8 rounded up to 8, at least 16; all its
// words are 32-bit, the user address u is a multiple of 8:
//
//   u - 4          header   -n while in use, the free size s = a - 8 while free
//   u              user area (a free block keeps its next and previous list links here)
//   u + a - 16     newer chain link  } default pool only, inside the n bytes (its chain extra)
//   u + a - 12     older chain link  }
//   u + a - 8      trailer  the pool tag -345678 - pool index while in use, s while free
//
// The next block's header follows at u + a - 4. A chunk of c bytes (c a multiple of 8, its base
// a multiple of 8) holds a guard word at its base, one free block of free size (c - 16) rounded
// down to 8 with its user area at base + 8, and a closing guard where a following header would
// lie, so that coalescing stops at both ends. Links and list-head addresses are 32-bit counts of
// 8-byte units from the start of the system layer's stretch; 0 is no link.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/heap.h"

namespace heap_layout {

constexpr std::int32_t CHUNK_GUARD = -234567;
constexpr std::int32_t POOL_TAG_BASE = -345678;  // pool k's tag is POOL_TAG_BASE - k
constexpr std::int32_t EXACT_CLASSES = 33;       // classes 0 to 32 hold free sizes 8 to 256
constexpr std::int32_t EXACT_FIT_PROBES = 25;    // large blocks looked at for an exact fit
constexpr std::int64_t MIN_BLOCK = 16;

inline std::int32_t word_get(const char* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline void word_set(char* at, std::int32_t value) {
    std::memcpy(at, &value, sizeof value);
}
inline std::uint32_t link_word_get(const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline void link_word_set(char* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

inline char* link_to_address(char* base, std::uint32_t link) {
    return link == 0 ? nullptr : base + (static_cast<std::uint64_t>(link) << 3);
}
inline std::uint32_t address_to_link(const char* base, const char* address) {
    return address == nullptr ? 0 : static_cast<std::uint32_t>((address - base) >> 3);
}

// Block size of a block of user size n.
inline std::int64_t block_size_for(std::int64_t n) {
    const std::int64_t a = (n + 15) & ~std::int64_t{7};
    return a < MIN_BLOCK ? MIN_BLOCK : a;
}
// Block size of a block known by its header word (in use or free).
inline std::int64_t block_size_from_header(std::int32_t header) {
    return header < 0 ? block_size_for(-static_cast<std::int64_t>(header))
                      : static_cast<std::int64_t>(header) + 8;
}

inline std::int32_t header_of(const char* user) {
    return word_get(user - 4);
}
inline void header_set(char* user, std::int32_t value) {
    word_set(user - 4, value);
}
inline char* trailer_at(char* user, std::int64_t block_size) {
    return user + block_size - 8;
}
inline const char* trailer_at(const char* user, std::int64_t block_size) {
    return user + block_size - 8;
}
inline char* chain_words_at(char* user, std::int64_t block_size) {
    return user + block_size - 16;
}
inline const char* chain_words_at(const char* user, std::int64_t block_size) {
    return user + block_size - 16;
}

inline std::int32_t pool_tag(std::int32_t pool) {
    return POOL_TAG_BASE - pool;
}
inline std::int64_t pool_of_tag(std::int32_t tag) {
    return static_cast<std::int64_t>(POOL_TAG_BASE) - tag;
}

// The list a free block of free size s is filed in.
inline std::int32_t list_for_free_size(std::int64_t s) {
    const std::uint64_t eighths = static_cast<std::uint64_t>(s) >> 3;
    return eighths < EXACT_CLASSES ? static_cast<std::int32_t>(eighths) : MEM_LARGE_LIST;
}

// Free size of the single block of a chunk of c bytes, and where its closing guard lies.
inline std::int64_t chunk_free_size(std::int64_t c) {
    return (c - 16) & ~std::int64_t{7};
}
inline char* chunk_first_user(char* chunk) {
    return chunk + 8;
}
inline char* chunk_closing_guard(char* chunk, std::int64_t c) {
    return chunk + chunk_free_size(c) + 12;
}

}  // namespace heap_layout

// 0 while the heap is ready; MEM_NOT_INITIALISED before mem_init, MEM_INIT_FAILED after a
// failed one.
std::int32_t mem_init_code();
// Start of the system layer's stretch that links count from (null before mem_init).
char* mem_link_base();
// Whether the pool's size tally counts the blocks of its large list exactly.
bool mem_large_tally_matches(std::int32_t pool);
