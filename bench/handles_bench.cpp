// Handle pages: the lookup of a handle's object, which sits behind most reads of the entity
// database, and the allocation and release of handles with the segment's journal recording
// every change under a new mark every thousand steps (argument 1) or holding no mark
// (argument 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/handles_inner.h"
#include "entitydb/names.h"
#include "runtime/log.h"

namespace {

constexpr std::int32_t HANDLES = 100000;

void table_start() {
    static bool started = false;
    if (started) return;
    started = true;
    diag_setup();
    entitydb_test::handle_tables_start("handles_bench_");
}

void BM_HandleToObject(benchmark::State& state) {
    table_start();
    static std::vector<entity_tag> handles;
    if (handles.empty()) {
        name_object* const name = name_object_create_new(0, "lookup");
        for (std::int32_t k = 0; k < HANDLES; ++k)
            handles.push_back(handle_alloc_object(0, name, static_cast<std::uint32_t>(k), 0,
                                                  reinterpret_cast<persistent_object*>(&handles)));
    }
    std::mt19937 random(7);
    std::vector<entity_tag> order(handles);
    std::shuffle(order.begin(), order.end(), random);
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle_to_object(order[at]));
        if (++at == order.size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleToObject);

void BM_AllocFree(benchmark::State& state) {
    table_start();
    const bool journaled = state.range(0) != 0;
    // The benchmark library enters a case several times; a name is made once and its handles
    // are given back at the end of each entry, so every entry starts from the same table.
    static name_object* names[2] = {nullptr, nullptr};
    name_object*& name = names[journaled ? 1 : 0];
    if (name == nullptr) name = name_object_create_new(0, journaled ? "journaled" : "plain");
    std::vector<entity_tag> live;
    live.reserve(4096);
    std::mt19937 random(11);
    std::int64_t steps = 0;
    for (auto _ : state) {
        // A new journal step every thousand changes: each page is recorded again after it.
        if (journaled && steps++ % 1000 == 0) segment_mark(0);
        if (live.size() < 4096 && (live.empty() || random() % 3 != 0)) {
            live.push_back(handle_alloc_object(0, name, random(), 0, nullptr));
        } else {
            const std::size_t k = random() % live.size();
            handle_free(live[k]);
            live[k] = live.back();
            live.pop_back();
        }
    }
    for (entity_tag handle : live) handle_free(handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllocFree)->Arg(0)->Arg(1);

}  // namespace
