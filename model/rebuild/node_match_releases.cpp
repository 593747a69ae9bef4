// What a node gives up of its match bookkeeping when it goes: the arrays of match items and
// matched links of its definition, and its place in the match lists of the links it names.
#include "model/nodes/nodes.h"
#include "model/rebuild/link_matches.h"
#include "model/rebuild/node_utilities.h"

namespace {

persistent_object* definition_of(persistent_object* node) {
    return node == nullptr ? nullptr : object_at(object_word(node, NODE_DEFINITION));
}

// The array the definition owns in the word deleted, the word cleared (a missing array reads as
// empty).
void array_clear(persistent_object* definition, std::int32_t word) {
    persistent_object* block = object_ref(definition, word);
    if (block == nullptr) return;
    object_barrier(definition);
    object_ref_set(definition, word, nullptr);
    object_delete(block);
}

}  // namespace

void definition_link_arrays_release(persistent_object* node) {
    persistent_object* definition = definition_of(node);
    if (definition == nullptr) return;
    if (value_block_count(object_ref(definition, DEFINITION_MATCH_ITEMS)) == 0) return;
    array_clear(definition, DEFINITION_MATCH_ITEMS);
    const persistent_object* links = object_ref(definition, DEFINITION_MATCH_LINKS);
    const std::int32_t count = value_block_count(links);
    for (std::int32_t k = 0; k < count; ++k)
        link_match_list_remove(object_at(value_block_elements(links)[k]), node);
    array_clear(definition, DEFINITION_MATCH_LINKS);
}

void definition_end_links_release(persistent_object* node) {
    persistent_object* definition = definition_of(node);
    if (definition == nullptr) return;
    for (const std::int32_t word : {DEFINITION_END_LINK_FIRST, DEFINITION_END_LINK_SECOND}) {
        link_match_list_remove(object_ref(definition, word), node);
        if (object_word(definition, word) == 0) continue;
        object_barrier(definition);
        object_ref_set(definition, word, nullptr);
    }
}
