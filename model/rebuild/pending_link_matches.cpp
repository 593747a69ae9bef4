// The link matching of the model nodes until it is built: a link's match list is the object list
// in its word of referring nodes, and removing a node from it is the list's own removal (the cell
// is cleared with the last element).
#include "model/nodes/links.h"
#include "model/rebuild/link_matches.h"
#include "objdb/object_lists.h"

void link_match_list_remove(persistent_object* link, persistent_object* node) {
    if (link == nullptr || node == nullptr) return;
    const std::int32_t word = link_is_two_ended(link) ? LINK_TWO_DEPENDENTS : LINK_ONE_REFERRERS;
    if (object_word(link, word) == 0) return;
    object_barrier(link);
    object_list_find_remove(/*predicate=*/nullptr, node, &object_words(link)[word]);
}

// No definition keeps match items yet.
void list_match_links(persistent_object*, persistent_object*, persistent_object*) {}

// No node has link items to collect yet.
void node_link_items_collect(persistent_object*, std::uint32_t*, std::uint32_t*, std::int32_t,
                             std::int32_t* status) {
    *status = 0;
}
