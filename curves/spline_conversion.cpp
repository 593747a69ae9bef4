// Every curve that has an evaluator as a rational B-spline over [0, 1] that traces the same curve,
// in its own direction or reversed: points and lines as degree-1 splines, arcs and ellipses as
// rational quadratic or quartic splines, parabolas and hyperbolas as one rational quadratic span,
// piecewise cubic curves as cubic splines with single or double knots, and kernel curves through
// the kernel interface. Picking treats every curve as a spline through these.
#include <cmath>
#include <cstdint>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/kernel_if.h"
#include "runtime/helpers.h"
#include "services/shared/model_services.h"

namespace {

constexpr double ONE_SEGMENT_SWEEP = 2.0943951023931953;  // 2 pi / 3
// Sweeps up to these take two or three segments, larger ones four; so no segment of a many-
// segment arc exceeds a quarter turn and one segment stays below 2 pi / 3.
constexpr double TWO_SEGMENT_SWEEP = 4.1887902047863905;    // 4 pi / 3
constexpr double THREE_SEGMENT_SWEEP = 5.2359877559829887;  // 5 pi / 3
// An arc whose sweep is a full turn within this is marked closed (free of length units, as the
// evaluators' own closure test).
constexpr double CONVERSION_CLOSURE = 1.0e-9;
// More knots than this cannot be counted in the spline record's words.
constexpr std::int64_t KNOT_LIMIT = 2147483600;

constexpr std::int32_t STATUS_DONE = 0;
constexpr std::int32_t STATUS_FAILED = 1;
constexpr std::int32_t STATUS_NOT_CONVERTIBLE = 2;
constexpr std::int32_t STATUS_NO_RECORD = -1;

// The arrays of a spline being built; they go to the record, or are freed when none is made.
struct SplineBuild {
    double* knots = nullptr;
    double* points = nullptr;
    std::int32_t count = 0;
    std::int32_t order = 0;
    bool made() const { return knots != nullptr; }
};

SplineBuild build_new(std::int32_t count, std::int32_t order) {
    SplineBuild build;
    if (!spline_arrays_new(count, order, &build.knots, &build.points)) return SplineBuild{};
    build.count = count;
    build.order = order;
    return build;
}

void set_point(SplineBuild& build, std::int32_t j, const double* homogeneous) {
    for (int c = 0; c < 4; ++c) build.points[4 * j + c] = homogeneous[c];
}

// Normalises the knots to [0, 1] and makes the record; the status says what became of it.
spline_record* build_finish(SplineBuild& build, std::int32_t closed, std::int32_t* status) {
    const std::int32_t knot_count = build.count + build.order;
    const std::int32_t first = 1;
    params_normalise(&first, &knot_count, build.knots, build.knots);
    const spline_counts counts{build.count, build.order, closed};
    spline_record* spline = spline_record_adopt(&counts, build.knots, build.points);
    *status = spline != nullptr ? STATUS_DONE : STATUS_NO_RECORD;
    return spline;
}

// ---- Conic segments
// ------------------------------------------------------------------------------

// A rational quadratic span from P0 to P2 with the tangent lines meeting at X: homogeneous
// control points (P0, 1), (w X, w), (P2, 1).
struct QuadraticSpan {
    double q[3][4];
};

QuadraticSpan quadratic_span(const double* p0, const double* x, const double* p2, double weight) {
    QuadraticSpan span{};
    for (int c = 0; c < 3; ++c) {
        span.q[0][c] = p0[c];
        span.q[1][c] = weight * x[c];
        span.q[2][c] = p2[c];
    }
    span.q[0][3] = 1.0;
    span.q[1][3] = weight;
    span.q[2][3] = 1.0;
    return span;
}

// The meeting point of the tangent lines at the two ends; false for parallel tangents.
bool tangent_meeting(const double* p0, const double* t0, const double* p2, const double* t2,
                     double* out) {
    double d0[3] = {t0[0], t0[1], t0[2]}, d2[3] = {t2[0], t2[1], t2[2]};
    std::int32_t status = 0;
    line_line_intersect(p0, d0, p2, d2, &status, out);
    return status == 4 || status == 3;
}

}  // namespace

// With m = a p0 + b x + c p2 (a + b + c = 1) in the plane of the three points, the span passes
// through m when b^2 = 4 w^2 a c.
double conic_middle_weight(const double* p0, const double* x, const double* p2, const double* m) {
    double e0[3], e2[3], r[3];
    vec3_sub(p0, x, e0);
    vec3_sub(p2, x, e2);
    vec3_sub(m, x, r);
    double g00 = 0, g02 = 0, g22 = 0, r0 = 0, r2 = 0;
    vec3_dot(e0, e0, &g00);
    vec3_dot(e0, e2, &g02);
    vec3_dot(e2, e2, &g22);
    vec3_dot(r, e0, &r0);
    vec3_dot(r, e2, &r2);
    const double det = g00 * g22 - g02 * g02;
    const double a = (r0 * g22 - r2 * g02) / det;
    const double c = (r2 * g00 - r0 * g02) / det;
    const double b = 1.0 - a - c;
    return b / (2.0 * std::sqrt(a * c));
}

namespace {

// The quartic form of a circular or elliptic quadratic span whose weight function has zero slope
// at both ends: the span reparametrised by s = n(t) / d(t) with d = 1 + g t (1 - t) and
// n = t + (g / 2) t (1 - t), g = 2 (1 - w) / (1 + w). Equal spans joined with this form have the
// same homogeneous first derivative on both sides of a join, so a knot of multiplicity 3 joins
// them.
void quartic_span(const QuadraticSpan& span, double weight, double out[5][4]) {
    const double g = 2.0 * (1.0 - weight) / (1.0 + weight);
    const double inner = 0.5 + g / 4.0;
    // Bernstein coefficients (degree 2) of e = d - n and of n.
    const double e[3] = {1.0, inner, 0.0};
    const double n[3] = {0.0, inner, 1.0};
    // Products of two degree-2 Bernstein forms in degree 4: (a b)_k = sum C(2,i) C(2,j) a_i b_j /
    // C(4,k) over i + j = k.
    auto product = [](const double* a, const double* b, double* out5) {
        static constexpr double binomial2[3] = {1, 2, 1};
        static constexpr double binomial4[5] = {1, 4, 6, 4, 1};
        for (int k = 0; k < 5; ++k) out5[k] = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out5[i + j] += binomial2[i] * binomial2[j] * a[i] * b[j];
        for (int k = 0; k < 5; ++k) out5[k] /= binomial4[k];
    };
    double ee[5], ne[5], nn[5];
    product(e, e, ee);
    product(n, e, ne);
    product(n, n, nn);
    for (int k = 0; k < 5; ++k)
        for (int c = 0; c < 4; ++c)
            out[k][c] = ee[k] * span.q[0][c] + 2.0 * ne[k] * span.q[1][c] + nn[k] * span.q[2][c];
}

// The evaluator of a circle or ellipse: position and first derivative at an angle.
using TurnEval = void (*)(const void* data, double angle, double* out6);

void arc_eval(const void* data, double angle, double* out) {
    curve_eval_arc(static_cast<const curve_arc_data*>(data), 1, angle, out);
}
void conic_eval(const void* data, double t, double* out) {
    curve_eval_conic(static_cast<const curve_conic_data*>(data), 1, t, out);
}

std::int32_t segments_for(double sweep) {
    double value = std::fabs(sweep);
    const double interval[2] = {ONE_SEGMENT_SWEEP, 6.283185307179586};
    const std::int32_t kind = 0;
    std::int32_t code = 0;
    snap_point(&value, interval, &kind, &code);
    if (code <= 2) return 1;
    if (value <= TWO_SEGMENT_SWEEP) return 2;
    if (value <= THREE_SEGMENT_SWEEP) return 3;
    return 4;
}

// A circle or ellipse from angle first to last (last below first when reversed): one rational
// quadratic span, or equal quartic spans joined at knots of multiplicity 3.
spline_record* turning_build(TurnEval eval, const void* data, double first, double last,
                             std::int32_t closed, std::int32_t* status) {
    const std::int32_t segments = segments_for(last - first);
    const double step = (last - first) / segments;
    const double weight = std::cos(std::fabs(step) / 2.0);
    const bool quadratic = segments == 1;
    SplineBuild build = quadratic ? build_new(3, 3) : build_new(3 * segments + 2, 5);
    if (!build.made()) {
        *status = STATUS_NO_RECORD;
        return nullptr;
    }
    std::int32_t next = 0;  // next control point
    for (std::int32_t s = 0; s < segments; ++s) {
        double start[6], end[6], meeting[3];
        eval(data, first + s * step, start);
        eval(data, first + (s + 1) * step, end);
        if (!tangent_meeting(start, start + 3, end, end + 3, meeting)) {
            spline_arrays_free(build.knots, build.points);
            *status = STATUS_NO_RECORD;
            return nullptr;
        }
        const QuadraticSpan span = quadratic_span(start, meeting, end, weight);
        if (quadratic) {
            for (int j = 0; j < 3; ++j) set_point(build, j, span.q[j]);
            break;
        }
        double quartic[5][4];
        quartic_span(span, weight, quartic);
        // Every span gives its inner points; the first its start, the last its end; the join
        // point itself lies midway between its neighbours and is not a control point.
        if (s == 0) set_point(build, next++, quartic[0]);
        for (int j = 1; j <= 3; ++j) set_point(build, next++, quartic[j]);
        if (s == segments - 1) set_point(build, next++, quartic[4]);
    }
    const std::int32_t order = build.order;
    std::int32_t k = 0;
    for (int j = 0; j < order; ++j) build.knots[k++] = 0.0;
    for (std::int32_t s = 1; s < segments; ++s)
        for (int j = 0; j < 3; ++j) build.knots[k++] = s;
    for (int j = 0; j < order; ++j) build.knots[k++] = segments;
    return build_finish(build, closed, status);
}

bool sweeps_full_turn(double sweep) {
    return std::fabs(std::fabs(sweep) - 6.283185307179586) < CONVERSION_CLOSURE;
}

// A degree-1 spline from a to b.
spline_record* two_point_build(const double* a, const double* b, std::int32_t* status) {
    SplineBuild build = build_new(2, 2);
    if (!build.made()) {
        *status = STATUS_NO_RECORD;
        return nullptr;
    }
    const double first[4] = {a[0], a[1], a[2], 1.0}, second[4] = {b[0], b[1], b[2], 1.0};
    set_point(build, 0, first);
    set_point(build, 1, second);
    const double knots[4] = {0.0, 0.0, 1.0, 1.0};
    for (int j = 0; j < 4; ++j) build.knots[j] = knots[j];
    return build_finish(build, 0, status);
}

bool keeps_direction(std::int32_t sense) {
    return sense > 0;
}

}  // namespace

// ---- Points and lines ---------------------------------------------------------------------------

spline_record* point_to_spline(const curve_point_data* data, std::int32_t* status) {
    return two_point_build(data->point, data->point, status);
}

spline_record* line_to_spline(const curve_line_data* data, std::int32_t sense,
                              std::int32_t* status) {
    double end[3];
    vec3_add(data->start, data->direction, end);
    if (keeps_direction(sense)) return two_point_build(data->start, end, status);
    return two_point_build(end, data->start, status);
}

// ---- Arcs and conics ----------------------------------------------------------------------------

spline_record* curve_family_c_build(const curve_arc_data* data, std::int32_t sense,
                                    std::int32_t* status) {
    const double sweep = data->end_angle - data->start_angle;
    const std::int32_t closed = sweeps_full_turn(sweep) ? 1 : 0;
    if (keeps_direction(sense))
        return turning_build(arc_eval, data, data->start_angle, data->end_angle, closed, status);
    return turning_build(arc_eval, data, data->end_angle, data->start_angle, closed, status);
}

void conic_segment_control_point(const curve_conic_data* data, const double* params, double* out) {
    double start[6], end[6];
    curve_eval_conic(data, 1, params[0], start);
    curve_eval_conic(data, 1, params[1], end);
    vec3_copy(start, out);
    tangent_meeting(start, start + 3, end, end + 3, out);
}

spline_record* curve_family_b_build(const curve_conic_data* data, std::int32_t sense,
                                    std::int32_t* status) {
    const bool forward = keeps_direction(sense);
    const double first = forward ? data->start : data->end;
    const double last = forward ? data->end : data->start;
    if (data->subkind == CONIC_ELLIPSE) {
        const std::int32_t closed = sweeps_full_turn(data->end - data->start) ? 1 : 0;
        return turning_build(conic_eval, data, first, last, closed, status);
    }
    if (data->subkind != CONIC_PARABOLA && data->subkind != CONIC_HYPERBOLA) {
        *status = STATUS_NOT_CONVERTIBLE;
        return nullptr;
    }
    const double params[2] = {first, last};
    double start[6], end[6], middle[6], meeting[3];
    curve_eval_conic(data, 0, first, start);
    curve_eval_conic(data, 0, last, end);
    curve_eval_conic(data, 0, 0.5 * (first + last), middle);
    conic_segment_control_point(data, params, meeting);
    SplineBuild build = build_new(3, 3);
    if (!build.made()) {
        *status = STATUS_NO_RECORD;
        return nullptr;
    }
    const double weight = conic_middle_weight(start, meeting, end, middle);
    const QuadraticSpan span = quadratic_span(start, meeting, end, weight);
    for (int j = 0; j < 3; ++j) set_point(build, j, span.q[j]);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    for (int j = 0; j < 6; ++j) build.knots[j] = knots[j];
    return build_finish(build, 0, status);
}

// ---- Piecewise cubic curves -------------------------------------------------------------------

std::int32_t piecewise_join_smoothness(const curve_piecewise_data* data, std::int32_t vertex,
                                       std::int32_t* flag, double* second_out) {
    *flag = 0;
    const std::int32_t n = data->count;
    if (vertex <= 1 || vertex >= n) return 0;
    const piecewise_vertex& before = data->vertices[vertex - 2];
    const piecewise_vertex& at = data->vertices[vertex - 1];
    const piecewise_vertex& after = data->vertices[vertex];
    double left[3], right[3];
    hermite_second_derivative(&before.t, before.point, before.tangent, &at.t, at.point, at.tangent,
                              &at.t, left);
    hermite_second_derivative(&at.t, at.point, at.tangent, &after.t, after.point, after.tangent,
                              &at.t, right);
    point_within_tolerance_of(left, right, flag);
    vec3_copy(left, second_out);
    return 0;
}

// Vertices walked from the first (or the last when reversed); the knots are the distances of the
// vertex parameters from the starting vertex's; a vertex whose two spans have the same second
// derivative gets a single knot, any other a double one; the ends are clamped. A closed curve is
// built the same way and keeps its closed mark.
spline_record* curve_family_a_build(const curve_piecewise_data* data, std::int32_t sense,
                                    std::int32_t* status) {
    const std::int32_t n = data->count;
    const bool forward = keeps_direction(sense);
    std::vector<std::int32_t> smooth(static_cast<std::size_t>(n) + 1, 0);
    std::int64_t doubles = 0;
    for (std::int32_t v = 2; v < n; ++v) {
        double second[3];
        piecewise_join_smoothness(data, v, &smooth[v], second);
        if (!smooth[v]) ++doubles;
    }
    const std::int64_t count = 2 + static_cast<std::int64_t>(n) + doubles;
    if (count + 4 > KNOT_LIMIT) {
        *status = STATUS_FAILED;
        return nullptr;
    }
    SplineBuild build = build_new(static_cast<std::int32_t>(count), 4);
    if (!build.made()) {
        *status = STATUS_NO_RECORD;
        return nullptr;
    }
    // Vertex number i along the walk (from 1).
    auto vertex_at = [&](std::int32_t i) -> const piecewise_vertex& {
        return data->vertices[forward ? i - 1 : n - i];
    };
    const double origin = vertex_at(1).t;
    const double sign = forward ? 1.0 : -1.0;
    std::int32_t next_point = 0, next_knot = 0;
    double before_a[3] = {}, before_b[3] = {};  // inner Bezier points of the span before
    double h_before = 0.0;
    for (int j = 0; j < 4; ++j) build.knots[next_knot++] = 0.0;
    for (std::int32_t i = 1; i < n; ++i) {
        const piecewise_vertex& a = vertex_at(i);
        const piecewise_vertex& b = vertex_at(i + 1);
        // Tangents are by the vertex parameter, so h / 3 T points inwards in either direction.
        const double h = b.t - a.t;
        double inner_a[4] = {0, 0, 0, 1}, inner_b[4] = {0, 0, 0, 1};
        for (int c = 0; c < 3; ++c) {
            inner_a[c] = a.point[c] + h * a.tangent[c] / 3.0;
            inner_b[c] = b.point[c] - h * b.tangent[c] / 3.0;
        }
        const std::int32_t start_vertex = forward ? i : n - i + 1;  // its number in the data
        if (i == 1) {
            const double p[4] = {a.point[0], a.point[1], a.point[2], 1.0};
            set_point(build, next_point++, p);
            set_point(build, next_point++, inner_a);
        } else if (smooth[start_vertex]) {
            // A single knot: the last inner point before and the first of this span lie on one
            // leg of the control polygon, whose end is the control point that replaces both.
            double* merged = build.points + 4 * (next_point - 1);
            for (int c = 0; c < 3; ++c)
                merged[c] = before_b[c] + (before_b[c] - before_a[c]) * (h / h_before);
        } else {
            set_point(build, next_point++, inner_a);  // a double knot keeps both inner points
        }
        set_point(build, next_point++, inner_b);
        for (int c = 0; c < 3; ++c) {
            before_a[c] = inner_a[c];
            before_b[c] = inner_b[c];
        }
        h_before = h;
        if (i + 1 == n) {
            const double p[4] = {b.point[0], b.point[1], b.point[2], 1.0};
            set_point(build, next_point++, p);
        } else {
            const std::int32_t joint = forward ? i + 1 : n - i;
            const double knot = sign * (b.t - origin);
            build.knots[next_knot++] = knot;
            if (!smooth[joint]) build.knots[next_knot++] = knot;
        }
    }
    const double end = sign * (vertex_at(n).t - origin);
    for (int j = 0; j < 4; ++j) build.knots[next_knot++] = end;
    spline_record* spline = build_finish(build, data->closed != 0 ? 1 : 0, status);
    if (spline == nullptr) return nullptr;
    std::int32_t removed = 0;
    spline_knots_remove_redundant(spline, &removed);
    return spline;
}

// ---- Kernel curves and the dispatch -----------------------------------------------------------

void spline_conversion_free(curve_spline_data* data) {
    if (data == nullptr) return;
    data->spline = nullptr;  // kept by the caller
    curve_data_spline_free(data);
}

spline_record* curve_to_spline(const curve_evaluator* evaluator, std::int32_t sense,
                               std::int32_t* status) {
    *status = STATUS_DONE;
    switch (evaluator->kind) {
        case CLASS_POINT.value:
            return point_to_spline(static_cast<const curve_point_data*>(evaluator->data), status);
        case CLASS_LINE.value:
            return line_to_spline(static_cast<const curve_line_data*>(evaluator->data), sense,
                                  status);
        case CLASS_ARC.value:
            return curve_family_c_build(static_cast<const curve_arc_data*>(evaluator->data), sense,
                                        status);
        case CLASS_CONIC.value:
            return curve_family_b_build(static_cast<const curve_conic_data*>(evaluator->data),
                                        sense, status);
        case CLASS_PIECEWISE.value:
            return curve_family_a_build(static_cast<const curve_piecewise_data*>(evaluator->data),
                                        sense, status);
        case CURVE_KIND_KERNEL: {
            const auto* data = static_cast<const curve_kernel_data*>(evaluator->data);
            const double interval[2] = {evaluator->start, evaluator->start + evaluator->span};
            std::int32_t error = 0;
            spline_record* spline = curve_spline_from_kernel(&data->kernel_tag, interval,
                                                             session_curve_setting(), &error);
            if (error != 0 || spline == nullptr) {
                spline_record_free(spline);
                *status = STATUS_FAILED;
                return nullptr;
            }
            if (sense == -1) spline_reverse(spline);
            return spline;
        }
        default:
            *status = STATUS_NOT_CONVERTIBLE;
            return nullptr;
    }
}
