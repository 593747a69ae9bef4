// Regeneration of chained nodes beside its anchor: a model of 1,000 and of 10,000 nodes, each
// (but the first two) in a group of its own and referring to the one before, so that a change of
// the first reaches every other through the chain, regenerated whole (graph, steps, the
// checkpointed loop, class operations 9, 10 and 19 per node), beside the same number of bare
// dispatches of operation 9 with a checkpoint taken and released per tenth of them. The class
// operations do no kernel work, so the figures are the regeneration's own. The time is per node
// (time_per_op); the goal is linear growth: the same time per node at both sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/time_per_op.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"
#include "startup/startup.h"

namespace {

std::int64_t evaluated = 0;  // operation 9 calls, to check that a pass regenerates every node
std::int32_t body_none(persistent_object*, std::int32_t* value) {
    ++evaluated;
    *value = 0;
    return 0;
}

struct BenchModel {
    std::vector<persistent_object*> nodes;  // in order; the first is the start node
};

// A model of the count of chained nodes, made current with the first node on the start list.
BenchModel model_make(std::int64_t count) {
    static bool started = false;
    static class_id cls = CLASS_NONE;
    static std::uint32_t number = 900;
    if (!started) {
        model_data_start();
        startup_object_services();
        cls = class_define("bench_chained", definition_root_class(), 12);
        class_op_set_09(cls, body_none);
        started = true;
    }
    persistent_object* model = model_record_of_handle(model_record_create(number++, nullptr));
    session_current_model_set(model);
    BenchModel made;
    persistent_object* group = nullptr;
    for (std::int64_t k = 1; k <= count; ++k) {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        object_word_set(node, NODE_DEFINITION_WORD, object_id(object_create(cls)));
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(k));
        node_chain_flag_set(node, 1);
        // The first two share a group, which brings the second in after the first; from there
        // each node refers to the one before (the start node's referrers are not followed).
        if (k != 2) group = model_item_create(numbered_item_class());
        object_group_add(group, node);
        if (k > 2) object_list_append(node, &object_words(made.nodes.back())[MODEL_NODE_REFERRERS]);
        made.nodes.push_back(node);
    }
    object_list_delete_all(&object_words(session_record_get())[SESSION_START_LIST]);
    object_list_append(made.nodes.front(), &object_words(session_record_get())[SESSION_START_LIST]);
    return made;
}

void BM_RegenerateChained(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const BenchModel model = model_make(count);
    for (auto _ : state) {
        std::int32_t status = 0;
        model_regenerate(1, &status);
        if (status != 0) state.SkipWithError("the regeneration failed");
    }
    if (evaluated < count - 1) state.SkipWithError("nodes were left out");
    evaluated = 0;
    time_per_op_set(state, static_cast<double>(count));
}
BENCHMARK(BM_RegenerateChained)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The anchor: one dispatch of operation 9 per node, and a checkpoint pair per tenth of them.
void BM_DispatchAndCheckpoints(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const BenchModel model = model_make(count);
    const std::int64_t interval = count / 10 < 1 ? 1 : count / 10;
    for (auto _ : state) {
        std::int32_t mark = 0;
        for (std::int64_t k = 0; k < count; ++k) {
            if (k % interval == 0) {
                if (mark != 0) (void)checkpoint_release_through(mark, nullptr);
                std::int32_t status = 0;
                mark = checkpoint_create(1, nullptr, &status);
            }
            std::int32_t body = 0;
            benchmark::DoNotOptimize(
                class_op_call_09(model.nodes[static_cast<std::size_t>(k)], &body));
        }
        if (mark != 0) (void)checkpoint_release_through(mark, nullptr);
    }
    time_per_op_set(state, static_cast<double>(count));
}
BENCHMARK(BM_DispatchAndCheckpoints)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
