// Curve features: a profile of model curves swept along a direction or turned about an axis between
// two values. The words of their definition record, their kinds, and the geometry that is read
// from the definition without building the body.
#pragma once

#include <cstdint>

#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Words of a curve feature's definition (its own words, from 0): the offset value, the axis
// (point parameters 10-12 and direction parameters 13-15; word 13 the axis object of kinds 8 to
// 10), the direction parameters 16-18 (word 16 the axis object of the other kinds), the point and
// direction written back after a rebuild (21-23, 24-26), the two arrays, the parameter of the
// feature's kind (its variant: swept or turned, and how) and the side code.
constexpr std::int32_t CURVE_DEFINITION_OFFSET = 3;
constexpr std::int32_t CURVE_DEFINITION_AXIS_POINT = 10;
constexpr std::int32_t CURVE_DEFINITION_AXIS_DIRECTION = 13;
constexpr std::int32_t CURVE_DEFINITION_DIRECTION = 16;
constexpr std::int32_t CURVE_DEFINITION_WRITTEN_POINT = 21;
constexpr std::int32_t CURVE_DEFINITION_WRITTEN_DIRECTION = 24;
constexpr std::int32_t CURVE_DEFINITION_SWEEP_ITEMS = 29;
constexpr std::int32_t CURVE_DEFINITION_ENTRIES = 30;
constexpr std::int32_t CURVE_DEFINITION_VARIANT = 31;
constexpr std::int32_t CURVE_DEFINITION_SIDE = 32;

// Kinds turned about an axis (8 to 10) keep their axis in words 10-15; the others their direction
// in words 16-18.
constexpr bool curve_kind_is_axial(std::int32_t kind) {
    return kind >= 8 && kind <= 10;
}

// The axis reference gave no axis (no linked curve, or a curve that is no line or circle arc).
constexpr message_code CURVE_AXIS_NONE = 670225;

// Whether the link is a one-ended link that ends, with an empty slot, on a curve feature turned
// about an axis.
bool link_axis_end_test(const persistent_object* link);
// The point (model lengths) written back into the definition of the link's end node, and its
// direction divided by its length; nothing when the link does not end on such an axis. *status is
// that of reading the point or the direction.
void link_axis_point_get(persistent_object* const* link, double point[3], double direction[3],
                         std::int32_t* status);
