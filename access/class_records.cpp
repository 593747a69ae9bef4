// The class records that picking and the display read whole: the items and the plane of a
// planar record entity (class 14), the span records of curve entities, the composite record of a
// multi-part entity, and the curve records of curve entities. They read the entity as given (an
// occurrence is not followed).
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "curves/curves.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "runtime/counted.h"
#include "runtime/helpers.h"

namespace {

using access_keys::plain_reals;

// The items of a planar record entity: the item's curve (position 1), its flag word (2) and
// CLASS14_ITEM_REALS doubles (3 on): the parameter range (c, d), the arrow point (the pair), the
// arrow direction (f), and the first axis, second axis and origin of the item's frame in the
// plane, each two doubles.
constexpr std::int32_t FLAGS_POSITION = 2;
constexpr std::int32_t REALS_POSITION = 3;
constexpr attribute_key CLASS14_ITEMS =
    KEY_LIST_BIT | KEY_REFERENCE_BIT | (927u << 5) | ((2u + CLASS14_ITEM_REALS) << 16);
constexpr attribute_key CLASS14_ITEMS_INVERSE =
    attribute_key_make_reference(927, 0, INVERSE_MODE_INVERSE);
constexpr field_descriptor class14_item_fields[] = {
    {0, 1, 0, 1, 0, FIELD_REFERENCE},
    {0, FLAGS_POSITION, 4, 1, 0, FIELD_INT32},
    {0, REALS_POSITION, 8, CLASS14_ITEM_REALS, 0, FIELD_FLOAT64}};
// The doubles of an item by place.
constexpr std::int32_t ITEM_RANGE_START = 0;
constexpr std::int32_t ITEM_RANGE_END = 1;
constexpr std::int32_t ITEM_ARROW_POINT = 2;
constexpr std::int32_t ITEM_ARROW_DIRECTION = 4;
constexpr std::int32_t ITEM_FIRST_AXIS = 6;
constexpr std::int32_t ITEM_SECOND_AXIS = 8;
constexpr std::int32_t ITEM_ORIGIN = 10;
// The fields of the flag word: the item kind (a), the arrow kind (b) and the one-wing flag (e).
constexpr std::int32_t KIND_OFFSET = 0, KIND_WIDTH = 8;
constexpr std::int32_t ARROW_OFFSET = 8, ARROW_WIDTH = 8;
constexpr std::int32_t ONE_WING_OFFSET = 16, ONE_WING_WIDTH = 1;

// The plane row of a planar record entity: CLASS14_PLANE_INTS words (positions 1-2) and
// CLASS14_PLANE_REALS doubles (3 on): four values (a), two values (b) and the plane's offset
// along its normal.
constexpr attribute_key CLASS14_PLANE =
    KEY_LIST_BIT | (929u << 5) | ((CLASS14_PLANE_INTS + CLASS14_PLANE_REALS) << 16);
constexpr field_descriptor class14_plane_fields[] = {
    {0, 1, 0, CLASS14_PLANE_INTS, 0, FIELD_INT32},
    {0, CLASS14_PLANE_INTS + 1, 8, CLASS14_PLANE_REALS, 0, FIELD_FLOAT64}};
constexpr std::int32_t PLANE_A_COUNT = 4;
constexpr std::int32_t PLANE_B_FIRST = 4;
constexpr std::int32_t PLANE_B_COUNT = 2;
constexpr std::int32_t PLANE_OFFSET = 6;
// The plane point of a plane whose normal the line along it does not meet.
constexpr double NO_PLANE_POINT = -939.0;

// The span values of a curve entity: one double a row.
constexpr attribute_key SPAN_VALUES = plain_reals(930, 1);
// Present on an entity whose span record is complete.
constexpr attribute_key SPAN_FOUND = access_keys::FLAG;
// Span values copied by the subtypes that keep their values in the block, and the span values
// read at most.
constexpr std::int32_t SPAN_COPIED = SPAN_RECORD_VALUES;
constexpr std::int32_t SPAN_BLOCK_ROOM = SPAN_RECORD_VALUES + 2;
// The code of entity_refs_by_code_get_b whose first reference holds a composite's words.
constexpr std::int32_t COMPOSITE_WORDS_CODE = 2;

struct ClassRecordsState {
    class_id item_rows = CLASS_NONE;
    class_id plane_rows = CLASS_NONE;
};
constinit ClassRecordsState class_records_state;

// The span values of the entity (at most `room`); answers how many.
std::int32_t span_values_read(entity_tag tag, double* values, std::int32_t room) {
    const std::int32_t count = std::min(rows_of_any(tag, SPAN_VALUES), room);
    if (count < 1) return 0;
    const std::int32_t row = 1;
    attr_get_double_rows(&tag, &SPAN_VALUES, &row, &count, values);
    return count;
}

// The points of the first entity of a reference list (read by `refs`) into out.
void first_entity_points(const entity_tag* tag,
                         std::int32_t (*refs)(const entity_tag*, std::int32_t*, entity_tag*),
                         double* out) {
    std::int32_t count = 0;
    entity_tag list[ACCESSOR_LIST_ROWS] = {};
    refs(tag, &count, list);
    if (count < 1 || list[0] == 0) return;
    std::int32_t points = 0;
    entity_points_get_all(&list[0], &points, out);
}

// The span record both forms share: found, the span values (the copied ones from `copied_from`
// for the subtypes that keep them, else the points of the first entity of `refs`) and the
// reference of the fixed row.
void span_record(const entity_tag* tag, bool copies, std::int32_t copied_from,
                 std::int32_t (*refs)(const entity_tag*, std::int32_t*, entity_tag*),
                 std::int32_t* found, double* values, double* doubles_out, entity_tag* refs_out) {
    *found = 0;
    std::fill(values, values + SPAN_BLOCK_ROOM, 0.0);
    span_values_read(*tag, values, SPAN_BLOCK_ROOM);
    if (copies)
        std::copy(values + copied_from, values + copied_from + SPAN_COPIED, doubles_out);
    else
        first_entity_points(tag, refs, doubles_out);
    if (rows_of_any(*tag, SPAN_FOUND) > 0) *found = 1;
    *refs_out = 0;
    const attribute_key key = access_keys::ROW_REFS;
    const std::int32_t row = 1, one = 1;
    if (rows_of_any(*tag, key) >= 1) attr_get_ref_rows(tag, &key, &row, &one, refs_out);
}
}  // namespace

void class_records_define() {
    if (class_records_state.item_rows != CLASS_NONE) return;
    class_records_state.item_rows = class_define("planar record items", CLASS_NONE, 26);
    class_word_kinds_set(class_records_state.item_rows, 0, 1, WORD_REF);
    class_records_state.plane_rows = class_define("planar record planes", CLASS_NONE, 16);
    attribute_name_define(
        attribute_key_number(CLASS14_ITEMS),
        {"planar record items", &class_records_state.item_rows, class14_item_fields, {}, 3});
    attribute_name_define(
        attribute_key_number(CLASS14_PLANE),
        {"planar record plane", &class_records_state.plane_rows, class14_plane_fields, {}, 2});
}

// ---- Planar record entities ---------------------------------------------------------------------

std::int32_t class14_item_count(const entity_tag* tag, std::int32_t* count_out) {
    *count_out = rows_of_any(*tag, CLASS14_ITEMS);
    return 0;
}

void class14_item_append(const entity_tag* tag, const entity_tag* curve, const std::int32_t* flags,
                         const double* values) {
    proxy_handle_reject_ref(tag);
    std::int32_t row = 0;
    attr_list_append_ref(tag, &CLASS14_ITEMS, &CLASS14_ITEMS_INVERSE, curve, &row);
    const std::int32_t one = 1, flags_position = FLAGS_POSITION, reals_position = REALS_POSITION,
                       reals = CLASS14_ITEM_REALS;
    attr_put_ints(tag, &CLASS14_ITEMS, &row, &flags_position, &one, flags);
    attr_put_doubles(tag, &CLASS14_ITEMS, &row, &reals_position, &reals, values);
}

std::int32_t class14_record_get(const entity_tag* tag, const std::int32_t* row, entity_tag* ref_out,
                                std::int32_t* a_out, std::int32_t* b_out, double* c_out,
                                double* d_out, double* pair_out, std::int32_t* e_out, double* f_out,
                                double* frame_out) {
    const std::int32_t one = 1, flags_position = FLAGS_POSITION, reals_position = REALS_POSITION,
                       reals = CLASS14_ITEM_REALS;
    std::int32_t flags = 0;
    double values[CLASS14_ITEM_REALS];
    attr_get_ref_rows(tag, &CLASS14_ITEMS, row, &one, ref_out);
    attr_get_ints(tag, &CLASS14_ITEMS, row, &flags_position, &one, &flags);
    attr_get_doubles(tag, &CLASS14_ITEMS, row, &reals_position, &reals, values);
    *a_out = int_bits_get(&flags, &KIND_OFFSET, &KIND_WIDTH);
    *b_out = int_bits_get(&flags, &ARROW_OFFSET, &ARROW_WIDTH);
    *e_out = int_bits_get(&flags, &ONE_WING_OFFSET, &ONE_WING_WIDTH);
    *c_out = values[ITEM_RANGE_START];
    *d_out = values[ITEM_RANGE_END];
    std::copy(values + ITEM_ARROW_POINT, values + ITEM_ARROW_POINT + 2, pair_out);
    std::copy(values + ITEM_ARROW_DIRECTION, values + ITEM_ARROW_DIRECTION + 2, f_out);
    // The frame in the plane: the two axes and the origin lie in it; the third axis is their
    // cross product.
    for (const std::int32_t place : {0, 1, 3}) {
        const std::int32_t source = place == 0   ? ITEM_FIRST_AXIS
                                    : place == 1 ? ITEM_SECOND_AXIS
                                                 : ITEM_ORIGIN;
        frame_out[3 * place] = values[source];
        frame_out[3 * place + 1] = values[source + 1];
        frame_out[3 * place + 2] = 0.0;
    }
    vec3_cross(frame_out, frame_out + 3, frame_out + 6);
    return 0;
}

void class14_plane_put(const entity_tag* tag, const std::int32_t* ints, const double* reals) {
    proxy_handle_reject_ref(tag);
    if (rows_of_any(*tag, CLASS14_PLANE) < 1) {
        std::int32_t row = 0;
        attr_list_append_row(tag, &CLASS14_PLANE, &row);
    }
    const std::int32_t row = 1, first = 1, words = CLASS14_PLANE_INTS,
                       real_position = CLASS14_PLANE_INTS + 1, doubles = CLASS14_PLANE_REALS;
    attr_put_ints(tag, &CLASS14_PLANE, &row, &first, &words, ints);
    attr_put_doubles(tag, &CLASS14_PLANE, &row, &real_position, &doubles, reals);
}

std::int32_t class14_plane_record_get(const entity_tag* tag, std::int32_t* ints_out,
                                      double* plane_out, double* a_out, double* b_out) {
    std::fill(ints_out, ints_out + CLASS14_PLANE_INTS, 0);
    double reals[CLASS14_PLANE_REALS] = {};
    if (rows_of_any(*tag, CLASS14_PLANE) >= 1) {
        const std::int32_t row = 1, first = 1, words = CLASS14_PLANE_INTS,
                           real_position = CLASS14_PLANE_INTS + 1, doubles = CLASS14_PLANE_REALS;
        attr_get_ints(tag, &CLASS14_PLANE, &row, &first, &words, ints_out);
        attr_get_doubles(tag, &CLASS14_PLANE, &row, &real_position, &doubles, reals);
    }
    std::copy(reals, reals + PLANE_A_COUNT, a_out);
    std::copy(reals + PLANE_B_FIRST, reals + PLANE_B_FIRST + PLANE_B_COUNT, b_out);
    entity_orientation_matrix_get_ref(tag, plane_out);
    // The line through the origin along the third axis meets the plane of that normal at the
    // offset where the axis is not null.
    const double* normal = plane_out + 6;
    const double length2 = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
    for (int k = 0; k < 3; ++k)
        plane_out[9 + k] =
            length2 > 0.0 ? reals[PLANE_OFFSET] * normal[k] / length2 : NO_PLANE_POINT;
    return 0;
}

// ---- Span and composite records ----------------------------------------------------------------

std::int32_t entity_span_record_get_a(const entity_tag* tag, std::int32_t* found_out,
                                      double* first_out, double* doubles_out,
                                      entity_tag* refs_out) {
    double values[SPAN_BLOCK_ROOM];
    const bool copies = entity_subtype_code(tag) == 6;
    span_record(tag, copies, 1, entity_refs_get_b, found_out, values, doubles_out, refs_out);
    *first_out = values[0];
    return 0;
}

std::int32_t entity_span_record_get_b(const entity_tag* tag, std::int32_t* found_out,
                                      std::int32_t* subtype_out, double* first_out,
                                      double* second_out, double* doubles_out,
                                      entity_tag* refs_out) {
    double values[SPAN_BLOCK_ROOM];
    *subtype_out = entity_subtype_code(tag);
    const bool copies = *subtype_out == 1 || *subtype_out == 3 || *subtype_out == 8;
    span_record(tag, copies, 2, entity_refs_get_c, found_out, values, doubles_out, refs_out);
    *first_out = values[0];
    *second_out = values[1];
    return 0;
}

void entity_span_values_put(const entity_tag* tag, const std::int32_t* count,
                            const double* values) {
    proxy_handle_reject_ref(tag);
    if (rows_of_any(*tag, SPAN_VALUES) > 0) {
        const std::int32_t first = 1, rows = rows_of_any(*tag, SPAN_VALUES);
        attr_delete_rows(tag, &SPAN_VALUES, &first, &rows);
    }
    std::int32_t first = 0;
    if (*count > 0) attr_append_doubles(tag, &SPAN_VALUES, count, values, &first);
}

std::int32_t entity_composite_record_get(const entity_tag* tag, double* points_out,
                                         std::int32_t* count_out, std::int32_t* subtype_out,
                                         double* frames_out, std::int32_t* ints_out,
                                         double* interval_out) {
    *subtype_out = entity_subtype_code(tag);
    entity_points_get_all(tag, count_out, points_out);
    entity_ref_frames_get(tag, frames_out);
    entity_interval_get(tag, interval_out);
    std::int32_t count = 0;
    entity_tag refs[ACCESSOR_LIST_ROWS] = {};
    entity_refs_by_code_get_b(tag, &COMPOSITE_WORDS_CODE, &count, refs);
    ints_out[0] = ints_out[1] = 0;
    if (count > 0 && refs[0] != 0) entity_int_attr_get_c(&refs[0], ints_out);
    return 0;
}

// ---- Curve records ------------------------------------------------------------------------------

std::int32_t curve_record_load(const entity_tag* tag, std::int32_t* header, double* geometry) {
    curve_header_load(tag, header);
    return curve_geometry_load(header, geometry);
}
std::int32_t curve_record_load_b(const entity_tag* tag, std::int32_t* header, double* geometry) {
    curve_header_load(tag, header);
    return arc_geometry_load(header, geometry);
}
std::int32_t conic_record_load(const entity_tag* tag, std::int32_t* header, double* geometry) {
    curve_header_load(tag, header);
    return conic_geometry_load(header, geometry);
}
