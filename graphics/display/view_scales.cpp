// The scales a layout frame gives the view slots and the opening of a view slot for a view
// entity (view_scales.h).
#include "graphics/display/view_scales.h"

#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/later_services.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/view_window_types.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "graphics/text_views/view_slot_init.h"

namespace {

// The unit conversion factor of a binding entity whose lengths are not in display units (unit
// word other than 1): inches to millimetres.
constexpr double LAYOUT_UNIT_FACTOR = 25.4;
// The frame type the scale routines read, and their output factors c1 and c2.
constexpr std::int32_t SCALE_FRAME_TYPE = LAYOUT_FRAME_FIRST;
constexpr double VIEW_SCALE_FACTOR = 1.0;
constexpr double WINDOW_SCALE_FACTOR = 1.0;
// Frame entries (from 0) of the frame's two scale factors.
constexpr std::int32_t FRAME_SCALE_A = 3;
constexpr std::int32_t FRAME_SCALE_B = 7;

constinit double slot_length_factor = 1.0;
constinit std::int32_t opened_count = 0;

// A divisor of no size would turn a scale into infinity: it counts as 1.
double divisor(double value) {
    return value == 0.0 ? 1.0 : value;
}

// The frame's width and height in display lengths: the common view block's first and third
// values times the frame's scale F.
void frame_extent(double* width_out, double* height_out) {
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    layout_frame_get(SCALE_FRAME_TYPE, box, frame);
    const double scale = frame[FRAME_SCALE_A] * frame[FRAME_SCALE_B];
    double block[6];
    view_common_block_get(block);
    *width_out = divisor(block[0] * scale);
    *height_out = divisor(block[2] * scale);
}

}  // namespace

void view_length_factor_set(const std::int32_t* slot) {
    std::int32_t unit_word = BINDING_UNIT_WORD_DISPLAY;
    const entity_tag binding = view_slot_bound_entity(*slot);
    if (binding != 0) binding_unit_word_get(&binding, &unit_word);
    const double factor = display_pipeline_state().length_factor;
    slot_length_factor =
        unit_word == BINDING_UNIT_WORD_DISPLAY ? factor : factor * LAYOUT_UNIT_FACTOR;
}
double view_slot_length_factor() {
    return slot_length_factor;
}

void view_scale_from_layout(const std::int32_t* slot, const double* reference, double* x_out,
                            double* y_out, double* larger_out) {
    double viewport[4];
    view_get_viewport(slot, viewport);
    double width = 0.0, height = 0.0;
    frame_extent(&width, &height);
    const double factor = display_pipeline_state().length_factor;
    const double per_reference = VIEW_SCALE_FACTOR / divisor(*reference);
    *x_out = (viewport[1] - viewport[0]) / width * factor * per_reference;
    *y_out = (viewport[3] - viewport[2]) / height * factor * per_reference;
    *larger_out = *x_out > *y_out ? *x_out : *y_out;
}

void window_scale_from_layout(const std::int32_t* slot, const double window[4],
                              const double scales[2], double* scale_out) {
    double width = 0.0, height = 0.0;
    frame_extent(&width, &height);
    const double factor = display_pipeline_state().length_factor;
    const double x = (window[1] - window[0]) / width * factor;
    const double y = (window[3] - window[2]) / height * factor;
    view_length_factor_set(slot);
    const double length = slot_length_factor;
    const double across = x / divisor(scales[1] * length);
    const double up = y / divisor(scales[0] * length);
    *scale_out = (across < up ? across : up) * WINDOW_SCALE_FACTOR;
}

void view_slot_open_for_entity(const entity_tag* entity) {
    if (opened_count >= VIEW_SLOT_COUNT) return;
    entity_tag active_view = 0;
    active_view_object_get(&active_view);
    std::int32_t active = 0;
    active_view_slot_get(&active);
    // The active view's stored window is the sheet the new slot is shown in.
    double sheet_window[4] = {};
    const attribute_key window_key = access_keys::VIEW_STORED_WINDOW;
    if (active_view != 0 && attr_value_count(&active_view, &window_key) != 0) {
        const std::int32_t row = 1, position = 1, count = 4;
        attr_get_doubles(&active_view, &window_key, &row, &position, &count, sheet_window);
    }
    view_sheet_window_set(&active, sheet_window);
    double viewport[4];
    view_get_viewport(&active, viewport);
    std::int32_t slot = 0;
    if (device_does_viewing() != 0) {
        std::int32_t state = 0;
        view_slot_for_member(entity, &slot, &state);
    } else {
        view_slot_allocate(&slot);
    }
    if (slot == 0) return;
    view_slot_shown_set(slot, 1);
    view_slot_init(&slot, entity, viewport);
    ++opened_count;
}
std::int32_t view_slots_opened_count() {
    return opened_count;
}
void view_slots_opened_clear() {
    opened_count = 0;
}
