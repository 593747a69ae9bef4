// Update runs over 100,000 changed lines of one model: entities a second through the entity
// database's node handlers (each change propagated to the model's entity and to its referrers,
// each entity brought up to date by its store class and entity class), beside the handler that
// only gave the payloads back and emptied the payload list (the anchor). Every line is attached
// again before each run (not timed). A segment's handler is registered once per process, so each
// benchmark runs in a process of its own (--benchmark_filter=PayloadsOnly, =NodeHandlers).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/app.h"
#include "app/nodes.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "testsupport/files.h"

namespace {

constexpr std::int32_t LINES = 100000;

struct BenchModel {
    testsupport::TempDir dir{"update_run_bench."};
    entitydb_test::Model model{};
    std::vector<entity_tag> lines;
};

// The anchor's process step: the payloads given back, the list emptied.
void payloads_only(void*, std::uint32_t entity, std::int32_t count,
                   persistent_object* const* payloads) {
    for (std::int32_t i = 0; i < count; ++i)
        if (payloads[i] != nullptr && payloads[i] != node_payload_all() &&
            object_is_valid(payloads[i]))
            object_delete(payloads[i]);
    std::uint8_t has = 0;
    entity_has_node(entity, &has);
    if (has) entity_node_payloads_set(entity, 0, nullptr);
}

// The model, made at the first call; the anchor's handler takes segment 0 before the library's
// start-up would register the node handlers.
BenchModel& bench_model(bool anchor) {
    static BenchModel* made = [anchor] {
        auto* m = new BenchModel;
        if (anchor)
            segment_handler_register(0, nullptr, nullptr, segment0_pass_begin, segment0_pass_end,
                                     nullptr, payloads_only, nullptr, nullptr,
                                     segment0_payload_merge);
        archive_testing::session_test_start();
        init_module_600000();
        m->model = entitydb_test::model(m->dir.file("lines.mdl").c_str());
        set_current_container_raw(m->model.id);
        for (std::int32_t k = 0; k < LINES; ++k)
            m->lines.push_back(entitydb_test::make(m->model, CLASS_LINE.value));
        return m;
    }();
    return *made;
}

void update_run(benchmark::State& state, bool anchor) {
    BenchModel& m = bench_model(anchor);
    for (auto _ : state) {
        state.PauseTiming();
        for (const entity_tag line : m.lines) (void)entity_node_attach(line, nullptr);
        state.ResumeTiming();
        (void)update_run_guarded(0, 0, 1, 0);
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

void BM_UpdateRunNodeHandlers(benchmark::State& state) {
    update_run(state, false);
}
void BM_UpdateRunPayloadsOnly(benchmark::State& state) {
    update_run(state, true);
}
BENCHMARK(BM_UpdateRunPayloadsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateRunNodeHandlers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
