// The references of nodes for a batch update: the nodes a node refers to, the nodes that refer to
// a node, and the batch's list widened until every node that must follow the chosen ones is in it.
#include <cstdint>
#include <string>
#include <vector>

#include "model/features/node_references.h"
#include "model/features/placements.h"
#include "model/nodes/entity_nodes.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_order.h"
#include "model/rebuild/rebuild.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "objdb/parameter_tables.h"
#include "runtime/heap.h"
#include "services/features/regeneration_services.h"

namespace {
// State shared by the collection and widening passes, since the routines run over a marked set are
// handed only a cell as their argument. There is one instance for the whole file, so a collection
// of referrers must finish before another one starts.
struct BatchListState {
    persistent_object* referred = nullptr;  // the node whose referrers are being collected
    bool grew = false;                      // a pass of the widening added a node
};
constinit BatchListState batch_lists;

// The cell holds the id of a list, so it is resolved first. The element starts as null, and a
// search that leaves it so means the node is not in the list.
bool holds(const std::uint32_t* cell, const persistent_object* node) {
    persistent_object* element = nullptr;
    object_list_find(nullptr, const_cast<persistent_object*>(node), object_at(*cell), &element);
    return element != nullptr;
}

bool has_partner(const persistent_object* node) {
    return object_word(node, MODEL_NODE_PARTNER) != 0;
}

// Calls visit on each parent link of the node of the member-pattern type.
template <typename Visit>
void member_pattern_parents_each(persistent_object* node, Visit&& visit) {
    // The parents are read into a list of this function's own, which is deleted after the walk;
    // visit receives the parents, not the list.
    std::uint32_t parents = 0;
    node_parent_link_get(node, &parents);
    node_list_each(&parents, [&](persistent_object* parent) {
        if (parent != nullptr && node_type_is(parent, type_name_t14)) visit(parent);
    });
    object_list_delete_all(&parents);
}

// The elements being sorted are object ids rather than pointers, so both are resolved before node
// order decides.
int order_compare_ids(const void* a, const void* b) {
    return node_order_compare(object_at(*static_cast<const std::uint32_t*>(a)),
                              object_at(*static_cast<const std::uint32_t*>(b)));
}
}  // namespace

// Appends the node itself first, then what it refers to. Callers have to allow for that first
// entry: batch_list_extend skips it, and referrer_member_test rejects the searched node before
// coming here, as it would otherwise be found in its own list.
void node_refs_collect(persistent_object* node, std::uint32_t* cell) {
    object_list_append(node, cell);
    std::int32_t mode = 0;
    if (node_type_is(node, type_name_t8)) {
        // An instance refers to its pattern; an instance of a member pattern to what its
        // reference stands on.
        persistent_object* pattern = nullptr;
        object_get_definition_link7_of_t8(node, &pattern);
        if (pattern != nullptr && !node_type_is(pattern, type_name_t14)) {
            object_list_find_or_append(pattern, cell);
            return;
        }
        // Two kinds of reference end the search here: a based one with a base node, and a solid
        // feature with at least one entity. Every other case, such as a based reference whose base
        // is null, falls through to the general collection at the end.
        persistent_object* reference = nullptr;
        node_resolve_reference(node, &reference);
        if (reference != nullptr && node_type_is(reference, type_name_based)) {
            if (persistent_object* base = node_base_node_get(reference)) {
                object_list_find_or_append(base, cell);
                return;
            }
        } else if (reference != nullptr && node_is_solid_feature(reference) != 0) {
            std::int32_t count = 0;
            std::uint32_t* handles = nullptr;
            node_entity_list_kind2(reference, &count, &handles);
            for (std::int32_t k = 0; k < count; ++k)
                if (persistent_object* entity_node = handle_lookup_or_null(handles[k]))
                    object_list_find_or_append(entity_node, cell);
            if (handles != nullptr) mem_free(handles);
            // The count decides, not what was appended: with 2 handles that both resolve to no
            // node, the function still returns here.
            if (count > 0) return;
        }
    } else if (node_type_is(node, type_name_t4)) {
        // Only a node of this type can get mode 1, and only when its formatted label contains the
        // all-members text; all others are collected with mode 0.
        std::string label;
        node_label_format(node, &label);
        mode = label.find(label_text_all_members.text) != std::string::npos ? 1 : 0;
    }
    // The set is filled with what the cell already holds, the node included, before the general
    // collection receives both.
    persistent_object* taken = objset_create(nullptr);
    object_set_add_list(object_at(*cell), &taken);
    node_references_append(node, mode, taken, cell);
    object_delete(taken);
}

// Tests one member of the marked set by collecting its references and looking for the searched
// node among them. A link object stands for the node at its end, so one node can be met several
// times; it is appended only once.
std::int32_t referrer_member_test(persistent_object* object, std::uint32_t* cell) {
    persistent_object* node = nullptr;
    if (nodes_inner::object_is_model_node(object))
        node = object;
    else if (object != nullptr && class_is_a(object->class_id, link_one_ended_class()) != 0)
        node = object_ref(object, LINK_END_NODE);
    if (node == nullptr || node == batch_lists.referred || has_partner(node)) return 0;
    std::uint32_t references = 0;
    node_refs_collect(node, &references);
    if (holds(&references, batch_lists.referred)) object_list_find_or_append(node, cell);
    object_list_delete_all(&references);
    return 0;
}

// Marks the dependents of the node, keeps those that really refer to it, then adds related owners
// and parents. What out_cell already holds stays, and the results are appended behind it.
void node_referrers_collect(std::int32_t mode, persistent_object* node, std::uint32_t* out_cell) {
    batch_lists.referred = node;
    persistent_object* marked = objset_create(nullptr);
    persistent_object* given[1] = {node};
    (void)nodes_dependents_mark_b(given, 1, marked);
    std::uint32_t found = 0;
    objset_for_each(
        marked,
        [](persistent_object* member, void* user) -> std::int32_t {
            return referrer_member_test(member, static_cast<std::uint32_t*>(user));
        },
        &found);
    object_delete(marked);
    // Sorting comes before the owners are added, so the direct referrers are in node order and the
    // owners follow them.
    if (found != 0) object_list_sort(order_compare_ids, object_at(found));
    // The owners of the member patterns the nested referrers hang from, and the parents of a
    // nested instance, refer to it too.
    std::uint32_t owners = 0;
    // Owners are gathered in a second list so that the found list does not change while it is
    // walked. Duplicates go at the merge: found A, B with owners B, C, C becomes A, B, C.
    node_list_each(&found, [&](persistent_object* referrer) {
        if (!object_has_link19_not_t8(referrer)) return;
        member_pattern_parents_each(referrer, [&](persistent_object* parent) {
            if (persistent_object* owner = object_link18_owner(parent))
                object_list_append(owner, &owners);
        });
    });
    if (object_has_link19(node) && node_type_is(node, type_name_t8)) {
        std::uint32_t parents = 0;
        node_parent_link_get(node, &parents);
        node_list_each(&parents, [&](persistent_object* parent) {
            if (parent != nullptr) object_list_append(parent, &owners);
        });
        object_list_delete_all(&parents);
    }
    node_list_each(&owners,
                   [&](persistent_object* owner) { object_list_find_or_append(owner, &found); });
    object_list_delete_all(&owners);
    batch_lists.referred = nullptr;
    // Mode 1 passes on only the nodes of type t7; any other mode passes on everything found.
    if (mode == 1) {
        node_list_each(&found, [&](persistent_object* referrer) {
            if (node_type_is(referrer, type_name_t7)) object_list_append(referrer, out_cell);
        });
        object_list_delete_all(&found);
        return;
    }
    node_list_each(&found,
                   [&](persistent_object* referrer) { object_list_append(referrer, out_cell); });
    object_list_delete_all(&found);
}

void batch_node_relatives_add(persistent_object* node, std::uint32_t* cell) {
    // The one place that sets grew, and only for a node newly appended: null, chain-marked and
    // already listed nodes leave it alone.
    auto join = [&](persistent_object* relative) {
        if (relative == nullptr || node_chain_mark_find(relative) != 0 || holds(cell, relative))
            return;
        object_list_append(relative, cell);
        batch_lists.grew = true;
    };
    // A nested instance brings in its referrers and nothing else; a t7 node brings in the owners
    // of the member patterns above its nested entity nodes.
    if (object_has_link19(node) && node_type_is(node, type_name_t8)) {
        const std::uint32_t referrers = object_word(node, MODEL_NODE_REFERRERS);
        node_list_each(&referrers, join);
        return;
    }
    if (!node_type_is(node, type_name_t7)) return;
    std::int32_t count = 0;
    std::uint32_t* handles = nullptr;
    node_entity_list_kind2(node, &count, &handles);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* entity_node = handle_lookup_or_null(handles[k]);
        if (entity_node == nullptr || !object_has_link19_not_t8(entity_node)) continue;
        member_pattern_parents_each(
            entity_node, [&](persistent_object* parent) { join(object_link18_owner(parent)); });
    }
    if (handles != nullptr) mem_free(handles);
}

std::int32_t batch_member_add(persistent_object* member, std::uint32_t* cell) {
    if (!nodes_inner::object_is_model_node(member) || node_chain_mark_find(member) != 0) return 0;
    if (object_has_link19_not_t8(member)) {
        // A nested node that is no instance is judged by its first referrer: if that is absent,
        // chain-marked or has a partner, neither the node nor its owners are added.
        persistent_object* first =
            object_list_at(object_at(object_word(member, MODEL_NODE_REFERRERS)), 0);
        if (first == nullptr || node_chain_mark_find(first) != 0 || has_partner(first)) return 0;
        object_list_find_or_append(member, cell);
        member_pattern_parents_each(member, [&](persistent_object* parent) {
            if (node_chain_mark_find(parent) != 0) return;
            persistent_object* owner = object_link18_owner(parent);
            if (owner == nullptr) return;
            object_list_find_or_append(owner, cell);
            batch_node_relatives_add(owner, cell);
        });
        return 0;
    }
    if (has_partner(member)) return 0;
    object_list_find_or_append(member, cell);
    batch_node_relatives_add(member, cell);
    return 0;
}

// Widens the list in place. If join adds B to a list of A, grew sends the loop round again with A
// and B as the starting nodes; a pass in which join adds nothing is the last.
void batch_list_extend(std::uint32_t* cell) {
    do {
        // The widening repeats until a pass adds nothing: group nodes met in a later pass bring
        // their references as those of the first pass do.
        node_list_each(cell, [&](persistent_object* node) {
            if (node == nullptr || !node_type_is(node, type_name_t4) ||
                object_has_definition_link3(node))
                return;
            std::uint32_t references = 0;
            node_refs_collect(node, &references);
            node_list_each(&references, [&](persistent_object* referred) {
                if (referred != node) object_list_find_or_append(referred, cell);
            });
            object_list_delete_all(&references);
        });
        batch_lists.grew = false;
        // With an empty list there is nothing to widen, so the extra nodes are not even requested.
        if (*cell == 0) return;
        std::uint32_t extra = 0;
        feature_batch_extra_list(1, 1, 1, &extra);
        // The marking takes an array and a count, so both lists are flattened into one. The extra
        // nodes serve as starting points for the marking and are not themselves appended to the
        // cell here.
        std::vector<persistent_object*> nodes;
        node_list_each(cell, [&](persistent_object* node) { nodes.push_back(node); });
        node_list_each(&extra, [&](persistent_object* node) { nodes.push_back(node); });
        persistent_object* marked = objset_create(nullptr);
        (void)nodes_dependents_mark_b(nodes.data(), static_cast<std::int32_t>(nodes.size()),
                                      marked);
        objset_for_each(
            marked,
            [](persistent_object* member, void* user) -> std::int32_t {
                return batch_member_add(member, static_cast<std::uint32_t*>(user));
            },
            cell);
        object_delete(marked);
        object_list_delete_all(&extra);
    } while (batch_lists.grew);
}
