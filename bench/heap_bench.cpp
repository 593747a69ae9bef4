// The pooled heap beside the C library's malloc and free: one and the same sequence of
// allocations and frees of mixed sizes from 8 to 4096 bytes, in random order over a thousand
// slots, run by each. Sizes are drawn uniformly (argument 0) or evenly over their logarithm, so
// that small blocks are as frequent as in most of the system (argument 1). The counter
// time_per_op is the time of one allocation or free.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/time_per_op.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t SLOTS = 1000;
constexpr std::int32_t STEPS = 200000;

// One step: free the slot when it holds a block, else allocate size bytes into it. The
// sequence ends with every slot empty, so that every run starts from the same state.
struct step {
    std::int32_t slot;
    std::int32_t size;
};

std::vector<step> steps_make(bool logarithmic) {
    std::mt19937 random(4711);
    std::uniform_int_distribution<std::int32_t> slot_pick(0, SLOTS - 1);
    std::uniform_int_distribution<std::int32_t> uniform(8, 4096);
    std::uniform_real_distribution<double> exponent(std::log(8.0), std::log(4097.0));
    std::vector<bool> full(SLOTS, false);
    std::vector<step> steps;
    steps.reserve(STEPS + SLOTS);
    for (std::int32_t k = 0; k < STEPS; ++k) {
        const std::int32_t slot = slot_pick(random);
        const std::int32_t size =
            logarithmic ? static_cast<std::int32_t>(std::exp(exponent(random))) : uniform(random);
        steps.push_back({slot, full[slot] ? 0 : size});
        full[slot] = !full[slot];
    }
    for (std::int32_t slot = 0; slot < SLOTS; ++slot)
        if (full[slot]) steps.push_back({slot, 0});
    return steps;
}

const std::vector<step>& steps_for(std::int64_t argument) {
    static const std::vector<step> uniform = steps_make(false);
    static const std::vector<step> logarithmic = steps_make(true);
    return argument == 0 ? uniform : logarithmic;
}

template <typename Allocate, typename Release>
void run(benchmark::State& state, Allocate allocate, Release release) {
    const std::vector<step>& steps = steps_for(state.range(0));
    std::vector<void*> slots(SLOTS, nullptr);
    for (auto _ : state) {
        for (const step& s : steps) {
            if (s.size == 0) {
                release(slots[s.slot]);
                slots[s.slot] = nullptr;
            } else {
                slots[s.slot] = allocate(s.size);
                benchmark::DoNotOptimize(slots[s.slot]);
            }
        }
        benchmark::ClobberMemory();
    }
    time_per_op_set(state, static_cast<double>(steps.size()));
    state.SetLabel(state.range(0) == 0 ? "uniform sizes" : "logarithmic sizes");
}

void heap_ready() {
    static const bool ready = [] {
        mem_messages_register();
        return true;
    }();
    (void)ready;
}

void BM_PooledHeapDefaultPool(benchmark::State& state) {
    heap_ready();
    run(
        state, [](std::int32_t n) { return mem_alloc(n); }, [](void* block) { mem_free(block); });
}

void BM_PooledHeapMadePool(benchmark::State& state) {
    heap_ready();
    static const std::int32_t pool = mem_pool_new("bench", 0);
    run(
        state, [](std::int32_t n) { return mem_alloc_in_pool(pool, n); },
        [](void* block) { mem_free(block); });
}

void BM_Malloc(benchmark::State& state) {
    run(
        state, [](std::int32_t n) { return std::malloc(static_cast<std::size_t>(n)); },
        [](void* block) { std::free(block); });
}

}  // namespace

BENCHMARK(BM_PooledHeapDefaultPool)->Arg(0)->Arg(1);
BENCHMARK(BM_PooledHeapMadePool)->Arg(0)->Arg(1);
BENCHMARK(BM_Malloc)->Arg(0)->Arg(1);
