// Collection of dependents: from a list of changed nodes, every node that depends on them,
// appended to the list while it is walked so that dependents of dependents are reached in turn.
// Today the collection follows groups, parameter nodes, the parent lists of nested nodes and
// the links that name a node's links by slot.
#include "model/nodes/regeneration.h"

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

static std::int32_t dependent_order_key(const persistent_object* object) {
    return static_cast<std::int32_t>(object_word(object, NODE_ORDER_KEY));
}

void collect_dependents_of_group(persistent_object* node, std::uint32_t* cell) {
    persistent_object* owner = object_at(object_word(node, NODE_GROUP_OWNER));
    if (owner == nullptr) return;
    std::int32_t count = 0;
    persistent_object** related = nullptr;
    object_related_list(owner, &count, &related);
    // Appended once each: a node in its own group owner's related set would otherwise be
    // appended again at each of its visits, and the list would grow without end.
    for (std::int32_t k = 0; k < count; ++k)
        if (dependent_order_key(related[k]) >= dependent_order_key(node))
            object_list_find_or_append(related[k], cell);
    mem_free(related);
}

void collect_dependents_listed(persistent_object* node, std::uint32_t* cell) {
    const std::uint32_t listed = object_word(node, MODEL_NODE_PARENTS);
    node_list_each(&listed,
                   [&](persistent_object* object) { object_list_find_or_append(object, cell); });
}

void collect_dependents_into_set(std::uint32_t* cell, std::int32_t* status) {
    *status = 0;
    node_list_each(cell, [&](persistent_object* node) {
        collect_dependents_of_group(node, cell);
        collect_dependents_of_parameters(node, cell);
        collect_dependents_listed(node, cell);
        collect_dependents_of_child_links(node, cell);
    });
}

void collect_dependents_except_identity(persistent_object* node, std::uint32_t* cell) {
    object_list_append(node, cell);
    collect_dependents_of_parameters(node, cell);
    collect_dependents_by_attachment(node, cell);
    object_list_find_remove(nullptr, node, cell);
    std::int32_t identity = 0;
    node_identity_resolve(node, &identity);
    // A node without an identity shares it with no other node: nothing is taken out then.
    if (identity == 0 || *cell == 0) return;
    object_list_remove_if(
        [](void* user, persistent_object* listed) -> std::int32_t {
            std::int32_t other = 0;
            node_identity_resolve(listed, &other);
            return other == *static_cast<std::int32_t*>(user) ? 1 : 0;
        },
        &identity, cell);
}
