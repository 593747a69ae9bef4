// Typed accessors of model nodes: type-name tests against the fixed names of the nodes layer
// (model/nodes/fixed_texts.h, the one table of them), the words of instance definitions, and the
// bounded walk to the end of a chain of instances.
#include "objdb/typed_accessors.h"

#include <cstring>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/report.h"

using objdb_inner::word_object;

namespace {
bool valid_node_type_is(const persistent_object* node, fixed_text name) {
    if (node == nullptr || object_is_valid(node) == 0) return false;
    const char* type = node_type_name_get(node);
    return type != nullptr && std::strcmp(type, name.text) == 0;
}

// The definition of a t8 node; the generic error for any other node.
persistent_object* t8_definition(const persistent_object* node, std::int32_t line) {
    if (!valid_node_type_is(node, type_name_t8))
        report_error(__FILE__, line, "node %u is no instance node", object_id(node));
    persistent_object* definition = word_object(node, NODE_DEFINITION);
    if (definition == nullptr)
        report_error(__FILE__, line, "instance node %u has no definition", object_id(node));
    return definition;
}
}  // namespace

bool node_type_is_t8(const persistent_object* node) {
    return valid_node_type_is(node, type_name_t8);
}
bool node_type_is_t11(const persistent_object* node) {
    return valid_node_type_is(node, type_name_t11);
}
bool node_type_is_t13(const persistent_object* node) {
    return valid_node_type_is(node, type_name_t13);
}
bool node_type_is_t14(const persistent_object* node) {
    return valid_node_type_is(node, type_name_t14);
}
bool object_type_is_t11_t13_t14(const persistent_object* node) {
    return node_type_is_t11(node) || node_type_is_t13(node) || node_type_is_t14(node);
}
bool object_type_is_t11(std::uint32_t handle) {
    return handle != 0 && node_type_is_t11(store_handle_object(handle));
}
bool object_type_is_t13(std::uint32_t handle) {
    return handle != 0 && node_type_is_t13(store_handle_object(handle));
}

void node_t8_position_set(persistent_object* node, std::int32_t a, std::int32_t b) {
    persistent_object* definition = t8_definition(node, __LINE__);
    object_word_set(definition, T8_DEFINITION_POSITION_A, static_cast<std::uint32_t>(a));
    object_word_set(definition, T8_DEFINITION_POSITION_B, static_cast<std::uint32_t>(b));
}

void node_t8_position_get(const persistent_object* node, std::int32_t* a, std::int32_t* b) {
    const persistent_object* definition = t8_definition(node, __LINE__);
    *a = static_cast<std::int32_t>(object_word(definition, T8_DEFINITION_POSITION_A));
    *b = static_cast<std::int32_t>(object_word(definition, T8_DEFINITION_POSITION_B));
}

void node_t8_values_set(persistent_object* node, std::uint32_t a, std::uint32_t b) {
    persistent_object* definition = t8_definition(node, __LINE__);
    object_word_set(definition, T8_DEFINITION_VALUE_A, a);
    object_word_set(definition, T8_DEFINITION_VALUE_B, b);
}

void node_t8_values_get(const persistent_object* node, std::uint32_t* a, std::uint32_t* b) {
    const persistent_object* definition = t8_definition(node, __LINE__);
    *a = object_word(definition, T8_DEFINITION_VALUE_A);
    *b = object_word(definition, T8_DEFINITION_VALUE_B);
}

std::int32_t node_t8_position_compare(persistent_object* const* first,
                                      persistent_object* const* second) {
    if (!node_type_is_t8(*first) || !node_type_is_t8(*second))
        report_error(__FILE__, __LINE__, "nodes %u and %u are not both instance nodes",
                     object_id(*first), object_id(*second));
    std::int32_t a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    node_t8_position_get(*first, &a1, &b1);
    node_t8_position_get(*second, &a2, &b2);
    if (a1 != a2) return a1 < a2 ? -1 : 1;
    if (b1 != b2) return b1 < b2 ? -1 : 1;
    return 0;
}

void node_t8_chain_end(persistent_object* node, persistent_object** out) {
    // A stored chain comes from a file: it is followed at most once around the model's nodes.
    std::int64_t steps_left = 1;
    if (persistent_object* model = object_root_owner(node))
        for (persistent_object* at = word_object(model, MODEL_RECORD_FIRST_NODE); at != nullptr;
             at = word_object(at, MODEL_NODE_NEXT)) {
            if (++steps_left > (std::int64_t{1} << 31)) break;
        }
    persistent_object* at = node;
    while (node_type_is_t8(at)) {
        if (--steps_left < 0)
            report_error_code(__FILE__, __LINE__, OBJECT_CHAIN_BROKEN,
                              "the instance chain of node %u does not end", object_id(node));
        const persistent_object* referenced =
            word_object(t8_definition(at, __LINE__), T8_DEFINITION_REFERENCE);
        persistent_object* next =
            referenced != nullptr ? word_object(referenced, MODEL_NODE_REFERENCE) : nullptr;
        if (next == nullptr) break;
        at = next;
    }
    *out = at;
}

std::int32_t search_mode_get() {
    return 0;
}
