// The reference segments of class 141 (reference_segments.cpp): two segments, each with a
// reference curve that may be present or not, and their pick handler.
#pragma once

#include <cstdint>

#include "access/accessor_table.h"
#include "entitydb/entity_tag.h"
#include "graphics/pick/primitive_tests.h"

// A class-141 entity keeps its two segments as rows 1 and 2 of REFERENCE_SEGMENT_ROWS (start and
// end, three doubles each), the curve each refers to as rows 1 and 2 of REFERENCE_SEGMENT_CURVES
// (0 for none) and whether that reference is present as rows 1 and 2 of
// REFERENCE_SEGMENT_PRESENT (1 present, 0 not). A row the entity does not have reads as zeros.
constexpr attribute_key REFERENCE_SEGMENT_ROWS = access_keys::plain_reals(727, 6);
constexpr attribute_key REFERENCE_SEGMENT_CURVES = access_keys::references(728);
constexpr attribute_key REFERENCE_SEGMENT_PRESENT = access_keys::plain_ints(730, 1);

struct reference_segments {
    double segments[2][6];
    entity_tag curves[2];
    std::int32_t present[2];
};
void reference_segments_get(const entity_tag* tag, reference_segments* out);
// Stores both segments, curves and presence flags (rows 1 and 2 of each, replacing what was
// there).
void reference_segments_put(const entity_tag* tag, const reference_segments& in);

// The midpoint mark of a subtype-2 entity.
constexpr std::int32_t REFERENCE_MIDPOINT_MARKER = PICK_POINT_CROSS;
