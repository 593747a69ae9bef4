// Coordinate space conversion: computing a record from the model side to the screen, and
// converting 100,000 points through it with the refresh check a caller makes before each batch,
// beside a plain 4 x 4 homogeneous transform of the same points (the anchor).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/time_per_op.h"
#include "graphics/display/device.h"
#include "graphics/display/space_conversion.h"
#include "graphics/text_views/text_views.h"

namespace {

// Two benchmarks load the same view into one slot and then use a space_transform: one times
// filling the record, the other fills it once beforehand and times converting points through it.
// The third never touches the view; it runs the same input through a matrix written out by hand.
// Times are per record in the first and per point in the other two.
constexpr std::int32_t SLOT = 1;
constexpr std::int32_t POINTS = 100000;

void view_set_up() {
    device_does_viewing_set(0);
    // The rows have unit length (0.36 + 0.64 = 1) and are orthogonal, so this turns without
    // scaling.
    const double rotation[9] = {0.6, -0.8, 0.0, 0.8, 0.6, 0.0, 0.0, 0.0, 1.0};
    const double translation[3] = {5.0, -3.0, 2.0};
    const double block[6] = {2.0, 10.0, 2.0, -8.0, 2.0, 1.0};
    view_set_rotation(&SLOT, rotation);
    view_set_translation(&SLOT, translation);
    view_set_block_b(&SLOT, block);
}

std::vector<double> points_made() {
    std::vector<double> p(3 * POINTS);
    // Values run from 0 to 244 in steps of 0.25; 977 is not a multiple of 3, so the points repeat
    // only after 977 of them.
    for (std::int32_t k = 0; k < 3 * POINTS; ++k) p[k] = static_cast<double>(k % 977) * 0.25;
    return p;
}

void BM_SpaceCompute(benchmark::State& state) {
    view_set_up();
    space_transform r;
    for (auto _ : state) {
        benchmark::DoNotOptimize(space_transform_compute(SLOT, 3, 7, &r));
        benchmark::DoNotOptimize(r.scale);
    }
    time_per_op_set(state, 1.0);
}
BENCHMARK(BM_SpaceCompute);

void BM_SpaceConvertPoints(benchmark::State& state) {
    view_set_up();
    const std::vector<double> in = points_made();
    std::vector<double> out(in.size());
    space_transform r;
    (void)space_transform_compute(SLOT, 3, 5, &r);
    // The refresh is timed once per batch, so its cost is spread over 100,000 points.
    for (auto _ : state) {
        (void)space_transform_refresh(0, &r);
        for (std::int32_t k = 0; k < POINTS; ++k)
            space_transform_apply(r, 0, in.data() + 3 * k, out.data() + 3 * k);
        benchmark::DoNotOptimize(out.data());
    }
    time_per_op_set(state, POINTS);
}
BENCHMARK(BM_SpaceConvertPoints);

void BM_MatrixAnchor(benchmark::State& state) {
    const std::vector<double> in = points_made();
    std::vector<double> out(in.size());
    // The view's numbers multiplied out, taking the block as scale and offset pairs: the first row
    // is 2 * 0.6, 2 * -0.8, 0 and 2 * 5 + 10 = 20.
    const double m[16] = {1.2, -1.6, 0.0, 20.0, 1.6, 1.2, 0.0, -14.0,
                          0.0, 0.0,  2.0, 5.0,  0.0, 0.0, 0.0, 1.0};
    for (auto _ : state) {
        for (std::int32_t k = 0; k < POINTS; ++k) {
            const double* p = in.data() + 3 * k;
            double* q = out.data() + 3 * k;
            // The last row makes w exactly 1 here; the division stays so that the full homogeneous
            // cost is measured.
            const double w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
            for (int i = 0; i < 3; ++i)
                q[i] =
                    (m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3]) /
                    w;
        }
        benchmark::DoNotOptimize(out.data());
    }
    time_per_op_set(state, POINTS);
}
BENCHMARK(BM_MatrixAnchor);

}  // namespace
