// Model items of the session's models: their registration in the current model's chains (newest
// first), deletion only when registered (or only when not), numbered items with their values,
// companions and entity links, the groups of model nodes and the related-object sets of numbered
// items, and the old-format parameter records of the container layer, which follow the same rules
// in the second default store context.
#include <cstdint>
#include <cstring>

#include "app/app.h"
#include "app/nodes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

using objdb_inner::word_object;
using objdb_inner::word_object_set;

namespace {
// The names under which the callbacks of member and related sets are registered: a set read back
// from a model file binds its callbacks again by these names.
constexpr const char* RELATED_SET_KEY_COMPARE = "objdb_related_key_compare";
constexpr const char* RELATED_SET_MEMBER_COMPARE = "objdb_related_member_compare";
constexpr const char* RELATED_SET_MEMBER_HASH = "objdb_related_member_hash";
constexpr const char* RELATED_SET_KEY_HASH = "objdb_related_key_hash";
// The name under which the copy of related sets is kept with the copy handlers.
constexpr const char* RELATED_SET_COPY_HOOK = "objdb_related_set_copy";

// The unit factors of a value made from the kernel interface's error state, by its unit code
// 1 to 3: millimetres to metres, to inches, to feet.
constexpr double VALUE_UNIT_FACTORS[3] = {0.001, 1.0 / 25.4, 1.0 / 304.8};

// Decides which of the model's two chains an item enters and later leaves. model_item_link and
// model_item_delete both ask it, so the answer must stay the same for as long as the item is
// registered.
bool is_numbered(const persistent_object* item) {
    return class_is_a(item->class_id, numbered_item_class()) != 0;
}

// Takes an item out of a chain through words 4 and 5 whose head is the holder's chain word.
void chain_unlink(persistent_object* holder, std::int32_t chain_word, persistent_object* item) {
    // Both neighbours are read before anything is rewritten. With the chain A, B and A taken out,
    // next is B and previous is null: B loses its previous link and the holder's word moves on to
    // B. The item's own two links are left as they were, so they are stale afterwards.
    persistent_object* next = word_object(item, ITEM_NEXT);
    persistent_object* previous = word_object(item, ITEM_PREVIOUS);
    if (next != nullptr) word_object_set(next, ITEM_PREVIOUS, previous);
    // An item without a previous one is taken to be the head, so the holder's word is overwritten.
    // The holder and chain word passed in must therefore name the chain the item is really in.
    if (previous == nullptr)
        word_object_set(holder, chain_word, next);
    else
        word_object_set(previous, ITEM_NEXT, next);
}

// Puts an item at the front of the holder's chain.
void chain_push_front(persistent_object* holder, std::int32_t chain_word, persistent_object* item) {
    // The item's previous word is not written here. It must come in empty, because chain_unlink
    // recognises the head by that word being null.
    persistent_object* first = word_object(holder, chain_word);
    word_object_set(item, ITEM_NEXT, first);
    if (first != nullptr) word_object_set(first, ITEM_PREVIOUS, item);
    word_object_set(holder, chain_word, item);
}

// The member and related sets compare and hash their members by object id, so that their order
// and their hashes do not depend on where the store placed the objects.
std::int32_t related_key_compare(const void* key, persistent_object* member) {
    // The key is the address of a cell that holds the object pointer, not the object pointer
    // itself. Equality is that of the pointers; the id enters through the hashes alone. The result
    // is 0 for the same object and 1 for a different one, so it gives no ordering.
    return *static_cast<persistent_object* const*>(key) == member ? 0 : 1;
}
std::int32_t related_member_compare(persistent_object* a, persistent_object* b) {
    return a == b ? 0 : 1;
}
std::uint32_t related_member_hash(persistent_object* member) {
    // Hashing the id rather than the address keeps a stored hash usable after the objects have
    // been read back to other places in memory.
    return hash_int(object_id(member));
}
std::uint32_t related_key_hash(const void* key) {
    // Forwards to the member hash because a key and the member it stands for must land on the same
    // hash, or lookups by key would miss members that are present.
    return related_member_hash(*static_cast<persistent_object* const*>(key));
}

// The set of a word of a numbered item, made on first use.
persistent_object* set_of(persistent_object* item, std::int32_t word) {
    // A null word means that no set has been made yet. The new set is created with the item as its
    // owner and stored in the word, so later calls return the same set.
    persistent_object* set = word_object(item, word);
    if (set != nullptr) return set;
    set = related_set_create(item);
    word_object_set(item, word, set);
    return set;
}

// Removes the object from the set of the word; an emptied set is deleted and the word cleared.
void set_remove(persistent_object* item, std::int32_t word, persistent_object* object) {
    persistent_object* set = word_object(item, word);
    // Removing from a missing set does nothing, so callers need not test whether the item has one.
    if (set == nullptr) return;
    (void)objset_remove(set, object);
    if (objset_count(set) != 0) return;
    // The word is cleared before the set is deleted, so that the item at no point refers to a
    // deleted set. The next insertion makes a new set through set_of.
    object_word_set(item, word, 0);
    object_delete(set);
}

// Count or members of a set (count 0 and no array for none).
void set_members(persistent_object* set, std::int32_t* count_out, persistent_object*** array_out) {
    *count_out = 0;
    // Both outputs are reset first, so a missing set gives count 0 and a null array. Passing no
    // array_out asks for the count alone and builds no array; an array that is built belongs to
    // the caller, who releases it with mem_free.
    if (array_out != nullptr) *array_out = nullptr;
    if (set == nullptr) return;
    if (array_out != nullptr)
        objset_to_array(set, count_out, array_out);
    else
        *count_out = objset_count(set);
}

// The registration rules that model items and old parameter records share, each with its own
// codes, store context and test of being registered.
struct Registration {
    // Reported for an object that fails the validity test, and also for a registered one that
    // lives in another store context than these rules expect.
    message_code not_valid;
    // Serves both directions: deleting an unregistered object through the registered path, and
    // deleting a registered one through the unregistered path.
    message_code not_registered;
    std::int32_t context;  // default store context 0 or 1
    bool (*is_owned)(const persistent_object* object);
};
constexpr Registration ITEM_RULES = {OBJECT_NOT_VALID, OBJECT_NOT_REGISTERED, 0,
                                     model_item_is_owned};
constexpr Registration OLD_PARAMETER_RULES = {OLD_PARAMETER_NOT_VALID, OLD_PARAMETER_NOT_REGISTERED,
                                              1, old_parameter_record_is_owned};

void valid_check(const Registration& rules, const persistent_object* object) {
    // The message carries the address and not the id, since the id would have to be read from an
    // object that has just failed the validity test.
    if (object_is_valid(object) == 0)
        report_error_code(__FILE__, __LINE__, rules.not_valid, "object %p",
                          static_cast<const void*>(object));
}

// Before a registered object is deleted; nothing is written before these pass (a dangling object
// must not be written to, not even by the barrier).
void registered_check(const Registration& rules, const persistent_object* object) {
    // Validity comes first because the two tests after it read the object. The callers go straight
    // on to unlink and delete, so they rely on a failed check not returning to them.
    valid_check(rules, object);
    if (!rules.is_owned(object))
        report_error_code(__FILE__, __LINE__, rules.not_registered, "object %u", object_id(object));
    // Registered is not enough: the object must also belong to the default store context of its
    // rules, which is number 0 for model items and number 1 for old parameter records.
    if (object_context_get(object) != default_store_context(rules.context))
        report_error_code(__FILE__, __LINE__, rules.not_valid, "object %u of store context %u",
                          object_id(object), object_context_get(object));
}

void unregistered_delete(const Registration& rules, persistent_object* object) {
    valid_check(rules, object);
    // Object deletion here does no unlinking, so a registered object is refused: its neighbours or
    // the chain head would go on pointing at it.
    if (rules.is_owned(object))
        report_error_code(__FILE__, __LINE__, rules.not_registered, "object %u is registered",
                          object_id(object));
    object_delete(object);
}

// The most steps a walk over stored group links may take: more than there are live objects
// means the links form a cycle.
std::int64_t walk_step_limit() {
    std::int64_t created = 0, deleted = 0;
    // The null class asks for the totals over all classes. With 10 objects created and 3 deleted
    // the limit is 7: the walks count down and report on the eighth step, which a chain without a
    // cycle cannot reach.
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted;
}
}  // namespace

// ---- Model items --------------------------------------------------------------------------------

persistent_object* model_item_create(class_id cls) {
    // The class is checked before the object is created, so that a wrong class leaves no stray
    // object behind.
    if (class_is_a(cls, model_item_class()) == 0)
        report_error_code(__FILE__, __LINE__, OBJECT_WRONG_CLASS, "class %s is no model item",
                          class_name(cls));
    persistent_object* item = object_create_current(cls);
    model_item_link(item);
    return item;
}

void model_item_link(persistent_object* item) {
    // Linking twice would overwrite the item's next link and put it at the head of a chain it may
    // already be part of, so an item that counts as registered is refused.
    if (model_item_is_owned(item))
        report_error_code(__FILE__, __LINE__, OBJECT_NOT_VALID, "item %u is registered already",
                          object_id(item));
    persistent_object* model = session_current_model_get();
    if (model == nullptr)
        report_error(__FILE__, __LINE__, "item %u: no model is current", object_id(item));
    object_owner_set(item, model);
    // The current model is both owner and chain holder. Deletion later finds the chain through the
    // owner, so these two steps belong together.
    chain_push_front(model, is_numbered(item) ? MODEL_RECORD_NUMBERED : MODEL_RECORD_ITEMS, item);
}

bool model_item_is_owned(const persistent_object* item) {
    // The tests run in order and the first that applies decides: the flag alone is enough, then
    // classes derived from the owned base go by word 2 and their owner is not looked at, and the
    // remaining classes need a model record as owner. An owner of another class does not count as
    // registration.
    if ((item->flags & OBJECT_FLAG_REGISTERED) != 0) return true;
    if (class_is_a(item->class_id, owned_base_class()) != 0) return object_words(item)[2] != 0;
    // An item counts as registered while a model record owns it.
    const persistent_object* owner = object_owner(item);
    return owner != nullptr && class_is_a(owner->class_id, model_record_class()) != 0;
}

void model_item_delete(persistent_object** cell) {
    persistent_object* item = *cell;
    registered_check(ITEM_RULES, item);
    object_barrier(item);
    // The chain holder is taken from the item's owner and not from the session, because the item
    // may belong to a model that is not the current one.
    persistent_object* model = object_model_get(item);
    chain_unlink(model, is_numbered(item) ? MODEL_RECORD_NUMBERED : MODEL_RECORD_ITEMS, item);
    // The handle is taken while the item still exists, and the attachments and entity nodes are
    // dealt with through it. Both calls must therefore come before the deletion.
    const std::uint32_t handle = object_to_handle(item);
    attachments_for_each(handle, 1);
    entity_nodes_remove(handle, 0);
    object_delete(item);
    *cell = nullptr;
}

void model_item_delete_unregistered(persistent_object* item) {
    unregistered_delete(ITEM_RULES, item);
}

persistent_object* object_model_get(const persistent_object* item) {
    return item == nullptr ? nullptr : object_owner(item);
}

// Walks from the first item to the end and joins the second chain there, which then keeps its own
// following items. Both arguments must be non-null, and second must be the head of its chain,
// since its previous link is overwritten. The cost grows with the length of the first chain.
void chain_append(persistent_object* first, persistent_object* second) {
    persistent_object* last = first;
    for (std::int64_t steps = walk_step_limit(); word_object(last, ITEM_NEXT) != nullptr;) {
        if (--steps < 0)
            report_error(__FILE__, __LINE__, "item chain of %u has a cycle", object_id(first));
        last = word_object(last, ITEM_NEXT);
    }
    word_object_set(last, ITEM_NEXT, second);
    word_object_set(second, ITEM_PREVIOUS, last);
}

// ---- Numbered items -----------------------------------------------------------------------------

persistent_object* numbered_item_create_valued() {
    persistent_object* item = model_item_create(numbered_item_class());
    std::int32_t unit = 0;
    double value = 0.0;
    get_error_state_values(&unit, &value);
    // A unit code outside 1 to 3 leaves the value unscaled. Code 2 with the value 50.8 gives 50.8
    // / 25.4 = 2.
    if (unit >= 1 && unit <= 3) value *= VALUE_UNIT_FACTORS[unit - 1];
    std::uint32_t halves[2];
    static_assert(sizeof halves == sizeof value);
    // The double is kept as two raw 32-bit words, copied bytewise to avoid any conversion. On a
    // little-endian machine 1.0 gives halves[0] = 0 and halves[1] = 0x3FF00000, which matches the
    // low and high word that numbered_item_value_set takes.
    std::memcpy(halves, &value, sizeof value);
    numbered_item_value_set(item, halves[0], halves[1]);
    // The companion is a model item of its own, registered in the current model like the numbered
    // item. Its words 7 to 10 are zeroed before the item is made to refer to it.
    persistent_object* companion = model_item_create(value_item_class());
    for (std::int32_t word = 7; word <= 10; ++word) object_word_set(companion, word, 0);
    numbered_item_companion_set(item, companion);
    return item;
}

void numbered_item_delete(persistent_object** cell) {
    persistent_object* item = *cell;
    persistent_object* model = session_current_model_get();
    // The model must not keep naming an item that is about to go. This is a comparison of
    // pointers, so it is done before the item's validity is known.
    if (model != nullptr && word_object(model, MODEL_RECORD_CURRENT_OBJECT) == item)
        object_word_set(model, MODEL_RECORD_CURRENT_OBJECT, 0);
    // The item's words are read here, ahead of the checks in model_item_delete, so validity is
    // asked first. An item that fails simply skips this block and is then reported by
    // model_item_delete.
    if (object_is_valid(item) != 0 && is_numbered(item)) {
        const std::uint32_t entity = object_word(item, NUMBERED_ITEM_ENTITY);
        const auto number = static_cast<std::int32_t>(object_word(item, NUMBERED_NUMBER));
        // The entity is passed on when the item has both an entity and a number and that number is
        // not in the global set. The words are gathered now because they are gone once the item is
        // deleted.
        if (entity != 0 && number != 0 && node_in_global_set(number) == 0) set_member_add(entity);
    }
    model_item_delete(cell);
}

persistent_object* model_numbered_item_lookup(persistent_object* model, std::int32_t number) {
    // The walk follows the chain from its head, so if a number occurs twice the item nearer the
    // front wins, normally the one registered later. Number 0 is not treated specially and matches
    // an item that has no number.
    for (persistent_object* item = word_object(model, MODEL_RECORD_NUMBERED); item != nullptr;
         item = word_object(item, ITEM_NEXT))
        if (static_cast<std::int32_t>(object_word(item, NUMBERED_NUMBER)) == number) return item;
    return nullptr;
}

// The current model first, then every other model of the session's chain.
template <typename Match>
static persistent_object* numbered_item_search(Match&& match) {
    // Before the services start there is no model, so no numbered item.
    if (session_record_get() == nullptr) return nullptr;
    persistent_object* current = session_current_model_get();
    // If several models hold a match, the current model's wins, and after it that of the first
    // model met on the chain. The loop below skips the current model so that it is not searched
    // twice.
    if (current != nullptr)
        if (persistent_object* found = match(current)) return found;
    for (persistent_object* model = word_object(session_record_get(), SESSION_NEWEST_MODEL);
         model != nullptr; model = word_object(model, MODEL_RECORD_NEXT))
        if (model != current)
            if (persistent_object* found = match(model)) return found;
    return nullptr;
}

void model_find_numbered_item(std::int32_t number, persistent_object** out) {
    *out = numbered_item_search(
        [number](persistent_object* model) { return model_numbered_item_lookup(model, number); });
}

void model_find_numbered_item_by_entity(std::uint32_t entity, persistent_object** out) {
    *out = numbered_item_search([entity](persistent_object* model) -> persistent_object* {
        // Entity 0 is compared like any other handle, so asking for it finds the first item
        // without an entity.
        for (persistent_object* item = word_object(model, MODEL_RECORD_NUMBERED); item != nullptr;
             item = word_object(item, ITEM_NEXT))
            if (object_word(item, NUMBERED_ITEM_ENTITY) == entity) return item;
        return nullptr;
    });
}

void numbered_item_value_get(const persistent_object* item, std::uint32_t* two_words_out) {
    two_words_out[0] = object_word(item, NUMBERED_VALUE);
    two_words_out[1] = object_word(item, NUMBERED_VALUE + 1);
}

void object_words78_get(const persistent_object* object, std::uint32_t buffer[2]) {
    // The buffer is zeroed first, so a null object reads as the value 0.0 instead of leaving the
    // caller's words unset.
    buffer[0] = buffer[1] = 0;
    if (object != nullptr) numbered_item_value_get(object, buffer);
}

void numbered_item_value_set(persistent_object* item, std::uint32_t low_word,
                             std::uint32_t high_word) {
    // The container of the item's entity learns of the change before the value changes.
    if (const std::uint32_t entity = object_word(item, NUMBERED_ENTITY))
        if (const std::uint32_t container = handle_container(entity))
            container_mark_modified(container);
    object_word_set(item, NUMBERED_VALUE + 1, high_word);
    object_word_set(item, NUMBERED_VALUE, low_word);
}

void numbered_item_value_set_by_number(const std::int32_t* number, const double* value) {
    persistent_object* item = nullptr;
    model_find_numbered_item(*number, &item);
    // A number that no model holds is ignored without a report, so the caller does not learn that
    // nothing was stored.
    if (item == nullptr) return;
    std::uint32_t halves[2];
    std::memcpy(halves, value, sizeof halves);
    numbered_item_value_set(item, halves[0], halves[1]);
}

persistent_object* numbered_item_companion_get(const persistent_object* item) {
    return word_object(item, NUMBERED_COMPANION);
}
void numbered_item_companion_set(persistent_object* item, persistent_object* companion) {
    word_object_set(item, NUMBERED_COMPANION, companion);
}
std::int32_t object_get_link13(const persistent_object* item) {
    return static_cast<std::int32_t>(object_word(item, NUMBERED_NUMBER));
}
void object_set_link13(persistent_object* item, std::int32_t tag) {
    object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(tag));
}
std::uint32_t object_set_link12(persistent_object* item, std::uint32_t handle) {
    object_word_set(item, NUMBERED_ITEM_ENTITY, handle);
    return handle;
}

std::int32_t object_link12_resolve(const persistent_object* item, std::uint32_t* handle_out) {
    *handle_out = object_word(item, NUMBERED_ITEM_ENTITY);
    // The handle is written out in both cases, but an item without a number gets status 0 whatever
    // its entity's status is.
    return object_word(item, NUMBERED_NUMBER) == 0 ? 0 : entity_status_bit2(*handle_out);
}

// ---- Member and related sets --------------------------------------------------------------------

void related_set_callbacks_register() {
    // Has to run before the first related set is created, since related_set_create reports any of
    // the four names it cannot find.
    named_callback_register(RELATED_SET_KEY_COMPARE, related_key_compare);
    named_callback_register(RELATED_SET_MEMBER_COMPARE, related_member_compare);
    named_callback_register(RELATED_SET_MEMBER_HASH, related_member_hash);
    named_callback_register(RELATED_SET_KEY_HASH, related_key_hash);
}

persistent_object* related_set_create(persistent_object* owner) {
    const auto lookup = [](const char* name) {
        // The callbacks are fetched by name instead of being passed directly, so a new set gets
        // the same routines as one read back from a file under these names.
        const store_routine routine = named_callback_lookup(name);
        if (routine == nullptr)
            report_error_code(__FILE__, __LINE__, STORE_NO_CALLBACK, "%s is not registered", name);
        return routine;
    };
    // The registry hands back one general routine type. Each cast must restore the type the
    // function was registered with, so the names and the cast types have to stay paired.
    return objset_create_custom(
        owner, reinterpret_cast<objset_key_compare_fn>(lookup(RELATED_SET_KEY_COMPARE)),
        reinterpret_cast<objset_member_compare_fn>(lookup(RELATED_SET_MEMBER_COMPARE)),
        reinterpret_cast<objset_key_hash_fn>(lookup(RELATED_SET_KEY_HASH)),
        reinterpret_cast<objset_member_hash_fn>(lookup(RELATED_SET_MEMBER_HASH)),
        /*initial_size=*/0);
}

// ---- Groups -------------------------------------------------------------------------------------

void object_group_add(persistent_object* owner, persistent_object* node) {
    (void)objset_insert(set_of(owner, NUMBERED_MEMBER_SET), node);
    // Membership is kept in two places, the owner's set and the node's owner word. A former group
    // is not looked at here, so a node that moves has to be taken out of its old group first.
    word_object_set(node, NODE_GROUP_OWNER, owner);
}

void object_group_remove(persistent_object* owner, persistent_object* node) {
    // Undoes both halves of object_group_add. The owner must be the node's actual group, because
    // the node's word is cleared without being compared with it. Taking out the last member also
    // deletes the set.
    object_word_set(node, NODE_GROUP_OWNER, 0);
    set_remove(owner, NUMBERED_MEMBER_SET, node);
}

void object_group_members(persistent_object* item, std::int32_t* count_out,
                          persistent_object*** array_out) {
    persistent_object* set = word_object(item, NUMBERED_MEMBER_SET);
    // Asking for the array demands a member set, while asking for the count alone accepts an item
    // without one and gives 0. Callers that are unsure can therefore ask for the count first.
    if (set == nullptr && array_out != nullptr)
        report_error(__FILE__, __LINE__, "item %u has no member set", object_id(item));
    set_members(set, count_out, array_out);
}

void object_group_owner_get(persistent_object* node, persistent_object** out) {
    *out = word_object(node, NODE_GROUP_OWNER);
    // A node that is no longer live may have no group and then gives null; for a live one the
    // missing owner is an error. Callers still have to handle null.
    if (*out == nullptr && node_is_live(node) != 0)
        report_error(__FILE__, __LINE__, "node %u has no group", object_id(node));
}

void object_group_first_in_order(persistent_object* item, persistent_object** out) {
    *out = nullptr;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    set_members(word_object(item, NUMBERED_MEMBER_SET), &count, &members);
    for (std::int32_t at = 0; at < count; ++at) {
        // Members whose order key has not been set have no place in the order and are passed over.
        // If that leaves none, or the item has no set, the result stays null.
        if (static_cast<std::int32_t>(object_word(members[at], NODE_ORDER_KEY)) ==
            NODE_ORDER_KEY_UNSET)
            continue;
        // A member replaces the best so far when it compares strictly before it, so on a tie the
        // one met first in the array stays.
        if (*out == nullptr || node_order_compare(members[at], *out) == -1) *out = members[at];
    }
    mem_free(members);
}

// A nested head node (not of the chain type) climbs to its parent, which stands for it in the
// groups above.
static persistent_object* head_or_parent(persistent_object* head) {
    if (!object_has_link19_not_t8(head)) return head;
    persistent_object* parent = node_parent_get(head);
    return parent != nullptr ? parent : head;
}

void object_group_owner_follow(persistent_object* node, persistent_object** out) {
    // Each round goes from a node to its group and from there to the head node of that group,
    // which is itself a node in a group further out. If n lies in G1, and G1 is headed by a node
    // in G2, which has no head, the result is G2. The last group found stays in the output when
    // the climb ends.
    for (std::int64_t steps = walk_step_limit();;) {
        object_group_owner_get(node, out);
        persistent_object* head = nullptr;
        if (*out != nullptr) object_find_related_of_kind(*out, &head);
        if (head == nullptr) return;
        if (--steps < 0)
            report_error(__FILE__, __LINE__, "the groups above node %u form a cycle",
                         object_id(node));
        node = head_or_parent(head);
    }
}

void object_group_outermost(persistent_object* item, persistent_object* limit,
                            persistent_object** out) {
    *out = item;
    for (std::int64_t steps = walk_step_limit();;) {
        persistent_object* head = nullptr;
        object_find_related_of_kind(*out, &head);
        if (head == nullptr) return;
        // The climb stops below a head that comes after the limit in the order. With a limit of
        // key 5, a head of key 7 ends it and the group reached so far is the result, while a head
        // of key 5 lets it go on. Without a limit it runs to the outermost group.
        if (limit != nullptr && static_cast<std::int32_t>(object_word(limit, NODE_ORDER_KEY)) <
                                    static_cast<std::int32_t>(object_word(head, NODE_ORDER_KEY)))
            return;
        if (--steps < 0)
            report_error(__FILE__, __LINE__, "the groups around item %u form a cycle",
                         object_id(item));
        persistent_object* owner = nullptr;
        object_group_owner_get(head_or_parent(head), &owner);
        // The output is replaced once a further group is known, so a head without one leaves the
        // last good group as the result.
        if (owner == nullptr) return;
        *out = owner;
    }
}

void object_group_merge_into(persistent_object* target, persistent_object** source_cell) {
    persistent_object* source = *source_cell;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    // The members are copied to an array first, because the set they are read from is deleted
    // before they are moved. The target must be another item than the source, which does not
    // survive the call.
    set_members(word_object(source, NUMBERED_MEMBER_SET), &count, &members);
    if (persistent_object* set = word_object(source, NUMBERED_MEMBER_SET)) {
        object_word_set(source, NUMBERED_MEMBER_SET, 0);
        object_delete(set);
    }
    // Goes through the full deletion of a numbered item, so the source must be registered. The
    // caller's cell is null afterwards.
    numbered_item_delete(source_cell);
    for (std::int32_t at = 0; at < count; ++at) {
        // The owner word still names the deleted source at this point. It is cleared before
        // object_group_add writes the new owner, so that the old reference is not used again.
        object_word_set(members[at], NODE_GROUP_OWNER, 0);
        object_group_add(target, members[at]);
    }
    mem_free(members);
}

void object_group_number_outermost(persistent_object* node, persistent_object* limit,
                                   std::int32_t* number_out) {
    persistent_object* owner = nullptr;
    object_group_owner_get(node, &owner);
    persistent_object* outermost = nullptr;
    // A node without a group gives number 0, the same result as a group that has not been given a
    // number.
    if (owner != nullptr) object_group_outermost(owner, limit, &outermost);
    *number_out = outermost != nullptr ? object_get_link13(outermost) : 0;
}

// Walks the groups below an item: every member into the found set (members), or every group that
// a head member heads (groups); each group is entered once and the start's own group not again.
static void group_collect(persistent_object* item, persistent_object* start,
                          persistent_object* found, persistent_object* entered, bool groups) {
    // The insertion tests and marks in one call: it returns non-null if the item was there
    // already. This ends the recursion when groups contain each other.
    if (objset_insert(entered, item) != nullptr) return;  // entered before
    persistent_object* set = word_object(item, NUMBERED_MEMBER_SET);
    if (set == nullptr) return;
    for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
         member = objset_next_after(set, member)) {
        // The head members are collected too, before their groups are entered. If G holds a and h,
        // and h heads H with the member b, the members found are a, h and b, and the groups found
        // are H alone.
        if (!groups) (void)objset_insert(found, member);
        if (node_type_is_t4(member) == 0) continue;
        persistent_object* inner = nullptr;
        node_definition_group_get(member, &inner);
        // A head that leads back to the start is skipped before the insertion, so the start does
        // not appear among its own subgroups.
        if (inner == nullptr || inner == start) continue;
        // The group is recorded before it is entered, so one without a member set is found as
        // well.
        if (groups) (void)objset_insert(found, inner);
        group_collect(inner, start, found, entered, groups);
    }
}

static void group_collect_into(persistent_object* item, std::int32_t* count_out,
                               persistent_object*** array_out, bool groups) {
    // Both sets are scratch, created without an owner and deleted at the end. The array is built
    // before that and holds the objects themselves, so it outlives the set it came from.
    persistent_object* found = objset_create(nullptr);
    persistent_object* entered = objset_create(nullptr);
    group_collect(item, item, found, entered, groups);
    set_members(found, count_out, array_out);
    object_delete(entered);
    object_delete(found);
}

void object_collect_related(persistent_object* item, std::int32_t* count_out,
                            persistent_object*** array_out) {
    group_collect_into(item, count_out, array_out, /*groups=*/false);
}

void object_collect_subgroups(persistent_object* item, std::int32_t* count_out,
                              persistent_object*** array_out) {
    group_collect_into(item, count_out, array_out, /*groups=*/true);
}

void node_definition_group_get(const persistent_object* node, persistent_object** out) {
    // A node without a definition record gives null here, whereas the setter below reports it,
    // having nowhere to store the group.
    const persistent_object* definition = word_object(node, NODE_DEFINITION);
    *out = definition != nullptr ? word_object(definition, DEFINITION_GROUP) : nullptr;
}

void node_definition_group_get_wrap(const persistent_object* node, persistent_object** out) {
    node_definition_group_get(node, out);
}

void node_definition_group_set(persistent_object* node, persistent_object* item) {
    persistent_object* definition = word_object(node, NODE_DEFINITION);
    if (definition == nullptr)
        report_error(__FILE__, __LINE__, "node %u has no definition record", object_id(node));
    word_object_set(definition, DEFINITION_GROUP, item);
}

void model_first_headless_item(persistent_object* model, persistent_object** out) {
    *out = nullptr;
    // First means first in the chain. The output stays null when each numbered item has a head.
    for (persistent_object* item = word_object(model, MODEL_RECORD_NUMBERED); item != nullptr;
         item = word_object(item, ITEM_NEXT))
        if (!object_has_related_of_kind(item)) {
            *out = item;
            return;
        }
}

// ---- Related objects ----------------------------------------------------------------------------

void object_find_related_of_kind(persistent_object* item, persistent_object** out) {
    *out = nullptr;
    persistent_object* set = word_object(item, NUMBERED_RELATED_SET);
    if (set == nullptr) return;
    // Stops at the first head in the set's own order. Callers treat that one as the head of the
    // group, so which one is found would depend on the set if there were several.
    for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
         member = objset_next_after(set, member))
        if (node_type_is_t4(member) != 0) {
            *out = member;
            return;
        }
}

bool object_has_related_of_kind(persistent_object* item) {
    persistent_object* head = nullptr;
    object_find_related_of_kind(item, &head);
    return head != nullptr;
}

void object_related_add(persistent_object* item, persistent_object* object) {
    persistent_object* head = nullptr;
    object_find_related_of_kind(item, &head);
    (void)objset_insert(set_of(item, NUMBERED_RELATED_SET), object);
}

// Puts the object into the item's related set, making the set if needed. Nothing is handed back.
void object_dictionary_get(persistent_object* item, persistent_object* object) {
    (void)objset_insert(set_of(item, NUMBERED_RELATED_SET), object);
}

void object_related_remove(persistent_object* item, persistent_object* object) {
    set_remove(item, NUMBERED_RELATED_SET, object);
}

void object_related_remove_wrap(persistent_object* item, persistent_object* object) {
    object_related_remove(item, object);
}

void object_related_list(persistent_object* item, std::int32_t* count_out,
                         persistent_object*** array_out) {
    // A null item is accepted and reads like an item without related objects: count 0 and no
    // array.
    set_members(item != nullptr ? word_object(item, NUMBERED_RELATED_SET) : nullptr, count_out,
                array_out);
}

void related_set_copy_hook(persistent_object* source, persistent_object* copy,
                           persistent_object* copy_map) {
    // The store runs the hook on every copied object; only a numbered item's word keeps a set.
    if (!is_numbered(source) || !is_numbered(copy)) return;
    persistent_object* set = word_object(source, NUMBERED_RELATED_SET);
    if (set == nullptr) return;
    persistent_object* copied = related_set_create(copy);
    // Members are translated through the copy map, so the new set refers to the copies. A member
    // without an entry was not copied along and is dropped, which can leave the new set empty.
    for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
         member = objset_next_after(set, member))
        if (persistent_object* image = objmap_lookup(copy_map, member))
            (void)objset_insert(copied, image);
    // A set that the copy holds already (the store's copy of the source's own) gives way.
    persistent_object* held = word_object(copy, NUMBERED_RELATED_SET);
    // The old set is read out first and deleted last, so the copy's word refers to a live set
    // throughout.
    word_object_set(copy, NUMBERED_RELATED_SET, copied);
    if (held != nullptr) object_delete(held);
}

void related_set_copy_hook_register() {
    handler_register_b(RELATED_SET_COPY_HOOK, related_set_copy_hook);
}

// ---- Reads over a model -------------------------------------------------------------------------

void model_items_touch(persistent_object* model) {
    // The numbered items come from the session's current model, while the nodes at the end come
    // from the model passed in. With no current model the first loop is skipped.
    persistent_object* current = session_current_model_get();
    for (persistent_object* item = current != nullptr ? word_object(current, MODEL_RECORD_NUMBERED)
                                                      : nullptr;
         item != nullptr; item = word_object(item, ITEM_NEXT)) {
        const std::int32_t number = object_get_link13(item);
        const std::uint32_t entity = object_word(item, NUMBERED_ITEM_ENTITY);
        persistent_object* members = word_object(item, NUMBERED_MEMBER_SET);
        // Items with a member set have each member asked whether it is live; the others have their
        // entity's properties read by number instead.
        if (members != nullptr)
            for (persistent_object* member = objset_next_after(members, nullptr); member != nullptr;
                 member = objset_next_after(members, member))
                (void)node_is_live(member);
        else
            entity_properties_read_by_number(number);
        persistent_object* head = nullptr;
        object_find_related_of_kind(item, &head);
        if (head != nullptr) {
            persistent_object* group = nullptr;
            node_definition_group_get(head, &group);
        }
        // The tests go from cheap to specific: a zero handle and a dead one are sifted out before
        // the status is asked, and type and subtype are read after all three pass. The results are
        // discarded.
        if (entity != 0 && handle_is_live(entity) != 0 && entity_status_bit2(entity) == 0) {
            (void)entity_type(entity);
            (void)entity_subtype(entity);
            if (number != 0) (void)object_word(handle_to_object(entity), 0);
        }
    }
    for (persistent_object* node = word_object(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = word_object(node, MODEL_NODE_NEXT))
        (void)node_is_live(node);
}

void model_numbered_bodies_count(persistent_object* model, std::int32_t* sheets_out,
                                 std::int32_t* others_out) {
    *sheets_out = *others_out = 0;
    for (persistent_object* item = word_object(model, MODEL_RECORD_NUMBERED); item != nullptr;
         item = word_object(item, ITEM_NEXT)) {
        const std::int32_t number = object_get_link13(item);
        // An item without a number has no body to ask the kernel interface about, and one with a
        // head is left out of both counts.
        if (number == 0 || object_has_related_of_kind(item)) continue;
        std::int32_t type = 0;
        kernel_body_type_checked(number, &type);
        // Sheets go to the first counter and any other body type to the second, so the two add up
        // to the number of items that were not skipped.
        ++*(type == KERNEL_SHEET ? sheets_out : others_out);
    }
}

// ---- Old-format parameter records ---------------------------------------------------------------

persistent_object* old_parameter_record_create(class_id cls) {
    if (class_is_a(cls, old_parameter_record_class()) == 0)
        report_error_code(__FILE__, __LINE__, OLD_PARAMETER_WRONG_CLASS,
                          "class %s is no old parameter record", class_name(cls));
    // Unlike model_item_create, this does not register the record. The caller follows with
    // old_parameter_record_link, or drops the record through
    // old_parameter_record_delete_unregistered.
    return object_create_second_context(cls);
}

bool old_parameter_record_is_owned(const persistent_object* record) {
    // Any owner counts here, whatever its class, while a model item that goes by its owner needs a
    // model record.
    return (record->flags & OBJECT_FLAG_REGISTERED) != 0 || object_owner(record) != nullptr;
}

persistent_object* old_parameter_record_owner_get(const persistent_object* record) {
    return object_owner(record);
}

void old_parameter_record_link(persistent_object* record) {
    if (old_parameter_record_is_owned(record))
        report_error_code(__FILE__, __LINE__, OLD_PARAMETER_NOT_VALID,
                          "record %u is registered already", object_id(record));
    // The current container record plays the part that the current model has for model items. It
    // is checked before the owner is written, so a failure leaves the record unregistered.
    persistent_object* container = container_registry_current_record();
    if (container == nullptr)
        report_error(__FILE__, __LINE__, "record %u: no container record is current",
                     object_id(record));
    object_owner_set(record, container);
    chain_push_front(container, CONTAINER_RECORD_OLD_PARAMETERS, record);
}

void old_parameter_record_delete(persistent_object** cell) {
    persistent_object* record = *cell;
    registered_check(OLD_PARAMETER_RULES, record);
    // The chain is found through the record's owner, which need not be the container that is
    // current now. The handle for the entity nodes is likewise taken before the record is deleted.
    chain_unlink(old_parameter_record_owner_get(record), CONTAINER_RECORD_OLD_PARAMETERS, record);
    entity_nodes_remove(object_to_handle(record), 0);
    object_delete(record);
    *cell = nullptr;
}

void old_parameter_record_delete_unregistered(persistent_object* record) {
    // Meant for a record that was created but not linked; a linked one is reported, because its
    // chain would be left pointing at it.
    unregistered_delete(OLD_PARAMETER_RULES, record);
}
