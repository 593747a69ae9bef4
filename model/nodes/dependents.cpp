// Collection of dependents: from a list of changed nodes, every node that depends on them,
// appended to the list while it is walked so that dependents of dependents are reached in turn.
// Today the collection follows groups, parameter nodes, the parent lists of nested nodes and
// the links that name a node's links by slot.
#include "model/nodes/regeneration.h"

#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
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

// The group heads whose groups' dependents are being collected.
static std::uint32_t dependents_visiting_list = 0;

static bool object_list_holds(std::uint32_t cell, persistent_object* object) {
    persistent_object* element = nullptr;
    object_list_find(nullptr, object, object_at(cell), &element);
    return element != nullptr;
}

static void collect_dependents_of_t4_source(persistent_object* node, std::uint32_t* cell,
                                            std::int32_t* status) {
    *status = 0;
    std::int32_t is_head = 0;
    node_is_t4_mode2(&node, &is_head);
    if (is_head == 0 || object_list_holds(dependents_visiting_list, node)) return;
    persistent_object* source = nullptr;
    node_definition_group_get(node, &source);
    if (source == nullptr) return;
    std::int32_t count = 0;
    object_group_members(source, &count, nullptr);
    if (count <= 0) return;
    object_list_append(node, &dependents_visiting_list);
    persistent_object** members = nullptr;
    object_group_members(source, &count, &members);
    std::uint32_t collected = 0;
    for (std::int32_t k = 0; k < count; ++k) object_list_append(members[k], &collected);
    collect_dependents_into_set(&collected, status);
    if (*status == 0)
        node_list_each(&collected, [&](persistent_object* found) {
            for (std::int32_t k = 0; k < count; ++k)
                if (members[k] == found) return;
            object_list_find_or_append(found, cell);
        });
    mem_free(members);
    object_list_delete_all(&collected);
    object_list_find_remove(nullptr, node, &dependents_visiting_list);
}

void collect_dependents_guarded(persistent_object* node, std::uint32_t* cell,
                                std::int32_t* status) {
    const bool finished = guard_jump([&] { collect_dependents_of_t4_source(node, cell, status); });
    if (!finished) {
        object_list_delete_all(&dependents_visiting_list);
        error_reraise();
    }
    if (*status != 0) object_list_delete_all(&dependents_visiting_list);
}

void collect_dependents_into_set(std::uint32_t* cell, std::int32_t* status) {
    *status = 0;
    node_list_each(cell, [&](persistent_object* node) {
        if (*status != 0) return;
        collect_dependents_of_group(node, cell);
        collect_dependents_guarded(node, cell, status);
        if (*status != 0) return;
        collect_dependents_of_parameters(node, cell);
        collect_dependents_listed(node, cell);
        collect_dependents_by_attachment(node, cell);
        collect_dependents_by_type(node, cell);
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
