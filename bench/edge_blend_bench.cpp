// The blend of the four vertical edges of a 40 x 30 x 20 block by radius 3: the rebuild of edge
// features (edge_blend_apply over one pending set of the four edges: the edge list copied for the
// kernel, the kernel's constant blend, the body's entities kept under their tags and the changes
// reported, the sets done with) beside Open CASCADE's own fillet of the same four edges of the same
// box (the anchor: the least the blend can cost). A fresh block is made before each run and the
// blended one deleted after it (neither timed). The goal is within 1.2 times the anchor.
#include <benchmark/benchmark.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdint>
#include <vector>

#include "archive/archive_test_support.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/edge_blends.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/blend_sets.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"

namespace {

constexpr double SIZE[3] = {40.0, 30.0, 20.0};
constexpr double RADIUS = 3.0;
constexpr std::int32_t EDGES = 4;

// The blend node (of the blend's type, its definition's first value the radius), made at the
// first call.
persistent_object* blend_node() {
    static persistent_object* made = [] {
        archive_testing::session_test_start();
        startup_object_services();
        persistent_object* model = model_record_of_handle(model_record_create(1, nullptr));
        session_current_model_set(model);
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        node_type_name_set(node, type_name_blend.text);
        persistent_object* definition = object_create(definition_class(1));
        persistent_object* radius = object_create(param_value_class());
        object_double_set(radius, NUMBERED_VALUE, RADIUS);
        object_ref_set(definition, 0, radius);
        object_ref_set(node, NODE_DEFINITION, definition);
        return node;
    }();
    return made;
}

// A new block and a new tag list of its four edges along z.
void block_with_edges(kernel_tag* body, std::int32_t* list) {
    const double corner[3] = {0.0, 0.0, 0.0};
    (void)kernel_block_make(corner, SIZE, body);
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    (void)kernel_entity_items_a(*body, &count, &edges);
    std::vector<kernel_tag> vertical;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t curve = 0, kind = 0, sense = 0, error = 0;
        const std::int32_t flag = 0;
        double start[3], end[3], t0 = 0.0, t1 = 0.0;
        kernel_entry_175(&edges[k], &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
        if (std::fabs(end[2] - start[2]) > 1.0) vertical.push_back(edges[k]);
    }
    mem_free(edges);
    const std::int32_t tags = KERNEL_LIST_TAGS, at_end = 0;
    const auto made = static_cast<std::int32_t>(vertical.size());
    std::int32_t error = 0;
    kernel_list_create(&tags, list, &error);
    kernel_list_tags_add(list, &at_end, &made, vertical.data(), &error);
}

void EdgeBlendApply(benchmark::State& bench) {
    persistent_object* node = blend_node();
    for (auto _ : bench) {
        bench.PauseTiming();
        kernel_tag body = 0;
        std::int32_t list = 0, error = 0;
        block_with_edges(&body, &list);
        blend_set_add(BLEND_SET_EDGE_LIST, list);
        bench.ResumeTiming();
        std::int32_t edges = 0, status = -1;
        edge_blend_apply(node, &edges, &status);
        bench.PauseTiming();
        if (status != 0) {
            bench.SkipWithError("the blend was refused");
            break;
        }
        kernel_delete_a(&list, &error);
        kernel_delete_a(&body, &error);
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * EDGES);
}

// The four edges of the box along z: their two vertices differ in z alone.
std::vector<TopoDS_Edge> vertical_edges(const TopoDS_Shape& box) {
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(box, TopAbs_EDGE, edges);
    std::vector<TopoDS_Edge> vertical;
    for (std::int32_t k = 1; k <= edges.Extent(); ++k) {
        const TopoDS_Edge edge = TopoDS::Edge(edges(k));
        TopoDS_Vertex a, b;
        TopExp::Vertices(edge, a, b);
        if (std::fabs(BRep_Tool::Pnt(a).Z() - BRep_Tool::Pnt(b).Z()) > 1.0)
            vertical.push_back(edge);
    }
    return vertical;
}

// Open CASCADE's fillet of the same four edges called directly; with checked, also the validity
// check of its result, which the kernel makes before it takes a blend.
void open_cascade_fillet(benchmark::State& bench, bool checked) {
    for (auto _ : bench) {
        bench.PauseTiming();
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), SIZE[0], SIZE[1], SIZE[2]);
        const std::vector<TopoDS_Edge> vertical = vertical_edges(box);
        bench.ResumeTiming();
        BRepFilletAPI_MakeFillet fillet(box);
        for (const TopoDS_Edge& edge : vertical) fillet.Add(RADIUS, edge);
        fillet.Build();
        if (!fillet.IsDone() || (checked && !BRepCheck_Analyzer(fillet.Shape()).IsValid())) {
            bench.SkipWithError("Open CASCADE made no valid fillet");
            break;
        }
        benchmark::DoNotOptimize(fillet.Shape());
    }
    bench.SetItemsProcessed(bench.iterations() * EDGES);
}

void OpenCascadeFillet(benchmark::State& bench) {
    open_cascade_fillet(bench, false);
}

// What the check alone adds to the fillet.
void OpenCascadeFilletChecked(benchmark::State& bench) {
    open_cascade_fillet(bench, true);
}

}  // namespace

BENCHMARK(EdgeBlendApply)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCascadeFillet)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCascadeFilletChecked)->Unit(benchmark::kMillisecond);
