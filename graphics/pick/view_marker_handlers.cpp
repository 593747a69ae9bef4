// The view markers (class 52), which call back the display side or draw the triad of its marker
// entity, and the anchored box (class 46), a screen-sized cube about an anchor point.
#include <algorithm>

#include "access/access.h"
#include "app/application_records.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_entity_slots.h"
#include "graphics/display/view_markers.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/triads.h"
#include "graphics/text_views/text_views.h"

namespace {

// The line style of markers and boxes.
constexpr std::int32_t MARKER_LINE_STYLE = 1;
// The size of an anchored box, in view units.
constexpr double MARKER_BOX_SIZE = 4.0;
// The bit of the second pick option word that shows the view marker of subtype 2.
constexpr std::int32_t MARKER_OPTION_BIT = 1 << 2;
// The display side's modes in which only the current slot's triad is drawn.
constexpr std::int32_t MARKER_MODE_A = 8, MARKER_MODE_B = 12;
// The label record the display side's triad hands to the device: none of its own.
constexpr std::int32_t MARKER_RECORD_NONE = 0;

// The outline of an anchored box: corner 8, the anchor and corner 1; corners 2 to 4; corners 5
// to 7. With a device that views, as device strokes; otherwise as one polyline of three strokes.
void pick_box_outline_draw(const double anchor[3], const double corners[24]) {
    const double* strokes[3][3] = {{corners + 21, anchor, corners},
                                   {corners + 3, corners + 6, corners + 9},
                                   {corners + 12, corners + 15, corners + 18}};
    if (device_does_viewing() != 0) {
        device_polyline_begin();
        for (int s = 0; s < 3; ++s) {
            if (s > 0) device_stroke_start();
            for (const double* p : strokes[s]) device_send_point(p);
        }
        device_polyline_end();
        return;
    }
    (void)polyline_begin();
    for (const auto& stroke : strokes) {
        double window[3], start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        (void)display_move_to(stroke[0], window, &visible);
        for (int k = 1; k < 3; ++k) (void)display_line_to(stroke[k], start, &visible, end, &drawn);
    }
    (void)polyline_end();
}

void pick_triad_test(const double origin[3], const double frame[9], double point[3],
                     std::int32_t* hit) {
    double axes[9];
    pick_test_triad(origin, frame, &TRIAD_AXIS_LENGTH, axes, point, hit);
}

void pick_triad_device(const double origin[3], const double frame[9], double point[3],
                       std::int32_t* hit) {
    triad_device_draw(origin, frame, &TRIAD_AXIS_LENGTH, nullptr, MARKER_RECORD_NONE, point, hit);
}

// The triad of the display side's marker entity: with labels (first switch) or plain (second).
void pick_view_triad(double point[3], std::int32_t* hit) {
    *hit = 0;
    const view_marker_state& markers = view_marker_state_get();
    double origin[3] = {}, frame[9] = {};
    entity_position_get(&markers.marker_entity, origin);
    entity_orientation_matrix_get_ref(&markers.marker_entity, frame);
    const bool viewing = device_does_viewing() != 0;
    if (markers.triad_switches[0] != 0) {
        if (viewing) {
            pick_triad_device(origin, frame, point, hit);
            *hit = 1;
            return;
        }
        std::int32_t inside = 0;
        (void)display_project_point(origin, point, &inside);
        if (inside == 0) return;
        double ends[9], labels[9], size = 0.0;
        triad_label_layout_ref(origin, frame, ends, labels, &size);
        pick_test_triad_labels(labels, &size, hit);
        return;
    }
    if (markers.triad_switches[1] != 1) return;
    if (viewing) {
        pick_triad_device(origin, frame, point, hit);
        *hit = 1;
        return;
    }
    pick_triad_test(origin, frame, point, hit);
    if (*hit == 0) return;
    double ends[9], labels[9], size = 0.0;
    triad_label_layout_ref(origin, frame, ends, labels, &size);
    std::int32_t labels_hit = 0;
    pick_test_triad_labels(labels, &size, &labels_hit);
}

}  // namespace

std::int32_t pick_class_46(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    double frame[9], anchor[3];
    application_frame_get(tag, frame, anchor);
    (void)display_project_point(anchor, point, hit);
    if (*hit == 0) return 0;
    double size = 0.0, corners[24], window[3];
    view_scaled_length(&MARKER_BOX_SIZE, &size);
    box_corners_build(anchor, frame, &size, corners);
    (void)display_project_point(corners + 6, window, hit);
    (void)display_project_point(corners + 15, window, hit);
    pen_set_line_style(&MARKER_LINE_STYLE);
    pick_box_outline_draw(anchor, corners);
    return 0;
}

std::int32_t pick_class_52(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    std::fill(point, point + 3, 0.0);
    *hit = 0;
    *status = PICK_STATUS_NONE;
    std::int32_t slot = 0, current = 0;
    view_get_current(&slot);
    current_view_get(&current);
    const view_marker_state& markers = view_marker_state_get();
    const bool writing = get_writer_state() != 0;
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    switch (subtype) {
        case 1:
            if (markers.marker_switch != 1 || writing) return 0;
            if (current == slot && (view_shown_get(slot) == 0 || markers.display_switch == 1)) {
                view_callback_b_call(current);
                *hit = 1;
            }
            return 0;
        case 2: {
            entity_tag active = 0;
            active_view_object_get(&active);
            const bool wanted =
                (device_options_get().second_word & MARKER_OPTION_BIT) != 0 || active != 0;
            if (wanted && !writing && device_does_viewing() == 0) {
                view_callback_a_call(current);
                *hit = 1;
            }
            return 0;
        }
        case 3: {
            pen_set_line_style(&MARKER_LINE_STYLE);
            if (writing) return 0;
            const bool any_mode =
                markers.mode_word != MARKER_MODE_A && markers.mode_word != MARKER_MODE_B;
            if (any_mode || view_slot_of_entity(tag) == slot) {
                double unused[3];
                pick_view_triad(unused, hit);
            }
            return 0;
        }
        default:
            return 0;
    }
}
