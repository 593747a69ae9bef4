// The plane and corner services of planar profiles over the curve evaluators.
#include "services/shared/profile_corners.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "curves/curves.h"
#include "services/shared/curve_queries.h"
#include "services/shared/profile_curves.h"
#include "services/shared/vec3.h"

using vec3_math::Vec;

namespace {

// Newton's search for the meeting point: at most this many steps, done when a step moves both
// parameters less than the resolution.
constexpr std::int32_t MEETING_STEPS = 60;
// Relative: the loop multiplies it by 1 + |s| + |t|, so with both parameters at 100 the limit is
// about 2e-12.
constexpr double MEETING_RESOLUTION = 1e-14;
// A normal or a direction shorter than this has none.
constexpr double DIRECTION_TOLERANCE = 1e-12;

// Frees the evaluator on every way out of a function. unique_ptr does not call this for a null
// pointer.
struct CornerEvaluatorFree {
    void operator()(curve_evaluator* evaluator) const { curve_evaluator_free(evaluator); }
};
using CornerEvaluator = std::unique_ptr<curve_evaluator, CornerEvaluatorFree>;

// The pointer is empty for a curve of 0, so callers test it before they read the evaluator.
CornerEvaluator corner_curve_evaluator(entity_tag curve) {
    return CornerEvaluator(curve == 0 ? nullptr : curve_evaluator_create(curve));
}

// Position and first derivative at t.
void point_tangent(curve_evaluator* evaluator, double t, Vec* point, Vec* tangent) {
    curve_eval_result result{};
    curve_evaluate(evaluator, 1, t, &result);
    *point = vec3_math::vec_of(result.values);
    *tangent = vec3_math::vec_of(result.values + 3);
}

// Gives the zero vector instead of dividing by a tiny length; callers recognise a missing
// direction by a length of exactly 0.
Vec unit_or_zero(Vec a) {
    const double n = vec3_math::length(a);
    return n < DIRECTION_TOLERANCE ? Vec{} : (1.0 / n) * a;
}

// Writes three rows: the first direction, normal x first, and the normal. With x first and z as
// normal the middle row is y. The first direction must be perpendicular to the normal, or the
// middle row is shorter than 1; the callers ensure this by making the normal from a cross product
// with it.
void axes_put(Vec first, Vec normal, double axes[9]) {
    const Vec e1 = unit_or_zero(first), e3 = unit_or_zero(normal);
    vec3_math::vec_put(e1, axes);
    vec3_math::vec_put(vec3_math::cross(e3, e1), axes + 3);
    vec3_math::vec_put(e3, axes + 6);
}

bool is_line(const curve_evaluator* evaluator) {
    return evaluator != nullptr && evaluator->kind == CLASS_LINE.value;
}

}  // namespace

// The normal may have any usable length: with normal (0, 0, 2) through the origin, the point (0,
// 0, 3) lies at distance 3, not 6. A point on the plane gets sign 1. Without a direction in the
// normal the answer is 1 and neither output is written.
std::int32_t plane_point_distance(const double point[3], const double normal[3],
                                  const double plane_point[3], std::int32_t* sign,
                                  double* distance) {
    const Vec n = unit_or_zero(vec3_math::vec_of(normal));
    if (vec3_math::length(n) == 0.0) return 1;
    const double d = vec3_math::dot(vec3_math::vec_of(point) - vec3_math::vec_of(plane_point), n);
    *sign = d < 0.0 ? -1 : 1;
    *distance = d;
    return 0;
}

// Answers 0 with the origin and axes written, or 1 with both untouched. An arc gives its plane
// from its own two vectors; a conic goes through the shape query.
std::int32_t conic_plane_get(const entity_tag* curve, double origin_out[3], double axes_out[9]) {
    const CornerEvaluator evaluator = corner_curve_evaluator(*curve);
    if (evaluator == nullptr) return 1;
    if (evaluator->kind == CLASS_ARC.value) {
        const auto* arc = static_cast<const curve_arc_data*>(evaluator->data);
        const Vec u = vec3_math::vec_of(arc->u), v = vec3_math::vec_of(arc->v);
        // Parallel or zero vectors span no plane, and the axes would lose their normal.
        if (vec3_math::length(vec3_math::cross(u, v)) < DIRECTION_TOLERANCE) return 1;
        std::copy_n(arc->centre, 3, origin_out);
        axes_put(u, vec3_math::cross(u, v), axes_out);
        return 0;
    }
    if (evaluator->kind != CLASS_CONIC.value) return 1;
    curve_shape shape{};
    if (curve_kind_query(*curve, &shape) != CURVE_SHAPE_PLANAR) return 1;
    const Vec a = vec3_math::vec_of(shape.a), b = vec3_math::vec_of(shape.b);
    std::copy_n(shape.point, 3, origin_out);
    axes_put(a, vec3_math::cross(a, b), axes_out);
    return 0;
}

// The point and normal are written for a planar curve alone, so a caller must look at the kind
// before reading them.
std::int32_t curve_planarity_get(const entity_tag* curve, std::int32_t* kind, double point_out[3],
                                 double normal_out[3]) {
    curve_shape shape{};
    switch (curve_kind_query(*curve, &shape)) {
        case CURVE_SHAPE_LINEAR:
            *kind = CURVE_PLANARITY_LINE;
            break;
        case CURVE_SHAPE_NOT_PLANAR:
            *kind = CURVE_PLANARITY_SPACE;
            break;
        case CURVE_SHAPE_PLANAR:
            *kind = CURVE_PLANARITY_PLANAR;
            std::copy_n(shape.point, 3, point_out);
            vec3_math::vec_put(
                unit_or_zero(vec3_math::cross(vec3_math::vec_of(shape.a), vec3_math::vec_of(shape.b))),
                normal_out);
            break;
        default:
            *kind = CURVE_PLANARITY_NONE;
    }
    return *kind;
}

void line_pair_plane(const entity_tag* first, const entity_tag* second, double origin_out[3],
                     double axes_out[9], std::int32_t* found) {
    *found = 0;
    const CornerEvaluator a = corner_curve_evaluator(*first), b = corner_curve_evaluator(*second);
    if (!is_line(a.get()) || !is_line(b.get())) return;
    const auto* la = static_cast<const curve_line_data*>(a->data);
    const auto* lb = static_cast<const curve_line_data*>(b->data);
    const Vec p = vec3_math::vec_of(la->start), q = vec3_math::vec_of(lb->start);
    const Vec da = unit_or_zero(vec3_math::vec_of(la->direction)), db = unit_or_zero(vec3_math::vec_of(lb->direction));
    if (vec3_math::length(da) == 0.0 || vec3_math::length(db) == 0.0) return;
    Vec normal = vec3_math::cross(da, db);
    // Parallel directions have no cross product, so the step between the start points takes the
    // place of the second one. Lines along x starting at (0, 0, 0) and (0, 2, 0) give (0, 0, 2),
    // hence the normal z.
    if (vec3_math::length(normal) < DIRECTION_TOLERANCE) normal = vec3_math::cross(da, q - p);
    // Side by side on one carrier, or skew: no one plane.
    if (vec3_math::length(normal) < DIRECTION_TOLERANCE) return;
    normal = unit_or_zero(normal);
    // For crossing directions this is the gap between the two carriers, which rules out skew
    // lines. For parallel ones it is 0 apart from rounding, by the way the normal was made.
    if (std::fabs(vec3_math::dot(q - p, normal)) > PROFILE_MEETING_TOLERANCE) return;
    vec3_math::vec_put(p, origin_out);
    axes_put(da, normal, axes_out);
    *found = 1;
}

// The status stays 0, and the parameters and points unwritten, unless the curves are found to meet
// within the tolerance.
void curve_pair_intersect(const entity_tag* first, const entity_tag* second, std::int32_t* status,
                          double parameters_out[2], double points_out[6], const double*) {
    *status = 0;
    const CornerEvaluator a = corner_curve_evaluator(*first), b = corner_curve_evaluator(*second);
    if (a == nullptr || b == nullptr) return;
    // Start from the closest points of the two ranges ...
    double near_a[3], near_b[3], distance = 0.0;
    if (curve_closest_point_query(*first, *second, near_a, near_b, &distance) == 0) return;
    double s = 0.0, t = 0.0;
    if (curve_point_parameter(first, near_a, &s) != 0 ||
        curve_point_parameter(second, near_b, &t) != 0)
        return;
    // ... and close the gap A(s) - B(t) by Gauss-Newton steps on both parameters.
    Vec pa, ta, pb, tb;
    for (std::int32_t step = 0; step < MEETING_STEPS; ++step) {
        point_tangent(a.get(), s, &pa, &ta);
        point_tangent(b.get(), t, &pb, &tb);
        const Vec gap = pa - pb;
        // J = [ta, -tb]; solve (J^T J) d = -J^T gap.
        const double m11 = vec3_math::dot(ta, ta), m12 = -vec3_math::dot(ta, tb),
                     m22 = vec3_math::dot(tb, tb);
        // The right side is (-ta . gap, tb . gap). For A(s) = (s, 0, 0) and B(t) = (3, t, 0) at s
        // = 1, t = 2 the gap is (-2, -2, 0), so r1 = 2 and r2 = -2. The step ds = 2, dt = -2 lands
        // on s = 3, t = 0, where the lines meet.
        const double r1 = -vec3_math::dot(ta, gap), r2 = vec3_math::dot(tb, gap);
        const double det = m11 * m22 - m12 * m12;
        // Parallel tangents leave the system without a single solution. Stopping is not yet a
        // failure: curves that already touch there still pass the distance test below.
        if (std::fabs(det) <= DIRECTION_TOLERANCE * std::max(1.0, m11 * m22)) break;
        const double ds = (r1 * m22 - m12 * r2) / det, dt = (m11 * r2 - m12 * r1) / det;
        // Neither parameter is held to its curve's range, so the meeting found may lie beyond an
        // end.
        s += ds;
        t += dt;
        if (std::fabs(ds) + std::fabs(dt) < MEETING_RESOLUTION * (1.0 + std::fabs(s) + std::fabs(t)))
            break;
    }
    // Evaluated again because the loop's last points belong to the parameters before the final
    // step.
    point_tangent(a.get(), s, &pa, &ta);
    point_tangent(b.get(), t, &pb, &tb);
    // This distance alone decides the result, whether the loop converged, ran out of steps or
    // stopped at parallel tangents.
    if (vec3_math::length(pa - pb) > PROFILE_MEETING_TOLERANCE) return;
    parameters_out[0] = s;
    parameters_out[1] = t;
    vec3_math::vec_put(pa, points_out);
    vec3_math::vec_put(pb, points_out + 3);
    *status = 1;
}

// An end of 0 picks the start of the range, any other value its finish. On failure the answer is 1
// and the point is not written.
std::int32_t curve_range_end_point(const entity_tag* curve, const double parameters[2],
                                   std::int32_t end, const double placement[12],
                                   double point_out[2]) {
    double start[2], finish[2];
    if (curve_range_points_in_plane(curve, parameters, placement, start, finish) != 0) return 1;
    std::copy_n(end == 0 ? start : finish, 2, point_out);
    return 0;
}

// The corner's parameters are set only when the mode becomes PROFILE_CORNER_MEET, so the two
// adjust functions depend on that mode.
void profile_corner_begin(const entity_tag* first, const entity_tag* second,
                          const double* placement, profile_corner* corner) {
    double points[6];
    std::int32_t status = 0;
    curve_pair_intersect(first, second, &status, corner->parameters, points, placement);
    corner->mode = status == 1 ? PROFILE_CORNER_MEET : PROFILE_CORNER_FIT;
}

void profile_corner_mode_get(const profile_corner* corner, std::int32_t* mode) {
    *mode = corner->mode;
}

// Ends the first curve at the corner: a range of 0 to 10 with the meeting at 7 becomes 0 to 7.
void profile_corner_adjust_first(const profile_corner* corner, double parameters[2]) {
    parameters[1] = corner->parameters[0];
}

// Starts the second curve at the corner: a range of 2 to 9 with the meeting at 3 becomes 3 to 9.
void profile_corner_adjust_second(const profile_corner* corner, double parameters[2]) {
    parameters[0] = corner->parameters[1];
}

// Moves the finish of the range to the curve's point nearest the target, leaving its start alone.
// On failure it answers 1 and the range is unchanged.
std::int32_t profile_corner_fit(const entity_tag* curve, double parameters[2],
                                const double target[3]) {
    double t = 0.0, nearest[3];
    std::int32_t status = 0;
    const double samples = CURVE_QUERY_SAMPLES;
    geometry_query_eight(target, curve, &NEAREST_POINT_TOLERANCE, &NEAREST_POINT_ITERATIONS,
                         &samples, nearest, &t, &status);
    if (status != 0) return 1;
    parameters[1] = t;
    return 0;
}

// The result is 1 when the curve has no evaluator, and the two reals then stay as they were. On a
// closed curve they are accepted without limits.
void row_geometry_check(const entity_tag* reference, double* reals, std::int32_t* result) {
    *result = 1;
    const CornerEvaluator evaluator = corner_curve_evaluator(*reference);
    if (evaluator == nullptr) return;
    if (evaluator->closed == 0) {
        // The span may be negative, and std::clamp needs its limits in order. Start 5 with span -3
        // gives 2 to 5, so 1 becomes 2 and 6 becomes 5.
        const double low = std::min(evaluator->start, evaluator->start + evaluator->span);
        const double high = std::max(evaluator->start, evaluator->start + evaluator->span);
        for (int k = 0; k < 2; ++k) reals[k] = std::clamp(reals[k], low, high);
    }
    *result = 0;
}

// Subtracts the record's origin (9 to 11), applies its rows (0 to 8), then divides by its scale
// (12). With unit rows, origin (1, 0, 0) and scale 2, the point (5, 0, 0) becomes (2, 0, 0). The
// difference is stored first, so out may be the same array as point.
void matrix_apply_point(const double point[3], const double record[13], double out[3]) {
    const double moved[3] = {point[0] - record[9], point[1] - record[10], point[2] - record[11]};
    // A scale of 0 counts as 1, which avoids a division by zero.
    const double s = record[12] == 0.0 ? 1.0 : record[12];
    for (int i = 0; i < 3; ++i)
        out[i] = (record[3 * i] * moved[0] + record[3 * i + 1] * moved[1] +
                  record[3 * i + 2] * moved[2]) /
                 s;
}
