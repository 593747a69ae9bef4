// The curve-range services of the shared model services that placed-item elements keep their
// parameter ranges with: how a range is taken on a curve (re-parameterised over a closed curve's
// period, else adjusted within the curve's own interval), and the notice of a changed range.
// Curves are model curve entities; parameters are the curve's own.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The range modes.
constexpr std::int32_t CURVE_RANGE_ADJUSTED = 1;
constexpr std::int32_t CURVE_RANGE_PERIODIC = 2;

// CURVE_RANGE_PERIODIC for a closed curve (its two ends in one place), else CURVE_RANGE_ADJUSTED
// (also for an entity without curve).
void curve_range_mode_get(const entity_tag* curve, std::int32_t* mode);
// The range and the parameter moved by whole periods of the closed curve so that the parameter
// p lands in the curve's own interval (from its start parameter, one period long).
void curve_range_reparameterise(const entity_tag* curve, const double* p, double range[2],
                                double* parameter);
// The range moved to start at p, its length kept, then both ends held within the curve's own
// interval; an entity without curve leaves it.
void curve_range_adjust(const entity_tag* curve, const double* p, double range[2]);
// Told of an element's new range on its curve in the placement (origin and three axes). A batch
// run keeps no views of the elements: nothing listens.
void curve_range_change_notify(const entity_tag* curve, const double range[2],
                               const double placement[12]);
