// Expression nodes on the real store: one table of expressions and their outcomes (types, integer
// wrapping, exact comparisons, truth of signed zeros and NaN, refused divisions and remainders,
// invalid operators and argument counts), the cache of known nodes, trees that refer back to
// themselves, the pairing of dependencies across a rebinding, and the change notice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "model/nodes/expressions_test_support.h"
#include "services/features/features.h"
#include "testsupport/raised.h"

namespace {

using expressions_test::PREVIOUS_VALUE;

// Passed by call() as the item's builtin_index, which selects the function to apply. The argument
// count is the length of the list that call() builds, so the same code can be tried with too few
// or too many arguments.
constexpr std::int32_t ABS_CODE = 0;
constexpr std::int32_t SQRT_CODE = 15;

// The tests build trees through the base class, whose rebound() binds a new node twice, first to
// the integer leaf 42 and then to the wanted item. The second binding already computes the node,
// so a test that wants the evaluator to work again must clear the known mark first. Tests that set
// an operator, value or mark directly bypass the rebinding, and with it the release of operands
// and the notice to users.
class Expressions : public expressions_test::ExpressionTrees {
protected:
    // The attachment calls take handles, not pointers, so users and operands are converted here
    // before their relations are counted.
    static std::uint32_t handle(persistent_object* node) { return object_to_handle(node); }
};

// One row of the table. Value is what the root must hold after the evaluation: the result on
// success, or the 42 from its first binding when the evaluation fails.
struct Outcome {
    const char* text;
    // Called inside the loop, so a tree is made when its row runs, under that row's trace.
    std::function<persistent_object*()> build;
    // Zero stands for success, and then the returned value is compared as well; with another code
    // the return must be NaN.
    message_code error;
    std::uint8_t type;
    double value;
};

// A row is checked on four stored or reported things together: error, value type, value and known
// mark. They must agree, because a failed root has to keep its old type and value and yet stay
// unknown.
TEST_F(Expressions, TableOfExpressionsAndOutcomes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    // Integer results wrap at 32 bits: max + 1 gives -2147483648 and max * 2 = 4294967294 gives
    // -2. The remainder takes the sign of the left operand, so -7 mod 2 is -1 and 7 mod -2 is 1.
    // Comparisons have no tolerance: 0.1 + 0.2 is slightly above 0.3 in doubles, so == gives 0.
    // Truth means "not equal to zero", which makes -0.0 false and NaN true. A remainder with a
    // real operand is no error but leaves the 42 in place.
    const Outcome outcomes[] = {
        {"7/2", [] { return binary(EXPR_DIVIDE, integer(7), integer(2)); }, 0, EXPR_REAL, 3.5},
        {"7*2", [] { return binary(EXPR_MULTIPLY, integer(7), integer(2)); }, 0, EXPR_INTEGER, 14},
        {"7*2.0", [] { return binary(EXPR_MULTIPLY, integer(7), real(2.0)); }, 0, EXPR_REAL, 14},
        {"2+3", [] { return binary(EXPR_ADD, integer(2), integer(3)); }, 0, EXPR_INTEGER, 5},
        {"max+1", [&] { return binary(EXPR_ADD, integer(most), integer(1)); }, 0, EXPR_INTEGER,
         static_cast<double>(least)},
        {"min-1", [&] { return binary(EXPR_SUBTRACT, integer(least), integer(1)); }, 0,
         EXPR_INTEGER, static_cast<double>(most)},
        {"max*2", [&] { return binary(EXPR_MULTIPLY, integer(most), integer(2)); }, 0, EXPR_INTEGER,
         -2},
        {"-min", [&] { return unary(EXPR_NEGATE, integer(least)); }, 0, EXPR_INTEGER,
         static_cast<double>(least)},
        {"-7 mod 2", [] { return binary(EXPR_MODULO, integer(-7), integer(2)); }, 0, EXPR_INTEGER,
         -1},
        {"7 mod -2", [] { return binary(EXPR_MODULO, integer(7), integer(-2)); }, 0, EXPR_INTEGER,
         1},
        {"7.5 mod 2 keeps", [] { return binary(EXPR_MODULO, real(7.5), integer(2)); }, 0,
         EXPR_INTEGER, PREVIOUS_VALUE},
        {"2^3", [] { return binary(EXPR_POWER, integer(2), integer(3)); }, 0, EXPR_REAL, 8.0},
        {"1 == 1.0", [] { return binary(EXPR_EQUAL, integer(1), real(1.0)); }, 0, EXPR_INTEGER, 1},
        {"0.1+0.2 == 0.3",
         [] { return binary(EXPR_EQUAL, binary(EXPR_ADD, real(0.1), real(0.2)), real(0.3)); }, 0,
         EXPR_INTEGER, 0},
        {"0.1+0.2 != 0.3",
         [] { return binary(EXPR_NOT_EQUAL, binary(EXPR_ADD, real(0.1), real(0.2)), real(0.3)); },
         0, EXPR_INTEGER, 1},
        {"2 >= 2.0", [] { return binary(EXPR_GREATER_EQUAL, integer(2), real(2.0)); }, 0,
         EXPR_INTEGER, 1},
        {"3 < 2", [] { return binary(EXPR_LESS, integer(3), integer(2)); }, 0, EXPR_INTEGER, 0},
        {"-0.0 ? 1 : 2", [] { return conditional(real(-0.0), integer(1), integer(2)); }, 0,
         EXPR_INTEGER, 2},
        {"NaN ? 1 : 2", [&] { return conditional(real(nan), integer(1), integer(2)); }, 0,
         EXPR_INTEGER, 1},
        {"not -0.0", [] { return unary(EXPR_NOT, real(-0.0)); }, 0, EXPR_INTEGER, 1},
        {"0.5 and -0.0", [] { return binary(EXPR_AND, real(0.5), real(-0.0)); }, 0, EXPR_INTEGER,
         0},
        {"0 or NaN", [&] { return binary(EXPR_OR, integer(0), real(nan)); }, 0, EXPR_INTEGER, 1},
        {"0 ? 1/0 : 5",
         [] {
             // The division by zero sits in the branch that is not taken. Its own failure must not
             // reach the root, which yields 5 with error 0.
             return conditional(integer(0), binary(EXPR_DIVIDE, integer(1), integer(0)),
                                integer(5));
         },
         0, EXPR_INTEGER, 5},
        {"1/0", [] { return binary(EXPR_DIVIDE, integer(1), real(0.0)); }, EXPRESSION_DIVISION,
         EXPR_INTEGER, PREVIOUS_VALUE},
        {"sqrt(-1)", [] { return call(SQRT_CODE, {integer(-1)}); }, EXPRESSION_NEGATIVE_ROOT,
         EXPR_INTEGER, PREVIOUS_VALUE},
        {"sqrt(0)", [] { return call(SQRT_CODE, {integer(0)}); }, 0, EXPR_REAL, 0.0},
        {"abs(1, 2)",
         [] {
             // Two arguments and none are both refused with the same code, so the count must match
             // exactly rather than reach a minimum.
             return call(ABS_CODE, {integer(1), integer(2)});
         },
         EXPRESSION_INVALID, EXPR_INTEGER, PREVIOUS_VALUE},
        {"abs()", [] { return call(ABS_CODE, {}); }, EXPRESSION_INVALID, EXPR_INTEGER,
         PREVIOUS_VALUE},
        {"5 mod 0", [] { return binary(EXPR_MODULO, integer(5), integer(0)); }, EXPRESSION_DIVISION,
         EXPR_INTEGER, PREVIOUS_VALUE},
        {"min mod -1", [&] { return binary(EXPR_MODULO, integer(least), integer(-1)); },
         EXPRESSION_DIVISION, EXPR_INTEGER, PREVIOUS_VALUE},
        {"operand error in a sum",
         [] { return binary(EXPR_ADD, integer(1), binary(EXPR_DIVIDE, integer(1), integer(0))); },
         EXPRESSION_DIVISION, EXPR_INTEGER, PREVIOUS_VALUE},
    };
    for (const Outcome& outcome : outcomes) {
        // Names the row in a failure message, since the checks below share the same lines for the
        // whole table.
        SCOPED_TRACE(outcome.text);
        persistent_object* root = outcome.build();
        expression_known_set(root, 0);  // computed again from its (known) operands
        // Starts at a value that no row expects, so a success passes only if the evaluator really
        // writes 0.
        std::int32_t error = -1;
        const double value = expression_node_evaluate(root, &error);
        EXPECT_EQ(error, outcome.error);
        EXPECT_EQ(expression_value_type_get(root), outcome.type);
        // Exact equality is intended. For a failed row this compares with 42, which shows that the
        // refused computation has not written a partial result.
        EXPECT_EQ(expression_value_get(root), outcome.value);
        // Success marks the root as known. A failure leaves it unknown, so a later evaluation
        // computes it again instead of answering with the kept value.
        EXPECT_EQ(expression_known_get(root), outcome.error == 0 ? EXPR_KNOWN : 0);
        if (outcome.error == 0)
            EXPECT_EQ(value, outcome.value);
        else
            EXPECT_TRUE(std::isnan(value));
    }
}

// The operator is overwritten in place, so the node still has its operands and the 3 computed from
// 1 + 2. The evaluator must refuse the code without touching that value.
TEST_F(Expressions, AnInvalidOperatorLeavesTheNodeUnknown) {
    persistent_object* node = binary(EXPR_ADD, integer(1), integer(2));
    // 23 is also the invalid code used for the named node below; 255 is the largest value the byte
    // can hold.
    for (const std::uint8_t code : {std::uint8_t{23}, std::uint8_t{255}}) {
        expression_operator_set(node, code);
        expression_known_set(node, 0);
        std::int32_t error = 0;
        EXPECT_TRUE(std::isnan(expression_node_evaluate(node, &error)));
        EXPECT_EQ(error, EXPRESSION_INVALID);
        EXPECT_EQ(expression_known_get(node), 0);
        EXPECT_EQ(expression_value_get(node), 3);
    }
}

TEST_F(Expressions, AnObjectOfAnotherClassIsNoNode) {
    // With the class checks off the evaluator refuses it with its own code; with them on the
    // assertion reports the wrong class.
    persistent_object* other = numbered_item_create_valued();
    std::int32_t error = 0;
    EXPECT_TRUE(std::isnan(expression_node_evaluate(other, &error)));
    EXPECT_EQ(error, EXPRESSION_INVALID);
    EXPECT_TRUE(std::isnan(expression_node_evaluate(nullptr, &error)));
    EXPECT_EQ(error, EXPRESSION_INVALID);
    (void)class_checks_set(1);
    // The same call that returned NaN with the checks off must now raise, so the result is taken
    // from the raised code and not from error.
    EXPECT_EQ(testsupport::raised([&] { (void)expression_node_evaluate(other, &error); }),
              OBJECT_WRONG_CLASS);
    // With the checks still on, a genuine node passes them, and the evaluation that was just
    // abandoned by a raised error does not disturb this one: 1 + 2 gives 3 with error 0.
    persistent_object* sum = binary(EXPR_ADD, integer(1), integer(2));
    expression_known_set(sum, 0);
    EXPECT_EQ(expression_node_evaluate(sum, &error), 3);
    EXPECT_EQ(error, 0);
}

// A named node treats operand errors in two ways, and callers must therefore look at the error as
// well as the value: a known node can still have been computed with a code.
TEST_F(Expressions, NamedSubExpressionKeepsTheOperandValueAfterAnOrdinaryError) {
    // The operand fails with 680006 (an invalid operator): the named node takes its stored value
    // and is known with the code; a division error leaves it unknown.
    persistent_object* operand = binary(EXPR_ADD, integer(2), integer(3));
    expression_parse_item item;
    item.operator_code = EXPR_NAMED;
    item.first = operand;
    item.name = "w";
    persistent_object* node = rebound(item);
    // Changing the operator directly keeps the operand's stored 5 from 2 + 3, which is the value
    // the named node is expected to take over.
    expression_operator_set(operand, 23);
    expression_known_set(operand, 0);
    expression_known_set(node, 0);
    std::int32_t error = 0;
    EXPECT_EQ(expression_node_evaluate(node, &error), 5);
    EXPECT_EQ(error, EXPRESSION_INVALID);
    EXPECT_EQ(expression_known_get(node), EXPR_KNOWN);

    expression_operator_set(operand, EXPR_ADD);  // a node that is no expression is not rebound
    expression_parse_item divided;
    divided.operator_code = EXPR_DIVIDE;
    divided.first = integer(1);
    divided.second = integer(0);
    (void)expression_node_rebind(operand, &divided);
    // The node became known in the evaluation above. Clearing it makes the next call reach the
    // operand whether or not the rebinding's notice did so.
    expression_known_set(node, 0);
    EXPECT_TRUE(std::isnan(expression_node_evaluate(node, &error)));
    EXPECT_EQ(error, EXPRESSION_DIVISION);
    EXPECT_EQ(expression_known_get(node), 0);
}

// The known mark acts as a cache: while it is set, the stored value is returned even when the
// operands have changed underneath.
TEST_F(Expressions, AKnownNodeAnswersWithoutVisitingItsOperands) {
    persistent_object* a = integer(2);
    persistent_object* b = integer(3);
    persistent_object* c = integer(4);
    persistent_object* sum = binary(EXPR_ADD, a, b);
    persistent_object* product = binary(EXPR_MULTIPLY, sum, c);
    // Each operand is recorded once as used by its parent, and by nothing else.
    for (const auto& [user, operand] :
         {std::pair{sum, a}, std::pair{sum, b}, std::pair{product, sum}, std::pair{product, c}}) {
        // The first handle is the user and the second the operand. The tagged count of 1 together
        // with the total count of 1 shows that no other user is recorded.
        EXPECT_EQ(attachment_count_tag(handle(user), handle(operand)), 1);
        EXPECT_EQ(attachment_count(handle(operand)), 1);
    }
    std::int32_t error = 0;
    EXPECT_EQ(expression_node_evaluate(product, &error), 20);
    // The operands forget their values and take new ones; a visit would compute and mark them.
    for (persistent_object* operand : {a, b, c, sum}) {
        // The sum gets 100 too, though it is no leaf. That stored value must give way to a
        // computed one once the sum is visited.
        expression_integer_store(operand, 100);
        expression_known_set(operand, 0);
    }
    // Still (2 + 3) * 4. The operands' marks staying 0 afterwards proves that the answer came from
    // the product alone.
    EXPECT_EQ(expression_node_evaluate(product, &error), 20);
    EXPECT_EQ(error, 0);
    for (persistent_object* operand : {a, b, c, sum}) EXPECT_EQ(expression_known_get(operand), 0);
    // Computed again, the product visits every operand.
    expression_known_set(product, 0);
    // The leaves compute to their stored 100, the sum becomes 100 + 100 = 200 in place of its
    // stored 100, and the product is 200 * 100 = 20000.
    EXPECT_EQ(expression_node_evaluate(product, &error), 200 * 100);
    for (persistent_object* operand : {a, b, c, sum})
        EXPECT_EQ(expression_known_get(operand), EXPR_KNOWN);
}

TEST_F(Expressions, ATreeThatRefersBackToItselfIsRefused) {
    // A damaged model: x = y + 1 and y = -x. Neither node may stay marked as being computed.
    persistent_object* y = integer(1);
    // The loop needs two steps: x must exist before y can refer to it, so y starts as a leaf and
    // is rebound to -x afterwards.
    persistent_object* x = binary(EXPR_ADD, y, integer(1));
    expression_parse_item negated;
    negated.operator_code = EXPR_NEGATE;
    negated.first = x;
    (void)expression_node_rebind(y, &negated);
    // Both marks are cleared because a known node would answer from its stored value and end the
    // walk before it came back to x.
    expression_known_set(x, 0);
    expression_known_set(y, 0);
    std::int32_t error = 0;
    EXPECT_TRUE(std::isnan(expression_node_evaluate(x, &error)));
    EXPECT_EQ(error, EXPRESSION_CIRCULAR);
    EXPECT_EQ(expression_known_get(x), 0);
    EXPECT_EQ(expression_known_get(y), 0);
}

TEST_F(Expressions, AChainDeeperThanTheEvaluatorFollowsIsRefused) {
    persistent_object* top = integer(1);
    // Building stays shallow, since a new node finds its operand already known. Going ten past the
    // limit keeps the test independent of whether the limit itself is still accepted.
    for (std::int32_t depth = 0; depth < EXPRESSION_DEPTH_LIMIT + 10; ++depth)
        top = unary(EXPR_NEGATE, top);
    // Every node is known from its building; forgetting them makes the evaluation walk the chain.
    std::vector<persistent_object*> chain{top};
    // Follows the first operand down from the top and stops at the first node that is not a
    // negation, so the integer leaf ends up in the chain as well.
    while (expression_operator_get(chain.back()) == EXPR_NEGATE)
        chain.push_back(
            object_at(object_word(expression_operands_get(chain.back()), OPERAND_FIRST)));
    for (persistent_object* node : chain) expression_known_set(node, 0);
    std::int32_t error = 0;
    EXPECT_TRUE(std::isnan(expression_node_evaluate(top, &error)));
    // Too great a depth is reported with the same code as a true cycle, so the code alone does not
    // tell the two apart.
    EXPECT_EQ(error, EXPRESSION_CIRCULAR);
    // The walk stops partway, so the check asks just that no node is left in progress, not that
    // they share one mark. ASSERT ends the test at the first bad node instead of reporting the
    // rest of a long chain.
    for (persistent_object* node : chain) ASSERT_NE(expression_known_get(node), EXPR_IN_PROGRESS);
}

TEST_F(Expressions, RebindingDetachesAndReleasesTheOldOperandsInPairs) {
    persistent_object* a = integer(2);
    persistent_object* b = integer(3);
    persistent_object* shared = named("s", "s = 4");
    persistent_object* own = named("#1", "#1 = 5", /*hash=*/1);
    persistent_object* root = binary(EXPR_ADD, a, b);
    // Taken before the rebinding, because a and b are deleted by it and their relations are looked
    // up by handle afterwards.
    const std::uint32_t a_handle = handle(a), b_handle = handle(b), root_handle = handle(root);

    expression_parse_item item;
    item.operator_code = EXPR_SUBTRACT;
    item.first = shared;
    item.second = own;
    (void)expression_node_rebind(root, &item);
    EXPECT_EQ(expression_value_get(root), 0);  // s and #1 both name a leaf 1
    EXPECT_EQ(object_is_valid(a), 0);          // released: deleted
    EXPECT_EQ(object_is_valid(b), 0);
    EXPECT_EQ(attachment_has(root_handle, a_handle), 0);
    EXPECT_EQ(attachment_has(root_handle, b_handle), 0);
    // The new operands must be related once to the root, in the same rebinding that removed the
    // relations of the old ones.
    EXPECT_EQ(attachment_count_tag(root_handle, handle(shared)), 1);
    EXPECT_EQ(attachment_count_tag(root_handle, handle(own)), 1);

    // A shared named sub-expression stays; one with a hash name is deleted with its operand.
    persistent_object* own_operand =
        object_at(object_word(expression_operands_get(own), OPERAND_FIRST));
    // Resets the operator and both operands from the previous use; the default item is an integer
    // leaf, as integer() relies on too.
    item = {};
    item.integer_value = 7;
    (void)expression_node_rebind(root, &item);
    EXPECT_EQ(object_is_valid(shared), 1);
    EXPECT_EQ(object_is_valid(own), 0);
    EXPECT_EQ(object_is_valid(own_operand), 0);
    // The shared node outlives its last user: it stays valid with no relation left, whereas a
    // plain leaf in that state is deleted.
    EXPECT_EQ(attachment_count(handle(shared)), 0);
    EXPECT_EQ(expression_value_get(root), 7);
    EXPECT_EQ(expression_operator_get(root), EXPR_LEAF);
}

TEST_F(Expressions, TheSameOperandTwiceIsRelatedAndReleasedTwice) {
    persistent_object* a = integer(6);
    persistent_object* root = binary(EXPR_MULTIPLY, a, a);
    EXPECT_EQ(expression_value_get(root), 36);
    // Relations are counted per use, not per distinct user, so a * a records two. Releasing must
    // therefore run twice as well, or one relation would remain.
    EXPECT_EQ(attachment_count_tag(handle(root), handle(a)), 2);
    expression_parse_item item;
    (void)expression_node_rebind(root, &item);
    EXPECT_EQ(object_is_valid(a), 0);
}

// Follows a change of x through two levels of users, user = x + 1 and outer = user * 10, with
// notices suppressed, then resumed, then not due.
TEST_F(Expressions, TheChangeNoticeReachesUsersUnlessSuppressed) {
    persistent_object* x = integer(5);
    persistent_object* user = binary(EXPR_ADD, x, integer(1));
    persistent_object* outer = binary(EXPR_MULTIPLY, user, integer(10));
    std::int32_t error = 0;
    EXPECT_EQ(expression_node_evaluate(outer, &error), 60);

    expression_parse_item item;
    item.integer_value = 7;
    expression_notify_suppress();
    expression_notify_suppress();  // not counted
    (void)expression_node_rebind(x, &item);
    // Suppression holds back the notice, not the change: x already has its new value while its
    // users stay known with the old one, so outer still answers 60 rather than 80.
    EXPECT_EQ(expression_value_get(x), 7);
    EXPECT_EQ(expression_known_get(user), EXPR_KNOWN);
    EXPECT_EQ(expression_node_evaluate(outer, &error), 60);

    // One resume undoes both suppressions. This is why rebound() remembers whether notices were
    // already suppressed before it resumes them.
    expression_notify_resume();
    item.integer_value = 9;
    (void)expression_node_rebind(x, &item);
    EXPECT_EQ(expression_known_get(user), 0);
    // The notice travels on from user to outer; if it stopped at the direct user, outer would go
    // on answering 60 instead of (9 + 1) * 10 = 100.
    EXPECT_EQ(expression_known_get(outer), 0);
    EXPECT_EQ(expression_node_evaluate(outer, &error), 100);

    // A change within the tolerance is no change.
    item = {};
    // The leaf also turns from integer to real here, and that alone must not cause a notice. User
    // is known again from the evaluation just above, so a notice would show.
    item.value_type = EXPR_REAL;
    item.real_value = 9.0 + EXPRESSION_CHANGE_TOLERANCE / 2;
    (void)expression_node_rebind(x, &item);
    EXPECT_EQ(expression_known_get(user), EXPR_KNOWN);
}

// An object of the parameter value class can serve as an operand or be evaluated by its handle.
// Its 2.5 is real, so adding the integer 1 gives a real 3.5.
TEST_F(Expressions, ParameterValuesStandInForNodes) {
    persistent_object* value = model_item_create(param_value_class());
    object_double_set(value, NUMBERED_VALUE, 2.5);
    persistent_object* sum = binary(EXPR_ADD, value, integer(1));
    EXPECT_EQ(expression_value_get(sum), 3.5);
    EXPECT_EQ(expression_value_type_get(sum), EXPR_REAL);
    std::int32_t error = -1;
    const std::uint32_t value_handle = handle(value);
    EXPECT_EQ(expression_handle_evaluate(&value_handle, &error), 2.5);
    EXPECT_EQ(error, 0);
    const std::uint32_t sum_handle = handle(sum);
    double out = 0.0;
    EXPECT_EQ(parameter_value_real(sum_handle, &out), 3.5);
    // Handle 0 reads as 0.0 here, while expression_handle_evaluate answers the same handle with
    // NaN and an error code.
    EXPECT_EQ(parameter_value_real(0, &out), 0.0);
    // A node that cannot be computed gives its stored value.
    persistent_object* failing = binary(EXPR_DIVIDE, integer(1), integer(0));
    EXPECT_EQ(parameter_value_real(handle(failing), &out), PREVIOUS_VALUE);
    const std::uint32_t nothing = 0;
    EXPECT_TRUE(std::isnan(expression_handle_evaluate(&nothing, &error)));
    EXPECT_EQ(error, EXPRESSION_INVALID);
}

}  // namespace
