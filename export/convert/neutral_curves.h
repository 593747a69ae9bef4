// Evaluators of curves that exist as neutral entities (converted points, lines, arcs, conics,
// piecewise curves, splines and curves in a face's parameter space, the last in the plane of
// their parameters): the curve layer's evaluator record and kind evaluators
// (curves/curves.h) over data read from the neutral entity's attributes. The record's kind is
// the neutral class; parameters run from its start over its span as the curve layer's do.
#pragma once

#include <cstdint>

#include "curves/curves.h"
#include "export/neutral/neutral.h"

// A new evaluator of the neutral curve, or null: for a class that is no curve (catalogue
// message 31502 names it), a conic, piecewise curve or spline whose data cannot be read, or a
// failed allocation. The caller frees it with neutral_curve_evaluator_free.
curve_evaluator* neutral_curve_evaluator_new(const neutral_entity* entity);
// Position and derivatives up to the order (0 to 3) at t; an evaluator of no known kind gives
// zeros.
void neutral_curve_evaluate(curve_evaluator* evaluator, std::int32_t order, double t,
                            curve_eval_result* out);
void neutral_curve_evaluator_free(curve_evaluator* evaluator);
