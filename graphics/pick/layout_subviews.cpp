// The views placed on a drawing layout as the list walks draw them: the sheet's window and sizes,
// the mapping of a view drawn with a device open, the start and end of a sub-view (its own
// mapping, window, depth limits and capture state), the outlines of a sub-view's window and of
// the sheet, and the layout's small switches.
#include "graphics/pick/layout_subviews.h"

#include <algorithm>
#include <cmath>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_activity.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/display_records.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/layout_fit.h"
#include "graphics/display/layout_frames.h"
#include "graphics/display/projection.h"
#include "graphics/display/sheets.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/layout_mapping.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"
#include "runtime/report.h"

namespace {
// The mapping of a view drawn with a device open: the viewport's centre is the sum of its limits
// times DEVICE_CENTRE_HALF; it is placed through the second layout frame as
// ((c + DEVICE_CENTRE_SHIFT) DEVICE_CENTRE_SCALE - DEVICE_CENTRE_HALF) (origin / divisor)
// DEVICE_ORIGIN_SCALE + offset base.
constexpr double DEVICE_CENTRE_HALF = 0.5;
constexpr double DEVICE_CENTRE_SHIFT = 0.0;
constexpr double DEVICE_CENTRE_SCALE = 1.0;
constexpr double DEVICE_ORIGIN_SCALE = 1.0;
// The words of the second layout frame that place a device view: origin values, offset bases and
// the divisor (the frame's width).
constexpr std::int32_t FRAME_ORIGIN_X = 4, FRAME_ORIGIN_Y = 5;
constexpr std::int32_t FRAME_OFFSET_X = 8, FRAME_OFFSET_Y = 9;
constexpr std::int32_t FRAME_DIVISOR = 0;
// A sub-view's viewport is its window's width w and height t laid out as
// (w SUBVIEW_LOW, w SUBVIEW_HIGH, t SUBVIEW_LOW, t SUBVIEW_TOP): centred on the origin.
constexpr double SUBVIEW_LOW = -0.5, SUBVIEW_HIGH = 0.5, SUBVIEW_TOP = 0.5;
// The perspective of a sub-view: the eye distance is SUBVIEW_EYE_SCALE / |eye vector|; its 4x4
// matrix divides by 1 - (view depth) / d with d = SUBVIEW_PERSPECTIVE_K / |eye vector|, its
// translation column taken times SUBVIEW_PERSPECTIVE_K.
constexpr double SUBVIEW_EYE_SCALE = 1.0;
constexpr double SUBVIEW_PERSPECTIVE_K = 1.0;
// Dash unit of a sub-view: sqrt(view scale / (width unit SUBVIEW_DASH_DIVISOR)) SUBVIEW_DASH_FACTOR.
constexpr double SUBVIEW_DASH_DIVISOR = 1.0;
constexpr double SUBVIEW_DASH_FACTOR = 1.0;
// The display segment a sub-view is recorded under with no device open, and its pen.
constexpr std::int32_t SUBVIEW_SEGMENT_COLOUR = 7;
constexpr std::int32_t SUBVIEW_SEGMENT_STYLE = 1;
// The sheet outline's segment pen: style 2, width 2 when the view-frame option is 1 (else 0).
constexpr std::int32_t SHEET_OUTLINE_STYLE = 2;
constexpr std::int32_t SHEET_OUTLINE_WIDE = 2;
// The row value of the active layout that asks for a sub-view's outline when the device views.
constexpr std::int32_t OUTLINE_ROW_SHOWN = 2;
// The line style of a sub-view's outline and the two markers at its target.
constexpr std::int32_t OUTLINE_STYLE = 1;
constexpr std::int32_t OUTLINE_MARKER_A = PICK_POINT_CROSS;
constexpr std::int32_t OUTLINE_MARKER_B = PICK_POINT_CIRCLE;

struct layout_view_state {
    double saved_scale = 0.0;  // the view scale before the sub-view started
    bool scale_saved = false;
    double target[3] = {};        // the sub-view's target, mapped (the outline's marker point)
    double sub_window[4] = {};    // the sub-view's window in sheet coordinates, fitted
    std::int32_t fit_status = 0;  // of the last sub-view started
    std::int32_t view_frame_option = 0;
    std::int32_t layout_changed = 0;
};
constinit layout_view_state layout_views = {};

double model_unit_factor() {
    return view_mapping_settings_get().unit_factor;
}

// The sheet factor k of a layout frame entity: its lengths times k are display lengths.
double sheet_factor(const entity_tag* frame) {
    sheet_record record = {};
    entity_sheet_record_get(frame, &record);
    return record.flag == SHEET_IN_MODEL_UNITS ? model_unit_factor()
                                               : model_unit_factor() * SHEET_OWN_UNITS_FACTOR;
}

void mat_vec(const double m[9], const double v[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
}

void outline_send(const double window[4]) {
    const double corners[5][3] = {{window[0], window[2], 0.0},
                                  {window[1], window[2], 0.0},
                                  {window[1], window[3], 0.0},
                                  {window[0], window[3], 0.0},
                                  {window[0], window[2], 0.0}};
    for (const auto& corner : corners) device_send_point(corner);
}

// The device view's block from the layout frames: the centre c placed through the second frame,
// scaled by f g and the view scale; answers the view scale (without f).
double frames_block(const double centre[2], double scale, double block[6]) {
    std::int32_t box[LAYOUT_BOX_WORDS];
    double first[LAYOUT_FRAME_LENGTH], second[LAYOUT_FRAME_LENGTH];
    layout_frame_get_ref(&LAYOUT_FRAME_FIRST, box, first);
    layout_frame_get_ref(&LAYOUT_FRAME_SECOND, box, second);
    const double f = first[LAYOUT_FRAME_VALUE], g = first[LAYOUT_FRAME_SCALE];
    const double u = model_unit_factor();
    // A frame of no width places nothing by it: its divisor is taken as 1.
    const double divisor = second[FRAME_DIVISOR] == 0.0 ? 1.0 : second[FRAME_DIVISOR];  // exact
    const auto offset = [&](double c, double origin, double base) {
        return (((c + DEVICE_CENTRE_SHIFT) * DEVICE_CENTRE_SCALE - DEVICE_CENTRE_HALF) *
                    (origin / divisor) * DEVICE_ORIGIN_SCALE +
                base) *
               u * f * g;
    };
    block[0] = block[2] = f * g * scale;
    block[1] = offset(centre[0], second[FRAME_ORIGIN_X], second[FRAME_OFFSET_X]);
    block[3] = offset(centre[1], second[FRAME_ORIGIN_Y], second[FRAME_OFFSET_Y]);
    block[4] = block[5] = 0.0;
    return u * g * scale;
}

// The driver's own window is where the slot was last sent: the offsets move by the record's
// translation and by its zoom (its ratio) about the sheet's origin, at the block's scale over the
// slot's window-to-viewport scale.
void driver_window_shift(std::int32_t slot, double block[6]) {
    display_window record = {};
    display_window_copy(slot, &record);
    const double origin[3] = {0.0, 0.0, 0.0};
    double u[3];
    point_2d_unscale(origin, u);
    double block_b[6];
    view_get_block_b(&slot, block_b);
    // A slot without its mapping computed moves nothing.
    if (block_b[0] == 0.0) return;  // exact
    const double factor = block[0] / block_b[0];
    const double s = record.ratio;
    block[1] += factor * (record.translation[0] + (s - 1.0) * u[0]);
    block[3] += factor * (record.translation[1] + (s - 1.0) * u[1]);
}

// The sub-view's frame as a view entity keeps it.
struct sub_view_frame {
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double translation[3] = {};
    double target[3] = {};
    double eye[3] = {};
    double scale = 1.0;
    double window[4] = {};  // x0, x1, y0, y1
};
sub_view_frame sub_view_frame_get(entity_tag view) {
    sub_view_frame frame;
    (void)first_row_reals(view, access_keys::FRAME, 9, frame.rotation);
    (void)first_row_reals(view, access_keys::VIEW_STORED_TRANSLATION, 3, frame.translation);
    (void)first_row_reals(view, access_keys::VIEW_STORED_TRIPLE, 3, frame.target);
    (void)first_row_reals(view, access_keys::VIEW_STORED_ROW4, 3, frame.eye);
    frame.scale = member_scale_get(view);
    (void)first_row_reals(view, access_keys::VIEW_STORED_WINDOW, 4, frame.window);
    return frame;
}

// Opens the display segment of a layout's own entity (a sub-view or a sheet) in the current view
// and records the entity in the view's display list: the segment is the entity's, whatever entity
// the walk was drawing.
void layout_segment_open(std::int32_t view, entity_tag entity, std::int32_t entity_class,
                         std::int32_t colour, std::int32_t style, std::int32_t width) {
    const entity_tag drawn = display_current_entity();
    const std::int32_t drawn_class = display_current_class(),
                       drawn_subtype = display_current_subtype();
    display_current_entity_set(entity, entity_class, 0);
    std::int32_t segment = 0;
    display_segment_begin(entity_class, colour, 0, style, width, 0, 0, &segment);
    display_current_entity_set(drawn, drawn_class, drawn_subtype);
    display_record_put(view, display_record_empty(entity, 0, 0), 0);
}
}  // namespace

void sheet_size_get(const entity_tag* frame, double* first_out, double* second_out, void*) {
    const double k = sheet_factor(frame);
    double size[2] = {};
    sheet_size_get(*frame, size);
    *first_out = k * size[0];
    *second_out = k * size[1];
}

void sheet_window_get(const entity_tag* frame, double window_out[4]) {
    const double k = *frame != 0 ? sheet_factor(frame) : model_unit_factor();
    double size[2] = {};
    if (*frame != 0) sheet_size_get(*frame, size);
    display_pipeline_words& words = display_pipeline_state();
    words.view_map_2d[0] = k;
    words.view_map_2d[1] = 0.0;
    words.view_map_2d[2] = k;
    words.view_map_2d[3] = 0.0;
    window_out[0] = 0.0;
    window_out[1] = k * size[1];
    window_out[2] = 0.0;
    window_out[3] = k * size[0];
}

void device_view_mapping_set(const std::int32_t* slot) {
    double scale = 0.0, viewport[4];
    view_get_scale(slot, &scale);
    view_get_viewport(slot, viewport);
    // A driver that keeps its own window centres the view on 0; else the view is placed by its
    // viewport.
    const bool own_window = display_pipeline_state().driver_keeps_window != 0;
    const double centre[2] = {
        own_window ? 0.0 : (viewport[0] + viewport[1]) * DEVICE_CENTRE_HALF,
        own_window ? 0.0 : (viewport[2] + viewport[3]) * DEVICE_CENTRE_HALF};
    double block[6];
    const double view_scale = frames_block(centre, scale, block);
    if (own_window) driver_window_shift(*slot, block);
    view_mapping_block_set(block, view_scale);
    // The display's frame pair is kept aside (the picking entry restores it) for the first frame's.
    std::int32_t box[LAYOUT_BOX_WORDS];
    double first[LAYOUT_FRAME_LENGTH];
    layout_frame_get_ref(&LAYOUT_FRAME_FIRST, box, first);
    display_frame_pair_save();
    display_frame_pair_set(box);
}

void view_map_from_frames(const std::int32_t* slot, const double box[4], const double* scale) {
    double slot_scale = 0.0;
    view_get_scale(slot, &slot_scale);
    const double centre[2] = {(box[0] + box[1]) * DEVICE_CENTRE_HALF,
                              (box[2] + box[3]) * DEVICE_CENTRE_HALF};
    double block[6];
    const double view_scale = frames_block(centre, slot_scale * *scale, block);
    view_mapping_block_set(block, view_scale);
}

void layout_view_mapping_start(const std::int32_t* view, const entity_tag* list,
                               const std::int32_t* i, const entity_tag* frame,
                               std::int32_t* started) {
    *started = 0;
    view_mapping_words& mapping = view_mapping_edit();
    layout_views.saved_scale = mapping.view_scale;
    layout_views.scale_saved = true;
    double outer[4];
    if (layout_drawing_get() != 0)
        sheet_window_get(frame, outer);
    else
        view_get_window(view, outer);
    // The sub-view and its place on the sheet.
    entity_tag sub = *list;
    double placement[3] = {};
    if (*frame != 0) (void)entity_list_ref_reals_get(frame, i, &sub, placement);
    if (sub == 0) sub = *list;
    pick_state_get().current_list = sub;
    const sub_view_frame f = sub_view_frame_get(sub);
    const double x0 = f.window[0], x1 = f.window[1], y0 = f.window[2], y1 = f.window[3];
    const double w = x1 - x0, t = y1 - y0, s = f.scale;
    const double viewport[4] = {w * SUBVIEW_LOW, w * SUBVIEW_HIGH, t * SUBVIEW_LOW,
                                t * SUBVIEW_TOP};
    // Perspective when the eye vector is not of length 0.
    const double eye_length = std::sqrt(f.eye[0] * f.eye[0] + f.eye[1] * f.eye[1] +
                                        f.eye[2] * f.eye[2]);
    const double zero = 0.0;
    const std::int32_t kind = TOLERANCE_BASE_KIND;
    std::int32_t flat = 0;
    within_tolerance(&eye_length, &zero, &kind, &flat);
    mapping.perspective_on = flat != 0 ? 0 : 1;
    mapping.eye_distance = flat != 0 ? 0.0 : SUBVIEW_EYE_SCALE / eye_length;
    // The sub-view's frame as the display's 4x4 matrix (by rows: rotation and translation, then
    // row four); in perspective row four divides by 1 - (view depth) / d.
    double frame4[16] = {f.rotation[0], f.rotation[1], f.rotation[2], f.translation[0],
                         f.rotation[3], f.rotation[4], f.rotation[5], f.translation[1],
                         f.rotation[6], f.rotation[7], f.rotation[8], f.translation[2],
                         0.0,           0.0,           0.0,           1.0};
    if (mapping.perspective_on != 0) {
        const double d = SUBVIEW_PERSPECTIVE_K / eye_length;
        for (int k = 0; k < 3; ++k) {
            frame4[12 + k] = -f.rotation[6 + k] / d;
            frame4[4 * k + 3] *= SUBVIEW_PERSPECTIVE_K;
        }
        frame4[15] = 1.0 - SUBVIEW_PERSPECTIVE_K * f.translation[2] / d;
    }
    std::copy(frame4 + 12, frame4 + 15, mapping.perspective_row);
    mapping.perspective_row[3] = 0.0;
    render_transform_record transform = {};
    (void)mat4_transpose(frame4, transform.matrix);
    render_transform_record_set(transform);
    double c[3];
    mat_vec(f.rotation, f.target, c);
    for (int k = 0; k < 3; ++k) c[k] += f.translation[k];
    if (mapping.perspective_on != 0) {
        const double divide = 1.0 - c[2] / mapping.eye_distance;
        c[0] /= divide;
        c[1] /= divide;
    }
    double p[2];
    view_map_2d(placement, p);
    const double window[4] = {(x0 - c[0]) * s + p[0], (x1 - c[0]) * s + p[0],
                              (y0 - c[1]) * s + p[1], (y1 - c[1]) * s + p[1]};
    double fitted[4];
    layout_views.fit_status = layout_window_fit(window, outer, fitted);
    if (layout_views.fit_status == WINDOW_FIT_NOTHING) return;
    std::fill(mapping.filter_set, mapping.filter_set + VIEW_ATTR_BLOCK_WORDS, 0);
    std::int32_t present = 0;
    (void)entity_refs_or_default(&sub, mapping.filter_set, &present);
    // The block maps the sub-view's viewport (around its target) onto its window on the sheet.
    const double w1[4] = {(viewport[0] - c[0]) * s + p[0], (viewport[1] - c[0]) * s + p[0],
                          (viewport[2] - c[1]) * s + p[1], (viewport[3] - c[1]) * s + p[1]};
    mapping.view_scale *= s;
    if (device_is_open() == 0) {
        if (view_map_from_window(w1, viewport) == LAYOUT_FIT_NOTHING) return;
        mapping.mapping_block[1] += (viewport[0] + viewport[1]) * mapping.mapping_block[0] *
                                    SUBVIEW_TOP;
        mapping.mapping_block[3] += (viewport[2] + viewport[3]) * mapping.mapping_block[2] *
                                    SUBVIEW_HIGH;
    } else if (layout_drawing_get() != 0) {
        view_map_from_scale(p, c, &s);
    } else {
        view_map_from_frames(view, w1, &s);
    }
    const double* block = mapping.mapping_block;
    const double xs = block[0], xo = block[1], ys = block[2], yo = block[3], zo = block[5];
    std::copy(f.rotation, f.rotation + 9, mapping.rotation);
    for (int k = 0; k < 9; ++k) mapping.matrix[k] = f.rotation[k] * xs;
    mapping.translation[0] = f.translation[0] * xs + xo;
    mapping.translation[1] = f.translation[1] * xs + yo;
    mapping.translation[2] = f.translation[2] * xs + zo;
    mapping.device_window[0] = fitted[0];
    mapping.device_window[1] = fitted[1];
    mapping.device_window[2] = fitted[2];
    mapping.device_window[3] = fitted[3];
    std::copy(fitted, fitted + 4, layout_views.sub_window);
    mapping.window_centre[0] = (viewport[0] + viewport[1]) * xs * SUBVIEW_HIGH;
    mapping.window_centre[1] = (viewport[2] + viewport[3]) * ys * SUBVIEW_TOP;
    // Depth limits the sub-view keeps, mapped the same way; the near one always on in perspective.
    double near = 0.0, far = 0.0;
    std::int32_t near_present = 0, far_present = 0;
    (void)entity_real_rows_get_opt_a(&sub, &near, &near_present);
    (void)entity_real_rows_get_opt_b(&sub, &far, &far_present);
    mapping.near_on = near_present != 0 || mapping.perspective_on != 0 ? 1 : 0;
    mapping.near_plane = near * xs + zo;
    if (mapping.perspective_on != 0) {
        mapping.eye_distance *= xs;
        mapping.near_plane = std::min(mapping.near_plane, mapping.eye_distance);
    }
    mapping.far_on = far_present != 0 ? 1 : 0;
    mapping.far_plane = far * xs + zo;
    mat_vec(mapping.matrix, f.target, layout_views.target);
    for (int k = 0; k < 3; ++k) layout_views.target[k] += mapping.translation[k];
    // Line widths, dash units and the smallest visible size at the sub-view's scale.
    const view_mapping_settings& settings = view_mapping_settings_get();
    const double width =
        device_is_open() != 0 ? settings.reader_width : settings.line_widths[0];
    const double unit = settings.unit_factor;
    const double dash =
        std::sqrt(mapping.view_scale / (width * unit * SUBVIEW_DASH_DIVISOR)) * SUBVIEW_DASH_FACTOR;
    mapping.dash_units[0] = mapping.dash_units[1] = dash;
    mapping.dash_unit_copies[0] = mapping.dash_unit_copies[1] = dash;
    mapping.smallest_visible[0] = mapping.smallest_visible[1] =
        width * unit / mapping.view_scale;
    view_mapping_load();
    *started = 1;
}

void layout_view_start(const std::int32_t* view, const entity_tag* sub_view, const std::int32_t* i,
                       const entity_tag* frame, std::int32_t* started) {
    const bool no_device = device_is_open() == 0;
    if (device_does_viewing() == 0 && no_device)
        report_error(__FILE__, __LINE__,
                     "A layout view cannot be drawn: no device is open and none views it.");
    layout_view_mapping_start(view, sub_view, i, frame, started);
    // A sub-view with nothing of it on the sheet is not drawn, and its view scale is back.
    if (layout_views.fit_status == WINDOW_FIT_NOTHING || *started == 0) {
        *started = 0;
        layout_view_end_scale_restore();
        return;
    }
    if (no_device) {
        layout_segment_open(*view, *sub_view, CLASS_VIEW.value, SUBVIEW_SEGMENT_COLOUR,
                            SUBVIEW_SEGMENT_STYLE, 0);
    }
    pick_capture_on_set(0);
    pick_capture_wanted_set(0);
}

void layout_view_end_scale_restore() {
    if (!layout_views.scale_saved) return;
    view_mapping_edit().view_scale = layout_views.saved_scale;
    layout_views.scale_saved = false;
}

void layout_view_end() {
    if (device_is_open() == 0) {
        display_segment_end();
        pick_capture_wanted_set(1);
        pick_capture_on_set(1);
    }
    layout_view_end_scale_restore();
}

void layout_frame_outline_draw() {
    double window[4] = {};
    double marker[3];
    std::copy(layout_views.target, layout_views.target + 3, marker);
    if (device_does_viewing() != 0) {
        // The active layout asks for the outline of the sub-view being drawn.
        entity_tag active = 0;
        active_view_object_get(&active);
        const entity_tag sub = pick_state_get().current_list;
        const auto list = static_cast<std::int32_t>(sub);
        std::int32_t row_value = 0;
        if (active != 0) (void)entity_row_for_value_get(&active, &list, &row_value);
        if (row_value != OUTLINE_ROW_SHOWN) return;
        // The sub-view's window about its target, placed where the layout shows the target.
        const sub_view_frame f = sub_view_frame_get(sub);
        double c[3];
        mat_vec(f.rotation, f.target, c);
        for (int k = 0; k < 3; ++k) c[k] += f.translation[k];
        double unit = 1.0;
        length_unit_factor(&active, &unit);
        convert_point_to_view_object(&active, &sub, f.target, marker);
        for (double& coordinate : marker) coordinate *= unit;
        window[0] = (f.window[0] - c[0]) * f.scale + marker[0];
        window[1] = (f.window[1] - c[0]) * f.scale + marker[0];
        window[2] = (f.window[2] - c[1]) * f.scale + marker[1];
        window[3] = (f.window[3] - c[1]) * f.scale + marker[1];
    } else {
        std::copy(view_mapping_get().device_window, view_mapping_get().device_window + 4, window);
    }
    const std::int32_t colour = display_default_colour_get(), style = OUTLINE_STYLE;
    pen_set_colour(&colour);
    pen_set_line_style(&style);
    (void)polyline_begin();
    outline_send(window);
    (void)polyline_end();
    double out[3];
    std::int32_t visible = 0;
    (void)pick_test_point(&OUTLINE_MARKER_A, marker, out, &visible);
    (void)pick_test_point(&OUTLINE_MARKER_B, marker, out, &visible);
}

void convert_point_to_view_object(const entity_tag* view_object, const entity_tag* view,
                                  const double p[3], double out[3]) {
    const sub_view_frame f = sub_view_frame_get(*view);
    double placement[3] = {};
    std::int32_t row = 0;
    const auto value = static_cast<std::int32_t>(*view);
    if (*view_object != 0 && *view != 0) (void)entity_list_find(view_object, &value, &row);
    if (row != 0) (void)entity_reals_get_at(view_object, &row, placement);
    double unit = 1.0;
    length_unit_factor(view_object, &unit);
    const double from_target[3] = {p[0] - f.target[0], p[1] - f.target[1], p[2] - f.target[2]};
    double seen[3];
    mat_vec(f.rotation, from_target, seen);
    out[0] = seen[0] * f.scale / unit + placement[0];
    out[1] = seen[1] * f.scale / unit + placement[1];
    out[2] = 0.0;
}

void view_frame_draw(const std::int32_t* view, const entity_tag* frame, const std::int32_t* word) {
    if (*view < 1 || *view > VIEW_SLOT_COUNT || *frame == 0) return;
    const std::int32_t colour = display_default_colour_get();
    if (*word == 1) {
        display_record record = {};
        if (display_record_find(*view, *frame, &record) != 0)
            (void)display_record_recolour(*view, *frame, colour);
        return;
    }
    const std::int32_t width = pick_option_view_frame_get() == 1 ? SHEET_OUTLINE_WIDE : 0;
    layout_segment_open(*view, *frame, CLASS_PLACED_MODEL.value, colour, SHEET_OUTLINE_STYLE,
                        width);
    double a = 0.0, b = 0.0;
    sheet_size_get(frame, &a, &b, nullptr);
    device_polyline_begin();
    const double sheet[4] = {0.0, b, 0.0, a};
    outline_send(sheet);
    device_polyline_end();
    display_segment_end();
}

void device_options_loaded_hook() {
    pick_option_view_frame_set(device_options_get().view_frame == 1 ? 1 : 0);
}

std::int32_t pick_option_view_frame_get() {
    return layout_views.view_frame_option;
}
void pick_option_view_frame_set(std::int32_t option) {
    layout_views.view_frame_option = option;
}
void layout_changed_mark() {
    layout_views.layout_changed = 1;
}
std::int32_t layout_changed_get() {
    return layout_views.layout_changed;
}
void layout_changed_clear() {
    layout_views.layout_changed = 0;
}
std::int32_t layout_view_fit_status_get() {
    return layout_views.fit_status;
}

void sheet_scale_get(double* out) {
    std::int32_t slot = 0;
    double window[4];
    view_sheet_window_get(&slot, window, out);
}
