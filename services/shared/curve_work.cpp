// The work of the curve services (curve_work.h).
#include "services/shared/curve_work.h"

#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "services/shared/model_links.h"

namespace {

// Keeps one shared set of work, the item and reference lists of the curve feature being made, and
// writes the links and integer rows that belong to its result entity. curve_work_set fills both
// lists, the getters read them by position, and curve_work_clear empties them.
// entity_work_register reads the stored references, so it must run after the set and before the
// clear. The values and the mark live in attributes of the entity passed in and do not depend on
// the lists.
struct CurveWorkState {
    std::vector<std::int32_t> items;       // the profile curves
    std::vector<std::int32_t> references;  // the direction reference's items
};
CurveWorkState curve_work_state;

// The tests run in this order so that liveness is asked only of a nonzero handle that has passed
// handle_valid.
bool curve_work_live(std::uint32_t handle) {
    return handle != 0 && handle_valid(handle) != 0 && handle_is_live(handle) != 0;
}

attribute_key curve_work_key(std::int32_t number) {
    return attribute_key_make_plain(number, 1, VALUE_TYPE_INT32);
}

// Positions count from 1: in a list of three, index 3 reads from[2], while 0 and 4 both give 0.
std::int32_t curve_work_at(const std::vector<std::int32_t>& from, std::int32_t index) {
    if (index < 1 || index > static_cast<std::int32_t>(from.size())) return 0;
    return from[static_cast<std::size_t>(index - 1)];
}

}  // namespace

void curve_work_set(std::int32_t count, const std::int32_t* items, std::int32_t reference_count,
                    const std::int32_t* references) {
    // The list is copied and replaces the earlier one, so the caller's array need not outlive the
    // call. A negative count is taken as zero, which leaves the list empty.
    curve_work_state.items.assign(items, items + (count > 0 ? count : 0));
    curve_work_state.references.assign(references,
                                       references + (reference_count > 0 ? reference_count : 0));
}

void curve_work_clear() {
    curve_work_state = {};
}

void work_item_count(std::int32_t* count) {
    *count = static_cast<std::int32_t>(curve_work_state.items.size());
}

void work_item_get(const std::int32_t* index, std::int32_t* item) {
    *item = curve_work_at(curve_work_state.items, *index);
}

void work_reference_count(std::int32_t* count) {
    *count = static_cast<std::int32_t>(curve_work_state.references.size());
}

void work_reference_get(const std::int32_t* index, std::int32_t* item) {
    *item = curve_work_at(curve_work_state.references, *index);
}

void entity_work_register(std::uint32_t entity) {
    // Adds one link per reference, in list order; an empty list adds none.
    for (const std::int32_t item : curve_work_state.references)
        (void)model_link_add(MODEL_LINKS_SET_B, entity, static_cast<std::uint32_t>(item));
}

void entity_work_link(std::int32_t item, std::uint32_t entity) {
    (void)model_link_add(MODEL_LINKS_SET_A, entity, static_cast<std::uint32_t>(item));
}

void param_count_get(std::uint32_t entity, std::int32_t* count) {
    *count = 0;
    if (!curve_work_live(entity)) return;
    const attribute_key key = curve_work_key(CURVE_WORK_VALUES_ATTRIBUTE);
    *count = attr_value_count(&entity, &key);
}

void param_values_get(std::uint32_t entity, std::int32_t count, std::int32_t* values) {
    std::int32_t held = 0;
    param_count_get(entity, &held);
    // Asking for 5 values when 3 are held reads 3 and leaves the last two places of the caller's
    // array untouched. An entity that is not live holds 0, so it returns at the next line with
    // nothing written.
    if (count > held) count = held;
    if (count <= 0) return;
    const attribute_key key = curve_work_key(CURVE_WORK_VALUES_ATTRIBUTE);
    const std::int32_t first = 1;
    attr_get_int_rows(&entity, &key, &first, &count, values);
}

void param_value_append(std::uint32_t entity, std::int32_t value) {
    if (!curve_work_live(entity)) return;
    const attribute_key key = curve_work_key(CURVE_WORK_VALUES_ATTRIBUTE);
    const std::int32_t one = 1;
    std::int32_t first_row = 0;
    attr_append_ints(&entity, &key, &one, &value, &first_row);
}

void curve_result_mark(std::uint32_t entity, std::int32_t mark, std::int32_t flag) {
    if (!curve_work_live(entity)) return;
    const attribute_key key = curve_work_key(CURVE_WORK_MARK_ATTRIBUTE);
    // The old rows must go first: an append would put the new pair behind them, and
    // curve_result_mark_get, which reads from row 1, would still return the old mark.
    if (attr_value_count(&entity, &key) > 0) (void)attr_remove(&entity, &key);
    // The row order is shared with curve_result_mark_get: mark first, then flag.
    const std::int32_t rows[2] = {mark, flag};
    const std::int32_t two = 2;
    std::int32_t first_row = 0;
    attr_append_ints(&entity, &key, &two, rows, &first_row);
}

void curve_result_mark_get(std::uint32_t entity, std::int32_t* mark, std::int32_t* flag) {
    *mark = *flag = 0;
    if (!curve_work_live(entity)) return;
    const attribute_key key = curve_work_key(CURVE_WORK_MARK_ATTRIBUTE);
    // Both rows are needed, so with fewer than two the zeros set above stand.
    if (attr_value_count(&entity, &key) < 2) return;
    std::int32_t rows[2] = {};
    const std::int32_t first = 1, two = 2;
    attr_get_int_rows(&entity, &key, &first, &two, rows);
    *mark = rows[0];
    *flag = rows[1];
}
