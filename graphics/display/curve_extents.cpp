// Extents of curves: points whose box encloses the curve, never samples. Lines add their ends;
// arcs and ellipses the polygons of picking's extent routines; piecewise curves the Bezier points
// of their Hermite spans; rational B-splines the control points of their spans, each split at its
// middle until its control polygon no longer turns back (the curve lies in the hull of its
// control points); open parabolas and hyperbolas their ends and the meeting points of tangents.
#include <algorithm>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/extents.h"
#include "graphics/pick/view_boxes.h"

namespace {

// The flatness test compares the dot product of neighbouring legs with 0 on squared lengths; the
// vertex test of an open conic compares the product of the ends' offsets from the axis with 0.
constexpr std::int32_t BELOW = 1;  // compare_with_tolerance: code 1 when a < b - tol
constexpr std::int32_t FLATNESS_TOLERANCE_KIND = TOLERANCE_SQUARED_KIND;
constexpr std::int32_t VERTEX_TOLERANCE_KIND = TOLERANCE_SQUARED_KIND;
constexpr std::int32_t AXIS_TOLERANCE_KIND = TOLERANCE_LENGTH_KIND;
constexpr double REFERENCE = 0.0;
constexpr std::int32_t CONIC_FRAME = 7;  // the conic record's frame rows

bool above_tolerance(double a, double b, std::int32_t kind) {
    std::int32_t code = 0;
    const std::int32_t sense = BELOW;
    (void)compare_with_tolerance(&a, &b, &sense, &kind, &code);
    return code == 1;
}

void add_line_ends(const double* m, entity_tag tag, double* box) {
    double ends[6] = {};
    (void)line_endpoints_get(&tag, ends);
    extent_box_add_point(ends, m, box);
    extent_box_add_point(ends + 3, m, box);
}

// Adds the k homogeneous points of a piece, each divided by its weight.
void add_piece(const double* piece, std::int32_t k, const double* m, double* box) {
    for (std::int32_t j = 0; j < k; ++j) {
        const double* h = piece + 4 * j;
        const double p[3] = {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
        extent_box_add_point(p, m, box);
    }
}

// A piece passes when no leg of its control polygon turns back on the one before; a piece with a
// point that is not finite never passes.
bool piece_flat(const double* piece, std::int32_t k) {
    double previous[3] = {}, q_before[3] = {};
    for (std::int32_t j = 0; j < k; ++j) {
        const double* h = piece + 4 * j;
        const double q[3] = {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) return false;
        if (j >= 1) {
            const double leg[3] = {q[0] - q_before[0], q[1] - q_before[1], q[2] - q_before[2]};
            if (j >= 2) {
                const double dot =
                    leg[0] * previous[0] + leg[1] * previous[1] + leg[2] * previous[2];
                if (above_tolerance(dot, REFERENCE, FLATNESS_TOLERANCE_KIND)) return false;
            }
            std::copy(leg, leg + 3, previous);
        }
        std::copy(q, q + 3, q_before);
    }
    return true;
}

// The Bezier piece of one span, split depth first until every piece passes; a piece at the
// depth limit is added as it stands.
void add_span_pieces(const double* span_points, std::int32_t k, const double* m, double* box) {
    struct pending_piece {
        double points[4 * BEZIER_MAX_POINTS];
        std::int32_t depth;
    };
    pending_piece stack[SPLINE_EXTENT_SPLIT_DEPTH + 1];
    std::int32_t pending = 0;
    pending_piece work{};
    std::copy(span_points, span_points + 4 * k, work.points);
    work.depth = 0;
    const std::int32_t degree = k - 1;
    for (;;) {
        if (work.depth < SPLINE_EXTENT_SPLIT_DEPTH && !piece_flat(work.points, k)) {
            pending_piece& right = stack[pending++];
            double left[4 * BEZIER_MAX_POINTS];
            bezier_halve(&degree, work.points, left, right.points);
            right.depth = ++work.depth;
            std::copy(left, left + 4 * k, work.points);
            continue;
        }
        add_piece(work.points, k, m, box);
        if (pending == 0) return;
        work = stack[--pending];
    }
}

// Every control point of the spline, each divided by its weight.
void add_control_polygon(entity_tag tag, std::int32_t n, const double* m, double* box) {
    for (std::int32_t first = 1; first <= n; ++first) {
        double h[4] = {};
        const std::int32_t one = 1;
        (void)spline_points_range_get(&tag, &first, &one, h);
        add_piece(h, 1, m, box);
    }
}

// The open conic's point (u, v) in its own axes, mapped into the model.
void add_conic_local(const double* geometry, double u, double v, const double* m, double* box) {
    double p[3];
    conic_plane_point(geometry, u, v, p);
    extent_box_add_point(p, m, box);
}

void conic_record_load(entity_tag tag, std::int32_t* header, double* geometry) {
    (void)curve_header_load(&tag, header);
    (void)conic_geometry_load(header, geometry);
}

}  // namespace

void conic_plane_point(const double* geometry, double u, double v, double* out) {
    const double local[3] = {geometry[2] + u, geometry[3] + v, geometry[4]};
    const double* rows = geometry + CONIC_FRAME;
    for (int r = 0; r < 3; ++r)
        out[r] = rows[3 * r] * local[0] + rows[3 * r + 1] * local[1] + rows[3 * r + 2] * local[2];
}

std::int32_t open_conic_points(std::int32_t subtype, double p, double q, const double start[2],
                               const double end[2], double points_out[8]) {
    if (subtype != CONIC_PARABOLA && subtype != CONIC_HYPERBOLA) return 0;
    const double us = start[0], vs = start[1], ue = end[0], ve = end[1];
    points_out[0] = us;
    points_out[1] = vs;
    points_out[2] = ue;
    points_out[3] = ve;
    std::int32_t count = 2;
    const auto put = [&](double u, double v) {
        if (!std::isfinite(u) || !std::isfinite(v)) return;
        points_out[2 * count] = u;
        points_out[2 * count + 1] = v;
        ++count;
    };
    const double k0 = OPEN_CONIC_MIDDLE, k2 = OPEN_CONIC_TANGENT;
    if (above_tolerance(vs * ve, REFERENCE, VERTEX_TOLERANCE_KIND)) {  // the arc crosses the axis
        if (subtype == CONIC_PARABOLA) {
            put(0.0, vs - p * us / (k2 * vs));
            put(0.0, ve - p * ue / (k2 * ve));
        } else {
            put(p, above_tolerance(q, ve, AXIS_TOLERANCE_KIND) ? q : ve);
            put(p, above_tolerance(q, std::fabs(vs), AXIS_TOLERANCE_KIND) ? -q : vs);
        }
        return count;
    }
    if (subtype == CONIC_HYPERBOLA) {
        const double g = us * ve - ue * vs;
        if (g == 0.0) return count;  // exact: parallel end tangents meet nowhere
        put(p * p * (ve - vs) / g, q * q * (ue - us) / g);
        return count;
    }
    const double vm = k0 * (vs + ve), um = vm * vm / p;
    const std::int32_t kind = AXIS_TOLERANCE_KIND;
    for (const double* end_point : {start, end}) {
        const double u = end_point[0], v = end_point[1];
        if (tolerance_equal(&v, &REFERENCE, &kind) != 0) {
            put(0.0, vm - p * um / vm);
            continue;
        }
        const double x = (um * v - vm * u) / (v - vm) + k2 * vm * v / p;
        put(x, (x - u) * p / (k2 * v) + v);
    }
    return count;
}

void extent_add_curve(const double* m, const entity_tag* tag, double* box) {
    std::int32_t c = 0, subtype = 0;
    entity_class_subtype_get(tag, &c, &subtype);
    switch (c) {
        case 1:
        case CLASS_POINT.value:
        case 4:
        case CLASS_SEGMENTS.value:
            return;
        case CLASS_ARC.value:
            extent_add_arc(m, tag, box);
            return;
        case CLASS_CONIC.value:
            if (subtype == 1) return;
            if (subtype == CONIC_PARABOLA || subtype == CONIC_HYPERBOLA)
                extent_add_open_conic(m, tag, box, &subtype);
            else
                extent_add_conic(m, tag, box);
            return;
        case CLASS_PIECEWISE.value:
            curve_spans_box_handler(m, tag, box);
            return;
        case CLASS_SPLINE.value:
            spline_extent_handler(m, tag, box);
            return;
        case CLASS_COMPOUND.value: {
            std::int32_t linked = 0, linked_subtype = 0, w2 = 0, w3 = 0;
            (void)link_class_get(tag, &linked, &linked_subtype, &w2, &w3);
            switch (linked) {
                case CLASS_ARC.value:
                    extent_add_arc(m, tag, box);
                    return;
                case CLASS_CONIC.value:
                    extent_add_conic(m, tag, box);
                    return;
                case CLASS_SPLINE.value:
                    spline_extent_handler(m, tag, box);
                    return;
                case 1:
                case CLASS_POINT.value:
                case 4:
                case CLASS_SEGMENTS.value:
                case CLASS_PIECEWISE.value:
                    return;
                default:
                    add_line_ends(m, *tag, box);
                    return;
            }
        }
        default:
            add_line_ends(m, *tag, box);
            return;
    }
}

void extent_add_arc(const double* m, const entity_tag* tag, double* box) {
    double arc[6] = {}, axes[9] = {};
    (void)entity_geometry_block_get_ref(tag, arc);
    entity_orientation_matrix_get_ref(tag, axes);
    (void)arc_extent_add(m, arc, axes, box);
}

void extent_add_conic(const double* m, const entity_tag* tag, double* box) {
    std::int32_t header[CURVE_HEADER_WORDS];
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    conic_record_load(*tag, header, geometry);
    (void)ellipse_extent_add(m, header, geometry, box);
}

void extent_add_open_conic(const double* m, const entity_tag* tag, double* box,
                           const std::int32_t* subtype) {
    std::int32_t header[CURVE_HEADER_WORDS];
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    conic_record_load(*tag, header, geometry);
    const double p = geometry[5], q = geometry[6];
    // The ends in the conic's own axes: v is the parameter, u follows from the conic's equation.
    const auto along_axis = [&](double v) {
        return *subtype == CONIC_PARABOLA ? v * v / p : p / q * std::sqrt(v * v + q * q);
    };
    const double start[2] = {along_axis(geometry[0]), geometry[0]};
    const double end[2] = {along_axis(geometry[1]), geometry[1]};
    double points[8];
    const std::int32_t count = open_conic_points(*subtype, p, q, start, end, points);
    for (std::int32_t k = 0; k < count; ++k)
        add_conic_local(geometry, points[2 * k], points[2 * k + 1], m, box);
}

void curve_spans_box_handler(const double* m, const entity_tag* tag, double* box) {
    const std::int32_t n = curve_param_count(tag);
    double before[7] = {};
    std::int32_t index = 1;
    if (n < 2) return;
    (void)piecewise_vertex_get(tag, &index, before);
    for (index = 2; index <= n; ++index) {
        double after[7] = {};
        (void)piecewise_vertex_get(tag, &index, after);
        const double third = (after[0] - before[0]) / 3.0;
        double inner_a[3], inner_b[3];
        for (int c = 0; c < 3; ++c) {
            inner_a[c] = before[1 + c] + third * before[4 + c];
            inner_b[c] = after[1 + c] - third * after[4 + c];
        }
        extent_box_add_point(before + 1, m, box);
        extent_box_add_point(after + 1, m, box);
        extent_box_add_point(inner_a, m, box);
        extent_box_add_point(inner_b, m, box);
        std::copy(after, after + 7, before);
    }
}

void spline_extent_handler(const double* m, const entity_tag* tag, double* box) {
    std::int32_t n = 0, k = 0, closed = 0;
    (void)spline_header_get(tag, &n, &k, &closed);
    if (n < 1) return;
    // An order the work piece cannot hold, or a spline with fewer points than its order (a
    // damaged model): bounded by its whole control polygon.
    if (k < 2 || k > BEZIER_MAX_POINTS || n < k) {
        add_control_polygon(*tag, n, m, box);
        return;
    }
    std::int32_t header[CURVE_HEADER_WORDS];
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    (void)curve_header_load(tag, header);
    (void)spline_geometry_load(header, geometry);
    for (std::int32_t span = k + 1; span <= n + 1; ++span) {
        double interval[2];
        std::int32_t found = 0;
        spline_span_interval_get(header, geometry, &span, interval, &found);
        if (found == 0) continue;
        add_span_pieces(geometry + SPLINE_POINT_WINDOW, k, m, box);
    }
}
