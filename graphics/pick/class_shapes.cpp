// The shapes of classes 196, 141 and 140 (class_shapes.h).
#include "graphics/pick/class_shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/curve_tests.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/item_tests.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/surface_meshes.h"
#include "graphics/text_views/text_views.h"
#include "services/shared/point_capture.h"

namespace {
// Meridians of the wireframe only; the header is also handed to the mesh test, which receives the
// same count.
constexpr std::int32_t AXIS_SHAPE_MERIDIANS = 6;
constexpr double SEGMENT_MIDDLE = 0.5;
// The reference curves that the two-segment shape tests.
constexpr model_class TESTED_REFERENCES[] = {CLASS_ARC, CLASS_CONIC, CLASS_PIECEWISE, CLASS_SPLINE};
// An arc centre of this kind runs from the following vertex's angle to the preceding one's.
constexpr std::int32_t CENTRE_REVERSED = 1;

// Point capture stays suspended while the axis shape draws, also when an error unwinds it.
struct CaptureSuspended {
    // The destructor does not put back a saved flag: it calls pick_capture_resume, which sets
    // capture again only if its own conditions hold by then. Copying is deleted because the
    // destructor of a second copy would resume capture an extra time.
    CaptureSuspended() { pick_capture_suspend(); }
    ~CaptureSuspended() { pick_capture_resume(); }
    CaptureSuspended(const CaptureSuspended&) = delete;
    CaptureSuspended& operator=(const CaptureSuspended&) = delete;
};

// One segment in the current polyline: true when it showed, with its visible piece.
bool segment_shown(const double from[3], const double to[3], double start_out[3],
                   double end_out[3]) {
    // The caller must have a polyline open, as the move and the line go into it. The window
    // position of the move and the flags shown and drawn are ignored; the line's visible flag
    // alone decides the answer.
    double window[3];
    std::int32_t shown = 0, visible = 0, drawn = 0;
    (void)display_move_to(from, window, &shown);
    (void)display_line_to(to, start_out, &visible, end_out, &drawn);
    return visible != 0;
}

// Without an active report this does nothing, so callers need not ask first. The tag is narrowed
// to a 32-bit word, whose address the report takes.
void piece_report(const entity_tag* tag, const double start[3], const double end[3]) {
    if (pick_report_active() == 0) return;
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    pick_report_piece(&word, start, end);
}

// The arc about the centre from one point to another (angles of the two about the centre, the
// end raised by a full turn when it does not exceed the start).
bool profile_arc_drawn(const double centre[3], const double from[3], const double to[3],
                       double point_out[3]) {
    // The radius is measured to the from point alone; the to point contributes only its angle, so
    // at another distance from the centre it would not lie on the drawn arc.
    const double dx0 = from[0] - centre[0], dy0 = from[1] - centre[1];
    const double dx1 = to[0] - centre[0], dy1 = to[1] - centre[1];
    double a0 = 0.0, a1 = 0.0;
    (void)angle_of_vector_2d(&dy0, &dx0, &a0);
    (void)angle_of_vector_2d(&dy1, &dx1, &a1);
    // The sweep thus runs towards growing angles: 0.75 and 0.25 of a turn become 0.75 and 1.25,
    // half a turn. Equal angles become one full turn, which is how a profile of one point and one
    // centre draws a circle.
    if (a1 <= a0) a1 += CURVE_FULL_TURN;
    const double arc[6] = {a0, a1, centre[0], centre[1], centre[2], std::hypot(dx0, dy0)};
    double end[3];
    std::int32_t drawn = 0;
    (void)arc_draw(arc, end, &drawn);
    // point_out keeps its value when nothing showed, so callers read it only after true.
    if (drawn == 0) return false;
    std::copy(end, end + 3, point_out);
    return true;
}
}  // namespace

std::int32_t pick_test_axis_shape(const double profile[6], const double direction[3],
                                  const double point[3], const double end[3],
                                  const std::int32_t* surface_wanted, std::int32_t* visible) {
    // Named so that it lives until the function returns and covers both the segment and the
    // surface; an unnamed temporary would resume capture at once.
    const CaptureSuspended suspended;
    (void)polyline_begin();
    const double segment[6] = {point[0], point[1], point[2], end[0], end[1], end[2]};
    double piece[6];
    std::int32_t drawn = 0;
    (void)pick_test_segment(segment, piece, &drawn);
    *visible = drawn != 0 ? 1 : 0;
    (void)polyline_end();

    // Both arrays start as zeros and only the differing entries are written. The lower ends of the
    // u, v and profile ranges therefore stay 0, giving u and the profile 0 to 1 and v 0 to a full
    // turn.
    std::int32_t header[SURFACE_HEADER_WORDS] = {};
    double geometry[SURFACE_GEOMETRY_DOUBLES] = {};
    header[SURFACE_WORD_SORT] = CLASS_REVOLVED_SURFACE.value;
    header[SURFACE_WORD_PARALLELS] = 0;
    header[SURFACE_WORD_MERIDIANS] = AXIS_SHAPE_MERIDIANS;
    header[SURFACE_WORD_CLOSURE] = SURFACE_CLOSURE_UNASKED;
    // The straight profile class is stored twice, as the surface's profile sort and as the class
    // in the embedded curve header; change both together.
    header[SURFACE_WORD_PROFILE_SORT] = CLASS_STRAIGHT_PROFILE.value;
    header[SURFACE_WORD_PROFILE + CURVE_HEADER_CLASS] = CLASS_STRAIGHT_PROFILE.value;
    geometry[SURFACE_AT_U_RANGE + 1] = 1.0;
    geometry[SURFACE_AT_V_RANGE + 1] = CURVE_FULL_TURN;
    geometry[SURFACE_AT_PROFILE_INTERVAL + 1] = 1.0;
    std::copy(direction, direction + 3, geometry + SURFACE_AT_AXIS);
    std::copy(point, point + 3, geometry + SURFACE_AT_AXIS_POINT);
    std::copy(profile, profile + 6, geometry + SURFACE_AT_PROFILE);
    std::int32_t hit = 0;
    // All three conditions are needed for the mesh; if one fails, the surface is drawn as a
    // wireframe whose profile points come from straight_profile_point_at.
    if (*surface_wanted != 0 && surface_mesh_mode_get() != 0 && pick_depth_mode_get() != 0) {
        (void)pick_test_surface_mesh(header, geometry, &hit);
    } else {
        double at[3] = {};
        (void)pick_test_revolved_surface(header, geometry, straight_profile_point_at, at, &hit);
    }
    // The surface can only raise the result; a miss leaves what the segment found. The point in at
    // is discarded, since the caller gets no point.
    if (hit != 0) *visible = 1;
    return 0;
}

std::int32_t pick_test_two_segments(const entity_tag* tag, const std::int32_t flags[2],
                                    const double segments[TWO_SEGMENTS_DOUBLES],
                                    const entity_tag* reference_a, const entity_tag* reference_b,
                                    double point_out[3], std::int32_t* visible) {
    *visible = 0;
    // A zero tag means no reference curve in that slot.
    for (const entity_tag* reference : {reference_a, reference_b}) {
        if (*reference == 0) continue;
        const model_class sort{entity_class_code(reference)};
        if (std::find(std::begin(TESTED_REFERENCES), std::end(TESTED_REFERENCES), sort) ==
            std::end(TESTED_REFERENCES))
            continue;
        double at[3];
        std::int32_t hit = 0;
        (void)pick_test_curve_by_class(reference, at, &hit);
        // The check follows the test, so the second curve is still drawn after the first has hit;
        // only its point is dropped.
        if (hit == 0 || *visible != 0) continue;
        std::copy(at, at + 3, point_out);
        *visible = 1;
    }
    const double* pieces[2] = {segments, segments + TWO_SEGMENTS_SECOND};
    (void)polyline_begin();
    for (const double* s : pieces) {
        double start[3], end[3];
        // A hidden segment is neither reported nor allowed to give the point. For a visible one,
        // start and end are its visible piece, not the stored ends.
        if (!segment_shown(s, s + 3, start, end)) continue;
        if (*visible == 0) {
            std::copy(end, end + 3, point_out);
            *visible = 1;
        }
        piece_report(tag, start, end);
    }
    (void)polyline_end();
    if (get_writer_state() != 0) return 0;  // no marks in a display stream
    for (int k = 0; k < 2; ++k) {
        // Only the value 1 asks for a mark. A segment from (0, 0, 0) to (4, 2, 0) is marked at (2,
        // 1, 0). The outcome of the mark is dropped, so it changes neither visible nor point_out.
        if (flags[k] != 1) continue;
        const double* s = pieces[k];
        const double middle[3] = {(s[0] + s[3]) * SEGMENT_MIDDLE, (s[1] + s[4]) * SEGMENT_MIDDLE,
                                  (s[2] + s[5]) * SEGMENT_MIDDLE};
        double at[3];
        std::int32_t shown = 0;
        (void)pick_test_point(&TWO_SEGMENTS_MARKER, middle, at, &shown);
    }
    return 0;
}

// The walk remembers the last outline point and a pending centre. With rows (0,0,0), (4,0,0),
// (4,2,2), (4,4,0) it draws a segment to (4,0), an arc about (4,2) to (4,4) bulging to the right,
// then a closing segment to (0,0). Kind 1 on the centre would bulge the arc to the left.
profile_loop_result profile_loop_draw(const entity_tag* tag, const double origin[3],
                                      const double* rows, std::int32_t count, bool first_is_point) {
    profile_loop_result result;
    // A vertex (from 0): its point in the plane and its kind.
    const auto vertex = [&](std::int32_t index, double point[3], std::int32_t* kind) {
        const double* values = rows + 3 * index;
        point[0] = origin[0] + values[0];
        point[1] = origin[1] + values[1];
        point[2] = origin[2];
        *kind = static_cast<std::int32_t>(values[2]);
    };
    // first_end is written only while visible is still 0, so this test must come before visible is
    // set.
    const auto shown_at = [&](const double end[3]) {
        if (result.visible == 0) std::copy(end, end + 3, result.first_end);
        std::copy(end, end + 3, result.last_end);
        result.visible = 1;
    };
    const auto segment = [&](const double from[3], const double to[3]) {
        double start[3], end[3];
        (void)polyline_begin();
        const bool shown = segment_shown(from, to, start, end);
        (void)polyline_end();
        if (!shown) return;
        shown_at(end);
        piece_report(tag, start, end);
    };
    const auto arc = [&](const double centre[3], std::int32_t kind, const double before[3],
                         const double after[3]) {
        // profile_arc_drawn sweeps one way only, so the reversed kind is obtained by swapping its
        // two end points. Arcs update the result but, unlike segments, are not passed to
        // piece_report.
        double end[3];
        const bool shown = kind == CENTRE_REVERSED ? profile_arc_drawn(centre, after, before, end)
                                                   : profile_arc_drawn(centre, before, after, end);
        if (shown) shown_at(end);
    };
    if (count < 1) return result;
    double first[3], previous[3], centre[3] = {};
    std::int32_t kind = 0, centre_kind = 0;
    vertex(0, first, &kind);
    std::copy(first, first + 3, previous);
    bool after_centre = !first_is_point && kind != 0;
    if (after_centre) {
        std::copy(first, first + 3, centre);
        centre_kind = kind;
    }
    if (count < 2) return result;  // a single point: nothing to draw
    for (std::int32_t i = 1; i < count; ++i) {
        double at[3];
        vertex(i, at, &kind);
        // A centre draws nothing yet: the arc waits for the next outline point, and previous stays
        // at the point before the centre. Of several centres in a row, the last one counts.
        if (kind != 0) {
            std::copy(at, at + 3, centre);
            centre_kind = kind;
            after_centre = true;
            continue;
        }
        if (after_centre)
            arc(centre, centre_kind, previous, at);
        else
            segment(previous, at);
        std::copy(at, at + 3, previous);
        after_centre = false;
    }
    // The closing piece is drawn even for two vertices: two outline points give the segment there
    // and back, while (3,0,0) followed by (0,0,2) gives a full circle of radius 3.
    if (after_centre)
        arc(centre, centre_kind, previous, first);
    else
        segment(previous, first);
    return result;
}

std::int32_t pick_test_planar_profile(const entity_tag* tag, double point_out[3],
                                      std::int32_t* visible) {
    *visible = 0;
    double origin[3] = {};
    entity_position_get(tag, origin);
    const attribute_key count_key = PROFILE_LOOP_COUNTS, vertex_key = PROFILE_LOOP_VERTICES;
    const std::int32_t loop_count = attr_value_count(tag, &count_key);
    const std::int32_t vertices = attr_value_count(tag, &vertex_key);
    // With either list empty, visible is 0 and point_out is left untouched.
    if (loop_count < 1 || vertices < 1) return 0;
    std::vector<std::int32_t> loops(static_cast<std::size_t>(loop_count));
    std::vector<double> rows(static_cast<std::size_t>(3 * vertices));
    const std::int32_t first_row = 1;
    attr_get_int_rows(tag, &count_key, &first_row, &loop_count, loops.data());
    attr_get_double_rows(tag, &vertex_key, &first_row, &vertices, rows.data());
    std::int32_t next = 0;
    // next is the first vertex not yet used. With 10 stored vertices and counts 4, 5, 3, the third
    // loop finds only 1 left and ends the drawing, while the result of the first two stands.
    // Comparing with the remainder avoids a sum that a huge count could overflow.
    for (const std::int32_t count : loops) {
        // The counts come from the model: a loop never reaches past the stored vertices.
        if (count < 2 || count > vertices - next) return 0;
        const profile_loop_result loop =
            profile_loop_draw(tag, origin, rows.data() + 3 * next, count, false);
        // Later loops overwrite the point, so it comes from the last visible piece of the last
        // visible loop.
        if (loop.visible != 0) {
            *visible = 1;
            std::copy(loop.last_end, loop.last_end + 3, point_out);
        }
        next += count;
    }
    return 0;
}
