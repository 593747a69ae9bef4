// Oriented boxes of curves (curve_boxes.h). Each class has its own box: a line's is its segment;
// an arc's and a conic's lie in the curve's plane, one axis along the chord and one across it up
// to the point farthest from the chord; a piecewise curve's and a spline's are fitted to the
// Bezier control points of their pieces, which enclose the curve, in a frame taken from the
// curve's chord.
#include "app/curve_boxes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "services/shared/vec3.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double FULL_TURN = 2.0 * PI;
// A cubic Hermite span's inner Bezier points lie a third of the span along its end tangents.
constexpr double HERMITE_TO_BEZIER = 1.0 / 3.0;
// Spline spans are cut into 2, 4 or 8 pieces by the spline's order: from 8 and from 16 the
// control points lie farther from the curve.
constexpr std::int32_t ORDER_LEVEL_2 = 8;
constexpr std::int32_t ORDER_LEVEL_3 = 16;
// A closed spline's parameter runs over one period from 0.
constexpr double SPLINE_PERIOD = 1.0;
constexpr std::int32_t SEGMENT_DOUBLES = 4 * BEZIER_MAX_POINTS;

// Offsets in the curve geometry: the arc's centre, radius and frame; the conic's centre, shape
// values and frame; the line's two points.
constexpr std::int32_t ARC_CENTRE = 2, ARC_RADIUS = 5, ARC_FRAME = 6;
constexpr std::int32_t CONIC_CENTRE = 2, CONIC_A = 5, CONIC_B = 6, CONIC_FRAME = 7;
constexpr std::int32_t CONIC_SUBKIND_WORD = 16;
constexpr std::int32_t PIECEWISE_VERTEX_DOUBLES = 7;  // t, point, tangent

using Vec = vec3_math::Vec;
using vec3_math::vec_of;

void store(Vec v, double* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

bool length_is_zero(double value) {
    return std::fabs(value) <= std::fabs(tolerance_table_get(TOLERANCE_LENGTH_KIND));
}
bool parameters_equal(double a, double b) {
    const std::int32_t kind = TOLERANCE_BASE_KIND;
    std::int32_t equal = 0;
    within_tolerance(&a, &b, &kind, &equal);
    return equal != 0;
}
Vec unit(Vec a) {
    const double l = length(a);
    return l > 0.0 ? (1.0 / l) * a : Vec{};
}

// The frame of the record (rows of a 3x3 matrix) applied to a local vector.
Vec frame_apply(const double* frame, Vec local) {
    return {frame[0] * local.x + frame[1] * local.y + frame[2] * local.z,
            frame[3] * local.x + frame[4] * local.y + frame[5] * local.z,
            frame[6] * local.x + frame[7] * local.y + frame[8] * local.z};
}

// A planar box of the curve's own plane written in model terms: the local centre and two half
// axes through the frame, the third half axis zero.
void planar_box_store(const double* frame, Vec centre, Vec first, Vec second, double* box) {
    store(frame_apply(frame, centre), box);
    store(frame_apply(frame, first), box + 3);
    store(frame_apply(frame, second), box + 6);
    store(Vec{}, box + 9);
}

std::int32_t nonzero_axes(const double* box) {
    std::int32_t count = 0;
    for (int k = 1; k <= 3; ++k)
        if (!length_is_zero(length(vec_of(box + 3 * k)))) ++count;
    return count;
}

// ---- Conics ---------------------------------------------------------------------------------

// A conic arc in its own plane: its points, the point whose tangent is parallel to a chord and
// the points where the curve goes farthest along a direction (none or more).
struct ConicShape {
    std::int32_t subkind;
    double a, b;

    Vec point(double t) const {
        switch (subkind) {
            case CONIC_PARABOLA:
                return {t * t / a, t, 0};
            case CONIC_HYPERBOLA:
                return {a / b * std::sqrt(t * t + b * b), t, 0};
            default:
                return {a * std::cos(t), b * std::sin(t), 0};
        }
    }
    // The parameter of the hyperbola's point where dx/dt is the slope given; none when the
    // branch has no such tangent.
    bool hyperbola_parameter(double slope, double* t) const {
        const double bound = a * a / (b * b) - slope * slope;
        if (bound <= 0.0) return false;
        *t = slope * b / std::sqrt(bound);
        return true;
    }
    // The point of the arc whose tangent is parallel to the chord (ellipse: on the side of the
    // normal n).
    Vec chord_parallel_point(double t0, double t1, Vec chord, Vec n) const {
        switch (subkind) {
            case CONIC_PARABOLA:
                return point((t0 + t1) / 2.0);
            case CONIC_HYPERBOLA: {
                double t = (t0 + t1) / 2.0;
                if (chord.y != 0.0) (void)hyperbola_parameter(chord.x / chord.y, &t);
                return point(t);
            }
            default: {
                const Vec u = unit(Vec{a * n.x, b * n.y, 0});
                return {a * u.x, b * u.y, 0};
            }
        }
    }
    // The points where the curve reaches farthest along the chord's direction, either way.
    std::vector<Vec> extreme_points(double t0, double t1, Vec chord) const {
        std::vector<Vec> points;
        switch (subkind) {
            case CONIC_PARABOLA: {
                if (parameters_equal(t0 + t1, 0.0) || chord.x == 0.0) break;
                points.push_back(point(-a * chord.y / (2.0 * chord.x)));
                break;
            }
            case CONIC_HYPERBOLA: {
                double t = 0.0;
                if (chord.x != 0.0 && hyperbola_parameter(-chord.y / chord.x, &t))
                    points.push_back(point(t));
                break;
            }
            default: {
                const Vec w = unit(Vec{a * chord.x, b * chord.y, 0});
                points.push_back({a * w.x, b * w.y, 0});
                points.push_back({-a * w.x, -b * w.y, 0});
                break;
            }
        }
        return points;
    }
};

// Moves the chord end nearer a point outwards so that the chord covers the point's projection.
void chord_box_extend(Vec point, Vec* p0, Vec* p1) {
    const Vec chord = *p1 - *p0;
    const double squared = dot(chord, chord);
    if (squared == 0.0) return;
    const double s = dot(point - *p0, chord) / squared;
    if (s < 0.0) *p0 = *p0 + s * chord;
    if (s > 1.0) *p1 = *p0 + s * chord;
}

// ---- Piecewise curves -------------------------------------------------------------------------

// The points of a piecewise curve over the range that its box encloses: the point at t0, the
// inner Bezier points of its spans (clipped to the range) in order, the point at t1.
std::vector<Vec> piecewise_hull(std::int32_t* header, double* geometry, const double* range) {
    const double t0 = range[0], t1 = range[1];
    std::vector<Vec> points;
    const auto at = [&](double t, Vec* point, Vec* tangent) {
        double p[3], d[3];
        piecewise_hermite_evaluate(header, geometry, &t, p, d);
        *point = vec_of(p);
        *tangent = vec_of(d);
    };
    Vec p, d;
    at(t0, &p, &d);
    points.push_back(p);
    const auto tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t n = curve_param_count(&tag);
    double previous = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        double vertex[PIECEWISE_VERTEX_DOUBLES];
        piecewise_vertex_doubles_get(&tag, &i, vertex);
        const double u = vertex[0];
        if (i > 1) {
            const double a = std::max(previous, t0), b = std::min(u, t1);
            if (b > a) {
                Vec q, e;
                at(a, &p, &d);
                at(b, &q, &e);
                const double step = HERMITE_TO_BEZIER * (b - a);
                points.push_back(p + step * d);
                points.push_back(q - step * e);
            }
        }
        previous = u;
    }
    at(t1, &p, &d);
    points.push_back(p);
    return points;
}

// ---- Splines ------------------------------------------------------------------------------------

// The range split where it crosses a period of a closed spline, each part within one period.
std::vector<std::pair<double, double>> range_split_by_period(double t0, double t1) {
    std::vector<std::pair<double, double>> parts;
    double a = t0;
    while (t1 - a > 0.0 && !parameters_equal(a, t1)) {
        const double turn = std::floor(a / SPLINE_PERIOD) * SPLINE_PERIOD;
        const double end = std::min(t1, turn + SPLINE_PERIOD);
        if (!parameters_equal(a, end)) parts.emplace_back(a - turn, end - turn);
        a = end;
    }
    return parts;
}

// The spline's frame: the chord from the start (to the middle when the ends coincide) and the
// start tangent; the rows of frame.
void spline_frame(std::int32_t* header, double* geometry, double t0, double t1, Vec frame[3]) {
    double s[3], tangent[3], e[3];
    spline_point_tangent_at(header, geometry, &t0, s, tangent);
    spline_record_point_at(header, geometry, &t1, e);
    std::int32_t same = 0;
    point_within_tolerance_of(s, e, &same);
    if (same != 0) {
        const double middle = (t0 + t1) / 2.0;
        spline_record_point_at(header, geometry, &middle, e);
        point_within_tolerance_of(s, e, &same);
    }
    if (same != 0) {
        frame[0] = {1, 0, 0};
        frame[1] = {0, 1, 0};
        frame[2] = {0, 0, 1};
        return;
    }
    frame[0] = unit(vec_of(e) - vec_of(s));
    const Vec side = cross(frame[0], vec_of(tangent));
    if (length_is_zero(length(side))) {
        double axes[9], normal[3];
        store(frame[0], normal);
        frame_from_normal(normal, axes);
        for (int k = 0; k < 3; ++k) frame[k] = vec_of(axes + 3 * k);
        return;
    }
    frame[1] = unit(side);
    frame[2] = unit(cross(frame[0], frame[1]));
}

}  // namespace

// ---- Boxes by class -----------------------------------------------------------------------------

void line_box_evaluate(const double* geometry, const double* range, double* box) {
    double p0[3], p1[3], tangent[3];
    line_point_tangent_at(geometry, &range[0], p0, tangent);
    line_point_tangent_at(geometry, &range[1], p1, tangent);
    const Vec half = 0.5 * (vec_of(p1) - vec_of(p0));
    store(vec_of(p0) + half, box);
    store(half, box + 3);
    store(Vec{}, box + 6);
    store(Vec{}, box + 9);
}

void arc_box_evaluate(const double* geometry, const double* range, double* box) {
    const Vec centre = vec_of(geometry + ARC_CENTRE);
    const double r = geometry[ARC_RADIUS];
    const double t0 = range[0], t1 = range[1];
    const double* frame = geometry + ARC_FRAME;
    if (parameters_equal(t1, t0 + FULL_TURN)) {
        planar_box_store(frame, centre, Vec{0, r, 0}, Vec{r, 0, 0}, box);
        return;
    }
    const Vec a = centre + r * Vec{std::cos(t0), std::sin(t0), 0};
    const Vec b = centre + r * Vec{std::cos(t1), std::sin(t1), 0};
    Vec u = 0.5 * (b - a);
    Vec v = unit(Vec{u.y, -u.x, 0});
    if (length(v) == 0.0) {  // the ends coincide: across towards the middle of the arc
        const double middle = (t0 + t1) / 2.0;
        v = {std::cos(middle), std::sin(middle), 0};
    }
    const double s = r * (1.0 - std::cos((t1 - t0) / 2.0)) / 2.0;
    if (t1 - t0 > PI) u = r * unit(u);
    if (length(u) == 0.0) u = r * Vec{-v.y, v.x, 0};
    planar_box_store(frame, centre + (r - s) * v, u, s * v, box);
}

void conic_box_evaluate(const std::int32_t* header, const double* geometry, const double* range,
                        double* box) {
    const ConicShape shape{header[CONIC_SUBKIND_WORD], geometry[CONIC_A], geometry[CONIC_B]};
    const Vec offset = vec_of(geometry + CONIC_CENTRE);
    const double* frame = geometry + CONIC_FRAME;
    const double t0 = range[0], t1 = range[1];
    const bool ellipse = shape.subkind != CONIC_PARABOLA && shape.subkind != CONIC_HYPERBOLA;
    if (ellipse && parameters_equal(t1, t0 + FULL_TURN)) {
        planar_box_store(frame, offset, Vec{shape.a, 0, 0}, Vec{0, shape.b, 0}, box);
        return;
    }
    Vec p0 = shape.point(t0), p1 = shape.point(t1);
    const Vec chord = p1 - p0;
    Vec n{chord.y, -chord.x, 0};
    const Vec far = shape.chord_parallel_point(t0, t1, chord, n);
    if (dot(far - p0, n) < 0.0) n = -1.0 * n;
    const double h = std::fabs(dot(far - p0, unit(n)));
    const Vec across = (h / 2.0) * unit(n);
    for (const Vec extreme : shape.extreme_points(t0, t1, chord)) {
        if (dot(extreme - p0, across) <= 0.0) continue;  // on the other arc of the conic
        chord_box_extend(extreme, &p0, &p1);
    }
    const Vec half = 0.5 * (p1 - p0);
    planar_box_store(frame, offset + p0 + half + across, half, across, box);
}

void piecewise_box_first_axis(std::int32_t* header, double* geometry, const double* range,
                              double* origin, double* axis) {
    const std::vector<Vec> points = piecewise_hull(header, geometry, range);
    store(points.front(), origin);
    double start[3];
    store(points.front(), start);
    // The point at t1 first, then the inner points in order.
    std::vector<Vec> candidates{points.back()};
    candidates.insert(candidates.end(), points.begin() + 1, points.end() - 1);
    for (const Vec candidate : candidates) {
        double p[3];
        store(candidate, p);
        std::int32_t same = 0;
        point_within_tolerance_of(start, p, &same);
        if (same == 0) {
            store(candidate - points.front(), axis);
            return;
        }
    }
    store(Vec{1, 0, 0}, axis);
}

void piecewise_box_evaluate(std::int32_t* header, double* geometry, const double* range,
                            double* box, std::int32_t* status) {
    std::fill(box, box + CURVE_BOX_REALS, 0.0);
    piecewise_box_first_axis(header, geometry, range, box, box + 3);
    const std::vector<Vec> points = piecewise_hull(header, geometry, range);
    const Vec origin = vec_of(box), first = vec_of(box + 3);
    // The plane: through the point farthest from the first axis's line.
    double best = 0.0;
    Vec w{};
    for (std::size_t k = 1; k < points.size(); ++k) {
        double a[3], b[3], p[3];
        store(origin, a);
        store(origin + first, b);
        store(points[k], p);
        const double distance = point_line_distance(a, b, p);
        if (distance > best) {
            best = distance;
            w = points[k] - origin;
        }
    }
    const Vec third = cross(first, w);
    store(cross(first, third), box + 6);
    store(third, box + 9);
    // Extents from the first projected point (no fixed start values that a far curve escapes).
    double extents[6];
    for (int k = 0; k < 3; ++k) {
        const double along = dot(points.front() - origin, vec_of(box + 3 + 3 * k));
        extents[2 * k] = extents[2 * k + 1] = along;
    }
    for (const Vec point : points) {
        double p[3];
        store(point, p);
        box_point_project(p, box, extents);
    }
    Vec corner = origin;
    for (int k = 0; k < 3; ++k) {
        const Vec axis = vec_of(box + 3 + 3 * k);
        const double l = length(axis);
        if (length_is_zero(l)) {
            store(Vec{}, box + 3 + 3 * k);
            continue;
        }
        const Vec e = (1.0 / l) * axis;
        const double lo = extents[2 * k] / l, hi = extents[2 * k + 1] / l;
        corner = corner + lo * e;
        store((hi - lo) * e, box + 3 + 3 * k);
    }
    store(corner, box);
    box_centre_from_corner(box);
    *status = nonzero_axes(box);
}

void spline_box_evaluate(std::int32_t* header, double* geometry, const double* range, double* box,
                         std::int32_t* status) {
    const std::int32_t degree = header[CURVE_HEADER_SPLINE_DEGREE], order = degree + 1;
    const std::int32_t level = order < ORDER_LEVEL_2 ? 1 : order < ORDER_LEVEL_3 ? 2 : 3;
    const double t0 = range[0], t1 = range[1];
    Vec frame[3];
    spline_frame(header, geometry, t0, t1, frame);

    std::vector<std::pair<double, double>> ranges;
    if (header[CURVE_HEADER_SPLINE_CLOSED] != 0)
        ranges = range_split_by_period(t0, t1);
    else
        ranges.emplace_back(t0, t1);

    const auto tag = static_cast<entity_tag>(header[CURVE_HEADER_TAG]);
    const std::int32_t knot_count = header[CURVE_HEADER_SPLINE_COUNT] + order;
    bool any = false;
    double lo[3] = {}, hi[3] = {};
    std::vector<double> pieces(static_cast<std::size_t>(SEGMENT_DOUBLES) << level);
    for (const auto& [a, b] : ranges) {
        std::int32_t first = 0, last = 0;
        spline_span_search(&tag, &order, &knot_count, &a, &first);
        spline_span_search(&tag, &order, &knot_count, &b, &last);
        for (std::int32_t span = first; span <= last; ++span) {
            double interval[2];
            std::int32_t found = 0;
            spline_span_interval_get(header, geometry, &span, interval, &found);
            if (found == 0) continue;
            const double sub[2] = {std::max(a, interval[0]), std::min(b, interval[1])};
            if (sub[1] <= sub[0] || parameters_equal(sub[0], sub[1])) continue;
            double points[SEGMENT_DOUBLES];
            bezier_segment_extract(&order, interval, sub, geometry + SPLINE_POINT_WINDOW, points);
            bezier_subdivide(&order, points, &level, pieces.data());
            for (std::int32_t piece = 0; piece < (1 << level); ++piece)
                for (std::int32_t j = 0; j < order; ++j) {
                    const double* h = pieces.data() + SEGMENT_DOUBLES * piece + 4 * j;
                    const Vec p = (1.0 / h[3]) * vec_of(h);
                    for (int k = 0; k < 3; ++k) {
                        const double c = dot(frame[k], p);
                        lo[k] = any ? std::min(lo[k], c) : c;
                        hi[k] = any ? std::max(hi[k], c) : c;
                    }
                    any = true;
                }
        }
    }
    if (!any) {  // nothing of the curve in the range: the point at t0
        double p[3];
        spline_record_point_at(header, geometry, &t0, p);
        std::fill(box, box + CURVE_BOX_REALS, 0.0);
        std::copy(p, p + 3, box);
        *status = 0;
        return;
    }
    double centre[3], half[3];
    for (int k = 0; k < 3; ++k) {
        centre[k] = (hi[k] + lo[k]) / 2.0;
        half[k] = (hi[k] - lo[k]) / 2.0;
    }
    // Largest half size first, the frame's rows going along.
    for (const auto& [i, j] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}})
        if (half[j] > half[i]) {
            std::swap(half[i], half[j]);
            std::swap(centre[i], centre[j]);
            std::swap(frame[i], frame[j]);
        }
    store(centre[0] * frame[0] + centre[1] * frame[1] + centre[2] * frame[2], box);
    for (int k = 0; k < 3; ++k) store(half[k] * frame[k], box + 3 + 3 * k);
    *status = nonzero_axes(box);
}

// ---- The box of any curve -----------------------------------------------------------------------

std::int32_t curve_box_evaluate(std::int32_t* header, double* geometry, const double* range,
                                double* box, std::int32_t* status) {
    *status = 2;
    switch (header[CURVE_HEADER_CLASS]) {
        case 1:
        case 2:
        case 4:
        case 7:
            break;
        case CLASS_ARC.value:
            arc_box_evaluate(geometry, range, box);
            break;
        case CLASS_CONIC.value:
            conic_box_evaluate(header, geometry, range, box);
            break;
        case CLASS_PIECEWISE.value:
            piecewise_box_evaluate(header, geometry, range, box, status);
            break;
        case CLASS_SPLINE.value:
            spline_box_evaluate(header, geometry, range, box, status);
            break;
        default:  // lines, and whatever else stands for a straight piece
            line_box_evaluate(geometry, range, box);
            *status = 1;
            break;
    }
    return 0;
}

void box_point_project(const double* point, const double* box, double* extents) {
    const Vec d = vec_of(point) - vec_of(box);
    for (int k = 0; k < 3; ++k) {
        const double along = dot(d, vec_of(box + 3 + 3 * k));
        extents[2 * k] = std::min(extents[2 * k], along);
        extents[2 * k + 1] = std::max(extents[2 * k + 1], along);
    }
}

void box_centre_from_corner(double* box) {
    for (int k = 1; k <= 3; ++k)
        for (int c = 0; c < 3; ++c) {
            box[3 * k + c] *= 0.5;
            box[c] += box[3 * k + c];
        }
}
