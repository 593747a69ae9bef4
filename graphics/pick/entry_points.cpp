// The guarded entry points of picking (entry_points.h).
#include "graphics/pick/entry_points.h"

#include "access/accessors.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/entity_list_draw.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"

namespace {

// Called inside the guarded bodies, so a refused view takes the same cleanup path as an error in
// the drawing itself. With 50 slots, 0 and 51 are refused while 1 and 50 pass.
void view_accepted(std::int32_t view) {
    if (view < 1 || view > VIEW_SLOT_COUNT)
        report_error(__FILE__, __LINE__, "View %d is not a slot of the view table.", view);
}

// After an error of a drawing: no device stays open, no layout is being drawn, and the options
// are those of the device (or the defaults).
void drawing_reset() {
    device_is_open_set(0);
    layout_drawing_set(0);
    display_options_restore();
}

}  // namespace

std::int32_t view_draw_guarded(std::int32_t view, const std::int32_t* list) {
    const bool finished = guard_jump([&] {
        // Set before the view is checked, so that even a refused view leaves this activity negated
        // for the caller to read.
        display_activity_set(DISPLAY_DRAWING_VIEW);
        view_accepted(view);
        view_begin(&view, list);
        view_redraw_stub(&view, list);
        view_leave();
    });
    if (finished) return 0;
    // Negates whatever the word holds when the error arrives: 3 becomes -3. The cast is needed
    // because the minus widens the 16-bit value to int.
    display_activity_set(static_cast<std::int16_t>(-display_activity_get()));
    // Has to come before the error is raised again, as control does not come back from there.
    drawing_reset();
    error_reraise();
}
std::int32_t view_draw_guarded_ref(const std::int32_t* view, const std::int32_t* list) {
    return view_draw_guarded(*view, list);
}

std::int32_t entity_list_draw_guarded(std::int32_t view, std::int32_t list) {
    const bool finished = guard_jump([&] {
        display_activity_set(DISPLAY_DRAWING_LIST);
        view_accepted(view);
        (void)pick_entity_list_ref(&view, &list);
    });
    if (finished) {
        active_view_restore();
        return 0;
    }
    display_activity_set(static_cast<std::int16_t>(-display_activity_get()));
    // Runs on both paths, here ahead of the reset that marks the device closed.
    active_view_restore();
    drawing_reset();
    error_reraise();
}
std::int32_t entity_list_draw_guarded_ref(const std::int32_t* view, const std::int32_t* list) {
    return entity_list_draw_guarded(*view, *list);
}

// The unnamed second argument is ignored. No activity is set here, so an error negates the one
// left by an earlier call, and an open device stays open.
std::int32_t view_scale_block_set_guarded(std::int32_t view, std::int32_t, double block[6],
                                          double d1, double d2) {
    const bool finished = guard_jump([&] {
        view_accepted(view);
        double scale = 0.0;
        view_get_scale(&view, &scale);
        // Written into the caller's own array, which keeps the new value even if a later step
        // fails. With scale 4, d1 6 and d2 0.5 it is 6 / (4 * 0.5) = 3.
        block[3] = d1 / (scale * d2);
        view_set_block_b(&view, block);
        (void)view_mapping_setup(&view);
    });
    if (finished) return 0;
    display_activity_set(static_cast<std::int16_t>(-display_activity_get()));
    error_reraise();
}
std::int32_t view_scale_block_set_guarded_ref(const std::int32_t* view, const std::int32_t* word,
                                              double block[6], const double* d1, const double* d2) {
    return view_scale_block_set_guarded(*view, *word, block, *d1, *d2);
}

void view_begin(const std::int32_t* view, const std::int32_t* list) {
    // The list stands unless a window view is drawn without an open device: list 4321 with binding
    // 77 then gives 77.
    std::int32_t value = *list;
    if (device_is_open() == 0) {
        window_kind_flag_set(view_kind_is_window(view) != 0 ? 1 : 0);
        if (window_kind_flag_get() != 0) {
            view_slot_state_set(view, &WINDOW_VIEW_DRAWING);
            view_get_binding(view, &value);
        }
    }
    view_binding_current_set(value);
    view_enter(view, &value);
    (void)view_mapping_setup(view);
}

// Relies on the flag set by view_begin and on the drawn view still being the current one, since it
// takes no view itself.
void view_leave() {
    if (device_is_open() != 0) {
        display_frame_pair_restore();
        return;
    }
    if (window_kind_flag_get() == 0) return;
    std::int32_t current = 0;
    view_get_current(&current);
    view_slot_state_set(&current, &WINDOW_VIEW_DRAWN);
}

void view_redraw_stub(const std::int32_t* view, const std::int32_t* list) {
    view_redraw(view, list);
}

void active_view_restore() {
    std::int32_t slot = 0;
    entity_tag object = 0;
    active_view_slot_get(&slot);
    active_view_object_get(&object);
    // Without an active view object there are no rows to apply, and the slot is left alone.
    if (object == 0) return;
    view_rows_apply(&slot, object);
}

std::int32_t pick_entity_list_ref(const std::int32_t* view, const std::int32_t* list) {
    return pick_entity_list(view, list);
}
