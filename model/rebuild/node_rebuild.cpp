// The rebuild of one model node: the entry through which the regeneration, the relation layer
// and the class modules have a node's result made again by class operation 10 of the node's own
// definition class, with the preparation of nodes that lost their body.
#include "model/rebuild/node_rebuild.h"

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"

// The node's definition record, its class asserted as every access to a rebuilt node does.
static persistent_object* rebuilt_definition(persistent_object* node) {
    object_assert_class(node, model_node_class());
    persistent_object* definition = object_at(object_word(node, NODE_DEFINITION_WORD));
    if (definition != nullptr) object_assert_class(definition, definition_root_class());
    return definition;
}

// The barriers of the node and of its definition record, before its body word changes.
static void rebuilt_barriers(persistent_object* node) {
    object_barrier(node);
    if (persistent_object* definition = rebuilt_definition(node)) object_barrier(definition);
}

static bool has_body(const persistent_object* node) {
    return object_word(node, NODE_KERNEL_BODY_WORD) != 0;
}

void node_body_reset(persistent_object* node) {
    (void)rebuilt_definition(node);
    if (has_body(node)) return;
    std::int32_t identity = 0;
    node_identity_tag_get(node, &identity);
    // The body the identity names: the body of the entity that carries it. A node without an
    // identity, or one whose identity names no body, has nothing to be reset from.
    kernel_tag named_body = 0;
    if (identity == 0 || kernel_entity_ref_b(identity, &named_body) != 0 || named_body == 0) return;
    std::int32_t copy = 0;
    (void)kernel_entity_copy_checked(named_body, &copy);
    rebuilt_barriers(node);
    object_word_set(node, NODE_KERNEL_BODY_WORD, static_cast<std::uint32_t>(copy));
    rebuilt_barriers(node);
    node_attr_clear(copy);
}

void node_needs_rebuild(persistent_object* node, std::int32_t mode, std::int32_t b, std::int32_t c,
                        persistent_object* d, std::int32_t* status) {
    *status = 0;
    (void)rebuilt_definition(node);
    persistent_object* current = nullptr;
    model_current_get(session_current_model_get(), &current);
    if (node_is_live(node) != 0) {
        if (node_type_is(node, type_name_t4e) && c == 0 && !has_body(node)) node_body_reset(node);
        persistent_object* first = nullptr;
        if (current != nullptr) object_group_first_in_order(current, &first);
        if (first != nullptr && node_type_is(first, type_name_t4f) && c == 0 && !has_body(first))
            node_body_reset(first);
    }
    *status = class_op_call_10_own_class(node, mode, b, c, d);
    if (node_type_is(node, type_name_t4g) && mode == 1 && has_body(node) && c == 1) {
        rebuilt_barriers(node);
        object_word_set(node, NODE_KERNEL_BODY_WORD, 0);
    }
}
