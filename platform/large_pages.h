// Memory taken from the system in large pieces for the arenas that fill it from the bottom up:
// a range on a large-page boundary, with the system asked for large pages where it offers them on
// request (one fault per 2 MB instead of one per 4 KB page on first touch); a system without them
// gives plain pages and nothing else changes.
#pragma once

#include <cstddef>

// The system's large page on this kind of machine.
inline constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{2} << 20;

// A readable and writable zero-filled range of `bytes` (a multiple of LARGE_PAGE_BYTES) starting
// on a large-page boundary, asked for in large pages; null when the system refuses.
void* large_pages_map(std::size_t bytes);
// Asks for large pages over a range that is readable and writable already; a refusal changes
// nothing.
void large_pages_advise(void* start, std::size_t bytes);
// Gives the pages of a range inside a mapped one back to the system: the range stays mapped and
// reads as zeros again. False when the system refused (the contents are then unchanged).
bool large_pages_release(void* start, std::size_t bytes);
// Gives the C heap's free pages back to the system (those inside the heap as well as at its top),
// after a large piece of work has freed much of what it took; the heap's blocks in use stay as
// they are.
void heap_free_pages_release();
