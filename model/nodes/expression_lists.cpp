// The operands of an expression node as a list of nodes, and the argument lists of expression
// nodes: object lists whose payloads are checked to be expression nodes.
#include <vector>

#include "model/nodes/expressions.h"
#include "objdb/object_errors.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

namespace {

// A null record gives null, so a node without an operand record can be asked for its operands like
// any other.
persistent_object* operand_node(const persistent_object* record, std::int32_t word) {
    return record == nullptr ? nullptr : object_at_checked(object_word(record, word));
}

// Walks from the head's first element along the next words until one names no live object. An
// empty payload is pushed as null, so a position in the result matches the position in the list.
void list_payloads(const persistent_object* head, std::vector<persistent_object*>* out) {
    if (head == nullptr) return;
    for (persistent_object* element = object_at_checked(object_word(head, LIST_HEAD_FIRST));
         element != nullptr; element = object_at_checked(object_word(element, LIST_ELEMENT_NEXT)))
        out->push_back(object_at_checked(object_word(element, LIST_ELEMENT_PAYLOAD)));
}

}  // namespace

// Collects into a vector first, because the array's size is known only after the walk. The array
// comes from mem_alloc_pool1 and belongs to the caller, who gives it back with mem_free. Its
// entries can be null where an operand word names no live object, unlike the visits of
// expression_operands_for_each, which leave those out.
std::int32_t expression_operands_get(const persistent_object* node, persistent_object*** array) {
    *array = nullptr;
    const std::uint8_t code = expression_operator_get(node);
    const persistent_object* record = expression_operands_get(node);
    std::vector<persistent_object*> operands;
    if (code > EXPR_LAST)
        report_error_code(__FILE__, __LINE__, EXPRESSION_NOT_VALID,
                          "operands of an expression node with the operator %u", code);
    if (code == EXPR_CALL) {
        // A call keeps one reference in its record, the head of its argument list, so the operands
        // are the payloads and not the head.
        list_payloads(operand_node(record, OPERAND_FIRST), &operands);
    } else if (code == EXPR_CONDITIONAL) {
        for (std::int32_t word : {OPERAND_FIRST, OPERAND_SECOND, OPERAND_THIRD})
            operands.push_back(operand_node(record, word));
    } else if (code >= EXPR_ADD && code <= EXPR_NOT_EQUAL) {
        operands.push_back(operand_node(record, OPERAND_FIRST));
        operands.push_back(operand_node(record, OPERAND_SECOND));
    } else if (code == EXPR_NAMED_LIST) {
        // A named list has its list in the second word; the first is not used for it.
        list_payloads(operand_node(record, OPERAND_SECOND), &operands);
    } else if (code != EXPR_LEAF) {
        // What remains has one operand: the unary codes, a copy, and named and evaluated nodes.
        operands.push_back(operand_node(record, OPERAND_FIRST));
    }
    // A leaf gets here with nothing collected, even when its record names a value source. The
    // array stays null and there is nothing to free.
    if (operands.empty()) return 0;
    const auto count = static_cast<std::int32_t>(operands.size());
    *array = static_cast<persistent_object**>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(persistent_object*))));
    for (std::int32_t at = 0; at < count; ++at) (*array)[at] = operands[at];
    return count;
}

void expression_list_append(persistent_object* node, std::uint32_t* cell) {
    // Looking the object up again by its own id must lead back to the same address. This comes
    // before the class test, which reads a field of the object.
    if (node == nullptr || object_at_checked(object_id(node)) != node)
        report_error_code(__FILE__, __LINE__, OLD_PARAMETER_NOT_VALID,
                          "an argument list takes no invalid object");
    if (class_is_a(node->class_id, expression_node_class()) == 0)
        report_error_code(__FILE__, __LINE__, OLD_PARAMETER_WRONG_CLASS,
                          "an argument list takes %s, not %s", class_name(expression_node_class()),
                          class_name(node->class_id));
    // The cell may start as 0; after the first append it names the head of the list.
    object_list_append(node, cell);
}

void expression_list_find(object_list_predicate predicate, persistent_object* value,
                          persistent_object* head, persistent_object** element_out) {
    object_list_find(predicate, value, head, element_out);
}

void expression_list_delete(std::uint32_t* cell) {
    object_list_delete_all(cell);
}

void expression_list_adopt(persistent_object* head, persistent_object* owner) {
    object_list_adopt(head, owner);
}
