// Large-page ranges through mmap and madvise; see large_pages.h.
#include "platform/large_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

void* large_pages_map(std::size_t bytes) {
    if (bytes == 0 || bytes % LARGE_PAGE_BYTES != 0) return nullptr;
    // One large page more than asked, so that a boundary lies inside; the ends are unmapped.
    const std::size_t mapped = bytes + LARGE_PAGE_BYTES;
    void* range = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(range);
    const std::uintptr_t skipped = (LARGE_PAGE_BYTES - at % LARGE_PAGE_BYTES) % LARGE_PAGE_BYTES;
    char* start = static_cast<char*>(range) + skipped;
    if (skipped != 0) (void)munmap(range, skipped);
    (void)munmap(start + bytes, LARGE_PAGE_BYTES - skipped);  // never empty: skipped < a page
    large_pages_advise(start, bytes);
#if defined(__SANITIZE_ADDRESS__)
    // The range may hold the only pointer to blocks of the C library's heap: the leak checker
    // looks into it as into the heap.
    __lsan_register_root_region(start, bytes);
#endif
    return start;
}

void large_pages_advise(void* start, std::size_t bytes) {
    (void)madvise(start, bytes, MADV_HUGEPAGE);
}

bool large_pages_release(void* start, std::size_t bytes) {
    return madvise(start, bytes, MADV_DONTNEED) == 0;
}

void heap_free_pages_release() {
    (void)malloc_trim(0);
}
