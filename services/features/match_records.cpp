// The feature services' records of link re-matching (see match_records.h). A scratch record keeps
// its entries in an object list (word 2): each entry names its item (word 0) and one link (word
// 1) or a pair (words 1 and 2).
#include "services/features/match_records.h"

#include <string>
#include <vector>

#include "model/nodes/link_matching.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"

namespace {

// Collects link matches in scratch records and writes them into a definition. A caller creates a
// record, adds one-link or two-link entries, hands the record over, applies it and finally deletes
// it. The handed record and the list of links last matched are kept in one shared state, so a new
// hand-over replaces the one before it. The matched list outlives the scratch record and can be
// copied out until the next application empties it.
constexpr std::int32_t RECORD_FIRST_WORD = 0;
constexpr std::int32_t RECORD_DERIVED = 1;
constexpr std::int32_t RECORD_ENTRIES = 2;  // object-list cell
constexpr std::int32_t ENTRY_ITEM = 0;
constexpr std::int32_t ENTRY_FIRST = 1;
constexpr std::int32_t ENTRY_SECOND = 2;

struct MatchRecordsState {
    class_id record = CLASS_NONE;
    class_id entry = CLASS_NONE;
    persistent_object* handed = nullptr;  // the record handed for application
    std::string description;              // its definition's name or value
    std::uint32_t matched = 0;            // object-list cell: the links the last application took
};
constinit MatchRecordsState match_records_state;

// Finds each class by name before defining it, so a class that already exists is reused. The entry
// class is set last and serves as the guard: once it is known, the record class is known too.
void records_classes_define() {
    MatchRecordsState& m = match_records_state;
    if (m.entry != CLASS_NONE) return;
    m.record = class_by_name("feature_match_record");
    if (m.record == CLASS_NONE) m.record = class_define("feature_match_record", CLASS_NONE, 3);
    m.entry = class_by_name("feature_match_entry");
    if (m.entry == CLASS_NONE) {
        m.entry = class_define("feature_match_entry", CLASS_NONE, 3);
        // All three words of an entry, from ENTRY_ITEM on, are declared as object references.
        class_word_kinds_set(m.entry, ENTRY_ITEM, 3, WORD_REF);
    }
}

// Resolves the list's ids to pointers in a separate vector, so a caller may delete the objects
// while walking the result. Ids that no longer lead to an object are left out.
std::vector<persistent_object*> members_of(std::uint32_t cell) {
    std::vector<persistent_object*> members;
    for (const std::uint32_t id : object_list_payloads(cell))
        if (persistent_object* object = object_at(id)) members.push_back(object);
    return members;
}

// Both kinds of match end up here; a null second link is what marks a one-link entry. The record
// must come from feature_match_record_create, which defines the entry class used here.
void entry_add(persistent_object* record, persistent_object* item, persistent_object* first,
               persistent_object* second) {
    if (record == nullptr) return;
    persistent_object* entry = object_create(match_records_state.entry);
    object_ref_set(entry, ENTRY_ITEM, item);
    object_ref_set(entry, ENTRY_FIRST, first);
    object_ref_set(entry, ENTRY_SECOND, second);
    // The append changes the record's list cell in place through a raw pointer, not through a
    // setter, so the barrier is called on the record first.
    object_barrier(record);
    object_list_append(entry, &object_words(record)[RECORD_ENTRIES]);
}

}  // namespace

persistent_object* feature_match_record_create(std::uint32_t first_word, std::uint8_t derived) {
    records_classes_define();
    persistent_object* record = object_create(match_records_state.record);
    object_word_set(record, RECORD_FIRST_WORD, first_word);
    object_word_set(record, RECORD_DERIVED, derived);
    return record;
}

void feature_match_record_one(persistent_object* record, persistent_object* link,
                              persistent_object* item) {
    entry_add(record, item, link, nullptr);
}

void feature_match_record_two(persistent_object* record, persistent_object* first,
                              persistent_object* second, persistent_object* item) {
    entry_add(record, item, first, second);
}

void feature_matches_hand(persistent_object* record, const char* description) {
    // Only the pointer is kept, so the record has to live until the matches are applied.
    match_records_state.handed = record;
    match_records_state.description = description == nullptr ? "" : description;
}

std::int32_t feature_matches_apply(persistent_object* definition) {
    MatchRecordsState& m = match_records_state;
    // The previous result goes before the early return, so an application without a handed record
    // also leaves the matched list empty.
    object_list_delete_all(&m.matched);
    if (m.handed == nullptr || definition == nullptr) return 0;
    std::vector<persistent_object*> items_done;
    for (persistent_object* entry : members_of(object_word(m.handed, RECORD_ENTRIES))) {
        persistent_object* item = object_ref(entry, ENTRY_ITEM);
        persistent_object* first = object_ref(entry, ENTRY_FIRST);
        persistent_object* second = object_ref(entry, ENTRY_SECOND);
        // Links are gathered before the item is checked, so they count as matched even if the item
        // is gone or already served. With entries (A, L1) and (A, L2), A takes L1, while the
        // matched list holds L1 and L2.
        object_list_find_or_append(first, &m.matched);
        if (second != nullptr) object_list_find_or_append(second, &m.matched);
        if (item == nullptr || object_is_valid(item) == 0) continue;
        bool done = false;
        for (const persistent_object* seen : items_done) done = done || seen == item;
        if (done) continue;  // an item takes the first match recorded for it
        items_done.push_back(item);
        object_barrier(item);
        // An item of this class stores both links, and a one-link match clears its second word.
        // Any other item stores just the first link; the second link of a pair then reaches the
        // definition only through its matched links.
        if (class_is_a(item->class_id, match_item_a_class()) != 0) {
            object_ref_set(item, MATCH_ITEM_FIRST, first);
            object_ref_set(item, MATCH_ITEM_SECOND, second);
        } else {
            object_ref_set(item, MATCH_ITEM_LINK, first);
        }
    }
    // The old block is unhooked before it is deleted, so the definition never refers to a deleted
    // object, and the appends below do not add to the earlier links. A handed record without
    // entries therefore leaves the definition with no matched links.
    persistent_object* old_links = object_ref(definition, DEFINITION_MATCH_LINKS);
    if (old_links != nullptr) {
        object_barrier(definition);
        object_ref_set(definition, DEFINITION_MATCH_LINKS, nullptr);
        object_delete(old_links);
    }
    for (persistent_object* link : members_of(m.matched))
        definition_array_append(definition, DEFINITION_MATCH_LINKS, link);
    return 0;
}

// Builds a separate list, so the next application can empty its own without touching the caller's.
// The cell is overwritten without releasing a list it may already hold.
void feature_matches_global(std::uint32_t* cell) {
    *cell = 0;
    for (persistent_object* link : members_of(match_records_state.matched))
        object_list_append(link, cell);
}

void feature_match_record_delete(persistent_object* record) {
    if (record == nullptr) return;
    // Forgetting the handed record keeps a later application from reading a deleted object;
    // another record that was handed over stays in place.
    if (match_records_state.handed == record) match_records_state.handed = nullptr;
    // The entries are deleted while the list still names them, and the list cells go before the
    // record that holds them.
    for (persistent_object* entry : members_of(object_word(record, RECORD_ENTRIES)))
        object_delete(entry);
    object_list_delete_all(&object_words(record)[RECORD_ENTRIES]);
    object_delete(record);
}

std::int32_t feature_match_record_count(const persistent_object* record) {
    return record == nullptr
               ? 0
               : static_cast<std::int32_t>(
                     object_list_payloads(object_word(record, RECORD_ENTRIES)).size());
}

// Adds to whatever the cell already holds; a link found there, or named both by an item and by the
// block, is not entered twice.
void definition_matched_links_append(persistent_object* definition, std::uint32_t* cell) {
    if (definition == nullptr) return;
    for (std::int32_t k = 0; k < definition_match_count(definition); ++k) {
        persistent_object* named[2] = {};
        match_item_links(definition_match_at(definition, k), named);
        for (persistent_object* link : named)
            if (link != nullptr) object_list_find_or_append(link, cell);
    }
    const persistent_object* block = object_ref(definition, DEFINITION_MATCH_LINKS);
    for (std::int32_t k = 0; k < value_block_count(block); ++k)
        if (persistent_object* link = object_at(value_block_elements(block)[k]))
            object_list_find_or_append(link, cell);
}
