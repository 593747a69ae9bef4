// Dependents reached through the link objects of a node: the objects that refer to the links of
// its reference, the nodes its links' parameter nodes set, and the nodes whose links name one of
// its links by slot.
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"

// Calls visit on each object of the list in word `list_word` of each link in the node's list cell.
template <typename Visit>
static void links_lists_each(persistent_object* node, std::int32_t links_word,
                             std::int32_t list_word, Visit&& visit) {
    const std::uint32_t links = object_word(node, links_word);
    node_list_each(&links, [&](persistent_object* link) {
        if (link == nullptr) return;
        const std::uint32_t listed = object_word(link, list_word);
        node_list_each(&listed, visit);
    });
}

void collect_dependents_of_reference(persistent_object* node, std::uint32_t* cell) {
    persistent_object* reference = object_at(object_word(node, MODEL_NODE_REFERENCE));
    if (reference == nullptr) return;
    links_lists_each(reference, MODEL_NODE_CHILDREN, LINK_ONE_REFERRERS,
                     [&](persistent_object* referrer) {
                         if (referrer != nullptr) object_list_find_or_append(referrer, cell);
                     });
}

void collect_dependents_of_parameters(persistent_object* node, std::uint32_t* cell) {
    auto add_set_node = [&](persistent_object* parameter) {
        if (parameter == nullptr) return;
        persistent_object* set = object_at(object_word(parameter, MODEL_NODE_PARAMETER_OWNER));
        if (set != nullptr) object_list_find_or_append(set, cell);
    };
    links_lists_each(node, MODEL_NODE_CHILDREN, LINK_ONE_PARAMETERS, add_set_node);
    links_lists_each(node, MODEL_NODE_TWO_ENDED, LINK_TWO_PARAMETERS, add_set_node);
}

void collect_dependents_of_child_links(persistent_object* node, std::uint32_t* cell) {
    if (trace_level_get() == 1) return;
    links_lists_each(node, MODEL_NODE_CHILDREN, LINK_ONE_SLOT_USERS, [&](persistent_object* user) {
        if (user == nullptr) return;
        persistent_object* end = object_at(object_word(user, LINK_END_NODE));
        if (end != nullptr) object_list_find_or_append(end, cell);
    });
}
