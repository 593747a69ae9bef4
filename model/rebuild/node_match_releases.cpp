// What a node gives up of its match bookkeeping when it goes: the arrays of match items and
// matched links of its definition, and its place in the match lists of the links it names.
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/link_matches.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"

namespace {

// Takes a node out of the match lists of the links it was matched to, and drops the lists, arrays
// and end references that its definition keeps for them. There are three separate entries: one
// goes by the node's type name, one by the definition's two arrays, one by its two end links.
// Where several links are involved they are first copied into a vector, so the loops do not depend
// on an array or list that is being changed. A definition's word is written only after a barrier
// call.
persistent_object* match_definition_of(persistent_object* node) {
    return node == nullptr ? nullptr : object_at(object_word(node, NODE_DEFINITION));
}

// The array the definition owns in the word deleted, the word cleared (a missing array reads as
// empty).
void array_clear(persistent_object* definition, std::int32_t word) {
    persistent_object* block = object_ref(definition, word);
    if (block == nullptr) return;
    object_barrier(definition);
    // The word is cleared before the block is deleted, so the definition never refers to a deleted
    // block.
    object_ref_set(definition, word, nullptr);
    object_delete(block);
}

// The links of the definition's array of matched links, in order.
std::vector<persistent_object*> definition_links(const persistent_object* definition) {
    std::vector<persistent_object*> links;
    const persistent_object* block =
        definition == nullptr ? nullptr : object_ref(definition, DEFINITION_MATCH_LINKS);
    // Elements are object ids, and one that does not resolve is skipped: ids for a, a missing
    // object and b give {a, b}.
    for (std::int32_t k = 0; k < value_block_count(block); ++k)
        if (persistent_object* link = object_at(value_block_elements(block)[k]))
            links.push_back(link);
    return links;
}

// The payloads of the object list in the cell, in order.
std::vector<persistent_object*> list_payloads(std::uint32_t cell) {
    std::vector<persistent_object*> payloads;
    persistent_object* head = object_at(cell);
    // The payloads are copied out, so a caller may edit or delete the list while it works through
    // the result.
    for (std::int32_t k = 0; object_list_at(head, k) != nullptr; ++k)
        payloads.push_back(object_list_at(head, k));
    return payloads;
}

// The links of the node's link items, the collection's list deleted.
void collected_links_append(persistent_object* node, std::vector<persistent_object*>* links) {
    std::uint32_t list = 0, out = 0;
    std::int32_t status = 0;
    node_link_items_collect(node, &list, &out, LINK_ITEMS_RELEASE, &status);
    // Only the first list is read, and it must be copied before the deletes below; both lists are
    // deleted here.
    for (persistent_object* link : list_payloads(list)) links->push_back(link);
    object_list_delete_all(&list);
    object_list_delete_all(&out);
}

// Chooses by type name the links the caller must take the node out of; any other type gives an
// empty vector. The kind that uses both sources puts the array's links first and does not check
// for duplicates, so a link found in both is returned twice.
std::vector<persistent_object*> gathered_links(persistent_object* node,
                                               persistent_object* definition) {
    std::vector<persistent_object*> links;
    if (node_type_is(node, type_name_match_collected)) {
        collected_links_append(node, &links);
    } else if (node_type_is(node, type_name_match_listed_collected)) {
        links = definition_links(definition);
        collected_links_append(node, &links);
    } else if (node_type_is(node, type_name_match_handed_over)) {
        const std::vector<persistent_object*> listed = definition_links(definition);
        // These links go to the hand-over call and not into the result, so the caller's removal
        // loop does nothing for this kind.
        feature_match_links_hand_over(node, static_cast<std::int32_t>(listed.size()),
                                      listed.data());
    } else if (node_type_is(node, type_name_match_listed_a) ||
               node_type_is(node, type_name_match_listed_b)) {
        links = definition_links(definition);
    }
    return links;
}

void kind_list_delete(persistent_object* node, persistent_object* definition, std::int32_t word) {
    if (definition == nullptr) return;
    // The delete below works on the definition's word in place, so the barrier has to come before
    // it.
    node_and_definition_barrier(node);
    object_list_delete_all(&object_words(definition)[word]);
}

}  // namespace

void node_match_links_release(persistent_object* node) {
    if (node == nullptr) return;
    persistent_object* definition = match_definition_of(node);
    for (persistent_object* link : gathered_links(node, definition)) {
        if (node_type_is(node, type_name_match_items)) list_match_links(link, node, definition);
        link_match_list_remove(link, node);
    }
    if (node_type_is(node, type_name_match_list3)) {
        kind_list_delete(node, definition, DEFINITION_OWN_LIST_A);
    } else if (node_type_is(node, type_name_match_list7)) {
        kind_list_delete(node, definition, DEFINITION_OWN_LIST_C);
    } else if (node_type_is(node, type_name_match_lists34)) {
        kind_list_delete(node, definition, DEFINITION_OWN_LIST_A);
        kind_list_delete(node, definition, DEFINITION_OWN_LIST_B);
    } else if (node_type_is(node, type_name_match_list3b)) {
        kind_list_delete(node, definition, DEFINITION_OWN_LIST_A);
    }
    if (node_type_is(node, type_name_match_keeps_children)) return;
    // A child link whose slot names a two-ended link hangs from it as one of its sub-links.
    for (persistent_object* child : list_payloads(object_word(node, MODEL_NODE_CHILDREN))) {
        const std::uint32_t slot = object_word(child, LINK_ONE_SLOT);
        if (slot == 0) continue;
        // The slot holds a handle, so a child is passed over when the slot is zero, does not
        // resolve or names a one-ended link.
        persistent_object* named = handle_lookup_or_null(slot);
        if (named == nullptr || !link_is_two_ended(named)) continue;
        object_barrier(named);
        object_list_find_remove(/*predicate=*/nullptr, child,
                                &object_words(named)[LINK_TWO_SLOT_USERS]);
        // This runs whatever links were gathered above, so a node of an unlisted type still leaves
        // a two-ended link that its child names.
        object_list_find_remove(/*predicate=*/nullptr, node,
                                &object_words(named)[LINK_TWO_DEPENDENTS]);
    }
}

void definition_link_arrays_release(persistent_object* node) {
    persistent_object* definition = match_definition_of(node);
    if (definition == nullptr) return;
    // Without match items the array of links stays too, even when filled. A second call also ends
    // here, because the first one cleared this word.
    if (value_block_count(object_ref(definition, DEFINITION_MATCH_ITEMS)) == 0) return;
    array_clear(definition, DEFINITION_MATCH_ITEMS);
    // The links are read from the array, so this must come before the array is cleared.
    for (persistent_object* link : definition_links(definition)) link_match_list_remove(link, node);
    array_clear(definition, DEFINITION_MATCH_LINKS);
}

void definition_end_links_release(persistent_object* node) {
    persistent_object* definition = match_definition_of(node);
    if (definition == nullptr) return;
    for (const std::int32_t word : {DEFINITION_END_LINK_FIRST, DEFINITION_END_LINK_SECOND}) {
        // The removal reads the link from the word, so it comes before the clearing. It is also
        // reached for an unset end, as the zero check only guards the write.
        link_match_list_remove(object_ref(definition, word), node);
        if (object_word(definition, word) == 0) continue;
        object_barrier(definition);
        object_ref_set(definition, word, nullptr);
    }
}
