// Shape, plane, nearest-point, closest-point and loop questions asked of curve entities through
// their curve evaluators (curves/). The curve is sampled evenly over its parameter range; the
// nearest point is then refined by Newton's method on the squared distance.
#include "services/shared/curve_queries.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "curves/curves.h"
#include "entitydb/handles.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

// Lets unique_ptr release an evaluator through curve_evaluator_free, so each early return below
// gives it back without a call of its own.
struct EvaluatorFree {
    void operator()(curve_evaluator* evaluator) const { curve_evaluator_free(evaluator); }
};
using Evaluator = std::unique_ptr<curve_evaluator, EvaluatorFree>;

// A zero tag, a handle no longer live and a curve the evaluators refuse all end as null, so
// callers need one check only.
Evaluator evaluator_of(entity_tag curve) {
    if (curve == 0 || handle_is_live(curve) == 0) return nullptr;
    return Evaluator(curve_evaluator_create(curve));
}

// Order 0 is enough here: the first three values are the position, and derivatives follow only at
// higher orders.
Vec point_at(curve_evaluator* evaluator, double t) {
    curve_eval_result out{};
    curve_evaluate(evaluator, /*order=*/0, t, &out);
    return vec3_math::vec_of(out.values);
}

// The curve's points at `samples` + 1 evenly spaced parameters, both ends included.
std::vector<Vec> samples_of(curve_evaluator* evaluator, std::int32_t samples) {
    // 64 samples give 65 points. On a closed curve the first and last coincide, which does no harm
    // to the distance tests made on them.
    std::vector<Vec> points;
    points.reserve(static_cast<std::size_t>(samples) + 1);
    for (std::int32_t k = 0; k <= samples; ++k)
        points.push_back(point_at(evaluator, evaluator->start + evaluator->span * k / samples));
    return points;
}

// A vector of no length comes back unchanged, which avoids a division by zero.
Vec unit(Vec v) {
    const double size = vec3_math::length(v);
    return size > 0.0 ? (1.0 / size) * v : v;
}

// The parameter of the evaluator's point nearest to p, refined from the nearest sample.
double nearest_parameter(curve_evaluator* evaluator, Vec p, double tolerance,
                         std::int32_t iterations, std::int32_t samples) {
    // The scan picks the starting point because Newton's method only finds a local minimum. With
    // the strict comparison the earliest of equally near samples wins, so a closed curve prefers
    // its start to its coinciding end.
    double best_t = evaluator->start, best = HUGE_VAL;
    for (std::int32_t k = 0; k <= samples; ++k) {
        const double t = evaluator->start + evaluator->span * k / samples;
        const Vec d = point_at(evaluator, t) - p;
        if (const double squared = vec3_math::dot(d, d); squared < best) {
            best = squared;
            best_t = t;
        }
    }
    const double low = evaluator->start, high = evaluator->start + evaluator->span;
    double t = best_t;
    for (std::int32_t step = 0; step < iterations; ++step) {
        curve_eval_result out{};
        curve_evaluate(evaluator, /*order=*/2, t, &out);
        const Vec d = vec3_math::vec_of(out.values) - p, d1 = vec3_math::vec_of(out.values + 3),
                  d2 = vec3_math::vec_of(out.values + 6);
        // Slope and curvature are the first and second derivatives of half the squared distance.
        // For the line (t, 0, 0) and p = (3, 4, 0), t = 2 gives slope -1 and curvature 1, so the
        // next t is 3, the exact foot.
        const double slope = vec3_math::dot(d, d1);
        const double curvature = vec3_math::dot(d1, d1) + vec3_math::dot(d, d2);
        // Without positive curvature the step would divide by zero or head for a maximum, so the
        // parameter reached so far stands.
        if (curvature <= 0.0) break;
        double next = t - slope / curvature;
        // An open curve is held to its range. A closed one may step across its seam, so the
        // parameter returned can lie outside start to start + span.
        if (evaluator->closed == 0) next = std::fmin(std::fmax(next, low), high);
        // The parameter step times the speed approximates the length moved along the curve, which
        // makes the tolerance a length whatever the parameterisation.
        const double moved = std::fabs(next - t) * vec3_math::length(d1);
        t = next;
        if (moved <= tolerance) break;
    }
    // The refinement keeps the nearest of where it started and where it ended.
    const Vec start = point_at(evaluator, best_t) - p, end = point_at(evaluator, t) - p;
    return vec3_math::dot(end, end) <= vec3_math::dot(start, start) ? t : best_t;
}

}  // namespace

std::int32_t curve_kind_query(entity_tag curve, curve_shape* out) {
    *out = {};
    const Evaluator evaluator = evaluator_of(curve);
    if (evaluator == nullptr) return CURVE_SHAPE_NONE;
    return curve_shape_of(evaluator.get(), out);
}

// Builds the shape in stages, each resting on the one before: the farthest point gives a line, the
// point farthest off that line gives a plane, and the largest distance from that plane tells
// planar from space curves. Each stage returns early when its length is within the tolerance, so
// no direction is taken from a vanishing vector.
std::int32_t curve_shape_of(curve_evaluator* evaluator, curve_shape* out) {
    *out = {};
    if (evaluator == nullptr) return CURVE_SHAPE_NONE;
    const std::vector<Vec> points = samples_of(evaluator, CURVE_QUERY_SAMPLES);
    const Vec q = points.front();
    // The farthest point is used instead of the curve's end, since the end of a closed curve falls
    // back on q. A full circle of radius 1 gives a length of 2 here and 1 for across.
    Vec far = q;
    for (const Vec p : points)
        if (vec3_math::length(p - q) > vec3_math::length(far - q)) far = p;
    const Vec a = far - q;
    vec3_math::vec_put(q, out->point);
    vec3_math::vec_put(a, out->a);
    out->measures[0] = vec3_math::length(a);
    if (out->measures[0] <= CURVE_SHAPE_TOLERANCE) return out->kind = CURVE_SHAPE_NONE;
    const Vec along = unit(a);
    Vec across{};
    for (const Vec p : points) {
        // Taking away the part along the line leaves the perpendicular offset: with along = (1, 0,
        // 0), p - q = (3, 2, 0) leaves (0, 2, 0).
        const Vec off = (p - q) - vec3_math::dot(p - q, along) * along;
        if (vec3_math::length(off) > vec3_math::length(across)) across = off;
    }
    vec3_math::vec_put(across, out->b);
    out->measures[1] = vec3_math::length(across);
    if (out->measures[1] <= CURVE_SHAPE_TOLERANCE) return out->kind = CURVE_SHAPE_LINEAR;
    const Vec normal = unit(vec3_math::cross(along, unit(across)));
    for (const Vec p : points)
        out->measures[2] = std::fmax(out->measures[2], std::fabs(vec3_math::dot(p - q, normal)));
    out->kind =
        out->measures[2] <= CURVE_SHAPE_TOLERANCE ? CURVE_SHAPE_PLANAR : CURVE_SHAPE_NOT_PLANAR;
    return out->kind;
}

std::int32_t curve_plane_normal_get(curve_evaluator* evaluator, double normal[3],
                                   double point_out[3]) {
    curve_shape shape{};
    const std::int32_t kind = curve_shape_of(evaluator, &shape);
    // The normal is cleared first and set only for a planar curve. Its sense is that of a cross b,
    // so it depends on which samples were farthest and not on the direction of travel.
    normal[0] = normal[1] = normal[2] = 0.0;
    std::copy(shape.point, shape.point + 3, point_out);
    if (kind == CURVE_SHAPE_PLANAR)
        vec3_math::vec_put(unit(vec3_math::cross(vec3_math::vec_of(shape.a),
                                                 vec3_math::vec_of(shape.b))),
                           normal);
    return kind;
}

std::int32_t curve_plane_distance_query(entity_tag curve, const double normal[3],
                                        const double point[3], double tolerance) {
    const Vec n = vec3_math::vec_of(normal);
    const Evaluator evaluator = evaluator_of(curve);
    if (evaluator == nullptr || vec3_math::length(n) == 0.0)  // exact: a normal of no length
        return CURVE_PLANE_NO_GEOMETRY;
    // The normal is scaled to unit length so that the dot product is a true distance, comparable
    // with the tolerance.
    const Vec direction = unit(n), origin = vec3_math::vec_of(point);
    for (const Vec p : samples_of(evaluator.get(), CURVE_QUERY_SAMPLES))
        if (std::fabs(vec3_math::dot(p - origin, direction)) > tolerance) return CURVE_PLANE_OFF;
    return CURVE_PLANE_ON;
}

void geometry_query_eight(const double* point, const entity_tag* entity, const double* tolerance,
                          const double* iterations, const double* samples, double* nearest_out,
                          double* parameter_out, std::int32_t* status) {
    const Evaluator evaluator = evaluator_of(*entity);
    if (evaluator == nullptr) {
        *status = NEAREST_POINT_FAILED;
        return;
    }
    // The counts arrive as doubles and lose their fraction: 10.9 becomes 10, while 1.5, 0 or a
    // negative number selects the default of 64.
    const std::int32_t sample_count =
        *samples < 2.0 ? CURVE_QUERY_SAMPLES : static_cast<std::int32_t>(*samples);
    const double t = nearest_parameter(evaluator.get(), vec3_math::vec_of(point), *tolerance,
                                       static_cast<std::int32_t>(*iterations), sample_count);
    vec3_math::vec_put(point_at(evaluator.get(), t), nearest_out);
    *parameter_out = t;
    *status = 0;
}

// Each of the 65 samples of a scans 65 points of b before refining, so a call costs at least 4225
// evaluations.
std::int32_t curve_closest_point_query(entity_tag a, entity_tag b, double point_a[3],
                                       double point_b[3], double* distance_out) {
    const Evaluator on_a = evaluator_of(a), on_b = evaluator_of(b);
    if (on_a == nullptr || on_b == nullptr) return 0;
    // From each sample of a to its nearest point of b, then back from the best of those to a.
    double best = HUGE_VAL;
    Vec best_b{};
    for (const Vec p : samples_of(on_a.get(), CURVE_QUERY_SAMPLES)) {
        const double t = nearest_parameter(on_b.get(), p, NEAREST_POINT_TOLERANCE,
                                           static_cast<std::int32_t>(NEAREST_POINT_ITERATIONS),
                                           CURVE_QUERY_SAMPLES);
        const Vec q = point_at(on_b.get(), t);
        if (const double d = vec3_math::length(q - p); d < best) {
            best = d;
            best_b = q;
        }
    }
    // Only the point on a is refined now, with best_b fixed. The search covers the same samples of
    // a again, so apart from rounding the distance cannot exceed the best found above.
    const double s =
        nearest_parameter(on_a.get(), best_b, NEAREST_POINT_TOLERANCE,
                          static_cast<std::int32_t>(NEAREST_POINT_ITERATIONS), CURVE_QUERY_SAMPLES);
    const Vec on_first = point_at(on_a.get(), s);
    vec3_math::vec_put(on_first, point_a);
    vec3_math::vec_put(best_b, point_b);
    *distance_out = vec3_math::length(best_b - on_first);
    return 1;
}

std::int32_t curve_loop_query(std::int32_t count, const entity_tag* curves, double tolerance,
                              entity_tag* open_curve_out) {
    *open_curve_out = 0;
    if (count <= 0) return 0;
    // Curve i owns entries 2i and 2i + 1, so e / 2 leads from an end to its curve: entry 5 is the
    // end of curve 2.
    std::vector<Vec> ends;  // start and end of each curve in turn
    for (std::int32_t i = 0; i < count; ++i) {
        double start[3] = {}, end[3] = {};
        (void)curve_end_points_get(&curves[i], start, end);
        ends.push_back(vec3_math::vec_of(start));
        ends.push_back(vec3_math::vec_of(end));
    }
    // Ends are compared with those of all other curves, so neither the order nor the direction of
    // the curves matters. A single curve has no other to meet and is tested against itself.
    const auto meets = [&](std::size_t e) {
        const std::size_t own = e / 2;
        if (count == 1) return vec3_math::length(ends[0] - ends[1]) <= tolerance;
        for (std::size_t other = 0; other < ends.size(); ++other)
            if (other / 2 != own && vec3_math::length(ends[e] - ends[other]) <= tolerance)
                return true;
        return false;
    };
    for (std::size_t e = 0; e < ends.size(); ++e)
        if (!meets(e)) {
            *open_curve_out = curves[e / 2];
            return 0;
        }
    return 1;
}
