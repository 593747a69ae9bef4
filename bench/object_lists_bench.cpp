// Object lists of the store beside std::list: a hundred thousand payloads appended to an integer
// list and to an object list (whose payloads are checked on the way in), and every element
// unlinked again from the front, each list element a stored object with the write barrier taken
// before every word it writes. The time is per element appended or unlinked (time_per_op).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>
#include <vector>

#include "bench/time_per_op.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"

namespace {

constexpr std::int64_t ELEMENTS = 100000;

struct BenchState {
    std::vector<persistent_object*> nodes;  // the payloads of the object lists
};
BenchState bench;

void per_op(benchmark::State& state) {
    time_per_op_set(state, static_cast<double>(ELEMENTS));
    state.SetItemsProcessed(ELEMENTS * state.iterations());
}

void prepare() {
    if (!bench.nodes.empty()) return;
    store_init_once();
    object_list_classes_define();
    const class_id node_class = model_node_class();
    for (std::int64_t n = 0; n < ELEMENTS; ++n) bench.nodes.push_back(object_create(node_class));
}

void unlink_all(std::uint32_t* cell) {
    while (*cell != 0)
        (void)object_list_unlink(object_ref(object_at(*cell), LIST_HEAD_FIRST), cell);
}

void BM_IntListAppend(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        std::uint32_t cell = 0;
        for (std::int64_t n = 0; n < ELEMENTS; ++n)
            int_list_append(static_cast<std::int32_t>(n), &cell);
        state.PauseTiming();
        int_list_delete_all(&cell);
        state.ResumeTiming();
    }
    per_op(state);
}

void BM_ObjectListAppend(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        std::uint32_t cell = 0;
        for (persistent_object* node : bench.nodes) object_list_append(node, &cell);
        state.PauseTiming();
        object_list_delete_all(&cell);
        state.ResumeTiming();
    }
    per_op(state);
}

void BM_ObjectListUnlink(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        state.PauseTiming();
        std::uint32_t cell = 0;
        for (persistent_object* node : bench.nodes) object_list_append(node, &cell);
        state.ResumeTiming();
        unlink_all(&cell);
    }
    per_op(state);
}

void BM_StdListAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::list<std::uint32_t> list;
        for (std::int64_t n = 0; n < ELEMENTS; ++n) list.push_back(static_cast<std::uint32_t>(n));
        benchmark::DoNotOptimize(list.back());
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    per_op(state);
}

void BM_StdListUnlink(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::list<std::uint32_t> list;
        for (std::int64_t n = 0; n < ELEMENTS; ++n) list.push_back(static_cast<std::uint32_t>(n));
        state.ResumeTiming();
        while (!list.empty()) list.pop_front();
        benchmark::ClobberMemory();
    }
    per_op(state);
}

}  // namespace

BENCHMARK(BM_IntListAppend)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectListAppend)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectListUnlink)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdListAppend)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdListUnlink)->Iterations(5)->Unit(benchmark::kMillisecond);
