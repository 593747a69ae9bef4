// What the expressions ask of the feature services: dependencies of expression nodes on their
// operands, kept as attachments of the node's handle at the operand's handle, so that a changed
// operand finds its users; the deletion of a released node; and the notice of a changed value,
// which makes the users compute again when they are next evaluated.
#include <unordered_set>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "objdb/objdb.h"
#include "services/features/features.h"

namespace {

bool is_expression(const persistent_object* object) {
    return object != nullptr && object_is_valid(object) != 0 &&
           class_is_a(object->class_id, expression_node_class()) != 0;
}

void user_collect(std::uint32_t tag_word, std::int32_t, void* user) {
    static_cast<std::vector<std::uint32_t>*>(user)->push_back(tag_word);
}

// The expression nodes that depend on the handle's object, each as often as it is recorded.
std::vector<std::uint32_t> expression_users(std::uint32_t handle) {
    std::vector<std::uint32_t> tags;
    attachment_each(handle, user_collect, &tags);
    std::vector<std::uint32_t> users;
    for (const std::uint32_t tag : tags)
        if (is_expression(store_handle_object(tag))) users.push_back(tag);
    return users;
}

void operand_collect(persistent_object* operand, void* user) {
    static_cast<std::vector<persistent_object*>*>(user)->push_back(operand);
}

}  // namespace

void expression_dependency_add(std::uint32_t node_handle, persistent_object* operand) {
    attachment_add(node_handle, object_to_handle(operand));
}
void expression_dependency_remove(std::uint32_t node_handle, persistent_object* operand) {
    attachment_remove(node_handle, object_to_handle(operand));
}

void expression_node_delete(persistent_object* node, std::int32_t, std::int32_t* status) {
    *status = 0;
    if (!is_expression(node)) return;
    const std::uint32_t handle = object_to_handle(node);
    for (const std::uint32_t user : expression_users(handle)) attachment_remove(user, handle);
    const std::uint8_t code = expression_operator_get(node);
    std::vector<persistent_object*> operands;
    if (code <= EXPR_LAST) expression_operands_for_each(node, code, operand_collect, &operands);
    for (persistent_object* operand : operands) expression_dependency_remove(handle, operand);
    // The node goes before its operands are released, so that an operand shared twice is met
    // once and no released operand is left named by the node.
    persistent_object* record = expression_operands_get(node);
    if (record != nullptr && (code == EXPR_CALL || code == EXPR_NAMED_LIST)) {
        std::uint32_t cell =
            object_word(record, code == EXPR_CALL ? OPERAND_FIRST : OPERAND_SECOND);
        object_list_delete_all(&cell);
    }
    named_expression_remove(node);
    if (model_item_is_owned(node))
        model_item_delete(&node);
    else
        model_item_delete_unregistered(node);
    std::vector<persistent_object*> released;
    for (persistent_object* operand : operands) {
        bool seen = false;
        for (const persistent_object* done : released) seen = seen || done == operand;
        if (seen) continue;
        released.push_back(operand);
        expression_operand_release(operand);
    }
}

void expression_value_changed(persistent_object* node) {
    std::vector<std::uint32_t> pending{object_to_handle(node)};
    std::unordered_set<std::uint32_t> reached{pending.front()};
    while (!pending.empty()) {
        const std::uint32_t handle = pending.back();
        pending.pop_back();
        for (const std::uint32_t user : expression_users(handle)) {
            if (!reached.insert(user).second) continue;
            persistent_object* user_node = store_handle_object(user);
            if (expression_known_get(user_node) == EXPR_KNOWN) expression_known_set(user_node, 0);
            pending.push_back(user);
        }
    }
}

// A statement is valid when the relation parser reads it whole (names are only scanned); the
// parser's errors are aborts, which a cleanup guard catches.
void relation_text_check(const char* text, std::int32_t* result, std::int32_t* status) {
    *result = 0;
    *status = 0;
    if (!guard_cleanup([&] { relation_parse(text, 0, 0, nullptr, nullptr, nullptr); }))
        *status = last_error_code();
}
