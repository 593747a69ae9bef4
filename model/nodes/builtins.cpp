// The built-in functions of the relation language: the routines of the built-in table (whose
// entries, by code, are kept by the feature services), the length units in the unit of the model
// that owns a statement, the recognition of built-in names in relation texts, and the evaluation
// of a built-in for the parser with its domain and range errors found by checking arguments and
// results (the mathematics' error indicator is not relied on).
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/nodes/expressions.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "services/shared/model_services.h"

namespace {

// Minutes and seconds of arc in a degree: the factors of the two scale routines.
constexpr double MINUTES_TO_DEGREES = 1.0 / 60.0;
constexpr double SECONDS_TO_DEGREES = 1.0 / 3600.0;
constexpr double GRADS_TO_DEGREES = 0.9;
constexpr double DEGREES_PER_RADIAN = 180.0 / std::numbers::pi;

// Sizes of the length units, codes 32 to 40, in an inch model and in a millimetre model. The mil
// in inches and the micrometre in millimetres are the one stored thousandth.
constexpr std::int32_t FIRST_UNIT_CODE = 32;
constexpr double THOUSANDTH = 0.001;
struct UnitSize {
    double in_inches;
    double in_millimetres;
};
constexpr UnitSize unit_sizes[] = {
    {1.0, 25.4},                    // in
    {12.0, 304.8},                  // ft
    {36.0, 914.4},                  // yd
    {THOUSANDTH, 0.0254},           // ml
    {1.0 / 25400.0, THOUSANDTH},    // mc
    {1.0 / 25.4, 1.0},              // mm
    {1.0 / 2.54, 10.0},             // cm
    {1000.0 / 25.4, 1000.0},        // mtr
    {1000000.0 / 25.4, 1000000.0},  // km
};

double unit_convert(double x, std::int32_t unit_kind, std::int32_t code) {
    const UnitSize& size = unit_sizes[code - FIRST_UNIT_CODE];
    const double factor = unit_kind == MODEL_UNIT_INCH ? size.in_inches : size.in_millimetres;
    if (factor == 1.0) return x;  // exact: the model's own unit
    return x * factor;
}

double numbered(std::int32_t code, double x) {
    double result = 0.0;
    math_function_by_code(&code, &x, &result);
    return result;
}

// A built-in's result is a domain error when it is NaN from arguments that are not, a range error
// when it is infinite from finite arguments.
message_code builtin_result_check(std::int32_t count, double first, double second, double result) {
    const bool any_nan = (count >= 1 && std::isnan(first)) || (count == 2 && std::isnan(second));
    const bool all_finite =
        (count < 1 || std::isfinite(first)) && (count < 2 || std::isfinite(second));
    if (std::isnan(result) && !any_nan) return RELATION_BUILTIN_DOMAIN;
    if (std::isinf(result) && all_finite) return RELATION_BUILTIN_RANGE;
    return 0;
}

}  // namespace

// ---- Routines of the table ----------------------------------------------------------------------

double math_errno_clear(double x) {
    if (errno == EDOM || errno == ERANGE) errno = 0;
    return x;
}

double builtin_hypot(double a, double b) {
    return math_errno_clear(std::sqrt(b * b + a * a));
}
double builtin_ln(double x) {
    return math_errno_clear(std::log(x));
}
double builtin_log10(double x) {
    return math_errno_clear(std::log10(x));
}
double builtin_exp(double x) {
    return math_errno_clear(std::exp(x));
}
double builtin_sqrt(double x) {
    return math_errno_clear(std::sqrt(x));
}
bool builtin_trunc_accepts(double x) {
    return x > -2147483649.0 && x < 2147483648.0;  // false for NaN
}
double builtin_trunc(double x) {
    if (!builtin_trunc_accepts(x)) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(static_cast<std::int32_t>(x));
}
double builtin_scale_a(double x) {
    return x * MINUTES_TO_DEGREES;
}
double builtin_scale_b(double x) {
    return x * SECONDS_TO_DEGREES;
}
double builtin_code_14(double x) {
    return numbered(14, x);
}
double builtin_code_17(double x) {
    return numbered(17, x);
}
double builtin_code_19(double x) {
    return numbered(19, x);
}
double builtin_code_20(double x) {
    return numbered(20, x);
}
double builtin_code_21(double x) {
    return numbered(21, x);
}
double builtin_code_22(double x) {
    return numbered(22, x);
}
double builtin_code_23(double x) {
    return numbered(23, x);
}
double builtin_code_24(double x) {
    return numbered(24, x);
}
double builtin_code_25(double x) {
    return numbered(25, x);
}
double builtin_code_26(double x) {
    return numbered(26, x);
}
double builtin_code_27(double x) {
    return numbered(27, x);
}
double builtin_code_28(double x) {
    return numbered(28, x);
}
double builtin_code_29(double x) {
    return numbered(29, x);
}
double builtin_code_30(double x) {
    return numbered(30, x);
}

double builtin_abs(double x) {
    return std::fabs(x);
}
double builtin_sin(double x) {
    return std::sin(x);
}
double builtin_cos(double x) {
    return std::cos(x);
}
double builtin_tan(double x) {
    return std::tan(x);
}
double builtin_asin(double x) {
    return std::asin(x) * DEGREES_PER_RADIAN;
}
double builtin_acos(double x) {
    return std::acos(x) * DEGREES_PER_RADIAN;
}
double builtin_atan(double x) {
    return std::atan(x) * DEGREES_PER_RADIAN;
}
double builtin_atan2(double y, double x) {
    return std::atan2(y, x) * DEGREES_PER_RADIAN;
}
double builtin_ceil(double x) {
    return std::ceil(x);
}
double builtin_floor(double x) {
    return std::floor(x);
}
double builtin_cbrt(double x) {
    return std::cbrt(x);
}
double builtin_sign(double x) {
    return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0;
}
double builtin_grads(double x) {
    return x * GRADS_TO_DEGREES;
}
double builtin_same(double x) {
    return x;
}
double builtin_pi() {
    return std::numbers::pi;
}

// ---- Length units -------------------------------------------------------------------------------

double builtin_inch(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 32);
}
double builtin_foot(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 33);
}
double builtin_yard(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 34);
}
double builtin_mil(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 35);
}
double builtin_micrometre(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 36);
}
double builtin_millimetre(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 37);
}
double builtin_centimetre(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 38);
}
double builtin_metre(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 39);
}
double builtin_kilometre(double x, std::int32_t unit_kind) {
    return unit_convert(x, unit_kind, 40);
}

// The model that owns the node holds the number of its container.
std::int32_t expression_unit_kind(const persistent_object* node) {
    const persistent_object* model = object_model_get(node);
    if (model == nullptr) return MODEL_UNIT_MILLIMETRE;
    return container_model_unit_kind(object_word(model, MODEL_RECORD_NUMBER));
}

// ---- Names and the parser's evaluation ----------------------------------------------------------

bool builtin_name_lookup(const char* start, std::int32_t length, builtin_record* record_out) {
    constexpr std::int32_t longest = 5;
    if (length < 1 || length > longest) return false;
    char lowered[longest + 1] = {};
    for (std::int32_t at = 0; at < length; ++at)
        lowered[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(start[at])));
    const char* after = start + length;
    while (*after == ' ' || *after == '\t') ++after;
    if (*after != '(') return false;
    const builtin_entry* table = builtin_table_get();
    for (std::int32_t code = 0; code < builtin_table_size(); ++code) {
        if (std::strcmp(table[code].name, lowered) != 0) continue;
        record_out->code = code;
        record_out->angle_flag = table[code].factor != 1.0 ? 1 : 0;  // exact: 1.0 is no factor
        record_out->unit_flag = table[code].unit != nullptr ? 1 : 0;
        record_out->argument_count = table[code].argument_count;
        record_out->entry = &table[code];
        return true;
    }
    return false;
}

double builtin_record_evaluate(const builtin_record* record, double first, double second,
                               std::int32_t unit_kind, std::int32_t* status) {
    *status = 0;
    const builtin_entry& entry = *record->entry;
    double result = 0.0;
    if (record->argument_count == 0) {
        result = entry.none();
    } else if (record->argument_count == 2) {
        result = entry.two(first, second);
    } else if (entry.integer_argument != 0 && !builtin_trunc_accepts(first)) {
        *status = RELATION_BUILTIN_DOMAIN;
        return std::numeric_limits<double>::quiet_NaN();
    } else if (record->angle_flag != 0) {
        result = entry.one(first * BUILTIN_ANGLE_FACTOR);
    } else if (record->unit_flag != 0) {
        result = entry.unit(first, unit_kind);
    } else {
        result = entry.one(first);
    }
    *status = builtin_result_check(record->argument_count, first, second, result);
    return result;
}
