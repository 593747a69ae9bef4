// The fast polyline path of the display emitters: the visible runs of a long polyline collected as
// single-precision points through the compute-only viewing twins (polyline_fast_points), beside
// the same points sent through display_line_to one by one (the anchor: the drawing path without
// a device). The polyline is a sine wave of 100,000 points that leaves and re-enters the window
// every few hundred points, so both paths clip as well as transform. points_per_second counts
// input points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/viewing.h"

namespace {

constexpr std::int32_t WAVE_POINTS = 100000;

// The wave in a window of [0, 1000] x [-1, 1] under the identity transform, viewed in software.
const std::vector<double>& wave() {
    static const std::vector<double> points = [] {
        std::vector<double> p;
        p.reserve(3 * WAVE_POINTS);
        for (std::int32_t k = 0; k < WAVE_POINTS; ++k)
            p.insert(p.end(), {k * 0.01, 1.2 * std::sin(k * 0.01), 0.0});
        return p;
    }();
    viewing_state v = viewing_state_get();
    v.xmin = 0;
    v.xmax = 1000;
    v.ymin = -1;
    v.ymax = 1;
    viewing_state_set(v);
    display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
    device_does_viewing_set(0);
    device_is_open_set(0);
    return points;
}

void counted(benchmark::State& state, std::int64_t points) {
    state.counters["points"] = WAVE_POINTS;
    state.counters["points_per_second"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}

void BM_Polyline_FastPath(benchmark::State& state) {
    const std::vector<double>& points = wave();
    display_pass_state pass{};
    pass.points = points.data();
    pass.point_count = WAVE_POINTS;
    pass.unit_scale[0] = pass.unit_scale[1] = 1.0;
    std::vector<std::int32_t> runs(WAVE_POINTS);
    std::vector<float> visible(6 * WAVE_POINTS);  // a re-entering run adds its clipped start
    std::int64_t handled = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(polyline_fast_points(&pass, runs.data(), visible.data()));
        benchmark::ClobberMemory();
        handled += WAVE_POINTS;
    }
    counted(state, handled);
}

void BM_Polyline_LineToOneByOne(benchmark::State& state) {
    const std::vector<double>& points = wave();
    std::int64_t handled = 0;
    for (auto _ : state) {
        double window[3], start[3], end[3];
        std::int32_t visible = 0, drawn = 0;
        display_move_to(points.data(), window, &visible);
        for (std::int32_t k = 1; k < WAVE_POINTS; ++k)
            display_line_to(points.data() + 3 * k, start, &visible, end, &drawn);
        benchmark::DoNotOptimize(drawn);
        handled += WAVE_POINTS;
    }
    counted(state, handled);
}

}  // namespace

BENCHMARK(BM_Polyline_FastPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyline_LineToOneByOne)->Unit(benchmark::kMillisecond);
