// Curve evaluation speed: a cubic B-spline of 40 control points and a rational conic (an
// ellipse as four rational quadratic spans) evaluated by the curve layer's span cache, beside the
// modelling kernel's own evaluation (entry 113) of the same curve made from the same data
// (entry 29). Each iteration evaluates position and first derivative at 1,000 parameters over
// the curve; evaluations_per_second counts those evaluations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/kernel_curve_loop.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

// Times curve evaluation by building two curves as plain data, converting each into this program's
// evaluator and into a kernel curve, and running both over the same parameters. The four converted
// curves and the parameter list sit in one fixture, built at the first call and shared by the
// benchmarks, so its cost falls outside the timed loops. The heap has to be started before the
// conversion, which allocates from it. The two conversions treat weights differently: ours
// multiplies the points by w, while the kernel call gets them as stored.
constexpr int CALLS = 1000;

struct Curve {
    std::int32_t order = 0;
    std::vector<double> knots;
    std::vector<double> points;  // x, y, z, w (not multiplied by w)
};

Curve cubic() {
    Curve c;
    c.order = 4;
    const int n = 40;
    for (int i = 0; i < n; ++i)
        c.points.insert(c.points.end(), {double(i), std::sin(i * 0.3), std::cos(i * 0.2), 1.0});
    // Clamped knots: four zeros, 36 inner values i/37 and four ones make 44, which is the 40
    // points plus the order 4.
    for (int i = 0; i < 4; ++i) c.knots.push_back(0.0);
    for (int i = 1; i < n - 3; ++i) c.knots.push_back(double(i) / (n - 3));
    for (int i = 0; i < 4; ++i) c.knots.push_back(1.0);
    return c;
}

Curve ellipse() {
    Curve c;
    c.order = 3;
    // Nine points plus order 3 need these 12 knots; the doubled inner knots cut the curve into
    // four quarter spans. The ellipse has centre (1, -2, 0.5) and half axes 3 and 1.25, and its
    // last point repeats the first at (4, -2, 0.5) to close it. The odd points are corners,
    // weighted by the cosine of 45 degrees.
    c.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    const double su[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, sv[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    for (int j = 0; j < 9; ++j)
        c.points.insert(c.points.end(), {3.0 * su[j] + 1.0, 1.25 * sv[j] - 2.0, 0.5,
                                         j % 2 == 1 ? std::sqrt(0.5) : 1.0});
    return c;
}

curve_evaluator* ours(const Curve& c) {
    const std::int32_t n = static_cast<std::int32_t>(c.points.size() / 4);
    auto* knots = static_cast<double*>(guarded_malloc(8 * (n + c.order), "bench knots"));
    auto* points = static_cast<double*>(guarded_malloc(32 * n, "bench points"));
    for (std::size_t i = 0; i < c.knots.size(); ++i) knots[i] = c.knots[i];
    for (std::int32_t j = 0; j < n; ++j) {
        const double w = c.points[4 * j + 3];
        // A corner x of 4 at weight 0.7071 is stored as 2.828.
        for (int k = 0; k < 3; ++k) points[4 * j + k] = c.points[4 * j + k] * w;
        points[4 * j + 3] = w;
    }
    const spline_counts counts = {n, c.order, 0};
    return curve_evaluator_from_data(
        CLASS_SPLINE.value, curve_data_spline_of(spline_record_make(&counts, knots, points)));
}

std::int32_t kernels(const Curve& c) {
    const std::int32_t dimension = 4, count = static_cast<std::int32_t>(c.points.size() / 4),
                       periodic = 0, marker = 0;
    std::int32_t curve = 0, error = 0;
    kernel_entry_029(&dimension, &c.order, &count, c.points.data(), c.knots.data(), &periodic,
                     &marker, &curve, &error);
    return curve;
}

struct Fixture {
    curve_evaluator* cubic = nullptr;
    curve_evaluator* conic = nullptr;
    std::int32_t kernel_cubic = 0, kernel_conic = 0;
    std::vector<double> parameters;
};

const Fixture& fixture() {
    static const Fixture made = [] {
        mem_init(mem_error_report);
        Fixture f;
        f.cubic = ours(cubic());
        f.conic = ours(ellipse());
        f.kernel_cubic = kernels(cubic());
        f.kernel_conic = kernels(ellipse());
        // Midpoints of 1,000 equal steps, 0.0005 to 0.9995, so none falls on an end or an inner
        // knot of either curve.
        for (int i = 0; i < CALLS; ++i) f.parameters.push_back((i + 0.5) / CALLS);
        return f;
    }();
    return made;
}

void evaluations_set(benchmark::State& state) {
    // The library multiplies CALLS by the iteration count and divides by the elapsed time.
    state.counters["evaluations_per_second"] =
        benchmark::Counter(CALLS, benchmark::Counter::kIsIterationInvariantRate);
}

void evaluate_ours(benchmark::State& state, curve_evaluator* evaluator) {
    const Fixture& f = fixture();
    curve_eval_result out{};
    for (auto _ : state)
        for (const double t : f.parameters) {
            curve_evaluate(evaluator, 1, t, &out);
            benchmark::DoNotOptimize(out);
        }
    evaluations_set(state);
}

void evaluate_kernel(benchmark::State& state, std::int32_t curve) {
    kernel_curve_loop(state, curve, fixture().parameters);
    evaluations_set(state);
}

void BM_CubicBSpline_Curves(benchmark::State& state) {
    evaluate_ours(state, fixture().cubic);
}
void BM_CubicBSpline_Kernel(benchmark::State& state) {
    evaluate_kernel(state, fixture().kernel_cubic);
}
void BM_RationalConic_Curves(benchmark::State& state) {
    evaluate_ours(state, fixture().conic);
}
void BM_RationalConic_Kernel(benchmark::State& state) {
    evaluate_kernel(state, fixture().kernel_conic);
}

}  // namespace

BENCHMARK(BM_CubicBSpline_Curves);
BENCHMARK(BM_CubicBSpline_Kernel);
BENCHMARK(BM_RationalConic_Curves);
BENCHMARK(BM_RationalConic_Kernel);
