// The modelling kernel's evaluation of a curve as the benchmarks time it: position and first
// derivative (entry 113) at each parameter, every iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "services/kernel/kernel.h"

inline void kernel_curve_loop(benchmark::State& state, std::int32_t curve,
                              const std::vector<double>& parameters) {
    const std::int32_t one = 1;
    double out[6];
    std::int32_t error = 0;
    for (auto _ : state)
        for (const double t : parameters) {
            kernel_entry_113(&curve, &t, &one, out, &error);
            benchmark::DoNotOptimize(out);
        }
}
