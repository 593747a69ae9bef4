// The links the feature system collects for a node: by its type, the definition's matched links
// followed by the link-item collection, or the collection alone.
#include "model/rebuild/link_collections.h"

#include "model/nodes/nodes.h"
#include "model/rebuild/link_matches.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

// Gathers the links of a node whose type is one of two, and leaves the list of any other node
// untouched with status 0. The test decides that, and the collector calls it before doing anything
// else. Both types take what the link-item collection finds; the listed type puts its definition's
// matched links in front.
std::uint8_t node_links_collect_test(const persistent_object* node) {
    return node_type_is(node, type_name_match_collected) ||
                   node_type_is(node, type_name_match_listed_collected)
               ? 1
               : 0;
}

void node_links_collect(persistent_object* node, std::uint32_t* list, std::uint32_t* extra,
                        std::int32_t mode, std::int32_t* status) {
    *status = 0;
    if (node_links_collect_test(node) == 0) return;
    std::uint32_t collected = 0;
    node_link_items_collect(node, &collected, extra, mode, status);
    // The collection has already run, but into a temporary list, so these links still enter the
    // caller's list ahead of the collected ones.
    if (node_type_is(node, type_name_match_listed_collected)) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        const persistent_object* block =
            definition == nullptr ? nullptr : object_ref(definition, DEFINITION_MATCH_LINKS);
        for (std::int32_t k = 0; k < value_block_count(block); ++k)
            if (persistent_object* link = object_at(value_block_elements(block)[k]))
                object_list_find_or_append(link, list);
    }
    persistent_object* head = object_at(collected);
    for (std::int32_t k = 0; object_list_at(head, k) != nullptr; ++k)
        object_list_find_or_append(object_list_at(head, k), list);
    // Only the temporary list goes here; the caller keeps its own.
    object_list_delete_all(&collected);
}
