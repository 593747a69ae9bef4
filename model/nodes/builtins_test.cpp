// Built-in functions: the routines' values, the table the evaluator and the parser share, the
// names as relation texts call them, the length units in millimetre and inch models, and the
// domain and range errors found from arguments and results.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <set>
#include <string>

#include "model/nodes/expressions.h"
#include "model/nodes/expressions_test_support.h"
#include "services/features/features.h"
#include "services/objstore/objstore.h"

namespace {

// Checks the built-in functions at three depths: routines called directly, names looked up in the
// shared table, and expression nodes evaluated in a model. A name reaches its routine through
// builtin_name_lookup, which fills a record, and builtin_record_evaluate, which reads that record
// together with the arguments and a unit kind and reports a status. The fixture supplies the
// lookup step to the tests and inherits the tree-building helpers that the expression tests use.
class Builtins : public expressions_test::ExpressionTrees {
protected:
    // The length covers the name alone, but the text must run on past it, because the lookup reads
    // the characters after the name to find the parenthesis.
    static builtin_record named_record(const char* text, std::int32_t length) {
        builtin_record record;
        EXPECT_TRUE(builtin_name_lookup(text, length, &record)) << text;
        return record;
    }
    // Adds the parenthesis that the lookup demands and measures the bare name, so "cm" is looked
    // up as "cm(" with length 2.
    static std::int32_t code_of(const char* name) {
        return named_record((std::string(name) + "(").c_str(),
                            static_cast<std::int32_t>(std::strlen(name)))
            .code;
    }
};

TEST_F(Builtins, RoutinesGiveTheirValues) {
    // Truncation goes toward zero: a floor would give -3 here.
    EXPECT_EQ(builtin_trunc(-2.7), -2.0);
    EXPECT_EQ(builtin_trunc(2.7), 2.0);
    EXPECT_EQ(builtin_hypot(3.0, 4.0), 5.0);
    EXPECT_EQ(builtin_ln(1.0), 0.0);
    EXPECT_EQ(builtin_exp(0.0), 1.0);
    EXPECT_EQ(builtin_sqrt(0.0), 0.0);
    EXPECT_EQ(builtin_log10(1000.0), 3.0);
    // The factor 1/60 is rounded in binary, so the product is compared within a few units in the
    // last place instead of exactly.
    EXPECT_DOUBLE_EQ(builtin_scale_a(30.0), 0.5);
    EXPECT_DOUBLE_EQ(builtin_scale_b(1800.0), 0.5);
    EXPECT_DOUBLE_EQ(builtin_code_28(180.0), std::numbers::pi);
    EXPECT_DOUBLE_EQ(builtin_code_29(std::numbers::pi), 180.0);
    // The fraction keeps the sign of its argument; measured from the floor it would be 0.75.
    EXPECT_EQ(builtin_code_30(-2.25), -0.25);
    EXPECT_EQ(builtin_code_27(8.0), 3.0);
    EXPECT_EQ(builtin_code_24(0.0), 90.0);
    EXPECT_EQ(builtin_pi(), std::numbers::pi);
    // Truncation refuses what no 32-bit integer holds instead of converting it.
    for (const double refused :
         {std::numeric_limits<double>::quiet_NaN(), 2147483648.0, -2147483649.0, 1.0e300}) {
        // Both limits are exclusive, so the two whole numbers just outside the 32-bit range are
        // refused themselves, and NaN fails either comparison.
        EXPECT_FALSE(builtin_trunc_accepts(refused)) << refused;
        EXPECT_TRUE(std::isnan(builtin_trunc(refused))) << refused;
    }
    // A fraction beyond the last integer is still accepted, since dropping it lands on the limit:
    // 2147483647.9 is below 2147483648 and becomes 2147483647.
    EXPECT_EQ(builtin_trunc(2147483647.9), 2147483647.0);
    EXPECT_EQ(builtin_trunc(-2147483648.9), -2147483648.0);
}

TEST_F(Builtins, TheTableHasOneEntryPerCodeAndEveryNameFindsItsCode) {
    const builtin_entry* table = builtin_table_get();
    // Codes start at 0, so the size is one more than the last code. The check is fatal because the
    // loop below indexes the table by code.
    ASSERT_EQ(builtin_table_size(), BUILTIN_CODE_LAST + 1);
    std::set<std::string> names;
    for (std::int32_t code = 0; code < builtin_table_size(); ++code) {
        SCOPED_TRACE(code);
        const builtin_entry& entry = table[code];
        const std::string name = entry.name;
        // The lookup returns the first entry that matches, so a repeated name would leave the
        // later entry out of reach.
        EXPECT_TRUE(names.insert(name).second);
        ASSERT_GE(name.size(), 1u);
        // The lookup turns away names longer than five characters before it searches, so a longer
        // entry could not be called.
        ASSERT_LE(name.size(), 5u);
        // Only the relation text is lowered before the comparison; a capital in the table would
        // match nothing.
        for (const char c : name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
        // The routine of the entry's argument count is there; a unit takes the model's unit.
        EXPECT_EQ(entry.none != nullptr, entry.argument_count == 0);
        EXPECT_EQ(entry.two != nullptr, entry.argument_count == 2);
        EXPECT_EQ(entry.one != nullptr || entry.unit != nullptr, entry.argument_count == 1);
        // The round trip through the lookup must come back to the same index.
        EXPECT_EQ(code_of(entry.name), code);
    }
    // The name the call's negative test reads is the square root's.
    EXPECT_EQ(table[code_of(builtin_name_nonnegative)].one, builtin_sqrt);
    // Fixed names and codes of relation texts.
    for (const auto& [name, code] :
         {std::pair{"k", 44},   std::pair{"cm", 38},  std::pair{"ft", 33},  std::pair{"in", 32},
          std::pair{"km", 40},  std::pair{"mc", 36},  std::pair{"ml", 35},  std::pair{"mm", 37},
          std::pair{"pi", 45},  std::pair{"yd", 34},  std::pair{"abs", 0},  std::pair{"cos", 6},
          std::pair{"deg", 29}, std::pair{"exp", 8},  std::pair{"grd", 43}, std::pair{"log", 11},
          std::pair{"min", 41}, std::pair{"mtr", 39}, std::pair{"rad", 28}, std::pair{"sec", 42},
          std::pair{"sin", 13}, std::pair{"tan", 16}})
        EXPECT_EQ(code_of(name), code) << name;
}

TEST_F(Builtins, NamesAreCalledOnlyWithAnOpeningParenthesis) {
    builtin_record record;
    EXPECT_EQ(named_record("MM(25)", 2).code, 37);
    EXPECT_EQ(named_record("mm (25)", 2).code, 37);
    EXPECT_EQ(named_record("Mm\t (25)", 2).code, 37);
    // The text ends right after the name, and the terminator is no parenthesis.
    EXPECT_FALSE(builtin_name_lookup("mm", 2, &record));
    EXPECT_FALSE(builtin_name_lookup("mm + 1", 2, &record));
    EXPECT_FALSE(builtin_name_lookup("mmm(1)", 3, &record));
    // Five characters pass the length limit, but the whole name is compared, so beginning with
    // "sqrt" is not enough.
    EXPECT_FALSE(builtin_name_lookup("sqrt2(1)", 5, &record));
    EXPECT_FALSE(builtin_name_lookup("(1)", 0, &record));
    const builtin_record pi = named_record("pi()", 2);
    EXPECT_EQ(pi.argument_count, 0);
    // Starting from -1 shows that the evaluation itself writes the 0.
    std::int32_t status = -1;
    EXPECT_EQ(builtin_record_evaluate(&pi, 0.0, 0.0, MODEL_UNIT_MILLIMETRE, &status),
              std::numbers::pi);
    EXPECT_EQ(status, 0);
    const builtin_record sine = named_record("sin(30)", 3);
    // The flag makes the evaluation scale the argument by BUILTIN_ANGLE_FACTOR before the routine
    // runs, so 30 is taken as degrees. Called directly, builtin_sin takes radians.
    EXPECT_EQ(sine.angle_flag, 1);
    EXPECT_NEAR(builtin_record_evaluate(&sine, 30.0, 0.0, MODEL_UNIT_MILLIMETRE, &status), 0.5,
                1e-15);
}

TEST_F(Builtins, LengthUnitsConvertIntoTheModelsUnit) {
    // The number inside the text is never parsed: the lookup stops at the parenthesis, and the
    // evaluation receives the argument field.
    struct Case {
        const char* text;
        std::int32_t length;
        std::int32_t unit_kind;
        double argument;
        double value;
    };
    const Case cases[] = {
        {"in(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 25.4},
        {"mm(25)", 2, MODEL_UNIT_MILLIMETRE, 25, 25},
        {"ft(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 304.8},
        {"yd(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 914.4},
        {"cm(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 10},
        {"mtr(1)", 3, MODEL_UNIT_MILLIMETRE, 1, 1000},
        {"km(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 1000000},
        {"mc(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 0.001},
        {"ml(1)", 2, MODEL_UNIT_MILLIMETRE, 1, 0.0254},
        {"in(2)", 2, MODEL_UNIT_INCH, 2, 2},
        {"ft(1)", 2, MODEL_UNIT_INCH, 1, 12},
        {"yd(1)", 2, MODEL_UNIT_INCH, 1, 36},
        {"ml(1)", 2, MODEL_UNIT_INCH, 1, 0.001},
        {"mm(25.4)", 2, MODEL_UNIT_INCH, 25.4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.unit_kind == MODEL_UNIT_INCH ? " inch" : " mm"));
        const builtin_record record = named_record(c.text, c.length);
        EXPECT_EQ(record.unit_flag, 1);
        std::int32_t status = -1;
        // The tolerance scales with the expected value, from 1e-15 for a micrometre to 1e-6 for a
        // kilometre, so it needs values above zero.
        EXPECT_NEAR(builtin_record_evaluate(&record, c.argument, 0.0, c.unit_kind, &status),
                    c.value, 1e-12 * c.value);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(Builtins, AnExpressionCallsUnitsInTheUnitOfItsModel) {
    // A model whose number names no container measures in millimetres; one whose container keeps
    // inches measures in inches.
    persistent_object* inch = call(code_of("in"), {integer(1)});
    EXPECT_EQ(expression_value_get(inch), 25.4);
    const std::uint32_t container = container_create("inch_model_for_units", nullptr);
    object_word_set(container_settings_record(container), SETTINGS_UNIT_KIND_WORD,
                    MODEL_UNIT_INCH);
    // The unit is found from the node's model through this number to the container's settings, so
    // the foot built next gives 12 where a millimetre model would give 304.8.
    object_word_set(model, MODEL_RECORD_NUMBER, container);
    persistent_object* foot = call(code_of("ft"), {integer(1)});
    EXPECT_EQ(expression_value_get(foot), 12.0);
    EXPECT_DOUBLE_EQ(expression_value_get(call(code_of("sin"), {integer(90)})), 1.0);
    EXPECT_EQ(expression_value_get(call(code_of("hypot"), {integer(3), integer(4)})), 5.0);
    EXPECT_EQ(expression_value_get(call(code_of("trnc"), {real(-2.7)})), -2.0);
    EXPECT_EQ(expression_value_get(call(code_of("pi"), {})), std::numbers::pi);
}

TEST_F(Builtins, TruncationPastThirtyTwoBitsIsRefused) {
    for (const double refused : {1.0e10, std::numeric_limits<double>::quiet_NaN()}) {
        persistent_object* node = call(code_of("trnc"), {real(refused)});
        expression_known_set(node, 0);
        std::int32_t error = 0;
        EXPECT_TRUE(std::isnan(expression_node_evaluate(node, &error)));
        EXPECT_EQ(error, EXPRESSION_NOT_INTEGRAL);
        // A refused evaluation returns NaN but leaves the value stored in the node as it was.
        EXPECT_EQ(expression_value_get(node), expressions_test::PREVIOUS_VALUE);
    }
}

TEST_F(Builtins, DomainAndRangeErrorsComeFromArgumentsAndResults) {
    struct Case {
        const char* name;
        double first;
        double second;
        message_code status;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN from ordinary arguments is a domain error, and infinity from finite ones a range error;
    // exp of infinity is therefore no error. The squares of 1.0e200 overflow before the root is
    // taken, which makes hypot a range error. For trnc, 1.0e10 is refused before its routine is
    // called.
    const Case cases[] = {
        {"sqrt", -1.0, 0, RELATION_BUILTIN_DOMAIN},
        {"sqrt", 0.0, 0, 0},
        {"log", 0.0, 0, RELATION_BUILTIN_RANGE},
        {"log", -1.0, 0, RELATION_BUILTIN_DOMAIN},
        {"log10", 0.0, 0, RELATION_BUILTIN_RANGE},
        {"exp", 1000.0, 0, RELATION_BUILTIN_RANGE},
        {"exp", infinity, 0, 0},
        {"acos", 2.0, 0, RELATION_BUILTIN_DOMAIN},
        {"atanh", 1.0, 0, RELATION_BUILTIN_RANGE},
        {"acosh", 0.5, 0, RELATION_BUILTIN_DOMAIN},
        {"trnc", 1.0e10, 0, RELATION_BUILTIN_DOMAIN},
        {"trnc", -3.5, 0, 0},
        {"hypot", 1.0e200, 1.0e200, RELATION_BUILTIN_RANGE},
        {"atan2", 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.first));
        const builtin_record record = named_record((std::string(c.name) + "(").c_str(),
                                                   static_cast<std::int32_t>(std::strlen(c.name)));
        std::int32_t status = -1;
        (void)builtin_record_evaluate(&record, c.first, c.second, MODEL_UNIT_MILLIMETRE, &status);
        EXPECT_EQ(status, c.status);
    }
}

}  // namespace
