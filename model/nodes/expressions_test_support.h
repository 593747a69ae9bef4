// The fixture of the expressions' tests: a current model of its own on the real store, and trees
// of expression nodes built the way the parser builds them, by rebinding new nodes to parse items.
// Every root starts as the integer leaf 42, so that a failed computation shows the value it keeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "model/nodes/expressions.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"

namespace expressions_test {

constexpr std::int32_t PREVIOUS_VALUE = 42;

class ExpressionTrees : public nodes_test::CurrentModel {
protected:
    // Building tells no one: the change notices of new nodes are suppressed while they are made.
    static persistent_object* rebound(const expression_parse_item& item) {
        const bool suppressed = expression_notify_suppressed();
        expression_notify_suppress();
        expression_parse_item previous;
        previous.integer_value = PREVIOUS_VALUE;
        persistent_object* node = expression_node_rebind(expression_node_create(), &previous);
        node = expression_node_rebind(node, &item);
        if (!suppressed) expression_notify_resume();
        return node;
    }
    static persistent_object* integer(std::int32_t value) {
        expression_parse_item item;
        item.integer_value = value;
        return rebound(item);
    }
    static persistent_object* real(double value) {
        expression_parse_item item;
        item.value_type = EXPR_REAL;
        item.real_value = value;
        return rebound(item);
    }
    static persistent_object* binary(std::uint8_t code, persistent_object* left,
                                     persistent_object* right) {
        expression_parse_item item;
        item.operator_code = code;
        item.first = left;
        item.second = right;
        return rebound(item);
    }
    static persistent_object* unary(std::uint8_t code, persistent_object* operand) {
        expression_parse_item item;
        item.operator_code = code;
        item.first = operand;
        return rebound(item);
    }
    static persistent_object* conditional(persistent_object* condition, persistent_object* if_true,
                                          persistent_object* if_false) {
        expression_parse_item item;
        item.operator_code = EXPR_CONDITIONAL;
        item.condition[0] = condition;
        item.condition[1] = if_true;
        item.condition[2] = if_false;
        return rebound(item);
    }
    static persistent_object* call(std::int32_t code,
                                   std::initializer_list<persistent_object*> arguments) {
        std::uint32_t cell = 0;
        for (persistent_object* argument : arguments) object_list_append(argument, &cell);
        expression_parse_item item;
        item.operator_code = EXPR_CALL;
        item.builtin_index = code;
        item.arguments = object_at(cell);
        return rebound(item);
    }
    // A named sub-expression with its name and relation text, its operand a leaf.
    static persistent_object* named(const char* name, const char* text, std::uint8_t hash = 0) {
        expression_parse_item item;
        item.operator_code = EXPR_NAMED;
        item.first = integer(1);
        item.name = name;
        item.relation_text = text;
        item.hash_name = hash;
        return rebound(item);
    }
};

}  // namespace expressions_test
