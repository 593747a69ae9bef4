// The operator routines of expression nodes, the operands of a node as its dependencies, and the
// rebinding of a node to a freshly parsed expression with the notice of a changed value. Integer
// arithmetic wraps at 32 bits: it is computed on unsigned words, so no overflow is undefined.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/nodes.h"
#include "model/nodes/expressions.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "services/features/features.h"

namespace {

struct NoticeState {
    // Read by expression_node_rebind just before the notice. The value is stored and the operands
    // are related whether it is set or not.
    bool suppressed = false;  // rebinding gives no change notice while set
};
constinit NoticeState notice_state;

enum class Arithmetic { add, subtract, multiply };

void arithmetic(persistent_object* node, const persistent_object* left,
                const persistent_object* right, Arithmetic op) {
    const expression_value a = expression_value_read(left);
    const expression_value b = expression_value_read(right);
    // The result stays an integer only if both operands are: 1 + 2 gives the integer 3, while 1 +
    // 2.0 gives the real 3.0.
    if (a.type == EXPR_INTEGER && b.type == EXPR_INTEGER) {
        const auto x = static_cast<std::uint32_t>(a.integer);
        const auto y = static_cast<std::uint32_t>(b.integer);
        // Reduced modulo 2^32 and then read as signed: 2147483647 + 1 becomes 0x80000000, which is
        // -2147483648, and 65536 * 65536 becomes 0.
        const std::uint32_t wrapped = op == Arithmetic::add        ? x + y
                                      : op == Arithmetic::subtract ? x - y
                                                                   : x * y;
        expression_integer_store(node, static_cast<std::int32_t>(wrapped));
        return;
    }
    const double x = expression_value_double(a), y = expression_value_double(b);
    expression_real_store(node, op == Arithmetic::add        ? x + y
                                : op == Arithmetic::subtract ? x - y
                                                             : x * y);
}

// Exact comparison: integers as integers, any pair with a real as doubles. Equal is neither less
// nor greater, so a NaN equals everything; greater or equal is not less.
void comparison(persistent_object* node, const persistent_object* left,
                const persistent_object* right, std::uint8_t code) {
    const expression_value a = expression_value_read(left);
    const expression_value b = expression_value_read(right);
    // All six operators are derived from these two flags. With a NaN both stay false, so
    // greater-or-equal, less-or-equal and equal hold, and not equal does not.
    bool less = false, greater = false;
    if (a.type == EXPR_INTEGER && b.type == EXPR_INTEGER) {
        less = a.integer < b.integer;
        greater = a.integer > b.integer;
    } else {
        less = expression_value_double(a) < expression_value_double(b);
        greater = expression_value_double(a) > expression_value_double(b);
    }
    bool holds = false;
    switch (code) {
        case EXPR_GREATER:
            holds = greater;
            break;
        case EXPR_GREATER_EQUAL:
            holds = !less;
            break;
        case EXPR_LESS:
            holds = less;
            break;
        case EXPR_LESS_EQUAL:
            holds = !greater;
            break;
        case EXPR_EQUAL:
            holds = !less && !greater;
            break;
        default:
            holds = less || greater;
            break;
    }
    // A comparison gives the integer 1 or 0 whatever the types of its operands, so its result can
    // be used in integer arithmetic.
    expression_integer_store(node, holds ? 1 : 0);
}

// The objects of a parse item that become the node's operands, so that none of them is released
// as a former operand.
std::vector<persistent_object*> parse_item_operands(const expression_parse_item* item) {
    // Besides operands this includes the heads of the argument list and of the named list, because
    // operand_record_drop asks whether a list is kept. Members the item does not use may be null.
    return {item->first,        item->second,    item->condition[0], item->condition[1],
            item->condition[2], item->arguments, item->list,         item->value_source};
}

// Compares addresses: two different nodes with equal values are different operands.
bool contains(const std::vector<persistent_object*>& objects, const persistent_object* object) {
    for (const persistent_object* held : objects)
        if (held == object) return true;
    return false;
}

// Visitor for expression_operands_for_each; user is the vector to fill. Collecting first lets the
// callers change dependencies or delete operands after the walk has ended.
void collect_operand(persistent_object* operand, void* user) {
    auto* operands = static_cast<std::vector<persistent_object*>*>(user);
    operands->push_back(operand);
}

// The argument list of a call or the list of a named list: the word of the operand record that
// holds it, -1 for the other codes.
std::int32_t list_word_of(std::uint8_t code) {
    if (code == EXPR_CALL) return OPERAND_FIRST;
    if (code == EXPR_NAMED_LIST) return OPERAND_SECOND;
    return -1;
}

// Takes the node's operand record away, with the list it holds unless the new content keeps it.
void operand_record_drop(persistent_object* node, std::uint8_t old_code,
                         const std::vector<persistent_object*>& kept) {
    persistent_object* record = expression_operands_get(node);
    if (record == nullptr) return;
    const std::int32_t list_word = list_word_of(old_code);
    // The new content may take over the very list the old record holds. Deleting that list here
    // would leave the parse item with a dead head.
    if (list_word >= 0 && !contains(kept, object_at_checked(object_word(record, list_word)))) {
        // A copy of the word, because object_list_delete_all clears the cell it is given. The list
        // goes, but the objects in it are dealt with separately by the caller.
        std::uint32_t cell = object_word(record, list_word);
        object_list_delete_all(&cell);
    }
    // The node lets go of the record before the record is deleted, so that its word does not name
    // a deleted object.
    object_word_set(node, EXPRESSION_OPERANDS, 0);
    object_delete(record);
}

// Overwrites the node's operand word, so an earlier record must have been dropped before. The
// owner and the word are set together and tie the record to this node.
persistent_object* operand_record_make(persistent_object* node, class_id cls) {
    persistent_object* record = object_create_current(cls);
    object_owner_set(record, node);
    object_word_set(node, EXPRESSION_OPERANDS, object_id(record));
    return record;
}

void operand_set(persistent_object* record, std::int32_t word, const persistent_object* operand) {
    object_word_set(record, word, object_id(operand));
}

// Step 6 of the rebinding: the node's fields and operand record from the parse item.
void node_fill(persistent_object* node, const expression_parse_item* item) {
    const std::uint8_t code = item->operator_code;
    if (code == EXPR_LEAF) {
        // A leaf takes its value from the item and is known at once. The other codes leave the
        // node not known, to be computed from the operands set here.
        if (item->value_type == EXPR_INTEGER)
            expression_integer_store(node, item->integer_value);
        else
            expression_real_store(node, item->real_value);
        expression_known_set(node, EXPR_KNOWN);
        // The value source is kept in the first word but is not treated as an operand:
        // expression_operands_for_each returns early for a leaf, so no dependency is related for
        // it.
        if (item->value_source != nullptr)
            operand_set(operand_record_make(node, expression_operands_class()), OPERAND_FIRST,
                        item->value_source);
        return;
    }
    if (code == EXPR_CALL) {
        persistent_object* record = operand_record_make(node, expression_call_operands_class());
        operand_set(record, OPERAND_FIRST, item->arguments);
        // Stored as a plain number; the class of call records declares only the first word a
        // reference. expression_op_call reads the index back from here.
        object_word_set(record, OPERAND_SECOND, static_cast<std::uint32_t>(item->builtin_index));
        return;
    }
    persistent_object* record = operand_record_make(node, expression_operands_class());
    switch (code) {
        case EXPR_NAMED:
            operand_set(record, OPERAND_FIRST, item->first);
            attr_string_set(record, expression_name_key(), item->name);
            attr_string_set(record, expression_second_text_key(), item->second_text);
            attr_string_set(record, expression_relation_text_key(), item->relation_text);
            return;
        case EXPR_EVALUATED:
            operand_set(record, OPERAND_FIRST, item->first);
            attr_string_set(record, expression_relation_text_key(), item->relation_text);
            return;
        case EXPR_CONDITIONAL:
            // The words and the item's array share their index: the condition first, then the
            // value if true, then the value if false, as node_compute passes them on.
            for (std::int32_t word = OPERAND_FIRST; word < OPERAND_WORDS; ++word)
                operand_set(record, word, item->condition[word]);
            return;
        case EXPR_NAMED_LIST:
            attr_string_set(record, expression_name_key(), item->list_name);
            // The list goes in the second word, where list_word_of looks for it; the first word is
            // not set.
            operand_set(record, OPERAND_SECOND, item->list);
            return;
        default:
            // The unary codes fill the first word only, the binary ones from EXPR_ADD to
            // EXPR_NOT_EQUAL both.
            operand_set(record, OPERAND_FIRST, item->first);
            if (code >= EXPR_ADD && code <= EXPR_NOT_EQUAL)
                operand_set(record, OPERAND_SECOND, item->second);
            return;
    }
}

}  // namespace

// ---- Operator routines --------------------------------------------------------------------------

void expression_op_add(persistent_object* node, persistent_object* left, persistent_object* right) {
    arithmetic(node, left, right, Arithmetic::add);
}
void expression_op_subtract(persistent_object* node, persistent_object* left,
                            persistent_object* right) {
    arithmetic(node, left, right, Arithmetic::subtract);
}
void expression_op_multiply(persistent_object* node, persistent_object* left,
                            persistent_object* right) {
    arithmetic(node, left, right, Arithmetic::multiply);
}
void expression_op_divide(persistent_object* node, persistent_object* left,
                          persistent_object* right) {
    // The quotient is real even for two integers: 7 / 2 gives 3.5. The divisor is not tested here;
    // node_compute has already refused one below the threshold.
    expression_real_store(node, expression_value_double(expression_value_read(left)) /
                                    expression_value_double(expression_value_read(right)));
}
void expression_op_modulo(persistent_object* node, persistent_object* left,
                          persistent_object* right) {
    const expression_value a = expression_value_read(left);
    const expression_value b = expression_value_read(right);
    if (a.type != EXPR_INTEGER || b.type != EXPR_INTEGER) return;
    // The same two cases that division_refused turns away, repeated because the routine can also
    // be called directly; the processor may trap on them.
    if (b.integer == 0 ||
        (a.integer == std::numeric_limits<std::int32_t>::min() && b.integer == -1))
        return;
    // The sign follows the left operand: -7 % 3 gives -1, and 7 % -3 gives 1.
    expression_integer_store(node, a.integer % b.integer);
}
void expression_op_power(persistent_object* node, persistent_object* left,
                         persistent_object* right) {
    // Real for integers too: 2 to the power 3 gives 8.0.
    expression_real_store(node, std::pow(expression_value_double(expression_value_read(left)),
                                         expression_value_double(expression_value_read(right))));
}
void expression_op_and(persistent_object* node, persistent_object* left, persistent_object* right) {
    // The short circuit saves only a read. During an evaluation both operands have been computed
    // before this call, so an error on the right fails the node even when the left is already
    // false.
    expression_integer_store(node, expression_is_true(left) && expression_is_true(right) ? 1 : 0);
}
void expression_op_or(persistent_object* node, persistent_object* left, persistent_object* right) {
    // As with the and, a true left operand does not hide an error in the right one.
    expression_integer_store(node, expression_is_true(left) || expression_is_true(right) ? 1 : 0);
}
void expression_op_greater(persistent_object* node, persistent_object* left,
                           persistent_object* right) {
    comparison(node, left, right, EXPR_GREATER);
}
void expression_op_greater_equal(persistent_object* node, persistent_object* left,
                                 persistent_object* right) {
    comparison(node, left, right, EXPR_GREATER_EQUAL);
}
void expression_op_less(persistent_object* node, persistent_object* left,
                        persistent_object* right) {
    comparison(node, left, right, EXPR_LESS);
}
void expression_op_less_equal(persistent_object* node, persistent_object* left,
                              persistent_object* right) {
    comparison(node, left, right, EXPR_LESS_EQUAL);
}
void expression_op_equal(persistent_object* node, persistent_object* left,
                         persistent_object* right) {
    comparison(node, left, right, EXPR_EQUAL);
}
void expression_op_not_equal(persistent_object* node, persistent_object* left,
                             persistent_object* right) {
    comparison(node, left, right, EXPR_NOT_EQUAL);
}
void expression_op_negate(persistent_object* node, persistent_object* operand) {
    const expression_value a = expression_value_read(operand);
    // Subtracting from 0 on unsigned words keeps the least integer defined: -2147483648 negated
    // wraps to itself.
    if (a.type == EXPR_INTEGER)
        expression_integer_store(
            node, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a.integer)));
    else
        expression_real_store(node, -a.real);
}
void expression_op_not(persistent_object* node, persistent_object* operand) {
    expression_integer_store(node, expression_is_true(operand) ? 0 : 1);
}
// Takes over the type as well as the value, so a named node or a conditional is an integer exactly
// when its source is.
void expression_op_copy(persistent_object* node, persistent_object* operand) {
    const expression_value a = expression_value_read(operand);
    if (a.type == EXPR_INTEGER)
        expression_integer_store(node, a.integer);
    else
        expression_real_store(node, a.real);
}
// Reports success and leaves the node's value and type as they are.
void expression_op_nothing(persistent_object*, persistent_object*, std::int32_t* status) {
    *status = 0;
}

void expression_op_conditional(persistent_object* node, persistent_object* condition,
                               persistent_object* if_true, persistent_object* if_false,
                               std::int32_t* status) {
    (void)expression_node_evaluate(condition, status);
    // The node is not written until both evaluations have succeeded, so a failure keeps its former
    // value.
    if (*status != 0) return;
    // The other branch is not evaluated, so an error there, such as a division by zero that the
    // condition guards against, does not fail the node.
    persistent_object* chosen = expression_is_true(condition) ? if_true : if_false;
    (void)expression_node_evaluate(chosen, status);
    if (*status != 0) return;
    expression_op_copy(node, chosen);
}

// The arguments are walked in list order and at most two are held; the walk stops past the
// list's own count, so a damaged list that runs in a circle ends as a wrong argument count. A
// failed call leaves the node's value and type as they were.
void expression_op_call(persistent_object* node, persistent_object* arguments,
                        std::int32_t* status) {
    *status = 0;
    const persistent_object* record = expression_operands_get(node);
    const auto index = static_cast<std::int32_t>(object_word(record, OPERAND_SECOND));
    // Tested before the index is used on the table.
    if (index < 0 || index >= builtin_table_size()) {
        *status = EXPRESSION_INVALID;
        return;
    }
    const builtin_entry& entry = builtin_table_get()[index];
    double values[2] = {0.0, 0.0};
    std::int32_t count = 0;
    // With a stated count of 2 the loop body runs at most three times, since it is entered while
    // count is 0, 1 or 2.
    const std::int32_t listed =
        arguments == nullptr ? 0
                             : static_cast<std::int32_t>(object_word(arguments, LIST_HEAD_COUNT));
    for (persistent_object* element =
             arguments == nullptr ? nullptr
                                  : object_at_checked(object_word(arguments, LIST_HEAD_FIRST));
         element != nullptr && count <= listed;
         element = object_at_checked(object_word(element, LIST_ELEMENT_NEXT))) {
        // An empty payload is null here, which the evaluator answers with EXPRESSION_INVALID, and
        // the call fails.
        double value = expression_node_evaluate(
            object_at_checked(object_word(element, LIST_ELEMENT_PAYLOAD)), status);
        if (*status != 0) return;
        // The factor is applied to every argument before the built-in and the range tests below
        // see it.
        if (entry.factor != 1.0) value *= entry.factor;  // exact: 1.0 marks no factor
        // A third argument is still evaluated and counted but not stored, so the array is not
        // overrun and the count test below can refuse the call.
        if (count < 2) values[count] = value;
        ++count;
    }
    // From here on the count agrees with the table entry, so the branches below can pick the
    // function pointer by the count alone.
    if (count != entry.argument_count) {
        *status = EXPRESSION_INVALID;
        return;
    }
    double result = 0.0;
    if (count == 0) {
        result = entry.none();
    } else if (count == 2) {
        result = entry.two(values[0], values[1]);
    } else if (std::strcmp(entry.name, builtin_name_nonnegative) == 0 && values[0] < 0.0) {
        *status = EXPRESSION_NEGATIVE_ROOT;
        return;
    } else if (entry.integer_argument != 0 && !builtin_trunc_accepts(values[0])) {
        *status = EXPRESSION_NOT_INTEGRAL;
        return;
    } else {
        // An entry with a unit function is also given the unit kind of this node; the others get
        // the value alone.
        result = entry.unit != nullptr ? entry.unit(values[0], expression_unit_kind(node))
                                       : entry.one(values[0]);
    }
    // The only store into the node, reached after all the checks. The result is real, even that of
    // a truncation.
    expression_real_store(node, result);
}

// ---- Operands as dependencies -------------------------------------------------------------------

void expression_operands_for_each(const persistent_object* node, std::uint8_t code,
                                  expression_operand_fn visit, void* user) {
    // The code decides how the words of the record are read, so it is checked first. An operand
    // used twice, as in a + a, is visited twice; empty words are passed over.
    if (code > EXPR_LAST)
        report_error_code(__FILE__, __LINE__, EXPRESSION_NOT_VALID,
                          "expression node %u has the operator code %u", object_id(node), code);
    const persistent_object* record = expression_operands_get(node);
    // A leaf's record may name its value source, which is not visited.
    if (code == EXPR_LEAF || record == nullptr) return;
    const auto at = [record](std::int32_t word) {
        return object_at_checked(object_word(record, word));
    };
    const std::int32_t list_word = list_word_of(code);
    if (list_word >= 0) {
        // For a call or a named list the operands are the payloads of the list, and the head
        // itself is not visited.
        const persistent_object* head = at(list_word);
        for (persistent_object* element =
                 head == nullptr ? nullptr : object_at_checked(object_word(head, LIST_HEAD_FIRST));
             element != nullptr;
             element = object_at_checked(object_word(element, LIST_ELEMENT_NEXT)))
            if (persistent_object* operand =
                    object_at_checked(object_word(element, LIST_ELEMENT_PAYLOAD)))
                visit(operand, user);
        return;
    }
    // The number of operand words to read: 3 for a conditional, 2 for the binary codes, 1 for the
    // unary, named and evaluated ones.
    const std::int32_t words = code == EXPR_CONDITIONAL                     ? 3
                               : code >= EXPR_ADD && code <= EXPR_NOT_EQUAL ? 2
                                                                            : 1;
    for (std::int32_t word = OPERAND_FIRST; word < words; ++word)
        if (persistent_object* operand = at(word)) visit(operand, user);
}

// Adds one dependency for each visit, so a + a adds two on a. The rebinding removes them by the
// same walk, and the numbers agree as long as the operands have not been changed in between.
void expression_operands_relate(persistent_object* node) {
    const std::uint32_t handle = object_to_handle(node);
    std::vector<persistent_object*> operands;
    expression_operands_for_each(node, expression_operator_get(node), collect_operand, &operands);
    for (persistent_object* operand : operands) expression_dependency_add(handle, operand);
}

void expression_operand_release(persistent_object* operand) {
    // Validity is tested before the class is read, since an earlier release may have deleted this
    // operand already. Parameter values are no expression nodes and stay.
    if (operand == nullptr || object_is_valid(operand) == 0 ||
        class_is_a(operand->class_id, expression_node_class()) == 0)
        return;
    // A named node without the hash flag outlives the expressions that use it; one with the flag
    // is deleted like an unnamed operand.
    if (expression_operator_get(operand) == EXPR_NAMED && expression_hash_flag_get(operand) == 0)
        return;
    std::int32_t status = 0;
    expression_node_delete(operand, 0, &status);
    status_error_if_set(&status);
}

// A flag and not a counter: after two calls, one expression_notify_resume is enough to allow
// notices again.
void expression_notify_suppress() {
    notice_state.suppressed = true;
}
void expression_notify_resume() {
    notice_state.suppressed = false;
}
bool expression_notify_suppressed() {
    return notice_state.suppressed;
}

// ---- Rebinding ----------------------------------------------------------------------------------

persistent_object* expression_node_rebind(persistent_object* node,
                                          const expression_parse_item* item) {
    object_assert_class(node, expression_node_class());
    const std::uint32_t owner = expression_owner_handle(node);
    std::int32_t error = 0;
    // Computed while the old operands are still attached, because afterwards there is nothing left
    // to compute it from.
    const double old_value = expression_node_evaluate(node, &error);
    const bool old_known = error == 0;
    // The evaluation above does not clear a mark set by an outer one: it returns with
    // EXPRESSION_CIRCULAR and leaves the state as it is, so the test still sees it.
    if (expression_known_get(node) == EXPR_IN_PROGRESS)
        report_error_code(__FILE__, __LINE__, EXPRESSION_NOT_VALID,
                          "expression node %u is rebound while it is computed", object_id(node));
    // The last check before anything is taken apart; an error raised here leaves the node with its
    // old operands.
    if (item->operator_code > EXPR_LAST)
        report_error_code(__FILE__, __LINE__, EXPRESSION_NOT_VALID,
                          "expression node %u is given the operator code %u", object_id(node),
                          item->operator_code);

    // The old operands are detached, each once per time it was related, and released unless the
    // new content keeps them; a named or evaluated node keeps its first operand when it stays.
    const std::uint8_t old_code = expression_operator_get(node);
    std::vector<persistent_object*> old_operands;
    expression_operands_for_each(node, old_code, collect_operand, &old_operands);
    // Walks the list with its repetitions, to undo each dependency that expression_operands_relate
    // added.
    for (persistent_object* operand : old_operands) expression_dependency_remove(owner, operand);
    const std::vector<persistent_object*> kept = parse_item_operands(item);
    std::vector<persistent_object*> released;
    // Here repetitions are left out: for a + a the operand is released once and not a second time
    // after it was deleted.
    for (persistent_object* operand : old_operands)
        if (!contains(kept, operand) && !contains(released, operand)) released.push_back(operand);
    // The record goes before the operands, so that no word of this node still refers to them when
    // they are deleted.
    operand_record_drop(node, old_code, kept);
    for (persistent_object* operand : released) expression_operand_release(operand);

    expression_operator_set(node, item->operator_code);
    // Without this the evaluation below would return the old value, as a known node is not
    // computed again. node_fill sets the state back to known for a leaf.
    expression_known_set(node, 0);
    // The flag belongs to named nodes; for the other codes the byte keeps what it held.
    if (item->operator_code == EXPR_NAMED) expression_hash_byte_set(node, item->hash_name);
    node_fill(node, item);
    // Needs the new operator and record in place, since it finds the operands through both.
    expression_operands_relate(node);
    // An error here does not undo the rebinding: the node keeps its new content and stays not
    // known.
    const double new_value = expression_node_evaluate(node, &error);

    // The users hear of the change after the new value is stored; a NaN difference (a failed
    // evaluation) is no change.
    if (old_known && std::fabs(old_value - new_value) > EXPRESSION_CHANGE_TOLERANCE &&
        !notice_state.suppressed) {
        (void)entity_node_attach_plain(owner, 0);
        model_object_refresh(node);
        expression_value_changed(node);
    }
    // The same node that was passed in. Its content is replaced in place, so references to it by
    // other expressions stay valid.
    return node;
}
