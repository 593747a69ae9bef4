// The operand nodes of each kind of expression node, and argument lists that take expression
// nodes only.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/expressions_test_support.h"
#include "objdb/object_errors.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

namespace {

using ExpressionLists = expressions_test::ExpressionTrees;

// Copies the array into a vector so that it can be compared and the array freed at once. With no
// operands the array is null and the count 0, which gives an empty range.
std::vector<persistent_object*> operands_of(const persistent_object* node) {
    persistent_object** array = nullptr;
    const std::int32_t count = expression_operands_get(node, &array);
    std::vector<persistent_object*> operands(array, array + count);
    if (array != nullptr) mem_free(array);
    return operands;
}

TEST_F(ExpressionLists, EachKindOfNodeListsItsOperands) {
    persistent_object* a = integer(1);
    persistent_object* b = integer(2);
    persistent_object* c = integer(3);
    using Nodes = std::vector<persistent_object*>;
    EXPECT_EQ(operands_of(a), Nodes{});
    EXPECT_EQ(operands_of(binary(EXPR_ADD, a, b)), (Nodes{a, b}));
    // The operands are given as b, a to show that the order of the words is kept and not the order
    // of creation.
    EXPECT_EQ(operands_of(binary(EXPR_NOT_EQUAL, b, a)), (Nodes{b, a}));
    EXPECT_EQ(operands_of(conditional(a, b, c)), (Nodes{a, b, c}));
    EXPECT_EQ(operands_of(unary(EXPR_NEGATE, c)), Nodes{c});
    // Only the list is read here: the call is not evaluated, so its argument count is not compared
    // with the built-in's.
    EXPECT_EQ(operands_of(call(BUILTIN_CODE_LAST, {a, c})), (Nodes{a, c}));
    persistent_object* odd = integer(4);
    // The setter stores the byte without a range check, which lets the test build a node one past
    // the last operator.
    expression_operator_set(odd, EXPR_LAST + 1);
    // guard_cleanup returns false when the guarded code raises an error, and the code of that
    // error can be read afterwards.
    EXPECT_FALSE(guard_cleanup([&] { (void)operands_of(odd); }));
    EXPECT_EQ(last_error_code(), EXPRESSION_NOT_VALID);
}

TEST_F(ExpressionLists, AnArgumentListTakesExpressionNodesOnly) {
    persistent_object* a = integer(1);
    persistent_object* b = integer(2);
    std::uint32_t cell = 0;
    expression_list_append(a, &cell);
    expression_list_append(b, &cell);
    persistent_object* head = object_at(cell);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(object_word(head, LIST_HEAD_COUNT), 2u);
    persistent_object* found = nullptr;
    // With a null predicate the element is found by its payload, here b.
    expression_list_find(nullptr, b, head, &found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(object_at(object_word(found, LIST_ELEMENT_PAYLOAD)), b);

    EXPECT_FALSE(guard_cleanup([&] { expression_list_append(nullptr, &cell); }));
    EXPECT_EQ(last_error_code(), OLD_PARAMETER_NOT_VALID);
    // The list head is a live object, so it passes the validity test and is refused by the class
    // test; hence the other error code.
    EXPECT_FALSE(guard_cleanup([&] { expression_list_append(head, &cell); }));
    EXPECT_EQ(last_error_code(), OLD_PARAMETER_WRONG_CLASS);
    EXPECT_EQ(object_word(head, LIST_HEAD_COUNT), 2u);  // nothing appended
    // Deleting the list also clears the cell, so it can start a new list.
    expression_list_delete(&cell);
    EXPECT_EQ(cell, 0u);
}

}  // namespace
