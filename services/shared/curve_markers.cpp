// Inflections and curvature peaks of evaluated curves, found by sampling and refined between the
// samples (bisection on the sign of the bend, golden-section search on the curvature).
#include "services/shared/curve_markers.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "curves/curves.h"
#include "runtime/heap.h"
#include "services/shared/vec3.h"

namespace {

using vec3_math::Vec;

struct Derivatives {
    Vec point, d1, d2;
};
Derivatives derivatives_at(curve_evaluator* evaluator, double t) {
    curve_eval_result r{};
    curve_evaluate(evaluator, /*order=*/2, t, &r);
    // An order 2 evaluation lays out three coordinates per derivative, so the second derivative
    // starts at index 6.
    return {vec3_math::vec_of(r.values), vec3_math::vec_of(r.values + 3),
            vec3_math::vec_of(r.values + 6)};
}

// The bend of the curve in the plane (V, W): positive turning from V towards W, negative the
// other way; its sign is all that matters.
double plane_bend(curve_evaluator* evaluator, double t, Vec v, Vec w) {
    const Derivatives d = derivatives_at(evaluator, t);
    return vec3_math::dot(d.d1, v) * vec3_math::dot(d.d2, w) -
           vec3_math::dot(d.d1, w) * vec3_math::dot(d.d2, v);
}

// The length of d1 x d2 over the cubed speed, which does not depend on how fast the parameter runs
// along the curve.
double curvature(curve_evaluator* evaluator, double t) {
    const Derivatives d = derivatives_at(evaluator, t);
    const double speed = vec3_math::length(d.d1);
    // A stationary point would divide by zero; the 0 also keeps it from passing the strict peak
    // test.
    if (!(speed > 0.0)) return 0.0;
    return vec3_math::length(vec3_math::cross(d.d1, d.d2)) / (speed * speed * speed);
}

// The parameters of the searched part: sample k of CURVE_MARKER_SAMPLES.
struct Part {
    double low, step;
    double at(std::int32_t k) const { return low + step * k; }
};
// Takes from and to as percentages of the evaluator's span: start 2, span 4, from 25 and to 75
// give the range 3 to 5.
bool part_of(const curve_evaluator* evaluator, double from, double to, Part* out) {
    // The negated comparison also turns away NaN; a refused range leaves out untouched.
    if (!(from < to) || !std::isfinite(from) || !std::isfinite(to)) return false;
    const double low = evaluator->start + evaluator->span * from / 100.0;
    const double high = evaluator->start + evaluator->span * to / 100.0;
    *out = {low, (high - low) / CURVE_MARKER_SAMPLES};
    return true;
}

// Items of `size` doubles: the parameter, the point, then the extras.
void item_add(std::vector<double>& items, curve_evaluator* evaluator, double t, double extra,
              std::int32_t size) {
    const Derivatives d = derivatives_at(evaluator, t);
    items.insert(items.end(), {t, d.point.x, d.point.y, d.point.z});
    // Only the longer peak items carry the extra. hand_out divides by the same size, so both calls
    // must pass the same one.
    if (size > CURVE_INFLECTION_ITEM) items.push_back(extra);
}

// Copies the items into one mem_alloc block that passes to the caller. No items and a failed
// allocation both end as count 0 with a null pointer.
std::int32_t hand_out(const std::vector<double>& items, std::int32_t size,
                      std::int32_t* count_out, double** items_out) {
    *count_out = static_cast<std::int32_t>(items.size()) / size;
    *items_out = nullptr;
    if (*count_out == 0) return 0;
    const auto bytes = static_cast<std::int32_t>(items.size() * sizeof(double));
    auto* block = static_cast<double*>(mem_alloc(bytes));
    if (block == nullptr) return *count_out = 0;
    std::memcpy(block, items.data(), items.size() * sizeof(double));
    *items_out = block;
    return *count_out;
}

}  // namespace

// Samples the bend, brackets each change of sign and bisects it. A null evaluator or a refused
// range still reaches hand_out, so the outputs are set to 0 and null.
std::int32_t curve_marker_points_a(curve_evaluator* evaluator, const double* frame, double from,
                                   double to, std::int32_t* count_out, double** items_out) {
    std::vector<double> items;
    Part part{};
    if (evaluator != nullptr && part_of(evaluator, from, to, &part)) {
        const Vec v = frame != nullptr ? vec3_math::vec_of(frame) : Vec{1.0, 0.0, 0.0};
        const Vec w = frame != nullptr ? vec3_math::vec_of(frame + 3) : Vec{0.0, 1.0, 0.0};
        double before = plane_bend(evaluator, part.at(0), v, w);
        for (std::int32_t k = 1; k <= CURVE_MARKER_SAMPLES; ++k) {
            const double after = plane_bend(evaluator, part.at(k), v, w);
            // With bends 2, 0, -3 the zero is passed over and 2 is compared with -3; that bracket
            // starts at the zero sample and closes onto it.
            if (before * after < 0.0) {
                double a = part.at(k - 1), b = part.at(k), sign = before;
                for (std::int32_t s = 0; s < CURVE_MARKER_STEPS; ++s) {
                    const double m = 0.5 * (a + b), value = plane_bend(evaluator, m, v, w);
                    // The low end moves only to points that still have the earlier sign, so the
                    // crossing stays inside as the bracket halves.
                    if (value * sign > 0.0) a = m;
                    else b = m;
                }
                item_add(items, evaluator, 0.5 * (a + b), 0.0, CURVE_INFLECTION_ITEM);
            }
            if (after != 0.0) before = after;  // a sample on the inflection keeps the last sign
        }
    }
    return hand_out(items, CURVE_INFLECTION_ITEM, count_out, items_out);
}

// The frame goes unused because curvature in space needs no plane.
std::int32_t curve_marker_points_b(curve_evaluator* evaluator, const double*, double from,
                                   double to, std::int32_t* count_out, double** items_out) {
    std::vector<double> items;
    Part part{};
    if (evaluator != nullptr && part_of(evaluator, from, to, &part)) {
        std::vector<double> values(CURVE_MARKER_SAMPLES + 1);
        for (std::int32_t k = 0; k <= CURVE_MARKER_SAMPLES; ++k)
            values[k] = curvature(evaluator, part.at(k));
        const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
        for (std::int32_t k = 1; k < CURVE_MARKER_SAMPLES; ++k) {
            // Strict on the left only, so a plateau 1, 3, 3, 1 gives one peak, from its first
            // sample. The two end samples are never candidates.
            if (!(values[k] > values[k - 1] && values[k] >= values[k + 1])) continue;
            double a = part.at(k - 1), b = part.at(k + 1);
            for (std::int32_t s = 0; s < CURVE_MARKER_STEPS; ++s) {
                // On a bracket from 0 to 1 the probes are about 0.382 and 0.618; dropping the
                // stretch beyond the probe with less curvature leaves 0.618 of the length.
                const double c = b - ratio * (b - a), d = a + ratio * (b - a);
                if (curvature(evaluator, c) > curvature(evaluator, d)) b = d;
                else a = c;
            }
            const double t = 0.5 * (a + b);
            item_add(items, evaluator, t, curvature(evaluator, t), CURVE_PEAK_ITEM);
        }
    }
    return hand_out(items, CURVE_PEAK_ITEM, count_out, items_out);
}
