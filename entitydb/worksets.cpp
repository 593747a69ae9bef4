// Working sets: the store record with its three sets, each set a doubly linked list of members in
// insertion order beside an index of the members by tag (a custom set of the object store).
// Every record is a stored object; word numbers are in worksets.h.
#include "entitydb/worksets.h"

#include "entitydb/occurrence_identity.h"
#include "runtime/heap.h"
#include "runtime/journal.h"

namespace {
// The one piece of static state is an object id, not a pointer. Each routine finds the store again
// through store_record, and everything else (current number, sets, members, walk positions) lives
// in the stored records.
struct WorkingSetsState {
    std::uint32_t store = 0;  // object id of the working_set_store, 0 before it is made
};
}  // namespace
static constinit WorkingSetsState sets_state;

// ---- The index's callbacks: members keyed by their tag ---------------------------------------
static std::uint32_t member_tag(const persistent_object* member) {
    return object_words(member)[MEMBER_WORD_TAG];
}
// 0 means equal and 1 means different, with no ordering implied: the result serves matching only
// and cannot be used to sort.
static std::int32_t key_against_member(const void* key, persistent_object* member) {
    return *static_cast<const entity_tag*>(key) == member_tag(member) ? 0 : 1;
}
static std::int32_t member_against_member(persistent_object* a, persistent_object* b) {
    return member_tag(a) == member_tag(b) ? 0 : 1;
}
// Must give the same value as member_hash for the same tag, so both run hash_int on it. If only
// one were changed, a lookup by tag would search under a different hash from the one its member
// was filed under.
static std::uint32_t key_hash(const void* key) {
    return hash_int(*static_cast<const entity_tag*>(key));
}
static std::uint32_t member_hash(persistent_object* member) {
    return hash_int(member_tag(member));
}

// ---- Reaching the records ---------------------------------------------------------------------
static persistent_object* store_record() {
    persistent_object* store = object_at_checked(sets_state.store);
    // An id that now leads to an object of another class counts as no store, the same as an id
    // that leads to nothing.
    if (store == nullptr || store->class_id != working_set_store_class()) return nullptr;
    return store;
}

// For routines that cannot go on without a store. They use the result without a null test, so they
// depend on the report not coming back here. Routines that treat a missing store as empty call
// store_record instead.
static persistent_object* store_required() {
    persistent_object* store = store_record();
    if (store == nullptr)
        report_error_code(__FILE__, __LINE__, WORKING_SETS_MISSING,
                          "the working sets are used before they are made");
    return store;
}

static std::int32_t current_number(const persistent_object* store) {
    return static_cast<std::int32_t>(object_word(store, STORE_WORD_CURRENT));
}

// The record of the current set, null when it is not active (or there is no store).
static persistent_object* current_set() {
    const persistent_object* store = store_record();
    if (store == nullptr) return nullptr;
    // A set's number is also the number of the store word that refers to it, so sets 0 to 2 take
    // the words 0 to 2 and a null reference there means not active.
    return object_ref(store, current_number(store));
}

// The record of the current set for a routine that adds to it.
static persistent_object* current_set_required(const char* routine) {
    persistent_object* set = current_set();
    if (set == nullptr) {
        // current_set gives null both for a missing store and for a set not begun, so the store is
        // fetched again to tell which number to print; without a store the message says 0.
        const persistent_object* store = store_record();
        report_error(__FILE__, __LINE__, "%s: working set %d is not begun", routine,
                     store != nullptr ? current_number(store) : 0);
    }
    return set;
}

static persistent_object* member_in(persistent_object* set, entity_tag tag) {
    return objset_find(object_ref(set, SET_WORD_INDEX), &tag);
}

// The flags are one 32-bit word, and shifting by a negative count or by 32 or more is undefined in
// C++, so each shift by a caller's bit has to come after this check.
static void bit_check(std::int32_t bit) {
    if (bit < 0 || bit > 31)
        report_error_code(__FILE__, __LINE__, WORKING_SET_BAD_BIT,
                          "flag bit %d of a working-set member is outside 0 to 31", bit);
}

// set_next returns 0 to say the walk is over. A member with tag 0 would look like that end and cut
// set_each short.
static void tag_check(entity_tag tag) {
    if (tag == 0)
        report_error_code(__FILE__, __LINE__, WORKING_SET_NULL_TAG,
                          "tag 0 cannot be added to a working set");
}

// Set 1 takes occurrences only through set_member_add_proxy: refuses one here with bit 0.
static void occurrence_rule_check(entity_tag tag, std::int32_t bit) {
    const persistent_object* store = store_record();
    // Only the combination of set 1 and bit 0 is restricted. An occurrence added to set 1 with bit
    // 3, say, passes and becomes a member without bit 0.
    if (store == nullptr || current_number(store) != WORKING_SET_OCCURRENCES || bit != 0) return;
    if (is_proxy_handle(tag))
        report_error_code(__FILE__, __LINE__, WORKING_SET_OCCURRENCE,
                          "occurrence %u enters working set 1 only as an occurrence", tag);
}

// The bit is merged in and the others stay: flags 1 with bit 3 added become 1 | 8 = 9.
static void member_flag_set(persistent_object* member, std::int32_t bit) {
    object_word_set(member, MEMBER_WORD_FLAGS,
                    object_word(member, MEMBER_WORD_FLAGS) | (1u << bit));
}

// ---- The store and the sets -------------------------------------------------------------------
void working_sets_create() {
    if (store_record() != nullptr)
        report_error_code(__FILE__, __LINE__, WORKING_SETS_EXIST,
                          "the working sets are made already");
    // The id is overwritten at the end of this routine, so the journal is given the block while it
    // still holds the old value.
    journal_save_block(&sets_state.store, sizeof sets_state.store);
    working_sets_class_init();
    // These are the same four functions that set_begin hands to each index. Registering them here
    // puts it ahead of any index, since set_begin needs the store.
    named_callback_register("working_set_key_against_member", key_against_member);
    named_callback_register("working_set_member_against_member", member_against_member);
    named_callback_register("working_set_key_hash", key_hash);
    named_callback_register("working_set_member_hash", member_hash);
    persistent_object* store = object_create(working_set_store_class());
    object_make_root(store, nullptr);
    object_word_set(store, STORE_WORD_CURRENT, 0);
    sets_state.store = object_id(store);
}

persistent_object* working_sets_store() {
    return store_record();
}

// Selecting does not begin the set; the number may name one that is not active. The previous
// number is returned so that a caller can switch back: with set 0 current, set_select(2) returns
// 0, and set_select(0) restores it.
std::int32_t set_select(std::int32_t number) {
    persistent_object* store = store_required();
    if (number < 0 || number >= WORKING_SET_COUNT)
        report_error_code(__FILE__, __LINE__, WORKING_SET_BAD_NUMBER,
                          "working set %d does not exist (0 to 2)", number);
    const std::int32_t previous = current_number(store);
    object_word_set(store, STORE_WORD_CURRENT, static_cast<std::uint32_t>(number));
    return previous;
}

std::uint8_t set_is_active(std::int32_t number) {
    const persistent_object* store = store_record();
    // A number out of range answers 0 here, where set_select reports it. The test must precede
    // object_ref, since the number is used as a word number and other values would reach words
    // that are not sets.
    if (store == nullptr || number < 0 || number >= WORKING_SET_COUNT) return 0;
    return object_ref(store, number) != nullptr ? 1 : 0;
}

std::uint8_t set_current_active() {
    return current_set() != nullptr ? 1 : 0;
}

// Returns the store, not the new set. The set is reached afterwards through current_set.
persistent_object* set_begin() {
    persistent_object* store = store_required();
    const std::int32_t number = current_number(store);
    if (object_ref(store, number) != nullptr) {
        // Clearing comes before the report, so the set is already inactive when the error goes out
        // and a later set_begin on the same number can succeed.
        set_clear();
        report_error_code(__FILE__, __LINE__, WORKING_SET_ACTIVE,
                          "working set %d was begun while active; it is cleared", number);
    }
    persistent_object* set = object_create(working_set_class());
    persistent_object* index = objset_create_custom(store, key_against_member,
                                                    member_against_member, key_hash, member_hash,
                                                    /*initial_size=*/32);
    // The word takes the index's object id, which object_ref later turns back into the record.
    object_word_set(set, SET_WORD_INDEX, object_id(index));
    // This reference is what makes the set active, so it is written last, once the index is in
    // place.
    object_ref_set(store, number, set);
    return store;
}

// Set 1 stays selected afterwards; the earlier number is not kept. If set 1 is already active,
// set_begin clears it and reports.
void set_begin_1() {
    set_select(WORKING_SET_OCCURRENCES);
    set_begin();
}

// Clearing first avoids the report that set_begin makes for an active set, so this works whether
// or not the set was begun.
void set_restart() {
    if (set_current_active()) set_clear();
    set_begin();
}

void set_clear() {
    persistent_object* set = current_set();
    if (set == nullptr) report_error(__FILE__, __LINE__, "the current working set is not begun");
    persistent_object* store = store_record();
    for (persistent_object* member = object_ref(set, SET_WORD_FIRST); member != nullptr;) {
        // The link is read before the delete, because it lives in the member being deleted.
        persistent_object* next = object_ref(member, MEMBER_WORD_NEXT);
        object_delete(member);
        member = next;
    }
    object_delete(set);  // the index goes with the set that owns it
    // Marks the set inactive and keeps the store from referring to a deleted record. The current
    // number stays as it was, so set_begin would begin the same set again.
    object_ref_set(store, current_number(store), nullptr);
}

void sets_clear_all() {
    // Without this return, set_select would report the missing store; here having nothing to clear
    // is no error.
    if (store_record() == nullptr) return;
    for (std::int32_t number = 0; number < WORKING_SET_COUNT; ++number) {
        // set_clear works only on the current set, so each one is selected in turn. Inactive sets
        // are skipped because set_clear reports them.
        set_select(number);
        if (set_current_active()) set_clear();
    }
    // Set 0 is current afterwards, whichever was selected before the call.
    set_select(0);
}

// ---- Members ----------------------------------------------------------------------------------
persistent_object* set_member_obtain(entity_tag tag) {
    tag_check(tag);
    persistent_object* set = current_set_required("adding a member");
    // A tag already present gives back its existing member, with place, flags and user word
    // untouched, so the index holds one member per tag.
    if (persistent_object* member = member_in(set, tag)) return member;
    persistent_object* member = object_create(set_member_class());
    persistent_object* last = object_ref(set, SET_WORD_LAST);
    // Appends at the end. Adding 7 and then 9 to an empty set leaves first = 7 and last = 9, with
    // 7's next being 9 and 9's previous being 7.
    if (object_ref(set, SET_WORD_FIRST) == nullptr) {
        object_ref_set(set, SET_WORD_FIRST, member);
    } else {
        object_ref_set(member, MEMBER_WORD_PREVIOUS, last);
        object_ref_set(last, MEMBER_WORD_NEXT, member);
    }
    object_ref_set(set, SET_WORD_LAST, member);
    // The tag must be written before the insert, because member_hash and member_against_member
    // read it from the record.
    object_word_set(member, MEMBER_WORD_TAG, tag);
    objset_insert(object_ref(set, SET_WORD_INDEX), member);
    return member;
}

persistent_object* set_member_get_or_add(entity_tag tag) {
    return set_member_obtain(tag);
}

// Marks the member with bit 0, which set_member_get_or_add does not do. In set 1 an occurrence is
// refused on this path.
void set_member_add(entity_tag tag) {
    set_member_add_bit(tag, 0);
}

void set_member_add_bit(entity_tag tag, std::int32_t bit) {
    tag_check(tag);
    // Runs before the member is created, so a refused occurrence is not left behind in the set.
    occurrence_rule_check(tag, bit);
    set_member_bit_set(tag, bit);
}

// Adds the member when it is absent, then sets the bit. The bit is checked first so that a bad one
// adds nothing. The occurrence rule is not applied here; callers that need it check beforehand.
persistent_object* set_member_bit_set(entity_tag tag, std::int32_t bit) {
    bit_check(bit);
    persistent_object* member = set_member_obtain(tag);
    member_flag_set(member, bit);
    return member;
}

void set_member_add_proxy(entity_tag tag) {
    tag_check(tag);
    const persistent_object* store = store_required();
    if (current_number(store) != WORKING_SET_OCCURRENCES)
        report_error_code(__FILE__, __LINE__, WORKING_SET_NOT_SET_1,
                          "occurrences are added to working set 1, not to set %d",
                          current_number(store));
    if (!is_proxy_handle(tag))
        report_error_code(__FILE__, __LINE__, WORKING_SET_OCCURRENCE,
                          "tag %u is no occurrence and is added to working set 1 as one", tag);
    // Goes straight to set_member_bit_set, since set_member_add would refuse this very case: an
    // occurrence in set 1 with bit 0.
    set_member_bit_set(tag, 0);
}

// Unlike set_member_add_bit, this never adds a member: a tag not in the set, or no active set, is
// passed over without a report.
void set_member_bit_add(entity_tag tag, std::int32_t bit) {
    bit_check(bit);
    persistent_object* member = set_member_lookup(tag);
    if (member == nullptr) return;
    occurrence_rule_check(tag, bit);
    member_flag_set(member, bit);
}

void set_remove(entity_tag tag) {
    persistent_object* set = current_set();
    if (set == nullptr) return;
    persistent_object* member = member_in(set, tag);
    if (member == nullptr) return;
    // The index is updated while the member is still whole, as its hash is taken from the tag in
    // the record.
    if (!objset_remove(object_ref(set, SET_WORD_INDEX), member))
        report_error(__FILE__, __LINE__, "the index of the working set does not hold tag %u", tag);
    persistent_object* previous = object_ref(member, MEMBER_WORD_PREVIOUS);
    persistent_object* next = object_ref(member, MEMBER_WORD_NEXT);
    // Stepping the cursor back lets a walk survive the removal. With members 5, 7, 9 and the
    // cursor on 7, removing 7 puts it on 5 and set_next gives 9. Removing the first member makes
    // the cursor null, and set_next then takes the new first.
    if (object_ref(set, SET_WORD_CURSOR) == member) object_ref_set(set, SET_WORD_CURSOR, previous);
    // A missing neighbour means the member was at that end, so the set's own first or last word is
    // moved instead. Removing the only member leaves both null.
    if (previous != nullptr)
        object_ref_set(previous, MEMBER_WORD_NEXT, next);
    else
        object_ref_set(set, SET_WORD_FIRST, next);
    if (next != nullptr)
        object_ref_set(next, MEMBER_WORD_PREVIOUS, previous);
    else
        object_ref_set(set, SET_WORD_LAST, previous);
    object_delete(member);
}

persistent_object* set_member_lookup(entity_tag tag) {
    persistent_object* set = current_set();
    return set != nullptr ? member_in(set, tag) : nullptr;
}

std::uint8_t set_member_find(entity_tag tag) {
    return set_member_lookup(tag) != nullptr ? 1 : 0;
}

std::int32_t set_member_count() {
    persistent_object* set = current_set();
    // The count comes from the index, not from the list, so every change to membership has to
    // update both.
    return set != nullptr ? objset_count(object_ref(set, SET_WORD_INDEX)) : 0;
}

// Adds the tag if it is absent, but sets no flag bit for it. An existing member only has its user
// word replaced.
std::int32_t set_member_user_word_set(entity_tag tag, std::int32_t word) {
    persistent_object* member = set_member_get_or_add(tag);
    object_word_set(member, MEMBER_WORD_USER, static_cast<std::uint32_t>(word));
    return word;
}

std::int32_t set_member_user_word(entity_tag tag) {
    const persistent_object* member = set_member_lookup(tag);
    // 0 can mean a stored 0, a tag that is not a member or a set that is not active;
    // set_member_find tells the first from the other two. Negative words survive the trip through
    // the unsigned word, so -5 comes back as -5.
    return member != nullptr ? static_cast<std::int32_t>(object_word(member, MEMBER_WORD_USER)) : 0;
}

std::uint8_t set_member_flag_test(entity_tag tag, std::int32_t bit) {
    bit_check(bit);
    const persistent_object* member = set_member_lookup(tag);
    if (member == nullptr) return 0;
    // With flags 9, bit 3 gives 9 >> 3 = 1 and so 1, while bit 1 gives 9 >> 1 = 4, whose lowest
    // bit is 0.
    return (object_word(member, MEMBER_WORD_FLAGS) >> bit) & 1u;
}

std::uint8_t set_member_flag0_test(entity_tag tag) {
    return set_member_flag_test(tag, 0);
}

// ---- Walks ------------------------------------------------------------------------------------
void set_walk_start() {
    persistent_object* set = current_set();
    // A null cursor stands before the first member, so the next set_next returns the first tag.
    if (set != nullptr) object_ref_set(set, SET_WORD_CURSOR, nullptr);
}

// The cursor rests on the member last returned. At the end it becomes null again, so a further
// call starts over: members 7 and 9 give 7, 9, 0, 7. Each set record holds its own cursor, so
// selecting another set leaves this walk's position alone.
entity_tag set_next() {
    persistent_object* set = current_set();
    if (set == nullptr) return 0;
    const persistent_object* cursor = object_ref(set, SET_WORD_CURSOR);
    persistent_object* next =
        cursor != nullptr ? object_ref(cursor, MEMBER_WORD_NEXT) : object_ref(set, SET_WORD_FIRST);
    object_ref_set(set, SET_WORD_CURSOR, next);
    return next != nullptr ? member_tag(next) : 0;
}

entity_tag set_next_b() {
    return set_next();
}

std::int32_t set_each(set_each_fn routine) {
    set_walk_start();
    // The routine gets the address of a local copy, so writing to it changes no member. It may
    // remove the member it is given, and members it adds are appended and visited too. It must not
    // walk the same set or leave another set selected, because set_next uses the shared cursor of
    // whichever set is current.
    for (entity_tag tag = set_next(); tag != 0; tag = set_next()) routine(&tag);
    return 0;
}

void block_free(void* block) {
    mem_free(block);
}

void block_list_free(std::int32_t count, void** array) {
    // The blocks go first, as their addresses are held in the array. With a count of 0 only the
    // array is freed.
    for (std::int32_t at = 0; at < count; ++at) mem_free(array[at]);
    mem_free(array);
}

// ---- Every argument by address ----------------------------------------------------------------
persistent_object* set_begin_ba() {
    return set_begin();
}
void set_begin_1_ba() {
    set_begin_1();
}
void set_clear_ba() {
    set_clear();
}
void sets_clear_all_ba() {
    sets_clear_all();
}
void set_restart_ba() {
    set_restart();
}
// Here and in the other routines of this group the pointers are followed without a null test, so
// each must point to a valid value.
persistent_object* set_member_get_or_add_ba(const entity_tag* tag) {
    return set_member_get_or_add(*tag);
}
void set_remove_ba(const entity_tag* tag) {
    set_remove(*tag);
}
void set_member_add_bit_ba(const entity_tag* tag, const std::int32_t* bit) {
    set_member_add_bit(*tag, *bit);
}
void set_member_add_wrap(const entity_tag* tag) {
    set_member_add(*tag);
}
void set_walk_start_ba() {
    set_walk_start();
}
// The tag is delivered twice, through the pointer and as the result; both are 0 at the end of the
// walk.
entity_tag set_next_ba(entity_tag* tag_out) {
    *tag_out = set_next();
    return *tag_out;
}
std::int32_t set_member_find_ba(const entity_tag* tag) {
    return set_member_find(*tag) ? 1 : 0;
}
std::int32_t set_member_count_ba() {
    return set_member_count();
}
std::int32_t set_member_user_word_set_ba(const entity_tag* tag, const std::int32_t* word) {
    return set_member_user_word_set(*tag, *word);
}
void set_member_bit_add_ba(const entity_tag* tag, const std::int32_t* bit) {
    set_member_bit_add(*tag, *bit);
}
// The word is both stored and returned, and is 0 for a tag that is not in the set.
std::int32_t set_member_user_word_ba(const entity_tag* tag, std::int32_t* word_out) {
    *word_out = set_member_user_word(*tag);
    return *word_out;
}
std::int32_t set_member_flag_test_ba(const entity_tag* tag, const std::int32_t* bit) {
    return set_member_flag_test(*tag, *bit) ? 1 : 0;
}

// ---- Empty routines ---------------------------------------------------------------------------
void working_set_hook_a() {}
void working_set_hook_b() {}
void working_set_hook_c() {}
void working_set_hook_d() {}
std::int32_t working_set_hook_zero() {
    return 0;
}
// The first argument is ignored, and the three outputs are written unconditionally, so none of the
// pointers may be null.
void working_set_hook_zeros(std::int32_t, std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    *a = 0;
    *b = 0;
    *c = 0;
}
