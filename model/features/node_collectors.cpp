// The collectors of referenced nodes and their shared steps (node_collectors.h).
#include "model/features/node_collectors.h"

#include "model/features/node_references.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/reference_kinds.h"
#include "model/nodes/regeneration.h"
#include "objdb/node_accessors.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/features/reference_services.h"

namespace {

constexpr std::int32_t COLLECTORS_MODE_ALL = 1;  // the mode the type-name rows collect with

void collectors_insert_unless_node(persistent_object* node, persistent_object* end,
                                   persistent_object* set) {
    if (end != nullptr && end != node) (void)objset_insert(set, end);
}

void collectors_list_links_add(persistent_object* node, std::uint32_t cell,
                               persistent_object* set) {
    node_list_each(&cell, [&](persistent_object* link) { link_refs_add(node, link, set); });
}

}  // namespace

void link_refs_add(persistent_object* node, persistent_object* link, persistent_object* set) {
    if (link == nullptr) return;
    (void)objset_insert(set, link);
    if (class_is_a(link->class_id, link_two_ended_class()) != 0) {
        collectors_insert_unless_node(node, object_ref(link, LINK_END_NODE), set);
        collectors_insert_unless_node(node, object_ref(link, LINK_END_NODE_B), set);
        return;
    }
    if (class_is_a(link->class_id, link_one_ended_class()) != 0)
        collectors_insert_unless_node(node, object_ref(link, LINK_END_NODE), set);
}

void relation_refs_collect(persistent_object* node, std::int32_t mode, persistent_object* set) {
    const class_id part_reference = relation_target_class(RELATION_TARGET_C);
    const class_id single_reference = relation_target_class(RELATION_TARGET_F);
    const std::uint32_t records = object_word(node, MODEL_NODE_RELATIONS);
    node_list_each(&records, [&](persistent_object* record) {
        persistent_object* reference = object_ref(record, RELATION_RECORD_REFERENCE);
        if (reference == nullptr) return;
        if (reference->class_id == part_reference) {
            link_refs_add(node, object_ref(reference, PART_REFERENCE_PLACING_LINK), set);
            persistent_object* link = object_ref(reference, PART_REFERENCE_LINK_A);
            if (link == nullptr) link = object_ref(reference, PART_REFERENCE_LINK_B);
            link_refs_add(node, link, set);
            return;
        }
        if (mode == 0 || class_is_a(reference->class_id, single_reference) == 0) return;
        const persistent_object* links = object_ref(reference, SINGLE_REFERENCE_LINKS);
        const std::int32_t count = value_block_count(links);
        for (std::int32_t k = 0; k < count; ++k)
            link_refs_add(node, object_at(value_block_elements(links)[k]), set);
    });
}

void parameter_links_add(persistent_object* node, persistent_object* parameter,
                         persistent_object* set) {
    if (parameter == nullptr || class_is_a(parameter->class_id, parameter_node_class()) == 0)
        return;
    collectors_list_links_add(node, object_word(parameter, PARAMETER_NODE_TWO_ENDED_USERS), set);
    collectors_list_links_add(node, object_word(parameter, PARAMETER_NODE_ONE_ENDED_USERS), set);
}

void node_list_extend_references(const void*, std::int32_t mode, std::uint32_t* list_cell) {
    persistent_object* taken = objset_create(nullptr);
    node_list_each(list_cell, [&](persistent_object* element) {
        if (element != nullptr) (void)objset_insert(taken, element);
    });
    // Appended elements are walked too: the list is read by position while it grows.
    for (std::int32_t k = 0;; ++k) {
        persistent_object* head = object_at(*list_cell);
        if (head == nullptr || k >= static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT)))
            break;
        persistent_object* element = object_list_at(head, k);
        if (element != nullptr) node_references_append(element, mode, taken, list_cell);
    }
    object_delete(taken);
}

void node_refs_relations(persistent_object* node, persistent_object* set) {
    relation_refs_collect(node, COLLECTORS_MODE_ALL, set);
}

void node_refs_owned(persistent_object* node, persistent_object* set) {
    const std::uint32_t owned = object_word(node, MODEL_NODE_INSTANCES);
    persistent_object* head = object_at(owned);
    if (head == nullptr || object_word(head, LIST_HEAD_COUNT) == 0) return;
    persistent_object* first = object_list_at(head, 0);
    persistent_object* resolved = nullptr;
    object_reference_resolve(&first, &resolved);
    if (resolved != nullptr) (void)objset_insert(set, resolved);
}

void node_refs_relation_links(persistent_object* node, persistent_object* set) {
    std::uint32_t two_ended = 0;
    std::uint32_t one_ended = 0;
    std::int32_t status = 0;
    node_relation_links(node, &two_ended, &one_ended, &status);
    collectors_list_links_add(node, two_ended, set);
    collectors_list_links_add(node, one_ended, set);
    object_list_delete_all(&two_ended);
    object_list_delete_all(&one_ended);
}

void node_refs_none(persistent_object*, persistent_object*) {}
