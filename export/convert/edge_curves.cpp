// The 3D curves of face edges: cut to the edge's range, and piecewise cubic curves as cubic
// B-splines.

// Piecewise cubic edge curves as cubic B-splines. Each vertex of a piecewise curve (parameter t,
// point P, derivative T by t) becomes knots and poles of the spline: a vertex where both spans
// have the same second derivative gets one knot and the polar value of its cubic at the three
// knots around it; any other vertex gets a double knot and the inner Bezier points of the spans on
// either side. The knots are the distances in t from the first vertex walked, so a curve walked
// backward runs on the same knot steps in reverse.
#include "export/convert/edge_curves.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/face_attrs.h"
#include "export/convert/kernel_curves.h"
#include "export/convert/solid_attrs.h"
#include "export/convert/conversion_calls.h"
#include "export/convert/conversion_options.h"
#include "export/neutral/neutral_classes.h"
#include "runtime/onebased.h"
#include "services/kernel/kernel.h"
#include "services/model_data/coedge_readers.h"
#include "services/model_data/face_readers.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_geometry.h"

namespace {

// More vertices than this make no spline (its rows would outgrow the counts the store keeps).
constexpr std::int64_t VERTEX_COUNT_LIMIT = 2147483600;
constexpr std::int32_t CUBIC_ORDER = 4;

using Point = std::array<double, 3>;

struct Vertex {
    std::int32_t index = 0;  // from 1, in the curve's own order
    double t = 0.0;
    Point point{};
    Point tangent{};
};

// The rows as they are written, counted from 1 like the spline's own rows.
struct Rows {
    std::vector<double> knots;
    std::vector<Point> poles;
    double& knot(std::size_t k) { return knots[k - 1]; }
    Point& pole(std::size_t j) { return poles[j - 1]; }
};

Point along(const Point& p, double a, const Point& u, double b = 0.0, const Point& w = {}) {
    return {p[0] + a * u[0] + b * w[0], p[1] + a * u[1] + b * w[1], p[2] + a * u[2] + b * w[2]};
}

// The closing rows of a closed curve: the poles and knots before the first vertex and after the
// last repeat those of the other end, moved by the period L. False when the curve has too few
// spans to wrap.
bool closed_ends_write(Rows& rows, bool last_smooth) {
    const std::size_t b = rows.poles.size(), j = rows.knots.size();
    const std::size_t first_repeated = last_smooth ? 5 : 4;  // knots carried past the end
    if (b < 4 || j < first_repeated + 2) return false;
    const double period = rows.knot(j);
    const std::size_t lead = last_smooth ? j - 3 : j - 2;  // knots carried before the start
    rows.poles.push_back(rows.pole(last_smooth ? 3 : 2));
    rows.pole(1) = rows.pole(last_smooth ? b - 1 : b);
    for (std::size_t k = 0; k < 3; ++k) rows.knot(1 + k) = rows.knot(lead + k) - period;
    for (std::size_t k = 0; k < 3; ++k)
        rows.knots.push_back(rows.knot(first_repeated + k) + period);
    return true;
}

}  // namespace

std::int32_t piecewise_spline_data(const entity_tag* curve, const std::int32_t* sense,
                                   std::int32_t* order, std::int32_t* pole_count,
                                   std::int32_t* closed, double* knots, double* poles,
                                   std::int32_t* ok) {
    *order = CUBIC_ORDER;
    *closed = model_entity_subclass(curve) == PIECEWISE_CLOSED ? 1 : 0;
    *ok = 0;
    std::int32_t n = 0;
    if (model_vertex_count_get(curve, &n) != 0 || n < 2 || n > VERTEX_COUNT_LIMIT) return 0;
    if (*closed != 0 && n < 3) return 0;

    const double step = *sense > 0 ? 1.0 : -1.0;
    std::vector<Vertex> walk(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        Vertex& v = walk[static_cast<std::size_t>(i)];
        v.index = *sense > 0 ? i + 1 : n - i;
        (void)model_vertex_get(curve, v.index, &v.t, v.point.data(), v.tangent.data());
    }
    const double t0 = walk.front().t;
    const auto knot_of = [t0](const Vertex& v) { return std::fabs(t0 - v.t); };

    Rows rows;
    if (*closed == 0) {
        rows.knots = {0.0, 0.0, 0.0};
        rows.poles = {walk.front().point};
    } else {
        // Knots 1 and 2 and pole 1 are written when the end is known; knot 3 is minus the span
        // that closes the curve, so that the first vertex sees it as the span before it.
        rows.knots = {0.0, 0.0, -std::fabs(walk[walk.size() - 1].t - walk[walk.size() - 2].t)};
        rows.poles = {Point{}};
    }
    bool last_smooth = false;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const Vertex& v = walk[i];
        const bool first = i == 0, last = i + 1 == walk.size();
        const double knot = knot_of(v);
        const double h_prev = knot - rows.knots.back();
        const double h_next = last ? 0.0 : knot_of(walk[i + 1]) - knot;
        std::int32_t smooth = 0;
        Point second{};
        (void)piecewise_join_get(curve, v.index, &smooth, second.data());
        if (smooth != 0) {
            rows.knots.push_back(knot);
            rows.poles.push_back(last ? rows.pole(2)
                                      : along(v.point, step * (h_next - h_prev) / 3.0, v.tangent,
                                              -h_prev * h_next / 6.0, second));
            last_smooth = last;
            continue;
        }
        if (!first) {
            rows.knots.push_back(knot);
            rows.poles.push_back(along(v.point, -step * h_prev / 3.0, v.tangent));
        }
        if (!last) {
            rows.knots.push_back(knot);
            rows.poles.push_back(along(v.point, step * h_next / 3.0, v.tangent));
        }
    }
    if (*closed == 0) {
        rows.poles.push_back(walk.back().point);
        const double end = rows.knots.back();
        rows.knots.insert(rows.knots.end(), 3, end);
    } else if (!closed_ends_write(rows, last_smooth)) {
        return 0;
    }

    const std::int64_t m = static_cast<std::int64_t>(rows.poles.size());
    if (static_cast<std::int64_t>(rows.knots.size()) != m + CUBIC_ORDER || m > 3 * n - 2) return 0;
    const std::int32_t knot_count = static_cast<std::int32_t>(m) + CUBIC_ORDER;
    const std::int32_t first_knot = CUBIC_ORDER;
    params_normalise(&first_knot, &knot_count, rows.knots.data(), knots);
    one_based<double> out_poles(poles, 4 * m);
    for (std::int64_t j = 1; j <= m; ++j) {
        const Point& p = rows.poles[static_cast<std::size_t>(j - 1)];
        for (std::int64_t k = 0; k < 3; ++k) out_poles[4 * (j - 1) + 1 + k] = p[k];
        out_poles[4 * j] = 1.0;
    }
    *pole_count = static_cast<std::int32_t>(m);
    *ok = 1;
    return 0;
}

void piecewise_to_spline(entity_tag curve, entity_tag* spline) {
    const std::int64_t n = curve_param_count(&curve);
    if (n < 2) return;
    std::vector<double> knots(static_cast<std::size_t>(3 * n + 2));
    std::vector<double> poles(static_cast<std::size_t>(4 * (3 * n - 2)));
    std::int32_t order = 0, count = 0, closed = 0, ok = 0;
    const std::int32_t forward = 1;
    (void)piecewise_spline_data(&curve, &forward, &order, &count, &closed, knots.data(),
                                poles.data(), &ok);
    *spline = 0;
    if (ok == 0) return;
    // The rebuild puts the knots on [0, 1] with the first weight 1, which they already are;
    // when it refuses the rows they are stored as they stand.
    if (spline_rebuild(count, order, closed, knots.data(), poles.data(), spline) == 0) return;
    *spline = 0;
    if (spline_construct(count, order, closed, knots.data(), poles.data(), spline) != 0)
        *spline = 0;
}

// ---- Cutting curves to an edge's range -----------------------------------------------------
namespace {

constexpr double RADIAN_TURN = 6.283185307179586;
// Two angles closer than this are one; an arc of no more than this span is a full turn short.
constexpr double ANGLE_TOLERANCE = 1e-10;
// A spline's range end within this of 0 or 1 is that end.
constexpr double PARAMETER_TOLERANCE = 1e-10;
constexpr std::int32_t EDGE_CURVE_NOT_HANDLED = 2;

bool whole_forward(const double range[2], std::int32_t sense) {
    return range[0] == 0.0 && range[1] == 1.0 && sense == 1;  // exact: the whole curve
}

// a into [0, 2 pi); b into the turn after a (raised by a turn when not above a).
void turn_reduce(double* a, double* b) {
    *a -= RADIAN_TURN * std::floor(*a / RADIAN_TURN);
    *b -= RADIAN_TURN * std::floor(*b / RADIAN_TURN);
    if (*b <= *a + ANGLE_TOLERANCE) *b += RADIAN_TURN;
}

}  // namespace

void edge_line_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                    entity_tag* out) {
    double start[3], end[3];
    if (whole_forward(range, sense) || model_line_get(curve, start, end) != 0) {
        *out = *curve;
        return;
    }
    double ends[2][3];
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 3; ++k) ends[e][k] = start[k] + range[e] * (end[k] - start[k]);
    const int first = sense == 1 ? 0 : 1;
    line_entity_create(ends[first], ends[1 - first], out);
}

// Forward, the new arc keeps the arc's frame. Backward, the frame is turned over (its second
// and third axes negated), which runs the angles the other way: an angle a of the arc is the
// angle 2 pi - a of the turned frame, and the centre's frame coordinates (x, y, z) become
// (x, -y, -z).
void edge_arc_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                   entity_tag* out) {
    double angles[2], centre[3], radius = 0.0;
    if (whole_forward(range, sense) || model_arc_get(curve, angles, centre, &radius) != 0) {
        *out = *curve;
        return;
    }
    turn_reduce(&angles[0], &angles[1]);
    const double span = angles[1] - angles[0];
    double from = angles[0] + span * range[0], to = angles[0] + span * range[1];
    turn_reduce(&from, &to);
    entity_tag frame = 0;
    (void)entity_frame_handle_get_ref(curve, &frame);
    if (sense == 1) {
        const double block[6] = {from, to, centre[0], centre[1], centre[2], radius};
        arc_entity_create_plain(block, frame, out);
        return;
    }
    double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // an arc without a frame lies in the model's
    if (frame != 0) (void)frame_record_get(&frame, axes);
    const double turned_axes[9] = {axes[0],  axes[1],  axes[2],  -axes[3], -axes[4],
                                   -axes[5], -axes[6], -axes[7], -axes[8]};
    entity_tag turned = 0;
    (void)frame_entity_find_or_create_near(curve, turned_axes, &turned);
    double turned_from = RADIAN_TURN - to, turned_to = RADIAN_TURN - from;
    turn_reduce(&turned_from, &turned_to);
    const double block[6] = {turned_from, turned_to, centre[0], -centre[1], -centre[2], radius};
    arc_entity_create_plain(block, turned, out);
}

// The spline is read at its own size (however many control points it has), cut on its range
// [0, 1], turned round for sense -1 and stored with its knots put on [0, 1].
void edge_spline_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                      entity_tag* out) {
    const bool from_start = std::fabs(range[0]) <= PARAMETER_TOLERANCE;
    const bool to_end = std::fabs(range[1] - 1.0) <= PARAMETER_TOLERANCE;
    if (from_start && to_end && sense == 1) {
        *out = *curve;
        return;
    }
    *out = 0;
    spline_record* whole = spline_record_load(*curve);
    if (whole == nullptr) return;
    spline_record* part = from_start && to_end ? whole : spline_extract_range(whole, range);
    if (part != nullptr) {
        if (sense != 1)
            spline_arrays_reverse(&part->order, &part->count, part->knots, part->points);
        const std::int32_t flags = part == whole ? whole->closed : 0;
        if (spline_rebuild(part->count, part->order, flags, part->knots, part->points, out) != 0)
            *out = 0;
    }
    if (part != whole) spline_record_free(part);
    spline_record_free(whole);
}

// The end points of the conic's parameter values, in its plane: (a cos t, b sin t) for an
// ellipse, (t^2 / a, t) for a parabola, (a / cos t, b tan t) for a hyperbola, turned by the
// conic's axis direction and moved by its centre.
static void conic_end_points(std::int32_t subkind, double record[MODEL_CONIC_RECORD]) {
    const double a = record[9], b = record[10], sine = record[11], cosine = record[12];
    for (int end = 0; end < 2; ++end) {
        const double t = record[end];
        double x = a * std::cos(t), y = b * std::sin(t);
        if (subkind == CONIC_PARABOLA) {
            x = t * t / a;
            y = t;
        } else if (subkind == CONIC_HYPERBOLA) {
            x = a / std::cos(t);
            y = b * std::tan(t);
        }
        record[3 + 2 * end] = record[7] + x * cosine - y * sine;
        record[4 + 2 * end] = record[8] + x * sine + y * cosine;
    }
}

// The conic's parameter values scaled to the range (angles, for an ellipse and a hyperbola,
// reduced into one turn). Backward, the conic is made in its frame turned over (second and third
// axes negated): there its centre is (x, -y) at height -z, its axis direction has the opposite
// sine, and the point of parameter t is the point of -t of the conic, so the values become minus
// the new end and minus the new start (a full turn minus them for angles).
void edge_conic_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                     entity_tag* out) {
    double record[MODEL_CONIC_RECORD];
    if (whole_forward(range, sense) || model_conic_stored_get(curve, record) != 0) {
        *out = *curve;
        return;
    }
    const std::int32_t subkind = model_entity_subclass(curve);
    const bool angles = subkind != CONIC_PARABOLA;
    double t0 = record[0], t1 = record[1];
    if (angles) turn_reduce(&t0, &t1);
    double from = t0 + (t1 - t0) * range[0], to = t0 + (t1 - t0) * range[1];
    if (angles) turn_reduce(&from, &to);
    entity_tag frame = 0;
    (void)entity_frame_handle_get_ref(curve, &frame);
    if (sense != 1) {
        double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (frame != 0) (void)frame_record_get(&frame, axes);
        const double turned_axes[9] = {axes[0],  axes[1],  axes[2],  -axes[3], -axes[4],
                                       -axes[5], -axes[6], -axes[7], -axes[8]};
        (void)frame_entity_find_or_create_near(curve, turned_axes, &frame);
        record[2] = -record[2];
        record[8] = -record[8];
        record[11] = -record[11];
        const double start = (angles ? RADIAN_TURN : 0.0) - to;
        to = (angles ? RADIAN_TURN : 0.0) - from;
        from = start;
        if (angles) turn_reduce(&from, &to);
    }
    record[0] = from;
    record[1] = to;
    conic_end_points(subkind, record);
    conic_entity_create(subkind, record, frame, out);
}

// The vertices inside the range, with a vertex at each end of it where the curve is cut (its
// point and derivative there, so each cut span is the part of the span it was cut from). Walked
// backward, the vertices come last to first, each parameter becomes the range's end minus the
// parameter and each derivative is negated. The cut curve is closed only when it is the whole
// closed curve.
void edge_piecewise_trim(const entity_tag* curve, const double range[2], std::int32_t sense,
                         entity_tag* out) {
    std::int32_t n = 0;
    if (whole_forward(range, sense) || model_vertex_count_get(curve, &n) != 0 || n < 2) {
        *out = *curve;
        return;
    }
    std::vector<Vertex> vertices(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        Vertex& v = vertices[static_cast<std::size_t>(i)];
        (void)model_vertex_get(curve, i + 1, &v.t, v.point.data(), v.tangent.data());
    }
    const double first = vertices.front().t, length = vertices.back().t - first;
    const double from = first + length * range[0], to = first + length * range[1];
    curve_evaluator* evaluator = curve_evaluator_create(*curve);
    if (evaluator == nullptr) {
        *out = *curve;
        return;
    }
    const auto cut_at = [evaluator](double t) {
        curve_eval_result at{};
        curve_evaluate(evaluator, /*order=*/1, t, &at);
        Vertex v;
        v.t = t;
        std::copy(at.values, at.values + 3, v.point.begin());
        std::copy(at.values + 3, at.values + 6, v.tangent.begin());
        return v;
    };
    // An end of the range at an end of the curve keeps the curve's own vertex there (a closed
    // curve evaluated at its last parameter answers its first point).
    std::vector<Vertex> kept{from <= vertices.front().t ? vertices.front() : cut_at(from)};
    for (const Vertex& v : vertices)
        if (v.t > from && v.t < to) kept.push_back(v);
    kept.push_back(to >= vertices.back().t ? vertices.back() : cut_at(to));
    curve_evaluator_free(evaluator);

    const bool whole = range[0] == 0.0 && range[1] == 1.0;  // exact: the whole curve
    const std::int32_t closure = whole ? model_entity_subclass(curve) : 1;
    piecewise_entity_create(closure, out);
    const std::size_t count = kept.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex& v = sense == 1 ? kept[i] : kept[count - 1 - i];
        const double s = sense == 1 ? 1.0 : -1.0;
        const double row[7] = {sense == 1 ? v.t : to - v.t,
                               v.point[0],
                               v.point[1],
                               v.point[2],
                               s * v.tangent[0],
                               s * v.tangent[1],
                               s * v.tangent[2]};
        piecewise_segment_append(*out, row);
    }
}

void edge_curve_trim(const entity_tag* curve, const double range[2], const std::int32_t* sense,
                     entity_tag* out, std::int32_t* not_handled) {
    switch (model_entity_class(curve)) {
        case CLASS_LINE.value:
            edge_line_trim(curve, range, *sense, out);
            return;
        case CLASS_ARC.value:
            edge_arc_trim(curve, range, *sense, out);
            return;
        case CLASS_CONIC.value:
            edge_conic_trim(curve, range, *sense, out);
            return;
        case CLASS_PIECEWISE.value:
            edge_piecewise_trim(curve, range, *sense, out);
            return;
        case CLASS_SPLINE.value:
            edge_spline_trim(curve, range, *sense, out);
            return;
        default:
            *not_handled = EDGE_CURVE_NOT_HANDLED;
            *out = *curve;
            return;
    }
}

// ---- Polyline curves of a parameter space as splines --------------------------------------------

namespace {

constexpr std::int32_t POLYLINE_QUADRATIC = 3;
constexpr std::int32_t POLYLINE_SPLINE_KIND_PIECES = 2;
// The middle pole of a straight piece lies this far along it: a quadratic Bezier span that runs
// along a straight line at an even rate.
constexpr double MIDDLE_POLE_FRACTION = 0.5;
// A rebuilt spline whose mean measure per span is below this (parameter units) draws nothing.
constexpr double MINIMUM_SPAN_MEASURE = 1.0e-9;
constexpr std::int32_t MEASURE_SAMPLES = 4;

struct PolylineRows {
    std::vector<double> knots;
    std::vector<std::array<double, 2>> poles;
};

// The segment the traversal meets first at t: walking up, the one that runs on from t; walking
// down, the one that ends at t.
std::int32_t segment_met(const polyline_data* data, double t, bool up) {
    const std::int32_t k = polyline_segment_of(data, t);
    const auto n = static_cast<std::int32_t>(data->segments.size());
    const bool at_end = t >= data->segments[static_cast<std::size_t>(k - 1)].end;
    return up && at_end && k < n ? k + 1 : k;
}

// The quadratic rows of the polyline over the range, walked by the sense: every piece of a
// segment a span with its middle pole, a double knot and a pole at each corner, a single knot
// where a segment carries on the one before. The traversal always starts with its own point and
// a triple knot, and ends at the point where it ends (the range's start when walked down).
PolylineRows polyline_rows(const polyline_data* data, bool up, const double range[2]) {
    const double low = std::min(range[0], range[1]), high = std::max(range[0], range[1]);
    const double t0 = up ? low : high, t_end = up ? high : low;
    const std::int32_t first = segment_met(data, t0, up), last = segment_met(data, t_end, !up);
    const std::int32_t step = up ? 1 : -1;
    PolylineRows rows;
    rows.knots.push_back(0.0);
    double t = t0;
    for (std::int32_t k = first;; k += step) {
        const polyline_segment& s = data->segments[static_cast<std::size_t>(k - 1)];
        const double far = k == last ? t_end : (up ? s.end : s.start);
        if (k != first) t = up ? s.start : s.end;
        double p[2], q[2];
        polyline_segment_point(s, t, p);
        polyline_segment_point(s, far, q);
        const bool smooth = k != first && polyline_joins_carry_on(data, up ? k : k + 1);
        if (!smooth) {
            rows.knots.push_back(std::fabs(t0 - t));
            rows.poles.push_back({p[0], p[1]});
        }
        rows.knots.push_back(std::fabs(t0 - t));
        rows.poles.push_back({p[0] + MIDDLE_POLE_FRACTION * (q[0] - p[0]),
                              p[1] + MIDDLE_POLE_FRACTION * (q[1] - p[1])});
        t = far;
        if (k == last) {
            rows.poles.push_back({q[0], q[1]});
            rows.knots.insert(rows.knots.end(), 3, std::fabs(t - t0));
            break;
        }
    }
    return rows;
}

void spline_delete(entity_tag* spline) {
    if (*spline != 0) model_entity_delete(spline);
    *spline = 0;
}

}  // namespace

std::int32_t param_polyline_spline_data(const entity_tag* curve, const std::int32_t* sense,
                                        const double range[2], std::int32_t* order,
                                        std::int32_t* pole_count, std::int32_t* closed,
                                        double* knots, double* poles, std::int32_t* ok) {
    *order = POLYLINE_QUADRATIC;
    *closed = 0;
    *ok = 0;
    polyline_data* data = polyline_data_load(curve);
    if (data == nullptr) return 0;
    const PolylineRows rows = polyline_rows(data, *sense > 0, range);
    polyline_data_release(data);
    const auto m = static_cast<std::int32_t>(rows.poles.size());
    const auto knot_count = static_cast<std::int32_t>(rows.knots.size());
    assert(knot_count == m + POLYLINE_QUADRATIC && "every span adds one knot and one pole");
    params_normalise(order, &knot_count, rows.knots.data(), knots);
    for (std::int32_t j = 0; j < m; ++j) {
        double* pole = poles + 4 * static_cast<std::size_t>(j);
        pole[0] = rows.poles[static_cast<std::size_t>(j)][0];
        pole[1] = rows.poles[static_cast<std::size_t>(j)][1];
        pole[2] = 0.0;
        pole[3] = 1.0;
    }
    *pole_count = m;
    *ok = 1;
    return 0;
}

void param_polyline_to_spline(entity_tag curve, std::int32_t sense, const double range[2],
                              entity_tag* spline, std::int32_t* code) {
    *spline = 0;
    *code = POLYLINE_NO_DATA;
    polyline_data* data = polyline_data_load(&curve);
    polyline_data* part = polyline_data_restrict(data, range);
    polyline_data_release(data);
    polyline_spline rows;
    const bool have_rows =
        part != nullptr && polyline_spline_data_get(part, sense, &rows) == 0 && rows.kind != 0;
    const std::int32_t segments =
        part != nullptr ? static_cast<std::int32_t>(part->segments.size()) : 0;
    polyline_data_release(part);
    if (!have_rows) return;
    const std::int32_t closure = model_entity_subclass(&curve) == 2 ? 1 : 0;
    if (rows.kind == POLYLINE_SPLINE_KIND_PIECES) {
        // At most two spans and two poles for each segment, and the three end knots.
        std::vector<double> knots(2 * static_cast<std::size_t>(segments) + 4),
            poles(4 * (2 * static_cast<std::size_t>(segments) + 1));
        std::int32_t order = 0, count = 0, closed = 0, ok = 0;
        (void)param_polyline_spline_data(&curve, &sense, range, &order, &count, &closed,
                                         knots.data(), poles.data(), &ok);
        *code = POLYLINE_NO_SEGMENTS;
        if (ok == 1 && spline_construct(count, order, closure | closed, knots.data(), poles.data(),
                                        spline) == 0)
            *code = 0;
        return;
    }
    std::vector<double> poles;
    for (std::int32_t j = 0; j < rows.count; ++j)
        poles.insert(poles.end(), {rows.points[2 * static_cast<std::size_t>(j)],
                                   rows.points[2 * static_cast<std::size_t>(j) + 1], 0.0, 1.0});
    *code = spline_rebuild(rows.count, rows.order, rows.closed, rows.knots.data(), poles.data(),
                           spline) == 0
                ? 0
                : POLYLINE_NO_SPLINE;
    if (*code == POLYLINE_NO_SPLINE) {
        spline_delete(spline);
        if (spline_construct(rows.count, rows.order, rows.closed, rows.knots.data(), poles.data(),
                             spline) == 0) {
            *code = 0;
            const std::int32_t samples = MEASURE_SAMPLES;
            double value = 0.0;
            std::int32_t failure = 0;
            spline_measure(spline, &rows.knots[static_cast<std::size_t>(rows.order - 1)],
                           &rows.knots[static_cast<std::size_t>(rows.count)], &samples, &value,
                           &failure);
            if (failure != 0 || value / (rows.count - 1) < MINIMUM_SPAN_MEASURE) {
                spline_delete(spline);
                *code = POLYLINE_NO_SPLINE;
            }
        }
    }
    if (closure == 0 && *spline == 0) {
        // An open curve with no acceptable spline: the straight spline from its first pole to
        // its last.
        const double straight_knots[4] = {0.0, 0.0, 1.0, 1.0};
        std::vector<double> ends(poles.begin(), poles.begin() + 4);
        ends.insert(ends.end(), poles.end() - 4, poles.end());
        *code = spline_rebuild(2, 2, 0, straight_knots, ends.data(), spline) == 0
                    ? 0
                    : POLYLINE_NO_SPLINE;
        if (*code != 0) spline_delete(spline);
    }
}

// ---- The edges of a kernel face ----------------------------------------------------------------

namespace {

// An arc shorter than this (model units), or of a smaller radius, is taken as no curve at all: a
// pole or apex of the surface that the kernel keeps as an edge.
constexpr double EDGE_LENGTH_TOLERANCE = 1.0e-6;
// The face classes whose coedges are turned round: the ruled, sphere and revolved families
// (but for surfaces of the revolution kind). Their surface entities run their parameters the
// other way round from the kernel's (a sphere by latitude, then turn; a torus along its tube,
// then round its axis), so that turned, the face's loops run anticlockwise about the surface
// entity's normal as the kernel's run about the kernel's.

std::int32_t sense_flipped(std::int32_t sense) {
    return sense == 1 ? -1 : 1;
}

bool flips_senses(std::int32_t face_class, std::int32_t surface_kind) {
    if (face_class == FACE_FAMILY_REVOLVED) return surface_kind != KERNEL_REVOLUTION_SURFACE;
    return face_class == FACE_FAMILY_RULED || face_class == FACE_FAMILY_SPHERE;
}

void delete_made(entity_tag made, entity_tag kept) {
    if (made != 0 && made != kept) model_entity_delete(&made);
}

// The post-steps of a curve made for an edge: the edge's display word and segment records, and
// the mark of an entity that its owner reaches.
std::int32_t edge_curve_finish(entity_tag edge, std::int32_t list_index, neutral_entity* curve) {
    std::int32_t status = property_step_first(edge, curve);
    status |= segment_records_build(edge, list_index, curve);
    return status | neutral_entity_set_mark(curve, convert::OWNED_MARK);
}

// A point entity for an edge without a curve, filed in the list.
std::int32_t point_entity_make(entity_tag edge, const double* point, std::int32_t list_index,
                               neutral_entity** out) {
    *out = nullptr;
    convert::converter_making making(edge, NEUTRAL_POINT, out, false);
    if (making.failed()) return making.status();
    const auto points = making.append<neutral_point>(nattr_points, 1);
    if (making.status() == 0) convert::point_put(points[0], point);
    const std::int32_t status = making.file(list_index);
    if (status == 0) *out = making.entity();
    return status | neutral_entity_set_mark(making.entity(), convert::OWNED_MARK);
}

bool degenerate_arc(entity_tag curve) {
    double angles[2], centre[3], radius = 0.0;
    if (model_entity_class(&curve) != CLASS_ARC.value ||
        model_arc_get(&curve, angles, centre, &radius) != 0)
        return false;
    return radius <= EDGE_LENGTH_TOLERANCE ||
           radius * std::fabs(angles[1] - angles[0]) <= EDGE_LENGTH_TOLERANCE;
}

// The coedge's curve in model space, cut to the coedge and running its way, converted into the
// element; a point where the edge has no curve.
std::int32_t coedge_curve_convert(entity_tag edge, std::int32_t coedge, std::int32_t sense,
                                  std::int32_t list_index, neutral_target_ref* element) {
    entity_tag curve = 0;
    double range[2] = {0.0, 1.0}, params[2] = {0.0, 0.0};
    std::int32_t status = convert::read_status(coedge_curve_get(&coedge, &curve, range, params));
    if (status != 0) return status;
    if (curve != 0 && degenerate_arc(curve)) {
        model_entity_delete(&curve);
        curve = 0;
    }
    neutral_entity* made = nullptr;
    if (curve == 0) {
        double uv[3], point[3];
        status = convert::read_status(coedge_point_get(&coedge, uv, point));
        if (status == 0) status = point_entity_make(edge, point, list_index, &made);
    } else {
        entity_tag whole = curve;
        if (model_entity_class(&curve) == CLASS_PIECEWISE.value) {
            piecewise_to_spline(curve, &whole);
            if (whole == 0) whole = curve;
        }
        entity_tag cut = 0;
        std::int32_t not_handled = 0;
        edge_curve_trim(&whole, range, &sense, &cut, &not_handled);
        status = conversion_dispatch(cut != 0 ? cut : whole, list_index, &made);
        if (status == 0 && made != nullptr) status = edge_curve_finish(edge, list_index, made);
        // The cut and the rebuilt curve, like the reader's curve, were made only to be converted.
        delete_made(cut, whole);
        delete_made(whole, curve);
        model_entity_delete(&curve);
    }
    element->target = made;
    element->start = sense == 1 ? params[0] : params[1];
    element->end = sense == 1 ? params[1] : params[0];
    return status;
}

// The coedge's curve in the face's parameter space, converted, with its parameter range.
std::int32_t coedge_param_convert(entity_tag edge, std::int32_t coedge, std::int32_t sense,
                                  std::int32_t list_index, neutral_entity** element) {
    entity_tag curve = 0;
    double range[2] = {0.0, 0.0};
    std::int32_t status = convert::read_status(coedge_param_curve_get(&coedge, &curve, range));
    if (status != 0) return status;
    neutral_entity* made = nullptr;
    entity_tag rebuilt = 0;
    std::int32_t code = 0;
    if (model_entity_class(&curve) == CLASS_SEGMENTS.value && param_curves_as_splines_get() != 0)
        param_polyline_to_spline(curve, sense, range, &rebuilt, &code);
    if (code == POLYLINE_NO_SPLINE) {
        double uv[3], point[3];
        status = convert::read_status(coedge_point_get(&coedge, uv, point));
        if (status == 0) status = point_entity_make(edge, uv, list_index, &made);
    } else {
        // Without a rebuilt spline the polyline itself is converted.
        status = conversion_dispatch(rebuilt != 0 ? rebuilt : curve, list_index, &made);
    }
    if (rebuilt != 0) model_entity_delete(&rebuilt);
    model_entity_delete(&curve);
    if (status != 0 || made == nullptr) return status;
    status = edge_curve_finish(edge, list_index, made);
    status |=
        neutral_attr_append(made, &nattr_param_ranges, neutral_param_range{range[0], range[1]});
    *element = made;
    return status;
}

template <typename Element>
Element* edge_element_at(neutral_entity* entity, const attribute_descriptor& descriptor,
                         std::int32_t i, std::int32_t* status) {
    Element* element = nullptr;
    *status |= neutral_attr_element(entity, &descriptor, i, &element);
    return element;
}

}  // namespace

std::int32_t param_curves_as_splines_get() {
    return conversion_option_f_get();
}

std::int32_t edge_curves_convert(entity_tag face, entity_tag edge, std::int32_t coedge_count,
                                 neutral_entity* edge_entity, std::int32_t list_index) {
    std::int32_t surface_kind = 0, direction = 1, coedge = 0;
    std::int32_t status = convert::read_status(coedge_face_data_get(&face, &surface_kind));
    status |= convert::read_status(edge_direction_get(&edge, &direction));
    status |= convert::read_status(edge_coedge_first_get(&face, &edge, &coedge));
    if (status != 0) return status;
    const bool flip = flips_senses(model_entity_class(&face), surface_kind);
    if (flip) direction = sense_flipped(direction);
    for (std::int32_t i = 1; i <= coedge_count; ++i) {
        std::int32_t sense = 1;
        status |= convert::read_status(coedge_sense_get(&coedge, &sense));
        if (flip) sense = sense_flipped(sense);
        if (auto* reversed = edge_element_at<std::int16_t>(edge_entity, nattr_reversed, i, &status))
            *reversed = static_cast<std::int16_t>(sense);
        if (auto* target =
                edge_element_at<neutral_target_ref>(edge_entity, nattr_target_refs, i, &status))
            status |= coedge_curve_convert(edge, coedge, sense, list_index, target);
        if (auto* param =
                edge_element_at<neutral_entity*>(edge_entity, nattr_curve_list, i, &status))
            status |= coedge_param_convert(edge, coedge, sense, list_index, param);
        const std::int32_t step = direction == 1 ? coedge_next_get(&coedge, &coedge)
                                                 : coedge_previous_get(&coedge, &coedge);
        if (step != 0) return status | convert::read_status(step);
    }
    return status;
}

std::int32_t face_edges_convert(entity_tag face, std::int32_t list_index,
                                neutral_entity* face_entity) {
    std::int32_t edge_count = 0, outer_count = 0, third_count = 0;
    std::int32_t status =
        convert::read_status(face_edge_counts_get(&face, &edge_count, &outer_count, &third_count));
    if (status != 0) return status;
    status |= neutral_attr_resize(face_entity, &nattr_edge_refs, edge_count);
    status |= neutral_attr_resize(face_entity, &nattr_counts, 3);
    const std::int32_t counts[3] = {edge_count, outer_count, third_count};
    for (std::int32_t k = 1; k <= 3; ++k)
        if (auto* count = edge_element_at<std::int32_t>(face_entity, nattr_counts, k, &status))
            *count = counts[k - 1];
    if (status != 0) return status;
    for (std::int32_t i = 1; i <= edge_count; ++i) {
        entity_tag edge = 0;
        std::int32_t coedge_count = 0;
        const std::int32_t read =
            convert::read_status(face_edge_get(&face, i, &edge, &coedge_count));
        if (read != 0) {
            status |= read;
            continue;
        }
        convert::converter_making making(edge, NEUTRAL_EDGE, nullptr, false);
        if (making.failed()) return status | making.status();
        const auto inner = making.append<std::int32_t>(nattr_ints, 1);
        if (making.status() == 0) *inner[0] = i > outer_count ? 1 : 0;
        (void)making.append<neutral_target_ref>(nattr_target_refs, coedge_count);
        (void)making.append<neutral_entity*>(nattr_curve_list, coedge_count);
        (void)making.append<std::int16_t>(nattr_reversed, coedge_count);
        if (making.status() == 0)
            making.add_status(
                edge_curves_convert(face, edge, coedge_count, making.entity(), list_index));
        making.add_status(neutral_entity_set_mark(making.entity(), convert::OWNED_MARK));
        if (auto* ref = edge_element_at<neutral_entity*>(face_entity, nattr_edge_refs, i, &status))
            *ref = making.entity();
        status |= making.file(list_index);
        conversion_edge_note();
    }
    return status;
}
