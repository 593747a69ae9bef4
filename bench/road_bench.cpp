// The whole road of the program against the DXF writer alone: a model of lines and arcs (up to
// 1,000,000) is described and saved as an archive by the model builder's command; the built program
// restores it, walks it, converts and resolves every entity and writes the drawing, in a process of
// its own whose processor time and peak resident memory are read when it ends. The same entities
// are then put straight into the neutral store and written by the writer alone. Reported: the
// road's and the writer's time (wall and processor) and entities per second, the road over the
// writer, the archive's size and the road's peak memory against it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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

void BM_WholeRoadAgainstTheWriter(benchmark::State& state) {
    ui_windows_create();
    ui_class_output()->mask = 0;
    const auto entity_count = static_cast<std::int32_t>(state.range(0));
    // The builder keeps each model it made loaded under its archive's name: one name per size,
    // short enough that the drawing takes it whole.
    const std::string stem = "r" + std::to_string(entity_count / 1000) + "k";
    const std::string archive = stem + ".mdl", drawing = stem + ".dxf";
    const std::string failure = model_archive_build(archive, entity_count);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const double archive_mb = file_size(archive) / 1.0e6;

    double road = 0.0, road_cpu = 0.0, write = 0.0, write_cpu = 0.0, fill = 0.0;
    long peak_kb = 0, drawing_bytes = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const ChildRun run = run_child({MDDXF_PROGRAM, "M=convert", archive}, "road");
        if (run.status != 0) {
            state.SkipWithError("the program did not convert the model (see road.err)");
            break;
        }
        road += run.seconds;
        road_cpu += run.cpu_seconds;
        peak_kb = std::max(peak_kb, run.peak_kb);
        drawing_bytes = file_size(drawing);

        if (neutral_store_reset() < 0) {
            state.SkipWithError("the store could not be reset");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        bool filled = false;
        const bool finished = store_recovery_section([&] { filled = fill_store(entity_count); });
        fill += seconds_since(start);
        if (!finished || !filled) {
            state.SkipWithError("the store refused an entity");
            break;
        }
        dxf_kind_counters_reset();
        start = std::chrono::steady_clock::now();
        const double cpu_start = processor_seconds();
        const std::int32_t status = dxf_write_file("writer.dxf");
        write_cpu += processor_seconds() - cpu_start;
        write += seconds_since(start);
        if (status != 0) state.SkipWithError("the writer failed");
        (void)neutral_store_teardown();
        state.SetIterationTime(run.seconds);
        ++runs;
    }
    if (runs == 0) return;
    state.counters["road_s"] = road / runs;
    state.counters["writer_s"] = write / runs;
    state.counters["store_fill_s"] = fill / runs;
    state.counters["road_entities_per_s"] = entity_count * runs / road;
    state.counters["writer_entities_per_s"] = entity_count * runs / write;
    state.counters["road_over_writer"] = road / write;
    // Processor time: the figures that hold on a machine shared with other work.
    state.counters["road_cpu_s"] = road_cpu / runs;
    state.counters["writer_cpu_s"] = write_cpu / runs;
    state.counters["road_over_writer_cpu"] = road_cpu / write_cpu;
    state.counters["archive_MB"] = archive_mb;
    state.counters["drawing_MB"] = drawing_bytes / 1.0e6;
    state.counters["road_peak_MB"] = peak_kb / 1024.0;
    state.counters["peak_over_archive"] = peak_kb / 1024.0 / archive_mb;
    std::remove(archive.c_str());
    std::remove(drawing.c_str());
    std::remove("writer.dxf");
    ui_windows_release();
}

}  // namespace

// The road at three sizes shows whether it grows with the model alone; the goal is set at
// 1,000,000 entities (run one size with --benchmark_filter=.../1000000).
BENCHMARK(BM_WholeRoadAgainstTheWriter)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
