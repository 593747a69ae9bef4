// References and inverse links: one target referred to by many entities loses the entry at the
// front of its inverse array again and again, as the referrers let go one by one. An inverse
// array registered as unordered moves its last entry into the hole (constant time per entry); an
// ordered one closes the gap by moving every entry above it. Also the append of references with
// their inverse links.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "runtime/heap.h"
#include "runtime/log.h"

namespace {

constexpr attribute_key REF = attribute_key_make_reference(30, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key REF_INV = attribute_key_make_reference(30, 0, INVERSE_MODE_INVERSE);

persistent_object* model_root = nullptr;

void refs_start() {
    if (model_root != nullptr) return;
    diag_setup();
    mem_messages_register();
    entitydb_test::handle_tables_start("refs_bench_");
    model_root = entitydb_test::bare_store_start("bench");
}

entity_tag entity_make() {
    return entity_record_tag(entitydb_test::bare_entity(model_root));
}

// Arguments: the referrers, and 1 when the target's inverse array is unordered. The referrers let
// go in the order that keeps the entry to remove at the front: oldest first for an ordered array;
// the oldest, then always the one whose entry moved into the front, for an unordered one.
void BM_FrontInverseEntryRemoved(benchmark::State& state) {
    refs_start();
    const auto referrers = static_cast<std::int32_t>(state.range(0));
    const bool unordered = state.range(1) != 0;
    unordered_inverse_flag_set(unordered_inverse_index(REF_INV), unordered ? 1 : 0);
    const entity_tag target = entity_make();
    std::vector<entity_tag> tags;
    for (std::int32_t at = 0; at < referrers; ++at) tags.push_back(entity_make());
    std::vector<entity_tag> order = {tags.front()};
    if (unordered)
        order.insert(order.end(), tags.rbegin(), tags.rend() - 1);
    else
        order.insert(order.end(), tags.begin() + 1, tags.end());
    const std::int32_t one = 1;
    std::int32_t first = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (entity_tag tag : tags) attr_append_refs(&tag, &REF, &REF_INV, &one, &target, &first);
        state.ResumeTiming();
        for (entity_tag tag : order) attr_delete_ref_row_keep(&tag, &REF, &one);
    }
    state.SetItemsProcessed(state.iterations() * referrers);
}
BENCHMARK(BM_FrontInverseEntryRemoved)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({40000, 0})
    ->Args({40000, 1});

void BM_ReferencesAppendedWithTheirLinks(benchmark::State& state) {
    refs_start();
    const auto rows = static_cast<std::int32_t>(state.range(0));
    std::vector<entity_tag> targets;
    for (std::int32_t at = 0; at < rows; ++at) targets.push_back(entity_make());
    for (auto _ : state) {
        state.PauseTiming();
        const entity_tag referrer = entity_make();
        state.ResumeTiming();
        std::int32_t first = 0;
        attr_append_refs(&referrer, &REF, &REF_INV, &rows, targets.data(), &first);
        benchmark::DoNotOptimize(first);
        state.PauseTiming();
        // Both sides go without inverse work, so that the targets' arrays stay short.
        attr_delete_rows_raw(referrer, REF, 1, rows);
        for (entity_tag target : targets) attr_delete_rows_raw(target, REF_INV, 1, 1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReferencesAppendedWithTheirLinks)->Arg(1000)->Arg(10000);

}  // namespace
