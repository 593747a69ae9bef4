// Inside the curve layer: the arrays of a spline record from the guarded heap, shared by the
// record loader and the knot operations, the shorthands of the layer's attribute keys, and the
// constants that the evaluators and the curve records both read.
#pragma once

#include <cstdint>

#include "curves/curves.h"
#include "entitydb/records.h"

constexpr double FULL_TURN = 6.283185307179586;
// A compound curve (class 70) whose subtype says it stands on a kernel curve.
constexpr std::int32_t COMPOUND_CLASS = 70;
constexpr std::int32_t COMPOUND_KERNEL_CURVE = 3;

// Arrays for n control points and n + k knots: both or neither (false).
bool spline_arrays_new(std::int32_t n, std::int32_t k, double** knots, double** points);
void spline_arrays_free(double* knots, double* points);
// spline_record_make, the arrays freed when no record can be made.
spline_record* spline_record_adopt(const spline_counts* counts, double* knots, double* points);

// Keys of the attributes the curve layer defines: plain ints or doubles of a width, and forward
// references.
constexpr attribute_key curve_key_ints(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_INT32);
}
constexpr attribute_key curve_key_reals(std::int32_t number, std::int32_t width) {
    return attribute_key_make_plain(number, width, VALUE_TYPE_FLOAT64);
}
constexpr attribute_key curve_key_refs(std::int32_t number) {
    return attribute_key_make_reference(number, 0, INVERSE_MODE_FORWARD);
}
