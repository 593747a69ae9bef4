// Coordinate triads drawn for picking (triads.h) and the class-45 handler that draws a coordinate
// system as one.
#include "graphics/pick/triads.h"

#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/screen_texts.h"

namespace {
// The label record a coordinate system's triad hands to the device: none of its own, only the
// separator and the letter.
constexpr std::int32_t TRIAD_RECORD_NONE = 0;
// Zero keeps the letters level however the frame is turned.
constexpr double TRIAD_TEXT_ANGLE = 0.0;
}  // namespace

void triad_label_size(const double* size, double* out) {
    (void)length_div_view_scale(size, out);
}

// The axis length is given in view units and divided by the view scale, so the triad keeps its
// displayed size when the view is scaled.
void triad_label_layout(const double origin[3], const double frame[9], double ends_out[9],
                        double labels_out[9], double* label_size_out, const double* axis_length) {
    double length = 0.0;
    (void)length_div_view_scale(axis_length, &length);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) {
            // Row axis of the frame is the direction. It is not normalised here, so a row that is
            // not of unit length stretches its axis.
            const double end = origin[k] + length * frame[3 * axis + k];
            ends_out[3 * axis + k] = end;
            // The two weights add up to 1, so the label moves with the origin. With origin 1 and
            // end 21 it stands at 1.15 * 21 - 0.15 * 1 = 24, which is 1.15 axis lengths out.
            labels_out[3 * axis + k] = TRIAD_LABEL_OUT * end + TRIAD_LABEL_IN * origin[k];
        }
    triad_label_size(&TRIAD_LABEL_SIZE, label_size_out);
}

void triad_label_layout_ref(const double origin[3], const double frame[9], double ends_out[9],
                            double labels_out[9], double* label_size_out) {
    triad_label_layout(origin, frame, ends_out, labels_out, label_size_out, &TRIAD_AXIS_LENGTH);
}

void triad_label_test(const double labels[9], const double* label_size, const char letters[3],
                      std::int32_t* hit_out) {
    *hit_out = 0;
    // No label is tested in this case; the hit is simply reported.
    if (device_does_viewing() != 0) {
        *hit_out = 1;
        return;
    }
    // one is the length of each string, needed because the letters are single characters of an
    // array without a terminator.
    const std::int32_t one = 1, no = 0;
    for (int axis = 0; axis < 3; ++axis) {
        std::int32_t hit = 0;
        double window[3];
        pick_test_text(labels + 3 * axis, label_size, &TRIAD_TEXT_ANGLE, &one, letters + axis, &no,
                       &no, &hit, window);
        // The loop goes on after a hit, so all three labels are passed to the text test.
        if (hit != 0) *hit_out = 1;
    }
}

void pick_test_triad_labels(const double labels[9], const double* label_size,
                            std::int32_t* hit_out) {
    triad_label_test(labels, label_size, TRIAD_LETTERS, hit_out);
}

void pick_test_triad(const double origin[3], const double frame[9], const double* axis_length,
                     double axes_out[9], double point_out[3], std::int32_t* hit_out) {
    *hit_out = 0;
    // Returns with only hit_out written; axes_out and point_out keep what the caller had in them.
    if (device_does_viewing() != 0) return;
    double ends[9], labels[9], label_size = 0.0;
    triad_label_layout(origin, frame, ends, labels, &label_size, axis_length);
    std::copy(frame, frame + 9, axes_out);
    std::int32_t inside = 0;
    (void)display_project_point(origin, point_out, &inside);
    *hit_out = inside;
    // The origin alone decides, so an axis that would cross the window from an origin outside it
    // is not drawn.
    if (inside == 0) return;
    const std::int32_t one = 1, no = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double segment[6] = {origin[0],      origin[1],          origin[2],
                                   ends[3 * axis], ends[3 * axis + 1], ends[3 * axis + 2]};
        double window[6];
        std::int32_t visible = 0;
        (void)polyline_begin();
        (void)pick_test_segment(segment, window, &visible);
        (void)polyline_end();
        // An axis that does not show gets no letter either.
        if (visible == 0) continue;
        // The letter's result is taken into locals and dropped, which keeps the hit a matter of
        // the origin.
        std::int32_t letter_hit = 0;
        double letter_point[3];
        pick_test_text(labels + 3 * axis, &label_size, &TRIAD_TEXT_ANGLE, &one,
                       TRIAD_LETTERS + axis, &no, &no, &letter_hit, letter_point);
        // Puts the triad's style back after the letter if another one is requested by then, so the
        // next axis is drawn in it. The first axis uses the style set before the call.
        if (pen_state_get().requested_style != 1) pen_set_line_style(&TRIAD_LINE_STYLE);
    }
}

// Points go out in model coordinates, without projection or a window test, which are left to the
// device.
void triad_device_draw(const double origin[3], const double frame[9], const double* axis_length,
                       const char* record, std::int32_t record_length, double point_out[3],
                       std::int32_t* hit_out) {
    *hit_out = 0;
    if (device_does_viewing() == 0) return;
    double ends[9], labels[9], label_size = 0.0;
    triad_label_layout(origin, frame, ends, labels, &label_size, axis_length);
    device_polyline_begin();
    for (int axis = 0; axis < 3; ++axis) {
        // The first stroke follows from the begin, so three axes need only two stroke starts;
        // without them the axes would run on as one line.
        if (axis > 0) device_stroke_start();
        device_send_point(origin);
        device_send_point(ends + 3 * axis);
    }
    device_polyline_end();
    // Each label: the record (at most TRIAD_RECORD_MAX characters), the separator, the letter.
    char label[TRIAD_RECORD_MAX + 2];
    // The clamp keeps the label within its 12 characters: a record of 4 gives a length of 6, as in
    // AXES-X, and a negative length counts as 0.
    const std::int32_t kept = std::clamp(record_length, 0, TRIAD_RECORD_MAX);
    // With kept at 0 the range is empty, so a null record is allowed.
    std::copy(record, record + kept, label);
    const std::int32_t length = kept + 2;
    const double no_slant = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        // Only the two characters after the record are rewritten for each axis. The label has no
        // terminator, so its length goes along with it.
        label[kept] = TRIAD_SEPARATOR;
        label[kept + 1] = TRIAD_LETTERS[axis];
        text_device_draw(labels + 3 * axis, &label_size, &TRIAD_TEXT_ANGLE, &length, label,
                         &no_slant);
    }
    // This is the model position of the origin, whereas pick_test_triad gives its window position.
    std::copy(origin, origin + 3, point_out);
    *hit_out = 1;
}

std::int32_t pick_class_45(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    double origin[3] = {}, frame[9] = {};
    entity_position_get(tag, origin);
    entity_orientation_matrix_get_ref(tag, frame);
    // Set before either path, because neither drawing function sets the style ahead of its first
    // axis.
    pen_set_line_style(&TRIAD_LINE_STYLE);
    // Each drawing function returns without drawing for the other kind of device, so the choice
    // has to be made here.
    if (device_does_viewing() != 0) {
        // Without a record, the labels are just the separator and the letter, such as -X.
        triad_device_draw(origin, frame, &TRIAD_AXIS_LENGTH, nullptr, TRIAD_RECORD_NONE, point,
                          hit);
        return 0;
    }
    // Receives the frame's rows, which pick_test_triad hands back; the handler reports only the
    // point and the hit.
    double axes[9];
    pick_test_triad(origin, frame, &TRIAD_AXIS_LENGTH, axes, point, hit);
    return 0;
}
