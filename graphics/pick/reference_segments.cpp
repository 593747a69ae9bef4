// The reference segments of class 141 and their pick handler (reference_segments.h).
#include "graphics/pick/reference_segments.h"

#include <algorithm>

#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/class_shapes.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/point_capture.h"

namespace {
// Rows count from 1 while the arrays of reference_segments count from 0, so the row loops index
// with row - 1. The struct's arrays hold two entries each, and this count must not exceed that.
constexpr std::int32_t REFERENCE_ROWS = 2;
constexpr double REFERENCE_MIDDLE = 0.5;

// Writes rows 1 and 2 of an attribute: those the entity has are replaced, the others appended.
template <typename Put, typename Append>
void reference_rows_store(const entity_tag* tag, attribute_key key, Put put, Append append) {
    // Capped at two, so further rows of the attribute stay as they are. An entity that holds one
    // row gets row 1 replaced and row 2 appended; the rising order of the loop keeps appended rows
    // in their places.
    const std::int32_t held = std::min(attr_value_count(tag, &key), REFERENCE_ROWS);
    for (std::int32_t row = 1; row <= REFERENCE_ROWS; ++row) {
        if (row <= held)
            put(row);
        else
            append(row);
    }
}
}  // namespace

// Clears the result first, then tests the count of each of the three attributes by itself, so an
// entity with segments but no flags still gives its segments, with the flags 0.
void reference_segments_get(const entity_tag* tag, reference_segments* out) {
    *out = {};
    const attribute_key rows = REFERENCE_SEGMENT_ROWS, curves = REFERENCE_SEGMENT_CURVES,
                        present = REFERENCE_SEGMENT_PRESENT;
    const std::int32_t one = 1;
    for (std::int32_t row = 1; row <= REFERENCE_ROWS; ++row) {
        const std::size_t k = static_cast<std::size_t>(row - 1);
        if (attr_value_count(tag, &rows) >= row)
            attr_get_double_rows(tag, &rows, &row, &one, out->segments[k]);
        if (attr_value_count(tag, &curves) >= row)
            attr_get_ref_rows(tag, &curves, &row, &one, &out->curves[k]);
        if (attr_value_count(tag, &present) >= row)
            attr_get_int_rows(tag, &present, &row, &one, &out->present[k]);
    }
}

void reference_segments_put(const entity_tag* tag, const reference_segments& in) {
    const attribute_key rows = REFERENCE_SEGMENT_ROWS, curves = REFERENCE_SEGMENT_CURVES,
                        present = REFERENCE_SEGMENT_PRESENT;
    // The curves are references: both their replacing and their appending call take this inverse
    // key beside the forward one, unlike the plain doubles and ints.
    const attribute_key inverse = attribute_key_inverse(curves);
    const std::int32_t one = 1;
    // The append calls require this output; its value is not used here.
    std::int32_t first = 0;
    reference_rows_store(
        tag, rows,
        [&](std::int32_t row) {
            attr_put_double_rows(tag, &rows, &row, &one, in.segments[row - 1]);
        },
        [&](std::int32_t row) {
            attr_append_doubles(tag, &rows, &one, in.segments[row - 1], &first);
        });
    reference_rows_store(
        tag, curves,
        [&](std::int32_t row) {
            attr_put_refs(tag, &curves, &inverse, &row, &one, &in.curves[row - 1]);
        },
        [&](std::int32_t row) {
            attr_append_refs(tag, &curves, &inverse, &one, &in.curves[row - 1], &first);
        });
    reference_rows_store(
        tag, present,
        [&](std::int32_t row) {
            attr_put_int_rows(tag, &present, &row, &one, &in.present[row - 1]);
        },
        [&](std::int32_t row) {
            attr_append_ints(tag, &present, &one, &in.present[row - 1], &first);
        });
}

// Two ways to pick, chosen by the subtype: the midpoint subtype tests one point, the others hand
// both segments to the shape test. On the midpoint path the caller's point is written only with a
// hit.
std::int32_t pick_class_141(const entity_tag* tag, double point[3], std::int32_t* status,
                            std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    reference_segments stored{};
    reference_segments_get(tag, &stored);
    if (entity_subtype_code(tag) != REFERENCE_SEGMENTS_MIDPOINT) {
        // The two segments side by side as the shape test takes them, with three unread values
        // between them.
        double segments[TWO_SEGMENTS_DOUBLES] = {};
        // Six doubles each, start then end; the second segment begins at TWO_SEGMENTS_SECOND and
        // not directly after the first.
        std::copy(stored.segments[0], stored.segments[0] + 6, segments);
        std::copy(stored.segments[1], stored.segments[1] + 6, segments + TWO_SEGMENTS_SECOND);
        return pick_test_two_segments(tag, stored.present, segments, &stored.curves[0],
                                      &stored.curves[1], point, hit);
    }
    // Picked by a midpoint alone: not while a display stream is written.
    if (get_writer_state() != 0) return 0;
    // The first flag equal to 1 wins: {1, 1} takes segment 0, {0, 1} takes segment 1, and {0, 0}
    // leaves null, which ends the pick without a hit.
    const double* segment = stored.present[0] == 1   ? stored.segments[0]
                            : stored.present[1] == 1 ? stored.segments[1]
                                                     : nullptr;
    if (segment == nullptr) return 0;
    // The mean of start and end: (-2, 0, 0) to (4, 0, 0) gives (1, 0, 0).
    const double middle[3] = {(segment[0] + segment[3]) * REFERENCE_MIDDLE,
                              (segment[1] + segment[4]) * REFERENCE_MIDDLE,
                              (segment[2] + segment[5]) * REFERENCE_MIDDLE};
    // The test writes here, so that a midpoint that is not shown leaves the caller's point
    // untouched.
    double at[3];
    std::int32_t shown = 0;
    (void)pick_test_point(&REFERENCE_MIDPOINT_MARKER, middle, at, &shown);
    if (shown == 0) return 0;
    std::copy(at, at + 3, point);
    *hit = 1;
    if (pick_report_active() != 0) {
        const std::int32_t word = static_cast<std::int32_t>(*tag);
        pick_report_point(&word, point);
    }
    return 0;
}
