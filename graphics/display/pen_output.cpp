// Arc and line output with pen records: single lines and circular arcs that carry a pen of their
// own (colour, line style, width), applied just for the primitive and withdrawn after it. They
// share the transform, clipping, chords and dashes of display_move_to, display_line_to and
// arc_draw (viewing.cpp) and add the pen record, two device shortcuts and, for an arc whose radius
// is within the length tolerance, a point at its centre. The device attribute and primitive
// routines that receive pen records are the host's empty hooks (runtime/hooks.h); what they
// answer is kept in last_device_status.
#include <cmath>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/display/viewing_inner.h"
#include "graphics/pick/pick.h"
#include "kernel_if/kernel_if.h"
#include "runtime/hooks.h"
#include "services/gdevice/gdevice.h"

namespace {
constexpr double PEN_FULL_TURN = 6.283185307179586;
// An arc sweeping more than a full turn is drawn as a full turn.
constexpr double PEN_SWEEP_LIMIT = PEN_FULL_TURN;
constexpr std::int32_t PEN_FULL_TURN_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// The full angle from which a mirrored arc's angles are taken.
constexpr double MIRROR_FULL_ANGLE = PEN_FULL_TURN;
// Below these the 3x3 part of the viewing transform couples no depth into the screen plane and
// does not keep the sense of the third axis (a mirrored placement).
constexpr double DEPTH_COUPLING_THRESHOLD = 1.0e-9;
constexpr double MIRROR_THRESHOLD = 1.0e-9;
// Values of a float record smaller than this are written as 0.
constexpr double RECORD_ZERO = 1.0e-12;
// More chords than this add nothing visible; the count is bounded before it becomes an int32.
constexpr double PEN_CHORD_LIMIT = 65536.0;
constexpr std::int32_t PEN_SOLID = 1;
constexpr std::int32_t PRIMITIVE_CODE_LINE = 0;
constexpr std::int32_t PRIMITIVE_CODE_ARC = 3;
// The mode the device is asked for before a pen records words are sent one by one.
constexpr std::int32_t DEVICE_MODE_PEN_WORDS = 3;
constexpr std::int32_t NO_VIEWING_SESSION = 4;
// Chords of a full turn of an arc of radius 1 at view scale 1, as arc_draw counts them.
constexpr double CHORDS_PER_TURN = 1.5 * PEN_FULL_TURN;

struct PenOutputState {
    std::int32_t last_device_status = 0;  // what the last pen-record call to the device answered
    double chords_per_turn = 0.0;         // set by the view set-up; 0: CHORDS_PER_TURN
};
constinit PenOutputState pen_output;

// The record a device receives for a line: the kind 2 and the six values as floats.
struct LineRecord {
    std::int32_t kind;
    float values[6];
};
// The record of an arc: centre, two axes, radius and the two angles, as floats.
struct ArcRecord {
    float values[12];
};
// The host's device routines that take pen records and primitives: its empty hooks, each
// answering 357.
std::int32_t device_mode_hook(const std::int32_t* kind, const std::int32_t* display_switch,
                              const std::int32_t* none) {
    return device_handle_stub_b(kind, display_switch, none);
}
std::int32_t pen_primitive_hook(const pen_record* pen, const std::int32_t* code,
                                const void* primitive) {
    return device_handle_stub_c(pen, code, primitive);
}
std::int32_t pen_primitive_attr_hook(const pen_record* pen, const std::int32_t* code,
                                     const void* primitive) {
    return device_handle_stub_d(pen, code, primitive);
}
// The device's attribute block restored after a primitive: the host's empty routine.
void device_attributes_restore() {
    noop_hook_h();
}

float record_value(double value) {
    return std::fabs(value) < RECORD_ZERO ? 0.0f : static_cast<float>(value);
}

// A primitive record with its pen to the host's hook: the attribute hook when the attribute flag
// is set. What it answers is kept.
std::int32_t pen_primitive_send(std::int32_t attribute_flag, const pen_record& pen,
                                std::int32_t code, const void* record) {
    pen_output.last_device_status = attribute_flag != 0
                                        ? pen_primitive_attr_hook(&pen, &code, record)
                                        : pen_primitive_hook(&pen, &code, record);
    return pen_output.last_device_status;
}

std::int32_t current_style() {
    return pen_state_get().current_style;
}

// trunc(|sqrt(r) x sweep / full turn x density|), bounded in double first; at least 3 for a full
// circle and 2 for any arc.
std::int32_t pen_chord_count(double radius, double sweep, bool full) {
    const double per_turn = pen_output.chords_per_turn > 0.0
                                ? pen_output.chords_per_turn
                                : CHORDS_PER_TURN * viewing_state_get().view_scale;
    double chords = 0.0;
    if (radius >= 0.0) chords = std::fabs(std::sqrt(radius) * sweep / PEN_FULL_TURN * per_turn);
    if (!(chords < PEN_CHORD_LIMIT)) chords = PEN_CHORD_LIMIT;
    std::int32_t n = static_cast<std::int32_t>(chords);
    if (full && n < 3) n = 3;
    return n < 2 ? 2 : n;
}

// The device draws the arc when it draws arcs, the style is solid and the transform keeps the
// screen plane; answers whether it took it, with the current point at its end.
bool device_arc_take(const double arc[6], std::int32_t chords, std::int32_t attribute_flag,
                     std::int32_t device_flag, const pen_record& pen, double end_out[3]) {
    if (device_arcs_supported() == 0 || current_style() != PEN_SOLID) return false;
    const display_matrix matrix = display_matrix_get();
    const double* m = matrix.m;
    if (!(std::fabs(m[2]) < DEPTH_COUPLING_THRESHOLD && std::fabs(m[5]) < DEPTH_COUPLING_THRESHOLD))
        return false;
    const double centre[3] = {arc[2], arc[3], arc[4]};
    double projected[3], radius = 0.0;
    if (arc_window_fit(centre, &arc[5], projected, &radius) == 0) return false;
    double turn = 0.0;
    angle_of_vector_2d(&m[3], &m[4], &turn);
    double a0 = arc[0] + turn, a1 = arc[1] + turn;
    if (!(m[8] > MIRROR_THRESHOLD)) {
        // Mirrored: the arc keeps its sweep and runs from the image of a1 to the image of a0.
        a0 = MIRROR_FULL_ANGLE - arc[1] - turn;
        a1 = MIRROR_FULL_ANGLE - arc[0] - turn;
    }
    if (attribute_flag == 0 && device_flag != 1) {
        device_arc(projected, &radius, &a0, &a1, &chords);
    } else {
        const double values[12] = {
            projected[0], projected[1], projected[2], 1, 0, 0, 0, 1, 0, radius, a0, a1};
        ArcRecord record;
        for (int k = 0; k < 12; ++k) record.values[k] = record_value(values[k]);
        (void)pen_primitive_send(attribute_flag, pen, PRIMITIVE_CODE_ARC, &record);
    }
    const double end[3] = {projected[0] + radius * std::cos(a1),
                           projected[1] + radius * std::sin(a1), projected[2]};
    viewing_current_point_set(end);
    for (int k = 0; k < 3; ++k) end_out[k] = end[k];
    return true;
}

// The pen records applied around a primitive drawn in software, and its polyline opened; then
// closed, and the attribute records withdrawn.
void pen_software_begin(const pen_record& pen, std::int32_t attribute_flag,
                        std::int32_t device_flag) {
    pen_record_attributes_apply(pen, attribute_flag);
    pen_record_device_apply(pen, device_flag);
    polyline_begin();
}
void pen_software_end(std::int32_t attribute_flag) {
    polyline_end();
    pen_record_attributes_restore(attribute_flag);
}

// The dash walk of a curve drawn with the current style: its pattern prepared for the length.
void pen_dash_start(dash_walk* walk, double length, std::int32_t closed) {
    dash_pattern_prepare(&length, &closed);
    dash_walk_start(&walk->element, &walk->remaining, &walk->symbol);
}
}  // namespace

std::int32_t last_device_status_get() {
    return pen_output.last_device_status;
}
void last_device_status_set(std::int32_t status) {
    pen_output.last_device_status = status;
}
void arc_chords_per_turn_set(double chords) {
    pen_output.chords_per_turn = chords;
}

std::int32_t pen_triple_get(std::int32_t* colour, std::int32_t* style, std::int32_t* width) {
    const pen_state& pen = pen_state_get();
    *colour = pen.sent_colour;
    *style = pen.sent_style;
    *width = pen.sent_width;
    return 0;
}

void pen_record_attributes_apply(const pen_record& pen, std::int32_t attribute_flag) {
    if (attribute_flag != 1) return;
    std::int32_t slot = 0;
    view_get_current(&slot);
    const std::int32_t display_switch = display_switch_get(), none = 0;
    device_open_query_ref(&slot, &pen.colour, &none, &pen.line_style, &pen.line_width,
                          &display_switch, &none, &pen_output.last_device_status);
}

void pen_record_attributes_restore(std::int32_t attribute_flag) {
    if (attribute_flag == 1 && get_session_mode() != NO_VIEWING_SESSION)
        device_attributes_restore();
}

void pen_record_device_apply(const pen_record& pen, std::int32_t device_flag) {
    if (device_flag != 1) return;
    const std::int32_t mode = DEVICE_MODE_PEN_WORDS, display_switch = display_switch_get(),
                       none = 0;
    pen_output.last_device_status = device_mode_hook(&mode, &display_switch, &none);
    if ((pen.flags & PEN_RECORD_COLOUR_VALID) != 0) device_colour_set(&pen.colour);
    if ((pen.flags & PEN_RECORD_STYLE_VALID) != 0) noop_hook_f(&pen.line_style);
    if ((pen.flags & PEN_RECORD_WIDTH_VALID) != 0) noop_hook_w(&pen.line_width);
}

void arc_point_output(const double centre[3], const pen_record& pen, std::int32_t attribute_flag,
                      std::int32_t device_flag, double point_out[3], std::int32_t* visible) {
    pen_record_attributes_apply(pen, attribute_flag);
    pen_record_device_apply(pen, device_flag);
    double point[3];
    const std::int32_t dot = PICK_POINT_DOT;
    pick_test_point(&dot, centre, point, visible);
    pen_record_attributes_restore(attribute_flag);
    if (*visible != 0)
        for (int k = 0; k < 3; ++k) point_out[k] = point[k];
}

void arc_centre_point_output(const double arc[6], double point_out[3], std::int32_t* visible) {
    const pen_record none = {};
    arc_point_output(arc + 2, none, 0, 0, point_out, visible);
}

std::int32_t arc_draw_with_pens(const double arc[6], double end_out[3], std::int32_t* drawn,
                                std::int32_t attribute_flag, std::int32_t device_flag,
                                const pen_record& pen) {
    const double a0 = arc[0], a1 = arc[1], r = arc[5];
    const double centre[3] = {arc[2], arc[3], arc[4]};
    for (int k = 0; k < 3; ++k) end_out[k] = 0.0;
    *drawn = 0;
    if (device_arcs_supported() != 0 && current_style() == PEN_SOLID && device_is_open() == 0) {
        pen_record_attributes_apply(pen, attribute_flag);
        viewing_arc_emit(arc, display_matrix_get());
        pen_record_attributes_restore(attribute_flag);
        end_out[0] = r * std::cos(a1) + centre[0];
        end_out[1] = r * std::sin(a1) + centre[1];
        end_out[2] = centre[2];
        *drawn = 1;
        return 0;
    }
    if (r <= tolerance_length_get()) {
        arc_point_output(centre, pen, attribute_flag, device_flag, end_out, drawn);
        return 0;
    }
    double sweep = a1 - a0;
    if (std::fabs(sweep) > PEN_SWEEP_LIMIT) sweep = PEN_FULL_TURN;
    std::int32_t full = 0;
    const std::int32_t kind = PEN_FULL_TURN_TOLERANCE_KIND;
    within_tolerance(&sweep, &PEN_FULL_TURN, &kind, &full);
    const std::int32_t chords = pen_chord_count(r, sweep, full != 0);
    if (device_arc_take(arc, chords, attribute_flag, device_flag, pen, end_out)) {
        *drawn = 1;
        return 0;
    }

    // Software chords, the sine and cosine advanced by a fixed rotation.
    note_chord_approximation();
    const double step = sweep / chords;
    const double step_cos = std::cos(step), step_sin = std::sin(step);
    double cos_a = std::cos(a0), sin_a = std::sin(a0);
    std::int32_t changed = 0;
    pen_style_check(&changed);
    pen_software_begin(pen, attribute_flag, device_flag);
    const bool solid = current_style() == PEN_SOLID;
    dash_walk walk;
    if (!solid) {
        double length = 0.0;
        dash_arc_length(&chords, centre, &r, &sin_a, &cos_a, &step_sin, &step_cos, &length);
        pen_dash_start(&walk, length, full + 1);
    }
    const double point[3] = {r * cos_a + centre[0], r * sin_a + centre[1], centre[2]};
    double window[3];
    std::int32_t visible = 0;
    display_move_to(point, window, &visible);
    arc_chords_send(centre, r, cos_a, sin_a, step_cos, step_sin, chords, solid ? nullptr : &walk,
                    window, end_out, [drawn] { *drawn = 1; });
    pen_software_end(attribute_flag);
    pen_style_reset(&changed);
    return 0;
}

std::int32_t line_draw_with_pens(const double segment[6], const double device_segment[6],
                                 std::int32_t attribute_flag, std::int32_t device_flag,
                                 const pen_record& pen) {
    if (current_style() == PEN_SOLID && display_matrix_depth() < 1) {
        LineRecord record = {GDEV_CURVE_RECORD_LINE, {}};
        if (attribute_flag != 1 && device_flag != 1) {
            for (int k = 0; k < 6; ++k) record.values[k] = static_cast<float>(device_segment[k]);
            const std::int32_t value = 0;
            device_curve_put(&record, &value);
            return 0;
        }
        for (int k = 0; k < 6; ++k) record.values[k] = record_value(device_segment[k]);
        return pen_primitive_send(attribute_flag, pen, PRIMITIVE_CODE_LINE, &record);
    }
    pen_software_begin(pen, attribute_flag, device_flag);
    const bool solid = current_style() == PEN_SOLID;
    dash_walk walk;
    if (!solid) {
        double length = 0.0;
        segment_displayed_length(segment, segment + 3, &length);
        pen_dash_start(&walk, length, 1);
    }
    double window[3], start[3], end[3];
    std::int32_t visible = 0, drawn = 0;
    display_move_to(segment, window, &visible);
    if (solid)
        display_line_to(segment + 3, start, &visible, end, &drawn);
    else
        dash_line_to(segment, segment + 3, window, &visible, &walk.element, &walk.remaining, end,
                     &drawn, &walk.symbol, walk.running);
    pen_software_end(attribute_flag);
    return 0;
}

void device_pen_set(std::int32_t colour, std::int32_t style, std::int32_t width) {
    if (colour >= 0) device_colour_set(&colour);
    pen_cache_set(colour, style, width);
}
