// Handle pages and segments: the table that turns an entity_tag into its object. Handles are
// handed out in pages of 64 from up to 16 segments. A segment is named by two characters and
// fixes how its handles are named (naming kind 'A': each handle has a name object of its own;
// '@': pages belong to a name object and each handle carries a key word) and what a handle
// stores (storage kind 'B': an object of the store; 'C': a plain pointer). Every change of
// pages, segments and name objects is recorded in the segment's undo journal
// (runtime/journal.h), so that going back to a journal mark restores the handle table exactly.
//
// Name objects and their name tables, handle texts and the key chains of naming kind '@' are
// records of this module too; the recording rule they all follow is in handles_inner.h.
// Errors are raised with the codes of facility 590000 through report_error_code.
#pragma once

#include <cstdint>
#include <cstdio>

#include "entitydb/records.h"
#include "runtime/journal.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

constexpr std::uint32_t HANDLE_PAGE_SLOTS = 64;
constexpr std::int32_t HANDLE_SEGMENT_LIMIT = 16;
constexpr std::int32_t HANDLE_PAGE_LIMIT = 67108863;  // 0x3FFFFFF pages at most
constexpr std::int32_t HANDLE_INITIAL_PAGES = 16;
constexpr std::int32_t HANDLE_POOL_GROWTH = 32768;  // bytes: growth block of the module pool
constexpr std::uint32_t NAME_TABLE_INITIAL_BUCKETS = 128;
constexpr std::uint32_t KEY_TABLE_INITIAL_BUCKETS = 8;

constexpr char NAMING_OWN_NAME = 'A';  // each handle has its own name object
constexpr char NAMING_KEYED = '@';     // pages belong to a name object; handles carry keys
constexpr char STORAGE_OBJECT = 'B';   // target: an object of the store
constexpr char STORAGE_POINTER = 'C';  // target: the caller's pointer

// The name of segment 0, the segment of the entity database's own objects.
constexpr const char* HANDLE_SEGMENT0_NAME = "EN";

// ---- Records -----------------------------------------------------------------------------
// These records are the module's own memory (its pool), never stored objects: fields that the
// original 32-bit layout kept as addresses are pointers of full width here.
struct name_object;
struct segment_record;

// A list of 32-bit items (page numbers). Appending to a full list makes the capacity 64 when it
// was 0 and doubles it otherwise; removing takes the last item.
struct index_list {
    std::int32_t capacity;
    std::int32_t count;
    std::uint32_t* items;  // pool 1 (the arrays of saved_pages: the module pool)
};

// The name objects recorded in the journal since the last mark (a deleted one becomes null).
struct name_object_list {
    std::int32_t capacity;
    std::int32_t count;
    name_object** items;
};

struct handle_entry {
    std::uintptr_t link;         // free: the address of the next free entry of the page (0 ends);
                                 // in use in a '@' segment: the next handle of its key chain
    std::uintptr_t name_or_key;  // 'A': the name_object; '@': the handle's key word
    std::uint32_t value;         // a second word of the caller's choice
    void* target;                // 'B': the stored object; 'C': the caller's pointer; null free
};

constexpr std::uint8_t PAGE_SAVED = 1;   // recorded in the segment's journal since the last mark
constexpr std::uint8_t PAGE_FULL = 2;    // no free entry: the free chain is not to be searched
constexpr std::uint8_t PAGE_LISTED = 4;  // the page number stands in one of the free-page lists

struct handle_page {
    name_object* owner;       // '@': the owning name object; null for 'A' and lost owners
    handle_entry* entries;    // 64 entries (one block of the module pool); null until taken
    std::uint8_t flags;       // PAGE_*
    std::uint8_t segment;     // index of the segment that holds the page
    std::uint16_t free_head;  // slot of the first free entry
};

// Hash tables of name objects (by text) and of handles (by key): `buckets` holds chain heads.
struct name_table {
    name_object** buckets;       // chains run through hash_next
    std::uint32_t bucket_count;  // a power of two, 128 at creation
    std::uint32_t count;         // name objects in the table
    std::uint8_t grow_count;     // doublings so far
    std::uint8_t saved;          // table and buckets recorded since the last mark
};
struct key_table {
    entity_tag* buckets;         // first handle of each chain (0: empty); chains run through link
    std::uint32_t bucket_count;  // a power of two, 8 at creation
    std::uint32_t count;
    std::uint8_t grow_count;
    std::uint8_t saved;
};

struct segment_record {
    index_list* free_page_list;     // pages with free entries and no current user
    index_list* saved_pages;        // pages recorded in the journal since the last mark
    name_object_list* saved_names;  // name objects recorded since the last mark
    name_table* names;
    std::int32_t journal;  // the undo journal of every change (0 at creation)
    char storage_kind;     // 'B' or 'C'
    char naming_kind;      // 'A' or '@'
    char* name;            // two characters and a zero, module pool
    std::uint8_t (*live_test)(entity_tag handle);  // null: live when the target is non-null
    std::int32_t in_use;                           // handles of the segment in use
    std::int32_t page_total;                       // pages ever taken
    name_object* name_chain;                       // newest first
    std::int32_t current_page;  // 'A': the page handles are taken from next, -1 for none
    std::uint8_t (*keep_test)(entity_tag handle);
};

constexpr std::uint8_t NAME_SAVED = 1;

struct name_object {
    char* text;               // the normalised name (module pool), or null
    char* note;               // a second text of the caller's (module pool), or null
    name_object* hash_next;   // chain of the segment's name table
    name_object* chain_next;  // the segment's name chain
    segment_record* segment;
    index_list* page_list;  // '@': owned pages with free entries
    union {
        key_table* keys;    // '@': the key table of the object's handles
        entity_tag handle;  // 'A': the object's handle (0 until one is made)
    } keys_or_handle;
    std::int32_t user_word;     // the caller's, -1 at creation
    std::int32_t in_use;        // handles in use
    std::int32_t current_page;  // '@': the page this object's handles are taken from, -1 none
    std::int32_t state;         // the caller's, 2 at creation
    std::uint8_t flags;         // NAME_SAVED
};

// ---- Start-up, statistics and hooks ------------------------------------------------------
void handle_tables_init();
void handles_messages_register();
// The consistency check of the whole table; with `list` nonzero it also prints every segment,
// name object and page. A failed condition raises a generic error.
void handle_stats_print(std::uint8_t list);

// Per-segment statistics, one record per segment in segment order (default pool).
struct segment_stats {
    segment_stats* next;
    char name[3];
    std::int32_t index;
    std::int32_t page_total;
    std::int32_t in_use;
    std::int32_t pages_with_free;  // non-full pages among the current and listed pages
    std::int32_t free_entries;     // free entries on those pages
    std::int32_t name_count;
    name_object** names;  // segment_names_list
};
segment_stats* segment_stats_collect();
void segment_stats_free(segment_stats* stats);
using stats_print_fn = int (*)(FILE* stream, const char* format, ...);
void segment_stats_print(FILE* stream, stats_print_fn print);
void segment_stats_print_stdout();

// The module's empty hooks.
void handle_hook_a();
void handle_hook_b();
void handle_hook_c();
void handle_hook_d();
void handle_hook_zeros(std::int32_t* a, std::int32_t* b, std::int32_t* c);
std::int32_t handle_hook_zero();

// The journal hooks installed at start-up: a refusal of the journal raises a generic error with
// its text; errors inside undo and release routines are handed back to the journal.
void journal_error_hook(const char* text);
void journal_protect_hook(journal_jump_buffer* buffer);
void journal_protect_unwind(message_code code, void* buffer);

// ---- Handle queries ------------------------------------------------------------------------
// The object behind a handle: no call and no report, null for handle 0, a page out of range or
// a page without entries.
void* handle_target_word(entity_tag handle);
inline persistent_object* handle_to_object(entity_tag handle) {
    return static_cast<persistent_object*>(handle_target_word(handle));
}
inline void* handle_to_pointer(entity_tag handle) {
    return handle_target_word(handle);
}

persistent_object* handle_target_b(entity_tag handle);  // 590010 bad, 590005 not 'B'
void* handle_target_c(entity_tag handle);               // 590010 bad, 590005 not 'C'
std::uint8_t handle_valid(entity_tag handle);
std::uint8_t handle_is_live(entity_tag handle);
std::uint32_t handle_entry_word(entity_tag handle);  // the key word; 0 in 'A' segments
name_object* handle_name_object(entity_tag handle);
std::int32_t handle_segment_index(entity_tag handle);
std::uint32_t handle_value(entity_tag handle);
void handle_value_set(entity_tag handle, std::uint32_t value);
void handle_object_set(entity_tag handle, persistent_object* object);
void* handle_pointer_set(entity_tag handle, void* pointer);
std::uint8_t handle_describe(entity_tag handle, std::uint8_t* segment_out, name_object** name_out,
                             std::uint32_t* key_out, std::uint32_t* value_out,
                             std::uint8_t* live_out);

// ---- Allocation and release ------------------------------------------------------------------
entity_tag handle_alloc_object(std::int32_t segment, name_object* name, std::uint32_t key,
                               std::uint32_t value, persistent_object* target);
entity_tag handle_alloc_pointer(std::int32_t segment, name_object* name, std::uint32_t key,
                                std::uint32_t value, void* target);
void handle_free(entity_tag handle);
void name_handles_free(name_object* name);
using handle_key_fn = std::uint32_t (*)(void* user);
std::int32_t name_handles_move(std::int32_t segment, name_object* new_owner, name_object* old_owner,
                               handle_key_fn key_routine, void* user);

// ---- Walks (handles in use only; handle 0 never) ---------------------------------------------
void name_handle_next(name_object* owner, entity_tag* handle);
using handle_visit_fn = void (*)(entity_tag handle, void* user);
void name_handles_each(std::int32_t segment, name_object* name, handle_visit_fn visit, void* user);
using handle_visit_plain_fn = void (*)(entity_tag handle);
void name_handles_each_all(name_object* name, handle_visit_plain_fn visit);
void name_handles_print(name_object* name);

// ---- Segments --------------------------------------------------------------------------------
std::int32_t segment_create(const char* name, char naming_kind, char storage_kind);
std::int32_t segment_find(const char* name);
void segment_name_get(std::int32_t index, char* buffer);  // at least 3 bytes
char segment_naming_kind(std::int32_t index);
std::int32_t segment_count_get();
std::int32_t segment_journal_set(std::int32_t index, std::int32_t journal);
std::int32_t segment_journal(std::int32_t index);
void segment_live_test_set(std::int32_t index, std::uint8_t (*routine)(entity_tag handle));
void segment_keep_test_set(std::int32_t index, std::uint8_t (*routine)(entity_tag handle));
std::int32_t segment_mark(std::int32_t index);
// Answers the journal's answer to the rollback (0, or a code of runtime/journal.h).
[[nodiscard]] std::int32_t segment_goto_mark(std::int32_t index, std::int32_t mark);
void segment_saved_marks_reset(std::int32_t index);
// The name objects of the segment's name table, bucket by bucket and chain by chain, in an
// array from mem_alloc that the caller frees (null when there are none).
void segment_names_list(std::int32_t index, std::int32_t* count_out, name_object*** array_out);
