// The nodes of entities and the entities of nodes as the entity lists ask them: list members that
// the feature services mark, a node's entities by kind and their nodes, the members of a list
// that stand for no feature, the users of an entity moved after the node of another, the links of
// the part reference an entity's node names, a node evaluated by its number and the entity nodes
// that a change of an entity refreshes. The users of an entity are found in entity_users.cpp.
#include "model/nodes/entity_nodes.h"
#include "model/nodes/regeneration.h"

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "app/nodes.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "model/features/reorder.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/member_marks.h"

namespace {

// The code of a node's body entities that the entity lists read.
constexpr std::int32_t LISTED_BODY_ENTITIES_CODE = 8;
// The kernel entity list of a datum node that holds its kernel-body references.
constexpr std::int32_t KERNEL_BODY_REFERENCES = 1;
// The words of a part reference that name its two links.
constexpr std::int32_t PART_REFERENCE_LINK = 12;
constexpr std::int32_t PART_REFERENCE_SECOND_LINK = 13;
// The reorder moves the users after the node and may take further nodes with them.
constexpr std::int32_t REORDER_AFTER = 2;
constexpr std::int32_t REORDER_MAY_GROW = 1;

// Drops 0 and keeps the order of first appearance: adding 5, 0, 7, 5 leaves 5, 7. The search is
// linear, so the cost grows with the square of the number of distinct values.
void add_once(std::vector<std::uint32_t>& values, std::uint32_t value) {
    if (value != 0 && std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

// The integers of a kernel list, and the list deleted.
std::vector<std::int32_t> kernel_list_take(std::int32_t list) {
    std::vector<std::int32_t> values;
    if (list == 0) return values;
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    if (error == 0 && count > 0) {
        values.resize(static_cast<std::size_t>(count));
        // Positions in the kernel list count from 1, so starting at 1 with the full count reads
        // the whole list into the vector sized just before.
        const std::int32_t first = 1;
        kernel_entry_123(&list, &first, &count, values.data(), &error);
        if (error != 0) (void)check_kernel_status(&error);
    }
    // The list is deleted even when the count or the read failed, so the caller has nothing to
    // release. The tag came by value: the caller's own variable still holds it and must not be
    // used as a list again.
    kernel_delete_a(&list, &error);
    return values;
}

std::vector<entity_tag> reference_rows(entity_tag entity) {
    std::int32_t rows = 0;
    std::vector<entity_tag> references(ACCESSOR_LIST_ROWS);
    (void)entity_ref_list_get(&entity, &rows, references.data());
    // The reported count is clamped to the length of the buffer: a negative count gives an empty
    // result, and one above ACCESSOR_LIST_ROWS adds no zero rows that were not read.
    references.resize(static_cast<std::size_t>(std::clamp(rows, 0, ACCESSOR_LIST_ROWS)));
    return references;
}

bool entity_has_entity_node(entity_tag entity) {
    std::uint8_t has = 0;
    entity_has_node(entity, &has);
    return has != 0;
}

// Gathers from up to three sources into one vector, so an entity found twice stays at its first
// place. The two type tests are independent of each other: a node that passes both contributes its
// pattern rows and then its kernel-body rows.
std::vector<std::uint32_t> nodes_entities(std::int32_t kind, persistent_object* node) {
    std::vector<std::uint32_t> entities;
    std::int32_t body_list = 0;
    node_body_entities_dispatch(LISTED_BODY_ENTITIES_CODE, node, &body_list);
    for (const std::int32_t entity : kernel_list_take(body_list))
        add_once(entities, static_cast<std::uint32_t>(entity));
    if (node_type_contains(node, type_text_pattern)) {
        std::int32_t count = 0;
        std::uint32_t* entries = nullptr;
        // The entries themselves are not collected, only the entities in their reference rows. The
        // array is this function's to free once the loop has read it.
        node_attr_list_get(node, &count, &entries);
        for (std::int32_t k = 0; k < count; ++k)
            for (const entity_tag row : reference_rows(entries[k])) add_once(entities, row);
        mem_free(entries);
    }
    if (node_type_is(node, type_name_t2)) {
        std::int32_t count = 0, status = 0;
        std::uint32_t* references = nullptr;
        node_kernel_lists_get(node, KERNEL_BODY_REFERENCES, &count, &status, &references);
        for (std::int32_t k = 0; k < count; ++k)
            for (const entity_tag row : reference_rows(references[k])) add_once(entities, row);
        mem_free(references);
    }
    // The filter runs last, over all sources together. A kind other than 2 is not refused but
    // returns the unfiltered set.
    if (kind == NODE_ENTITIES_WITH_NODES)
        std::erase_if(entities,
                      [](std::uint32_t entity) { return !entity_has_entity_node(entity); });
    return entities;
}

// A null node answers false, so entity_list_members_other counts a member without a node among
// those that stand for no feature.
bool node_is_feature(const persistent_object* node) {
    return node != nullptr &&
           (node_is_solid_feature(node) != 0 || node_is_entity_list_feature(node) != 0);
}

// The node whose number (its result word) is the number, among the current model's nodes.
persistent_object* node_of_number(std::int32_t number) {
    persistent_object* model = session_current_model_get();
    // Number 0 is refused before the walk because a node without a result holds 0 in its result
    // word and would otherwise match.
    if (model == nullptr || number == 0) return nullptr;
    // The walk follows the model's chain and stops at the first match, so if two nodes held the
    // same number the earlier one would be taken.
    for (persistent_object* node = object_ref(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = object_ref(node, MODEL_NODE_NEXT))
        if (static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT)) == number) return node;
    return nullptr;
}

// False when the entity has no list entry; else the entity's node and the part reference its
// relation record names (null when none).
bool entity_part_reference(entity_tag entity, persistent_object** node_out,
                           const persistent_object** part_reference_out) {
    *node_out = nullptr;
    *part_reference_out = nullptr;
    std::int32_t found = 0;
    entity_tag entry = 0;
    (void)entity_list_get_flag(&entity, &found, &entry);
    // Both outputs are already null here, so a caller that gets false can still read them.
    if (found == 0) return false;
    node_from_entity_kind(1, entity, node_out);
    persistent_object* part_reference = nullptr;
    persistent_object* record = nullptr;
    node_relation_record_find(*node_out, RELATION_RECORDS_OF_PART_REFERENCES, nullptr,
                              &part_reference, &record);
    *part_reference_out = part_reference;
    return true;
}

// A null link answers 0, which lets callers pass on an absent part-reference link without a test.
// The number of ends selects the getter, here and in link_entity_slot, so the two must keep the
// same choice.
kernel_tag link_kernel_reference(const persistent_object* link) {
    if (link == nullptr) return 0;
    return link_is_two_ended(link) ? node_reference2_get(link) : node_reference_get(link);
}

std::uint32_t link_entity_slot(const persistent_object* link) {
    if (link == nullptr) return 0;
    return link_is_two_ended(link) ? node_definition_get(link) : node_entity_slot_get(link);
}

}  // namespace

std::uint8_t entity_list_has_marked_member(std::int32_t mode, const entity_tag* list) {
    if (entity_type(*list) != CLASS_ENTITY_LIST.value) return 0;
    for (const entity_tag member : nodes_inner::list_entity_members(*list)) {
        if (member == 0 || entity_subtype(member) == 0) continue;
        std::int32_t item = 0, state = 0;
        std::uint32_t value = 0;
        list_member_item_get(member, &item);
        list_member_state_get(item, &state);
        list_member_value_get(item, &value);
        if (state != 1) continue;
        // The conditional binds more loosely than the && after it. A member of state 1 with value
        // 50, where 50 has no node, answers 1 in mode 1; in another mode the loop goes on to the
        // next member.
        if (mode == 1 ? value != 0 : value != 0 && entity_has_entity_node(value)) return 1;
    }
    return 0;
}

void node_entities_of_kind(std::int32_t kind, persistent_object* node, std::int32_t* count_out,
                           entity_tag** array_out) {
    const std::vector<std::uint32_t> entities = nodes_entities(kind, node);
    *count_out = static_cast<std::int32_t>(entities.size());
    *array_out = nodes_inner::handles_array(entities);
}

void node_entity_list_kind2(persistent_object* node, std::int32_t* count_out,
                            std::uint32_t** array_out) {
    // Entities can share a node, so the handles are made unique again: two entities of one node
    // and a third of another give two handles.
    std::vector<std::uint32_t> nodes;
    for (const std::uint32_t entity : nodes_entities(NODE_ENTITIES_WITH_NODES, node))
        if (persistent_object* owner = node_from_entity(entity))
            add_once(nodes, object_to_handle(owner));
    *count_out = static_cast<std::int32_t>(nodes.size());
    *array_out = nodes_inner::handles_array(nodes);
}

void entity_list_members_other(entity_tag list, std::int32_t* count_out, entity_tag** array_out) {
    // Members are taken in list order and without removing repeats, unlike the node entity arrays
    // above. An entity that is not a list leaves the vector empty and so gives count 0.
    std::vector<std::uint32_t> others;
    if (entity_type(list) == CLASS_ENTITY_LIST.value)
        for (const entity_tag member : nodes_inner::list_entity_members(list))
            if (entity_is_curve_member(member) != 0 && !node_is_feature(node_from_entity(member)))
                others.push_back(member);
    *count_out = static_cast<std::int32_t>(others.size());
    *array_out = nodes_inner::handles_array(others);
}

void node_users_reorder(const entity_tag* entity, const entity_tag* other, std::int32_t* out) {
    *out = 0;
    persistent_object* node = node_from_entity(*entity);
    if (node == nullptr) return;
    // Order keys are compared as signed numbers. With a key of 30 here, a user at 10 stands before
    // the node and has to move, while users at 30 or 45 stay.
    const auto key = static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
    std::vector<persistent_object*> users;
    for (const bool two_ended : {false, true})
        for (persistent_object* link : nodes_inner::entity_links(*other, two_ended))
            if (persistent_object* end = object_ref(link, LINK_END_NODE)) users.push_back(end);
    std::uint32_t kind1_cell = 0;
    entity_nodes_into_list(false, *other, &kind1_cell);
    persistent_object* kind1 = object_at(kind1_cell);
    const std::int32_t kind1_count =
        kind1 == nullptr ? 0 : static_cast<std::int32_t>(object_word(kind1, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < kind1_count; ++k) users.push_back(object_list_at(kind1, k));
    // The list was only a carrier: its nodes are already copied into users, so it can go before
    // the keys are compared.
    object_list_delete_all(&kind1_cell);

    std::uint32_t moved_cell = 0;
    // A node may use the other entity through several links and also be in the kind 1 list;
    // find-or-append puts it into the move once. The node itself is left out, as it cannot be
    // moved after itself.
    for (persistent_object* user : users)
        if (user != nullptr && user != node &&
            static_cast<std::int32_t>(object_word(user, NODE_ORDER_KEY)) < key)
            object_list_find_or_append(user, &moved_cell);
    // An empty cell means that no user stands before the node, so the order already holds and out
    // stays 0.
    if (moved_cell == 0) return;
    std::int32_t status = 0;
    // Only the dependency and not-movable statuses become out 1. Any other status leaves 0, so out
    // 0 does not by itself prove that nodes were moved.
    node_reorder(node, &moved_cell, REORDER_AFTER, REORDER_MAY_GROW, &status);
    object_list_delete_all(&moved_cell);
    *out = status == REORDER_DEPENDENCY || status == REORDER_NOT_MOVABLE ? 1 : 0;
}

std::int32_t entity_relation_reference(entity_tag entity, persistent_object** node_out,
                                       std::int32_t* reference_out) {
    *reference_out = 0;
    const persistent_object* part_reference = nullptr;
    if (!entity_part_reference(entity, node_out, &part_reference)) return 0;
    if (part_reference != nullptr)
        *reference_out = static_cast<std::int32_t>(
            link_kernel_reference(object_ref(part_reference, PART_REFERENCE_LINK)));
    // Answer 1 covers both an entity whose node names no part reference and a link without a
    // kernel reference; the value is 0 in either case.
    return *reference_out != 0 ? 2 : 1;
}

std::int32_t entity_relation_reference_or_slot(entity_tag entity, persistent_object** node_out,
                                               std::int32_t* value_out) {
    *value_out = 0;
    const persistent_object* part_reference = nullptr;
    if (!entity_part_reference(entity, node_out, &part_reference)) return 0;
    const persistent_object* link = part_reference == nullptr
                                        ? nullptr
                                        : object_ref(part_reference, PART_REFERENCE_SECOND_LINK);
    const kernel_tag reference = link_kernel_reference(link);
    // The kernel reference wins over the slot. The answer tells the caller which of the two the
    // value is: 2 for a reference, 1 for a slot, which is 0 when there is no link.
    if (reference != 0) {
        *value_out = static_cast<std::int32_t>(reference);
        return 2;
    }
    *value_out = static_cast<std::int32_t>(link_entity_slot(link));
    return 1;
}

std::int32_t node_evaluate_by_number(std::int32_t number, std::int32_t* err) {
    persistent_object* node = node_of_number(number);
    if (node == nullptr) {
        *err = GENERIC_ERROR_CODE;
        return 0;
    }
    std::int32_t result = 0;
    *err = class_op_call_09(node, &result);
    // A failed evaluation returns before the result word is written, so the node can still be
    // found by its old number.
    if (*err != 0) return 0;
    // The result word is also the number that node_of_number searches for, so success renumbers
    // the node: one found by 12 that evaluates to 1007 must be asked for by 1007 next time.
    object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(result));
    return result;
}

void entity_node_refresh(entity_tag entity) {
    std::int32_t number = 0;
    entity_first_data_word_v(&entity, &number);
    node_data_entity_attach(node_of_number(number));
    // Linked nodes are attached whatever their numbers are, so a node that depends on the entity
    // only through a link is refreshed too. The list is temporary and is deleted after the loop.
    std::uint32_t linked_cell = 0;
    entity_linked_nodes(entity, &linked_cell);
    persistent_object* linked = object_at(linked_cell);
    const std::int32_t count =
        linked == nullptr ? 0 : static_cast<std::int32_t>(object_word(linked, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k) node_data_entity_attach(object_list_at(linked, k));
    object_list_delete_all(&linked_cell);
}

void node_dependents_into_list(persistent_object* node, std::uint32_t* cell) {
    // The collection uses one list as both its starting set and its result. A separate list keeps
    // nodes already in the caller's cell from being expanded as well; the results are then merged
    // without repeats, so several calls can fill one cell.
    std::uint32_t gathered_cell = 0;
    object_list_append(node, &gathered_cell);
    std::int32_t status = 0;
    collect_dependents_into_set(&gathered_cell, &status);
    persistent_object* gathered = object_at(gathered_cell);
    const std::int32_t count =
        gathered == nullptr ? 0 : static_cast<std::int32_t>(object_word(gathered, LIST_HEAD_COUNT));
    for (std::int32_t k = 0; k < count; ++k)
        if (persistent_object* dependent = object_list_at(gathered, k))
            object_list_find_or_append(dependent, cell);
    object_list_delete_all(&gathered_cell);
}
