// The converters' layer over the kernel and the model services: the report of a kernel status,
// the kind of the kernel body of a compound entity, and the parameter range of a curve entity.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The error word of a kernel call: 0 prints nothing and answers 0; any other value prints the
// kernel-failure message with the status and the kernel's name and text for it (or fixed lines
// for a negative status) and answers 1.
std::int32_t api_status_text(std::int32_t status);

// The full turn that raises an arc's end parameter above its start.
constexpr double FULL_TURN = 6.283185307179586;
// Start and end parameter of a curve entity: a conic's interval, an arc's angles (the end raised
// by a full turn when it lies below the start), 0 and 1 for any other class. Answers 1, or 0
// (nothing written) for entity 0.
std::int32_t curve_param_range_get(entity_tag entity, double* start, double* end);
