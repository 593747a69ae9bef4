// The release of the identity attributes that models of stored version 27 and older keep for some
// node families: each selected node's identity chain is followed through the numbered items of
// its identities, and the kernel attributes made on those identities are deleted (with, for the
// two families whose type names carry the fixed texts, the group membership that went with them).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/node_order.h"
#include "model/upgrade/upgrade.h"
#include "objdb/model_checks.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/features/identity_attributes.h"
#include "services/kernel/kernel.h"

namespace {

bool passes(const persistent_object* node, upgrade_node_predicate predicate) {
    return node != nullptr && predicate(node) != 0;
}

// The numbered item of an identity value, and the node of the feature type it relates first.
persistent_object* related_node_of(std::int32_t value) {
    persistent_object* item = nullptr;
    model_find_numbered_item(value, &item);
    if (item == nullptr) return nullptr;
    persistent_object* node = nullptr;
    object_find_related_of_kind(item, &node);
    return node;
}

void group_membership_release(persistent_object* node) {
    if (persistent_object* holder = object_ref(node, MODEL_NODE_OBJECT_WORD_A)) {
        object_word_set(node, MODEL_NODE_OBJECT_WORD_A, 0);
        if (object_word(holder, MODEL_NODE_RELATED_SET) != 0)
            object_list_find_remove(nullptr, node, &object_words(holder)[MODEL_NODE_RELATED_SET]);
    }
    persistent_object* owner = object_ref(node, NODE_GROUP_OWNER);
    if (owner == nullptr) return;
    object_group_remove(owner, node);
    object_word_set(node, NODE_GROUP_OWNER, 0);
}

// One kernel attribute of an identity value and the node it refers to.
void attribute_release(kernel_tag attribute, persistent_object* node,
                       upgrade_node_predicate predicate) {
    if (node == nullptr) return;
    const auto identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    if (passes(node, predicate)) {
        (void)kernel_entities_delete(1, &attribute);
        if (attribute == identity) object_word_set(node, MODEL_NODE_IDENTITY_TAG, 0);
    } else {
        // The group word read as it stands: a node in no group has no head to ask.
        persistent_object* owner = object_ref(node, NODE_GROUP_OWNER);
        persistent_object* head = nullptr;
        if (owner != nullptr) object_find_related_of_kind(owner, &head);
        if (passes(head, predicate) && attribute != identity)
            (void)kernel_entities_delete(1, &attribute);
    }
    if (passes(node, predicate) &&
        (node_type_contains_a(node) != 0 || node_type_contains_b(node) != 0))
        group_membership_release(node);
}

// The values of the older layouts' identity attribute dropped from a kernel entity.
void identity_attribute_drop(kernel_tag entity) {
    std::int32_t status = 0;
    node_attribute_drop(entity, identity_drop_kattr(), &status);
    if (status != 0) (void)check_kernel_status(&status);
}

}  // namespace

void node_identity_chain_values(persistent_object* node, std::int32_t** values_out,
                                std::int32_t* count_out) {
    *values_out = nullptr;
    *count_out = 0;
    std::int32_t room = 0;
    while (node != nullptr) {
        while (node != nullptr && object_has_link19_not_t8(node)) node = node_parent_get(node);
        if (node == nullptr) break;
        const auto identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
        if (identity == 0) break;
        std::int32_t value = 0;
        if (kernel_entity_identity(identity, &value) != 0) break;
        // A chain that comes round to a value it holds (the item of a node's own identity relates
        // that node) has no more to give.
        if (std::find(*values_out, *values_out + *count_out, value) != *values_out + *count_out)
            break;
        if (*count_out == room) {
            room = room == 0 ? 1 : 2 * room;
            *values_out = static_cast<std::int32_t*>(
                mem_realloc(*values_out, room * static_cast<std::int32_t>(sizeof(std::int32_t))));
        }
        (*values_out)[(*count_out)++] = value;
        node = related_node_of(value);
    }
}

std::uint8_t node_marked_and_live(const persistent_object* node) {
    return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0 && node_is_live(node) != 0 ? 1 : 0;
}

void identity_attributes_release(persistent_object* model, upgrade_node_predicate predicate) {
    // The set of identity values, in the order they were first met.
    std::vector<std::int32_t> values;
    for (persistent_object* node = object_ref(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = object_ref(node, MODEL_NODE_NEXT)) {
        if (!passes(node, predicate)) continue;
        std::int32_t* chain = nullptr;
        std::int32_t count = 0;
        node_identity_chain_values(node, &chain, &count);
        for (std::int32_t k = 0; k < count; ++k)
            if (std::find(values.begin(), values.end(), chain[k]) == values.end())
                values.push_back(chain[k]);
        mem_free(chain);
    }
    for (const std::int32_t value : values) {
        persistent_object** nodes = nullptr;
        std::int32_t* attributes = nullptr;
        std::int32_t count = 0;
        object_reference_values(value, &nodes, &attributes, &count);
        for (std::int32_t k = 0; k < count; ++k)
            attribute_release(attributes[k], nodes[k], predicate);
        mem_free(nodes);
        mem_free(attributes);
    }
}

// The nodes of the feature type are the group heads: a head's result word names its group's body,
// and the numbered item of that body relates the head.
void upgrade_drop_identity_attribute(persistent_object* model) {
    for (persistent_object* node = object_ref(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = object_ref(node, MODEL_NODE_NEXT)) {
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        if (node_type_is_t4(node) != 0 && body != 0) identity_attribute_drop(body);
    }
    for (persistent_object* item = object_at(object_word(model, MODEL_RECORD_NUMBERED));
         item != nullptr; item = object_at(object_word(item, ITEM_NEXT))) {
        const auto number = static_cast<kernel_tag>(object_word(item, NUMBERED_NUMBER));
        if (number != 0 && !object_has_related_of_kind(item)) identity_attribute_drop(number);
    }
}

void upgrade_marked_identities_release(persistent_object* model) {
    for (persistent_object* node = object_ref(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = object_ref(node, MODEL_NODE_NEXT))
        node_chain_flag_set(node, node_is_live(node) != 0 ? 1 : 0);
    check_mark_bytes(/*report=*/false, /*repair=*/true);
    identity_attributes_release(model, node_marked_and_live);
}

void upgrade_identity_fix_a(persistent_object* model) {
    identity_attributes_release(model, node_type_contains_a);
}

void upgrade_identity_fix_b(persistent_object* model) {
    identity_attributes_release(model, node_type_contains_b);
}
