// Sets and maps of the object store. Each is a stored object whose word 0 names a side table
// here: its entries in insertion order (removed ones left as holes until the table is
// compacted) with an index by hash, or, for an ordered set, its members in the comparator's
// order. Every change records an entry in the journal whose undo puts the table back exactly:
// an append is undone by dropping the last entry, a removal by filling its hole again, a
// reshaping (compaction) by restoring the saved entries.
#include "services/objstore/store_internal.h"

#include <algorithm>

#include "runtime/heap.h"

using namespace objstore_detail;

namespace {
// Word 0 of a stored set or map is an index into tables, so a table in use keeps its slot. A freed
// slot stays in the vector with in_use cleared and its number goes to free_slots; the vector is
// not shortened.
struct SetState {
    std::vector<Collection> tables;         // by slot
    std::vector<std::uint32_t> free_slots;  // slots to reuse
};
constexpr std::uint32_t COMPACT_AFTER = 64;  // holes kept before a compaction is considered
}  // namespace
// constinit makes the compiler prove that the empty state needs no code at start-up, so it exists
// before any static constructor runs.
static constinit SetState set_state;

// ---- Hashes ---------------------------------------------------------------------------------
std::uint32_t hash_int(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x45d9f3bu;
    value ^= value >> 16;
    value *= 0x45d9f3bu;
    value ^= value >> 16;
    return value;
}

// ---- Side tables ----------------------------------------------------------------------------
namespace objstore_detail {

// Drops every table at once; a slot number still held in an object's word 0 from before names
// nothing afterwards.
void collections_start() {
    set_state = {};
}

// Takes a slot and resets it, so that no entry, callback or name of an earlier holder is left. The
// kind is set here and decides how the rest is used: the ordered kind keeps its entries sorted,
// the others keep them in insertion order with the hash index.
std::uint32_t collection_new(std::uint8_t kind) {
    const std::uint32_t slot = slot_take(set_state.tables, set_state.free_slots);
    Collection& coll = set_state.tables[slot];
    coll = Collection{};
    coll.kind = kind;
    coll.in_use = true;
    return slot;
}

void collection_free(std::uint32_t slot) {
    // A slot out of range or already free is passed over. Pushed a second time on free_slots, it
    // would be handed to two collections, which would then share one table.
    if (slot >= set_state.tables.size() || !set_state.tables[slot].in_use) return;
    set_state.tables[slot] = Collection{};
    set_state.free_slots.push_back(slot);
}

// No range or in_use check is made here. The reference points into the vector, so it must not be
// kept across a call that can add a table.
Collection& collection_slot(std::uint32_t slot) {
    return set_state.tables[slot];
}

Collection& collection_of(const persistent_object* object) {
    // Liveness is checked first, since the class id and word 0 of the record are read next and
    // mean something only while it is live.
    require_live(object, __FILE__, __LINE__);
    const ClassDef* def = class_def(object->class_id);
    if (def->kind != KIND_COLLECTION)
        report_error_code(__FILE__, __LINE__, STORE_NOT_A_COLLECTION,
                          "object %u of %s is no set or map", object_id(object), def->name.c_str());
    return set_state.tables[object_words(object)[0]];
}

// The undo routines reach the table through the object's word, as the object is live again by
// the time its entries are undone.
static Collection& table_of(std::uint32_t id) {
    return set_state.tables[object_words(arena_object(id))[0]];
}

}  // namespace objstore_detail

// In a custom set the key is an object id, and the hash comes from the object's contents through
// the callback. Without a callback every entry gets 0, so entries can be put in before the
// callbacks are known; objset_callbacks_set computes the real hashes later.
static std::uint32_t entry_hash(const Collection& coll, std::uint32_t key) {
    if (coll.kind == COLL_CUSTOM) {
        if (coll.member_hash == nullptr) return 0;
        return coll.member_hash(arena_object(key));
    }
    return hash_int(key);
}

namespace objstore_detail {

// The index and the live count are derived from the entries alone, so this is run after the
// entries have been replaced or moved as a whole. Holes get no index entry, and an ordered table
// gets only its count. The stored hashes are used as they are, not computed again.
void collection_rebuild_index(Collection& coll) {
    coll.by_hash.clear();
    coll.live_count = 0;
    for (std::size_t at = 0; at < coll.entries.size(); ++at) {
        CollEntry& entry = coll.entries[at];
        if (!entry.live) continue;
        ++coll.live_count;
        if (coll.kind == COLL_ORDERED) continue;
        coll.by_hash.emplace(entry.hash, static_cast<std::uint32_t>(at));
    }
}

}  // namespace objstore_detail

static void unindex(Collection& coll, std::uint32_t hash, std::uint32_t position) {
    // Several entries of a custom set can share one hash, so the position picks the one to drop;
    // erasing by hash alone would make the others unfindable.
    auto [first, last] = coll.by_hash.equal_range(hash);
    for (auto at = first; at != last; ++at)
        if (at->second == position) {
            coll.by_hash.erase(at);
            return;
        }
}

// Position of a live entry with the key (insertion-ordered tables, identity of the key), or -1.
static std::int64_t position_of(const Collection& coll, std::uint32_t key, std::uint32_t hash) {
    // The hash only narrows the search; the key itself must match too. For a custom set this means
    // the very same object, not one that its comparator calls equal.
    auto [first, last] = coll.by_hash.equal_range(hash);
    for (auto at = first; at != last; ++at) {
        const CollEntry& entry = coll.entries[at->second];
        if (entry.live && entry.key == key) return at->second;
    }
    return -1;
}

// Saves four words an entry in the order undo_coll_entries reads them: key, value, hash, live.
// Holes are saved too, because older journal entries name positions that count them. The last
// argument is the number of entries, not of words.
static void record_entries(std::uint32_t set_id, const Collection& coll) {
    std::vector<std::uint32_t> words;
    words.reserve(coll.entries.size() * 4);
    for (const CollEntry& entry : coll.entries)
        words.insert(words.end(), {entry.key, entry.value, entry.hash, entry.live});
    journal_record(
        LOG_COLL_ENTRIES, set_id,
        words.empty() ? 0 : journal_image(words.data(), static_cast<std::uint32_t>(words.size())),
        static_cast<std::uint32_t>(coll.entries.size()));
}

// Drops the holes once they outnumber the live entries; the order of the rest is kept.
static void compact_if_sparse(std::uint32_t set_id, Collection& coll) {
    const std::size_t holes = coll.entries.size() - coll.live_count;
    // Both limits must be reached: 100 holes beside 100 live entries are compacted, 100 beside 101
    // are not, and neither are 63 beside none. Waiting for as many holes as live entries keeps the
    // cost of moving them small per removal.
    if (holes < COMPACT_AFTER || holes < coll.live_count) return;
    // The old layout has to be saved before the holes go, as the removals journalled earlier refer
    // to positions in it.
    if (journal_active()) record_entries(set_id, coll);
    std::erase_if(coll.entries, [](const CollEntry& entry) { return entry.live == 0; });
    // Positions have shifted, so every index entry would point at the wrong place without a
    // rebuild.
    collection_rebuild_index(coll);
}

// Adds without looking for a duplicate; callers search first. It is the one place where compaction
// is started, so a removal never moves the other entries of an insertion-ordered table.
static void set_append(std::uint32_t set_id, Collection& coll, std::uint32_t key,
                       std::uint32_t value, std::uint32_t hash) {
    // Compaction comes before the position is taken, as it changes the size. It also puts its
    // journal entry before that of the append, so undoing in reverse drops the new entry first and
    // then brings the old layout back.
    compact_if_sparse(set_id, coll);
    const auto position = static_cast<std::uint32_t>(coll.entries.size());
    coll.entries.push_back({key, value, hash, 1});
    coll.by_hash.emplace(hash, position);
    ++coll.live_count;
    if (journal_active()) journal_record(LOG_COLL_APPEND, set_id, position);
}

// An ordered set keeps no index and no holes: the entry goes in at its place in the order.
static void ordered_insert(std::uint32_t set_id, Collection& coll, std::size_t position,
                           std::uint32_t key, std::uint32_t value) {
    // The entries from the position on move up by one: 5 put into 1, 3, 9 goes to position 2 and 9
    // moves to 3. The hash is stored as 0 since no index reads it.
    coll.entries.insert(coll.entries.begin() + static_cast<std::ptrdiff_t>(position),
                        CollEntry{key, value, 0, 1});
    ++coll.live_count;
    if (journal_active())
        journal_record(LOG_COLL_APPEND, set_id, static_cast<std::uint32_t>(position));
}

// Removes by position and leaves the search to the caller. The two layouts part here: an ordered
// table closes the gap, any other keeps a hole so that the remaining positions and their index
// entries stay true.
static void erase_at(std::uint32_t set_id, Collection& coll, std::uint32_t position) {
    CollEntry& entry = coll.entries[position];
    // Key, value and hash are copied out before anything changes; in an ordered table the erase
    // moves the next entry into this place, and the reference would then read that one.
    if (journal_active()) {
        const std::uint32_t saved[3] = {entry.key, entry.value, entry.hash};
        journal_record(LOG_COLL_ERASE, set_id, position, journal_image(saved, 3));
    }
    if (coll.kind == COLL_ORDERED) {
        coll.entries.erase(coll.entries.begin() + position);
        --coll.live_count;
        return;
    }
    unindex(coll, entry.hash, position);
    entry.live = 0;
    --coll.live_count;
}

namespace objstore_detail {

// Undoes both set_append and ordered_insert. In an ordered table the entry may sit in the middle,
// which is why it is erased by position and not popped off the end.
void undo_coll_append(std::uint32_t id, std::uint32_t position) {
    Collection& coll = table_of(id);
    if (position >= coll.entries.size()) return;
    // The index entry goes first, while the hash can still be read from the entry.
    if (coll.kind != COLL_ORDERED) unindex(coll, coll.entries[position].hash, position);
    coll.entries.erase(coll.entries.begin() + position);
    --coll.live_count;
}

void undo_coll_erase(std::uint32_t id, std::uint32_t position, const std::uint32_t* entry) {
    Collection& coll = table_of(id);
    // The three saved words are those erase_at wrote: key, value, hash. The entry is live by
    // definition, so that flag is not saved.
    const CollEntry restored{entry[0], entry[1], entry[2], 1};
    if (coll.kind == COLL_ORDERED) {
        coll.entries.insert(coll.entries.begin() + position, restored);
    } else {
        // The position names the hole again, because a compaction made after the removal has been
        // undone by now. In the ordered case above, nothing was left behind, so the entry is
        // inserted and the later ones move up.
        coll.entries[position] = restored;
        coll.by_hash.emplace(restored.hash, position);
    }
    ++coll.live_count;
}

// Only the value is put back; key and hash did not change, so the index needs no work.
void undo_coll_value(std::uint32_t id, std::uint32_t position, std::uint32_t value) {
    table_of(id).entries[position].value = value;
}

void undo_coll_entries(std::uint32_t id, const std::uint32_t* image, std::uint32_t count) {
    Collection& coll = table_of(id);
    coll.entries.clear();
    // Each entry takes four words, so the image moves on by 4 while the count goes by entries: 3
    // entries read 12 words. The live flag is restored as saved, which brings the holes back.
    for (std::uint32_t at = 0; at < count; ++at, image += 4)
        coll.entries.push_back({image[0], image[1], image[2], image[3]});
    collection_rebuild_index(coll);
}

// Puts back one entry with no search for duplicates. An ordered set takes it at the end without
// asking the comparator, so the caller has to hand the members over already in order. For an id
// set the key is the handle itself.
void collection_restore_entry(persistent_object* object, std::uint32_t key, std::uint32_t value) {
    Collection& coll = collection_of(object);
    if (coll.kind == COLL_ORDERED) {
        ordered_insert(object_id(object), coll, coll.entries.size(), key, value);
        return;
    }
    set_append(object_id(object), coll, key, value, entry_hash(coll, key));
}

}  // namespace objstore_detail

// ---- Creation -------------------------------------------------------------------------------
// The class is read after the store has started, as the class ids are handed out then.
static persistent_object* collection_create(const class_id& cls, persistent_object* owner) {
    store_init_once();
    persistent_object* set = object_create(cls);
    if (owner != nullptr) object_owner_set(set, owner);
    return set;
}

// The names under which the callbacks are registered, kept for saving. An ordered set keeps its
// order in the second place and its error routine in the fourth.
static void names_take(Collection& coll) {
    // The places match the %s fields of the message in custom_check and the names that
    // object_set_copy carries over.
    const store_routine routines[4] = {reinterpret_cast<store_routine>(coll.key_compare),
                                       reinterpret_cast<store_routine>(coll.member_compare),
                                       reinterpret_cast<store_routine>(coll.key_hash),
                                       coll.kind == COLL_ORDERED
                                           ? reinterpret_cast<store_routine>(coll.ordered_error)
                                           : reinterpret_cast<store_routine>(coll.member_hash)};
    for (int at = 0; at < 4; ++at) {
        const char* name = named_callback_name(routines[at]);
        // A null answer must not reach the string, which cannot be built from a null pointer.
        // Assigning in every case also clears a name left by the callback held before.
        coll.names[at] = name == nullptr ? "" : name;
    }
}

persistent_object* objset_create(persistent_object* owner) {
    return collection_create(objset_class, owner);
}

// Null callbacks are accepted here and reported by custom_check when an operation needs them. The
// initial size only reserves room for entries; zero or less reserves nothing, and the set still
// grows as needed.
persistent_object* objset_create_custom(persistent_object* owner, objset_key_compare_fn key_compare,
                                        objset_member_compare_fn member_compare,
                                        objset_key_hash_fn key_hash,
                                        objset_member_hash_fn member_hash,
                                        std::int32_t initial_size) {
    persistent_object* set = collection_create(custom_objset_class, owner);
    Collection& coll = collection_of(set);
    coll.key_compare = key_compare;
    coll.member_compare = member_compare;
    coll.key_hash = key_hash;
    coll.member_hash = member_hash;
    if (initial_size > 0) coll.entries.reserve(static_cast<std::size_t>(initial_size));
    names_take(coll);
    return set;
}

// The order is required at once, as inserting, searching and walking all call it without a check.
// The error routine may be null; a duplicate is then answered without a report.
persistent_object* ordered_set_create(objset_member_compare_fn compare,
                                      ordered_set_error_fn error) {
    if (compare == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_NO_CALLBACK, "ordered set without an order");
    persistent_object* set = collection_create(ordered_set_class, nullptr);
    Collection& coll = collection_of(set);
    coll.member_compare = compare;
    coll.ordered_error = error;
    names_take(coll);
    return set;
}

void objset_callbacks_set(persistent_object* set, objset_key_compare_fn key_compare,
                          objset_member_compare_fn member_compare, objset_key_hash_fn key_hash,
                          objset_member_hash_fn member_hash) {
    Collection& coll = collection_of(set);
    if (coll.kind != COLL_CUSTOM)
        report_error_code(__FILE__, __LINE__, STORE_NOT_A_COLLECTION, "set %u has no callbacks",
                          object_id(set));
    coll.key_compare = key_compare;
    coll.member_compare = member_compare;
    coll.key_hash = key_hash;
    coll.member_hash = member_hash;
    names_take(coll);
    // Stored hashes came from the old member_hash, and a lookup with the new one would miss them.
    // Only the hashes and the index change; the entries keep their positions. Members that the new
    // comparator calls equal are not merged.
    for (CollEntry& entry : coll.entries)
        if (entry.live) entry.hash = entry_hash(coll, entry.key);
    collection_rebuild_index(coll);
}

// ---- Object sets ----------------------------------------------------------------------------
static Collection& object_set_of(persistent_object* set) {
    // Plain, custom, ordered and id sets all pass. Maps are refused because their entries carry a
    // value, which the set routines would store as 0.
    Collection& coll = collection_of(set);
    if (coll.kind == COLL_INTMAP || coll.kind == COLL_OBJMAP)
        report_error_code(__FILE__, __LINE__, STORE_NOT_A_COLLECTION,
                          "map %u used as a set of objects", object_id(set));
    return coll;
}

// Insert, remove and contains need only the member callbacks; a search by key needs all four, so a
// set may lack the key pair as long as objset_find is not used on it.
static void custom_check(const Collection& coll, bool keyed) {
    if (coll.member_hash == nullptr || coll.member_compare == nullptr ||
        (keyed && (coll.key_hash == nullptr || coll.key_compare == nullptr)))
        report_error_code(__FILE__, __LINE__, STORE_NO_CALLBACK,
                          "set callbacks missing (named %s, %s, %s, %s)", coll.names[0].c_str(),
                          coll.names[1].c_str(), coll.names[2].c_str(), coll.names[3].c_str());
}

// Ordered sets: the first position whose member does not sort before the member.
static std::size_t ordered_lower(const Collection& coll, persistent_object* member) {
    // Binary search, which holds only while what the comparator reads in a member stays unchanged
    // during its membership. With tags 1, 3, 5, 9 and 4 sought: mid 2 holds 5, so high becomes 2;
    // mid 1 holds 3, so low becomes 2, the answer. If all members sort before, the answer is the
    // size.
    std::size_t low = 0, high = coll.entries.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (coll.member_compare(arena_object(coll.entries[mid].key), member) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Duplicates are refused at insertion, so the lower bound is the only place the member can be. The
// id is compared as well, since another object with an equal sort key may hold that place.
static std::int64_t ordered_position(const Collection& coll, persistent_object* member) {
    const std::size_t at = ordered_lower(coll, member);
    if (at < coll.entries.size() && coll.entries[at].key == object_id(member))
        return static_cast<std::int64_t>(at);
    return -1;
}

// The member as the key of an insertion-ordered table: its id, or for an id set its handle.
static std::uint32_t member_key(const Collection& coll, persistent_object* member, bool give) {
    // Only insertion passes give as true. A lookup just peeks, so asking whether an object is in
    // an id set does not hand it a handle.
    if (coll.kind != COLL_IDSET) return object_id(member);
    return give ? object_to_handle(member) : object_handle_peek(member);
}

// An id set accepts numbers that name no object, so the answer can be null for a live entry.
static persistent_object* member_of_key(const Collection& coll, std::uint32_t key) {
    if (coll.kind == COLL_IDSET) return store_handle_object(key);
    return object_at(key);
}

static std::int64_t member_position(const Collection& coll, persistent_object* member) {
    if (coll.kind == COLL_ORDERED) return ordered_position(coll, member);
    const std::uint32_t key = member_key(coll, member, false);
    // An object without a handle cannot be in an id set, so there is nothing to search for.
    if (key == 0) return -1;
    return position_of(coll, key, entry_hash(coll, key));
}

// Answers null when the member was added and otherwise the object that already holds its place,
// which may be a different one. In a custom set holding tag 7, inserting a second object with tag
// 7 leaves the set unchanged and returns the first.
persistent_object* objset_insert(persistent_object* set, persistent_object* member) {
    Collection& coll = object_set_of(set);
    require_live(member, __FILE__, __LINE__);
    const std::uint32_t set_id = object_id(set);
    switch (coll.kind) {
        case COLL_ORDERED: {
            const std::size_t at = ordered_lower(coll, member);
            if (at < coll.entries.size() &&
                coll.member_compare(arena_object(coll.entries[at].key), member) == 0) {
                persistent_object* holder = arena_object(coll.entries[at].key);
                // Inserting the same object again is harmless and goes unreported; only a
                // different object that sorts equal is passed to the error routine. Either way the
                // holder stays.
                if (holder != member && coll.ordered_error != nullptr)
                    coll.ordered_error(set, member, holder);
                return holder;
            }
            ordered_insert(set_id, coll, at, object_id(member), 0);
            return nullptr;
        }
        case COLL_CUSTOM: {
            custom_check(coll, false);
            const std::uint32_t hash = coll.member_hash(member);
            auto [first, last] = coll.by_hash.equal_range(hash);
            // Every entry with the hash is tried, as different members may collide. Identity is
            // tested first and spares a callback; a comparator answer of 0 means equal.
            for (auto at = first; at != last; ++at) {
                persistent_object* held = arena_object(coll.entries[at->second].key);
                if (held == member || coll.member_compare(member, held) == 0) return held;
            }
            set_append(set_id, coll, object_id(member), 0, hash);
            return nullptr;
        }
        // Plain and id sets know only identity, so the holder of a duplicate is the member itself.
        default: {
            const std::uint32_t key = member_key(coll, member, true);
            const std::uint32_t hash = entry_hash(coll, key);
            if (position_of(coll, key, hash) >= 0) return member;
            set_append(set_id, coll, key, 0, hash);
            return nullptr;
        }
    }
}

// Removes the very object given. One that merely compares equal to a member is not held, so the
// answer is 0 and the set is unchanged.
std::uint8_t objset_remove(persistent_object* set, persistent_object* member) {
    Collection& coll = object_set_of(set);
    if (member == nullptr) return 0;
    if (coll.kind == COLL_CUSTOM) custom_check(coll, false);
    const std::int64_t at = member_position(coll, member);
    if (at < 0) return 0;
    erase_at(object_id(set), coll, static_cast<std::uint32_t>(at));
    return 1;
}

std::uint8_t objset_contains(persistent_object* set, persistent_object* member) {
    Collection& coll = object_set_of(set);
    if (member == nullptr) return 0;
    if (coll.kind == COLL_CUSTOM) custom_check(coll, false);
    return member_position(coll, member) >= 0 ? 1 : 0;
}

// What the key points to depends on the set. For a custom set it is whatever its key callbacks
// understand; for the others it is the address of an object pointer, so a caller passes &sought
// and not sought.
persistent_object* objset_find(persistent_object* set, const void* key) {
    Collection& coll = object_set_of(set);
    if (key == nullptr) return nullptr;
    if (coll.kind == COLL_CUSTOM) {
        custom_check(coll, true);
        // key_hash must give a key the same value that member_hash gives its member; if they
        // differ, the range misses the member and the comparator is never asked.
        auto [first, last] = coll.by_hash.equal_range(coll.key_hash(key));
        for (auto at = first; at != last; ++at) {
            persistent_object* held = arena_object(coll.entries[at->second].key);
            if (coll.key_compare(key, held) == 0) return held;
        }
        return nullptr;
    }
    persistent_object* sought = *static_cast<persistent_object* const*>(key);
    if (sought == nullptr) return nullptr;
    if (coll.kind == COLL_ORDERED) {
        const std::size_t at = ordered_lower(coll, sought);
        // Equality is the comparator's here, so the object returned can differ from the one
        // sought: a fresh object with tag 9 finds the member with tag 9. The last line of the
        // function goes by identity instead.
        if (at < coll.entries.size() &&
            coll.member_compare(arena_object(coll.entries[at].key), sought) == 0)
            return arena_object(coll.entries[at].key);
        return nullptr;
    }
    return member_position(coll, sought) >= 0 ? sought : nullptr;
}

// Counts live entries and not holes. It checks only for a collection, so it works on maps as well.
std::int32_t objset_count(persistent_object* set) {
    return static_cast<std::int32_t>(collection_of(set).live_count);
}

// The live members in iteration order, taken before any callback runs.
static std::vector<persistent_object*> members_snapshot(persistent_object* set) {
    const Collection& coll = object_set_of(set);
    std::vector<persistent_object*> members;
    members.reserve(coll.live_count);
    for (const CollEntry& entry : coll.entries)
        if (entry.live) {
            persistent_object* member = member_of_key(coll, entry.key);
            // Ids that name no object are left out, so the list can be shorter than objset_count
            // says.
            if (member != nullptr) members.push_back(member);
        }
    return members;
}

void objset_for_each(persistent_object* set, objset_visit_fn visit, void* user) {
    // A visit may delete objects further on in the list, hence the check before each call. Members
    // inserted by a visit are not met, members removed but still valid are, and the visitor's
    // answer is ignored.
    for (persistent_object* member : members_snapshot(set))
        if (object_is_valid(member)) visit(member, user);
}

// The array is allocated with mem_alloc and passes to the caller, who releases it with mem_free.
// An empty set gives a count of 0 and a null array, with nothing to free.
void objset_to_array(persistent_object* set, std::int32_t* count_out,
                     persistent_object*** array_out) {
    const std::vector<persistent_object*> members = members_snapshot(set);
    *count_out = static_cast<std::int32_t>(members.size());
    *array_out = nullptr;
    if (members.empty()) return;
    *array_out = static_cast<persistent_object**>(
        mem_alloc(static_cast<std::int32_t>(members.size() * sizeof(persistent_object*))));
    std::copy(members.begin(), members.end(), *array_out);
}

// Null asks for the first member. No state is kept between calls: the place is looked up anew from
// the member, so the set may grow or be compacted during a walk.
persistent_object* objset_next_after(persistent_object* set, persistent_object* member) {
    Collection& coll = object_set_of(set);
    std::size_t at = 0;
    if (member != nullptr) {
        if (coll.kind == COLL_ORDERED) {
            // The first member that sorts after the given one, so that members inserted during
            // a walk are met when they come later in the order.
            at = ordered_lower(coll, member);
            // The lower bound stops at the given member itself, so equal ones are stepped over.
            // Only the comparator is used, so the walk goes on even if the member has been removed
            // from the ordered set.
            while (at < coll.entries.size() &&
                   coll.member_compare(arena_object(coll.entries[at].key), member) <= 0)
                ++at;
        } else {
            const std::int64_t position = member_position(coll, member);
            // In an insertion-ordered set a removed member has no place to go on from, and the
            // walk ends. To remove while walking, fetch the next member first.
            if (position < 0) return nullptr;
            at = static_cast<std::size_t>(position) + 1;
        }
    }
    for (; at < coll.entries.size(); ++at)
        if (coll.entries[at].live) return member_of_key(coll, coll.entries[at].key);
    return nullptr;
}

void objset_iter_begin(persistent_object* set, objset_iter* iter) {
    // Called only for its checks, so that a wrong object is reported here and not at the first
    // step.
    object_set_of(set);
    iter->set = set;
    iter->position = 0;
}

// The cursor keeps the last member returned, so that a compaction between two steps cannot
// make it skip or repeat a member.
persistent_object* objset_iter_next(objset_iter* iter) {
    // Despite its name, position holds the object id of the last member returned, with 0 for a
    // walk not yet begun.
    persistent_object* next = objset_next_after(iter->set, object_at(iter->position));
    iter->position = object_id(next);
    return next;
}

void objset_iter_end(objset_iter* iter) {
    iter->set = nullptr;
    iter->position = 0;
}

// Members found in object_map are replaced by the objects they map to, and the rest are shared
// with the source. With a handle_map, the old handle of each replaced member is entered with the
// handle of its replacement, so that stored handles can be translated.
persistent_object* object_set_copy(persistent_object* set, persistent_object* object_map,
                                   persistent_object* handle_map) {
    const std::vector<persistent_object*> members = members_snapshot(set);
    const Collection& from = object_set_of(set);
    persistent_object* copy = object_create(set->class_id);
    Collection& into = collection_of(copy);
    into.key_compare = from.key_compare;
    into.member_compare = from.member_compare;
    into.key_hash = from.key_hash;
    into.member_hash = from.member_hash;
    into.ordered_error = from.ordered_error;
    for (int at = 0; at < 4; ++at) into.names[at] = from.names[at];
    if (set->owner != 0) object_owner_set(copy, object_at(set->owner));
    for (persistent_object* member : members) {
        persistent_object* mapped =
            object_map != nullptr ? objmap_lookup(object_map, member) : nullptr;
        if (mapped == nullptr) mapped = member;
        // Going through objset_insert places each replacement by its own hash or order, not by
        // that of the original. If two replacements compare equal, the copy keeps only the first.
        objset_insert(copy, mapped);
        if (handle_map != nullptr && mapped != member) {
            const std::uint32_t old_handle = object_handle_peek(member);
            // A member that never got a handle cannot be referred to by one, so it needs no
            // translation.
            if (old_handle != 0)
                intmap_insert(handle_map, static_cast<std::int32_t>(old_handle),
                              static_cast<std::int32_t>(object_to_handle(mapped)));
        }
    }
    return copy;
}

// ---- Identifier sets ------------------------------------------------------------------------
static Collection& kind_of(persistent_object* set, std::uint8_t kind, const char* what) {
    Collection& coll = collection_of(set);
    if (coll.kind != kind)
        report_error_code(__FILE__, __LINE__, STORE_NOT_A_COLLECTION, "object %u is no %s",
                          object_id(set), what);
    return coll;
}

persistent_object* idset_create(persistent_object* owner) {
    return collection_create(idset_class, owner);
}

std::uint8_t idset_insert(persistent_object* set, std::uint32_t id) {
    Collection& coll = kind_of(set, COLL_IDSET, "id set");
    const std::uint32_t hash = hash_int(id);
    // 0 is the mark for having no handle and is refused as a member. Whether the id names an
    // object is not checked.
    if (id == 0 || position_of(coll, id, hash) >= 0) return 0;
    set_append(object_id(set), coll, id, 0, hash);
    return 1;
}

std::uint8_t idset_remove(persistent_object* set, std::uint32_t id) {
    Collection& coll = kind_of(set, COLL_IDSET, "id set");
    const std::int64_t at = position_of(coll, id, hash_int(id));
    if (at < 0) return 0;
    erase_at(object_id(set), coll, static_cast<std::uint32_t>(at));
    return 1;
}

std::uint8_t idset_contains(persistent_object* set, std::uint32_t id) {
    const Collection& coll = kind_of(set, COLL_IDSET, "id set");
    return position_of(coll, id, hash_int(id)) >= 0 ? 1 : 0;
}

void idset_for_each(persistent_object* set, idset_visit_fn visit, void* user) {
    const Collection& coll = kind_of(set, COLL_IDSET, "id set");
    // The ids are copied first because a visit may change the set, and an insertion can reallocate
    // the entries under the loop.
    std::vector<std::uint32_t> ids;
    for (const CollEntry& entry : coll.entries)
        if (entry.live) ids.push_back(entry.key);
    for (std::uint32_t id : ids) visit(id, user);
}

// ---- Maps -----------------------------------------------------------------------------------
static void map_put(persistent_object* map, Collection& coll, std::uint32_t key,
                    std::uint32_t value) {
    const std::uint32_t hash = hash_int(key);
    const std::int64_t at = position_of(coll, key, hash);
    // A new key goes to the end, while a known key keeps its position and so its turn in the
    // walks; only its value changes.
    if (at < 0) {
        set_append(object_id(map), coll, key, value, hash);
        return;
    }
    CollEntry& entry = coll.entries[static_cast<std::size_t>(at)];
    // Storing the same value again changes nothing and so leaves no journal entry.
    if (entry.value == value) return;
    // The old value is recorded before it is overwritten, as the undo has only this entry to
    // restore it from.
    if (journal_active())
        journal_record(LOG_COLL_VALUE, object_id(map), static_cast<std::uint32_t>(at), entry.value);
    entry.value = value;
}

static std::uint8_t map_remove(persistent_object* map, Collection& coll, std::uint32_t key) {
    const std::int64_t at = position_of(coll, key, hash_int(key));
    if (at < 0) return 0;
    erase_at(object_id(map), coll, static_cast<std::uint32_t>(at));
    return 1;
}

// Int keys and values are kept as their bits.
persistent_object* intmap_create(persistent_object* owner) {
    return collection_create(intmap_class, owner);
}

// The casts keep all 32 bits, so -3 is stored as 0xFFFFFFFD and comes back as -3 in lookups and
// walks.
void intmap_insert(persistent_object* map, std::int32_t key, std::int32_t value) {
    map_put(map, kind_of(map, COLL_INTMAP, "int map"), static_cast<std::uint32_t>(key),
            static_cast<std::uint32_t>(value));
}

// An absent key answers 0, which cannot be told from a stored 0.
std::int32_t intmap_lookup(persistent_object* map, std::int32_t key) {
    const Collection& coll = kind_of(map, COLL_INTMAP, "int map");
    const auto bits = static_cast<std::uint32_t>(key);
    const std::int64_t at = position_of(coll, bits, hash_int(bits));
    return at < 0 ? 0 : static_cast<std::int32_t>(coll.entries[static_cast<std::size_t>(at)].value);
}

std::uint8_t intmap_remove(persistent_object* map, std::int32_t key) {
    return map_remove(map, kind_of(map, COLL_INTMAP, "int map"), static_cast<std::uint32_t>(key));
}

void intmap_for_each(persistent_object* map, intmap_visit_fn visit, void* user) {
    const Collection& coll = kind_of(map, COLL_INTMAP, "int map");
    // The pairs are copied out first, so a visit may insert or remove without disturbing the loop;
    // a value it changes is still shown as it was at the start.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const CollEntry& entry : coll.entries)
        if (entry.live) pairs.emplace_back(entry.key, entry.value);
    for (const auto& [key, value] : pairs)
        visit(static_cast<std::int32_t>(key), static_cast<std::int32_t>(value), user);
}

persistent_object* objmap_create(persistent_object* owner) {
    return collection_create(objmap_class, owner);
}

// Key and value are stored as object ids, so the key is matched by identity and not by content. A
// null value is let through, but the key must be live.
void objmap_insert(persistent_object* map, persistent_object* key, persistent_object* value) {
    Collection& coll = kind_of(map, COLL_OBJMAP, "object map");
    require_live(key, __FILE__, __LINE__);
    if (value != nullptr) require_live(value, __FILE__, __LINE__);
    map_put(map, coll, object_id(key), object_id(value));
}

persistent_object* objmap_lookup(persistent_object* map, persistent_object* key) {
    const Collection& coll = kind_of(map, COLL_OBJMAP, "object map");
    if (key == nullptr) return nullptr;
    const std::uint32_t id = object_id(key);
    const std::int64_t at = position_of(coll, id, hash_int(id));
    return at < 0 ? nullptr : object_at(coll.entries[static_cast<std::size_t>(at)].value);
}

std::uint8_t objmap_remove(persistent_object* map, persistent_object* key) {
    if (key == nullptr) return 0;
    return map_remove(map, kind_of(map, COLL_OBJMAP, "object map"), object_id(key));
}

void objmap_for_each(persistent_object* map, objmap_visit_fn visit, void* user) {
    const Collection& coll = kind_of(map, COLL_OBJMAP, "object map");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const CollEntry& entry : coll.entries)
        if (entry.live) pairs.emplace_back(entry.key, entry.value);
    // Ids are turned into objects just before each visit, not when the pairs are collected.
    for (const auto& [key, value] : pairs) visit(object_at(key), object_at(value), user);
}
