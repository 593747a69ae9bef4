// Points, directions and frames that entities keep as rows of doubles.
#include "services/shared/entity_values.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "entitydb/entitydb.h"

namespace {

// Rows 1 .. count of a double attribute; zeros for the rows the entity lacks.
void rows_read(entity_tag tag, attribute_key key, std::int32_t count, double* out) {
    // The zero fill covers all count rows before anything is fetched, so the early return below
    // and a read of fewer rows both leave zeros in the rest of out.
    std::fill(out, out + count * attribute_key_double_width(key), 0.0);
    // Capped at count, because an entity may hold more rows than the caller's buffer has room for.
    const std::int32_t present = std::min(count, attr_value_count(&tag, &key));
    if (present < 1) return;
    const std::int32_t row = 1;
    attr_get_double_rows(&tag, &key, &row, &present, out);
}

// Rows 1 .. count overwritten, the ones the entity lacks appended.
void rows_write(entity_tag tag, attribute_key key, std::int32_t count, const double* values) {
    // Splits the write in two: rows 1 to present are overwritten in place, the others appended.
    // Rows beyond count keep their values.
    const std::int32_t present = std::min(count, attr_value_count(&tag, &key));
    const std::int32_t row = 1;
    if (present > 0) attr_put_double_rows(&tag, &key, &row, &present, values);
    const std::int32_t missing = count - present;
    if (missing < 1) return;
    std::int32_t first = 0;
    // Here present is below count, so it is the entity's whole row count and the appended rows
    // continue the numbering. For an axis (count 2, three doubles a row) with one row present, the
    // append starts at values + 3.
    attr_append_doubles(&tag, &key, &missing, values + present * attribute_key_double_width(key),
                        &first);
}

}  // namespace

void value_to_double(entity_tag entity, double* point_direction) {
    rows_read(entity, access_keys::REALS6, 1, point_direction);
}
void value_from_double(entity_tag entity, const double* point_direction) {
    rows_write(entity, access_keys::REALS6, 1, point_direction);
}
void value_pair_eval(entity_tag entity, double* directions) {
    rows_read(entity, access_keys::FRAME, 1, directions);
}
void value_pair_store(entity_tag entity, const double* directions) {
    rows_write(entity, access_keys::FRAME, 1, directions);
}
void value_axis_store(entity_tag entity, const double* points) {
    rows_write(entity, access_keys::POINTS, 2, points);
}
void value_points4_eval(entity_tag entity, double* points) {
    constexpr std::int32_t box_points = 4;
    rows_read(entity, access_keys::POINTS, box_points, points);
}
