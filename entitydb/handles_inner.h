// Inner parts of the handle module shared by its files (handle pages and segments, name objects
// and name tables, handle texts and key chains): the module pool, index lists, and the rule by
// which every change is recorded in the segment's undo journal. Other modules use handles.h.
//
// The recording rule: before the first change of a page, a name object or a table within a
// journal step (between two segment marks), its whole record is copied into the segment's
// journal and its `saved` mark set; segment_saved_marks_reset clears the marks when a new step
// begins. Taking page numbers off and putting them on free-page lists is recorded as it
// happens. Each recording makes the segment's journal current for its duration.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"
#include "runtime/heap.h"
#include "runtime/journal.h"

namespace handles_detail {

// The module's table, one per process.
struct handle_table {
    handle_page* pages;          // page descriptors
    std::uint32_t page_count;    // descriptors in use; a page at or above it is out of range
    std::int32_t page_capacity;  // room in pages: 16, doubled when full, at most 0x3FFFFFF
    segment_record* segments;    // 16 slots
    std::int32_t segment_count;  // segments made
    index_list* free_pages;      // pages that no segment or name object holds any more
    std::int32_t pool;           // the heap pool of the module's lasting records
    std::uint8_t done;           // handle_tables_init has run
};
extern handle_table handle_tables;  // handles.cpp

// ---- Module pool and lists -------------------------------------------------------------------
void* pool_alloc(std::int32_t bytes);  // zeroed, from the module pool
char* pool_strdup(const char* text);   // null for null
void pool_free(void* block);
index_list* index_list_new();  // empty, in the module pool
void index_list_append(index_list* list, std::uint32_t item, bool module_pool);
std::uint32_t index_list_take_last(index_list* list);  // a generic error when empty
bool index_list_holds(const index_list* list, std::uint32_t item);

// ---- Segments, pages, entries ------------------------------------------------------------------
segment_record* segment_at(std::int32_t index);  // 590012 for an index out of range
std::int32_t segment_index_of(const segment_record* segment);
// The page of a handle; 590010 for handle 0, a page out of range or a page without entries.
handle_page* page_of_handle(entity_tag handle);
inline handle_entry* entry_of_handle(entity_tag handle) {
    return &handle_tables.pages[handle / HANDLE_PAGE_SLOTS].entries[handle % HANDLE_PAGE_SLOTS];
}
inline std::uint32_t page_number_of(const handle_page* page) {
    return static_cast<std::uint32_t>(page - handle_tables.pages);
}
inline entity_tag handle_of_entry(const handle_page* page, const handle_entry* entry) {
    return page_number_of(page) * HANDLE_PAGE_SLOTS +
           static_cast<std::uint32_t>(entry - page->entries);
}
inline name_object* entry_name_object(const handle_entry* entry) {
    return reinterpret_cast<name_object*>(entry->name_or_key);
}
inline std::uint32_t entry_key(const handle_entry* entry) {
    return static_cast<std::uint32_t>(entry->name_or_key);
}
// The handle's name object: the entry's own (naming kind 'A') or the page's owner.
name_object* entry_owner(const segment_record* segment, const handle_page* page,
                         const handle_entry* entry);
// Free slots of a page as bits (slot 0 of page 0 counts as free: it is never handed out).
std::uint64_t page_free_mask(const handle_page* page);

// ---- Recording ---------------------------------------------------------------------------------
// Makes the segment's journal current while it lives.
class SegmentJournal {
public:
    explicit SegmentJournal(const segment_record* segment);
    ~SegmentJournal();
    SegmentJournal(const SegmentJournal&) = delete;
    SegmentJournal& operator=(const SegmentJournal&) = delete;
};

// Records the page (descriptor and entries) once per step, before its first change.
void page_record(std::uint32_t page);
// Records the name object once per step, before its first change.
void name_record(name_object* name);
// Records a table once per step, before its first change.
void name_table_record(segment_record* segment, name_table* table);
void key_table_record(segment_record* segment, key_table* table);
// Takes the last page off a free-page list, or puts one on, recording the change: the undo of
// a take puts the page back (listed, with its owner of the time); the undo of a put takes it
// off again (not listed). Both set or clear PAGE_LISTED now.
std::uint32_t page_list_take(segment_record* segment, index_list* list);
void page_list_put(segment_record* segment, index_list* list, std::uint32_t page);
// Takes one page out of a list wherever it stands (the later items move down), recording it
// with an undo that puts it back at its place.
void page_list_remove(segment_record* segment, index_list* list, std::uint32_t page);
// Saves one byte of module state (a growth flag) in the segment's journal.
void byte_record(segment_record* segment, std::uint8_t* byte);
// A new name object: the undo unchains it from the segment's name chain and frees it.
void name_created_record(name_object* name);
// A deleted name object: freed when the journal lets the step go.
void name_deleted_record(name_object* name);
// Frees a name object with its key table, texts and page list.
void name_object_free(name_object* name);

// The journal's record of a hash table that doubled its buckets: going back puts the old bucket
// array back, and letting the record go frees whichever array is then unused.
template <typename Table, typename Bucket>
struct TableGrowth {
    Table* table;
    Bucket* old_buckets;
    Bucket* new_buckets;
    bool undone;

    static void* undo(void* data) {
        auto* const growth = static_cast<TableGrowth*>(data);
        growth->table->buckets = growth->old_buckets;
        growth->undone = true;
        return nullptr;
    }
    static void release(void* data) {
        auto* const growth = static_cast<TableGrowth*>(data);
        pool_free(growth->undone ? growth->new_buckets : growth->old_buckets);
        mem_free(growth);
    }
    // Hands the record, made in pool 1, to the segment's journal.
    void journal(const segment_record* segment) {
        SegmentJournal active(segment);
        journal_record_op(this, undo, release);
    }
};

// ---- Key chains (naming kind '@') --------------------------------------------------------------
void key_table_create(name_object* name);
void key_table_insert(name_object* owner, std::uint32_t key, entity_tag handle);
void key_table_remove(segment_record* segment, handle_page* page, handle_entry* entry,
                      entity_tag handle);
void key_table_grow(name_object* owner);
void handle_register_name(segment_record* segment, handle_page* page, handle_entry* entry,
                          entity_tag handle);

}  // namespace handles_detail

// The checks a segment and a handle kind share: the naming kind ('A' or '@', 590004), a name of two
// characters (590009; `what` names the name in the report), the storage kind ('B' or 'C', 590005).
void segment_kinds_check(const char* name, char naming_kind, char storage_kind, const char* what);
