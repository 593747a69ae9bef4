// The linear sweep of a solid feature whose profile is a closed polygon of 100 model lines: the
// whole engine run (the profile's curves made kernel edges joined into a sheet, the sheet swept 10
// along its normal, the side faces put in the profile's order, the final processing, inside one
// checkpoint) beside Open CASCADE's own prism of the same polygon made into a wire and a face (the
// anchor: the least the sweep can cost). The engine's kernel objects are deleted after each run
// (not timed). The goal is within twice the anchor. The profile sheet's making is also timed alone,
// the first step of the run.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cstdint>
#include <vector>

#include "bench/regular_polygon.h"
#include "access/access.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/session.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_op.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

constexpr std::int32_t SIDES = 100;
constexpr double RADIUS = 50.0;
constexpr double HEIGHT = 10.0;

struct BenchModel {
    testsupport::TempDir dir{"solid_sweep_bench."};
    entitydb_test::Model container{};
    std::vector<std::int32_t> profile;
    persistent_object* node = nullptr;  // the feature the runs number their faces for
};

// The polygon's lines in a container of their own, made at the first call.
BenchModel& bench_model() {
    static BenchModel* made = [] {
        auto* m = new BenchModel;
        archive_testing::session_test_start();
        startup_object_services();
        m->container = entitydb_test::model(m->dir.file("profile.mdl").c_str());
        set_current_container_raw(m->container.id);
        const std::vector<gp_Pnt> points = regular_polygon_corners(SIDES, RADIUS);
        for (std::int32_t k = 0; k < SIDES; ++k) {
            const gp_Pnt& a = points[static_cast<std::size_t>(k)];
            const gp_Pnt& b = points[static_cast<std::size_t>((k + 1) % SIDES)];
            const double from[3] = {a.X(), a.Y(), a.Z()}, to[3] = {b.X(), b.Y(), b.Z()};
            entity_tag line = 0;
            line_entity_create(from, to, &line);
            m->profile.push_back(static_cast<std::int32_t>(line));
        }
        persistent_object* model = model_record_of_handle(model_record_create(1, nullptr));
        session_current_model_set(model);
        node_create_in_model(model, &m->node);
        rebuild_test::solid_feature_of(m->node, 101);
        return m;
    }();
    return *made;
}

// A state as the set-up leaves it for a feature of sub-kind 101 swept from 0 to the height.
void state_fill(solid_op_state* state, profile_sheet_record* sheet,
                std::vector<std::int32_t>* handles) {
    *state = solid_op_state{};
    *sheet = profile_sheet_record{};
    state->node = bench_model().node;
    state->sub_kind = 101;
    state->tolerances[0] = state->tolerances[3] = 1e-6;
    state->tolerances[1] = 1e-5;
    state->tolerances[2] = 0.02;
    state->first_count = SIDES;
    state->first_handles = handles->data();
    state->frame_direction[2] = 1.0;
    state->plane_normal[2] = 1.0;
    state->extent[1] = HEIGHT;
    state->sheet = sheet;
}

void EngineRun(benchmark::State& bench) {
    BenchModel& model = bench_model();
    std::vector<std::int32_t> handles = model.profile;
    solid_op_state state;
    profile_sheet_record sheet;
    for (auto _ : bench) {
        state_fill(&state, &sheet, &handles);
        message_code status = -1;
        solid_op_run(&state, nullptr, &status);
        bench.PauseTiming();
        if (status != 0) {
            bench.SkipWithError("the engine made no body");
            break;
        }
        solid_op_tag_delete(&state.result_body);
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * SIDES);
}

// The first step of the run alone: the profile's sheet made from its 100 lines.
void ProfileSheet(benchmark::State& bench) {
    BenchModel& model = bench_model();
    for (auto _ : bench) {
        std::int32_t body = 0, piece = 0, profile_list = 0, operation = 0, error = 0;
        message_code status = 0;
        sheet_from_entities(0, SIDES, model.profile.data(), &body, &piece, &profile_list,
                            &operation, &error, &status);
        bench.PauseTiming();
        if (error != 0 || status != 0 || piece == 0) {
            bench.SkipWithError("no profile sheet");
            break;
        }
        solid_op_tag_delete(&profile_list);
        solid_op_tag_delete(&body);
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * SIDES);
}

void OpenCascadePrism(benchmark::State& bench) {
    const std::vector<gp_Pnt> points = regular_polygon_corners(SIDES, RADIUS);
    for (auto _ : bench) {
        BRepBuilderAPI_MakePolygon polygon;
        for (const gp_Pnt& point : points) polygon.Add(point);
        polygon.Close();
        const BRepBuilderAPI_MakeFace face(polygon.Wire(), /*OnlyPlane=*/Standard_True);
        BRepPrimAPI_MakePrism prism(face.Face(), gp_Vec(0, 0, HEIGHT));
        benchmark::DoNotOptimize(prism.Shape());
    }
    bench.SetItemsProcessed(bench.iterations() * SIDES);
}

BENCHMARK(EngineRun)->Unit(benchmark::kMillisecond);
BENCHMARK(ProfileSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCascadePrism)->Unit(benchmark::kMillisecond);

}  // namespace
