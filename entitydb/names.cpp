// Name objects and the name table of each handle segment: making, finding, renaming and deleting
// name objects, the table's hash chains and their growth, the text normaliser and the hook told
// of deletions. Every change follows the recording rule of handles_inner.h, so that a segment's
// journal takes the table and its objects back exactly.
#include "entitydb/names.h"

#include <cstring>

#include "entitydb/handles_inner.h"
#include "runtime/heap.h"
#include "runtime/log.h"

using namespace handles_detail;

namespace {
struct NamesState {
    name_normaliser_fn normaliser = nullptr;  // null: texts are taken as they are
    void* normaliser_user = nullptr;
    name_removed_fn removed_hook = nullptr;  // told of every deleted name object
    void* removed_user = nullptr;
    std::uint8_t growing = 0;  // 1 while a growth re-inserts the name objects of a table
};

// The journal's record of a growth of a name table.
using NameTableGrowth = handles_detail::TableGrowth<name_table, name_object*>;

// The undo of taking a name object out of its segment's chain puts it back at its place.
struct ChainUnlink {
    segment_record* segment;
    name_object* name;
    name_object* before;  // the object in front of it, or null when it led the chain
};

// A text as the name table sees it: the normaliser's result while this lives, or the caller's
// text when no normaliser is set.
class NormalisedText {
public:
    explicit NormalisedText(const char* text);
    ~NormalisedText() { mem_free(owned_); }
    NormalisedText(const NormalisedText&) = delete;
    NormalisedText& operator=(const NormalisedText&) = delete;
    const char* get() const { return text_; }

private:
    const char* text_;
    char* owned_ = nullptr;  // the normaliser's block
};
}  // namespace
static constinit NamesState names_state;

// Names per bucket at which a table grows.
static constexpr std::uint64_t NAME_TABLE_GROW_FILL = 8;
// A table of this many buckets or more is not grown.
static constexpr std::uint32_t NAME_TABLE_BUCKET_LIMIT = 0x7FFFFFFFu;

NormalisedText::NormalisedText(const char* text) : text_(text) {
    if (text == nullptr || names_state.normaliser == nullptr) return;
    owned_ = names_state.normaliser(text, names_state.normaliser_user);
    text_ = owned_;
}

std::uint32_t name_text_hash(const char* text) {
    std::uint32_t hash = 0;
    for (const char* at = text; *at != '\0'; ++at)
        hash = hash * 27 +
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*at)));
    return hash;
}

// ---- The name table -----------------------------------------------------------------------------

static name_object** name_bucket_of(const name_table* table, const char* text) {
    return &table->buckets[name_text_hash(text) & (table->bucket_count - 1)];
}

static name_object* table_find(const name_table* table, const char* text) {
    for (name_object* at = *name_bucket_of(table, text); at != nullptr; at = at->hash_next)
        if (std::strcmp(at->text, text) == 0) return at;
    return nullptr;
}

static void table_grow(segment_record* segment);

// Enters a name object by its text at the front of its chain. The object is recorded in both
// cases, occupied bucket or empty: its hash_next changes either way, and a growth that is taken
// back must find the old chains as they were.
static void table_insert(segment_record* segment, name_object* name) {
    name_table* const table = segment->names;
    name_object** const bucket = name_bucket_of(table, name->text);
    const bool occupied = *bucket != nullptr;
    for (const name_object* at = *bucket; at != nullptr; at = at->hash_next)
        if (std::strcmp(at->text, name->text) == 0)
            report_error_code(__FILE__, __LINE__, HANDLE_NAME_EXISTS,
                              "segment %s has a name object \"%s\"", segment->name, name->text);
    name_table_record(segment, table);
    name_record(name);
    name->hash_next = *bucket;
    *bucket = name;
    ++table->count;
    // The fill is compared with "at least" rather than "exactly": a table whose count passed the
    // limit through an empty bucket grows at the next insertion into an occupied one.
    if (occupied && table->count >= NAME_TABLE_GROW_FILL * table->bucket_count &&
        !names_state.growing)
        table_grow(segment);
}

// Takes the name object with the text out of the table; an unknown text changes nothing.
static void table_remove(segment_record* segment, const char* text) {
    name_table* const table = segment->names;
    name_object** link = name_bucket_of(table, text);
    name_object* before = nullptr;
    while (*link != nullptr && std::strcmp((*link)->text, text) != 0) {
        before = *link;
        link = &before->hash_next;
    }
    name_object* const name = *link;
    if (name == nullptr) return;
    name_table_record(segment, table);
    name_record(name);
    if (before != nullptr) name_record(before);
    *link = name->hash_next;
    name->hash_next = nullptr;
    --table->count;
}

static void table_grow(segment_record* segment) {
    name_table* const table = segment->names;
    name_table_record(segment, table);
    const std::uint32_t old_count = table->bucket_count;
    // The new bucket array must also fit one block of the heap.
    const std::uint64_t new_bytes = std::uint64_t{old_count} * 2 * sizeof(name_object*);
    if (old_count >= NAME_TABLE_BUCKET_LIMIT || new_bytes > INT32_MAX) {
        report_warning(__FILE__, __LINE__,
                       "the name table of segment %s has %u buckets and stays so", segment->name,
                       old_count);
        return;
    }
    auto* const growth = static_cast<NameTableGrowth*>(mem_alloc_pool1(sizeof(NameTableGrowth)));
    if (growth == nullptr) report_error(__FILE__, __LINE__, "no memory for a growth record");
    byte_record(segment, &names_state.growing);
    names_state.growing = 1;
    name_object** const old_buckets = table->buckets;
    table->bucket_count = old_count * 2;
    table->buckets = static_cast<name_object**>(pool_alloc(static_cast<std::int32_t>(new_bytes)));
    table->count = 0;
    for (std::uint32_t b = 0; b < old_count; ++b) {
        for (name_object* name = old_buckets[b]; name != nullptr;) {
            name_object* const next = name->hash_next;
            table_insert(segment, name);
            name = next;
        }
    }
    *growth = {table, old_buckets, table->buckets, false};
    growth->journal(segment);
    ++table->grow_count;
    msg_printf("The name table of segment %s grows from %u to %u buckets.\n", segment->name,
               old_count, table->bucket_count);
    names_state.growing = 0;
}

// ---- Name objects -------------------------------------------------------------------------------

// The segment of the index, which must be the name object's own.
static segment_record* segment_of_name(std::int32_t index, const name_object* name) {
    segment_record* const segment = segment_at(index);
    if (name == nullptr || name->segment != segment)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT,
                          "the name object is not one of segment %s", segment->name);
    return segment;
}

static name_object* name_object_make(std::int32_t index, const char* text, bool must_be_new) {
    segment_record* const segment = segment_at(index);
    const NormalisedText normal(text);
    if (normal.get() != nullptr) {
        name_object* const existing = table_find(segment->names, normal.get());
        if (existing != nullptr && !must_be_new) return existing;
        if (existing != nullptr)
            report_error_code(__FILE__, __LINE__, HANDLE_NAME_EXISTS,
                              "segment %s has a name object \"%s\"", segment->name, normal.get());
    }
    // Everything the object holds is allocated before it joins the chain and the table, so
    // that a failure leaves nothing half made in either. It is marked as recorded while it is
    // built: a new object has no state of before to keep.
    auto* const name = static_cast<name_object*>(pool_alloc(sizeof(name_object)));
    name->segment = segment;
    name->page_list = index_list_new();
    name->current_page = -1;
    name->user_word = -1;
    name->state = 2;
    name->flags = NAME_SAVED;
    if (segment->naming_kind == NAMING_KEYED)
        key_table_create(name);
    else
        name->keys_or_handle.handle = 0;
    name->text = pool_strdup(normal.get());
    name->chain_next = segment->name_chain;
    segment->name_chain = name;
    if (name->text != nullptr) table_insert(segment, name);
    name->flags &= static_cast<std::uint8_t>(~NAME_SAVED);
    name_created_record(name);
    return name;
}

name_object* name_object_create(std::int32_t segment, const char* text) {
    return name_object_make(segment, text, /*must_be_new=*/false);
}

name_object* name_object_create_new(std::int32_t segment, const char* text) {
    return name_object_make(segment, text, /*must_be_new=*/true);
}

name_object* name_object_lookup(std::int32_t index, const char* text) {
    const segment_record* const segment = segment_at(index);
    if (text == nullptr) return nullptr;
    const NormalisedText normal(text);
    if (normal.get() == nullptr) return nullptr;
    return table_find(segment->names, normal.get());
}

name_object* name_object_find(std::int32_t index, const char* text) {
    if (text == nullptr || text[0] == '\0')
        report_error_code(__FILE__, __LINE__, HANDLE_UNKNOWN_NAME, "a name without text");
    name_object* const name = name_object_lookup(index, text);
    if (name == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_UNKNOWN_NAME, "no name object \"%s\"", text);
    return name;
}

std::int32_t name_object_segment(const name_object* name) {
    return segment_index_of(name->segment);
}

const char* name_object_text(const name_object* name) {
    return name->text;
}

std::int32_t name_object_user_word(const name_object* name) {
    return name->user_word;
}

std::int32_t name_object_user_word_set(name_object* name, std::int32_t word) {
    name_record(name);
    name->user_word = word;
    return word;
}

const char* name_object_note(const name_object* name) {
    return name->note;
}

const char* name_object_note_set(name_object* name, const char* text) {
    char* const copy = pool_strdup(text);
    name_record(name);
    pool_free(name->note);
    name->note = copy;
    return copy;
}

std::int32_t name_object_state(const name_object* name) {
    return name->state;
}

std::int32_t name_object_state_set(name_object* name, std::int32_t state) {
    name_record(name);
    name->state = state;
    return state;
}

std::int32_t name_object_handle_count(const name_object* name) {
    return name->in_use;
}

void name_object_rename(std::int32_t index, name_object* name, const char* text) {
    segment_record* const segment = segment_of_name(index, name);
    if (text == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NULL_NAME_TEXT,
                          "a name object of segment %s renamed to no text", segment->name);
    const NormalisedText normal(text);
    // The new text is checked before anything changes, so that a refusal keeps the old name.
    if (normal.get() != nullptr) {
        const name_object* const holder = table_find(segment->names, normal.get());
        if (holder != nullptr && holder != name)
            report_error_code(__FILE__, __LINE__, HANDLE_NAME_EXISTS,
                              "segment %s has a name object \"%s\"", segment->name, normal.get());
    }
    char* const copy = pool_strdup(normal.get());
    name_record(name);
    if (name->text != nullptr) table_remove(segment, name->text);
    pool_free(name->text);
    name->text = copy;
    if (copy != nullptr) table_insert(segment, name);
}

// ---- Deletion -----------------------------------------------------------------------------------

namespace {
struct KeptCount {
    std::uint8_t (*keep_test)(entity_tag handle);
    std::int32_t kept;
};
}  // namespace

// The handles of the name object for which the segment's keep test answers nonzero: those on
// its pages (naming kind '@') or its own handle (kind 'A').
static std::int32_t kept_handles_count(std::int32_t index, const segment_record* segment,
                                       name_object* name) {
    KeptCount count = {segment->keep_test, 0};
    if (count.keep_test == nullptr) return 0;
    if (segment->naming_kind == NAMING_KEYED) {
        name_handles_each(
            index, name,
            [](entity_tag handle, void* user) {
                auto* const c = static_cast<KeptCount*>(user);
                if (c->keep_test(handle) != 0) ++c->kept;
            },
            &count);
        return count.kept;
    }
    // Naming kind 'A': every handle in use whose entry names the object. Pages waiting on the
    // table's free pages hold no handles, whatever their entries still say.
    for (std::uint32_t p = 0; p < handle_tables.page_count; ++p) {
        const handle_page* const page = &handle_tables.pages[p];
        if (page->entries == nullptr || page->segment != index) continue;
        if (index_list_holds(handle_tables.free_pages, p)) continue;
        const std::uint64_t free = page_free_mask(page);
        for (std::uint32_t slot = 0; slot < HANDLE_PAGE_SLOTS; ++slot) {
            if ((free >> slot) & 1 || entry_name_object(&page->entries[slot]) != name) continue;
            if (count.keep_test(p * HANDLE_PAGE_SLOTS + slot) != 0) ++count.kept;
        }
    }
    return count.kept;
}

// A page the name object gives up: no owner from now on (page recorded first).
static void page_owner_clear(std::uint32_t page_number) {
    page_record(page_number);
    handle_tables.pages[page_number].owner = nullptr;
}

static void* chain_unlink_undo(void* data) {
    const auto* const unlink = static_cast<ChainUnlink*>(data);
    name_object** const link =
        unlink->before != nullptr ? &unlink->before->chain_next : &unlink->segment->name_chain;
    unlink->name->chain_next = *link;
    *link = unlink->name;
    return nullptr;
}

// Takes the name object out of its segment's chain; the undo puts it back at its place, whether
// or not the segment record was recorded at the mark.
static void chain_unlink(segment_record* segment, name_object* name) {
    name_object* before = nullptr;
    name_object** link = &segment->name_chain;
    while (*link != nullptr && *link != name) {
        before = *link;
        link = &before->chain_next;
    }
    auto* const unlink = static_cast<ChainUnlink*>(mem_alloc_pool1(sizeof(ChainUnlink)));
    if (unlink == nullptr) report_error(__FILE__, __LINE__, "no memory for a chain record");
    *unlink = {segment, name, before};
    *link = name->chain_next;
    name->chain_next = nullptr;
    SegmentJournal active(segment);
    journal_record_op(unlink, chain_unlink_undo, mem_free);
}

static bool chain_holds(const segment_record* segment, const name_object* name) {
    for (const name_object* at = segment->name_chain; at != nullptr; at = at->chain_next)
        if (at == name) return true;
    return false;
}

void name_object_delete(std::int32_t index, name_object* name) {
    segment_record* const segment = segment_at(index);
    // Checked first, so that a refusal changes nothing.
    if (name == nullptr || name->segment != segment || !chain_holds(segment, name))
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT,
                          "the name object to delete is not in the chain of segment %s",
                          segment->name);
    if (name->in_use > 0) {
        msg_printf("The name object %s holds %d handles.\n",
                   name->text != nullptr ? name->text : "(no text)", name->in_use);
        name_handles_print(name);
        const std::int32_t kept = kept_handles_count(index, segment, name);
        if (kept != name->in_use)
            report_error(__FILE__, __LINE__,
                         "the name object %s holds %d handles of which %d are accounted for",
                         name->text != nullptr ? name->text : "(no text)", name->in_use, kept);
        msg_printf("The name object %s stays: its handles are still needed.\n",
                   name->text != nullptr ? name->text : "(no text)");
        name_object_state_set(name, 2);
        return;
    }
    name_record(name);
    // Its pages go to the segment's free-page list without owner.
    if (name->current_page != -1) {
        const auto page = static_cast<std::uint32_t>(name->current_page);
        page_owner_clear(page);
        page_list_put(segment, segment->free_page_list, page);
        name->current_page = -1;
    }
    while (name->page_list->count > 0) {
        const std::uint32_t page = page_list_take(segment, name->page_list);
        page_owner_clear(page);
        page_list_put(segment, segment->free_page_list, page);
    }
    const index_list* const free_list = segment->free_page_list;
    for (std::int32_t k = 0; k < free_list->count; ++k)
        if (handle_tables.pages[free_list->items[k]].owner == name)
            page_owner_clear(free_list->items[k]);
    // Out of the chain, the journal's list of recorded objects and the name table.
    chain_unlink(segment, name);
    name_object_list* const saved = segment->saved_names;
    for (std::int32_t k = 0; k < saved->count; ++k)
        if (saved->items[k] == name) saved->items[k] = nullptr;
    if (name->text != nullptr) table_remove(segment, name->text);
    if (names_state.removed_hook != nullptr)
        names_state.removed_hook(name->text, names_state.removed_user);
    // Freed when the step is let go (at once when the journal keeps no mark): not used after.
    name_deleted_record(name);
}

void name_normaliser_set(name_normaliser_fn routine, void* user) {
    names_state.normaliser = routine;
    names_state.normaliser_user = routine != nullptr ? user : nullptr;
}

void name_removed_hook_set(name_removed_fn routine, void* user) {
    names_state.removed_hook = routine;
    names_state.removed_user = routine != nullptr ? user : nullptr;
}
