// Screen extents of circular and elliptic arcs, and the conic routines of the conic draw test:
// the view length of a conic's chords and the conic sent to a device as rational quadratic
// pieces. The polygons enclose the arc in its plane; the extent box is grown through the view
// frame by the display's point accumulation.
#include <cmath>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/extents.h"
#include "graphics/pick/view_boxes.h"

namespace {

constexpr double HALF_TURN = 3.141592653589793;
constexpr double WHOLE_TURN = 6.283185307179586;
constexpr std::int32_t SWEEP_TOLERANCE_KIND = TOLERANCE_BASE_KIND;
// snap_point's codes of a sweep against (half turn, whole turn).
constexpr std::int32_t SWEEP_BELOW_HALF = 1, SWEEP_HALF = 2, SWEEP_BETWEEN = 3;
constexpr std::int32_t LINES_MEETING = 4;  // line_line_intersect: the lines meet

// The point of the arc at an angle, in the arc's plane.
void arc_local(const double arc[6], double angle, double* out) {
    out[0] = arc[2] + arc[5] * std::cos(angle);
    out[1] = arc[3] + arc[5] * std::sin(angle);
    out[2] = arc[4];
}

void add_arc_local(const double* local, const double* axes, const double* frame, double* box) {
    double p[3];
    (void)mat3_times_vec3(local, axes, p);
    extent_box_add_point(p, frame, box);
}

// The two points beside the middle of a piece of at most half a turn, on the tangent there and
// f times the chord apart on each side.
void piece_offsets(const double arc[6], double from, double to, double* before, double* after) {
    double p0[3], p1[3], middle[3];
    arc_local(arc, from, p0);
    arc_local(arc, to, p1);
    arc_local(arc, 0.5 * (from + to), middle);
    for (int c = 0; c < 3; ++c) {
        const double t = ARC_EXTENT_FACTOR * (p1[c] - p0[c]);
        before[c] = middle[c] - t;
        after[c] = middle[c] + t;
    }
}

void add_ellipse_local(const double* geometry, double x, double y, const double* frame,
                       double* box) {
    double p[3];
    conic_plane_point(geometry, x, y, p);
    extent_box_add_point(p, frame, box);
}

double sweep_class(double sweep) {
    const double interval[2] = {HALF_TURN, WHOLE_TURN};
    const std::int32_t kind = SWEEP_TOLERANCE_KIND;
    std::int32_t code = 0;
    (void)snap_point(&sweep, interval, &kind, &code);
    return code;
}

}  // namespace

std::int32_t arc_extent_add(const double* view_frame, const double arc[6], const double axes[9],
                            double* box) {
    const double start = arc[0], end = arc[1];
    const auto k = static_cast<std::int32_t>(sweep_class(end - start));
    if (k != SWEEP_BELOW_HALF && k != SWEEP_HALF && k != SWEEP_BETWEEN) {  // a whole turn
        const double cx = arc[2], cy = arc[3], r = arc[5];
        const double corners[4][3] = {{cx + r, cy + r, arc[4]},
                                      {cx - r, cy + r, arc[4]},
                                      {cx - r, cy - r, arc[4]},
                                      {cx + r, cy - r, arc[4]}};
        for (const auto& corner : corners) add_arc_local(corner, axes, view_frame, box);
        return 0;
    }
    double p0[3], p1[3], before[3], after[3];
    arc_local(arc, start, p0);
    arc_local(arc, end, p1);
    if (k != SWEEP_BETWEEN) {
        piece_offsets(arc, start, end, before, after);
        for (const double* p : {p0, p1, before, after}) add_arc_local(p, axes, view_frame, box);
        return 0;
    }
    // Past half a turn: a first piece of the fixed step and the rest.
    const double split = start + ARC_EXTENT_STEP;
    double q[3], before_b[3], after_b[3];
    arc_local(arc, split, q);
    piece_offsets(arc, start, split, before, after);
    piece_offsets(arc, split, end, before_b, after_b);
    for (const double* p : {p0, before, after, q, p1, before_b, after_b})
        add_arc_local(p, axes, view_frame, box);
    return 0;
}

std::int32_t ellipse_extent_add(const double* view_frame, const std::int32_t*,
                                const double* geometry, double* box) {
    const double a = geometry[5], b = geometry[6], start = geometry[0];
    double end = geometry[1];
    const std::int32_t equal_kind = TOLERANCE_BASE_KIND;
    if (tolerance_equal(&start, &end, &equal_kind) != 0) end += WHOLE_TURN;
    const double sweep = end - start;
    const double whole = WHOLE_TURN;
    if (!std::isfinite(sweep)) return 0;  // a damaged record: no arc to enclose
    // A whole turn, or a sweep beyond it from a damaged record: the rectangle.
    if (tolerance_equal(&sweep, &whole, &equal_kind) != 0 || std::fabs(sweep) > whole) {
        const double corners[5][2] = {{a, b}, {-a, b}, {-a, -b}, {a, -b}, {a, b}};
        for (const auto& corner : corners)
            add_ellipse_local(geometry, corner[0], corner[1], view_frame, box);
        return 0;
    }
    // Tangents at t0 and t1 of the ellipse meet at (a cos m, b sin m) / cos(h), m the middle
    // and h half the difference: the affine image of the circle's meeting point.
    add_ellipse_local(geometry, a * std::cos(start), b * std::sin(start), view_frame, box);
    const auto steps = static_cast<std::int32_t>(std::ceil(std::fabs(sweep) / ELLIPSE_EXTENT_STEP));
    double previous = start;
    for (std::int32_t i = 1; i <= steps; ++i) {
        const double t = i == steps ? end : start + (sweep > 0 ? i : -i) * ELLIPSE_EXTENT_STEP;
        const double middle = 0.5 * (previous + t), half = 0.5 * (t - previous);
        const double c = std::cos(half);
        add_ellipse_local(geometry, a * std::cos(middle) / c, b * std::sin(middle) / c, view_frame,
                          box);
        add_ellipse_local(geometry, a * std::cos(t), b * std::sin(t), view_frame, box);
        previous = t;
    }
    return 0;
}

void conic_view_length(const std::int32_t* header, const double* geometry,
                       const std::int32_t* count, const double* step, double* length_out) {
    *length_out = 0.0;
    double t = geometry[0], before[3];
    conic_point_at(header, geometry, &t, before);
    for (std::int32_t i = 1; i <= *count; ++i) {
        t += *step;
        double after[3], chord = 0.0;
        conic_point_at(header, geometry, &t, after);
        segment_displayed_length(before, after, &chord);
        *length_out += chord;
        for (int c = 0; c < 3; ++c) before[c] = after[c];
    }
}

void conic_device_draw(const std::int32_t* header, const double* geometry, double* point_out,
                       std::int32_t* hit, std::int32_t* done) {
    *done = 0;
    const double start = geometry[0], end = geometry[1], sweep = end - start;
    std::int32_t pieces = 1;
    if (header[16] == CONIC_ELLIPSE && sweep >= CONIC_DEVICE_SPLIT_SWEEP) {
        const auto k = static_cast<std::int32_t>(sweep_class(sweep));
        pieces = k == SWEEP_HALF || k == SWEEP_BETWEEN ? 3 : k > SWEEP_BETWEEN ? 4 : 2;
    }
    double controls[3 * 3 * CONIC_DEVICE_PIECES_MAXIMUM], weights[3 * CONIC_DEVICE_PIECES_MAXIMUM];
    for (; pieces <= CONIC_DEVICE_PIECES_MAXIMUM; ++pieces) {
        bool met = true;
        for (std::int32_t i = 0; i < pieces && met; ++i) {
            const double t0 = start + sweep * i / pieces, t1 = start + sweep * (i + 1) / pieces;
            double p0[3], p1[3], d0[3], d1[3];
            conic_point_tangent_at(header, geometry, &t0, p0, d0);
            conic_point_tangent_at(header, geometry, &t1, p1, d1);
            // The middle control point: where the end tangents meet (status 4).
            double* ctrl = controls + 9 * i;
            std::int32_t status = 0;
            line_line_intersect(p0, d0, p1, d1, &status, ctrl + 3);
            if (status != LINES_MEETING) {
                met = false;
                break;
            }
            for (int c = 0; c < 3; ++c) {
                ctrl[c] = p0[c];
                ctrl[6 + c] = p1[c];
            }
            // The middle weight of the piece, from the conic's parameters over its interval.
            double piece_geometry[CURVE_GEOMETRY_DOUBLES];
            for (std::int32_t g = 0; g < CURVE_GEOMETRY_DOUBLES; ++g)
                piece_geometry[g] = geometry[g];
            piece_geometry[0] = t0;
            piece_geometry[1] = t1;
            weights[3 * i] = weights[3 * i + 2] = 1.0;
            conic_segment_weight(header, piece_geometry, &weights[3 * i + 1]);
        }
        if (!met) continue;
        // The device's rational-curve routine draws nothing on the devices of this system.
        double* last = controls + 9 * (pieces - 1) + 6;
        for (int c = 0; c < 3; ++c) point_out[c] = last[c];
        *hit = 1;
        *done = 1;
        return;
    }
}
