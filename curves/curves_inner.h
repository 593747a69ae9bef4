// Inside the curve layer: the arrays of a spline record from the guarded heap, shared by the
// record loader and the knot operations.
#pragma once

#include <cstdint>

#include "curves/curves.h"

// Arrays for n control points and n + k knots: both or neither (false).
bool spline_arrays_new(std::int32_t n, std::int32_t k, double** knots, double** points);
void spline_arrays_free(double* knots, double* points);
// spline_record_make, the arrays freed when no record can be made.
spline_record* spline_record_adopt(const spline_counts* counts, double* knots, double* points);
