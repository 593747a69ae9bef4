// The handle module's pool, its index lists and the recording of its changes in the segments'
// undo journals: page records (descriptor and entries), name-object records, table records,
// free-page list operations, and the creation and deletion of name objects. Each undo routine
// here writes back exactly what its record copied.
#include <cstring>

#include "entitydb/handles_inner.h"
#include "runtime/heap.h"

namespace handles_detail {

// ---- Module pool and lists -------------------------------------------------------------------

void* pool_alloc(std::int32_t bytes) {
    // A failed allocation ends in report_error, so callers such as index_list_new and pool_strdup
    // use the result without a null test.
    void* const block = mem_alloc_in_pool(handle_tables.pool, bytes);
    if (block == nullptr)
        report_error(__FILE__, __LINE__, "no memory for %d bytes of the handle pages", bytes);
    // The zero fill is relied on: index_list_new returns the block as it is, and its zero count
    // and capacity are what make the first append allocate the items.
    std::memset(block, 0, static_cast<std::size_t>(bytes));
    return block;
}

// A null text gives a null copy, which name_copy_restore relies on for a name that had no text or
// no note when it was recorded.
char* pool_strdup(const char* text) {
    if (text == nullptr) return nullptr;
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    auto* const copy = static_cast<char*>(pool_alloc(length + 1));
    std::memcpy(copy, text, static_cast<std::size_t>(length) + 1);
    return copy;
}

void pool_free(void* block) {
    mem_free(block);
}

index_list* index_list_new() {
    return static_cast<index_list*>(pool_alloc(static_cast<std::int32_t>(sizeof(index_list))));
}

// Room grows by doubling from 64 items: the 65th append makes it 128, or 512 bytes. The caller has
// to pass the same module_pool value for the whole life of a list, because the flag picks the pool
// in which the existing items are reallocated; the saved pages use true, the free-page lists
// false.
void index_list_append(index_list* list, std::uint32_t item, bool module_pool) {
    if (list->count == list->capacity) {
        const std::int32_t capacity = list->capacity == 0 ? 64 : 2 * list->capacity;
        const std::int32_t bytes = capacity * 4;
        void* const grown = module_pool
                                ? mem_realloc_in_pool(handle_tables.pool, list->items, bytes)
                                : mem_realloc_pool1(list->items, bytes);
        if (grown == nullptr)
            report_error(__FILE__, __LINE__, "no memory for a list of %d pages", capacity);
        list->items = static_cast<std::uint32_t*>(grown);
        list->capacity = capacity;
    }
    list->items[list->count++] = item;
}

// Takes from the end, so the page put on last comes off first. Only the count drops; the items and
// the capacity stay for later appends.
std::uint32_t index_list_take_last(index_list* list) {
    if (list->count <= 0)
        report_error(__FILE__, __LINE__, "an item is taken off an empty list of pages");
    return list->items[--list->count];
}

bool index_list_holds(const index_list* list, std::uint32_t item) {
    for (std::int32_t k = 0; k < list->count; ++k)
        if (list->items[k] == item) return true;
    return false;
}

// ---- Recording ---------------------------------------------------------------------------------

SegmentJournal::SegmentJournal(const segment_record* segment) {
    // From here until the destructor pops it, new records go to this segment's journal. The
    // recording routines therefore hold such an object in a block around their journal calls.
    journal_push(segment->journal);
}
SegmentJournal::~SegmentJournal() {
    journal_pop();
}

namespace {
// The descriptor is kept by value. It holds only a pointer to the entries, so page_record saves
// their contents separately.
struct PageCopy {
    std::uint32_t page;
    handle_page descriptor;
};
// The text pointers inside record may point to freed blocks by the time of an undo, so the texts
// are kept apart in text and note.
struct NameCopy {
    name_object* object;
    name_object record;
    char* text;  // copies of the texts of the time (pool 1)
    char* note;
};
struct ListChange {
    index_list* list;
    std::uint32_t page;
    std::int32_t place;  // where a removed page stood; -1 for the last place
    name_object* owner;  // the page's owner when it was taken off
    bool taken;          // taken off (true) or put on (false)
};
}  // namespace

// The descriptor was copied before PAGE_SAVED was set, so putting it back also clears that flag,
// and the next change of the page is recorded again.
static void* page_copy_restore(void* data) {
    const auto* const copy = static_cast<PageCopy*>(data);
    handle_tables.pages[copy->page] = copy->descriptor;
    return nullptr;
}

// Must be called before the page is changed. The first call copies the page and sets PAGE_SAVED;
// further calls return at once while the flag stands, so the journal keeps the oldest state and
// not one from the middle of the changes.
void page_record(std::uint32_t page_number) {
    handle_page& page = handle_tables.pages[page_number];
    if (page.flags & PAGE_SAVED) return;
    segment_record* const segment = &handle_tables.segments[page.segment];
    {
        SegmentJournal active(segment);
        auto* const copy = static_cast<PageCopy*>(mem_alloc_pool1(sizeof(PageCopy)));
        if (copy == nullptr) report_error(__FILE__, __LINE__, "no memory for a page record");
        *copy = {page_number, page};
        journal_record_op(copy, page_copy_restore, mem_free);
        journal_save_block(page.entries, HANDLE_PAGE_SLOTS * sizeof(handle_entry));
    }
    // The list names the pages that carry PAGE_SAVED, so the flags can be found again without
    // going through the whole table.
    index_list_append(segment->saved_pages, page_number, /*module_pool=*/true);
    page.flags |= PAGE_SAVED;
}

// The current texts are freed before the record is overwritten, since their pointers would be lost
// afterwards. The old pointers that come back with the record are then replaced by new copies from
// the module pool.
static void* name_copy_restore(void* data) {
    const auto* const copy = static_cast<NameCopy*>(data);
    name_object* const object = copy->object;
    pool_free(object->text);
    pool_free(object->note);
    *object = copy->record;
    object->text = pool_strdup(copy->text);
    object->note = pool_strdup(copy->note);
    return nullptr;
}

// Restoring duplicates the texts and does not hand them over, so they still belong to the copy and
// are freed here with it.
static void name_copy_release(void* data) {
    auto* const copy = static_cast<NameCopy*>(data);
    mem_free(copy->text);
    mem_free(copy->note);
    mem_free(copy);
}

static void name_saved_append(segment_record* segment, name_object* name) {
    name_object_list* const list = segment->saved_names;
    if (list->count == list->capacity) {
        const std::int32_t capacity = list->capacity == 0 ? 64 : 2 * list->capacity;
        void* const grown = mem_realloc_pool1(
            list->items, capacity * static_cast<std::int32_t>(sizeof(name_object*)));
        if (grown == nullptr) report_error(__FILE__, __LINE__, "no memory for the saved names");
        list->items = static_cast<name_object**>(grown);
        list->capacity = capacity;
    }
    list->items[list->count++] = name;
}

// Works like page_record: the record is copied before NAME_SAVED is set, so an undo brings back a
// name without the flag, ready to be recorded again.
void name_record(name_object* name) {
    if (name->flags & NAME_SAVED) return;
    segment_record* const segment = name->segment;
    {
        SegmentJournal active(segment);
        auto* const copy = static_cast<NameCopy*>(mem_alloc_pool1(sizeof(NameCopy)));
        if (copy == nullptr) report_error(__FILE__, __LINE__, "no memory for a name record");
        *copy = {name, *name, nullptr, nullptr};
        copy->text = name->text != nullptr ? mem_strdup_pool1(name->text) : nullptr;
        copy->note = name->note != nullptr ? mem_strdup_pool1(name->note) : nullptr;
        journal_record_op(copy, name_copy_restore, name_copy_release);
    }
    name_saved_append(segment, name);
    name->flags |= NAME_SAVED;
}

// Both the table's own fields and its bucket array are saved, as they are separate blocks. The
// saved mark is set last, so the copy holds it as 0.
void name_table_record(segment_record* segment, name_table* table) {
    if (table->saved) return;
    {
        SegmentJournal active(segment);
        journal_save_block(table, sizeof(name_table));
        journal_save_block(table->buckets, table->bucket_count * sizeof(name_object*));
    }
    table->saved = 1;
}

void key_table_record(segment_record* segment, key_table* table) {
    if (table->saved) return;
    {
        SegmentJournal active(segment);
        journal_save_block(table, sizeof(key_table));
        journal_save_block(table->buckets, table->bucket_count * sizeof(entity_tag));
    }
    table->saved = 1;
}

// Relies on later changes of the list being undone first: a page that was put on must then stand
// last again, and any other page there is an error.
static void* list_change_undo(void* data) {
    const auto* const change = static_cast<ListChange*>(data);
    handle_page& page = handle_tables.pages[change->page];
    if (!change->taken) {
        const std::uint32_t last = index_list_take_last(change->list);
        if (last != change->page)
            report_error(__FILE__, __LINE__,
                         "page %u was taken off a list in place of the recorded page %u", last,
                         change->page);
        page.flags &= static_cast<std::uint8_t>(~PAGE_LISTED);
        return nullptr;
    }
    index_list* const list = change->list;
    index_list_append(list, change->page, /*module_pool=*/false);
    // The page was appended at the end and is now moved to its old place. With 4, 9, 7 and page 9
    // removed from place 1, the append gives 4, 7, 9; one item is shifted to give 4, 7, 7, and
    // writing 9 at place 1 gives 4, 9, 7.
    if (change->place >= 0 && change->place < list->count - 1) {
        std::memmove(list->items + change->place + 1, list->items + change->place,
                     static_cast<std::size_t>(list->count - 1 - change->place) * 4);
        list->items[change->place] = change->page;
    }
    page.flags |= PAGE_LISTED;
    // The page may have been given to another name after it was taken off, so the owner of that
    // time is put back too.
    page.owner = change->owner;
    return nullptr;
}

static void list_change_record(segment_record* segment, const ListChange& change) {
    SegmentJournal active(segment);
    auto* const copy = static_cast<ListChange*>(mem_alloc_pool1(sizeof(ListChange)));
    if (copy == nullptr) report_error(__FILE__, __LINE__, "no memory for a list record");
    *copy = change;
    journal_record_op(copy, list_change_undo, mem_free);
}

// The owner is recorded as it stands now, so a caller that gives the page to another name must do
// so after this call.
std::uint32_t page_list_take(segment_record* segment, index_list* list) {
    const std::uint32_t page_number = index_list_take_last(list);
    handle_page& page = handle_tables.pages[page_number];
    page.flags &= static_cast<std::uint8_t>(~PAGE_LISTED);
    list_change_record(segment, {list, page_number, -1, page.owner, true});
    return page_number;
}

void page_list_put(segment_record* segment, index_list* list, std::uint32_t page_number) {
    index_list_append(list, page_number, /*module_pool=*/false);
    handle_tables.pages[page_number].flags |= PAGE_LISTED;
    list_change_record(segment, {list, page_number, -1, nullptr, false});
}

// Finds the page by a linear search and closes the gap, keeping the order of the others. The place
// goes into the record so that the undo can put the page back exactly there and not at the end.
void page_list_remove(segment_record* segment, index_list* list, std::uint32_t page_number) {
    std::int32_t place = 0;
    while (place < list->count && list->items[place] != page_number) ++place;
    if (place == list->count)
        report_error(__FILE__, __LINE__, "page %u is not in the list it is taken from",
                     page_number);
    std::memmove(list->items + place, list->items + place + 1,
                 static_cast<std::size_t>(list->count - 1 - place) * 4);
    --list->count;
    handle_page& page = handle_tables.pages[page_number];
    page.flags &= static_cast<std::uint8_t>(~PAGE_LISTED);
    list_change_record(segment, {list, page_number, place, page.owner, true});
}

void byte_record(segment_record* segment, std::uint8_t* byte) {
    SegmentJournal active(segment);
    journal_save_block(byte, 1);
}

void name_object_free(name_object* name) {
    if (name == nullptr) return;
    // The handle and the key table share keys_or_handle, so the naming kind has to be known before
    // the member is read as a pointer. A name without a segment counts as not keyed.
    const bool keyed = name->segment != nullptr && name->segment->naming_kind == NAMING_KEYED;
    if (keyed && name->keys_or_handle.keys != nullptr) {
        pool_free(name->keys_or_handle.keys->buckets);
        pool_free(name->keys_or_handle.keys);
    }
    if (name->page_list != nullptr) {
        mem_free(name->page_list->items);
        pool_free(name->page_list);
    }
    pool_free(name->text);
    pool_free(name->note);
    pool_free(name);
}

static void* name_creation_undo(void* data) {
    auto* const name = static_cast<name_object*>(data);
    segment_record* const segment = name->segment;
    // The walk holds the address of the link and not the object, so the first name of the chain is
    // unlinked in the same way as a later one.
    for (name_object** link = &segment->name_chain; *link != nullptr; link = &(*link)->chain_next) {
        if (*link == name) {
            *link = name->chain_next;
            break;
        }
    }
    name_object_list* const saved = segment->saved_names;
    // The object is freed below, so its entry would be left dangling. It is set to null and not
    // closed up, so whoever reads the list has to expect null entries.
    for (std::int32_t k = 0; k < saved->count; ++k)
        if (saved->items[k] == name) saved->items[k] = nullptr;
    name_object_free(name);
    return nullptr;
}

void name_created_record(name_object* name) {
    SegmentJournal active(name->segment);
    journal_record_op(name, name_creation_undo, nullptr);
}

static void* name_deletion_due(void* data) {
    name_object_free(static_cast<name_object*>(data));
    return nullptr;
}

// Nothing is freed here. The object stays readable until the journal calls name_deletion_due,
// which frees it with its tables and texts.
void name_deleted_record(name_object* name) {
    SegmentJournal active(name->segment);
    journal_record_op3(name, name_deletion_due, nullptr);
}

}  // namespace handles_detail
