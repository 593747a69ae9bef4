// The table of the expression built-ins, indexed by the built-in's code: the one table that the
// evaluator of expression nodes and the relation parser share. The names are those relation
// texts call (in any case); the trigonometric entries take degrees, turned into radians through
// their argument factor; the length units take the unit of the model that owns the statement.
#include <iterator>

#include "model/nodes/expressions.h"
#include "services/features/features.h"

namespace {

// The neutral argument factor, for entries whose argument is not an angle in degrees.
constexpr double NO_FACTOR = 1.0;

// The fields run: name, argument count, the routines for no, one and two arguments, the argument
// factor, the unit routine and a final flag. Each helper fills one routine and leaves the others
// null.
constexpr builtin_entry entry_one(const char* name, builtin_routine_1 routine) {
    return {name, 1, nullptr, routine, nullptr, NO_FACTOR, nullptr, 0};
}
// The factor applies to the argument only. That is why acos, asin, atan and acot, whose angle is
// the result, are made with entry_one, and so are the hyperbolic functions.
constexpr builtin_entry entry_angle(const char* name, builtin_routine_1 routine) {
    return {name, 1, nullptr, routine, nullptr, BUILTIN_ANGLE_FACTOR, nullptr, 0};
}
constexpr builtin_entry entry_two(const char* name, builtin_routine_2 routine) {
    return {name, 2, nullptr, nullptr, routine, NO_FACTOR, nullptr, 0};
}
// The count is 1 but the one-argument routine is null, because the routine sits in the unit field.
// Code that reads the table must therefore look at that field before it calls by argument count.
constexpr builtin_entry entry_unit(const char* name, builtin_unit_routine routine) {
    return {name, 1, nullptr, nullptr, nullptr, NO_FACTOR, routine, 0};
}

// An entry's position is its code, so entries must not be moved or inserted in the middle:
// something placed before "cos" would turn code 6 into another function. A new entry goes at the
// end, together with a higher BUILTIN_CODE_LAST. Two rows are written out in full because no
// helper fits them: "trnc" is the only one with the final flag set, and "pi" the only one without
// an argument. "min" takes a single argument, so it is not the smaller of two values.
constexpr builtin_entry builtin_entries[] = {
    entry_one("abs", builtin_abs),                                        // 0
    entry_one("acos", builtin_acos),                                      // 1
    entry_one("asin", builtin_asin),                                      // 2
    entry_one("atan", builtin_atan),                                      // 3
    entry_two("atan2", builtin_atan2),                                    // 4
    entry_one("ceil", builtin_ceil),                                      // 5
    entry_angle("cos", builtin_cos),                                      // 6
    entry_one("cbrt", builtin_cbrt),                                      // 7
    entry_one("exp", builtin_exp),                                        // 8
    entry_one("floor", builtin_floor),                                    // 9
    entry_two("hypot", builtin_hypot),                                    // 10
    entry_one("log", builtin_ln),                                         // 11
    entry_one("log10", builtin_log10),                                    // 12
    entry_angle("sin", builtin_sin),                                      // 13
    entry_one("sinh", builtin_code_14),                                   // 14
    entry_one(builtin_name_nonnegative, builtin_sqrt),                    // 15
    entry_angle("tan", builtin_tan),                                      // 16
    entry_one("tanh", builtin_code_17),                                   // 17
    entry_one("sign", builtin_sign),                                      // 18
    entry_one("cosh", builtin_code_19),                                   // 19
    entry_one("tgam", builtin_code_20),                                   // 20
    entry_one("acosh", builtin_code_21),                                  // 21
    entry_one("asinh", builtin_code_22),                                  // 22
    entry_one("atanh", builtin_code_23),                                  // 23
    entry_one("acot", builtin_code_24),                                   // 24
    entry_one("erfc", builtin_code_25),                                   // 25
    entry_one("lgam", builtin_code_26),                                   // 26
    entry_one("log2", builtin_code_27),                                   // 27
    entry_one("rad", builtin_code_28),                                    // 28
    entry_one("deg", builtin_code_29),                                    // 29
    entry_one("frac", builtin_code_30),                                   // 30
    {"trnc", 1, nullptr, builtin_trunc, nullptr, NO_FACTOR, nullptr, 1},  // 31
    entry_unit("in", builtin_inch),                                       // 32
    entry_unit("ft", builtin_foot),                                       // 33
    entry_unit("yd", builtin_yard),                                       // 34
    entry_unit("ml", builtin_mil),                                        // 35
    entry_unit("mc", builtin_micrometre),                                 // 36
    entry_unit("mm", builtin_millimetre),                                 // 37
    entry_unit("cm", builtin_centimetre),                                 // 38
    entry_unit("mtr", builtin_metre),                                     // 39
    entry_unit("km", builtin_kilometre),                                  // 40
    entry_one("min", builtin_scale_a),                                    // 41
    entry_one("sec", builtin_scale_b),                                    // 42
    entry_one("grd", builtin_grads),                                      // 43
    entry_one("k", builtin_same),                                         // 44
    {"pi", 0, builtin_pi, nullptr, nullptr, NO_FACTOR, nullptr, 0},       // 45
};
// This checks the number of entries, not their order: two swapped rows still compile and exchange
// their meanings. With codes 0 to 45 the table needs 46 rows.
static_assert(std::size(builtin_entries) == BUILTIN_CODE_LAST + 1, "one entry per code");

}  // namespace

// The table is static, so the pointer stays valid for the whole run and is not to be freed. It
// carries no length; a code must be checked against builtin_table_size before it is used as an
// index.
const builtin_entry* builtin_table_get() {
    return builtin_entries;
}
// One more than the last valid code.
std::int32_t builtin_table_size() {
    return static_cast<std::int32_t>(std::size(builtin_entries));
}
