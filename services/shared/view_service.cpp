/*
 * Hands out the axes of the standard views, works out the model point at a window's centre, and
 * keeps two pieces of state between calls: the current view's point and a table of extra data by
 * slot. Extra data enters a slot from a view entity or from the caller and moves on by copying
 * between slots. Reads and writes of the table go through the slot getter and setter, which hold
 * the range check.
 */
#include "services/shared/view_service.h"

#include <cmath>

#include "access/accessor_table.h"
#include "entitydb/attr_values.h"

namespace {
// Factors that bring the isometric rows to unit length: (1, 1, 0) has length sqrt(2), (1, -1, 1)
// sqrt(3) and (-1, 1, 2) sqrt(6). They must stay above the table, which is initialised from them.
const double R2 = 1.0 / std::sqrt(2.0);
const double R3 = 1.0 / std::sqrt(3.0);
const double R6 = 1.0 / std::sqrt(6.0);
// Each row: x axis, y axis, z axis = x cross y.
const double orientations[VIEW_SERVICE_VIEWS][9] = {
    {1, 0, 0, 0, 0, 1, 0, -1, 0},                 // front
    {1, 0, 0, 0, 1, 0, 0, 0, 1},                  // top
    {0, 1, 0, 0, 0, 1, 1, 0, 0},                  // right
    {-1, 0, 0, 0, 0, 1, 0, 1, 0},                 // back
    {1, 0, 0, 0, -1, 0, 0, 0, -1},                // bottom
    {0, -1, 0, 0, 0, 1, -1, 0, 0},                // left
    {R2, R2, 0, -R6, R6, 2 * R6, R3, -R3, R3},    // isometric, front right
    {R2, -R2, 0, R6, R6, 2 * R6, -R3, -R3, R3}};  // isometric, front left

constinit double current_data[VIEW_DATA_LENGTH] = {0.0, 0.0, 0.0};
}  // namespace

void standard_orientations_get(double out[VIEW_SERVICE_VIEWS][9]) {
    for (std::int32_t v = 0; v < VIEW_SERVICE_VIEWS; ++v)
        for (std::int32_t k = 0; k < 9; ++k) out[v][k] = orientations[v][k];
}

void current_view_data_get(double out[VIEW_DATA_LENGTH]) {
    for (std::int32_t k = 0; k < VIEW_DATA_LENGTH; ++k) out[k] = current_data[k];
}
void current_view_data_set(const double data[VIEW_DATA_LENGTH]) {
    for (std::int32_t k = 0; k < VIEW_DATA_LENGTH; ++k) current_data[k] = data[k];
}

void view_data_compute(const double orientation[9], const double window[4],
                       const double centre[VIEW_DATA_LENGTH], double out[VIEW_DATA_LENGTH]) {
    // For the front view, window 0 to 10 by 0 to 4 and centre (0, 0, 0), cx is 5 and cy is 2, so
    // the result is 5 * (1, 0, 0) + 2 * (0, 0, 1) = (5, 0, 2).
    const double cx = 0.5 * (window[0] + window[1]);
    const double cy = 0.5 * (window[2] + window[3]);
    for (std::int32_t k = 0; k < 3; ++k)
        out[k] = centre[k] + cx * orientation[k] + cy * orientation[3 + k];
}

namespace {
// One row more than there are slots, so a slot number indexes its row directly; row 0 stays
// unused.
constinit double slot_extra[VIEW_SERVICE_SLOTS + 1][VIEW_SLOT_EXTRA_LENGTH] = {};
bool extra_slot(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SERVICE_SLOTS;
}
}  // namespace

void view_slot_extra_load(entity_tag view, std::int32_t slot) {
    if (!extra_slot(slot)) return;
    // Starts as zeros and is stored either way, so loading a view without data clears what the
    // slot held before.
    double data[VIEW_SLOT_EXTRA_LENGTH] = {};
    const attribute_key key = access_keys::VIEW_SLOT_EXTRA;
    if (view != 0 && attr_value_count(&view, &key) != 0) {
        const std::int32_t row = 1, position = 1, count = VIEW_SLOT_EXTRA_LENGTH;
        attr_get_doubles(&view, &key, &row, &position, &count, data);
    }
    view_slot_extra_set(slot, data);
}
// A source outside the table reads as zeros and so clears the target; a target outside it leaves
// the table unchanged.
void view_slot_extra_copy(std::int32_t source, std::int32_t target) {
    double data[VIEW_SLOT_EXTRA_LENGTH];
    view_slot_extra_get(source, data);
    view_slot_extra_set(target, data);
}
void view_slot_extra_get(std::int32_t slot, double out[VIEW_SLOT_EXTRA_LENGTH]) {
    for (std::int32_t k = 0; k < VIEW_SLOT_EXTRA_LENGTH; ++k)
        out[k] = extra_slot(slot) ? slot_extra[slot][k] : 0.0;
}
void view_slot_extra_set(std::int32_t slot, const double data[VIEW_SLOT_EXTRA_LENGTH]) {
    if (!extra_slot(slot)) return;
    for (std::int32_t k = 0; k < VIEW_SLOT_EXTRA_LENGTH; ++k) slot_extra[slot][k] = data[k];
}
// Writes to the entity only; a slot already loaded from this view keeps its old values until it is
// loaded again.
void view_entity_extra_set(entity_tag view, const double data[VIEW_SLOT_EXTRA_LENGTH]) {
    if (view != 0) first_row_reals_write(view, access_keys::VIEW_SLOT_EXTRA, data);
}
