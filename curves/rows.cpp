// Row accessors that sit with the curve routines: the rows of a loaded curve whatever holds its
// geometry, reference lists with the points of their targets, summed integer columns, a
// placed interval, the row of a reference in an entity's list, and the attribute keys of the
// curve entities that the loaders read.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"

namespace {
// Classes whose geometry lives in fixed fields reached through their geometry accessors.
constexpr std::uint32_t TYPE_FLAG_FIXED_GEOMETRY = 8;
// Code of the report for a class with fixed geometry that no accessor reads.
constexpr std::int32_t NO_ROW_ACCESS = 0;
// Slot numbers run from 1 up to this value. view_table_store searches downwards from it, and falls
// back to it when no slot is in use.
constexpr std::int32_t VIEW_SLOTS = 50;

}  // namespace

namespace curve_keys {
// The second argument of the integer and real keys agrees with the row widths the routines below
// allow for: one double a row for curve_rows, three for ref_point, two ints for int_column.
// Changing a width here means changing the buffers and strides of the readers too.
std::uint32_t spline_header() {
    return curve_key_ints(870, 3);
}
std::uint32_t spline_knots() {
    return curve_key_reals(871, 1);
}
std::uint32_t spline_points() {
    return curve_key_reals(872, 4);
}
std::uint32_t piecewise_vertices() {
    return curve_key_reals(873, 7);
}
std::uint32_t conic_params() {
    return curve_key_reals(874, CONIC_PARAMS);
}
// One double a row, so a row offset and an offset into a plain array of doubles mean the same.
// curve_rows_get relies on this to serve stored rows and fixed geometry with the same first and
// count.
std::uint32_t curve_rows() {
    return curve_key_reals(875, 1);
}
std::uint32_t curve_int_rows() {
    return curve_key_ints(876, 1);
}
std::uint32_t ref_points() {
    return curve_key_refs(877);
}
std::uint32_t ref_point() {
    return curve_key_reals(878, 3);
}
std::uint32_t int_column() {
    return curve_key_ints(879, 2);
}
std::uint32_t interval() {
    return curve_key_reals(880, 2);
}
std::uint32_t view_slots() {
    return curve_key_refs(881);
}
}  // namespace curve_keys

// The entity the display and picking routines work on, as entity_display_props_load stored it.
static constinit current_entity_display current_entity{};

// ---- Rows of a loaded curve ---------------------------------------------------------------------

static bool fixed_geometry(std::int32_t class_code) {
    return (entity_type_flag_word(class_code) & TYPE_FLAG_FIXED_GEOMETRY) != 0;
}

// The fixed geometry of a point, line, arc or frame into data (at most nine doubles); reports a
// class with fixed geometry that none of them reads.
static void fixed_geometry_read(const entity_tag* tag, std::int32_t class_code, double* data) {
    switch (class_code) {
        case CLASS_POINT.value:
            entity_point_get_ref(tag, data);
            return;
        case CLASS_LINE.value:
            line_endpoints_get(tag, data);
            return;
        case CLASS_ARC.value:
            entity_geometry_block_get_ref(tag, data);
            return;
        case CLASS_FRAME.value:
            entity_frame_get_ref(tag, data);
            return;
        default:
            report_error_code(__FILE__, __LINE__, NO_ROW_ACCESS,
                              "entity %u of class %d keeps no rows of its geometry", *tag,
                              class_code);
    }
}

// Here first is an offset from 0. For fixed geometry it indexes the doubles of a local block of
// nine, so first + count must not exceed 9; for other classes it selects stored attribute rows.
// The caller provides room for count doubles.
std::int32_t curve_rows_get(const std::int32_t* header, const std::int32_t* first,
                            const std::int32_t* count, double* out) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t class_code = header[CURVE_HEADER_CLASS];
    if (!fixed_geometry(class_code)) {
        const attribute_key key = curve_keys::curve_rows();
        // Attribute rows count from 1: first = 3 with count = 2 reads rows 4 and 5.
        const std::int32_t row = *first + 1;
        attr_get_double_rows(&tag, &key, &row, count, out);
        return 0;
    }
    // Zeroed so that a block shorter than nine doubles leaves defined values behind it.
    double data[9] = {};
    fixed_geometry_read(&tag, class_code, data);
    std::copy(data + *first, data + *first + *count, out);
    return 0;
}

// Writes count doubles from offset first: rows that already exist are overwritten and the rest are
// appended. Appending goes to the end of the list, so first must not lie beyond the existing rows
// if the values are to land at that offset.
std::int32_t curve_rows_put(const std::int32_t* header, const std::int32_t* first,
                            const std::int32_t* count, const double* values) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t class_code = header[CURVE_HEADER_CLASS];
    if (fixed_geometry(class_code)) {
        report_error_code(__FILE__, __LINE__, NO_ROW_ACCESS,
                          "entity %u of class %d keeps no rows of its geometry to write", tag,
                          class_code);
    }
    const attribute_key key = curve_keys::curve_rows();
    const std::int32_t existing = attr_value_count(&tag, &key);
    const std::int32_t row = *first + 1;
    // With 10 rows, first = 8 and count = 5, 10 - 8 = 2 rows are overwritten (rows 9 and 10) and
    // the other three values are appended, starting from values[2]. The clamp gives 0 when first
    // is at or past the end, and count when the whole range exists already.
    const std::int32_t overwritten = std::clamp(existing - *first, 0, *count);
    if (overwritten > 0) attr_put_double_rows(&tag, &key, &row, &overwritten, values);
    const std::int32_t appended = *count - overwritten;
    if (appended > 0) {
        std::int32_t first_row = 0;
        attr_append_doubles(&tag, &key, &appended, values + overwritten, &first_row);
    }
    return 0;
}

// The header is not const because reading a mixed ellipse changes its subtype; a caller that needs
// the stored subtype must keep it before the call.
std::int32_t curve_int_rows_get(std::int32_t* header, const std::int32_t* first,
                                const std::int32_t* count, std::int32_t* out) {
    const entity_tag tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t class_code = header[CURVE_HEADER_CLASS];
    if (class_code == CLASS_CONIC.value && header[CURVE_HEADER_SUBTYPE] == CONIC_ELLIPSE_MIXED) {
        // An ellipse kept with a subtype of its own reads as the pair (2, 20).
        const std::int32_t pair[2] = {CONIC_ELLIPSE, CONIC_ELLIPSE_MIXED};
        // This branch ignores first and gives the pair from its beginning. A count of 1 yields
        // only the first value, and entries of out past the second stay as they were.
        std::copy(pair, pair + std::min(*count, 2), out);
        // From here on the header describes a plain ellipse, so a second call with the same header
        // skips this branch.
        header[CURVE_HEADER_SUBTYPE] = CONIC_ELLIPSE;
        return 0;
    }
    if (fixed_geometry(class_code))
        report_error_code(__FILE__, __LINE__, NO_ROW_ACCESS,
                          "entity %u of class %d keeps no integer rows", tag, class_code);
    const attribute_key key = curve_keys::curve_int_rows();
    const std::int32_t row = *first + 1;
    attr_get_int_rows(&tag, &key, &row, count, out);
    return 0;
}

// ---- Reference lists and integer columns --------------------------------------------------------

std::int32_t entity_ref_row_get(const entity_tag* tag, const std::int32_t* row, entity_tag* out) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::ref_points();
    *out = 0;
    // An empty list gives a reference of 0. The row itself, counted from 1, is not checked against
    // the length of the list.
    if (attr_value_count(&from, &key) == 0) return 0;
    const std::int32_t one = 1;
    attr_get_ref_rows(&from, &key, row, &one, out);
    return 0;
}

// Follows each reference in the list to its target and reads the target's first ref_point row. The
// count comes back only together with the points, so the caller must already have room for three
// doubles per reference.
std::int32_t entity_ref_points_get(const entity_tag* tag, std::int32_t* count_out,
                                   double* points_out) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key list = curve_keys::ref_points(), point = curve_keys::ref_point();
    *count_out = attr_value_count(&from, &list);
    const std::int32_t one = 1;
    for (std::int32_t row = 1; row <= *count_out; ++row) {
        entity_tag target = 0;
        attr_get_ref_rows(&from, &list, &row, &one, &target);
        // Row 1 fills points_out[0] to [2], row 2 fills [3] to [5], keeping the points in list
        // order.
        attr_get_double_rows(&target, &point, &one, &one, points_out + 3 * (row - 1));
    }
    return 0;
}

// Unlike in curve_rows_get, first counts from 1 here. The number of references written is not
// returned, so the caller has to know the length of the list.
std::int32_t entity_refs_from_row_get(const entity_tag* tag, const std::int32_t* first,
                                      entity_tag* out) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::ref_points();
    // Five rows with first = 3 leave 5 - 3 + 1 = 3 to read, rows 3 to 5. A first past the end
    // gives 0 or less, and out is not touched.
    const std::int32_t rows = attr_value_count(&from, &key) - *first + 1;
    if (rows > 0) attr_get_ref_rows(&from, &key, first, &rows, out);
    return 0;
}

// The summed column: the first int of each row.
std::int32_t entity_int_column_sum(const entity_tag* tag) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::int_column();
    const std::int32_t rows = attr_value_count(&from, &key), one = 1;
    std::int32_t sum = 0;
    for (std::int32_t row = 1; row <= rows; ++row) {
        // A row is read whole, so the buffer holds both ints although only the first is summed.
        std::int32_t values[2];
        attr_get_int_rows(&from, &key, &row, &one, values);
        sum += values[0];
    }
    return sum;
}

// Counts the rows at which the running sum of the first ints equals the target. Rows 2, 0, 3 with
// target 2 give sums 2, 2, 5 and so two matches, because a zero row repeats the sum. An empty
// column gives 0, even for a target of 0.
std::int32_t entity_int_sum_matches(const entity_tag* tag, const std::int32_t* target) {
    const entity_tag from = proxy_target_resolved(tag);
    const attribute_key key = curve_keys::int_column();
    const std::int32_t rows = attr_value_count(&from, &key), one = 1;
    std::int32_t sum = 0, matches = 0;
    for (std::int32_t row = 1; row <= rows; ++row) {
        std::int32_t values[2];
        attr_get_int_rows(&from, &key, &row, &one, values);
        sum += values[0];
        // Stopping early relies on the column holding no negative values, so that a sum past the
        // target cannot come back to it.
        if (sum > *target) break;
        if (sum == *target) ++matches;
    }
    return matches;
}

// The interval is read from the target of an occurrence, but the scaling takes the occurrence's
// own tag, since the placement belongs to it and not to the target. Both ends are scaled in place;
// any other entity's interval is returned as stored.
std::int32_t entity_interval_get_placed(const entity_tag* tag, double* out) {
    const bool occurrence = is_proxy_handle_ref(tag) != 0;
    const entity_tag from = occurrence ? proxy_target_ref(tag) : *tag;
    const attribute_key key = curve_keys::interval();
    const std::int32_t row = 1, one = 1;
    attr_get_double_rows(&from, &key, &row, &one, out);
    if (occurrence)
        for (int k = 0; k < 2; ++k) scale_length_by_placement_ref(&out[k], tag, &out[k]);
    return 0;
}

// Searches from row 1 and stops at the first match, so a reference listed twice gives its lower
// row. The return value is 0 either way; a row_out of 0 is what tells the caller that nothing was
// found.
std::int32_t list_ref_row_find(const entity_tag* tag, const entity_tag* reference,
                               std::int32_t* row_out) {
    *row_out = 0;
    const std::int32_t rows = entity_list_count_a(tag);
    for (std::int32_t row = 1; row <= rows; ++row) {
        entity_tag at = 0;
        entity_list_ref_at_get_a(tag, &row, &at);
        if (at == *reference) {
            *row_out = row;
            return 0;
        }
    }
    return 0;
}

std::int32_t view_list_key() {
    return static_cast<std::int32_t>(VIEW_LIST_KEY);
}

// ---- The current entity's display properties ----------------------------------------------------

std::int32_t entity_display_props_load(const entity_tag* tag, const std::int32_t*,
                                       std::int32_t* flag_out, std::int32_t* state_out) {
    // Cleared first, so that an entity without properties does not keep the colour, line style and
    // flags of the one loaded before.
    current_entity = {};
    current_entity.tag = *tag;
    current_entity.state = entity_state(tag);
    current_entity.class_code = entity_class_code(tag);
    current_entity.subtype = entity_subtype_code(tag);
    *state_out = current_entity.state;
    *flag_out = 0;
    // Such an entity still gets its tag, state, class and subtype recorded; a flag_out of 0 tells
    // the caller that the property fields are just zeros.
    if ((entity_type_flag_word(current_entity.class_code) & TYPE_FLAG_PROPERTY_CLASS) == 0)
        return 0;
    entity_properties properties{};
    (void)entity_read_properties(*tag, 0, &properties);
    current_entity.colour = properties.first_value;
    current_entity.line_style = properties.second_value;
    // Only a value of exactly 1 sets these flags; a level of 2, for instance, gives 0.
    current_entity.level_flag = properties.level == 1 ? 1 : 0;
    current_entity.value3_flag = properties.value3 == 1 ? 1 : 0;
    current_entity.bit2_flag = properties.bit2 == 1 ? 1 : 0;
    *flag_out = 1;
    return 0;
}

// The reference is to the one shared record, so the next entity_display_props_load changes what it
// shows. Copy the record to keep it across loads.
const current_entity_display& current_entity_display_get() {
    return current_entity;
}

// ---- The stored view table ----------------------------------------------------------------------

static bool slot_in_use(std::int32_t slot) {
    // A bound slot counts in any mode; an open slot without a binding counts only in mode 1.
    if (view_binding_word_get(slot) != 0) return true;
    return is_mode_1() != 0 && view_slot_open(slot) != 0;
}

// Replaces the entity's stored view table. The old table and its reference rows must go before
// view_table_write runs, because that routine appends and would otherwise leave the old rows in
// front of the new ones.
std::int32_t view_table_store(const entity_tag* tag) {
    std::int32_t highest = VIEW_SLOTS;
    while (highest > 0 && !slot_in_use(highest)) --highest;
    // With no slot in use the full table is written, not an empty one.
    if (highest == 0) highest = VIEW_SLOTS;
    view_table_saved_remove(tag);
    const attribute_key slots = curve_keys::view_slots();
    // Counting down keeps the row numbers still to be visited valid, even if a deletion moves up
    // the rows behind it.
    for (std::int32_t row = attr_value_count(tag, &slots); row >= 1; --row)
        attr_delete_ref_row_keep(tag, &slots, &row);
    return view_table_write(tag, &highest);
}

// Appends one reference row per slot without clearing earlier rows; view_table_store does that
// first.
std::int32_t view_table_write(const entity_tag* tag, const std::int32_t* slot_count) {
    view_table_save(tag, slot_count);
    std::vector<entity_tag> views(static_cast<std::size_t>(*slot_count));
    // Slots without a binding are written as 0 and not skipped, so the position in the list still
    // gives the slot number: with slots 1 and 3 bound and a count of 3, the middle entry is 0.
    for (std::int32_t slot = 1; slot <= *slot_count; ++slot)
        views[slot - 1] = static_cast<entity_tag>(view_binding_word_get(slot));
    const attribute_key key = curve_keys::view_slots(), inverse = attribute_key_inverse(key);
    std::int32_t first_row = 0;
    attr_append_refs(tag, &key, &inverse, slot_count, views.data(), &first_row);
    return 0;
}

// Removes at most one row per call, the first that holds the reference. A reference that is not in
// the list changes nothing and also returns 0.
std::int32_t view_ref_remove(const entity_tag* tag, const entity_tag* reference) {
    std::int32_t row = 0;
    list_ref_row_find(tag, reference, &row);
    if (row != 0) entity_ref_row_delete_a(tag, &row);
    return 0;
}
