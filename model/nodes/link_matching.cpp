// The link matching and the deep detach of one-ended links (see link_matching.h). Every
// collection is an object list that takes an object once.
#include "model/nodes/link_matching.h"

#include <algorithm>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/removal_links.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/edge_link_queries.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/features/entity_services.h"
#include "services/features/match_records.h"

namespace {

// Class ids of the two item kinds and of the record, kept for the whole process. CLASS_NONE in the
// record field means that the classes have yet to be set up.
struct LinkMatchingState {
    class_id item_a = CLASS_NONE;
    class_id item_b = CLASS_NONE;
    class_id record = CLASS_NONE;
};
// Constant initialisation makes the state usable even from the initialisers of other static
// objects.
constinit LinkMatchingState link_matching_state;

// Runs its work once. The record id is assigned last and doubles as the mark that all three are
// there, so a class added here must be set before it.
void matching_classes_define() {
    LinkMatchingState& m = link_matching_state;
    if (m.record != CLASS_NONE) return;
    const auto define = [](const char* name, std::int32_t words, auto&& kinds) {
        // A class already known by that name is taken as it is, and its word kinds are not set
        // again.
        class_id made = class_by_name(name);
        if (made != CLASS_NONE) return made;
        made = class_define(name, CLASS_NONE, words);
        kinds(made);
        return made;
    };
    // The size is the last word's index plus one. The kinds are set for two words starting at the
    // first, which requires the two reference words to be neighbours.
    m.item_a = define("match_item_a", MATCH_ITEM_SECOND + 1,
                      [](class_id c) { class_word_kinds_set(c, MATCH_ITEM_FIRST, 2, WORD_REF); });
    m.item_b = define("match_item_b", MATCH_ITEM_LINK + 1, [](class_id c) {
        class_word_kinds_set(c, MATCH_ITEM_RECORDS, 1, WORD_OWNED);
        class_word_kinds_set(c, MATCH_ITEM_LINK, 1, WORD_REF);
    });
    m.record = define("match_record", MATCH_RECORD_SECOND + 1,
                      [](class_id c) { class_word_kinds_set(c, MATCH_RECORD_FIRST, 2, WORD_REF); });
}

// Null is of no class, so callers may pass an unset reference directly.
bool matching_is_of(const persistent_object* object, class_id cls) {
    return object != nullptr && class_is_a(object->class_id, cls) != 0;
}

persistent_object* definition_of(const persistent_object* node) {
    return node == nullptr ? nullptr : object_ref(node, NODE_DEFINITION);
}

// The payloads of the object list in the cell, in order (taken before the list changes).
std::vector<persistent_object*> members_of(std::uint32_t cell) {
    std::vector<persistent_object*> members;
    // Ids that no longer lead to an object are dropped, so the result can be shorter than the
    // list. The pointers are a snapshot: a caller that deletes objects while walking it has to
    // check each one for validity before use.
    for (const std::uint32_t id : object_list_payloads(cell))
        if (persistent_object* object = object_at(id)) members.push_back(object);
    return members;
}

// Adds an object at most once, and ignores null so that callers need not test what they looked up.
void collect(persistent_object* object, std::uint32_t* collection) {
    if (object != nullptr) object_list_find_or_append(object, collection);
}

// The definition's matched links with the link taken out (every place that names it).
std::vector<persistent_object*> definition_links_without(persistent_object* definition,
                                                         const persistent_object* link) {
    std::vector<persistent_object*> kept;
    const persistent_object* block =
        definition == nullptr ? nullptr : object_ref(definition, DEFINITION_MATCH_LINKS);
    // Walking from the end means that a removal shifts only places already visited. With [L, a, L]
    // the last L goes, a is kept, then the first L goes, which leaves a.
    for (std::int32_t k = value_block_count(block) - 1; k >= 0; --k) {
        persistent_object* named = object_at(value_block_elements(block)[k]);
        if (named == link) {
            definition_array_remove(definition, DEFINITION_MATCH_LINKS, k);
            block = object_ref(definition, DEFINITION_MATCH_LINKS);
        } else if (named != nullptr) {
            // Inserting at the front restores the array's order, as the walk runs backwards. An id
            // without an object is neither kept nor removed.
            kept.insert(kept.begin(), named);
        }
    }
    return kept;
}

// The definition's array in the word deleted and the word cleared.
void definition_array_clear(persistent_object* definition, std::int32_t word) {
    persistent_object* block = definition == nullptr ? nullptr : object_ref(definition, word);
    if (block == nullptr) return;
    object_barrier(definition);
    // The word is cleared before the block is deleted, so the definition at no point names a
    // deleted block.
    object_ref_set(definition, word, nullptr);
    object_delete(block);
}

// The one-ended links the two-ended link's end keeps. No writer in this system keeps such a list
// at a link's end (the one-ended links there are its sub-links, which the detach handles), so a
// link has none.
std::vector<persistent_object*> link_end_list(const persistent_object*) {
    return {};
}

}  // namespace

// The class getters set up the classes on demand, so no separate start-up call has to come before
// them.
class_id match_item_a_class() {
    matching_classes_define();
    return link_matching_state.item_a;
}
class_id match_item_b_class() {
    matching_classes_define();
    return link_matching_state.item_b;
}
class_id match_record_class() {
    matching_classes_define();
    return link_matching_state.record;
}

std::int32_t link_match_list_word(const persistent_object* link) {
    // Word 11 of either kind: the nodes matched to the link.
    return link_is_two_ended(link) ? LINK_TWO_DEPENDENTS : LINK_ONE_REFERRERS;
}

// Both places are cleared first, so a null item or one of another class yields two nulls. The
// first kind can name two links, the second names one and leaves the other place null.
void match_item_links(const persistent_object* item, persistent_object* out[2]) {
    out[0] = out[1] = nullptr;
    if (matching_is_of(item, match_item_a_class())) {
        out[0] = object_ref(item, MATCH_ITEM_FIRST);
        out[1] = object_ref(item, MATCH_ITEM_SECOND);
    } else if (matching_is_of(item, match_item_b_class())) {
        out[0] = object_ref(item, MATCH_ITEM_LINK);
    }
}

std::int32_t definition_match_count(const persistent_object* definition) {
    return definition == nullptr
               ? 0
               : value_block_count(object_ref(definition, DEFINITION_MATCH_ITEMS));
}

// An index out of range answers null, but the definition itself is not tested. The loop in
// list_match_links gets here only with a count above 0, which a null definition does not give.
persistent_object* definition_match_at(const persistent_object* definition, std::int32_t index) {
    const persistent_object* block = object_ref(definition, DEFINITION_MATCH_ITEMS);
    if (index < 0 || index >= value_block_count(block)) return nullptr;
    return object_at(value_block_elements(block)[index]);
}

// A block has a fixed size, so the array grows by one through a new block: [7, 9] with object 12
// becomes [7, 9, 12]. The object's id is stored and duplicates are not looked for; the definition
// must not be null.
void definition_array_append(persistent_object* definition, std::int32_t word,
                             persistent_object* object) {
    persistent_object* old_block = object_ref(definition, word);
    const std::int32_t count = value_block_count(old_block);
    persistent_object* block = value_block_create(int_block_class, count + 1);
    for (std::int32_t k = 0; k < count; ++k)
        value_block_elements(block)[k] = value_block_elements(old_block)[k];
    value_block_elements(block)[count] = object_id(object);
    object_barrier(definition);
    object_ref_set(definition, word, block);
    // The old block goes only after its ids are copied and the word names the new one.
    if (old_block != nullptr) object_delete(old_block);
}

// Shrinks the array in place: taking index 0 out of [7, 8, 9] gives [8, 9, 0] with a count of 2.
// The block stays the same object and the object named at the index is not deleted. An index out
// of range changes nothing.
void definition_array_remove(persistent_object* definition, std::int32_t word, std::int32_t index) {
    persistent_object* block = object_ref(definition, word);
    const std::int32_t count = value_block_count(block);
    if (index < 0 || index >= count) return;
    object_barrier(block);
    std::uint32_t* elements = value_block_elements(block);
    // The target begins before the source, which is the overlap that a forward std::copy allows.
    std::copy(elements + index + 1, elements + count, elements + index);
    elements[count - 1] = 0;
    // Word 0 of the block is its count, so the zeroed last element falls outside the array from
    // here on.
    object_word_set(block, 0, static_cast<std::uint32_t>(count - 1));
}

void link_match_list_remove(persistent_object* link, persistent_object* node) {
    if (link == nullptr || node == nullptr) return;
    const std::int32_t word = link_match_list_word(link);
    // A zero word means that there is no list, and then the link is left untouched.
    if (object_word(link, word) == 0) return;
    object_barrier(link);
    object_list_find_remove(/*predicate=*/nullptr, node, &object_words(link)[word]);
}

// Looks from the last item back for one that names the link, and takes away that single item with
// its records. Items passed on the way only cause the node to leave the link's own list. A null
// definition has no items, so nothing happens.
void list_match_links(persistent_object* link, persistent_object* node,
                      persistent_object* definition) {
    for (std::int32_t index = definition_match_count(definition) - 1; index >= 0; --index) {
        persistent_object* item = definition_match_at(definition, index);
        persistent_object* named[2] = {};
        match_item_links(item, named);
        if (named[0] != link && named[1] != link) {
            link_match_list_remove(link, node);
            continue;
        }
        // An item that names the link twice lets go of it once.
        link_match_list_remove(named[0], node);
        if (named[1] != named[0]) link_match_list_remove(named[1], node);
        // The item's records are released while the item still exists; then the item is deleted,
        // and last its place in the definition is closed by index, which does not need the item.
        match_item_release(node, item);
        object_delete(item);
        definition_array_remove(definition, DEFINITION_MATCH_ITEMS, index);
        return;
    }
}

// Deletes the records of an item of the second kind and removes the reference items they name. It
// works in two passes, gathering the named objects before each record goes and removing them once
// the records are gone. The item itself is left to the caller.
void match_item_release(persistent_object* node, persistent_object* item) {
    if (!matching_is_of(item, match_item_b_class())) return;
    persistent_object* records = object_ref(item, MATCH_ITEM_RECORDS);
    std::vector<persistent_object*> made;
    for (std::int32_t k = 0; k < value_block_count(records); ++k) {
        persistent_object* record = object_at(value_block_elements(records)[k]);
        if (record == nullptr) continue;
        if (persistent_object* second = object_ref(record, MATCH_RECORD_SECOND))
            made.push_back(second);
        if (persistent_object* first = object_ref(record, MATCH_RECORD_FIRST))
            made.push_back(first);
        object_delete(record);
    }
    if (records != nullptr) {
        object_barrier(item);
        object_ref_set(item, MATCH_ITEM_RECORDS, nullptr);
        object_delete(records);
    }
    // Without a node the holder is 0, and the attachment step is skipped while the objects are
    // still removed.
    const std::uint32_t holder = node == nullptr ? 0 : object_to_handle(node);
    for (persistent_object* object : made) {
        // Two records may name the same object, so it can be gone by its second turn. Validity is
        // tested first because the class test reads the object.
        if (object_is_valid(object) == 0 || !matching_is_of(object, reference_item_class()))
            continue;
        const std::uint32_t address = object_to_handle(object);
        // The attachment is dropped before the object is removed, while its handle still stands
        // for a valid object.
        if (holder != 0 && attachment_has(holder, address) != 0) attachment_remove(holder, address);
        (void)item_remove(0, object);
    }
}

// Takes a link, of either kind, out of the definitions of all nodes matched to it, then deletes
// its list of them. Nodes whose definition has no match left go to the collection, subject to
// their type. The walk uses a snapshot because list_match_links edits the same list.
void link_links_match(persistent_object* link, std::uint32_t* collection) {
    const std::int32_t match_word = link_match_list_word(link);
    for (persistent_object* node : members_of(object_word(link, match_word))) {
        if (object_is_valid(node) == 0) continue;
        persistent_object* definition = definition_of(node);
        // Nodes of this type keep match items, and what remains is found by resolving the
        // definition. The others keep a plain array of links, where what remains is read off while
        // the link is removed.
        const bool itemised = node_type_is(node, type_name_match_collected);
        std::vector<persistent_object*> remaining;
        if (itemised) {
            list_match_links(link, node, definition);
            std::uint32_t resolved = 0;
            node_ref_resolve(definition, &resolved);
            // The members are read before the resolved list is deleted in the next step.
            remaining = members_of(resolved);
            object_list_delete_all(&resolved);  // the resolution's own list
        } else {
            remaining = definition_links_without(definition, link);
        }
        // Two types opt out separately: one keeps its emptied array of links, the other is not
        // collected. A node of neither type gets both steps.
        if (remaining.empty()) {
            if (!node_type_is(node, type_name_match_keeps_list))
                definition_array_clear(definition, DEFINITION_MATCH_LINKS);
            if (!node_type_is(node, type_name_match_unrevisited)) collect(node, collection);
        }
        if (node_type_is(node, type_name_link2_a) || node_type_is(node, type_name_link2_b)) {
            for (persistent_object* end_link : link_end_list(link)) {
                persistent_object* end_node = object_ref(end_link, LINK_END_NODE);
                persistent_object* found = nullptr;
                object_list_find(nullptr, end_node, object_at(*collection), &found);
                if (found == nullptr) continue;
                link_end_pairs_match(end_link, collection);
                pending_detach_add(end_link);
            }
        }
    }
    // The word is read again, since the loop may have emptied the list in the meantime.
    if (object_word(link, match_word) == 0) return;
    object_barrier(link);
    object_list_delete_all(&object_words(link)[match_word]);
}

// Applies the matching to the two-ended links at the link's end node that have its slot on either
// side. For slot 3, the pairs (3, 5) and (2, 3) are taken and (2, 5) is not. A link without an end
// node does nothing.
void link_end_pairs_match(persistent_object* link, std::uint32_t* collection) {
    const persistent_object* end = object_ref(link, LINK_END_NODE);
    if (end == nullptr) return;
    const std::uint32_t slot = object_word(link, LINK_ONE_SLOT);
    for (persistent_object* pair : members_of(object_word(end, MODEL_NODE_TWO_ENDED)))
        if (object_is_valid(pair) != 0 && (object_word(pair, LINK_TWO_SLOT_A) == slot ||
                                           object_word(pair, LINK_TWO_SLOT_B) == slot))
            link_links_match(pair, collection);
}

// Either link may be null and is then skipped. The owner of each listed parameter is collected
// before the list is deleted, because the list is what leads to them.
void link_lists_collect(persistent_object* one_ended, persistent_object* two_ended,
                        std::uint32_t* collection) {
    const auto lists_collect = [&](persistent_object* link, std::int32_t word) {
        if (link == nullptr) return;
        for (persistent_object* parameter : members_of(object_word(link, word)))
            collect(object_ref(parameter, MODEL_NODE_PARAMETER_OWNER), collection);
        object_barrier(link);
        object_list_delete_all(&object_words(link)[word]);
    };
    lists_collect(one_ended, LINK_ONE_PARAMETERS);
    lists_collect(two_ended, LINK_TWO_PARAMETERS);
}

// Goes through the links that use this one as their slot and takes it out of the own list of their
// nodes' definitions. The sub-links are not detached here; the one-ended ones are queued.
void link_sublinks_release(persistent_object* link) {
    for (persistent_object* sub : members_of(object_word(link, LINK_ONE_SLOT_USERS))) {
        if (object_is_valid(sub) == 0) continue;
        // For a two-ended sub-link the node at its B end is meant.
        persistent_object* node =
            object_ref(sub, link_is_two_ended(sub) ? LINK_END_NODE_B : LINK_END_NODE);
        if (persistent_object* definition = definition_of(node)) {
            object_barrier(definition);
            object_list_find_remove(/*predicate=*/nullptr, link,
                                    &object_words(definition)[DEFINITION_OWN_LIST_A]);
        }
        // A two-ended sub-link has its definition updated above but is not queued.
        if (!link_is_two_ended(sub)) pending_detach_add(sub);
    }
}

// Fills the cell with a new list, which the caller must delete, as link_detach_deep does. The cell
// is zeroed first, so a null node yields an empty list and whatever the cell held is overwritten.
void link_pairs_at_end(persistent_object* node, std::int32_t slot, std::uint32_t* cell) {
    *cell = 0;
    if (node == nullptr) return;
    const auto wanted = static_cast<std::uint32_t>(slot);
    for (persistent_object* pair : members_of(object_word(node, MODEL_NODE_TWO_ENDED)))
        if (object_word(pair, LINK_TWO_SLOT_A) == wanted ||
            object_word(pair, LINK_TWO_SLOT_B) == wanted)
            object_list_append(pair, cell);
}

// Detaches a one-ended link after clearing what hangs on it: first the two-ended links at its slot
// with their own users, by recursion, then its matches, parameter lists and sub-links. Null,
// invalid and two-ended links are left alone. Nodes touched on the way end up in the collection.
void link_detach_deep(persistent_object** cell, std::uint32_t* collection) {
    persistent_object* link = *cell;
    if (link == nullptr || object_is_valid(link) == 0 || link_is_two_ended(link)) return;
    persistent_object* end = object_ref(link, LINK_END_NODE);
    const auto slot = static_cast<std::int32_t>(object_word(link, LINK_ONE_SLOT));
    std::uint32_t pairs = 0;
    link_pairs_at_end(end, slot, &pairs);
    for (persistent_object* pair : members_of(pairs)) {
        if (object_is_valid(pair) == 0) continue;
        persistent_object* held = nullptr;
        // The recursion for an earlier pair may have taken this one away from the end node, so it
        // is looked up there again. The end node cannot be null here, as a null one gives no
        // pairs.
        object_list_find(nullptr, pair, object_at(object_word(end, MODEL_NODE_TWO_ENDED)), &held);
        if (held == nullptr) continue;
        for (persistent_object* sub : members_of(object_word(pair, LINK_TWO_SLOT_USERS))) {
            if (sub == link) continue;  // this link is detached below, once
            link_detach_deep(&sub, collection);
        }
        link_lists_collect(nullptr, pair, collection);
        // The pair's users and parameter lists are dealt with before its relations are cut.
        object_unlink_relations(&pair);
    }
    object_list_delete_all(&pairs);
    link_links_match(link, collection);
    link_lists_collect(link, nullptr, collection);
    std::int32_t first[3] = {};  // end node, slot, index
    link_first_end_get(link, first);
    // The slot word may hold a handle. If it names a two-ended link, this link must leave that
    // link's list of users before it is detached.
    persistent_object* named =
        first[1] == 0 ? nullptr : handle_lookup_or_null(static_cast<std::uint32_t>(first[1]));
    if (named != nullptr && link_is_two_ended(named)) {
        object_barrier(named);
        object_list_find_remove(/*predicate=*/nullptr, link,
                                &object_words(named)[LINK_TWO_SLOT_USERS]);
    }
    // Needs the link's list of slot users, so it comes before the detach, which is the last step.
    link_sublinks_release(link);
    link_object_detach(cell);
}

// Answers 0 as soon as a checked instance has a definition with a non-empty own list C, otherwise
// 1, also when there are no instances. For two node types only the last instance counts: of three,
// the first two are dropped. The test for empty guards the end() - 1.
std::int32_t node_is_kind_12char(persistent_object* node) {
    std::vector<persistent_object*> instances = members_of(object_word(node, MODEL_NODE_INSTANCES));
    if (!instances.empty() &&
        (node_type_is(node, type_name_t11) || node_type_is(node, type_name_t13)))
        instances.erase(instances.begin(), instances.end() - 1);
    for (const persistent_object* instance : instances) {
        const persistent_object* definition = definition_of(instance);
        if (definition != nullptr && object_word(definition, DEFINITION_OWN_LIST_C) != 0) return 0;
    }
    return 1;
}

// Answers 1 when every referrer passes node_is_kind_12char, so a node without referrers gets 1.
// One node type is refused before its referrers are looked at.
std::int32_t node_referrers_unlinked(persistent_object* node) {
    if (node_type_is(node, type_name_t8)) return 0;
    for (persistent_object* referrer : members_of(object_word(node, MODEL_NODE_REFERRERS)))
        if (node_is_kind_12char(referrer) == 0) return 0;
    return 1;
}
