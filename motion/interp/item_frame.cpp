// The item frame: the origin and axes of the frame the current motion item's program runs in, as
// the interpreter draws in it, with the display's copy of the same twelve values. The frame is
// read from the frame entity the item refers to (its rows of origin and axes); an item without
// one runs in the world frame.
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "motion/interp/interp.h"

namespace {

// The frame entity's rows: origin, first axis, second axis (three doubles each).
constexpr std::int32_t FRAME_ROWS = 3;

struct ItemFrameState {
    double values[ITEM_FRAME_VALUES] = {};   // origin, first, second, third axis
    double display[ITEM_FRAME_VALUES] = {};  // what the display was given
    entity_tag item = 0;                     // the motion item being run
};
constinit ItemFrameState item_frame;

// The complete frame entity the item refers to, 0 when it has none.
entity_tag frame_entity_of(entity_tag item) {
    const attribute_key key = MOTION_FRAME_KEY;
    if (item == 0 || attr_value_count(&item, &key) < 1) return 0;
    entity_tag frame = 0;
    const std::int32_t row = 1;
    attr_get_ref(&item, &key, &row, &frame);
    if (frame == 0 || entity_state(&frame) != ENTITY_STATE_COMPLETE) return 0;
    return frame;
}

}  // namespace

void item_frame_reset() {
    constexpr double world[ITEM_FRAME_VALUES] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    item_frame_set(world);
}

void item_frame_from_model() {
    const entity_tag frame = frame_entity_of(item_frame.item);
    const attribute_key rows_key = MOTION_FRAME_ROWS_KEY;
    if (frame == 0 || attr_value_count(&frame, &rows_key) < FRAME_ROWS) {
        item_frame_reset();
        return;
    }
    double values[ITEM_FRAME_VALUES];
    const std::int32_t first = 1, rows = FRAME_ROWS;
    attr_get_double_rows(&frame, &rows_key, &first, &rows, values);
    std::int32_t ok = 0;
    vec3_unit_cross(values + 3, values + 6, &ok, values + 9);
    item_frame_set(values);
}

void item_frame_set(const double values[ITEM_FRAME_VALUES]) {
    session_doubles_copy(item_frame.values, values, ITEM_FRAME_VALUES);
    session_doubles_copy(item_frame.display, values, ITEM_FRAME_VALUES);
}

const double* item_frame_values() {
    return item_frame.values;
}

const double* item_frame_display_values() {
    return item_frame.display;
}

void motion_item_current_set(entity_tag item) {
    item_frame.item = item;
}

entity_tag motion_item_current_get() {
    return item_frame.item;
}
