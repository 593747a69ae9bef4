// The curve services of profiles over the curve layer's evaluators and the kernel's edge curves.
#include "services/shared/profile_curves.h"

#include <algorithm>
#include <cmath>

#include "curves/curves.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_if.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/wall_kernel_services.h"

namespace {

// How far the model curve of an edge may stray from the edge's curve.
constexpr double PROFILE_EDGE_TOLERANCE = 1e-6;
// The search for a point's parameter: samples over the curve, then the interval around the best
// one narrowed until it is this small relative to the curve's span.
constexpr std::int32_t PARAMETER_SAMPLES = 64;
constexpr double PARAMETER_RESOLUTION = 1e-12;

// Evaluates the curve at t and keeps the first three result values, the point's coordinates; the
// helpers and services below all read the curve through here.
void point_of(curve_evaluator* evaluator, double t, double out[3]) {
    curve_eval_result result{};
    curve_evaluate(evaluator, 0, t, &result);
    std::copy_n(result.values, 3, out);
}

// Squared distance: it is only compared, and the square orders points the same way without a root.
double distance2(const double a[3], const double b[3]) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

double distance_at(curve_evaluator* evaluator, double t, const double point[3]) {
    double p[3];
    point_of(evaluator, t, p);
    return distance2(p, point);
}

// Subtracts the placement's origin, then projects onto the axes stored at doubles 3 and 6. The
// third axis is not read, so an offset along it drops out: with origin 0 and the world axes, (6,
// 0, 5) gives (6, 0).
void in_plane(const double point[3], const double placement[12], double out[2]) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = point[k] - placement[k];
    for (int axis = 0; axis < 2; ++axis) {
        const double* a = placement + 3 + 3 * axis;
        out[axis] = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
    }
}

}  // namespace

void kernel_edge_curve_make(const entity_tag* edge, entity_tag* curve_out, std::int32_t* status) {
    const std::int32_t tag = entity_kernel_tag(*edge);
    kernel_curve_entity_make(&tag, &PROFILE_EDGE_TOLERANCE, 1, curve_out, status);
}

// The end parameter is start plus span, so a start of 0.5 with a span of 2 ends at 2.5. Without an
// evaluator the outputs stay unwritten.
std::int32_t curve_ends_get(const entity_tag* curve, double start_out[3], double* start_parameter,
                            double end_out[3], double* end_parameter) {
    curve_evaluator* evaluator = curve_evaluator_create(*curve);
    if (evaluator == nullptr) return 1;
    *start_parameter = evaluator->start;
    *end_parameter = evaluator->start + evaluator->span;
    point_of(evaluator, *start_parameter, start_out);
    point_of(evaluator, *end_parameter, end_out);
    curve_evaluator_free(evaluator);
    return 0;
}

// Coarse sampling first picks the right stretch of a curve that may approach the point several
// times; narrowing then refines within it. On a line with parameters 0 to 1 and the point nearest
// 0.75, sample 48 wins and the search runs from 47/64 to 49/64.
std::int32_t curve_point_parameter(const entity_tag* curve, const double point[3],
                                   double* parameter_out) {
    curve_evaluator* evaluator = curve_evaluator_create(*curve);
    if (evaluator == nullptr) return 1;
    const double start = evaluator->start, step = evaluator->span / PARAMETER_SAMPLES;
    std::int32_t best = 0;
    double best_distance = distance_at(evaluator, start, point);
    for (std::int32_t k = 1; k <= PARAMETER_SAMPLES; ++k) {
        const double d = distance_at(evaluator, start + k * step, point);
        // Strict comparison, so a tie keeps the earlier sample.
        if (d < best_distance) best_distance = d, best = k;
    }
    // Golden-section narrowing of the samples' interval on either side of the best one.
    double lo = start + std::max(best - 1, 0) * step;
    // Clamping the sample index, not the parameter, keeps the interval on the curve even for a
    // negative span.
    double hi = start + std::min(best + 1, PARAMETER_SAMPLES) * step;
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    const double resolution = std::fabs(evaluator->span) * PARAMETER_RESOLUTION;
    while (std::fabs(hi - lo) > resolution) {
        const double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
        // The part beyond the farther probe is dropped, leaving about 0.618 of the interval each
        // pass.
        if (distance_at(evaluator, a, point) <= distance_at(evaluator, b, point))
            hi = b;
        else
            lo = a;
        // Ends the loop once rounding makes both probes coincide.
        if (a == b) break;
    }
    *parameter_out = 0.5 * (lo + hi);
    curve_evaluator_free(evaluator);
    return 0;
}

// Parameters go to the evaluator as given, without clamping to the curve's range.
std::int32_t curve_range_points_in_plane(const entity_tag* curve, const double parameters[2],
                                         const double placement[12], double start_out[2],
                                         double end_out[2]) {
    curve_evaluator* evaluator = curve_evaluator_create(*curve);
    if (evaluator == nullptr) return 1;
    double p[3];
    point_of(evaluator, parameters[0], p);
    in_plane(p, placement, start_out);
    point_of(evaluator, parameters[1], p);
    in_plane(p, placement, end_out);
    curve_evaluator_free(evaluator);
    return 0;
}
