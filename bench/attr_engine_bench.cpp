// Attribute engine and handle resolution: appending rows one at a time (the value block grows by
// half again, so the whole run stays linear in the rows), deleting half of a reference array in
// one call (one marking pass, one compaction), and resolving tags for reading.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "runtime/log.h"

namespace {

constexpr attribute_key INTS = attribute_key_make_plain(10, 1, VALUE_TYPE_INT32);
constexpr attribute_key REFS = attribute_key_make_reference(30, 0, INVERSE_MODE_FORWARD);

// Shared by the benchmarks here, and null until the first engine_start, which uses it as the sign
// that setup is done.
persistent_object* bench_root = nullptr;

// The library may enter a benchmark function several times, for each argument and while it settles
// the iteration count, so repeated calls must return early and keep the one store.
void engine_start() {
    if (bench_root != nullptr) return;
    diag_setup();
    entitydb_test::handle_tables_start("attr_engine_bench_");
    bench_root = entitydb_test::bare_store_start("bench");
}

persistent_object* entity_make() {
    return entitydb_test::bare_entity(bench_root);
}

void BM_AppendRowsOneAtATime(benchmark::State& state) {
    engine_start();
    const auto rows = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        persistent_object* entity = entity_make();
        state.ResumeTiming();
        std::int32_t first = 0;
        // Each call asks for a single row, so the cost of regrowing the block falls inside the
        // timing.
        for (std::int32_t row = 0; row < rows; ++row) attr_find_or_create(entity, INTS, 1, &first);
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        // Dropping the node and entity makes the next iteration start again from an entity without
        // rows.
        attr_node_unlink(entity, attr_node_find(entity, INTS));
        object_delete(entity);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendRowsOneAtATime)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_DeleteHalfOfAReferenceArray(benchmark::State& state) {
    engine_start();
    const auto rows = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint32_t> targets;
    // The targets are made once and shared by all iterations of this call, which works because the
    // timed deletion leaves them alone.
    for (std::int32_t row = 0; row < rows; ++row) targets.push_back(object_id(entity_make()));
    for (auto _ : state) {
        state.PauseTiming();
        persistent_object* entity = entity_make();
        std::int32_t first = 0;
        // All rows are requested at once, so the block has room for every id before the copy below
        // writes into it directly.
        persistent_object* node = attr_find_or_create(entity, REFS, rows, &first);
        persistent_object* block = object_at(attribute_node_value(node));
        std::copy(targets.begin(), targets.end(), value_block_elements(block));
        persistent_object* deleted = nullptr;
        pending_marks_reset();
        state.ResumeTiming();
        // Targets are left alone (inverse mode 2), so that only the engine is timed.
        attr_delete_range(entity, REFS, 0, rows / 2, INVERSE_MODE_COUNTED, 1, &deleted);
        state.PauseTiming();
        attr_node_unlink(entity, attr_node_find(entity, REFS));
        object_delete(entity);
        state.ResumeTiming();
    }
    // Only deleted rows count as items: 1000 rows give 500 per iteration.
    state.SetItemsProcessed(state.iterations() * (rows / 2));
}
BENCHMARK(BM_DeleteHalfOfAReferenceArray)->Arg(1000)->Arg(100000);

void BM_ResolveForReading(benchmark::State& state) {
    engine_start();
    // Static, so later entries reuse the 100,000 entities instead of filling the store again.
    static std::vector<entity_tag> tags;
    if (tags.empty())
        for (std::int32_t k = 0; k < 100000; ++k) tags.push_back(entity_record_tag(entity_make()));
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle_object(tags[at], 1));
        // Steps through the tags in order and wraps from 99,999 to 0, avoiding a division in the
        // timed loop.
        at = at + 1 == tags.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveForReading);

}  // namespace
