// The order of a wall of 1,000 faces: the side faces of a prism over a 1,000-sided polygon, given
// to a face chain in a shuffled order (fixed seed) and put back in the order in which consecutive
// faces share an edge (face_chain_order: the kernel asked which edges every pair of faces shares,
// then one walk over the connections). Beside it, Open CASCADE's own edge-to-face ancestor map of
// the same prism and the same walk over it (the anchor: the least that finding the neighbours of
// every face can cost). The chain is made again for every run (not timed).
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/regular_polygon.h"
#include "access/access.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/lists/face_chains.h"
#include "occurrence/occurrence.h"
#include "services/kernel/kernel.h"
#include "objdb/startup.h"
#include "testsupport/files.h"

namespace {

constexpr std::int32_t WALL_FACES = 1000;
constexpr double WALL_RADIUS = 500.0;
constexpr double WALL_HEIGHT = 10.0;

std::vector<std::int32_t> kernel_related(std::int32_t tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entry_131(&tag, &kind, &list, &count, &error);
    std::vector<std::int32_t> items(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_entry_125(&list, &first, &count, items.data(), &error);
    kernel_entry_086(&list, &error);
    return items;
}

struct WallModel {
    testsupport::TempDir dir{"face_chain_bench."};
    entitydb_test::Model container{};
    std::vector<entity_tag> shuffled;  // the side faces as entities, shuffled
};

entity_tag carried(const WallModel& m, std::int32_t subtype, std::int32_t kernel_tag) {
    const entity_tag tag = entitydb_test::make(m.container, CLASS_COMPOUND.value, subtype);
    entity_first_data_word_set(&tag, &kernel_tag);
    kernel_tag_index_insert(&kernel_tag, &tag);
    return tag;
}

// The prism made through the kernel's entries, every entity of it carried, at the first call.
WallModel& wall_model() {
    static WallModel* made = [] {
        auto* m = new WallModel;
        archive_testing::session_test_start();
        startup_object_services();
        m->container = entitydb_test::model(m->dir.file("wall.mdl").c_str());
        set_current_container_raw(m->container.id);
        const std::vector<gp_Pnt> points = regular_polygon_corners(WALL_FACES, WALL_RADIUS);
        const std::int32_t join = 18, on = 1, off = 0;
        const double no_value = 0.0;
        std::int32_t error = 0, body = 0;
        kernel_entry_226(&join, &on, &no_value, &error);
        for (std::int32_t k = 0; k < WALL_FACES; ++k) {
            const gp_Pnt& a = points[static_cast<std::size_t>(k)];
            const gp_Pnt& b = points[static_cast<std::size_t>((k + 1) % WALL_FACES)];
            const double from[3] = {a.X(), a.Y(), a.Z()}, to[3] = {b.X(), b.Y(), b.Z()};
            const double along[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
            std::int32_t line = 0, count = 0, list = 0, bodies = 0, body_list = 0;
            kernel_entry_059(from, along, &line, &error);
            kernel_entry_223(&body, &line, from, to, &count, &list, &bodies, &body_list, &error);
            kernel_entry_086(&list, &error);
            if (body == 0) kernel_entry_125(&body_list, &on, &on, &body, &error);
            if (body_list != 0) kernel_entry_086(&body_list, &error);
        }
        kernel_entry_226(&join, &off, &no_value, &error);
        const std::int32_t own_plane = 0, flag = 1;
        kernel_entry_005(&body, &own_plane, &flag, &error);
        const double vector[3] = {0, 0, WALL_HEIGHT};
        std::int32_t faces = 0, sources = 0, ends = 0, count = 0;
        kernel_entry_240(&body, vector, &faces, &sources, &ends, &count, &error);
        kernel_entry_086(&sources, &error);
        kernel_entry_086(&ends, &error);
        std::vector<std::int32_t> sides(static_cast<std::size_t>(count));
        kernel_entry_125(&faces, &on, &count, sides.data(), &error);
        kernel_entry_086(&faces, &error);
        carried(*m, COMPOUND_GROUP, body);
        std::vector<std::pair<std::int32_t, entity_tag>> of;
        for (const std::int32_t face : kernel_related(body, KERNEL_FACE))
            of.emplace_back(face, carried(*m, COMPOUND_CLASS_MEMBER, face));
        for (const std::int32_t edge : kernel_related(body, KERNEL_EDGE))
            carried(*m, COMPOUND_KIND_MEMBER, edge);
        for (const std::int32_t side : sides)
            for (const auto& [face, entity] : of)
                if (face == side) m->shuffled.push_back(entity);
        std::mt19937 random(127);
        std::shuffle(m->shuffled.begin(), m->shuffled.end(), random);
        return m;
    }();
    return *made;
}

void BM_FaceChainOrder(benchmark::State& state) {
    WallModel& m = wall_model();
    for (auto _ : state) {
        state.PauseTiming();
        node_pool* pool = node_pool_create(64, "wall", __LINE__, __FILE__);
        face_chain* chain = face_chain_create(pool, nullptr);
        for (const entity_tag face : m.shuffled) face_chain_append(chain, face, nullptr, nullptr);
        state.ResumeTiming();
        const std::int32_t ordered = face_chain_order(chain, false, nullptr, nullptr);
        state.PauseTiming();
        if (ordered != 1) state.SkipWithError("the wall was not ordered");
        node_list_destroy(chain);
        node_pool_delete(pool, __LINE__, __FILE__);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * WALL_FACES);
}
BENCHMARK(BM_FaceChainOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the prism's edge-to-face map and the walk from face to face through it.
void BM_FaceChainAnchor(benchmark::State& state) {
    const std::vector<gp_Pnt> points = regular_polygon_corners(WALL_FACES, WALL_RADIUS);
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : points) polygon.Add(p);
    polygon.Close();
    const TopoDS_Shape prism =
        BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(),
                              gp_Vec(0, 0, WALL_HEIGHT))
            .Shape();
    for (auto _ : state) {
        TopTools_IndexedDataMapOfShapeListOfShape ancestors;
        TopExp::MapShapesAndAncestors(prism, TopAbs_EDGE, TopAbs_FACE, ancestors);
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(prism, TopAbs_FACE, faces);
        std::int32_t walked = 0;
        for (int e = 1; e <= ancestors.Extent(); ++e) walked += ancestors(e).Extent();
        benchmark::DoNotOptimize(walked);
        benchmark::DoNotOptimize(faces.Extent());
    }
    state.SetItemsProcessed(state.iterations() * WALL_FACES);
}
BENCHMARK(BM_FaceChainAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
