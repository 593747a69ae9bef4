// Test rays and ray crossings of curve loops. A curve lies in the plane of the ray; its side of
// the ray's line is the sign of (C(t) - P) x D along the first such product of any size, so that
// no plane normal is needed.
#include "services/features/region_rays.h"

#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "model/rebuild/curve_regions.h"
#include "runtime/heap.h"
#include "services/shared/curve_planes.h"
#include "services/shared/curve_queries.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

// Halvings that narrow a change of side down to a point.
constexpr std::int32_t CROSSING_HALVINGS = 60;

Vec evaluate(curve_evaluator* evaluator, double t) {
    curve_eval_result out{};
    curve_evaluate(evaluator, /*order=*/0, t, &out);
    return vec3_math::vec_of(out.values);
}

// The point and unit tangent of the element's curve at the fraction of its range; false when the
// curve has no evaluator.
bool point_at(const curve_chain_record* element, double fraction, Vec* point, Vec* tangent) {
    curve_evaluator* evaluator = curve_evaluator_create(element->tag);
    if (evaluator == nullptr) return false;
    curve_eval_result out{};
    curve_evaluate(evaluator, /*order=*/1, evaluator->start + fraction * evaluator->span, &out);
    curve_evaluator_free(evaluator);
    *point = vec3_math::vec_of(out.values);
    const Vec d = vec3_math::vec_of(out.values + 3);
    const double size = vec3_math::length(d);
    *tangent = size > 0.0 ? (1.0 / size) * d : d;
    return true;
}

const curve_chain_record* element_at(const curve_chain_record* chain, std::int32_t index) {
    const curve_chain_record* element = chain->first;
    for (std::int32_t k = 0; k < index && element != nullptr; ++k) element = element->first;
    return element;
}

bool near_curve(Vec point, entity_tag curve) {
    double at[3], nearest[3], parameter = 0.0;
    vec3_math::vec_put(point, at);
    const double tolerance = NEAREST_POINT_TOLERANCE, iterations = NEAREST_POINT_ITERATIONS,
                 samples = CURVE_QUERY_SAMPLES;
    std::int32_t status = 0;
    geometry_query_eight(at, &curve, &tolerance, &iterations, &samples, nearest, &parameter,
                         &status);
    return status == 0 &&
           vec3_math::length(vec3_math::vec_of(nearest) - point) < REGION_RAY_CLEARANCE;
}

double line_distance(Vec point, Vec origin, Vec direction) {
    return vec3_math::length(vec3_math::cross(point - origin, direction));
}

double fraction_of(double value) {
    return value - std::floor(value);
}

}  // namespace

std::int32_t loop_test_ray(double step, region_ray* ray, const curve_chain_record* a,
                           const curve_chain_record* b, std::int32_t* work) {
    const std::int32_t count_a = chain_element_count(a), count_b = chain_element_count(b);
    if (count_a == 0 || count_b == 0) return 1;
    const std::int32_t k = *work;
    // Later rays on the same element start a quarter of it further on; their aim moves on by a
    // step that is no fraction of a turn, so that no two rays of a pair run along one line (their
    // crossings would be taken for one).
    const double from = fraction_of(0.5 * step + 0.25 * (k / count_a));
    const double to = fraction_of(0.5 * step + 0.3 * k);
    Vec start{}, start_tangent{}, aim{}, aim_tangent{};
    if (!point_at(element_at(a, k % count_a), from, &start, &start_tangent) ||
        !point_at(element_at(b, k % count_b), to, &aim, &aim_tangent))
        return 1;
    const Vec towards = aim - start;
    const double size = vec3_math::length(towards);
    if (size < REGION_RAY_CLEARANCE) return 1;
    const Vec direction = (1.0 / size) * towards;
    if (std::fabs(vec3_math::dot(direction, aim_tangent)) > REGION_RAY_GRAZING) return 1;
    for (const curve_chain_record* element = b->first; element != nullptr;
         element = element->first) {
        if (near_curve(start, element->tag)) return 1;
        double ends[2][3];
        (void)curve_end_points_get(&element->tag, ends[0], ends[1]);
        for (const double* joint : ends)
            if (line_distance(vec3_math::vec_of(joint), start, direction) < REGION_RAY_CLEARANCE)
                return 1;
    }
    vec3_math::vec_put(start, ray->point);
    vec3_math::vec_put(direction, ray->direction);
    ++*work;
    return 0;
}

void curve_ray_intersect(curve_evaluator* evaluator, const double point[3],
                         const double direction[3], double step, std::int32_t* count,
                         double** points) {
    *count = 0;
    *points = nullptr;
    const Vec origin = vec3_math::vec_of(point), along = vec3_math::vec_of(direction);
    double first = 0.0, last = 0.0;
    curve_param_range(evaluator, &first, &last);
    if (!(step > 0.0) || last <= first) return;
    const auto steps = static_cast<std::int32_t>(std::ceil((last - first) / step));
    std::vector<double> ts;
    std::vector<Vec> sides;
    Vec reference{};
    for (std::int32_t k = 0; k <= steps; ++k) {
        const double t = k == steps ? last : first + k * step;
        const Vec side = vec3_math::cross(evaluate(evaluator, t) - origin, along);
        if (vec3_math::length(reference) <= region_tolerance) reference = side;
        ts.push_back(t);
        sides.push_back(side);
    }
    if (vec3_math::length(reference) <= region_tolerance) return;  // the curve runs on the line
    auto sign_at = [&](const Vec& side) { return vec3_math::dot(side, reference) >= 0.0; };
    std::vector<Vec> found;
    for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
        const bool low_sign = sign_at(sides[k]);
        if (low_sign == sign_at(sides[k + 1])) continue;
        double low = ts[k], high = ts[k + 1];
        for (std::int32_t halving = 0; halving < CROSSING_HALVINGS; ++halving) {
            const double middle = 0.5 * (low + high);
            const Vec side = vec3_math::cross(evaluate(evaluator, middle) - origin, along);
            (sign_at(side) == low_sign ? low : high) = middle;
        }
        found.push_back(evaluate(evaluator, 0.5 * (low + high)));
    }
    if (found.empty()) return;
    *count = static_cast<std::int32_t>(found.size());
    *points =
        static_cast<double*>(mem_alloc(*count * 3 * static_cast<std::int32_t>(sizeof(double))));
    for (std::int32_t k = 0; k < *count; ++k) vec3_math::vec_put(found[k], *points + 3 * k);
}
