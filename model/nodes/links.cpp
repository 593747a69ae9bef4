// Link objects and their registry: the two link classes with their words, the registry's sets of
// one-ended and two-ended links keyed by their ends, slots and index, and the referrer map from a
// kernel entity to the one link that refers to it. The links' lookups, families and attributes
// are in link_registry.cpp; the two-ended links' key records in link_edges.cpp.
#include "model/nodes/nodes.h"

#include <algorithm>

#include "model/nodes/nodes_inner.h"
#include "objdb/delete_hooks.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {

// Keeps model links findable in three hashed sets, all owned by a single registry object that is
// made on demand and held in one shared state record. Links are stored as flat words; small key
// structs read from those words feed paired compare and hash callbacks, one form for a bare key
// and one for a member, and the two forms must agree or lookups miss. Because members hash by
// their own words, a link must leave a set before the words of its key change and enter it after
// they are written. Setting a reference follows that order: detach the old target, write the word,
// then record the link in the referrer map, where any other holder of the tag gives it up.
constexpr const char* LINK_BASE_CLASS_NAME = "link_object";
constexpr const char* LINK_ONE_CLASS_NAME = "link_one_ended";
constexpr const char* LINK_TWO_CLASS_NAME = "link_two_ended";
constexpr const char* LINK_REGISTRY_CLASS_NAME = "link_registry";
// Word counts are the highest word index plus one: 16 + 1 = 17 for a one-ended link and 19 + 1 =
// 20 for a two-ended one. A word added beyond those indexes must raise the matching count, or it
// lies outside the object.
constexpr std::int32_t LINK_ONE_WORDS = LINK_ONE_MIRROR + 1;
constexpr std::int32_t LINK_TWO_WORDS = LINK_TWO_GEOMETRY + 1;

// The registry's words: each an owned set, 0 until made.
constexpr std::int32_t REGISTRY_REFERRERS = 0;
// Unlike the other three sets, this one is made together with the registry, so its readers need no
// creation step.
constexpr std::int32_t REGISTRY_CHANGES = 1;
constexpr std::int32_t REGISTRY_SET_A = 2;
constexpr std::int32_t REGISTRY_SET_B = 3;
constexpr std::int32_t REGISTRY_WORDS = 4;
constexpr std::int32_t LINK_SET_SLOTS = 1024;
constexpr std::int32_t CHANGE_SET_SLOTS = 128;

// Shared by the whole process. The class ids are looked up or defined once and then reused; a
// filled one-ended id is what marks the link classes as done.
struct LinkClassesState {
    class_id base = CLASS_NONE;
    class_id one = CLASS_NONE;
    class_id two = CLASS_NONE;
    class_id registry = CLASS_NONE;
    persistent_object* registry_object = nullptr;  // the run's registry, null until made
};
constinit LinkClassesState link_classes_state;

// The class of the name with the words after its parent's, defined on first use (a model file
// may have brought it already).
class_id link_class_ensure(const char* name, class_id parent, std::int32_t last_word) {
    // A class already known by name is taken as it is, without comparing its parent or word count
    // with the arguments.
    const class_id known = class_by_name(name);
    if (known != CLASS_NONE) return known;
    // Despite its name, last_word is the total word count including the parent's words, so the
    // inherited ones are subtracted. With a parent of 11 words and a total of 17, the class adds 6
    // of its own.
    const std::int32_t inherited = parent == CLASS_NONE ? 0 : class_word_count(parent);
    return class_define(name, parent, last_word - inherited);
}

void link_classes_define() {
    LinkClassesState& c = link_classes_state;
    if (c.one != CLASS_NONE) return;
    const class_id item = model_item_class();
    // Passing the parent's own count as the total makes the difference 0, so the base class adds
    // no words.
    c.base = link_class_ensure(LINK_BASE_CLASS_NAME, item, class_word_count(item));
    // Must be asked before the next line, after which the name is known in either case.
    const bool fresh = class_by_name(LINK_ONE_CLASS_NAME) == CLASS_NONE;
    c.one = link_class_ensure(LINK_ONE_CLASS_NAME, c.base, LINK_ONE_WORDS);
    c.two = link_class_ensure(LINK_TWO_CLASS_NAME, c.base, LINK_TWO_WORDS);
    // Bound before the early return, so that classes which were already in the store get the
    // delete hook as well.
    link_delete_hook_bind(c.base);
    if (!fresh) return;
    // Word kinds are set just for classes defined here; a one-ended class that was already known
    // keeps the kinds it has.
    class_word_kinds_set(c.one, LINK_END_NODE, 1, WORD_REF);
    class_word_kinds_set(c.one, LINK_ONE_GEOMETRY, 1, WORD_REF);  // records owned by the link
    class_word_kinds_set(c.one, LINK_ONE_MIRROR, 1, WORD_HANDLE);
    // The count of 2 covers both end nodes, words 7 and 8.
    class_word_kinds_set(c.two, LINK_END_NODE, 2, WORD_REF);
    class_word_kinds_set(c.two, LINK_TWO_MIRROR, 1, WORD_HANDLE);
    class_word_kinds_set(c.two, LINK_TWO_GEOMETRY, 1, WORD_REF);
    class_word_kinds_set(c.two, LINK_TWO_CACHES, 1, WORD_OWNED);  // deleted with the link
}

// Words are stored unsigned. The cast brings a negative value back: an index of -1 is held as
// 0xFFFFFFFF and reads as -1 again.
std::int32_t link_signed_word(const persistent_object* link, std::int32_t word) {
    return static_cast<std::int32_t>(object_word(link, word));
}

// The reference sits at word 18 of a two-ended link and at word 14 of a one-ended one. Word 14 of
// a two-ended link is its cache chain, so code that handles both kinds must ask here for the word.
std::int32_t link_reference_word(const persistent_object* link) {
    return link_is_two_ended(link) ? LINK_TWO_REFERENCE : LINK_ONE_REFERENCE;
}

// ---- Set keys and hashes. Nodes hash by their store ids.
struct one_ended_key {
    std::uint32_t node;
    std::int32_t slot;
    std::int32_t index;
};
// Each slot belongs to the node of the same letter, so exchanging the ends means exchanging the
// nodes and the slots together.
struct two_ended_key {
    std::uint32_t node_a;
    std::uint32_t node_b;
    std::int32_t slot_a;
    std::int32_t slot_b;
    std::int32_t index;
};

one_ended_key one_ended_key_of(const persistent_object* link) {
    return {object_word(link, LINK_END_NODE), link_signed_word(link, LINK_ONE_SLOT),
            link_signed_word(link, LINK_INDEX)};
}
two_ended_key two_ended_key_of(const persistent_object* link) {
    return {object_word(link, LINK_END_NODE), object_word(link, LINK_END_NODE_B),
            link_signed_word(link, LINK_TWO_SLOT_A), link_signed_word(link, LINK_TWO_SLOT_B),
            link_signed_word(link, LINK_INDEX)};
}

// The parts are joined by exclusive or, so slot 3 with index 5 hashes like slot 5 with index 3 on
// the same node. The key compare tells such links apart.
std::uint32_t one_ended_hash(const one_ended_key& key) {
    return hash_int(static_cast<std::uint32_t>(key.slot)) ^
           hash_int(static_cast<std::uint32_t>(key.index)) ^ hash_int(key.node);
}
// Two different nodes hash alike whichever end is A, so a key with its ends swapped finds the link.
std::uint32_t two_ended_hash(const two_ended_key& key) {
    const auto a = static_cast<std::uint32_t>(key.slot_a);
    const auto b = static_cast<std::uint32_t>(key.slot_b);
    const auto index = static_cast<std::uint32_t>(key.index);
    // With one node at both ends its hash goes in once, since the exclusive or of two equal hashes
    // would cancel to 0. The slot part equals a*b + a + b, which is the same for either order:
    // slots 2 and 3 with index 1 give 3*3 + 99 + 2 = 110, and swapped 2*4 + 99 + 3 = 110.
    if (key.node_a == key.node_b)
        return hash_int(b * (a + 1) + index * 99 + a) ^ hash_int(key.node_a);
    // Larger and smaller slot stand in for A and B, so the order of the ends drops out: slots 2
    // and 5 with index 1 give 999 + 495 + 2 = 1496 both ways. The slots exchanged without their
    // nodes hash alike too, and two_ended_compare separates those. A negative index wraps in the
    // unsigned arithmetic, which is harmless to a hash.
    return hash_int(index * 999 + std::max(a, b) * 99 + std::min(a, b)) ^ hash_int(key.node_b) ^
           hash_int(key.node_a);
}

// 0 when the records name the same two ends, in either order, and the indexes are equal.
std::int32_t two_ended_compare(const two_ended_key& x, const two_ended_key& y) {
    if (x.index != y.index) return 1;
    const bool same = x.node_a == y.node_a && x.node_b == y.node_b && x.slot_a == y.slot_a &&
                      x.slot_b == y.slot_b;
    // Nodes and slots must be crossed together. (A, B, 2, 5) equals (B, A, 5, 2) but not (A, B, 5,
    // 2), unless A and B are the same node.
    const bool swapped = x.node_a == y.node_b && x.node_b == y.node_a && x.slot_a == y.slot_b &&
                         x.slot_b == y.slot_a;
    return same || swapped ? 0 : 1;
}

// The key must point to a one_ended_key, since the cast cannot check it. As with the other
// compares here, the answer is 0 for equal and 1 for different, and it gives no ordering.
std::int32_t set_a_key_compare(const void* key, persistent_object* member) {
    const auto& k = *static_cast<const one_ended_key*>(key);
    const one_ended_key m = one_ended_key_of(member);
    return k.node == m.node && k.slot == m.slot && k.index == m.index ? 0 : 1;
}
// Turns the first member into a key and uses the key compare, so that both forms share one
// definition of equality.
std::int32_t set_a_member_compare(persistent_object* a, persistent_object* b) {
    const one_ended_key key = one_ended_key_of(a);
    return set_a_key_compare(&key, b);
}
std::uint32_t set_a_key_hash(const void* key) {
    return one_ended_hash(*static_cast<const one_ended_key*>(key));
}
// Reads the link's node, slot and index at the time of the call, so a link whose key words changed
// while it was in set A would be sought under the wrong hash.
std::uint32_t set_a_member_hash(persistent_object* member) {
    return one_ended_hash(one_ended_key_of(member));
}

std::int32_t set_b_key_compare(const void* key, persistent_object* member) {
    return two_ended_compare(*static_cast<const two_ended_key*>(key), two_ended_key_of(member));
}
std::int32_t set_b_member_compare(persistent_object* a, persistent_object* b) {
    return two_ended_compare(two_ended_key_of(a), two_ended_key_of(b));
}
std::uint32_t set_b_key_hash(const void* key) {
    return two_ended_hash(*static_cast<const two_ended_key*>(key));
}
std::uint32_t set_b_member_hash(persistent_object* member) {
    return two_ended_hash(two_ended_key_of(member));
}

// The referrer map: a member's key is its reference, which it must have.
kernel_tag referrer_reference(persistent_object* member) {
    // The word to read depends on the kind of link, because links of both kinds share this one
    // map.
    const auto tag = static_cast<kernel_tag>(object_word(member, link_reference_word(member)));
    // A zero here means that the reference was cleared while the link was still a member;
    // link_referrer_detach avoids this by removing the link first.
    if (tag == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "link %u stands in the referrer map without a reference",
                          object_id(member));
    return tag;
}
std::int32_t referrer_key_compare(const void* key, persistent_object* member) {
    return *static_cast<const kernel_tag*>(key) == referrer_reference(member) ? 0 : 1;
}
std::int32_t referrer_member_compare(persistent_object* a, persistent_object* b) {
    return referrer_reference(a) == referrer_reference(b) ? 0 : 1;
}
std::uint32_t referrer_key_hash(const void* key) {
    return hash_int(static_cast<std::uint32_t>(*static_cast<const kernel_tag*>(key)));
}
// Must hash the same 32-bit value as referrer_key_hash, or a search by tag would not reach the
// member.
std::uint32_t referrer_member_hash(persistent_object* member) {
    return hash_int(static_cast<std::uint32_t>(referrer_reference(member)));
}

// The change records: keyed by the entity's tag (word 0 of a record).
std::int32_t change_key_compare(const void* key, persistent_object* member) {
    return *static_cast<const kernel_tag*>(key) == static_cast<kernel_tag>(object_word(member, 0))
               ? 0
               : 1;
}
std::int32_t change_member_compare(persistent_object* a, persistent_object* b) {
    return object_word(a, 0) == object_word(b, 0) ? 0 : 1;
}
// Gives the same result as change_member_hash for a record of this tag, because both pass the tag
// as an unsigned 32-bit value to hash_int.
std::uint32_t change_key_hash(const void* key) {
    return hash_int(static_cast<std::uint32_t>(*static_cast<const kernel_tag*>(key)));
}
std::uint32_t change_member_hash(persistent_object* member) {
    return hash_int(object_word(member, 0));
}

// The callbacks under their fixed names, so that a set read back finds them again.
void link_callbacks_register() {
    named_callback_register("link_set_a_key_compare", set_a_key_compare);
    named_callback_register("link_set_a_member_compare", set_a_member_compare);
    named_callback_register("link_set_a_key_hash", set_a_key_hash);
    named_callback_register("link_set_a_member_hash", set_a_member_hash);
    named_callback_register("link_set_b_key_compare", set_b_key_compare);
    named_callback_register("link_set_b_member_compare", set_b_member_compare);
    named_callback_register("link_set_b_key_hash", set_b_key_hash);
    named_callback_register("link_set_b_member_hash", set_b_member_hash);
    named_callback_register("link_referrer_key_compare", referrer_key_compare);
    named_callback_register("link_referrer_member_compare", referrer_member_compare);
    named_callback_register("link_referrer_key_hash", referrer_key_hash);
    named_callback_register("link_referrer_member_hash", referrer_member_hash);
    named_callback_register("change_record_key_compare", change_key_compare);
    named_callback_register("change_record_member_compare", change_member_compare);
    named_callback_register("change_record_key_hash", change_key_hash);
    named_callback_register("change_record_member_hash", change_member_hash);
}

// Meant for the words of set A and set B: link_sets_create fills those two and no others, so
// another empty word would still be 0 when it is read back.
persistent_object* registry_set(std::int32_t word) {
    persistent_object* registry = link_registry_get();
    if (object_word(registry, word) == 0) link_sets_create();
    return object_at(object_word(registry, word));
}

// With make false an absent map stays absent, so a mere lookup does not create one, although the
// registry itself is still made if needed. With make true the map is created in the registry's
// word first.
persistent_object* referrer_map(bool make) {
    persistent_object* registry = link_registry_get();
    if (object_word(registry, REGISTRY_REFERRERS) == 0 && make)
        object_word_set(registry, REGISTRY_REFERRERS,
                        object_id(objset_create_custom(registry, referrer_key_compare,
                                                       referrer_member_compare, referrer_key_hash,
                                                       referrer_member_hash, LINK_SET_SLOTS)));
    return object_at(object_word(registry, REGISTRY_REFERRERS));
}

// Sets the reference word of the link, keeping the map: the old target detached, the new one
// recorded.
void reference_word_set(persistent_object* link, std::int32_t word, kernel_tag tag) {
    // The word passed must be the reference word of the link's own kind, since
    // link_referrer_detach and link_backlink_record work it out from the class.
    const auto old = static_cast<kernel_tag>(object_word(link, word));
    // The old entry must go while the word still holds the old tag, because the map finds the link
    // by hashing that word. The owner test leaves the entry alone when the map gives the old tag
    // to a different link.
    if (old != 0 && node_owner_lookup(old) == link) (void)link_referrer_detach(old);
    object_word_set(link, word, static_cast<std::uint32_t>(tag));
    // For tag 0 this adds no entry, so the link ends up unbound and outside the map.
    link_backlink_record(tag, link);
}

}  // namespace

// ---- Classes
// ---------------------------------------------------------------------------------------

class_id link_object_class() {
    link_classes_define();
    return link_classes_state.base;
}
class_id link_one_ended_class() {
    link_classes_define();
    return link_classes_state.one;
}
class_id link_two_ended_class() {
    link_classes_define();
    return link_classes_state.two;
}
// Defines the link classes if they are not there yet, so it can be the first call made on links.
// Classes derived from the two-ended one count as well.
bool link_is_two_ended(const persistent_object* link) {
    return class_is_a(link->class_id, link_two_ended_class()) != 0;
}

// ---- Words
// -----------------------------------------------------------------------------------------

kernel_tag node_reference_get(const persistent_object* link) {
    return static_cast<kernel_tag>(object_word(link, LINK_ONE_REFERENCE));
}
void node_reference_set(persistent_object* link, kernel_tag tag) {
    reference_word_set(link, LINK_ONE_REFERENCE, tag);
}
// For two-ended links: word 18 lies past the 17 words that a one-ended link defines.
kernel_tag node_reference2_get(const persistent_object* link) {
    return static_cast<kernel_tag>(object_word(link, LINK_TWO_REFERENCE));
}
void node_reference2_set(persistent_object* link, kernel_tag tag) {
    reference_word_set(link, LINK_TWO_REFERENCE, tag);
}
std::uint32_t node_entity_slot_get(const persistent_object* link) {
    return object_word(link, LINK_ONE_MIRROR);
}
// Takes a one-ended link. On a two-ended link word 16 is slot B, part of the set key, and writing
// it would upset the link's place in set B.
void node_entity_slot_set(persistent_object* link, std::uint32_t mirror) {
    object_word_set(link, LINK_ONE_MIRROR, mirror);
}
std::uint32_t node_definition_get(const persistent_object* link) {
    return object_word(link, LINK_TWO_MIRROR);
}
void node_definition_set(persistent_object* link, std::uint32_t mirror) {
    object_word_set(link, LINK_TWO_MIRROR, mirror);
}

// Works for both kinds because the end node and the index have the same words in each; just the
// slot is chosen by kind.
void link_first_end_get(const persistent_object* link, std::int32_t out[3]) {
    out[0] = link_signed_word(link, LINK_END_NODE);
    out[1] = link_signed_word(link, link_is_two_ended(link) ? LINK_TWO_SLOT_A : LINK_ONE_SLOT);
    out[2] = link_signed_word(link, LINK_INDEX);
}

// ---- The registry
// ----------------------------------------------------------------------------------

void link_registry_create() {
    LinkClassesState& c = link_classes_state;
    // The callbacks are registered before a set is made with them, so their names are known by
    // then.
    link_callbacks_register();
    if (c.registry == CLASS_NONE) {
        const class_id known = class_by_name(LINK_REGISTRY_CLASS_NAME);
        c.registry = known != CLASS_NONE
                         ? known
                         : class_define(LINK_REGISTRY_CLASS_NAME, CLASS_NONE, REGISTRY_WORDS);
        // An existing registry class keeps its word kinds. A new one has all four words marked as
        // owned, since each holds a set.
        if (known == CLASS_NONE) class_word_kinds_set(c.registry, 0, REGISTRY_WORDS, WORD_OWNED);
    }
    persistent_object* registry = object_create(c.registry);
    object_make_root(registry, nullptr);
    c.registry_object = registry;
    object_word_set(
        registry, REGISTRY_CHANGES,
        object_id(objset_create_custom(registry, change_key_compare, change_member_compare,
                                       change_key_hash, change_member_hash, CHANGE_SET_SLOTS)));
}

// Each word is tested by itself, so a repeated call keeps the sets that exist and fills in just
// the missing one.
void link_sets_create() {
    persistent_object* registry = link_registry_get();
    if (object_word(registry, REGISTRY_SET_B) == 0)
        object_word_set(
            registry, REGISTRY_SET_B,
            object_id(objset_create_custom(registry, set_b_key_compare, set_b_member_compare,
                                           set_b_key_hash, set_b_member_hash, LINK_SET_SLOTS)));
    if (object_word(registry, REGISTRY_SET_A) == 0)
        object_word_set(
            registry, REGISTRY_SET_A,
            object_id(objset_create_custom(registry, set_a_key_compare, set_a_member_compare,
                                           set_a_key_hash, set_a_member_hash, LINK_SET_SLOTS)));
}

persistent_object* link_registry_get() {
    LinkClassesState& c = link_classes_state;
    // The cached pointer is checked for validity as well as null, so a registry object that no
    // longer exists is replaced by a fresh one instead of being used.
    if (c.registry_object == nullptr || object_is_valid(c.registry_object) == 0)
        link_registry_create();
    return c.registry_object;
}

persistent_object* link_set_a() {
    return registry_set(REGISTRY_SET_A);
}
persistent_object* link_set_b() {
    return registry_set(REGISTRY_SET_B);
}
persistent_object* change_set_registry() {
    return object_at(object_word(link_registry_get(), REGISTRY_CHANGES));
}
// Registers the callbacks itself, because a caller's own change set may be made before any
// registry exists.
persistent_object* change_set_create(persistent_object* owner, std::int32_t initial_slots) {
    link_callbacks_register();
    return objset_create_custom(owner, change_key_compare, change_member_compare, change_key_hash,
                                change_member_hash, initial_slots);
}

// The link's end node, slot and index must be written before this call, since they decide where it
// is filed, and must stay unchanged until link_set_a_remove.
void link_set_a_add(persistent_object* link) {
    persistent_object* set = link_set_a();
    if (objset_contains(set, link) == 0) (void)objset_insert(set, link);
}
void link_set_a_remove(persistent_object* link) {
    (void)objset_remove(link_set_a(), link);
}
// Needs both nodes, both slots and the index in place first. They may change again once the link
// is out of set B.
void link_set_b_add(persistent_object* link) {
    persistent_object* set = link_set_b();
    if (objset_contains(set, link) == 0) (void)objset_insert(set, link);
}
void link_set_b_remove(persistent_object* link) {
    (void)objset_remove(link_set_b(), link);
}

// Matches the exact key; an index that is not there gives no substitute of another index.
persistent_object* link_set_a_lookup(persistent_object* node, std::int32_t slot,
                                     std::int32_t index) {
    const one_ended_key key{object_id(node), slot, index};
    return objset_find(link_set_a(), &key);
}
// The ends may be given in either order as long as each slot stays with its node: (A, B, 2, 5, 0)
// and (B, A, 5, 2, 0) find the same link.
persistent_object* link_set_b_lookup(persistent_object* node_a, persistent_object* node_b,
                                     std::int32_t slot_a, std::int32_t slot_b, std::int32_t index) {
    const two_ended_key key{object_id(node_a), object_id(node_b), slot_a, slot_b, index};
    return objset_find(link_set_b(), &key);
}

// ---- The referrer map
// ------------------------------------------------------------------------------

void link_backlink_record(kernel_tag tag, persistent_object* link) {
    persistent_object* map = referrer_map(true);
    if (tag == 0) return;
    persistent_object* holder = objset_find(map, &tag);
    if (holder != nullptr && holder != link) (void)link_referrer_detach(tag);
    const std::int32_t word = link_reference_word(link);
    // Written before the insert below, because the map hashes the new member by this word and a
    // zero there is reported as an error.
    if (object_word(link, word) != static_cast<std::uint32_t>(tag))
        object_word_set(link, word, static_cast<std::uint32_t>(tag));
    // A link that already holds the tag is in the map and is not inserted a second time.
    if (holder != link) (void)objset_insert(map, link);
}

// Tag 0 means unbound and is answered before the registry is touched.
persistent_object* node_owner_lookup(kernel_tag tag) {
    if (tag == 0) return nullptr;
    persistent_object* map = referrer_map(false);
    return map == nullptr ? nullptr : objset_find(map, &tag);
}

persistent_object* link_referrer_detach(kernel_tag tag) {
    persistent_object* link = node_owner_lookup(tag);
    if (link == nullptr) return nullptr;
    (void)objset_remove(referrer_map(false), link);
    // Cleared after the removal, not before: the map needs the reference to find the link, and a
    // member with a zero reference is an error.
    object_word_set(link, link_reference_word(link), 0);
    return link;
}

// ---- Lists held in words
// ---------------------------------------------------------------------------

void nodes_inner::holder_list_append(persistent_object* holder, std::int32_t word,
                                     persistent_object* payload) {
    object_barrier(holder);
    std::uint32_t cell = object_word(holder, word);
    object_list_append(payload, &cell);
    object_word_set(holder, word, cell);
}

void nodes_inner::holder_list_remove(persistent_object* holder, std::int32_t word,
                                     persistent_object* payload) {
    std::uint32_t cell = object_word(holder, word);
    // An empty list has head 0 and nothing to remove, so the holder is left without a barrier or a
    // write.
    if (cell == 0) return;
    object_barrier(holder);
    object_list_find_remove(nullptr, payload, &cell);
    // The removal may change the head, for instance when the payload was in the first cell, so the
    // copy must go back into the word.
    object_word_set(holder, word, cell);
}
