// View slots given to member views (view_slots.h): the slot of a member, its release, the sheet a
// layout is shown on, and the set-up of a slot from a member view or from its layout's sheet. A
// member view keeps the view it was stored from (graphics/text_views/view_slot_init.h); a slot
// bound to a view entity takes its scales from the layout frame (view_scales.h).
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
#include "graphics/text_views/view_slot_init.h"
#include "kernel_if/kernel_if.h"

namespace {

// Status of a member window mapped into the sheet that leaves the slot's viewport alone without
// device viewing (the window lies outside the sheet).
constexpr std::int32_t CLIP_OUTSIDE = 2;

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

// A member window clipped by the sheet keeps showing its part of the view where it was: the
// translation moves by the offset, in window units, of the mapped window's centre from the
// centre of the member window (nothing when the window was not clipped).
void translation_follow_mapped(std::int32_t slot, const double member_window[4],
                               const double mapped[4]) {
    double window[4], translation[3];
    view_get_window(&slot, window);
    view_get_translation(&slot, translation);
    for (int axis = 0; axis < 2; ++axis) {
        const int low = 2 * axis, high = low + 1;
        const double member_width = member_window[high] - member_window[low];
        if (member_width == 0.0) continue;  // a window without width maps nothing
        const double shift =
            0.5 * (mapped[low] + mapped[high] - member_window[low] - member_window[high]);
        translation[axis] -= shift * (window[high] - window[low]) / member_width;
    }
    view_set_translation(&slot, translation);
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
    double sheet_window[4];
    member_stored_view_get(member, access_keys::VIEW_STORED_WINDOW, 4, sheet_window);
    // The slot's scale is the larger of its viewport's scales against the layout frame; the window
    // scale fits the sheet window into the frame at those scales.
    const double reference = 1.0;
    double scales[2] = {}, scale = 0.0;
    view_scale_from_layout(slot, &reference, &scales[0], &scales[1], &scale);
    double window_scale = 0.0;
    window_scale_from_layout(slot, sheet_window, scales, &window_scale);
    view_set_scale(slot, &scale);
    // The window is the sheet window's extent centred on 0; the sheet keeps no offsets of its own.
    const double half[2] = {0.5 * (sheet_window[1] - sheet_window[0]),
                            0.5 * (sheet_window[3] - sheet_window[2])};
    const double offset[2] = {0.0, 0.0};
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
    // Orientation, translation, fourth row, options, mode words, attribute block and depth
    // limits as the member keeps them; its scale is the caller's and its window the sheet's.
    view_slot_values_from_entity(slot, member);
    view_set_scale(&slot, &scale);
    view_matrix_w_reset(&slot);
    view_set_window(&slot, sheet_viewport);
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
        window_map_clipped(sheet.window, member_window, member_window, &sheet.clip[slot], mapped);
        if (sheet.clip[slot] != CLIP_OUTSIDE || device_does_viewing() != 0) {
            translation_follow_mapped(slot, member_window, mapped);
            view_set_viewport(&slot, mapped);
        }
        view_slot_table_changed(slot);
    }
    view_window_to_viewport(&slot);
}
