// Measures of curve entities asked by the chaining of curves into loops: how long a circular arc
// runs, so that an arc of no length (a closed arc of no radius) is dropped with the degenerate
// lines.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The length of a circular arc entity (radius times the angle it sweeps, seen through an
// occurrence's placement) in *value; answers 0, or 1 with *value 0 for an entity of another class.
std::int32_t curve_record_measure(entity_tag entity, double* value);
