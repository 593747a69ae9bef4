// Collection of dependents: from a list of changed nodes, every node that depends on them,
// appended to the list while it is walked so that dependents of dependents are reached in turn.
// Today the collection follows groups and the parent lists of nested nodes.
#include "model/nodes/regeneration.h"

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

static std::int32_t order_key(const persistent_object* object) {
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
        if (order_key(related[k]) >= order_key(node)) object_list_find_or_append(related[k], cell);
    mem_free(related);
}

void collect_dependents_listed(persistent_object* node, std::uint32_t* cell) {
    persistent_object* listed = object_at(object_word(node, MODEL_NODE_PARENTS));
    for (std::int32_t k = 0; persistent_object* object = object_list_at(listed, k); ++k)
        object_list_find_or_append(object, cell);
}

void collect_dependents_into_set(std::uint32_t* cell, std::int32_t* status) {
    *status = 0;
    for (std::int32_t k = 0; persistent_object* node = object_list_at(object_at(*cell), k); ++k) {
        collect_dependents_of_group(node, cell);
        collect_dependents_listed(node, cell);
    }
}
