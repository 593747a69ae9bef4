// The whole road of the program against the DXF writer alone, at 100,000 and at 1,000,000 entities
// side by side in one run: a model of lines and arcs of each size is described and saved as an
// archive by the model builder's command; the built program restores it, walks it, converts and
// resolves every entity and writes the drawing, in a process of its own whose processor time and
// peak resident memory are read when it ends. The same entities are then put straight into the
// neutral store and written by the writer alone. The rounds interleave the sizes and the two
// roads, so that a machine shared with other work weighs on both alike; each figure is the median
// over the rounds (MDDXF_ROAD_ROUNDS, 3 unless set). Reported for each size: the road's and the
// writer's processor time, the road over the writer, the archive's size and the road's peak
// memory against it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/built_models.h"
#include "export/dxf/dxf_writer.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"
#include "export/params/console.h"
#include "bench/neutral_fill.h"
#include "entitydb/entity_classes.h"
#include "tools/model_builder.h"

namespace {

using namespace bench_models;

double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool fill_store(std::int32_t entities) {
    const std::int32_t lines = lines_of(entities);
    for (std::int32_t i = 0; i < entities; ++i) {
        const described_entity s = shape(i, lines);
        const std::vector<double>& n = s.numbers;
        neutral_entity* e = nullptr;
        if (neutral_entity_create(i < lines ? 30 : 50, &e) < 0) return false;
        const std::int32_t word = (s.layer - 1) | (s.colour << 8);
        if (neutral_entity_value_set(e, 0, 0, word) < 0) return false;
        if (i < lines) {
            if (!put<neutral_point>(e, nattr_points, {{n[0], n[1], n[2]}, {n[3], n[4], n[5]}}))
                return false;
        } else if (!put<neutral_point>(e, nattr_points, {{n[0], n[1], n[2]}, {0.0, 0.0, 1.0}}) ||
                   !put(e, nattr_radius, {n[3]}) || !put(e, nattr_params, {n[4], n[5]})) {
            return false;
        }
        if (neutral_entity_move(2, e) < 0) return false;
    }
    return true;
}

// One size of the road: its archive and drawing, and the figures of each round.
struct RoadSize {
    std::int32_t entities = 0;
    std::string label;  // "100k", "1M": the counters' suffix
    std::string archive, drawing;
    double archive_mb = 0.0;
    std::vector<double> road_cpu, writer_cpu, road_wall, peak_mb;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::int32_t rounds_asked() {
    const char* text = std::getenv("MDDXF_ROAD_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 3;
    return rounds >= 1 && rounds <= 50 ? rounds : 3;
}

// The program's road on the size's archive, then the writer alone on the same entities. Empty
// when both ran, else what went wrong.
std::string road_round(RoadSize& size) {
    const ChildRun run = run_child({MDDXF_PROGRAM, "M=convert", size.archive}, "road");
    if (run.status != 0) return "the program did not convert the model (see road.err)";
    size.road_cpu.push_back(run.cpu_seconds);
    size.road_wall.push_back(run.seconds);
    size.peak_mb.push_back(static_cast<double>(run.peak_kb) / 1024.0);

    if (neutral_store_reset() < 0) return "the store could not be reset";
    bool filled = false;
    const bool finished = store_recovery_section([&] { filled = fill_store(size.entities); });
    if (!finished || !filled) return "the store refused an entity";
    dxf_kind_counters_reset();
    const double cpu_start = processor_seconds();
    const std::int32_t status = dxf_write_file("writer.dxf");
    size.writer_cpu.push_back(processor_seconds() - cpu_start);
    (void)neutral_store_teardown();
    if (status != 0) return "the writer failed";
    return "";
}

void BM_WholeRoadAgainstTheWriter(benchmark::State& state) {
    ui_windows_create();
    ui_class_output()->mask = 0;
    // The builder keeps each model it made loaded under its archive's name: one name per size,
    // short enough that the drawing takes it whole.
    std::vector<RoadSize> sizes(2);
    sizes[0].entities = 100000;
    sizes[0].label = "100k";
    sizes[1].entities = 1000000;
    sizes[1].label = "1M";
    std::string failure;
    for (RoadSize& size : sizes) {
        const std::string stem = "r" + size.label;
        size.archive = stem + ".mdl";
        size.drawing = stem + ".dxf";
        if (failure.empty()) failure = model_archive_build(size.archive, size.entities);
        size.archive_mb = static_cast<double>(file_size(size.archive)) / 1.0e6;
    }
    const std::int32_t rounds = rounds_asked();
    for (auto _ : state) {
        double round_seconds = 0.0;
        for (std::int32_t round = 0; round < rounds && failure.empty(); ++round)
            for (RoadSize& size : sizes) {
                failure = road_round(size);
                if (!failure.empty()) break;
                round_seconds += size.road_wall.back();
            }
        if (!failure.empty()) break;
        state.SetIterationTime(round_seconds);
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    for (const RoadSize& size : sizes) {
        if (size.writer_cpu.empty()) continue;
        const std::string& at = size.label;
        const double road_cpu = median(size.road_cpu), writer_cpu = median(size.writer_cpu);
        const double peak_mb = median(size.peak_mb);
        state.counters["road_cpu_s_" + at] = road_cpu;
        state.counters["writer_cpu_s_" + at] = writer_cpu;
        state.counters["over_writer_" + at] = road_cpu / writer_cpu;
        state.counters["road_entities_per_s_" + at] = size.entities / median(size.road_wall);
        state.counters["archive_MB_" + at] = size.archive_mb;
        state.counters["peak_MB_" + at] = peak_mb;
        state.counters["peak_over_archive_" + at] = peak_mb / size.archive_mb;
    }
    for (const RoadSize& size : sizes) {
        std::remove(size.archive.c_str());
        std::remove(size.drawing.c_str());
    }
    std::remove("writer.dxf");
    ui_windows_release();
}

}  // namespace

// Both sizes in one run: the road's cost per entity at 100,000 beside the goal's size.
BENCHMARK(BM_WholeRoadAgainstTheWriter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
