/*
 * Keeps two attributes of a view entity, a direction of three doubles and a marker tag in one
 * int32. The readers test for a zero tag and an empty attribute before touching row 1; the writers
 * hand their values straight to the first-row helpers.
 */
#include "access/view_direction.h"

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"

using namespace access_keys;

bool view_entity_direction_get(entity_tag view, double direction_out[3]) {
    if (view == 0 || attr_value_count(&view, &VIEW_DIRECTION) == 0) return false;
    const std::int32_t row = 1, position = 1, count = 3;
    attr_get_doubles(&view, &VIEW_DIRECTION, &row, &position, &count, direction_out);
    return true;
}
void view_entity_direction_put(entity_tag view, const double direction[3]) {
    first_row_reals_write(view, VIEW_DIRECTION, direction);
}

entity_tag view_entity_cut_marker_get(entity_tag view) {
    if (view == 0 || attr_value_count(&view, &VIEW_CUT_MARKER) == 0) return 0;
    const std::int32_t row = 1, position = 1, count = 1;
    std::int32_t marker = 0;
    attr_get_ints(&view, &VIEW_CUT_MARKER, &row, &position, &count, &marker);
    // Undoes the cast in view_entity_cut_marker_put: the tag travels as a signed word.
    return static_cast<entity_tag>(marker);
}
void view_entity_cut_marker_put(entity_tag view, entity_tag marker) {
    const auto word = static_cast<std::int32_t>(marker);
    first_row_ints_write(view, VIEW_CUT_MARKER, &word);
}
