// The primitive geometry emitters: what the primitive state machine (primitive.cpp) calls for each
// piece of kernel geometry, with the parameter interval to draw and the pen already set. Lines,
// circles and ellipses are drawn in their local frame through the display matrix stack, polylines
// over partial ranges with software dashes, and the visible runs of a whole solid polyline are
// collected without a device for the host. Point-and-vector curves go into the point-pair list.
// Every emitter first offers its piece to the pass's item hook when that hook asked for geometry.
#include <algorithm>
#include <cmath>
#include <vector>

#include "access/accessors.h"
#include "app/app.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/primitive_inner.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {
constexpr double EMIT_FULL_TURN = 6.283185307179586;
constexpr std::int32_t EMIT_SOLID = 1;
// Window coordinates closer to 0 than this are stored as 0 in single-precision points.
constexpr double FAST_POINT_ZERO = 1.0e-12;
// An element's end lies on a polyline segment when it is off the segment's line by no more than
// the second unit factor times the view scale times this.
constexpr double ELEMENT_END_FACTOR = 1.0e-6;
// Record words of the geometry (doubles).
constexpr std::int32_t CIRCLE_RADIUS = 6;
constexpr std::int32_t CIRCLE_START = 7;
constexpr std::int32_t CIRCLE_END = 10;
constexpr std::int32_t CIRCLE_RECORD = 13;
constexpr std::int32_t ELLIPSE_MAJOR = 6;
constexpr std::int32_t ELLIPSE_MAJOR_RADIUS = 9;
constexpr std::int32_t ELLIPSE_MINOR_RADIUS = 10;
constexpr std::int32_t ELLIPSE_START = 11;
constexpr std::int32_t ELLIPSE_END = 14;
constexpr std::int32_t ELLIPSE_RECORD = 17;
// Descriptor words of a point-and-vector item: the sub-curve count, then each one's point count.
constexpr std::int32_t PAIRS_COUNT_WORD = 2;
// The fast path scales this many points at a time before viewing them.
constexpr std::int32_t FAST_SCALE_BLOCK = 256;
// The source line the fast path reports an unknown run status with.
constexpr std::int32_t FAST_STATUS_LINE = 1584;

struct PointPairs {
    std::int32_t count;
    std::vector<float> positions;  // count triples
    std::vector<float> seconds;    // count triples
};
struct EmitterState {
    bool pairs_made = false;  // the list exists (made by the first collection)
};
constinit EmitterState emitter;
std::vector<PointPairs>& pair_list() {
    static std::vector<PointPairs> list;
    return list;
}

bool style_solid() {
    return pen_state_get().current_style == EMIT_SOLID;
}
void scaled_point(const double* point, double scale, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = point[k] * scale;
}
float fast_value(double value) {
    return std::fabs(value) < FAST_POINT_ZERO ? 0.0f : static_cast<float>(value);
}
double point_distance(const double* a, const double* b) {
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
void point_between(const double* a, const double* b, double t, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] + t * (b[k] - a[k]);
}

// The frame's rows applied to a point.
void frame_map(const double frame[9], const double* point, double out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] =
            frame[3 * r] * point[0] + frame[3 * r + 1] * point[1] + frame[3 * r + 2] * point[2];
}
void frame_transpose(const double frame[9], double out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * c + r] = frame[3 * r + c];
}

// The angles of an arc of the form: from the interval for the full forms, from the mapped end
// points for the arc forms (x and y divided by the radii), a full turn added when the end angle is
// below the start (for an ellipse also when equal), the arc-part form keeping the interval's part.
void arc_angles(std::int32_t form, const double* mapped_start, const double* mapped_end,
                const double centre[3], const double radii[2], bool ellipse,
                const double interval[2], double angles[2]) {
    if (form == EMIT_FULL || form == EMIT_FULL_PART) {
        const bool part = form == EMIT_FULL_PART;
        angles[0] = part ? interval[0] * EMIT_FULL_TURN : 0.0;
        angles[1] = part ? interval[1] * EMIT_FULL_TURN : EMIT_FULL_TURN;
        return;
    }
    for (int end = 0; end < 2; ++end) {
        const double* p = end == 0 ? mapped_start : mapped_end;
        const double x = (p[0] - centre[0]) / radii[0], y = (p[1] - centre[1]) / radii[1];
        angle_of_vector_2d(&y, &x, &angles[end]);
    }
    if (angles[1] < angles[0] || (ellipse && angles[1] == angles[0])) angles[1] += EMIT_FULL_TURN;
    if (form != EMIT_ARC_PART) return;
    const double a0 = angles[0], sweep = angles[1] - angles[0];
    angles[0] = a0 + sweep * interval[0];
    angles[1] = a0 + sweep * interval[1];
}

// The line type number an offered piece is told with.
std::int32_t offer_line_type(const display_pass_state* state) {
    return primitive_descriptor(state, LINE_WORD) - FACET_LINE_TYPE_BASE;
}
}  // namespace

std::int32_t element_offer(display_pass_state* state, const double* geometry, const double* frame,
                           const double* angles) {
    if (state->hook_modes[HOOK_ITEM] != 2 || state->hooks[HOOK_ITEM] == nullptr) return 0;
    state->element_geometry = geometry;
    state->element_frame = frame;
    state->element_angles = angles;
    if (state->display_flag_1 == 0) state->element_line_type = offer_line_type(state);
    (void)state->hooks[HOOK_ITEM](PHASE_ITEM, state->user_value, state);
    return 1;
}

// ---- Lines --------------------------------------------------------------------------------------

std::int32_t emit_line(display_pass_state* state, const double* record, const double interval[2],
                       std::int32_t* drawn) {
    *drawn = 0;
    const double scale = state->unit_scale[0];
    double segment[6];
    scaled_point(record, scale, segment);
    scaled_point(record + 3, scale, segment + 3);
    if (!(interval[1] > interval[0])) return 0;
    if (interval[0] > 0.0 || interval[1] < 1.0) {
        double whole[6];
        for (int k = 0; k < 6; ++k) whole[k] = segment[k];
        point_between(whole, whole + 3, interval[1], segment + 3);
        point_between(whole, whole + 3, interval[0], segment);
    }
    if (element_offer(state, segment, nullptr, interval) != 0) return 0;
    double device_segment[6];
    std::int32_t visible = 0;
    if (style_solid()) {
        segment_transform_clip(segment, device_segment, &visible);
        const pen_record none = {};
        if (visible != 0) line_draw_with_pens(segment, device_segment, 0, 0, none);
        *drawn = visible;
        return 0;
    }
    polyline_begin();
    double length = 0.0;
    segment_displayed_length(segment, segment + 3, &length);
    const std::int32_t open_curve = 1;
    dash_pattern_prepare(&length, &open_curve);
    std::int32_t element = 1, symbol = 0, dashed = 0;
    double remaining = 0.0, running[3], window[3], end[3];
    dash_walk_start(&element, &remaining, &symbol);
    display_move_to(segment, window, &visible);
    dash_line_to(segment, segment + 3, window, &visible, &element, &remaining, end, &dashed,
                 &symbol, running);
    polyline_end();
    *drawn = visible != 0 || dashed != 0 ? 1 : 0;
    return 0;
}

// ---- Circles and ellipses -----------------------------------------------------------------------

std::int32_t emit_circle(display_pass_state* state, const std::int32_t* form, const double* record,
                         const double interval[2], std::int32_t* drawn) {
    *drawn = 0;
    const double scale = state->unit_scale[0];
    double frame[9];
    frame_from_normal(record + 3, frame);
    double centre[3];
    frame_map(frame, record, centre);
    const double radius = record[CIRCLE_RADIUS] * scale;
    double mapped_start[3] = {}, mapped_end[3] = {};
    if (*form == EMIT_ARC || *form == EMIT_ARC_PART) {
        frame_map(frame, record + CIRCLE_START, mapped_start);
        frame_map(frame, record + CIRCLE_END, mapped_end);
    }
    const double unit_radii[2] = {1.0, 1.0};
    double angles[2];
    arc_angles(*form, mapped_start, mapped_end, centre, unit_radii, false, interval, angles);
    for (double& c : centre) c *= scale;
    if (element_offer(state, record, frame, angles) != 0) return 0;
    if (angles[1] == angles[0]) return 0;  // exact: an arc of no sweep draws nothing
    double placement[9];
    frame_transpose(frame, placement);
    display_matrix_push(placement);
    const double arc[6] = {angles[0], angles[1], centre[0], centre[1], centre[2], radius};
    const pen_record none = {};
    double end[3];
    arc_draw_with_pens(arc, end, drawn, 0, 0, none);
    display_matrix_pop(end);
    return 0;
}

std::int32_t emit_ellipse(display_pass_state* state, const std::int32_t* form, const double* record,
                          const double interval[2], std::int32_t* drawn) {
    *drawn = 0;
    const double scale = state->unit_scale[0];
    const double tolerance = tolerance_length_get();
    double normal[3], major[3], length = 0.0;
    vec3_normalize_tol(record + 3, tolerance, &length, normal);
    vec3_normalize_tol(record + ELLIPSE_MAJOR, tolerance, &length, major);
    const double minor[3] = {normal[1] * major[2] - normal[2] * major[1],
                             normal[2] * major[0] - normal[0] * major[2],
                             normal[0] * major[1] - normal[1] * major[0]};
    const double frame[9] = {major[0], major[1],  major[2],  minor[0], minor[1],
                             minor[2], normal[0], normal[1], normal[2]};
    double centre[3];
    frame_map(frame, record, centre);
    const double radii[2] = {record[ELLIPSE_MAJOR_RADIUS], record[ELLIPSE_MINOR_RADIUS]};
    double mapped_start[3] = {}, mapped_end[3] = {};
    if (*form == EMIT_ARC || *form == EMIT_ARC_PART) {
        frame_map(frame, record + ELLIPSE_START, mapped_start);
        frame_map(frame, record + ELLIPSE_END, mapped_end);
    }
    double angles[2];
    arc_angles(*form, mapped_start, mapped_end, centre, radii, true, interval, angles);
    for (double& c : centre) c *= scale;
    if (element_offer(state, record, frame, angles) != 0) return 0;
    double placement[9];
    frame_transpose(frame, placement);
    // The conic routine's record: angles, centre, the two radii.
    const std::int32_t header[2] = {CLASS_CONIC.value, CONIC_ELLIPSE};  // class, subtype
    const double conic[7] = {angles[0], angles[1],        centre[0],       centre[1],
                             centre[2], radii[0] * scale, radii[1] * scale};
    double end[3];
    std::int32_t hit = 0;
    pick_test_conic_placed(header, conic, placement, end, &hit);
    *drawn = hit;
    return 0;
}

// ---- Polylines ----------------------------------------------------------------------------------

namespace {
// The points of a polyline range, scaled: from where the start length falls to where the end
// length falls (the whole polyline when the range is not partial or starts beyond it).
std::vector<double> range_points(const double* points, std::int32_t count, double scale,
                                 bool partial, double start_length, double end_length) {
    std::vector<double> lengths(static_cast<std::size_t>(count > 1 ? count - 1 : 0));
    double total = 0.0;
    for (std::int32_t k = 0; k + 1 < count; ++k) {
        lengths[static_cast<std::size_t>(k)] = point_distance(points + 3 * k, points + 3 * k + 3);
        total += lengths[static_cast<std::size_t>(k)];
    }
    if (partial && !(start_length < total)) partial = false;  // starts beyond every segment
    double point[3];
    std::int32_t first = 0;
    double before = 0.0;  // the length up to segment `first`
    if (partial) {
        while (first + 1 < count - 1 &&
               before + lengths[static_cast<std::size_t>(first)] <= start_length)
            before += lengths[static_cast<std::size_t>(first++)];
        const double piece = lengths[static_cast<std::size_t>(first)];
        point_between(points + 3 * first, points + 3 * first + 3,
                      piece > 0.0 ? (start_length - before) / piece : 0.0, point);
    } else {
        for (int k = 0; k < 3; ++k) point[k] = points[k];
    }
    std::vector<double> out(point, point + 3);
    out.reserve(3 * static_cast<std::size_t>(count) + 3);
    for (std::int32_t k = first; k + 1 < count; ++k) {
        const double piece = lengths[static_cast<std::size_t>(k)];
        if (partial && end_length <= before + piece) {
            point_between(points + 3 * k, points + 3 * k + 3,
                          piece > 0.0 ? (end_length - before) / piece : 1.0, point);
            out.insert(out.end(), point, point + 3);
            break;
        }
        out.insert(out.end(), points + 3 * k + 3, points + 3 * k + 6);
        before += piece;
    }
    for (double& value : out) value *= scale;
    return out;
}

// Draws the points as one polyline, solid or dashed in the current style: whether something was
// visible.
bool points_draw(const std::vector<double>& points) {
    const std::int32_t count = static_cast<std::int32_t>(points.size() / 3);
    if (count < 1) return false;
    polyline_begin();
    const bool solid = style_solid();
    std::int32_t element = 1, symbol = 0;
    double remaining = 0.0, running[3] = {};
    if (!solid) {
        double length = 0.0;
        for (std::int32_t k = 0; k + 1 < count; ++k) {
            double piece = 0.0;
            segment_displayed_length(points.data() + 3 * k, points.data() + 3 * k + 3, &piece);
            length += piece;
        }
        const std::int32_t closed = 1;
        dash_pattern_prepare(&length, &closed);
        dash_walk_start(&element, &remaining, &symbol);
    }
    double window[3], start[3], end[3];
    std::int32_t visible = 0;
    display_move_to(points.data(), window, &visible);
    bool seen = visible != 0;
    for (std::int32_t k = 1; k < count; ++k) {
        const double* at = points.data() + 3 * k;
        std::int32_t line_drawn = 0;
        if (solid)
            display_line_to(at, start, &visible, end, &line_drawn);
        else
            dash_line_to(at - 3, at, window, &visible, &element, &remaining, end, &line_drawn,
                         &symbol, running);
        seen = seen || line_drawn != 0;
    }
    polyline_end();
    return seen;
}

// While the display records, the points go to the current graphic definition as one line record
// per segment, with the display's current pen, instead of being drawn.
void points_record(const std::vector<double>& points) {
    const std::int32_t unit = graphic_definition_unit();
    const display_pen current = display_current_pen();
    const std::int32_t pen[3] = {current.colour, current.style, current.width};
    for (std::size_t k = 3; k + 3 <= points.size(); k += 3)
        write_line_record(&unit, points.data() + k - 3, points.data() + k, pen);
}
}  // namespace

std::int32_t emit_polyline_general(display_pass_state* state, const double interval[2],
                                   double total_length, std::int32_t* drawn) {
    *drawn = 0;
    const bool partial = total_length > 0.0;
    double from = interval[0], to = interval[1];
    if (partial) {
        from = from < 0.0 ? 0.0 : (from > 1.0 ? 1.0 : from);
        to = to < 0.0 ? 0.0 : (to > 1.0 ? 1.0 : to);
        if (!(to > from)) return 0;
    }
    const std::vector<double> points =
        range_points(state->points, state->point_count, state->unit_scale[0], partial,
                     from * total_length, to * total_length);
    if (display_recording_switch_get() != 0) {
        points_record(points);
        return 0;
    }
    *drawn = points_draw(points) ? 1 : 0;
    return 0;
}

std::int32_t polyline_fast_points(display_pass_state* state, std::int32_t* run_counts,
                                  float* points) {
    const double scale = state->unit_scale[0];
    std::int32_t runs = 0, stored = 0;
    const auto store = [&](const double* p) {
        for (int k = 0; k < 3; ++k) points[3 * stored + k] = fast_value(p[k]);
        ++stored;
        ++run_counts[runs - 1];
    };
    // The points are scaled a block ahead of the viewing steps: a point scaled just before it is
    // viewed is read back by wider loads than the stores that wrote it, and that stall cost as
    // much as the viewing itself.
    double scaled[3 * FAST_SCALE_BLOCK];
    double out[3], start[3];
    for (std::int32_t k = 0; k < state->point_count; ++k) {
        const std::int32_t in_block = k % FAST_SCALE_BLOCK;
        if (in_block == 0) {
            const std::int32_t block = std::min(FAST_SCALE_BLOCK, state->point_count - k);
            for (std::int32_t j = 0; j < block; ++j)
                scaled_point(state->points + 3 * (k + j), scale, scaled + 3 * j);
        }
        const double* point = scaled + 3 * in_block;
        std::int32_t visible = 0, visible_too = 0, status = 0;
        if (k == 0) {
            display_move_compute(point, out, &visible);
            if (visible == 0) continue;
            run_counts[runs++] = 0;
            store(out);
            continue;
        }
        display_line_compute(point, start, &visible, out, &visible_too, &status);
        if (status == 3) continue;
        if (status != 1 && status != 2)
            report_error(__FILE__, FAST_STATUS_LINE, "A polyline point has the run status %d.",
                         status);
        if (status == 2 || runs == 0) {
            run_counts[runs++] = 0;
            store(start);
        }
        store(out);
    }
    return runs;
}

std::int32_t emit_polyline(display_pass_state* state, const double interval[2], double total_length,
                           std::int32_t* drawn) {
    *drawn = 0;
    if (element_offer(state, state->points, nullptr, interval) != 0) return 0;
    const bool fast = style_solid() && interval[0] <= 0.0 && interval[1] >= 1.0 &&
                      device_is_open() == 0 && display_no_drawing_get() == 1 &&
                      state->pass_mode != PASS_DRAW_CAPTURE;
    if (!fast) {
        emit_polyline_general(state, interval, total_length, drawn);
    } else if (state->point_count > 0) {
        const auto size = static_cast<std::size_t>(state->point_count);
        std::vector<std::int32_t> run_counts(size);
        // A run that re-enters the window adds its clipped start: at most two points per point.
        std::vector<float> points(6 * size);
        std::int32_t runs = polyline_fast_points(state, run_counts.data(), points.data());
        if (runs > 0) {
            *drawn = 1;
            // The host takes one run, or several with their count, through its empty
            // device-command hook.
            if (secondary_mode_get() != 2) {
                if (runs == 1)
                    noop_hook_h();
                else
                    noop_hook_h(&runs);
            }
        }
    }
    if (*drawn != 0) note_chord_approximation();
    return 0;
}

std::int32_t polyline_element_ends(display_pass_state* state, std::int32_t* segments_out) {
    const double tolerance =
        state->unit_scale[1] * viewing_state_get().view_scale * ELEMENT_END_FACTOR;
    const double* points = state->points;
    std::int32_t found = 1;
    for (std::int32_t e = 0; e + 1 < state->element_count; ++e) {
        const double* end = state->element_points + 3 * e;
        segments_out[e] = 0;
        bool on_segment = false;
        for (std::int32_t k = 0; k + 1 < state->point_count && !on_segment; ++k) {
            const double* a = points + 3 * k;
            const double d[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
            const double w[3] = {end[0] - a[0], end[1] - a[1], end[2] - a[2]};
            const double cross[3] = {d[1] * w[2] - d[2] * w[1], d[2] * w[0] - d[0] * w[2],
                                     d[0] * w[1] - d[1] * w[0]};
            const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (squared == 0.0) continue;  // exact: a repeated point is no segment
            const double along = (d[0] * w[0] + d[1] * w[1] + d[2] * w[2]) / squared;
            const double off =
                std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) /
                std::sqrt(squared);
            if (off <= tolerance && along >= 0.0 && along <= 1.0) {
                segments_out[e] = k;
                on_segment = true;
            }
        }
        if (!on_segment) found = 0;
    }
    return found;
}

namespace {
// The style of an element of a merged item: the saved style when it is visible, the pass's
// hidden style when it is hidden (while display flag 0 is set); whether it is drawn at all.
bool element_style(display_pass_state* state, std::int32_t code) {
    if (state->display_flag_0 != 0) {
        const std::int32_t style =
            code == FACET_ELEMENT_VISIBLE ? display_saved_pen().style : state->hidden_line_style;
        pen_set_line_style(&style);
        primitive_pen_changed_mark();
    }
    return code == FACET_ELEMENT_VISIBLE || state->display_flag_0 != 0;
}
// Element e's end point: its own point; the last element ends at the polyline's last point.
const double* element_end(const display_pass_state* state, std::int32_t e) {
    if (e + 1 >= state->element_count) return state->points + 3 * (state->point_count - 1);
    return state->element_points + 3 * e;
}
}  // namespace

std::int32_t emit_polyline_split(display_pass_state* state) {
    std::vector<std::int32_t> ends(static_cast<std::size_t>(state->element_count));
    (void)polyline_element_ends(state, ends.data());
    const double scale = state->unit_scale[0];
    std::int32_t first_segment = 0;
    const double* start = state->points;
    std::int32_t any = 0;
    for (std::int32_t e = 0; e < state->element_count; ++e) {
        const bool last = e + 1 == state->element_count;
        const std::int32_t last_segment =
            last ? state->point_count - 2 : ends[static_cast<std::size_t>(e)];
        const double* end = element_end(state, e);
        if (element_style(state, state->element_codes[e])) {
            // The element's points: its start, the inner points of its segments, its end.
            std::vector<double> points(start, start + 3);
            for (std::int32_t k = first_segment + 1; k <= last_segment; ++k)
                points.insert(points.end(), state->points + 3 * k, state->points + 3 * k + 3);
            points.insert(points.end(), end, end + 3);
            for (double& value : points) value *= scale;
            if (points_draw(points)) any = 1;
        }
        start = end;
        first_segment = last_segment;
    }
    if (any != 0) state->drawn = 1;
    return 0;
}

// ---- Point-and-vector curves --------------------------------------------------------------------

void point_pairs_create(display_pass_state*) {
    pair_list().clear();
    pair_list().reserve(50);
    emitter.pairs_made = true;
}

std::int32_t point_pairs_collect(display_pass_state* state, std::int32_t* drawn) {
    *drawn = 0;
    static constexpr double whole[2] = {0.0, 1.0};
    if (element_offer(state, state->points, nullptr, whole) != 0) return 0;
    if (!emitter.pairs_made) point_pairs_create(state);
    const std::int32_t curves = primitive_descriptor(state, PAIRS_COUNT_WORD);
    const double scale = state->unit_scale[0];
    const double* at = state->points;
    const double* past = state->points + 3 * state->point_count;
    for (std::int32_t c = 0; c < curves; ++c) {
        const std::int32_t count = primitive_descriptor(state, PAIRS_COUNT_WORD + 1 + c);
        if (count <= 0 || at + 6 * count > past) break;  // counts beyond the item's points
        PointPairs entry{count, {}, {}};
        for (std::int32_t k = 0; k < count; ++k) {
            double position[3], second[3];
            scaled_point(at + 3 * k, scale, position);
            for (int i = 0; i < 3; ++i) second[i] = at[3 * (count + k) + i];
            if (display_matrix_depth() > 0) {
                display_matrix_apply_in_place(position);
                display_matrix_apply_in_place(second);
            }
            for (int i = 0; i < 3; ++i) {
                entry.positions.push_back(fast_value(position[i]));
                entry.seconds.push_back(fast_value(second[i]));
            }
        }
        pair_list().push_back(std::move(entry));
        at += 6 * count;
    }
    *drawn = 1;
    return 0;
}

std::int32_t point_pairs_exist() {
    return emitter.pairs_made ? 1 : 0;
}
std::int32_t point_pairs_count() {
    return emitter.pairs_made ? static_cast<std::int32_t>(pair_list().size()) : 0;
}
void point_pairs_entry(std::int32_t entry, std::int32_t* count_out, const float** positions_out,
                       const float** seconds_out) {
    const PointPairs& pairs = pair_list().at(static_cast<std::size_t>(entry));
    *count_out = pairs.count;
    *positions_out = pairs.positions.data();
    *seconds_out = pairs.seconds.data();
}
void point_pairs_free() {
    pair_list().clear();
    pair_list().shrink_to_fit();
    emitter.pairs_made = false;
}
void point_pairs_hand_over() {
    const std::int32_t count = point_pairs_count();
    noop_hook_h(pair_list().data(), &count);  // the host's list hook
    point_pairs_free();
}

// ---- The front end ------------------------------------------------------------------------------

std::int32_t primitive_emit_by_type(display_pass_state* state, const double* geometry,
                                    const double interval[2], double total_length,
                                    std::int32_t* drawn) {
    *drawn = 0;
    const bool whole = interval[0] == 0.0 && interval[1] == 1.0;  // exact: the default interval
    std::int32_t result = 0;
    switch (primitive_descriptor(state, LINE_WORD)) {
        case FACET_LINE_SEGMENT:
            result = emit_line(state, geometry, interval, drawn);
            break;
        case FACET_LINE_ARC:
        case FACET_LINE_CIRCLE:
        case FACET_LINE_ELLIPTIC_ARC:
        case FACET_LINE_ELLIPSE: {
            const std::int32_t line_type = primitive_descriptor(state, LINE_WORD);
            const bool arc = line_type == FACET_LINE_ARC || line_type == FACET_LINE_ELLIPTIC_ARC;
            const std::int32_t form =
                arc ? (whole ? EMIT_ARC : EMIT_ARC_PART) : (whole ? EMIT_FULL : EMIT_FULL_PART);
            result = line_type <= FACET_LINE_CIRCLE
                         ? emit_circle(state, &form, geometry, interval, drawn)
                         : emit_ellipse(state, &form, geometry, interval, drawn);
            break;
        }
        case FACET_LINE_POLYLINE:
            result = emit_polyline(state, interval, total_length, drawn);
            break;
        case FACET_RECORD_POSITIONS:
        case FACET_RECORD_NORMALS:
            result = point_pairs_collect(state, drawn);
            break;
        default:
            return primitive_unsupported_line_type();
    }
    if (*drawn != 0 && result == 0) state->drawn = 1;
    return result;
}

namespace {
// One element of a merged circle or ellipse: the record with the element's two end points in
// place of its own, drawn as an arc between them.
std::int32_t merged_arc_emit(display_pass_state* state, std::int32_t e, const double interval[2],
                             std::int32_t* drawn) {
    const std::int32_t line_type = primitive_descriptor(state, LINE_WORD);
    const bool circle = line_type == FACET_LINE_ARC || line_type == FACET_LINE_CIRCLE;
    const std::int32_t size = circle ? CIRCLE_RECORD : ELLIPSE_RECORD;
    const std::int32_t at = circle ? CIRCLE_START : ELLIPSE_START;
    const std::int32_t to = circle ? CIRCLE_END : ELLIPSE_END;
    std::vector<double> record(state->points,
                               state->points + (circle ? CIRCLE_START : ELLIPSE_START));
    record.resize(static_cast<std::size_t>(size));
    const double* start = e == 0 ? state->points + (circle ? CIRCLE_START : ELLIPSE_START)
                                 : state->element_points + 3 * (e - 1);
    const double* end = state->element_points + 3 * e;
    for (int k = 0; k < 3; ++k) {
        record[static_cast<std::size_t>(at + k)] = start[k];
        record[static_cast<std::size_t>(to + k)] = end[k];
    }
    const std::int32_t form = EMIT_ARC;
    return circle ? emit_circle(state, &form, record.data(), interval, drawn)
                  : emit_ellipse(state, &form, record.data(), interval, drawn);
}
}  // namespace

namespace {
// An item of several elements is drawn element by element only when the closing item brought an
// end point for each (for a polyline, for each element but the last).
bool elements_usable(const display_pass_state* state, std::int32_t line_type) {
    if (state->element_count <= 1 || state->element_points == nullptr) return false;
    const std::int32_t available =
        primitive_counts_points(line_type) ? state->geometry_count : state->geometry_count / 3;
    const std::int32_t needed =
        line_type == FACET_LINE_POLYLINE ? state->element_count - 1 : state->element_count;
    return available >= needed;
}
}  // namespace

std::int32_t primitive_emit(display_pass_state* state, const double interval[2],
                            double total_length, std::int32_t* drawn) {
    *drawn = 0;
    const std::int32_t line_type = primitive_descriptor(state, LINE_WORD);
    if (elements_usable(state, line_type)) {
        if (state->merging != 0 && line_type == FACET_LINE_POLYLINE)
            return emit_polyline_split(state);
        std::int32_t result = 0;
        for (std::int32_t e = 0; e < state->element_count; ++e) {
            if (!element_style(state, state->element_codes[e])) continue;
            if (line_type >= FACET_LINE_ARC && line_type <= FACET_LINE_ELLIPSE) {
                result = merged_arc_emit(state, e, interval, drawn);
                if (*drawn != 0 && result == 0) state->drawn = 1;
            } else {
                // A straight element runs from the previous element's end to its own.
                const double* start = e == 0 ? state->points : state->element_points + 3 * (e - 1);
                const double* end = state->element_points + 3 * e;
                const double segment[6] = {start[0], start[1], start[2], end[0], end[1], end[2]};
                result = primitive_emit_by_type(state, segment, interval, total_length, drawn);
            }
            if (result != 0) break;
        }
        return result;
    }
    if (state->display_flag_0 != 0 &&
        primitive_descriptor(state, WORD_ELEMENT_CODE) == FACET_ELEMENT_HIDDEN) {
        pen_set_line_style(&state->hidden_line_style);
        primitive_pen_changed_mark();
    }
    return primitive_emit_by_type(state, state->points, interval, total_length, drawn);
}
