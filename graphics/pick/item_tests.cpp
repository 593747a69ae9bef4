// The drawing tests of compound items, line pieces, circles, polygons and placements, the device
// option words they consult and the device transform hooks (item_tests.h).
#include "graphics/pick/item_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "access/access.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/extents.h"
#include "graphics/display/projection.h"
#include "graphics/display/view_mapping.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_chords.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/primitive_tests.h"
#include "kernel_if/kernel_if.h"
#include "services/shared/model_services.h"

namespace {
// In this session mode device_matrix_hand drops the block: it is neither kept nor counted.
constexpr std::int32_t SESSION_MODE_NO_VIEWING_DEVICE = 4;
constexpr std::int32_t IDENTITY_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// The identity placement: its origin and the elements of its diagonal.
constexpr double IDENTITY_ORIGIN = 0.0;
constexpr double IDENTITY_DIAGONAL = 1.0;
// Point capture along a circle: one captured point per this many window units, at most so many
// points along a device circle and so many chords per segment state of a drawn one.
constexpr double CAPTURE_SPACING = 1.0;
// Kept as doubles so that a count can be limited before it is converted to an integer; a huge
// radius then cannot overflow the conversion.
constexpr double CAPTURE_DEVICE_POINTS = 256.0;
constexpr double CAPTURE_CHORDS_LIMIT = 32000.0;
// The device options' fill mode of a device that is open: polygon output level 0.
constexpr std::int32_t POLYGON_LEVEL_FILL_BASE = 2;

// State shared by the routines below. There is room for one placement only, so a second apply
// without a restore between overwrites what the first one saved.
struct ItemState {
    // The saved viewing transform of the placement in force, and whether nothing went to the
    // device for it.
    display_matrix saved = {};
    // Starts at 1, so under device viewing a restore that no apply preceded hands nothing to the
    // device.
    std::int32_t identity = 1;
    std::int32_t fill_active = 0;  // a filled device polygon is being drawn
    float last_block[DEVICE_MATRIX_WORDS] = {};
    std::int32_t blocks_handed = 0;
};
constinit ItemState items;

// The device's load-matrix hook: nothing is drawn by it in this system; the block is kept.
void device_matrix_hand(const float block[DEVICE_MATRIX_WORDS]) {
    // Returning before the copy leaves both last_block and the count as they were, so
    // device_transform_last_get still answers the block of an earlier call.
    if (get_session_mode() == SESSION_MODE_NO_VIEWING_DEVICE) return;
    std::copy(block, block + DEVICE_MATRIX_WORDS, items.last_block);
    ++items.blocks_handed;
}
void identity_block(float block[DEVICE_MATRIX_WORDS]) {
    std::fill(block, block + DEVICE_MATRIX_WORDS, 0.0f);
    // Elements 0, 5, 10 and 15 form the diagonal of the 4x4 block.
    for (std::int32_t k = 0; k < 4; ++k) block[5 * k] = 1.0f;
}
// Writes only the upper 3x3 part, transposed: frame[1] (row 0, column 1) lands in block[4]. The
// other seven elements must be set beforehand, which is why the callers run identity_block first.
void frame_into_block(const double frame[9], float block[DEVICE_MATRIX_WORDS]) {
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t j = 0; j < 3; ++j)
            block[4 * i + j] = static_cast<float>(frame[3 * j + i]);
}

bool near_value(double value, double reference) {
    std::int32_t within = 0;
    const std::int32_t kind = IDENTITY_TOLERANCE_KIND;
    within_tolerance(&value, &reference, &kind, &within);
    return within != 0;
}
// Compares the origin and the diagonal (elements 0, 4 and 8) only. For a frame of orthonormal axes
// that is enough, since a diagonal of ones forces the other elements to 0; a sheared frame with a
// unit diagonal also counts as the identity.
bool placement_is_identity(const double frame[9], const double origin[3]) {
    for (std::int32_t k = 0; k < 3; ++k)
        if (!near_value(origin[k], IDENTITY_ORIGIN) || !near_value(frame[4 * k], IDENTITY_DIAGONAL))
            return false;
    return true;
}

// The chords of a drawn circle per segment state while capture collects.
std::int32_t capture_chords(double window_radius, double step) {
    // The chord of a circle of radius R over an angle s is 2 R sin(s / 2). With R = 1 and 100
    // chords a chord is about 0.063 window units, so k is 15.9 and 15 chords go to each state.
    const double chord = std::fabs(2.0 * window_radius * std::sin(step / 2.0));
    const double k = chord > 0.0 ? CAPTURE_SPACING / chord : CAPTURE_CHORDS_LIMIT;
    // The negated comparison also catches a NaN, which would pass a plain "greater than" test and
    // reach the integer conversion.
    if (!(k <= CAPTURE_CHORDS_LIMIT)) return static_cast<std::int32_t>(CAPTURE_CHORDS_LIMIT);
    // At least 1, because pick_test_circle divides by this count with %. A chord of 3 units gives
    // k = 0.33, which truncates to 0 and is raised to 1.
    return std::max(1, static_cast<std::int32_t>(k));
}

// After a device circle: the current point becomes its start; while capture collects, the start
// and points along the circle go to the segment states.
void device_circle_end(const double centre[3], double radius, double point_out[3]) {
    // The point at angle 0. It becomes the current point and the point out whether or not capture
    // collects.
    double start[3] = {centre[0] + radius, centre[1], centre[2]};
    if (pick_capture_on() != 0) {
        entity_tag entity = 0;
        display_entity_word_get(&entity);
        std::int32_t state = -1;
        segment_state_add(&entity, start, &state);
        // The circumference over the spacing: radius 2 gives 12.57 and so 12 points, 30 degrees
        // apart; radius 100 gives 628, held to 256.
        const double wanted = std::fabs(CURVE_FULL_TURN * radius) / CAPTURE_SPACING;
        const std::int32_t g =
            wanted < 1.0 ? 1
                         : static_cast<std::int32_t>(std::min(wanted, CAPTURE_DEVICE_POINTS));
        // Runs from 1 to g inclusive: the start was added above, and the last angle is the full
        // turn, which brings the captured points back to the start. One state word is passed
        // through all the calls.
        for (std::int32_t k = 1; k <= g; ++k) {
            const double angle = CURVE_FULL_TURN * k / g;
            const double along[3] = {centre[0] + radius * std::cos(angle),
                                     centre[1] + radius * std::sin(angle), centre[2]};
            segment_state_add(&entity, along, &state);
        }
    }
    viewing_current_point_set(start);
    std::copy(start, start + 3, point_out);
}
}  // namespace

// ---- Device options -------------------------------------------------------------------------

std::int32_t device_draws_arcs() {
    return device_options_get().draws_arcs;
}
std::int32_t device_draws_circles() {
    return device_options_get().draws_circles;
}
std::int32_t device_fills_polygons() {
    return device_options_get().fills_polygons;
}
#ifdef MDDXF_TEST_HOOKS
// Index 0 is the word for curves, index 1 the one for conics. A negative value falls through to
// the loaded options, so 0 can be given to force a word off.
static constinit std::int32_t rational_words_given[2] = {-1, -1};
void device_rational_words_set(std::int32_t curves, std::int32_t conics) {
    rational_words_given[0] = curves;
    rational_words_given[1] = conics;
}
#endif
static std::int32_t rational_word(std::int32_t which) {
#ifdef MDDXF_TEST_HOOKS
    if (rational_words_given[which] >= 0) return rational_words_given[which];
#endif
    return device_options_get().rational_flags[which];
}
std::int32_t device_draws_rational_curves() {
    return rational_word(0);
}
std::int32_t device_draws_rational_conics() {
    return rational_word(1);
}

// ---- Device transform hooks -----------------------------------------------------------------

void device_transform_load(const double frame[9], const double origin[3]) {
    // The order matters here and in the hooks below: identity_block fills the whole block, then
    // the frame or the origin replaces its part of it. The other way round the identity would wipe
    // them out.
    float block[DEVICE_MATRIX_WORDS];
    identity_block(block);
    frame_into_block(frame, block);
    for (std::int32_t k = 0; k < 3; ++k) block[12 + k] = static_cast<float>(origin[k]);
    device_matrix_hand(block);
}
void device_transform_load_frame(const double frame[9]) {
    float block[DEVICE_MATRIX_WORDS];
    identity_block(block);
    frame_into_block(frame, block);
    device_matrix_hand(block);
}
void device_transform_load_translation(const double point[3]) {
    float block[DEVICE_MATRIX_WORDS];
    identity_block(block);
    for (std::int32_t k = 0; k < 3; ++k) block[12 + k] = static_cast<float>(point[k]);
    device_matrix_hand(block);
}
void device_transform_identity() {
    float block[DEVICE_MATRIX_WORDS];
    identity_block(block);
    device_matrix_hand(block);
}
// Copies out of the shared state, so the caller's block does not change with later loads. Before
// the first load it is all zeros and the count is 0.
void device_transform_last_get(float block[DEVICE_MATRIX_WORDS], std::int32_t* count) {
    std::copy(items.last_block, items.last_block + DEVICE_MATRIX_WORDS, block);
    *count = items.blocks_handed;
}

// ---- Placements ---------------------------------------------------------------------------

void compound_placement_apply(const double frame[9], const double origin[3]) {
    if (device_does_viewing() != 0) {
        // Kept for compound_placement_restore, which has to undo a load only when one was made.
        items.identity = placement_is_identity(frame, origin) ? 1 : 0;
        if (items.identity == 0) device_transform_load(frame, origin);
        return;
    }
    // The transform is saved before it is changed. The products below read the saved matrix rather
    // than the one being filled, so no element is overwritten before its last use.
    items.saved = display_matrix_get();
    const double* m = items.saved.m;
    display_matrix placed = items.saved;
    for (std::int32_t i = 0; i < 3; ++i) {
        // The origin is mapped by the old matrix and added to the old translation: with a matrix
        // that scales by 2, a translation (5, 0, 0) and an origin (1, 0, 0), the new translation
        // is (7, 0, 0).
        placed.t[i] += m[3 * i] * origin[0] + m[3 * i + 1] * origin[1] + m[3 * i + 2] * origin[2];
        for (std::int32_t j = 0; j < 3; ++j)
            placed.m[3 * i + j] = m[3 * i] * frame[j] + m[3 * i + 1] * frame[3 + j] +
                                  m[3 * i + 2] * frame[6 + j];
    }
    display_matrix_set(placed);
}

// Takes the same branch as the apply only while device_does_viewing gives the same answer, so that
// must not change between the two calls.
void compound_placement_restore() {
    if (device_does_viewing() == 0) {
        display_matrix_set(items.saved);
        return;
    }
    // The device is put back to the identity, not to an earlier block; placements therefore do not
    // nest here.
    if (items.identity == 0) device_transform_identity();
}

// ---- Pieces, circles and polygons -------------------------------------------------------------

void segment_draw_test(const double start[3], const double end[3], std::int32_t* visible,
                       double point_out[3]) {
    polyline_begin();
    double window[3], piece_start[3];
    // Whether the first point or anything at all was drawn is not passed on; the caller learns
    // only what the line call reports in visible.
    std::int32_t first = 0, drawn = 0;
    display_move_to(start, window, &first);
    display_line_to(end, piece_start, visible, point_out, &drawn);
    polyline_end();
}

std::int32_t pick_test_line_piece(const double segment[6], double piece_out[6],
                                  std::int32_t* hit_out) {
    const bool solid = pen_state_get().current_style == 1;
    // Both conditions are needed for the direct route: other line styles and pieces under a
    // stacked placement go through pick_test_segment at the end.
    if (solid && display_matrix_depth() == 0) {
        if (device_does_viewing() != 0) {
            // The device does the viewing, so the piece out is the segment as given, unclipped,
            // and it counts as a hit without any test against the window.
            std::copy(segment, segment + 6, piece_out);
            device_polyline_begin();
            device_stroke_start();
            device_send_point(segment);
            device_send_point(segment + 3);
            device_polyline_end();
            *hit_out = 1;
            return 0;
        }
        std::int32_t visible = 0;
        segment_transform_clip(segment, piece_out, &visible);
        // A segment that does not show opens no device polyline, and the hit is then 0.
        if (visible != 0) {
            device_polyline_begin();
            device_stroke_start();
            device_send_point(piece_out);
            device_send_point(piece_out + 3);
            device_polyline_end();
        }
        *hit_out = visible;
        return 0;
    }
    *hit_out = 0;
    // The hit is cleared first, since the caller's word may hold anything when it comes in.
    return pick_test_segment(segment, piece_out, hit_out);
}

std::int32_t pick_test_circle(const double circle[4], double point_out[3], std::int32_t* hit_out) {
    *hit_out = 0;
    const double centre[3] = {circle[0], circle[1], circle[2]};
    double r = circle[3];
    // The chord count grows with the square root of the radius: with a factor of 10, radius 4
    // gives 20 chords and radius 16 gives 40.
    const double counted = std::fabs(std::sqrt(r) * view_chord_factor());
    std::int32_t n = counted <= CURVE_CHORD_LIMIT ? static_cast<std::int32_t>(counted)
                                                  : static_cast<std::int32_t>(CURVE_CHORD_LIMIT);
    // A negative radius makes the root NaN. The comparison above then fails and takes the limit,
    // and this test brings the count down to 3.
    if (!(counted >= 0.0) || n < 3) n = 3;
    const double step = CURVE_FULL_TURN / n;

    // Only a solid circle may go to the device whole; another style is drawn by chords below,
    // where the dash pattern is followed.
    if (device_draws_circles() != 0 && pen_state_get().current_style == 1) {
        const double start = 0.0, end = CURVE_FULL_TURN;
        if (device_does_viewing() != 0) {
            const double arc[6] = {start, end, centre[0], centre[1], centre[2], r};
            viewing_arc_emit(arc, display_matrix_get());
            double placed[3];
            display_matrix_transform_point(centre, placed);
            device_circle_end(placed, r, point_out);
            *hit_out = 1;
            return 0;
        }
        double projected[3], radius = 0.0;
        // The fit is tried only when the view is axial. If either test fails, control leaves this
        // block and the circle is drawn by chords.
        if (display_matrix_is_axial() != 0 && arc_window_fit(centre, &r, projected, &radius) != 0) {
            device_arc(projected, &radius, &start, &end, &n);
            device_circle_end(projected, radius, point_out);
            *hit_out = 1;
            return 0;
        }
    }

    curve_style_scope style;
    const bool capture = pick_capture_on() != 0;
    double window_radius = 0.0;
    if (capture) model_to_display_length(&r, centre, &window_radius);
    // The 0 without capture is never used as a divisor, because the loop below continues before it
    // reaches the % when capture is off.
    const std::int32_t per_state = capture ? capture_chords(window_radius, step) : 0;
    double sin_start = 0.0, cos_start = 1.0;
    const double step_sin = std::sin(step), step_cos = std::cos(step);
    chord_chain chain(hit_out, point_out);
    chain.begin(
        [&] {
            double length = 0.0;
            dash_arc_length(&n, centre, &r, &sin_start, &cos_start, &step_sin, &step_cos,
                            &length);
            return length;
        },
        CHORD_CHAIN_CLOSED);
    std::int32_t state = -1, seen = 0;
    double point[3] = {centre[0] + r, centre[1], centre[2]};
    // The move stands first in the condition so that it runs whether or not capture collects;
    // swapped, the chain would have no start when capture is off.
    if (chain.move(point) && capture) segment_state_init(&state);
    // Up to and including n: the last chord ends at the full turn and closes the circle.
    for (std::int32_t i = 1; i <= n; ++i) {
        // Each angle is computed from i rather than by adding steps, so rounding does not build up
        // along the circle.
        const double angle = i * step;
        point[0] = centre[0] + r * std::cos(angle);
        point[1] = centre[1] + r * std::sin(angle);
        if (!chain.line(point) || !capture) continue;
        // Counts visible chords only. With 15 per state, a state is started at the 1st, 16th and
        // 31st chord that shows; hidden ones do not advance the count.
        if (seen % per_state == 0) segment_state_init(&state);
        ++seen;
    }
    // One more state at the end takes in the last visible stretch, which need not fill a whole
    // group of chords.
    if (capture && *hit_out != 0) segment_state_init(&state);
    chain.end();
    return 0;
}

std::int32_t pick_test_polygon(const std::int32_t* count, const double* points,
                               double point_out[3], std::int32_t* visible) {
    *visible = 0;
    const std::int32_t n = *count;
    // Fewer than three points leave visible 0 and point_out untouched.
    if (n < 3) return 0;
    const bool filled = device_render_count_get() != 0;
    polyline_begin();
    if (filled) {
        // The mode and the flag are set together and cleared together below; a return added
        // between the two places would leave polygon_fill_active answering 1.
        polygon_mode_set(1);
        items.fill_active = 1;
    }
    // The caller's visible and point_out are written here only. The edges below report into
    // locals, so a polygon whose first point is outside answers 0 even when its edges show.
    display_move_to(points, point_out, visible);
    double start[3], end[3];
    std::int32_t seen = 0, drawn = 0;
    for (std::int32_t k = 1; k < n; ++k) display_line_to(points + 3 * k, start, &seen, end, &drawn);
    // A triangle has two edges from the loop and this third one back to the first point. It is
    // left out only when the polygon is filled and its first point showed.
    if (!(filled && *visible != 0)) display_line_to(points, start, &seen, end, &drawn);
    if (filled) {
        polygon_mode_set(0);
        items.fill_active = 0;
    }
    polyline_end();
    return 0;
}

std::int32_t polygon_fill_active() {
    return items.fill_active;
}

// ---- Curves by class ----------------------------------------------------------------------

std::int32_t compound_item_curve_test(const double range[2], double* geometry,
                                      std::int32_t* class_record, double point_out[3],
                                      std::int32_t* hit_out) {
    // Only the conic, the piecewise curve and the spline take the ordered values. The line and the
    // arc get the range as given, so a falling range keeps its direction.
    const double low = std::min(range[0], range[1]), high = std::max(range[0], range[1]);
    const double ordered[2] = {low, high};
    switch (class_record[CURVE_HEADER_CLASS]) {
        case CLASS_POINT.value: {
            const std::int32_t kind = PICK_POINT_CROSS;
            return pick_test_point(&kind, geometry, point_out, hit_out);
        }
        case CLASS_LINE.value: {
            const double* p0 = geometry + CURVE_RECORD_LINE_ENDS;
            const double* p1 = p0 + 3;
            double piece[6], window[6];
            for (std::int32_t c = 0; c < 3; ++c) {
                // The range is a pair of fractions along the line: from (0, 0, 0) to (10, 0, 0)
                // the range 0.2 to 0.5 gives the piece from x = 2 to x = 5, and 0.5 to 0.2 the
                // same piece backwards.
                piece[c] = p0[c] + range[0] * (p1[c] - p0[c]);
                piece[3 + c] = p0[c] + range[1] * (p1[c] - p0[c]);
            }
            polyline_begin();
            // Visibility goes to a local, so a piece that does not show leaves a hit and a point
            // already set by an earlier item as they are.
            std::int32_t visible = 0;
            pick_test_segment(piece, window, &visible);
            polyline_end();
            if (visible != 0) {
                std::copy(window + 3, window + 6, point_out);
                *hit_out = 1;
            }
            return 0;
        }
        case CLASS_ARC.value: {
            // The range takes the place of the record's own angles; elements 2 to 5 are the centre
            // and the radius.
            const double arc[6] = {range[0], range[1],    geometry[2],
                                   geometry[3], geometry[4], geometry[5]};
            return pick_test_with_transform(arc, geometry + CURVE_RECORD_ARC_FRAME, point_out, hit_out);
        }
        case CLASS_CONIC.value: {
            const std::int32_t header[2] = {CLASS_CONIC.value, class_record[CURVE_RECORD_CONIC_SUBKIND]};
            // Works on a copy, so that putting the range into the first two elements does not
            // change the caller's loaded record.
            double conic[7];
            std::copy(geometry, geometry + 7, conic);
            conic[0] = low;
            conic[1] = high;
            return pick_test_conic_placed(header, conic, geometry + CURVE_RECORD_CONIC_FRAME, point_out,
                                          hit_out);
        }
        case CLASS_PIECEWISE.value:
            return pick_test_piecewise_curve(class_record, geometry, ordered, point_out, hit_out);
        case CLASS_SPLINE.value:
            return pick_test_bspline_curve(class_record, geometry, ordered, point_out, hit_out);
        default:
            return 0;
    }
}

std::int32_t pick_test_curve_by_class(const entity_tag* tag, double point_out[3],
                                      std::int32_t* hit_out) {
    *hit_out = 0;
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    curve_record_load(tag, header, geometry);
    // A point has no interval. The range 0 to 1 only fills the argument, as the point case does
    // not read it, and the pen is set to the solid style before the mark is drawn.
    if (header[CURVE_HEADER_CLASS] == CLASS_POINT.value) {
        const std::int32_t solid = 1;
        pen_set_line_style(&solid);
        const double whole[2] = {0.0, 1.0};
        return compound_item_curve_test(whole, geometry, header, point_out, hit_out);
    }
    // The first two elements of the record hold the curve's interval, so passing them as the range
    // draws the whole curve.
    const double interval[2] = {geometry[0], geometry[1]};
    return compound_item_curve_test(interval, geometry, header, point_out, hit_out);
}

void compound_arrow_test(const entity_tag*, const double item_frame[12], const double item[4],
                         const std::int32_t* one_wing, double point_out[3],
                         std::int32_t* hit_out) {
    // Three points of three doubles, with the tip in the middle: elements 3 to 5 are the tip, 0 to
    // 2 the first wing and 6 to 8 the second.
    double points[9];
    const double tip[2] = {item[0], item[1]};
    const double direction[2] = {item[2], item[3]};
    arrow_symbol_points(item_frame, tip, direction, points);
    std::int32_t visible = 0;
    double end[3];
    segment_draw_test(points + 3, points, &visible, end);
    if (visible != 0) {
        *hit_out = 1;
        std::copy(end, end + 3, point_out);
    }
    // When both wings show, the second one's window end replaces the first one's. The hit is only
    // ever set here, so one from an earlier item survives.
    if (*one_wing != 0) return;
    segment_draw_test(points + 3, points + 6, &visible, end);
    if (visible != 0) {
        *hit_out = 1;
        std::copy(end, end + 3, point_out);
    }
}

// The end point and the drawn word stay in locals, which is why the mark can never become a hit.
void circle_mark_draw(const double arc[6]) {
    double end[3];
    std::int32_t drawn = 0;
    arc_draw(arc, end, &drawn);
}

void compound_start_mark_draw(std::int32_t* class_record, double* geometry,
                              const double item_frame[12], const double current_frame[12]) {
    double start[3] = {}, tangent[3] = {};
    // The first element of the record is the start of the curve's interval; a copy is passed, so
    // the record keeps its value.
    double t = geometry[0];
    curve_record_point_tangent_at(class_record, geometry, &t, start, tangent);
    double centre[3], frame[9];
    for (std::int32_t i = 0; i < 3; ++i) {
        // The rows of the item frame map the start point, while the product below uses that frame
        // transposed. With an identity item frame the centre is the start point itself and the
        // frame is the current one.
        centre[i] = item_frame[3 * i] * start[0] + item_frame[3 * i + 1] * start[1] +
                    item_frame[3 * i + 2] * start[2];
        for (std::int32_t j = 0; j < 3; ++j)
            frame[3 * i + j] = item_frame[i] * current_frame[j] +
                               item_frame[3 + i] * current_frame[3 + j] +
                               item_frame[6 + i] * current_frame[6 + j];
    }
    double radius = 0.0;
    length_div_view_scale(&START_MARK_RADIUS, &radius);
    const double circle[6] = {0.0, CURVE_FULL_TURN, centre[0], centre[1], centre[2], radius};
    // The current placement has to go first: applying the mark's frame on top of it would save the
    // already placed transform and lose the unplaced one.
    compound_placement_restore();
    compound_placement_apply(frame, current_frame + 9);
    circle_mark_draw(circle);
    compound_placement_restore();
    // The current placement is put back so that the caller's own restore still has its apply to
    // undo.
    compound_placement_apply(current_frame, current_frame + 9);
}

// ---- Polygon output words of the text layout ---------------------------------------------------

std::int32_t polygon_output_on() {
    // Reduces the option word to 0 or 1, whatever nonzero value it holds.
    return device_fills_polygons() != 0 ? 1 : 0;
}
std::int32_t polygon_output_level() {
    // Fill mode 2 gives level 0 and fill mode 5 gives level 3; modes below 2 are held at 0 instead
    // of going negative.
    return std::max(device_options_get().fill_mode - POLYGON_LEVEL_FILL_BASE, 0);
}
