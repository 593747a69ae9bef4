// What the application modules ask when stored profiles and placed items change: a stored profile
// is refreshed; a placed item is stamped and, by its subtype, has its element references checked,
// its rows' ranges kept on their curves, or the corners between its elements closed.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "access/access.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "motion/interp/current_frame.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "motion/motion.h"
#include "services/shared/profile_corners.h"
#include "services/shared/profile_curves.h"

namespace {

constexpr std::int32_t REFRESH_ALL_FIELDS = 13;
constexpr std::int32_t REFRESH_WHOLE_RUN = 10000;

bool points_agree(const double a[2], const double b[2]) {
    return tolerance_equal(&a[0], &b[0], &TOLERANCE_LENGTH_KIND) != 0 &&
           tolerance_equal(&a[1], &b[1], &TOLERANCE_LENGTH_KIND) != 0;
}

void element_at(std::int32_t element) {
    placed_item_current()->cursor = element;
    placed_item_element_load();
    placed_item_element_frame();
}

// The element at the cursor with its range replaced: end points recomputed in its frame, stored.
void element_range_store(const double range[2]) {
    placed_element_record& e = placed_item_current()->element;
    std::copy_n(range, 2, e.range);
    const piece_curve_scope curve(e.curve);
    curve_range_points_in_plane(curve.curve(), e.range, e.frame, e.start, e.end);
    std::int32_t status = 0;
    placed_item_element_store(&status);
}

// The corner where a closed run goes on from its last element into its first: closed where the
// two curves meet; otherwise the last element is fitted to end at its point nearest the first
// one's start, and the first then starts at its point nearest that new end.
void closed_run_ends_fit(std::int32_t count) {
    placed_item_state* placed = placed_item_current();
    element_at(count);
    const placed_element_record a = placed->element;
    if (a.closed == 0) return;
    element_at(1);
    const placed_element_record b = placed->element;
    if (a.curve == 0 || b.curve == 0 || points_agree(a.end, b.start)) return;
    const piece_curve_scope ca(a.curve), cb(b.curve);
    profile_corner corner{};
    profile_corner_begin(ca.curve(), cb.curve(), a.frame, &corner);
    std::int32_t mode = 0;
    profile_corner_mode_get(&corner, &mode);
    double range_a[2] = {a.range[0], a.range[1]}, range_b[2] = {b.range[0], b.range[1]};
    if (mode == PROFILE_CORNER_MEET) {
        profile_corner_adjust_first(&corner, range_a);
        profile_corner_adjust_second(&corner, range_b);
    } else {
        double target[3], new_end[3], t = 0.0;
        if (profile_curve_point_at(b.curve, range_b[0], target) == 0 ||
            profile_corner_fit(ca.curve(), range_a, target) != 0 ||
            profile_curve_point_at(a.curve, range_a[1], new_end) == 0 ||
            curve_point_parameter(cb.curve(), new_end, &t) != 0)
            return;
        range_b[0] = t;
    }
    element_at(count);
    element_range_store(range_a);
    element_at(1);
    element_range_store(range_b);
}

}  // namespace

void placed_item_rows_update(const entity_tag* item) {
    placed_item_state* placed = placed_item_current();
    placed->item = *item;
    std::int32_t type = 0;
    entity_type_subtype(item, &type, &placed->subtype);
    const std::int32_t rows = attr_value_count(item, &PLACED_ITEM_INTS_KEY);
    for (std::int32_t row = 1; row <= rows; ++row) {
        std::int32_t status = 0;
        placed_item_row_read(&placed->subtype, &row, &status);
        if (status != 0 || placed->row_ref == 0) continue;
        std::int32_t result = 1;
        row_geometry_check(&placed->row_ref, placed->reals, &result);
        if (result == 0) placed_item_row_write(&placed->subtype, &row, &REFRESH_ALL_FIELDS, &status);
    }
}

void placed_item_corners_refresh(const entity_tag* item, const std::int32_t range[2]) {
    const std::int32_t first = range[0] == 0 ? 1 : range[0];
    placed_item_cursor_select(item, &first);
    placed_item_state* placed = placed_item_current();
    const std::int32_t count = placed->element_count;
    if (count <= 0 || count < first) return;
    const std::int32_t bound =
        range[0] == 0 || range[1] == 0 ? REFRESH_WHOLE_RUN : first + range[1];
    const std::int32_t last = std::min(count, bound - 1);
    for (std::int32_t element = first; element < last; ++element) {
        element_at(element);
        const placed_element_record a = placed->element;
        element_at(element + 1);
        const placed_element_record b = placed->element;
        if (a.curve == 0 || b.curve == 0 || points_agree(a.end, b.start)) continue;
        const piece_curve_scope ca(a.curve), cb(b.curve);
        profile_corner corner{};
        profile_corner_begin(ca.curve(), cb.curve(), a.frame, &corner);
        std::int32_t mode = 0;
        profile_corner_mode_get(&corner, &mode);
        if (mode != PROFILE_CORNER_MEET) continue;
        double range_a[2] = {a.range[0], a.range[1]}, range_b[2] = {b.range[0], b.range[1]};
        profile_corner_adjust_first(&corner, range_a);
        profile_corner_adjust_second(&corner, range_b);
        element_at(element);
        element_range_store(range_a);
        element_at(element + 1);
        element_range_store(range_b);
    }
    if (first == 1 && last == count && count > 1) closed_run_ends_fit(count);
}

void placed_item_refresh(const entity_tag* item, const std::int32_t argument[2]) {
    const std::int32_t one = 1, row = 1;
    std::int32_t out = 0;
    motion_item_int_put(item, &row, &one, &out);
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(item, &type, &subtype);
    if (subtype == PLACED_ITEM_REFERENCES) {
        const std::int32_t mode = 0;
        motion_item_refs_check(item, &mode);
    } else if (subtype == PLACED_ITEM_ROWS) {
        placed_item_rows_update(item);
    } else if (subtype != PLACED_ITEM_KEPT_A && subtype != PLACED_ITEM_KEPT_B) {
        placed_item_corners_refresh(item, argument);
    }
}

// ---- The entries of the entity database's change handler ------------------------------------------
void class111_reevaluate(const std::uint32_t* entity, const std::int32_t pair[2]) {
    if (*entity == 0 || entity_class_code(entity) != CLASS_MOTION_STATEMENTS.value) return;
    placed_item_refresh(entity, pair);
}

void class118_update(const std::uint32_t* entity) {
    profile_entity_refresh(*entity);
}

// A class-118 entity of the reset subtype keeps nothing the interpreter derives: nothing to do.
void class118_reset(const std::uint32_t*) {}
