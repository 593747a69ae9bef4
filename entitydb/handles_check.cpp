// The consistency check of the handle table with its optional listing, and the per-segment
// statistics with their printout.
#include <cstring>

#include "entitydb/handles_inner.h"
#include "runtime/heap.h"
#include "runtime/heapcheck.h"
#include "runtime/log.h"

using namespace handles_detail;

// The fill of a name table is printed as entries / (8 x buckets) times this factor (percent).
static constexpr double NAME_TABLE_FILL_FACTOR = 100.0;

// Callers rely on this not coming back: they go on without a path for the failed case, so
// report_error has to leave by raising the error.
[[noreturn]] static void check_failed(const segment_record* segment, const char* what,
                                      std::uint32_t page) {
    report_error(__FILE__, __LINE__, "handle table check, segment %s, page %u: %s", segment->name,
                 page, what);
}

// A pointer of a name object's page list that the heap must know as a live block.
static void heap_pointer_check(const void* block) {
    // An index list with capacity 0 may have no item array yet, so null passes instead of counting
    // as a bad block.
    if (block == nullptr) return;
    std::int32_t status = 0;
    // mem_check_pointer can fail in two ways, by raising an error or by answering a nonzero
    // status. guard_jump catches the first so that it is reported with the block's address, and
    // the status test below handles the second.
    if (!guard_jump([&] { status = mem_check_pointer(block); }))
        report_error(__FILE__, __LINE__, "handle table check: block %p raised error %d", block,
                     last_error_code());
    if (status != 0)
        report_error(__FILE__, __LINE__, "handle table check: block %p fails with %d", block,
                     status);
}

// Every page of a list must be listed.
static void list_items_listed(const segment_record* segment, const index_list* list) {
    for (std::int32_t k = 0; k < list->count; ++k)
        if (!(handle_tables.pages[list->items[k]].flags & PAGE_LISTED))
            check_failed(segment, "a page of a free-page list is not marked listed",
                         list->items[k]);
}

// Counts the entries a page can still hand out. A full page answers 0 before its free chain is
// looked at. The mask counts slot 0 of page 0 as free although it is handle 0, so that bit is
// cleared: with 3 handles in use, page 0 has 61 bits set and answers 60, and an empty page 0
// answers 63.
static std::int32_t free_entries(const handle_page* page) {
    if (page->flags & PAGE_FULL) return 0;
    std::uint64_t mask = page_free_mask(page);
    if (page_number_of(page) == 0) mask &= ~std::uint64_t{1};
    return __builtin_popcountll(mask);
}

// Checks one segment by counting its handles twice, once over the name objects and once over the
// pages, and comparing both sums with the segment's own in_use. Any change to how handles are
// taken or freed has to keep the three figures in step.
static void segment_check(std::int32_t index, bool list) {
    const segment_record* const segment = &handle_tables.segments[index];
    const bool keyed = segment->naming_kind == NAMING_KEYED;
    std::int32_t names_in_use = 0;
    for (const name_object* name = segment->name_chain; name != nullptr; name = name->chain_next) {
        names_in_use += name->in_use;
        if (name->page_list != nullptr) {
            heap_pointer_check(name->page_list);
            heap_pointer_check(name->page_list->items);
            list_items_listed(segment, name->page_list);
        }
        // With naming kind 'A' a name object holds one handle or none, so the listing shows only
        // names that break this; keyed names may hold many and are all shown.
        if (list && (keyed || (name->in_use != 0 && name->in_use != 1)))
            msg_printf("  name %s: %d handles\n", name->text != nullptr ? name->text : "(no text)",
                       name->in_use);
    }
    if (names_in_use != segment->in_use)
        report_error(__FILE__, __LINE__,
                     "handle table check, segment %s: its names hold %d handles, it holds %d",
                     segment->name, names_in_use, segment->in_use);
    list_items_listed(segment, segment->free_page_list);
    if (list) msg_printf("Segment %s: %d handles in use\n", segment->name, segment->in_use);

    std::int32_t counted = 0;
    for (std::uint32_t p = 0; p < handle_tables.page_count; ++p) {
        const handle_page* const page = &handle_tables.pages[p];
        // Pages without entries were never taken. Pages on the global free list still pass this
        // test if their segment index matches, which is why in_free_pages is consulted again
        // further down.
        if (page->entries == nullptr || page->segment != index) continue;
        const bool in_free_pages = index_list_holds(handle_tables.free_pages, p);
        const bool listed = (page->flags & PAGE_LISTED) != 0;
        const bool in_owner_list =
            page->owner != nullptr && index_list_holds(page->owner->page_list, p);
        const bool in_segment_list = index_list_holds(segment->free_page_list, p);
        // The converse of list_items_listed: that one goes from the lists to the flag, this goes
        // from the flag to the three lists a page may stand in.
        if (listed && !in_free_pages && !in_owner_list && !in_segment_list)
            check_failed(segment, "a listed page stands in no free-page list", p);
        // Keyed pages are current for their owning name object, pages of kind 'A' for the segment
        // as a whole.
        const bool current = keyed ? page->owner != nullptr &&
                                         page->owner->current_page == static_cast<std::int32_t>(p)
                                   : segment->current_page == static_cast<std::int32_t>(p);
        const std::int32_t free = free_entries(page);
        if (in_free_pages) {
            if (!listed) check_failed(segment, "a page of the free pages is not listed", p);
        } else if (keyed && page->owner == nullptr) {
            if (!listed) check_failed(segment, "a page without owner is not listed", p);
            // A keyed page that lost its owner must be entirely empty, since its handles would
            // have no name object to be counted under. Empty means 64 free entries, or 63 on page
            // 0.
            if ((page->flags & PAGE_FULL) || free != (p == 0 ? 63 : 64))
                check_failed(segment, "a page without owner holds handles", p);
        } else if (!listed && !current && !(page->flags & PAGE_FULL)) {
            // What remains are pages of kind 'A' and keyed pages with an owner. Such a page may be
            // unlisted only while it is current or full; otherwise its free entries could be
            // reached through neither a list nor current_page.
            check_failed(segment, "a page with free entries is neither listed nor current", p);
        }
        // Used entries are the page's capacity less its free ones: page 5 with 60 free adds 4, a
        // full page adds 64. Pages given back to the global free list belong to no segment and are
        // left out.
        if (!in_free_pages) counted += (p == 0 ? 63 : 64) - free;
        if (list) {
            msg_printf("  page %u: %d free entries%s%s", p, free, listed ? ", listed" : "",
                       current ? ", current" : "");
            if (keyed)
                msg_printf(", owner %s", page->owner == nullptr         ? "(none)"
                                         : page->owner->text != nullptr ? page->owner->text
                                                                        : "(no text)");
            msg_printf("\n");
        }
    }
    if (counted != segment->in_use)
        report_error(__FILE__, __LINE__,
                     "handle table check, segment %s: its pages hold %d handles, it counts %d",
                     segment->name, counted, segment->in_use);
}

// The global free pages are checked first, once for all segments; segment 0 is passed only to
// supply a name for the error text.
void handle_stats_print(std::uint8_t list) {
    list_items_listed(&handle_tables.segments[0], handle_tables.free_pages);
    for (std::int32_t index = 0; index < handle_tables.segment_count; ++index)
        segment_check(index, list != 0);
}

// ---- Statistics --------------------------------------------------------------------------------

// Adds a page of the current and listed pages of a segment to the figures, once.
static void stats_page_add(segment_stats* stats, std::int32_t page_number, index_list* seen) {
    // A current_page of -1 means there is none and is dropped here, so callers pass the field on
    // untested.
    if (page_number < 0 || static_cast<std::uint32_t>(page_number) >= handle_tables.page_count)
        return;
    // The same page can be reached as a current page and through a list; `seen` keeps its free
    // entries from being added twice.
    if (index_list_holds(seen, static_cast<std::uint32_t>(page_number))) return;
    index_list_append(seen, static_cast<std::uint32_t>(page_number), /*module_pool=*/false);
    const handle_page* const page = &handle_tables.pages[page_number];
    if (page->entries == nullptr || (page->flags & PAGE_FULL)) return;
    ++stats->pages_with_free;
    stats->free_entries += free_entries(page);
}

static void stats_list_add(segment_stats* stats, const index_list* pages, index_list* seen) {
    // A null list counts as empty, so name objects without a page list need no test by the caller.
    for (std::int32_t k = 0; pages != nullptr && k < pages->count; ++k)
        stats_page_add(stats, static_cast<std::int32_t>(pages->items[k]), seen);
}

// Builds the list through a pointer to the last link, which keeps the records in segment order.
// The caller owns the result and gives it back with segment_stats_free.
segment_stats* segment_stats_collect() {
    segment_stats* first = nullptr;
    segment_stats** tail = &first;
    for (std::int32_t index = 0; index < handle_tables.segment_count; ++index) {
        const segment_record* const segment = &handle_tables.segments[index];
        auto* const stats = static_cast<segment_stats*>(mem_alloc(sizeof(segment_stats)));
        if (stats == nullptr) report_error(__FILE__, __LINE__, "no memory for statistics");
        *stats = {};
        std::memcpy(stats->name, segment->name, 3);
        stats->index = index;
        stats->page_total = segment->page_total;
        stats->in_use = segment->in_use;
        // A fresh list for each segment; its array comes from outside the module pool, hence the
        // mem_free after the walk.
        index_list seen = {};
        stats_page_add(stats, segment->current_page, &seen);
        stats_list_add(stats, segment->free_page_list, &seen);
        for (const name_object* name = segment->name_chain; name != nullptr;
             name = name->chain_next) {
            stats_page_add(stats, name->current_page, &seen);
            stats_list_add(stats, name->page_list, &seen);
        }
        mem_free(seen.items);
        segment_names_list(index, &stats->name_count, &stats->names);
        *tail = stats;
        tail = &stats->next;
    }
    return first;
}

// Frees the records and their name arrays, but not the name objects the arrays point to, which
// stay with the handle table.
void segment_stats_free(segment_stats* stats) {
    while (stats != nullptr) {
        segment_stats* const next = stats->next;
        mem_free(stats->names);
        mem_free(stats);
        stats = next;
    }
}

// Walks every chain to measure how evenly the names spread over the buckets. The printed entry
// count is the table's own counter, not the sum of the chain lengths.
static void name_table_figures(FILE* stream, stats_print_fn print, const name_table* table) {
    std::uint32_t longest = 0, longest_chains = 0, empty = 0;
    for (std::uint32_t b = 0; b < table->bucket_count; ++b) {
        std::uint32_t length = 0;
        for (const name_object* name = table->buckets[b]; name != nullptr; name = name->hash_next)
            ++length;
        if (length == 0) ++empty;
        // A new maximum resets the tally, and the next test then counts this same chain. Lengths
        // 0, 2, 1, 2 end with longest 2 and a tally of 2. In an empty table every bucket ties at
        // length 0.
        if (length > longest) {
            longest = length;
            longest_chains = 0;
        }
        if (length == longest) ++longest_chains;
    }
    // The average runs over non-empty buckets only, while the fill takes 8 entries per bucket as
    // 100 percent: 256 names in 128 buckets give 256 / 1024, or 25.0%.
    const std::uint32_t used = table->bucket_count - empty;
    const double average = used > 0 ? static_cast<double>(table->count) / used : 0.0;
    const double fill =
        static_cast<double>(table->count) / (8.0 * table->bucket_count) * NAME_TABLE_FILL_FACTOR;
    print(stream,
          "  names: %u buckets, %u entries, longest chain %u (%u such), %u empty, grown %u "
          "times, average chain %.2f, fill %.1f%%\n",
          table->bucket_count, table->count, longest, longest_chains, empty,
          static_cast<unsigned>(table->grow_count), average, fill);
}

// The figures are collected first, but name tables and name objects are read live while printing,
// so `print` must not create or delete names. It has to accept printf formats.
void segment_stats_print(FILE* stream, stats_print_fn print) {
    segment_stats* const stats = segment_stats_collect();
    print(stream, "Handle segments\n");
    print(stream, "name  pages  pages with room  in use  free entries\n");
    for (const segment_stats* s = stats; s != nullptr; s = s->next) {
        print(stream, "%-4s  %5d  %15d  %6d  %12d\n", s->name, s->page_total, s->pages_with_free,
              s->in_use, s->free_entries);
        name_table_figures(stream, print, handle_tables.segments[s->index].names);
        print(stream, "  %d name objects\n", s->name_count);
        for (std::int32_t k = 0; k < s->name_count; ++k)
            print(stream, "    %p %s %d\n", static_cast<void*>(s->names[k]),
                  s->names[k]->text != nullptr ? s->names[k]->text : "(no text)",
                  s->names[k]->in_use);
    }
    print(stream, "%u pages in the handle table\n", handle_tables.page_count);
    segment_stats_free(stats);
}

void segment_stats_print_stdout() {
    segment_stats_print(stdout, std::fprintf);
}
