// View slots given to member views (view_slots.h): the slot of a member, its release, the sheet a
// layout is shown on, and the set-up of a slot from a member view or from its layout's sheet. A
// member view keeps its frame, translation (origin), window and scale as its first view
// attributes, its fourth row beside them and two optional row pairs. The sheet mapping and the
// layout's scales answer from pending_display.cpp until the view windows and layout frames are
// built.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/later_services.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"

namespace {

// Status of a member window mapped into the sheet that leaves the slot's viewport alone without
// device viewing (the window lies outside the sheet).
constexpr std::int32_t CLIP_OUTSIDE = 2;
// The full-matrix flag of a plain view.
constexpr std::int32_t VIEW_PLAIN = 0;
// Room for the widest of the view attributes read here.
constexpr int VIEW_VALUES_ROOM = 16;

struct SheetState {
    std::int32_t slot = 0;                        // the slot a layout is shown on, 0 for none
    double window[4] = {};                        // the sheet window
    double scale = 0.0;                           // the sheet slot's view scale mapping it
    std::int32_t clip[VIEW_SLOT_COUNT + 1] = {};  // clip status per member slot
};
constinit SheetState sheet;

bool member_slot_valid(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}
// A value of the view the member was stored from; zeros when it was never stored.
void member_stored_view_get(entity_tag member, attribute_key key, std::int32_t count, double* out) {
    std::fill(out, out + count, 0.0);
    if (member == 0 || attr_value_count(&member, &key) == 0) return;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&member, &key, &row, &position, &count, out);
}

}  // namespace

void view_slot_for_member(const entity_tag* member, std::int32_t* slot_out,
                          std::int32_t* state_out) {
    *slot_out = view_slot_by_window(*member);
    if (*slot_out != 0) {
        *state_out = view_slot_state_get(*slot_out);
        return;
    }
    view_slot_allocate(slot_out);
    *state_out = view_slot_state_get(*slot_out);
}

void view_slot_release_binding(const entity_tag* entity, const std::int32_t* flag) {
    std::int32_t slot = 0;
    view_slot_by_binding(entity, &slot);
    if (slot == 0) return;
    const std::int32_t on = *flag != 0 ? 1 : 0;
    layout_slot_window_switch(&slot, &on);
}

void view_sheet_window_set(const std::int32_t* slot, const double window[4]) {
    if (!member_slot_valid(*slot)) return;
    sheet.slot = *slot;
    std::copy(window, window + 4, sheet.window);
    view_get_scale(slot, &sheet.scale);
}
void view_sheet_window_get(std::int32_t* slot_out, double window_out[4], double* scale_out) {
    *slot_out = sheet.slot;
    std::copy(sheet.window, sheet.window + 4, window_out);
    *scale_out = sheet.scale;
}
void view_sheet_clear() {
    sheet.slot = 0;
    std::fill(sheet.window, sheet.window + 4, 0.0);
    sheet.scale = 0.0;
}
std::int32_t view_slot_clip_status(std::int32_t slot) {
    return member_slot_valid(slot) ? sheet.clip[slot] : 0;
}

void view_slot_fit(const std::int32_t* slot) {
    if (!member_slot_valid(*slot) || view_binding_word_get(*slot) == 0) return;
    double viewport[4];
    view_get_viewport(slot, viewport);
    const entity_tag member = view_slot_bound_entity(*slot);
    const entity_tag layout = view_slot_bound_layout(*slot);
    double sheet_window[4];
    member_stored_view_get(member, access_keys::VIEW_STORED_WINDOW, 4, sheet_window);
    const double window_scale = window_scale_from_layout(layout, sheet_window);
    double scale = 0.0, half[2], offset[2];
    view_scale_from_layout(layout, sheet_window, &scale, half, offset);
    view_set_scale(slot, &scale);
    const double window[4] = {-half[0], half[0], -half[1], half[1]};
    view_set_window(slot, window);
    const double factor = display_pipeline_state().length_factor;
    const double translation[3] = {window_scale * offset[0] * factor,
                                   window_scale * offset[1] * factor, 0.0};
    view_set_translation(slot, translation);
    view_window_to_viewport(slot);
    view_sheet_window_set(slot, window);
}

void view_slot_from_member(entity_tag member, std::int32_t slot, const double sheet_viewport[4],
                           double scale) {
    if (!member_slot_valid(slot)) return;
    // A member without a frame of its own looks along the model's axes.
    double values[VIEW_VALUES_ROOM] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const attribute_key frame_key = access_keys::FRAME;
    if (attr_value_count(&member, &frame_key) != 0) entity_frame_reals_get(&member, values);
    view_set_rotation(&slot, values);
    member_stored_view_get(member, access_keys::VIEW_STORED_TRANSLATION, 3, values);
    view_set_translation(&slot, values);
    view_set_scale(&slot, &scale);
    view_matrix_w_reset(&slot);
    const double no_row4[3] = {};
    view_set_row4(&slot, no_row4);
    const std::int32_t plain = VIEW_PLAIN;
    view_set_full_matrix_flag(&slot, &plain);
    view_set_window(&slot, sheet_viewport);
    std::int32_t present = 0;
    double pair[VIEW_VALUES_ROOM] = {};
    entity_real_rows_get_opt_a(&member, pair, &present);
    if (present != 0) view_set_mode_param_a(&slot, pair);
    entity_real_rows_get_opt_b(&member, pair, &present);
    if (present != 0) view_set_mode_param_b(&slot, pair);
    view_clear_attr_block(&slot);
    // A member that keeps no display word of its own gives the slot the attributes it reads as.
    const attribute_key display_key = attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD);
    if (attr_value_count(&member, &display_key) == 0) {
        std::int32_t status = 0, a = 0, b = 0, level = 0;
        display_attrs_get_ref(&member, &status, &a, &b, &level);
        view_display_attrs_set(&slot, &a, &b, &level, &status);
    }
    sheet.clip[slot] = 0;
    if (view_slot_in_layout(slot) != 0 && member_slot_valid(sheet.slot)) {
        double sheet_scale = 0.0;
        view_get_scale(&sheet.slot, &sheet_scale);
        const double placed = sheet_scale * scale;
        view_set_scale(&slot, &placed);
        double member_window[4], mapped[4];
        member_stored_view_get(member, access_keys::VIEW_STORED_WINDOW, 4, member_window);
        sheet.clip[slot] = window_map_clipped(member_window, sheet.window, mapped);
        if (sheet.clip[slot] != CLIP_OUTSIDE || device_does_viewing() != 0)
            view_set_viewport(&slot, mapped);
        view_slot_table_changed(slot);
    }
    view_window_to_viewport(&slot);
}
