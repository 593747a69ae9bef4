// Handle pages and segments: start-up of the handle module with its journal hooks, handle
// queries, the allocation and release of handles with the choice of a page, the walks over a
// name object's handles and the segments with their journal steps. The recording rule is in
// handles_record.cpp, key chains in keychains.cpp, the consistency check and the statistics in
// handles_check.cpp.
#include "entitydb/handles.h"

#include <cstring>

#include "entitydb/handles_inner.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "runtime/strmatch.h"
#include "runtime/timers.h"
#include "runtime/traceback.h"

using namespace handles_detail;

// A handle is a page number times HANDLE_PAGE_SLOTS plus a slot. With 64 slots to a page, handle
// 130 is slot 2 of page 2. The division and the remainder by HANDLE_PAGE_SLOTS throughout this
// code undo that sum.
handle_table handles_detail::handle_tables = {};

// Raises no error: a page number past page_count or a page without entries gives null. Handle 0
// gives null as well, since entry 0 of page 0 is cleared and never handed out. The storage kind is
// not looked at.
void* handle_target_word(entity_tag handle) {
    const std::uint32_t page = handle / HANDLE_PAGE_SLOTS;
    if (page >= handle_tables.page_count) return nullptr;
    const handle_entry* const entries = handle_tables.pages[page].entries;
    return entries != nullptr ? entries[handle % HANDLE_PAGE_SLOTS].target : nullptr;
}

namespace {
constexpr std::int32_t PROTECT_DEPTH = 16;  // journal runs that can nest

// The segment records sit in a fixed array and do not move, so pointers to them, such as
// name->segment, stay good while the page array grows and moves.
struct HandlesState {
    segment_record segment_slots[HANDLE_SEGMENT_LIMIT] = {};  // handle_tables.segments
    // The guards of the armed journal runs, innermost last: the id and the run's buffer.
    std::int32_t protect_guards[PROTECT_DEPTH] = {};
    journal_jump_buffer* protect_buffers[PROTECT_DEPTH] = {};
    // Count of the armed guards; the entries of the two arrays above at or beyond this index are
    // stale.
    std::int32_t protect_depth = 0;
    bool messages_registered = false;
};

constexpr message_table handle_messages[] = {
    {590001, "No new handle page: the page table holds the most pages it can."},
    {590002, "No further handle segment: sixteen segments exist."},
    {590003, "A handle segment of that name exists already."},
    {590004, "The naming kind of a handle segment must be 'A' or '@'."},
    {590005,
     "The storage kind of a handle segment must be 'B' or 'C', and each handle routine "
     "serves one of them."},
    {590007, "A name object cannot be renamed to no text."},
    {590009, "A handle segment name must have exactly two characters and name a segment."},
    {590010, "Not a valid handle: it is 0, or its page is out of range or was never taken."},
    {590012, "No handle segment has that index, or a name object is not in its segment."},
    {590013, "The name object of the handle has no text."},
    {590014, "The handle text names no handle."},
    {590015, "A name object with that text exists already in the segment."},
    {590016, "No name object owns the handle's page."},
    {590017, "No name object has that text."},
    {590018, "No further handle kind: the module tag byte holds 255 kinds."},
    {0, nullptr},
};
}  // namespace
static constinit HandlesState handles_state;

// ---- Inner parts ---------------------------------------------------------------------------

namespace handles_detail {

// Raises an error for an index outside 0 to segment_count - 1. The error call does not come back,
// so callers use the result without a test.
segment_record* segment_at(std::int32_t index) {
    if (index < 0 || index >= handle_tables.segment_count)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT,
                          "segment index %d (%d segments exist)", index,
                          handle_tables.segment_count);
    return &handle_tables.segments[index];
}

// Takes the index from the distance to the start of the array, so the pointer must point into
// handle_tables.segments and not to a copy of a record.
std::int32_t segment_index_of(const segment_record* segment) {
    return static_cast<std::int32_t>(segment - handle_tables.segments);
}

// Checks the page and not the slot: a handle whose entry is free still passes. Callers that need
// an entry in use look at page_free_mask as well, as handle_free does.
handle_page* page_of_handle(entity_tag handle) {
    const std::uint32_t page = handle / HANDLE_PAGE_SLOTS;
    if (handle == 0 || page >= handle_tables.page_count ||
        handle_tables.pages[page].entries == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_HANDLE, "handle %u", handle);
    return &handle_tables.pages[page];
}

// In an own-name segment the entry itself stores its name object, so one page can serve many
// names. In a keyed segment that word holds the key, and the page's owner stands for all handles
// on the page.
name_object* entry_owner(const segment_record* segment, const handle_page* page,
                         const handle_entry* entry) {
    return segment->naming_kind == NAMING_OWN_NAME ? entry_name_object(entry) : page->owner;
}

// Builds a word with bit k set when slot k cannot be a handle in use. A free chain of 5 and then 9
// gives 0x220. On page 0, bit 0 is set too, so that walks pass over the reserved entry.
std::uint64_t page_free_mask(const handle_page* page) {
    std::uint64_t mask = page_number_of(page) == 0 ? 1u : 0u;
    // On a full page free_head still names the slot handed out last, so the chain must not be
    // followed.
    if (page->flags & PAGE_FULL) return mask;
    std::uint32_t slot = page->free_head;
    // A chain cannot be longer than the page has slots; the bound ends the walk even if the links
    // run in a circle.
    for (std::uint32_t steps = 0; steps < HANDLE_PAGE_SLOTS; ++steps) {
        mask |= std::uint64_t{1} << slot;
        const std::uintptr_t link = page->entries[slot].link;
        // A link of 0 marks the last free entry, which is itself free, so its bit is set before
        // this test.
        if (link == 0) break;
        slot =
            static_cast<std::uint32_t>(reinterpret_cast<const handle_entry*>(link) - page->entries);
    }
    return mask;
}

}  // namespace handles_detail

// ---- Start-up and hooks ----------------------------------------------------------------------

void handles_messages_register() {
    // The flag lives outside handle_tables, so the reset in handle_tables_init does not lead to a
    // second registration.
    if (handles_state.messages_registered) return;
    message_range_register(HANDLE_FACILITY, 5000, message_table_lookup, handle_messages);
    handles_state.messages_registered = true;
}

void journal_error_hook(const char* text) {
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    report_error(__FILE__, __LINE__, "%s", text);
}

// Arms (buffer) or disarms (null) the guard of a journal run; a guard that an error used up has
// left the list already (journal_protect_unwind).
void journal_protect_hook(journal_jump_buffer* buffer) {
    HandlesState& s = handles_state;
    if (buffer != nullptr) {
        // Tested before anything is stored, so an error here leaves both arrays and the depth as
        // they were.
        if (s.protect_depth >= PROTECT_DEPTH)
            report_error(__FILE__, __LINE__, "journal runs nest more than %d deep", PROTECT_DEPTH);
        s.protect_buffers[s.protect_depth] = buffer;
        // The buffer is also the guard's argument: journal_protect_unwind receives it and compares
        // it with the innermost entry.
        s.protect_guards[s.protect_depth++] = guard_push_jump(journal_protect_unwind, buffer);
        return;
    }
    // Disarming with nothing armed does nothing.
    if (s.protect_depth == 0) return;
    // Guards go in the reverse order of arming, so the id to pop is that of the innermost entry.
    const std::int32_t id = s.protect_guards[--s.protect_depth];
    guard_pop(id);
}

// Runs when an error unwinds to the guard of a journal run: tells what ran and hands the error
// back to the journal as an error of the running routine, so that the run goes on with the next
// one.
void journal_protect_unwind(message_code, void* buffer) {
    msg_printf("An error was raised inside an undo or release routine of the journal.\n");
    // Stays null if the journal reports no running routine, and the message then says that the
    // name is not known.
    void* context = nullptr;
    journal_current_op_context(&context);
    char name[TRACEBACK_NAME_SIZE] = {};
    if (context != nullptr && symbol_for_address(context, name) == 0)
        msg_printf("The routine was %s.\n", name);
    else
        msg_printf("The routine is not known by name.\n");
    // The unwind has taken the run's guard off the stack: it leaves the hook's list too. The
    // journal arms the hook again before its next routine and, when no routine follows, does not
    // disarm.
    HandlesState& s = handles_state;
    // The comparison makes sure that the entry dropped is the one of this run, not that of an
    // outer run which is still armed.
    if (s.protect_depth > 0 && s.protect_buffers[s.protect_depth - 1] == buffer) --s.protect_depth;
    // Hands control back to the journal, so the messages and the correction of the depth have to
    // come first.
    journal_jump_back(static_cast<journal_jump_buffer*>(buffer), 1);
}

// A second call returns at once. The done mark is set at the very end, so a start-up broken off by
// an error begins again from the top on the next call.
void handle_tables_init() {
    if (handle_tables.done) return;
    hex_digits_init();
    diag_init();
    clock_init();
    mem_messages_register();
    journal_init();
    journal_set_message_hook(journal_error_hook);
    journal_set_guard_hook(journal_protect_hook);
    // Clears the pool number, the counts and the array pointers together, so it has to come before
    // the steps below that fill them.
    handle_tables = {};
    handles_state.protect_depth = 0;
    handle_tables.pool = mem_pool_new("handle pages", HANDLE_POOL_GROWTH);
    if (handle_tables.pool < 0) report_error(__FILE__, __LINE__, "no pool for the handle pages");
    handle_tables.segments = handles_state.segment_slots;
    for (segment_record& segment : handles_state.segment_slots) segment = {};
    handle_tables.free_pages = index_list_new();
    handle_tables.page_capacity = HANDLE_INITIAL_PAGES;
    // Descriptors are not prepared here; page_take_unused clears each one when it raises
    // page_count over it.
    handle_tables.pages = static_cast<handle_page*>(
        pool_alloc(HANDLE_INITIAL_PAGES * static_cast<std::int32_t>(sizeof(handle_page))));
    // The segment count is 0 after the reset, so this segment gets index 0. The call needs the
    // segments pointer set above.
    const std::int32_t first = segment_create(HANDLE_SEGMENT0_NAME, NAMING_KEYED, STORAGE_OBJECT);
    segment_keep_test_set(first, store_handle_is_kept);
    handles_messages_register();
    handle_tables.done = 1;
}

void handle_hook_a() {}
void handle_hook_b() {}
void handle_hook_c() {}
void handle_hook_d() {}
void handle_hook_zeros(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    *a = *b = *c = 0;
}
std::int32_t handle_hook_zero() {
    return 0;
}

// ---- Handle queries ----------------------------------------------------------------------

static segment_record* segment_of_page(const handle_page* page) {
    return &handle_tables.segments[page->segment];
}

// Callers run this before they read or write a target, because the stored word is a plain void*
// that does not tell which kind of thing it points to.
static void storage_check(const segment_record* segment, char wanted, entity_tag handle) {
    if (segment->storage_kind != wanted)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_STORAGE,
                          "handle %u of segment %s stores kind %c, not %c", handle, segment->name,
                          segment->storage_kind, wanted);
}

// Handle 0 stands for no object and gives null without a page lookup. A bad page or a segment of
// the other storage kind raises an error. A freed entry gives null, because handle_free clears the
// target.
persistent_object* handle_target_b(entity_tag handle) {
    if (handle == 0) return nullptr;
    const handle_page* const page = page_of_handle(handle);
    storage_check(segment_of_page(page), STORAGE_OBJECT, handle);
    return static_cast<persistent_object*>(entry_of_handle(handle)->target);
}

// The counterpart of handle_target_b for segments that store plain pointers, with the same
// treatment of handle 0 and of errors.
void* handle_target_c(entity_tag handle) {
    if (handle == 0) return nullptr;
    const handle_page* const page = page_of_handle(handle);
    storage_check(segment_of_page(page), STORAGE_POINTER, handle);
    return entry_of_handle(handle)->target;
}

// Answers without raising an error, unlike page_of_handle. Handle 0 counts as valid. For handle
// 130 it looks at bit 2 of the free mask of page 2 and returns 0 if that slot is on the free
// chain.
std::uint8_t handle_valid(entity_tag handle) {
    if (handle == 0) return 1;
    const std::uint32_t page_number = handle / HANDLE_PAGE_SLOTS;
    if (page_number >= handle_tables.page_count) return 0;
    const handle_page* const page = &handle_tables.pages[page_number];
    if (page->entries == nullptr) return 0;
    // A full page has no free slot, so each of its handles is in use and the mask is not needed.
    if (page->flags & PAGE_FULL) return 1;
    const std::uint64_t free = page_free_mask(page) & ~std::uint64_t{page_number == 0 ? 1u : 0u};
    return (free >> (handle % HANDLE_PAGE_SLOTS)) & 1 ? 0 : 1;
}

// A live test set for the segment replaces the default rule, which takes a handle as live while
// its target is not null. A bad handle raises an error here, handle 0 included.
std::uint8_t handle_is_live(entity_tag handle) {
    const handle_page* const page = page_of_handle(handle);
    const segment_record* const segment = segment_of_page(page);
    if (segment->live_test != nullptr) return segment->live_test(handle);
    return entry_of_handle(handle)->target != nullptr ? 1 : 0;
}

std::uint32_t handle_entry_word(entity_tag handle) {
    const handle_page* const page = page_of_handle(handle);
    // In an own-name segment the word holds a pointer to the name object, not a key, so 0 is
    // returned in its place.
    if (segment_of_page(page)->naming_kind == NAMING_OWN_NAME) return 0;
    return entry_key(entry_of_handle(handle));
}

// Can return null in a keyed segment, since page_taking_undo takes the owner off a page.
// handle_segment_index turns that case into an error.
name_object* handle_name_object(entity_tag handle) {
    const handle_page* const page = page_of_handle(handle);
    return entry_owner(segment_of_page(page), page, entry_of_handle(handle));
}

std::int32_t handle_segment_index(entity_tag handle) {
    const name_object* const name = handle_name_object(handle);
    if (name == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_OWNER, "handle %u has no name object",
                          handle);
    return segment_index_of(name->segment);
}

std::uint32_t handle_value(entity_tag handle) {
    // Called for its check alone; a bad handle raises an error before the entry is touched.
    page_of_handle(handle);
    return entry_of_handle(handle)->value;
}

void handle_value_set(entity_tag handle, std::uint32_t value) {
    page_of_handle(handle);
    // The page is recorded before the entry changes, so that an undo can bring back the old value.
    // The other setters keep the same order.
    page_record(handle / HANDLE_PAGE_SLOTS);
    entry_of_handle(handle)->value = value;
}

void handle_object_set(entity_tag handle, persistent_object* object) {
    const handle_page* const page = page_of_handle(handle);
    storage_check(segment_of_page(page), STORAGE_OBJECT, handle);
    page_record(handle / HANDLE_PAGE_SLOTS);
    entry_of_handle(handle)->target = object;
}

// Returns the pointer it was given, not the one it replaced.
void* handle_pointer_set(entity_tag handle, void* pointer) {
    const handle_page* const page = page_of_handle(handle);
    storage_check(segment_of_page(page), STORAGE_POINTER, handle);
    page_record(handle / HANDLE_PAGE_SLOTS);
    entry_of_handle(handle)->target = pointer;
    return pointer;
}

// The segment index is fetched first, so a bad handle or one without a name object raises an error
// before any output is written. The result repeats the live flag.
std::uint8_t handle_describe(entity_tag handle, std::uint8_t* segment_out, name_object** name_out,
                             std::uint32_t* key_out, std::uint32_t* value_out,
                             std::uint8_t* live_out) {
    *segment_out = static_cast<std::uint8_t>(handle_segment_index(handle));
    *name_out = handle_name_object(handle);
    *key_out = handle_entry_word(handle);
    *value_out = handle_value(handle);
    *live_out = handle_is_live(handle);
    return *live_out;
}

// ---- Page choice -------------------------------------------------------------------------------

// Builds the free chain of a fresh page: entry k links to entry k + 1, entry 63 ends it, every
// target is null; on page 0 entry 0 stays out of the chain so that handle 0 is never handed out.
static void free_chain_build(handle_page* page) {
    handle_entry* const entries = page->entries;
    std::memset(entries, 0, HANDLE_PAGE_SLOTS * sizeof(handle_entry));
    // Stops at entry 62, the last one that has a successor; entry 63 gets its 0 below.
    for (std::uint32_t k = 0; k + 1 < HANDLE_PAGE_SLOTS; ++k)
        entries[k].link = reinterpret_cast<std::uintptr_t>(&entries[k + 1]);
    entries[HANDLE_PAGE_SLOTS - 1].link = 0;
    page->free_head = 0;
    if (page_number_of(page) == 0) {
        // The chain of page 0 runs from 1 to 63, so this page gives 63 handles and the others 64.
        entries[0].link = 0;
        page->free_head = 1;
    }
}

// The undo of taking a page: the page loses its owner and waits on the table's free pages.
static void* page_taking_undo(void* data) {
    // The page number travels in the pointer value itself. No memory hangs on it, which is why the
    // operation is recorded without a release routine.
    const auto page_number = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
    handle_page& page = handle_tables.pages[page_number];
    page.owner = nullptr;
    index_list_append(handle_tables.free_pages, page_number, /*module_pool=*/false);
    // The mark tells handle_free that the page is on a list already; page_take_unused clears it
    // when the page is taken again. The entries block stays with the page for that reuse.
    page.flags |= PAGE_LISTED;
    return nullptr;
}

// A page that no segment holds: the last of the free pages, or a new one.
static std::uint32_t page_take_unused() {
    if (handle_tables.free_pages->count > 0) {
        const std::uint32_t page_number = index_list_take_last(handle_tables.free_pages);
        handle_tables.pages[page_number].flags &= static_cast<std::uint8_t>(~PAGE_LISTED);
        return page_number;
    }
    // The array grows when each descriptor is taken. Capacity doubles up to HANDLE_PAGE_LIMIT: 100
    // would become 200, or the limit if that is lower.
    if (handle_tables.page_count == static_cast<std::uint32_t>(handle_tables.page_capacity)) {
        if (handle_tables.page_capacity >= HANDLE_PAGE_LIMIT)
            report_error_code(__FILE__, __LINE__, HANDLE_NO_PAGE, "%d pages",
                              handle_tables.page_capacity);
        // Worked out in 64 bits, so that neither the doubling nor the byte count below can
        // overflow before it is compared.
        const std::int64_t doubled = 2 * std::int64_t{handle_tables.page_capacity};
        const auto capacity =
            static_cast<std::int32_t>(doubled < HANDLE_PAGE_LIMIT ? doubled : HANDLE_PAGE_LIMIT);
        const std::int64_t bytes = std::int64_t{capacity} * std::int64_t{sizeof(handle_page)};
        // The reallocation takes its size as a 32-bit signed number, so a larger block is refused
        // here.
        if (bytes > INT32_MAX)
            report_error_code(__FILE__, __LINE__, HANDLE_NO_PAGE, "%d pages do not fit one block",
                              capacity);
        auto* const grown = static_cast<handle_page*>(mem_realloc_in_pool(
            handle_tables.pool, handle_tables.pages, static_cast<std::int32_t>(bytes)));
        if (grown == nullptr)
            report_error(__FILE__, __LINE__, "no memory for %d page descriptors", capacity);
        std::memset(
            grown + handle_tables.page_capacity, 0,
            static_cast<std::size_t>(capacity - handle_tables.page_capacity) * sizeof(handle_page));
        // The array may have moved. A handle_page pointer taken before this call must be fetched
        // again, which is why handle_alloc asks page_choose for a number and takes the address
        // afterwards.
        handle_tables.pages = grown;
        handle_tables.page_capacity = capacity;
    }
    const std::uint32_t page_number = handle_tables.page_count++;
    handle_page& page = handle_tables.pages[page_number];
    // Cleared first, so that entries is null until the block exists; the lookups and walks test
    // for that.
    page = {};
    // The entries are not linked here; page_choose does that through free_chain_build for new and
    // reused pages alike.
    page.entries = static_cast<handle_entry*>(
        pool_alloc(static_cast<std::int32_t>(HANDLE_PAGE_SLOTS * sizeof(handle_entry))));
    return page_number;
}

// Makes a page the current page of the segment (naming kind 'A') or of the name object ('@',
// which then owns it).
static void page_make_current(segment_record* segment, name_object* name,
                              std::uint32_t page_number) {
    if (segment->naming_kind == NAMING_OWN_NAME) {
        segment->current_page = static_cast<std::int32_t>(page_number);
        return;
    }
    // Recorded before its current page changes, as the page is before its owner changes below.
    name_record(name);
    name->current_page = static_cast<std::int32_t>(page_number);
    page_record(page_number);
    handle_tables.pages[page_number].owner = name;
}

// Finds a page with room when there is no current one, going from the nearest source to the
// dearest: the name's own pages, the segment's, then an unused one. The page returned is the
// current page of the name or the segment, ready for handle_alloc.
static std::uint32_t page_choose(segment_record* segment, name_object* name) {
    // 1. A page of the name object's own list that has room.
    while (name->page_list->count > 0) {
        const std::uint32_t page_number = page_list_take(segment, name->page_list);
        // A page can have filled up while it was listed; it is passed over and the next one is
        // taken.
        if (handle_tables.pages[page_number].flags & PAGE_FULL) continue;
        name_record(name);
        name->current_page = static_cast<std::int32_t>(page_number);
        page_record(page_number);
        handle_tables.pages[page_number].owner = name;
        return page_number;
    }
    // 2. The segment's current page.
    if (segment->current_page != -1) return static_cast<std::uint32_t>(segment->current_page);
    // 3. A page of the segment's free-page list that has room.
    while (segment->free_page_list->count > 0) {
        const std::uint32_t page_number = page_list_take(segment, segment->free_page_list);
        if (handle_tables.pages[page_number].flags & PAGE_FULL) continue;
        page_make_current(segment, name, page_number);
        return page_number;
    }
    // 4. and 5. A page no segment holds, prepared for this one.
    const std::uint32_t page_number = page_take_unused();
    handle_page& page = handle_tables.pages[page_number];
    // Assigned, not added, so that marks left from an earlier use, PAGE_FULL among them, are gone.
    page.flags = PAGE_SAVED;
    // The page must be on this list while it carries PAGE_SAVED, because segment_saved_marks_reset
    // clears the mark by going through the list.
    index_list_append(segment->saved_pages, page_number, /*module_pool=*/true);
    page.segment = static_cast<std::uint8_t>(segment_index_of(segment));
    page.owner = segment->naming_kind == NAMING_OWN_NAME ? nullptr : name;
    free_chain_build(&page);
    {
        // The block keeps the switch to the segment's journal as short as this one recorded step.
        SegmentJournal active(segment);
        journal_record_op(reinterpret_cast<void*>(std::uintptr_t{page_number}), page_taking_undo,
                          nullptr);
    }
    ++segment->page_total;
    page_make_current(segment, name, page_number);
    return page_number;
}

// ---- Allocation and release ------------------------------------------------------------------

static entity_tag handle_alloc(std::int32_t segment_index, name_object* name, std::uint32_t key,
                               std::uint32_t value, void* target) {
    segment_record* const segment = segment_at(segment_index);
    if (name == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_OWNER,
                          "a handle of segment %s needs a name object", segment->name);
    if (name->segment != segment)
        report_error(__FILE__, __LINE__, "a name object of another segment asks for a handle of %s",
                     segment->name);
    const bool keyed = segment->naming_kind == NAMING_KEYED;
    // A keyed segment keeps a current page for each name object, since a page there belongs to one
    // name. An own-name segment has a single current page that its names share.
    std::int32_t current = keyed ? name->current_page : segment->current_page;
    if (current == -1) current = static_cast<std::int32_t>(page_choose(segment, name));
    const auto page_number = static_cast<std::uint32_t>(current);
    handle_page* const page = &handle_tables.pages[page_number];
    // A current page has room by rule: the allocation that uses its last slot also takes away its
    // place as current page.
    if (page->flags & PAGE_FULL)
        report_error(__FILE__, __LINE__, "the current page %u of segment %s is full", page_number,
                     segment->name);
    const std::uint32_t slot = page->free_head;
    handle_entry* const entry = &page->entries[slot];
    // Comes before the chain and the entry change, so that an undo finds the page as it was.
    page_record(page_number);
    if (entry->link != 0) {
        page->free_head = static_cast<std::uint16_t>(
            reinterpret_cast<const handle_entry*>(entry->link) - page->entries);
    } else {
        // The entry was the last of the chain. free_head stays as it is and has no meaning while
        // PAGE_FULL is set. Without a current page, the next allocation goes through page_choose.
        page->flags |= PAGE_FULL;
        if (keyed) {
            name_record(name);
            name->current_page = -1;
        } else {
            segment->current_page = -1;
        }
    }
    entry->link = 0;
    // One word with two uses, told apart by the segment's naming kind; entry_owner and
    // handle_entry_word read it by the same rule.
    entry->name_or_key = keyed ? key : reinterpret_cast<std::uintptr_t>(name);
    entry->value = value;
    entry->target = target;
    const entity_tag handle = page_number * HANDLE_PAGE_SLOTS + slot;
    // Called once the entry is complete, so that the registration finds the key or name already in
    // place.
    handle_register_name(segment, page, entry, handle);
    // The count needs no record step of its own: segment_saved_marks_reset journals a copy of the
    // whole segment record after each segment_mark.
    ++segment->in_use;
    name_record(name);
    ++name->in_use;
    return handle;
}

entity_tag handle_alloc_object(std::int32_t segment, name_object* name, std::uint32_t key,
                               std::uint32_t value, persistent_object* target) {
    return handle_alloc(segment, name, key, value, target);
}

entity_tag handle_alloc_pointer(std::int32_t segment, name_object* name, std::uint32_t key,
                                std::uint32_t value, void* target) {
    return handle_alloc(segment, name, key, value, target);
}

// Takes the key out, lowers the counts and puts the slot back on the page's chain. If the page was
// full, it also makes the page findable again for page_choose.
void handle_free(entity_tag handle) {
    handle_page* const page = page_of_handle(handle);
    const std::uint32_t page_number = handle / HANDLE_PAGE_SLOTS;
    const std::uint32_t slot = handle % HANDLE_PAGE_SLOTS;
    segment_record* const segment = segment_of_page(page);
    handle_entry* const entry = &page->entries[slot];
    // A free entry is no handle to free: freeing it again would break the free chain.
    if (!(page->flags & PAGE_FULL) && ((page_free_mask(page) >> slot) & 1))
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_HANDLE, "handle %u is not in use", handle);
    page_record(page_number);
    const bool keyed = segment->naming_kind == NAMING_KEYED;
    // Done while the entry still holds its key and the page its owner.
    if (keyed) key_table_remove(segment, page, entry, handle);
    --segment->in_use;
    // Read from the entry or the page according to the naming kind; it may be null, and then no
    // name's count changes.
    name_object* const name = entry_owner(segment, page, entry);
    if (name != nullptr) {
        name_record(name);
        --name->in_use;
    }
    // A freed entry has a null target, so handle_is_live answers 0 for it by the default rule.
    entry->target = nullptr;
    if (!(page->flags & PAGE_FULL)) {
        // The slot goes to the front of the chain and is the next one handed out. With free_head
        // 9, freeing slot 5 links 5 to 9 and sets free_head to 5.
        entry->link = reinterpret_cast<std::uintptr_t>(&page->entries[page->free_head]);
        page->free_head = static_cast<std::uint16_t>(slot);
        return;
    }
    // The page was full, so its old free_head is stale. The chain starts anew with this slot as
    // its only entry.
    entry->link = 0;
    page->free_head = static_cast<std::uint16_t>(slot);
    page->flags &= static_cast<std::uint8_t>(~PAGE_FULL);
    const auto page_int = static_cast<std::int32_t>(page_number);
    const bool current = keyed ? (name != nullptr && name->current_page == page_int)
                               : segment->current_page == page_int;
    // A page that is listed or current can be found already; putting it on a list here would enter
    // it twice.
    if ((page->flags & PAGE_LISTED) || current) return;
    // The list follows the use of the page: own-name pages serve the whole segment, keyed pages go
    // back to their owner. A keyed page without an owner is put on neither list.
    if (!keyed)
        page_list_put(segment, segment->free_page_list, page_number);
    else if (page->owner != nullptr)
        page_list_put(segment, page->owner->page_list, page_number);
}

// Calls visit for every handle in use on the page.
template <typename Visit>
static void page_handles_each(const handle_page* page, Visit&& visit) {
    // The mask and the base are taken before the first visit and the page is not read again. A
    // visit may therefore free the handle it is given, as name_handles_free does, and handles
    // added to the page meanwhile are not visited.
    const std::uint64_t free = page_free_mask(page);
    const std::uint32_t base = page_number_of(page) * HANDLE_PAGE_SLOTS;
    for (std::uint32_t slot = 0; slot < HANDLE_PAGE_SLOTS; ++slot)
        if (!((free >> slot) & 1)) visit(base + slot);
}

// Finds the handles through the owner of the pages, so the time grows with the number of pages in
// the table, not with the handles of this name. The pages stay with their owner.
void name_handles_free(name_object* name) {
    for (std::uint32_t p = 0; p < handle_tables.page_count; ++p) {
        const handle_page* const page = &handle_tables.pages[p];
        if (page->owner != name || page->entries == nullptr) continue;
        page_handles_each(page, [](entity_tag handle) { handle_free(handle); });
    }
}

// Moves whole pages from one name to the other, so handle numbers, values and targets stay the
// same. Each handle gets a new key from key_routine, in ascending order of handles on a page.
std::int32_t name_handles_move(std::int32_t segment_index, name_object* new_owner,
                               name_object* old_owner, handle_key_fn key_routine, void* user) {
    segment_record* const segment = segment_at(segment_index);
    name_record(new_owner);
    name_record(old_owner);
    for (std::uint32_t p = 0; p < handle_tables.page_count; ++p) {
        handle_page* const page = &handle_tables.pages[p];
        if (page->owner != old_owner || page->entries == nullptr || page->segment != segment_index)
            continue;
        // The old keys all go before the owner changes, because key_table_remove works with the
        // key in the entry and with the page as it stands.
        page_handles_each(page, [&](entity_tag handle) {
            key_table_remove(segment, page, entry_of_handle(handle), handle);
            --old_owner->in_use;
        });
        if (index_list_holds(old_owner->page_list, p)) {
            page_list_remove(segment, old_owner->page_list, p);
            page_list_put(segment, new_owner->page_list, p);
        }
        // The old owner's current page goes onto the new owner's list and does not become its
        // current page, so a current page the new owner has already is kept.
        if (old_owner->current_page == static_cast<std::int32_t>(p)) {
            old_owner->current_page = -1;
            page_list_put(segment, new_owner->page_list, p);
        }
        page_record(p);
        // Must come before the second walk, which registers the new keys under the page's new
        // owner.
        page->owner = new_owner;
        page_handles_each(page, [&](entity_tag handle) {
            handle_entry* const entry = entry_of_handle(handle);
            page_record(p);
            entry->name_or_key = key_routine(user);
            handle_register_name(segment, page, entry, handle);
            ++new_owner->in_use;
        });
    }
    // An upper bound for handle numbers, not the number of handles moved: with 3 pages it is 192,
    // whatever was moved.
    return static_cast<std::int32_t>(HANDLE_PAGE_SLOTS * handle_tables.page_count);
}

// ---- Walks --------------------------------------------------------------------------------------

void name_handle_next(name_object* owner, entity_tag* handle) {
    entity_tag at = *handle + 1;
    // Counted in 64 bits so that the product cannot wrap around.
    const std::uint64_t limit = std::uint64_t{handle_tables.page_count} * HANDLE_PAGE_SLOTS;
    while (at < limit) {
        const std::uint32_t page_number = at / HANDLE_PAGE_SLOTS;
        const handle_page* const page = &handle_tables.pages[page_number];
        if (page->owner != owner || page->entries == nullptr) {
            // Skips the rest of a page that belongs to another name: from handle 130 the walk goes
            // on at 192.
            at = (page_number + 1) * HANDLE_PAGE_SLOTS;
            continue;
        }
        const std::uint64_t free = page_free_mask(page);
        // Starts in the middle of the page on the first round; after a jump the remainder is 0 and
        // the whole page is looked at.
        for (std::uint32_t slot = at % HANDLE_PAGE_SLOTS; slot < HANDLE_PAGE_SLOTS; ++slot) {
            if (!((free >> slot) & 1)) {
                *handle = page_number * HANDLE_PAGE_SLOTS + slot;
                return;
            }
        }
        at = (page_number + 1) * HANDLE_PAGE_SLOTS;
    }
    *handle = 0;
}

void name_handles_each(std::int32_t segment_index, name_object* name, handle_visit_fn visit,
                       void* user) {
    const segment_record* const segment = segment_at(segment_index);
    // Pages of an own-name segment can hold handles of several names, so the page owner cannot
    // select them and nothing is visited.
    if (segment->naming_kind != NAMING_KEYED) return;
    // The page count and the page address are read again on each round, so the walk stands a visit
    // that adds pages and moves the array.
    for (std::uint32_t p = 0; p < handle_tables.page_count; ++p) {
        const handle_page* const page = &handle_tables.pages[p];
        if (page->segment != segment_index || page->owner != name || page->entries == nullptr)
            continue;
        page_handles_each(page, [&](entity_tag handle) { visit(handle, user); });
    }
}

void name_handles_each_all(name_object* name, handle_visit_plain_fn visit) {
    for (std::uint32_t p = 0; p < handle_tables.page_count; ++p) {
        const handle_page* const page = &handle_tables.pages[p];
        if (page->owner != name || page->entries == nullptr) continue;
        // The same limit as in name_handles_each, tested here page by page since the name's
        // segment is not given.
        if (handle_tables.segments[page->segment].naming_kind != NAMING_KEYED) continue;
        page_handles_each(page, [&](entity_tag handle) { visit(handle); });
    }
}

static void handle_line_print(entity_tag handle) {
    const handle_entry* const entry = entry_of_handle(handle);
    msg_printf("  handle %u key %08x value %08x target %p\n", handle, entry_key(entry),
               entry->value, entry->target);
}

// For a name of an own-name segment the heading stands alone, because the walk visits keyed pages
// only.
void name_handles_print(name_object* name) {
    msg_printf("Handles of name %s:\n", name->text != nullptr ? name->text : "(no text)");
    name_handles_each_all(name, handle_line_print);
}

// ---- Segments ----------------------------------------------------------------------------------

static name_table* name_table_new() {
    auto* const table = static_cast<name_table*>(pool_alloc(sizeof(name_table)));
    table->bucket_count = NAME_TABLE_INITIAL_BUCKETS;
    table->buckets = static_cast<name_object**>(
        pool_alloc(static_cast<std::int32_t>(NAME_TABLE_INITIAL_BUCKETS * sizeof(name_object*))));
    return table;
}

// Raises an error at the first bad argument, in the order naming kind, name, storage kind. The
// argument what labels the name in the message. The fixed length of two is what segment_name_get
// relies on.
void segment_kinds_check(const char* name, char naming_kind, char storage_kind, const char* what) {
    if (naming_kind != NAMING_OWN_NAME && naming_kind != NAMING_KEYED)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_NAMING, "naming kind %d",
                          static_cast<int>(naming_kind));
    if (name == nullptr || std::strlen(name) != 2)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT_NAME, "%s \"%s\"", what,
                          name != nullptr ? name : "(none)");
    if (storage_kind != STORAGE_OBJECT && storage_kind != STORAGE_POINTER)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_STORAGE, "storage kind %d",
                          static_cast<int>(storage_kind));
}

// Returns the index of the new segment. The limit, the kinds and the name are checked before
// anything is changed, so a refused call leaves the table as it was.
std::int32_t segment_create(const char* name, char naming_kind, char storage_kind) {
    if (handle_tables.segment_count >= HANDLE_SEGMENT_LIMIT)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_SEGMENT, "%d segments exist",
                          handle_tables.segment_count);
    segment_kinds_check(name, naming_kind, storage_kind, "segment name");
    for (std::int32_t k = 0; k < handle_tables.segment_count; ++k)
        if (std::strcmp(handle_tables.segments[k].name, name) == 0)
            report_error_code(__FILE__, __LINE__, HANDLE_SEGMENT_EXISTS, "segment name \"%s\"",
                              name);
    const std::int32_t index = handle_tables.segment_count;
    segment_record& segment = handle_tables.segments[index];
    segment = {};
    segment.free_page_list = index_list_new();
    segment.saved_pages = index_list_new();
    segment.saved_names = static_cast<name_object_list*>(pool_alloc(sizeof(name_object_list)));
    segment.names = name_table_new();
    segment.storage_kind = storage_kind;
    segment.naming_kind = naming_kind;
    // The segment keeps its own copy, so the caller's buffer need not outlive the call.
    segment.name = pool_strdup(name);
    // The cleared record would name page 0 as current, so the mark for no page has to be set
    // explicitly.
    segment.current_page = -1;
    // Raised last: until then segment_at and segment_find do not reach the half-filled record.
    handle_tables.segment_count = index + 1;
    return index;
}

// Never reports a miss through its result: an unknown name and a null name both end in the error
// below.
std::int32_t segment_find(const char* name) {
    for (std::int32_t k = 0; name != nullptr && k < handle_tables.segment_count; ++k)
        if (std::strcmp(handle_tables.segments[k].name, name) == 0) return k;
    report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT_NAME, "no segment \"%s\"",
                      name != nullptr ? name : "(none)");
}

// The buffer needs room for three characters, the two of the name and the closing zero.
void segment_name_get(std::int32_t index, char* buffer) {
    const segment_record* const segment = segment_at(index);
    std::memcpy(buffer, segment->name, 3);
}

char segment_naming_kind(std::int32_t index) {
    return segment_at(index)->naming_kind;
}

std::int32_t segment_count_get() {
    return handle_tables.segment_count;
}

std::int32_t segment_journal_set(std::int32_t index, std::int32_t journal) {
    segment_at(index)->journal = journal;
    return journal;
}

std::int32_t segment_journal(std::int32_t index) {
    return segment_at(index)->journal;
}

// A test can be set once. A later call raises an error and does not replace the routine, even when
// it passes the same one or null.
void segment_live_test_set(std::int32_t index, std::uint8_t (*routine)(entity_tag handle)) {
    segment_record* const segment = segment_at(index);
    if (segment->live_test != nullptr)
        report_error(__FILE__, __LINE__, "segment %s has a live test already", segment->name);
    segment->live_test = routine;
}

// Follows the same set-once rule as the live test; segment 0 gets its keep test during start-up.
void segment_keep_test_set(std::int32_t index, std::uint8_t (*routine)(entity_tag handle)) {
    segment_record* const segment = segment_at(index);
    if (segment->keep_test != nullptr)
        report_error(__FILE__, __LINE__, "segment %s has a keep test already", segment->name);
    segment->keep_test = routine;
}

// The mark comes first and the copy of the segment record after it. An undo back to the mark
// therefore also runs segment_copy_restore and brings back the counts and the current page.
std::int32_t segment_mark(std::int32_t index) {
    const segment_record* const segment = segment_at(index);
    std::int32_t mark = 0;
    {
        SegmentJournal active(segment);
        mark = journal_mark_new();
    }
    segment_saved_marks_reset(index);
    return mark;
}

// Undoes the segment's recorded steps back to a mark from segment_mark, with the segment's journal
// active for the whole run. The result is that of the journal call; the callback and its result
// are not passed on.
std::int32_t segment_goto_mark(std::int32_t index, std::int32_t mark) {
    const segment_record* const segment = segment_at(index);
    SegmentJournal active(segment);
    journal_callback_fn callback = nullptr;
    void* result = nullptr;
    return journal_undo_to_mark(mark, &callback, &result);
}

namespace {
// Holds the record by value. The lists and the name table behind its pointers are not copied, just
// the pointers to them.
struct SegmentCopy {
    std::int32_t index;
    segment_record record;
};
}  // namespace

// Puts the whole record back at once. The copy is not freed here, since mem_free is recorded as
// its release routine.
static void* segment_copy_restore(void* data) {
    const auto* const copy = static_cast<SegmentCopy*>(data);
    handle_tables.segments[copy->index] = copy->record;
    return nullptr;
}

// Starts a new recording period: with the saved marks gone, the next change to a page or name is
// recorded afresh and not taken as saved already.
void segment_saved_marks_reset(std::int32_t index) {
    segment_record* const segment = segment_at(index);
    {
        SegmentJournal active(segment);
        auto* const copy = static_cast<SegmentCopy*>(mem_alloc_pool1(sizeof(SegmentCopy)));
        if (copy == nullptr) report_error(__FILE__, __LINE__, "no memory for a segment record");
        *copy = {index, *segment};
        journal_record_op(copy, segment_copy_restore, mem_free);
    }
    index_list* const pages = segment->saved_pages;
    for (std::int32_t k = 0; k < pages->count; ++k)
        handle_tables.pages[pages->items[k]].flags &= static_cast<std::uint8_t>(~PAGE_SAVED);
    // The page list keeps its storage for the next period, whereas the array of saved names is
    // given back below.
    pages->count = 0;
    name_object_list* const names = segment->saved_names;
    for (std::int32_t k = 0; k < names->count; ++k) {
        name_object* const name = names->items[k];
        // The list of saved names may have empty places, which are passed over.
        if (name == nullptr) continue;
        name->flags &= static_cast<std::uint8_t>(~NAME_SAVED);
        // The naming kind is tested first because keys_or_handle holds keys in a keyed segment
        // alone; reading it as keys elsewhere would follow something that is not a key table.
        if (segment->naming_kind == NAMING_KEYED && name->keys_or_handle.keys != nullptr)
            name->keys_or_handle.keys->saved = 0;
    }
    names->count = 0;
    mem_free(names->items);
    // Pointer and capacity are cleared along with the count, so that the next append does not
    // write into the freed array.
    names->items = nullptr;
    names->capacity = 0;
    segment->names->saved = 0;
}

// Gives the caller a new array that is not kept here, in the order of the buckets and not of the
// texts. An empty segment gives a count of 0 and a null array.
void segment_names_list(std::int32_t index, std::int32_t* count_out, name_object*** array_out) {
    const segment_record* const segment = segment_at(index);
    *count_out = 0;
    *array_out = nullptr;
    const name_table* const table = segment->names;
    if (table->count == 0) return;
    auto* const names = static_cast<name_object**>(
        mem_alloc(static_cast<std::int32_t>(table->count * sizeof(name_object*))));
    if (names == nullptr) report_error(__FILE__, __LINE__, "no memory for a list of names");
    std::int32_t n = 0;
    // The inner loop also stops at the table's count, the size of the array, so the chains cannot
    // write past its end.
    for (std::uint32_t b = 0; b < table->bucket_count; ++b)
        for (name_object* name = table->buckets[b];
             name != nullptr && n < static_cast<std::int32_t>(table->count); name = name->hash_next)
            names[n++] = name;
    *count_out = n;
    *array_out = names;
}
