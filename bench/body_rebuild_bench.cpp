// The result-body rebuild of a cut: a block 0..10 cubed, the part's body, less a slot 2 wide and
// 4 deep across its top that a tool node holds, the whole rebuild timed (the start checkpoint,
// the tool lists, the kernel's combination with its change report, the registration of the node
// and its release) beside Open CASCADE's own cut of the same two boxes (the anchor). Each run's
// block is made and deleted outside the timing. The goal is within 1.2 times the anchor.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>

#include "archive/archive_test_support.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"

namespace {

constexpr double BLOCK_SIZE = 10.0;
constexpr double SLOT_FROM[3] = {2, -1, 6};
constexpr double SLOT_TO[3] = {4, 11, 11};

struct CutModel {
    persistent_object* model = nullptr;
    persistent_object* node = nullptr;
};

kernel_tag bench_box(const double from[3], const double to[3]) {
    const double size[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    kernel_tag made = 0;
    if (kernel_block_make(from, size, &made) != 0) return 0;
    return made;
}

// The cut feature, made at the first call: a node of side code 2 following a base node, whose
// input names the node holding the slot's box.
CutModel& cut_model() {
    static CutModel* made = [] {
        auto* m = new CutModel;
        archive_testing::session_test_start();
        startup_object_services();
        m->model = model_record_of_handle(model_record_create(1, nullptr));
        session_current_model_set(m->model);
        persistent_object* holder = nullptr;
        node_create_in_model(m->model, &holder);
        object_word_set(holder, MODEL_NODE_RESULT,
                        static_cast<std::uint32_t>(bench_box(SLOT_FROM, SLOT_TO)));
        persistent_object* link = nullptr;
        one_ended_link_create(holder, 1, 0, &link);
        std::uint32_t inputs = 0;
        object_list_append(link, &inputs);
        node_create_in_model(m->model, &m->node);
        persistent_object* definition = object_create(definition_class(1));
        object_word_set(definition, BODY_INPUTS_WORD, inputs);
        object_ref_set(m->node, NODE_DEFINITION, definition);
        object_word_set(m->node, MODEL_NODE_SIDE_MODE, NODE_SIDE_CUT);
        persistent_object* base = nullptr;
        node_create_in_model(m->model, &base);
        object_list_append(base, &object_words(m->node)[MODEL_NODE_PREDECESSORS]);
        return m;
    }();
    return *made;
}

void RebuildCut(benchmark::State& bench) {
    CutModel& m = cut_model();
    const double origin[3] = {0, 0, 0}, corner[3] = {BLOCK_SIZE, BLOCK_SIZE, BLOCK_SIZE};
    for (auto _ : bench) {
        bench.PauseTiming();
        kernel_tag block = bench_box(origin, corner);
        persistent_object* part = numbered_item_create_valued();
        object_word_set(part, NUMBERED_NUMBER, static_cast<std::uint32_t>(block));
        model_current_set(m.model, part);
        bench.ResumeTiming();
        std::int32_t status = -1;
        node_rebuild_body(m.node, 2, 0, 0, nullptr, &status);
        bench.PauseTiming();
        if (status != 0) {
            bench.SkipWithError("the rebuild made no cut");
            break;
        }
        std::int32_t error = 0;
        kernel_delete_a(&block, &error);
        bench.ResumeTiming();
    }
}

void OpenCascadeCut(benchmark::State& bench) {
    const TopoDS_Shape block =
        BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(BLOCK_SIZE, BLOCK_SIZE, BLOCK_SIZE)).Shape();
    const TopoDS_Shape slot = BRepPrimAPI_MakeBox(gp_Pnt(SLOT_FROM[0], SLOT_FROM[1], SLOT_FROM[2]),
                                                  gp_Pnt(SLOT_TO[0], SLOT_TO[1], SLOT_TO[2]))
                                  .Shape();
    for (auto _ : bench) {
        BRepAlgoAPI_Cut cut(block, slot);
        benchmark::DoNotOptimize(cut.Shape());
    }
}

BENCHMARK(RebuildCut)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCascadeCut)->Unit(benchmark::kMicrosecond);

}  // namespace
