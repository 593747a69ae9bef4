// Display window records: per view slot, a snapshot of the slot's view as last sent to the
// graphics device, with the eye point, the zoom ratio between the slot's present scale and the
// snapshot's, and a few state words; the mapping of a slot's window onto its viewport (blocks a
// and b of the view table); rescaling a slot about its window centre; settling the depth limits
// of a slot in mode 2; and asking the display pipeline to redisplay a slot.
#include <cmath>
#include <cstring>

#include "curves/curves.h"
#include "app/drawing_session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/coord_frames.h"
#include "runtime/report.h"

namespace {

// MAP_A is negative because the scaled window centre is subtracted, and MAP_B is positive because
// the viewport centre is added. Both are halves, since they multiply a sum min + max.
constexpr double MAP_A = -0.5, MAP_B = 0.5;  // the window centre lands on the viewport centre
constexpr double CENTRE_WEIGHT = 0.5;        // centre = CENTRE_WEIGHT (min + max)
constexpr double DEPTH_C = 1.0;              // depth scale of block a per frame unit
constexpr double ZOOM_THRESHOLD = 1.0e-8;    // a ratio not above this is no zoom
constexpr double MIN_SCALE = 1.0e-8;         // smallest record scale; smaller is replaced
constexpr std::int32_t LAYOUT_FRAME_TYPE = 1;
constexpr double FRAME_REFERENCE = 0.0;
constexpr std::int32_t FRAME_TOLERANCE_KIND = TOLERANCE_LENGTH_KIND;
constexpr std::int32_t SETTLED_MODE = 1;
constexpr std::int32_t REDRAW_WORD_A = 0, REDRAW_WORD_B = 0;
constexpr std::int32_t SESSION_WITHOUT_ZOOM = 1;

// The rotation is the identity, and the window, six wide and four high, is centred on the origin,
// so a reset slot never holds an empty window.
constexpr display_window RESET_RECORD = {{1, 0, 0, 0, 1, 0, 0, 0, 1},
                                         {0, 0, 0},
                                         {0, 0, 0},
                                         {-3, 3, -2, 2},
                                         {0, 0, 0},
                                         1.0,
                                         1.0,
                                         0.0,
                                         0,
                                         0,
                                         0,
                                         0};

struct DisplayWindows {
    // The records start as zeros, not as RESET_RECORD. A slot has to be reset, filled or given a
    // scale before display_window_ratio_update divides by its scale.
    display_window records[VIEW_SLOT_COUNT + 1] = {};  // from slot 1; [0] unused
};
constinit DisplayWindows windows;

bool is_slot(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}
bool checked(std::int32_t slot) {
    if (is_slot(slot)) return true;
    report_warning(__FILE__, __LINE__, "View slot %d does not exist.", slot);
    return false;
}
// The record of a slot. The unchecked operations take the caller's slot as it is; one outside the
// table is an error rather than a write past it.
display_window& record(std::int32_t slot) {
    // Slot 0 passes here because the array has an element for it, whereas checked refuses it with
    // a warning.
    if (slot < 0 || slot > VIEW_SLOT_COUNT)
        report_error(__FILE__, __LINE__, "View slot %d has no display window.", slot);
    return windows.records[slot];
}
void reset_one(std::int32_t slot) {
    // The spare word is the one field that survives a reset, so it is saved before the whole
    // record is overwritten.
    const std::int32_t spare = record(slot).spare;
    record(slot) = RESET_RECORD;
    record(slot).spare = spare;
}
// An empty window cannot be mapped or rescaled: its width or height would be a divisor.
bool window_has_area(std::int32_t slot, const double w[4]) {
    // Both extents must be non-zero. A window whose min exceeds its max still passes, and gives
    // negative factors.
    if (w[1] - w[0] != 0.0 && w[3] - w[2] != 0.0) return true;  // exact: only zero divides badly
    report_warning(__FILE__, __LINE__, "View slot %d has an empty window (%g, %g, %g, %g).", slot,
                   w[0], w[1], w[2], w[3]);
    return false;
}

}  // namespace

// Slot 0 does nothing and -1 resets every slot; other values must name an existing slot. Only the
// records change, not the view table.
void views_reset(std::int32_t slot) {
    if (slot == 0) return;
    if (slot == -1) {
        for (std::int32_t n = 1; n <= VIEW_SLOT_COUNT; ++n) reset_one(n);
        return;
    }
    if (checked(slot)) reset_one(slot);
}
void views_reset_ref(const std::int32_t* slot) {
    views_reset(*slot);
}

// Takes a fresh snapshot of the view table. The ratio goes back to 1 because the record's scale
// has just been read from the view, and hold is cleared. The slot is not checked beyond the range
// test in record; display_window_fill_checked warns and returns instead.
void display_window_fill(std::int32_t n) {
    display_window& r = record(n);
    r.slot = n;
    view_get_rotation(&n, r.rotation);
    view_get_translation(&n, r.translation);
    view_get_window(&n, r.window);
    view_get_scale(&n, &r.scale);
    r.ratio = 1.0;
    r.hold = 0;
    // The eye is the negated translation carried into model coordinates, so the translation must
    // have been read already. display_window_set_translation repeats this step to keep the two
    // fields in agreement.
    const double minus_t[3] = {-r.translation[0], -r.translation[1], -r.translation[2]};
    view_slot_point_to_model(&n, minus_t, r.eye);
    std::int32_t full = 0;
    view_get_full_matrix_flag(&n, &full);
    r.perspective = full != 0 ? 1 : 0;
    // Without a full matrix, row4 and row4_length keep whatever they held before, so they may be
    // relied on only while perspective is 1.
    if (r.perspective == 0) return;
    view_get_row4(&n, r.row4);
    r.row4_length =
        std::sqrt(r.row4[0] * r.row4[0] + r.row4[1] * r.row4[1] + r.row4[2] * r.row4[2]);
}
void display_window_fill_checked(std::int32_t slot) {
    if (checked(slot)) display_window_fill(slot);
}
void display_window_fill_ref(const std::int32_t* slot) {
    display_window_fill_checked(*slot);
}

void display_window_copy(std::int32_t slot, display_window* out) {
    // A slot outside the table stands for the current view; the slot that comes back still passes
    // the range test in record.
    if (!is_slot(slot)) view_get_current(&slot);
    *out = record(slot);
}

// Puts into the record the window and scale that the view would have without its zoom. Example:
// with ratio 2, view scale 4 and window x from 0 to 10, the scale becomes 2 and x runs from -5 to
// 15 about the centre 5. The ratio itself is kept. Since window and scale are read anew from the
// view on entry, a repeated call does not compound the zoom.
void display_window_rezoom(std::int32_t n) {
    if (!checked(n)) return;
    display_window& r = record(n);
    view_get_window(&n, r.window);
    view_get_scale(&n, &r.scale);
    const double ratio = r.ratio;
    // Written as a negation so that a NaN ratio is also refused. The record then keeps the view's
    // window and scale as just read, with ratio 1.
    if (!(ratio > ZOOM_THRESHOLD)) {
        r.ratio = 1.0;
        return;
    }
    r.scale /= ratio;
    // From the values before the update: x max follows from the old x min.
    const double x_min = r.window[0], y_min = r.window[2];
    const double cx = CENTRE_WEIGHT * (r.window[0] + r.window[1]);
    const double cy = CENTRE_WEIGHT * (r.window[2] + r.window[3]);
    r.window[0] = cx + ratio * (x_min - cx);
    r.window[1] = cx - ratio * (x_min - cx);
    r.window[2] = cy + ratio * (y_min - cy);
    r.window[3] = cy - ratio * (y_min - cy);
}

void display_window_ratio_update(std::int32_t n) {
    // In these cases the ratio is left as it was, not set back to 1.
    if (device_does_viewing() == 0 || get_session_mode() == SESSION_WITHOUT_ZOOM ||
        graphics_enabled() == 0)
        return;
    display_window& r = record(n);
    double present = 0.0;
    view_get_scale(&n, &present);
    // The present scale is divided by the snapshot's: a view now at 3 over a record at 2 gives
    // 1.5. The record's scale must not be zero.
    r.ratio = present / r.scale;
}

void view_set_scale_and_ratio(std::int32_t slot, const double* scale) {
    // The view table must take the new scale first, because the ratio update reads the present
    // scale back from it.
    view_set_scale(&slot, scale);
    if (device_does_viewing() != 0) display_window_ratio_update(slot);
}

// Changes the scale of the record only, not that of the view, and then brings the ratio into line
// with it.
void display_window_set_scale(std::int32_t slot, double scale) {
    if (!checked(slot)) return;
    // The negated test sends NaN, zero and negative scales to MIN_SCALE too, which keeps the
    // divisor of the ratio above zero.
    if (!(scale > MIN_SCALE)) {
        report_warning(__FILE__, __LINE__, "View scale %g is too small; %g is used.", scale,
                       MIN_SCALE);
        scale = MIN_SCALE;
    }
    record(slot).scale = scale;
    display_window_ratio_update(slot);
}

void display_window_set_flag(std::int32_t slot, std::int32_t flag) {
    if (checked(slot)) record(slot).hold = flag != 0 ? 1 : 0;
}

void display_window_set_translation(std::int32_t slot, const double translation[3]) {
    if (!checked(slot)) return;
    display_window& r = record(slot);
    std::memcpy(r.translation, translation, sizeof r.translation);
    const double minus_t[3] = {-r.translation[0], -r.translation[1], -r.translation[2]};
    view_slot_point_to_model(&slot, minus_t, r.eye);
}

void display_window_get_window(std::int32_t slot, double out[4]) {
    // For a slot that does not exist the output is left untouched, here and in the other checked
    // getters, so the caller should set it beforehand.
    if (checked(slot)) std::memcpy(out, record(slot).window, sizeof record(slot).window);
}
void display_window_get_translation(std::int32_t slot, double out[3]) {
    if (checked(slot)) std::memcpy(out, record(slot).translation, sizeof record(slot).translation);
}
void display_window_get_ratio(std::int32_t slot, double* out) {
    if (checked(slot)) *out = record(slot).ratio;
}
void display_window_get_scale(std::int32_t slot, double* out) {
    if (checked(slot)) *out = record(slot).scale;
}
// Besides the rotation, gives the inverse of hold: live_out is 1 while hold is 0.
void display_window_get_rotation(std::int32_t slot, double out[9], std::int32_t* live_out) {
    if (!checked(slot)) return;
    std::memcpy(out, record(slot).rotation, sizeof record(slot).rotation);
    *live_out = record(slot).hold == 0 ? 1 : 0;
}
void display_window_get_row4_length(std::int32_t slot, double* length_out,
                                    std::int32_t* perspective_out) {
    if (!checked(slot)) return;
    *length_out = record(slot).row4_length;
    *perspective_out = record(slot).perspective;
}
void display_window_get_window_ratio(std::int32_t slot, double window_out[4], double* ratio_out) {
    // Goes straight to record, so a bad slot is reported as an error here and not as a warning.
    const display_window& r = record(slot);
    std::memcpy(window_out, r.window, sizeof r.window);
    *ratio_out = r.ratio;
}

// Gives the eye point turned by the snapshot's rotation minus the same point turned by the view's
// present rotation, row by row. It is zero while the rotation is unchanged. Example: eye (1, 0,
// 0), an identity snapshot and present rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) give (1, 1, 0).
void display_window_eye_shift(std::int32_t n, double out[3]) {
    if (!checked(n)) return;
    const display_window& r = record(n);
    double present[9];
    view_get_rotation(&n, present);
    for (int i = 0; i < 3; ++i) {
        const double* s = r.rotation + 3 * i;
        const double* p = present + 3 * i;
        out[i] = (s[0] * r.eye[0] + s[1] * r.eye[1] + s[2] * r.eye[2]) -
                 (p[0] * r.eye[0] + p[1] * r.eye[1] + p[2] * r.eye[2]);
    }
}

// The depth unit of the layout frame: its ninth value when its eleventh is the reference value,
// else the eleventh.
static double layout_depth_unit(const double frame[14]) {
    std::int32_t is_reference = 0;
    within_tolerance(&frame[10], &FRAME_REFERENCE, &FRAME_TOLERANCE_KIND, &is_reference);
    return is_reference != 0 ? frame[8] : frame[10];
}

// Returns 0 on both paths, so the result does not tell whether the mapping was made. With an empty
// window the blocks stay as they were and the view is not marked changed.
std::int32_t view_window_to_viewport(const std::int32_t* slot) {
    double w[4], v[4];
    view_get_window(slot, w);
    view_get_viewport(slot, v);
    if (!window_has_area(*slot, w)) return 0;
    // Each axis maps as factor times coordinate plus offset. Example: window x from 0 to 10 on
    // viewport x from 100 to 300 gives sx = 20 and ox = -100 + 200 = 100, so 0 lands on 100 and 10
    // on 300.
    const double sx = (v[1] - v[0]) / (w[1] - w[0]);
    const double sy = (v[3] - v[2]) / (w[3] - w[2]);
    const double ox = MAP_A * sx * (w[0] + w[1]) + MAP_B * (v[0] + v[1]);
    const double oy = MAP_A * sy * (w[2] + w[3]) + MAP_B * (v[2] + v[3]);

    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    const std::int32_t type = LAYOUT_FRAME_TYPE;
    layout_frame_get_ref(&type, box, frame);
    const double depth_unit = layout_depth_unit(frame);
    std::int32_t mode = 0;
    view_get_mode(slot, &mode);
    double pa = 0.0, pb = 0.0;
    // In other modes both parameters stay 0, which makes the depth offset of block a zero.
    if (mode == 3) {
        view_get_mode_param_a(slot, &pa);
        view_get_mode_param_b(slot, &pb);
    }
    // A zero depth unit gives a depth factor of 0 instead of a division by zero.
    const double k = depth_unit != 0.0 ? frame[7] / depth_unit * DEPTH_C : 0.0;
    // The last value moves the midpoint of pa and pb to depth 0. With pa = 4, pb = 2 and k = 0.5
    // it is -1.5, which cancels 3 times 0.5.
    const double block_a[6] = {sx, ox, sy, oy, k, (pa + pb) * k * MAP_A};
    view_set_block_a(slot, block_a);

    // Block b is the same mapping, built from the viewport's centre and corners after
    // point_2d_unscale. Its depth factor is the x factor, with no offset.
    const double centre_in[3] = {MAP_B * (v[0] + v[1]), MAP_B * (v[2] + v[3]), 0.0};
    const double low_in[3] = {v[0], v[2], 0.0}, high_in[3] = {v[1], v[3], 0.0};
    double c[3], p[3], q[3];
    point_2d_unscale(centre_in, c);
    point_2d_unscale(low_in, p);
    point_2d_unscale(high_in, q);
    const double sx2 = (q[0] - p[0]) / (w[1] - w[0]);
    const double sy2 = (q[1] - p[1]) / (w[3] - w[2]);
    const double block_b[6] = {
        sx2, MAP_A * sx2 * (w[0] + w[1]) + c[0], sy2, MAP_A * sy2 * (w[2] + w[3]) + c[1], sx2, 0.0};
    view_set_block_b(slot, block_b);
    view_mark_changed_ref(slot);
    return 0;
}

// Keeps the window centre and multiplies the half extents by old scale over new. Going from scale
// 2 to 4 turns x from 0 to 10 into 2.5 to 7.5.
void view_rescale_about_centre(const std::int32_t* slot, const double* new_scale) {
    double s = 0.0, w[4], t[3];
    view_get_scale(slot, &s);
    view_get_window(slot, w);
    view_get_translation(slot, t);
    if (!window_has_area(*slot, w)) return;
    if (*new_scale == 0.0) {  // exact: the only scale that cannot divide
        report_warning(__FILE__, __LINE__, "View slot %d cannot take scale 0.", *slot);
        return;
    }
    // The extents are worked out relative to the translation, which is added back when the new
    // window is built.
    const double rel[4] = {w[0] - t[0], w[1] - t[0], w[2] - t[1], w[3] - t[1]};
    const double cx = CENTRE_WEIGHT * (rel[0] + rel[1]), cy = CENTRE_WEIGHT * (rel[2] + rel[3]);
    const double hx = (cx - rel[0]) / *new_scale * s;
    const double hy = (cy - rel[2]) / *new_scale * s;
    const double window[4] = {cx - hx + t[0], cx + hx + t[0], cy - hy + t[1], cy + hy + t[1]};
    view_set_scale_and_ratio(*slot, new_scale);
    view_set_window(slot, window);
    // Called last, when the view already has its new scale and window; s still holds the scale
    // from before the change.
    window_change_hook(*slot, s, *new_scale);
}

// Acts only on a used slot in mode 2, and stores mode 1 before anything else. If both words are
// already non-zero, the mode is all that changes and nothing is redrawn.
void view_depth_limits_settle(const std::int32_t* slot) {
    const std::int32_t n = *slot;
    if (n < 1 || n > view_slot_used_count()) return;
    std::int32_t mode = 0;
    view_get_mode(slot, &mode);
    if (mode != 2) return;
    const std::int32_t settled = SETTLED_MODE;
    view_set_mode(slot, &settled);
    std::int32_t word_a = 0, word_b = 0;
    view_get_word_a(slot, &word_a);
    view_get_word_b(slot, &word_b);
    if (word_a != 0 && word_b != 0) return;
    double front = 0.0, back = 0.0;
    slot_depth_extent_get(n, &front, &back);
    // A word of 0 marks a limit still to be settled: it becomes 2 and the limit is taken from the
    // slot's depth extent.
    if (word_a == 0) {
        word_a = 2;
        std::int32_t full = 0;
        view_get_full_matrix_flag(slot, &full);
        double row4[3];
        view_get_row4(slot, row4);
        const double length = std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]);
        if (full != 0 && length > 0.0) {
            // In a full-matrix view the front limit may not lie beyond 1 / length. With length 4
            // that is 0.25, so a front of 3 comes down to 0.25.
            const double eye = 1.0 / length;
            if (eye < front) front = eye;
        }
    }
    // Must follow the lowering of front, which can leave it below back. Back is then set below
    // front by one tolerance; equal limits are left alone.
    if (front < back) back = front - tolerance_table_get(1);
    if (word_b == 0) word_b = 2;
    // A word already 2 on entry also has its limit rewritten here, when the other word was 0. Any
    // other non-zero word keeps its stored parameter.
    if (word_a == 2) {
        view_set_word_a(slot, &word_a);
        view_set_mode_param_a(slot, &front);
    }
    if (word_b == 2) {
        view_set_word_b(slot, &word_b);
        view_set_mode_param_b(slot, &back);
    }
    // The slot's display list is dropped and drawn again with the settled limits.
    const std::int32_t no_name = 0, no_word = 0, redraw = 1, keep = 0;
    (void)view_binding_update(slot, &no_name, "", &no_word, &no_word, &redraw, &keep);
}

// The scale matters only for a slot whose id is 0; a slot with an id is redrawn without it. The
// result is 0 either way.
std::int32_t view_redisplay(const std::int32_t* slot, const double* scale) {
    display_refresh_choice();
    std::int32_t id = 0;
    view_slot_id_get(*slot, &id);
    if (id != 0)
        slot_redraw_a(*slot);
    else
        slot_redraw_b(*slot, REDRAW_WORD_A, REDRAW_WORD_B, *scale);
    return 0;
}
std::int32_t view_redisplay_unit(const std::int32_t* slot) {
    const double unit = 1.0;
    return view_redisplay(slot, &unit);
}
