// The counter in which the benchmarks report their speed: time_per_op, the time of one
// operation, printed with its SI prefix (n for nanoseconds).
#pragma once

#include <benchmark/benchmark.h>

// operations: how many operations one iteration of the benchmark runs; the counter is taken over
// every iteration run.
inline void time_per_op_set(benchmark::State& state, double operations) {
    state.counters["time_per_op"] = benchmark::Counter(
        operations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
