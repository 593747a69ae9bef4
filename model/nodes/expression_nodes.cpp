// Expression nodes: their classes in the store, their fields, and the evaluator that computes a
// node from its operands and keeps the value in the node. The operator routines, the relating of
// operands and the rebinding are in expression_operators.cpp; the built-ins in builtins.cpp.
#include "model/nodes/expressions.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/msgcode.h"

namespace {

// Filled once by expression_classes_define and read through the getters below. The node field
// doubles as the sign that the definition has been done. The messages flag is separate, because
// the texts can be registered without the classes being defined.
struct ExpressionClasses {
    class_id node = CLASS_NONE;           // expression nodes (model items)
    class_id operands = CLASS_NONE;       // operand records of every code but the call
    class_id call_operands = CLASS_NONE;  // operand records of built-in calls
    attr_key name = ATTR_KEY_NONE;        // texts of the operand records
    attr_key second_text = ATTR_KEY_NONE;
    attr_key relation_text = ATTR_KEY_NONE;
    bool messages = false;  // the expressions' texts registered
};
// Constant initialization puts these defaults in place before any constructor of a static object
// runs, so the getters can be called that early without being reset later.
constinit ExpressionClasses expression_classes;

struct EvaluatorState {
    // Shared by all evaluations and changed by ComputingMark alone; it is compared with
    // EXPRESSION_DEPTH_LIMIT before a node is computed.
    std::int32_t depth = 0;  // nodes being computed, one inside the other
};
constinit EvaluatorState evaluator_state;

// The class is defined with EXPRESSION_NODE_WORDS - EXPRESSION_REAL_VALUE words of its own, which
// is the right number only if the first of them comes directly after the item's last word.
static_assert(EXPRESSION_REAL_VALUE == ITEM_NEXT + 1, "the node's words follow the item's");

// The classes and attributes are found again in the store under these names. With a changed name,
// a class already in the store would not be recognized and a second one would be defined.
constexpr const char* expression_node_class_name = "expression_node";
constexpr const char* operands_class_name = "expression_operands";
constexpr const char* call_operands_class_name = "expression_call_operands";
constexpr const char* name_attribute = "expression_name";
constexpr const char* second_text_attribute = "expression_second_text";
constexpr const char* relation_text_attribute = "expression_relation_text";

// Byte positions in the node's byte word.
constexpr std::int32_t SHIFT_OPERATOR = 0;
constexpr std::int32_t SHIFT_KNOWN = 8;
constexpr std::int32_t SHIFT_VALUE_TYPE = 16;
constexpr std::int32_t SHIFT_HASH_NAME = 24;

// The entry with code 0 closes the table. A code added after EXPRESSION_NAME_TOO_LONG also needs
// the range in expression_messages_register widened, as that range ends there.
const message_table expression_texts[] = {
    {EXPRESSION_NOT_VALID, "the expression node cannot be related or rebound in its state"},
    {EXPRESSION_INVALID, "the expression node has no valid operator, operand or argument count"},
    {EXPRESSION_RENAME_REFUSED, "the new name does not form a valid relation"},
    {EXPRESSION_DIVISION, "division or remainder by zero in an expression"},
    {EXPRESSION_NEGATIVE_ROOT, "square root of a negative value"},
    {EXPRESSION_CIRCULAR, "the expression refers back to itself or nests too deeply"},
    {EXPRESSION_NOT_INTEGRAL, "the value cannot be truncated to a 32-bit integer"},
    {EXPRESSION_NAME_TOO_LONG, "the name is longer than 31 characters"},
    {0, nullptr}};

// Takes the class already in the store if there is one. The made flag tells the caller whether the
// class is new and still needs its word kinds and attributes.
class_id class_known_or_defined(const char* name, class_id parent, std::int32_t own_words,
                                bool* made) {
    const class_id known = class_by_name(name);
    *made = known == CLASS_NONE;
    return *made ? class_define(name, parent, own_words) : known;
}

void expression_classes_define() {
    ExpressionClasses& c = expression_classes;
    if (c.node != CLASS_NONE) return;
    // The lookups and definitions below work on the store, so it is set up before the first of
    // them.
    store_init_once();
    bool made = false;
    const class_id node =
        class_known_or_defined(expression_node_class_name, model_item_class(),
                               EXPRESSION_NODE_WORDS - EXPRESSION_REAL_VALUE, &made);
    // The record belongs to its node, so the word is owned, while the operands inside a record are
    // plain references: one operand can serve several nodes.
    if (made) class_word_kinds_set(node, EXPRESSION_OPERANDS, 1, WORD_OWNED);
    const class_id operands =
        class_known_or_defined(operands_class_name, CLASS_NONE, OPERAND_WORDS, &made);
    if (made) {
        class_word_kinds_set(operands, OPERAND_FIRST, OPERAND_WORDS, WORD_REF);
        for (const char* text : {name_attribute, second_text_attribute, relation_text_attribute})
            (void)attr_define(operands, text, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    const class_id call =
        class_known_or_defined(call_operands_class_name, CLASS_NONE, OPERAND_WORDS, &made);
    // Only the first word, the argument list, is a reference. The second holds the index of the
    // built-in as a plain number and must not be taken for an object id.
    if (made) class_word_kinds_set(call, OPERAND_FIRST, 1, WORD_REF);
    // The keys are looked up by name even after attr_define, so one path serves both new classes
    // and classes found in the store.
    c.name = attr_key_by_name(operands, name_attribute);
    c.second_text = attr_key_by_name(operands, second_text_attribute);
    c.relation_text = attr_key_by_name(operands, relation_text_attribute);
    c.operands = operands;
    c.call_operands = call;
    // Set after the other fields, because a set node field makes later calls return at the top and
    // trust the rest.
    c.node = node;
    expression_messages_register();
}

// The shift brings the wanted byte to the bottom and the cast drops the others. Of the word
// 0x00010203 the operator is 3, the known state 2, the value type 1 and the hash flag 0.
std::uint8_t node_byte(const persistent_object* node, std::int32_t shift) {
    return static_cast<std::uint8_t>(object_word(node, EXPRESSION_BYTES) >> shift);
}

// The write barrier on the node and on its operand record, taken before every store into a node.
void expression_barrier(persistent_object* node) {
    object_barrier(node);
    if (persistent_object* record = expression_operands_get(node)) object_barrier(record);
}

void node_byte_set(persistent_object* node, std::int32_t shift, std::uint8_t value) {
    expression_barrier(node);
    const std::uint32_t word = object_word(node, EXPRESSION_BYTES);
    // Clears one byte and leaves its three neighbours. Storing 5 at shift 16 in 0x00010203 uses
    // the mask 0x00FF0000 and gives 0x00050203.
    const std::uint32_t mask = 0xFFu << shift;
    object_word_set(node, EXPRESSION_BYTES,
                    (word & ~mask) | (static_cast<std::uint32_t>(value) << shift));
}

// The class is compared with CLASS_NONE first, so that nothing counts as a parameter value while
// that class does not exist.
bool is_param_value(const persistent_object* object) {
    const class_id cls = param_value_class();
    return cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}

// An operand word of the node's record: the live object it names, null for none.
persistent_object* operand_at(const persistent_object* record, std::int32_t word) {
    return record == nullptr ? nullptr : object_at_checked(object_word(record, word));
}

// The node is marked as being computed while its operands are: meeting the mark again is an
// expression that refers back to itself. The mark goes on every way out that does not leave the
// node known, an error unwinding through the evaluation included.
class ComputingMark {
public:
    // The mark is stored before the depth goes up. If the store unwinds, the destructor does not
    // run, and the depth has not been raised either.
    explicit ComputingMark(persistent_object* node) : node_(node) {
        expression_known_set(node, EXPR_IN_PROGRESS);
        ++evaluator_state.depth;
    }
    ~ComputingMark() {
        --evaluator_state.depth;
        // The node may have been deleted while its operands were computed, so it is checked before
        // its byte is read. A node that has meanwhile become known keeps that state; one still in
        // progress goes back to 0 and is computed anew next time.
        if (object_is_valid(node_) != 0 && expression_known_get(node_) == EXPR_IN_PROGRESS)
            expression_known_set(node_, 0);
    }
    // A copy would lower the depth a second time when it is destroyed.
    ComputingMark(const ComputingMark&) = delete;
    ComputingMark& operator=(const ComputingMark&) = delete;

private:
    persistent_object* node_;
};

using binary_routine = void (*)(persistent_object*, persistent_object*, persistent_object*);
// Indexed by code - EXPR_ADD, so the entries must stand in the order of the operator codes. The
// assertion below checks their number and not their order.
constexpr binary_routine binary_routines[] = {
    expression_op_add,           expression_op_subtract, expression_op_multiply,
    expression_op_divide,        expression_op_modulo,   expression_op_power,
    expression_op_and,           expression_op_or,       expression_op_greater,
    expression_op_greater_equal, expression_op_less,     expression_op_less_equal,
    expression_op_equal,         expression_op_not_equal};
static_assert(std::size(binary_routines) == EXPR_NOT_EQUAL - EXPR_ADD + 1);

// Whether a pair about to be divided is refused: a divisor below the threshold, or an integer
// remainder that would trap (by 0, or the least integer by -1).
bool division_refused(std::uint8_t code, const persistent_object* left,
                      const persistent_object* right) {
    const expression_value a = expression_value_read(left);
    const expression_value b = expression_value_read(right);
    // The divisor is compared as a double, so an integer 0 is refused like a real 0.0. A NaN
    // divisor is not refused, since the comparison is false, and the quotient is then NaN.
    if (code == EXPR_DIVIDE)
        return std::fabs(expression_value_double(b)) < EXPRESSION_DIVISION_THRESHOLD;
    if (code != EXPR_MODULO || a.type != EXPR_INTEGER || b.type != EXPR_INTEGER) return false;
    // The least integer by -1 would need the quotient 2147483648, one more than 32 bits hold, so
    // the remainder is undefined in C++ although it is 0 in mathematics.
    return b.integer == 0 ||
           (a.integer == std::numeric_limits<std::int32_t>::min() && b.integer == -1);
}

// Computes the node by its operator; false when it failed (the code is in *error). A named
// sub-expression may succeed with a code left in *error.
bool node_compute(persistent_object* node, std::uint8_t code, std::int32_t* error) {
    persistent_object* record = expression_operands_get(node);
    const class_id wanted =
        code == EXPR_CALL ? expression_classes.call_operands : expression_classes.operands;
    // The two record classes give the second word different meanings, a built-in index or an
    // operand, so the class is checked before a word is read. A leaf needs no record.
    if (code != EXPR_LEAF && (record == nullptr || record->class_id != wanted)) {
        *error = EXPRESSION_INVALID;
        return false;
    }
    switch (code) {
        case EXPR_LEAF:
            // The value of a leaf is already stored in the node; the caller only has to mark it
            // known.
            return true;
        case EXPR_NAMED:
        case EXPR_EVALUATED: {
            persistent_object* operand = operand_at(record, OPERAND_FIRST);
            if (operand == nullptr) {
                *error = EXPRESSION_INVALID;
                return false;
            }
            (void)expression_node_evaluate(operand, error);
            // An evaluated node fails with its operand whatever the code. A named one fails only
            // for division, negative root or circular reference; with another code, such as
            // EXPRESSION_INVALID, it still copies the value stored in the operand and counts as
            // computed.
            const bool fatal = code == EXPR_EVALUATED || *error == EXPRESSION_DIVISION ||
                               *error == EXPRESSION_NEGATIVE_ROOT || *error == EXPRESSION_CIRCULAR;
            if (*error != 0 && fatal) return false;
            expression_op_copy(node, operand);
            return true;
        }
        case EXPR_CALL:
            // The node is passed along because the built-in's index is in its operand record, not
            // in the argument list.
            expression_op_call(node, operand_at(record, OPERAND_FIRST), error);
            return *error == 0;
        case EXPR_CONDITIONAL:
            // The three operands are passed unevaluated, so that the routine can compute the
            // condition and then only the branch it chooses.
            expression_op_conditional(node, operand_at(record, OPERAND_FIRST),
                                      operand_at(record, OPERAND_SECOND),
                                      operand_at(record, OPERAND_THIRD), error);
            return *error == 0;
        case EXPR_NAMED_LIST:
            // A list has no value of its own: the node keeps the one stored in it and becomes
            // known.
            expression_op_nothing(node, operand_at(record, OPERAND_SECOND), error);
            return *error == 0;
        default:
            break;
    }
    const bool binary = code >= EXPR_ADD && code <= EXPR_NOT_EQUAL;
    persistent_object* left = operand_at(record, OPERAND_FIRST);
    persistent_object* right = binary ? operand_at(record, OPERAND_SECOND) : nullptr;
    // Both operands are checked before either is evaluated, so an incomplete node does not start
    // computing the left one.
    if (left == nullptr || (binary && right == nullptr)) {
        *error = EXPRESSION_INVALID;
        return false;
    }
    (void)expression_node_evaluate(left, error);
    // Any code stops the node here, including one that a named operand left behind while
    // succeeding.
    if (*error != 0) return false;
    if (!binary) {
        if (code == EXPR_NEGATE) expression_op_negate(node, left);
        if (code == EXPR_NOT) expression_op_not(node, left);
        if (code == EXPR_COPY) expression_op_copy(node, left);
        return true;
    }
    (void)expression_node_evaluate(right, error);
    if (*error != 0) return false;
    // Tested here, because the binary routines have no way to return an error. The values can be
    // read now that both operands have been evaluated.
    if (division_refused(code, left, right)) {
        *error = EXPRESSION_DIVISION;
        return false;
    }
    binary_routines[code - EXPR_ADD](node, left, right);
    return true;
}

}  // namespace

// A NaN makes every ordered comparison false, which expression_node_rebind uses to give no change
// notice after a failed evaluation.
const double expression_failure_value = std::numeric_limits<double>::quiet_NaN();

void expression_messages_register() {
    ExpressionClasses& c = expression_classes;
    if (c.messages) return;
    // Set before registering, so that a further call returns at once.
    c.messages = true;
    // The range is given as a first code and a count, both ends included: codes 100 to 107 would
    // give 107 - 100 + 1 = 8.
    message_range_register(EXPRESSION_NOT_VALID,
                           EXPRESSION_NAME_TOO_LONG - EXPRESSION_NOT_VALID + 1,
                           message_table_lookup, expression_texts);
    relation_messages_register();
}

// ---- Classes and fields -------------------------------------------------------------------------

class_id expression_node_class() {
    // This getter and those below define the classes on first use, so callers need no set-up call
    // of their own.
    expression_classes_define();
    return expression_classes.node;
}
class_id expression_operands_class() {
    expression_classes_define();
    return expression_classes.operands;
}
class_id expression_call_operands_class() {
    expression_classes_define();
    return expression_classes.call_operands;
}
attr_key expression_name_key() {
    expression_classes_define();
    return expression_classes.name;
}
attr_key expression_second_text_key() {
    expression_classes_define();
    return expression_classes.second_text;
}
attr_key expression_relation_text_key() {
    expression_classes_define();
    return expression_classes.relation_text;
}

persistent_object* expression_node_create() {
    return model_item_create(expression_node_class());
}

std::uint8_t expression_operator_get(const persistent_object* node) {
    return node_byte(node, SHIFT_OPERATOR);
}
// One of three states: 0 for not computed, EXPR_IN_PROGRESS while a ComputingMark holds the node,
// EXPR_KNOWN when the stored value can be returned as it is.
std::uint8_t expression_known_get(const persistent_object* node) {
    return node_byte(node, SHIFT_KNOWN);
}
std::uint8_t expression_value_type_get(const persistent_object* node) {
    return node_byte(node, SHIFT_VALUE_TYPE);
}
std::uint8_t expression_hash_flag_get(const persistent_object* node) {
    return node_byte(node, SHIFT_HASH_NAME);
}
std::int32_t expression_integer_get(const persistent_object* node) {
    return static_cast<std::int32_t>(object_word(node, EXPRESSION_INTEGER_VALUE));
}
double expression_real_get(const persistent_object* node) {
    return object_double(node, EXPRESSION_REAL_VALUE);
}
// Any type other than EXPR_INTEGER reads as real. A 32-bit integer converts to double without
// loss.
double expression_value_get(const persistent_object* node) {
    return expression_value_type_get(node) != EXPR_INTEGER ? expression_real_get(node)
                                                           : expression_integer_get(node);
}
persistent_object* expression_operands_get(const persistent_object* node) {
    return object_at_checked(object_word(node, EXPRESSION_OPERANDS));
}

// Leaves the known state alone. A node that is known goes on returning its old value until
// expression_known_set clears it, as the rebinding does right after this call.
void expression_operator_set(persistent_object* node, std::uint8_t code) {
    node_byte_set(node, SHIFT_OPERATOR, code);
}
void expression_known_set(persistent_object* node, std::uint8_t known) {
    node_byte_set(node, SHIFT_KNOWN, known);
}
void expression_hash_byte_set(persistent_object* node, std::uint8_t flag) {
    node_byte_set(node, SHIFT_HASH_NAME, flag);
}
void expression_integer_store(persistent_object* node, std::int32_t value) {
    // The type byte goes first: node_byte_set runs the write barrier, which the value store after
    // it then relies on. The same order holds for a real.
    node_byte_set(node, SHIFT_VALUE_TYPE, EXPR_INTEGER);
    object_word_set(node, EXPRESSION_INTEGER_VALUE, static_cast<std::uint32_t>(value));
}
void expression_real_store(persistent_object* node, double value) {
    node_byte_set(node, SHIFT_VALUE_TYPE, EXPR_REAL);
    object_double_set(node, EXPRESSION_REAL_VALUE, value);
}

// Reads what is stored and computes nothing, so an expression node must have been evaluated
// before. Parameter value objects come first because they do not have a node's words; they always
// read as real.
expression_value expression_value_read(const persistent_object* object) {
    if (is_param_value(object)) return {EXPR_REAL, 0, param_value_get(object)};
    return {expression_value_type_get(object), expression_integer_get(object),
            expression_real_get(object)};
}
double expression_value_double(const expression_value& value) {
    return value.type != EXPR_INTEGER ? value.real : value.integer;
}
bool expression_value_is_true(const expression_value& value) {
    if (value.type == EXPR_INTEGER) return value.integer != 0;
    // Drops the sign bit and tests the rest, so that -0.0, whose only set bit is the sign, is
    // false like 0.0. Every other value is true, NaN included.
    return (std::bit_cast<std::uint64_t>(value.real) & ~(std::uint64_t{1} << 63)) != 0;
}
bool expression_is_true(const persistent_object* node) {
    return expression_value_is_true(expression_value_read(node));
}

// ---- The evaluator ------------------------------------------------------------------------------

double expression_node_evaluate(persistent_object* node, std::int32_t* error) {
    *error = 0;
    if (node == nullptr || object_is_valid(node) == 0) {
        *error = EXPRESSION_INVALID;
        return expression_failure_value;
    }
    // A parameter value has no operator or known state, so its value is returned directly, with a
    // warning but no error.
    if (is_param_value(node)) {
        report_warning(__FILE__, __LINE__, "parameter value %u evaluated as an expression",
                       object_id(node));
        return param_value_get(node);
    }
    object_assert_class(node, expression_node_class());
    if (class_is_a(node->class_id, expression_node_class()) == 0) {
        *error = EXPRESSION_INVALID;
        return expression_failure_value;
    }
    const std::uint8_t known = expression_known_get(node);
    // Comes before the depth test, so a value already computed can be used at any depth.
    if (known == EXPR_KNOWN) return expression_value_get(node);
    // The mark finds a node that reaches itself through its operands; the limit stops chains that
    // are merely very deep, before the recursion uses up the stack.
    if (known == EXPR_IN_PROGRESS || evaluator_state.depth >= EXPRESSION_DEPTH_LIMIT) {
        *error = EXPRESSION_CIRCULAR;
        return expression_failure_value;
    }
    const std::uint8_t code = expression_operator_get(node);
    // Checked before the node is marked, so a node with an invalid operator is left untouched.
    if (code > EXPR_LAST) {
        *error = EXPRESSION_INVALID;
        return expression_failure_value;
    }
    // Lives to the end of the function. On a failure its destructor takes the mark off, so the
    // node can be tried again once its operands have changed.
    ComputingMark computing(node);
    if (!node_compute(node, code, error)) return expression_failure_value;
    // Must come before the return: the destructor resets a node that is still in progress, and the
    // value just computed would then not be kept.
    expression_known_set(node, EXPR_KNOWN);
    return expression_value_get(node);
}

double expression_handle_evaluate(const std::uint32_t* handle, std::int32_t* error) {
    persistent_object* object = handle_lookup_or_null(*handle);
    if (object == nullptr) {
        *error = EXPRESSION_INVALID;
        return expression_failure_value;
    }
    // Handled here and not passed on, since expression_node_evaluate would give a warning for it.
    if (is_param_value(object)) {
        *error = 0;
        return param_value_get(object);
    }
    return expression_node_evaluate(object, error);
}

// The value of a parameter for the annotation hand-off: a parameter value object's value, or an
// expression node's, its stored value when it cannot be computed; 0 for anything else.
double parameter_value_real(std::uint32_t value, double* out) {
    *out = 0.0;
    persistent_object* object = handle_lookup_or_null(value);
    if (object == nullptr) return *out;
    // The class field below is read directly and not through its getter, so asking for a value
    // does not define the classes. While they are undefined, no object is treated as an expression
    // node.
    if (is_param_value(object)) {
        *out = param_value_get(object);
    } else if (expression_classes.node != CLASS_NONE &&
               class_is_a(object->class_id, expression_classes.node) != 0) {
        std::int32_t error = 0;
        // On an error the stored value is taken in place of the returned NaN, so the hand-off gets
        // the last value written to the node.
        const double computed = expression_node_evaluate(object, &error);
        *out = error == 0 ? computed : expression_value_get(object);
    }
    return *out;
}

// ---- The object-database services the expressions use -----------------------------------------

std::uint32_t expression_owner_handle(persistent_object* object) {
    // No object gives the handle 0. Anything that is neither a node, an operand record of either
    // class nor a parameter value raises an error.
    if (object == nullptr) return 0;
    const class_id cls = object->class_id;
    if (class_is_a(cls, expression_node_class()) == 0 &&
        class_is_a(cls, expression_operands_class()) == 0 &&
        class_is_a(cls, expression_call_operands_class()) == 0 && !is_param_value(object))
        report_error_code(__FILE__, __LINE__, OLD_PARAMETER_WRONG_CLASS,
                          "object %u of class %s is no expression", object_id(object),
                          class_name(cls));
    return object_to_handle(object);
}

void model_object_refresh(persistent_object* object) {
    (void)object_refresh(object);
}

// A status of 0 means success; any other is raised as an error with the status itself as its code.
void status_error_if_set(const std::int32_t* status) {
    if (*status != 0) report_error_code(__FILE__, __LINE__, *status, "status %d", *status);
}
