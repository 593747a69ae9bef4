// Key chains of naming kind '@': each name object keeps a key table whose buckets hold the first
// handle of a chain that runs through the `link` words of the handle entries; a handle's chain
// is bucket (key AND (bucket_count - 1)). Allocation and release of handles keep the chains up
// to date; every change is recorded in the segment's journal.
#include <cstring>

#include "entitydb/handles_inner.h"
#include "runtime/heap.h"

namespace {
// Threads handles into per-name hash chains and takes them out again, doubling a table's buckets
// once its chains grow long. Registration either stores the handle straight in a name object or
// passes it to insertion for the page's owner. Insertion may start a growth, and the growth feeds
// the handles back through insertion, so both share one flag that stops a growth inside a growth.
// Masking picks the right bucket only while bucket counts are powers of two, which doubling
// preserves.
struct KeyChainState {
    std::uint8_t growing = 0;  // 1 while a growth re-inserts the handles of a table
};

// The journal's record of a growth of a key table.
using KeyTableGrowth = handles_detail::TableGrowth<key_table, entity_tag>;
}  // namespace
static constinit KeyChainState key_chain_state;

namespace handles_detail {

static constexpr std::uint32_t KEY_TABLE_GROW_FILL = 4;  // handles per bucket that start a growth

// Insertion and removal use the table without a null test, so this has to run before the first
// handle of the name is chained.
void key_table_create(name_object* name) {
    auto* const table = static_cast<key_table*>(pool_alloc(sizeof(key_table)));
    table->bucket_count = KEY_TABLE_INITIAL_BUCKETS;
    table->buckets = static_cast<entity_tag*>(
        pool_alloc(static_cast<std::int32_t>(KEY_TABLE_INITIAL_BUCKETS * sizeof(entity_tag))));
    name->keys_or_handle.keys = table;
}

// With 8 buckets key 13 falls in bucket 5 (13 AND 7); after doubling to 16 it falls in bucket 13.
// A changed bucket count therefore requires re-inserting the handles.
static entity_tag* bucket_of(key_table* table, std::uint32_t key) {
    return &table->buckets[key & (table->bucket_count - 1)];
}

void key_table_insert(name_object* owner, std::uint32_t key, entity_tag handle) {
    segment_record* const segment = owner->segment;
    key_table* const table = owner->keys_or_handle.keys;
    entity_tag* const bucket = bucket_of(table, key);
    handle_entry* const entry = entry_of_handle(handle);
    const bool occupied = *bucket != 0;
    // Inserting a handle twice changes nothing. Without this walk, a handle that already heads the
    // chain would be linked to itself and the chain would never end.
    if (occupied) {
        for (entity_tag at = *bucket; at != 0;
             at = static_cast<entity_tag>(entry_of_handle(at)->link))
            if (at == handle) return;
    }
    key_table_record(segment, table);
    page_record(handle / HANDLE_PAGE_SLOTS);
    // The new handle becomes the head and links to the former one, or to 0 in an empty bucket,
    // which ends the chain.
    entry->link = *bucket;
    *bucket = handle;
    ++table->count;
    // With 16 buckets, growth starts when the 64th handle joins a bucket that already held one.
    if (occupied && table->count == KEY_TABLE_GROW_FILL * table->bucket_count &&
        !key_chain_state.growing)
        key_table_grow(owner);
}

// The bucket is computed from the entry's present key, so the key must not change between
// insertion and removal.
void key_table_remove(segment_record* segment, handle_page* page, handle_entry* entry,
                      entity_tag handle) {
    name_object* const owner = page->owner;
    if (owner == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_OWNER,
                          "handle %u: its page has no owner whose key chain could change", handle);
    key_table* const table = owner->keys_or_handle.keys;
    entity_tag* const bucket = bucket_of(table, entry_key(entry));
    if (*bucket == handle) {
        key_table_record(segment, table);
        *bucket = static_cast<entity_tag>(entry->link);
    } else {
        entity_tag before = *bucket;
        // In a chain 9, 5, 2, removing 5 stops at 9, whose link then becomes 2.
        while (before != 0 && entry_of_handle(before)->link != handle)
            before = static_cast<entity_tag>(entry_of_handle(before)->link);
        if (before == 0) return;  // not in the chain: nothing changes
        key_table_record(segment, table);
        page_record(before / HANDLE_PAGE_SLOTS);
        entry_of_handle(before)->link = entry->link;
    }
    entry->link = 0;
    --table->count;
}

void key_table_grow(name_object* owner) {
    segment_record* const segment = owner->segment;
    key_table* const table = owner->keys_or_handle.keys;
    key_table_record(segment, table);
    if (table->bucket_count >= 0x7FFFFFFFu) {
        report_warning(__FILE__, __LINE__, "the key table of a name has %u buckets and stays so",
                       table->bucket_count);
        return;
    }
    byte_record(segment, &key_chain_state.growing);
    // Set before the first re-insertion, because key_table_insert could otherwise start another
    // growth while the old buckets are still being walked.
    key_chain_state.growing = 1;
    entity_tag* const old_buckets = table->buckets;
    const std::uint32_t old_count = table->bucket_count;
    table->bucket_count = old_count * 2;
    table->buckets = static_cast<entity_tag*>(
        pool_alloc(static_cast<std::int32_t>(table->bucket_count * sizeof(entity_tag))));
    // Each re-insertion counts its handle again, so a count left standing would end up doubled.
    table->count = 0;
    for (std::uint32_t b = 0; b < old_count; ++b) {
        for (entity_tag handle = old_buckets[b]; handle != 0;) {
            handle_entry* const entry = entry_of_handle(handle);
            // Read before the insertion, which overwrites the entry's link with its place in the
            // new chain.
            const auto next = static_cast<entity_tag>(entry->link);
            key_table_insert(owner, entry_key(entry), handle);
            handle = next;
        }
    }
    // The old bucket array is not released here; the growth record holds it together with the new
    // one.
    auto* const growth = static_cast<KeyTableGrowth*>(mem_alloc_pool1(sizeof(KeyTableGrowth)));
    if (growth == nullptr) report_error(__FILE__, __LINE__, "no memory for a growth record");
    *growth = {table, old_buckets, table->buckets, false};
    growth->journal(segment);
    ++table->grow_count;
    key_chain_state.growing = 0;
}

void handle_register_name(segment_record* segment, handle_page* page, handle_entry* entry,
                          entity_tag handle) {
    if (segment->naming_kind == NAMING_OWN_NAME) {
        name_object* const name = entry_name_object(entry);
        name_record(name);
        name->keys_or_handle.handle = handle;
        return;
    }
    if (page->owner == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_OWNER,
                          "handle %u: its page has no owner whose key chain could take it", handle);
    key_table_insert(page->owner, entry_key(entry), handle);
}

}  // namespace handles_detail
