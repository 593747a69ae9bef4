// The replacement of one input of a node, checked against the order of the nodes.
#include "model/nodes/node_inputs.h"
#include "model/nodes/regeneration.h"

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

// Replaces an input of a node, tells whether an input would come too late for it, regenerates one
// node and resets link values. A replacement passes its checks before the first write, then
// changes the input array and moves the node's attachment to match. Order keys are compared as
// signed numbers, though the words holding them are unsigned.
std::int32_t order_key(const persistent_object* node) {
    return static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY));
}

// The node an input stands for: the node itself for a node's handle, else the entity's node.
persistent_object* input_node(std::uint32_t input) {
    // A handle that gives no object, or an object that is not a node, falls through to the entity
    // lookup. That can come back empty as well, so callers test the result for null.
    persistent_object* object = store_handle_object(input);
    if (object != nullptr && class_is_a(object->class_id, model_node_class()) != 0) return object;
    return node_from_entity(input);
}

std::int32_t position_of(const persistent_object* block, std::uint32_t input) {
    const std::int32_t count = value_block_count(block);
    const std::uint32_t* inputs = value_block_elements(block);
    for (std::int32_t k = 0; k < count; ++k)
        if (inputs[k] == input) return k;
    return -1;
}

}  // namespace

std::int32_t node_input_follows(persistent_object* node, std::uint32_t input) {
    const std::int32_t key = order_key(node);
    // Equal keys count as following: for a node with key 10, an input whose node has 10 or 12 is
    // refused here, while one with 4 goes on to the check of its related nodes.
    if (const persistent_object* own = input_node(input))
        if (order_key(own) >= key) return 1;
    std::int32_t list = 0;
    entity_related_nodes_collect(1, input, 1, &list);
    if (list == 0) return 0;
    std::int32_t follows = 0;
    std::int32_t length = 0;
    (void)kernel_list_length_checked(list, &length);
    // List positions start at 1. A hit ends the loop through its condition instead of returning,
    // so that the list is still deleted below.
    for (std::int32_t position = 1; position <= length && follows == 0; ++position) {
        std::int32_t handle = 0;
        (void)kernel_list_ints_get_checked(list, position, 1, &handle);
        const persistent_object* related = input_node(static_cast<std::uint32_t>(handle));
        if (related != nullptr && order_key(related) >= key) follows = 1;
    }
    const kernel_tag doomed = list;
    (void)kernel_entities_delete(1, &doomed);
    return follows;
}

message_code node_input_replace(persistent_object* node, std::uint32_t old_input,
                                std::uint32_t new_input) {
    object_assert_class(node, model_node_class());
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    persistent_object* block =
        definition == nullptr ? nullptr : object_ref(definition, DEFINITION_INPUTS);
    const std::int32_t at = block == nullptr ? -1 : position_of(block, old_input);
    if (at < 0) return NODE_INPUT_NOT_FOUND;
    // Replacing an input by itself also ends here, because the old handle is still in the array.
    if (position_of(block, new_input) >= 0) return NODE_INPUT_ALREADY;
    if (node_input_follows(node, new_input) != 0) return NODE_INPUT_NOT_BEFORE;
    // The slot is written through a raw pointer, so the barrier on the block has to come first.
    // All refusals lie above it and leave the block untouched.
    object_barrier(block);
    value_block_elements(block)[at] = new_input;
    const std::uint32_t handle = object_to_handle(node);
    attachment_move(handle, old_input, new_input);
    (void)entity_node_attach(handle, nullptr);
    return 0;
}

void node_regenerate_alone(persistent_object* node) {
    persistent_object* session = session_record_get();
    const std::uint32_t saved = object_word(session, SESSION_REGENERATED_LIST);
    std::uint32_t alone = 0;
    object_list_append(node, &alone);
    object_word_set(session, SESSION_REGENERATED_LIST, alone);
    std::int32_t status = 0;
    model_regenerate(/*mode=*/1, &status);
    // The word is read again because the run may have changed it. Whatever list it holds now is
    // deleted before the saved one returns.
    alone = object_word(session, SESSION_REGENERATED_LIST);
    object_list_delete_all(&alone);
    object_word_set(session, SESSION_REGENERATED_LIST, saved);
    if (status != 0)
        report_error_code(__FILE__, __LINE__, status, "node %u was not regenerated",
                          object_id(node));
}

void entity_link_values_reset(kernel_tag entity) {
    const kernel_tag link_value = node_attribute_definition(NODE_ATTRIBUTE_LINK_VALUE);
    std::int32_t count = 0;
    kernel_tag* records = nullptr;
    std::int32_t status = kernel_entity_attribs_by_def_a(
        entity, node_attribute_definition(NODE_ATTRIBUTE_LINK), &count, &records);
    if (status != 0) (void)check_kernel_status(&status);
    const std::int32_t reset[1] = {1};
    for (std::int32_t k = 0; k < count; ++k) {
        // The old value is dropped before 1 is written. Both calls act on the link record itself,
        // not on the entity.
        node_attribute_drop(records[k], link_value, &status);
        if (status != 0) (void)check_kernel_status(&status);
        attr_set_checked(records[k], link_value, reset, 1, &status);
        if (status != 0) (void)check_kernel_status(&status);
    }
    if (records != nullptr) mem_free(records);
}
