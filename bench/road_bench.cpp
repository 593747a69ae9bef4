// The whole road of the program against the DXF writer alone: a model of lines and arcs (up to
// 1,000,000) is described and saved as an archive by the model builder's command; the built program
// restores it, walks it, converts and resolves every entity and writes the drawing, in a process of
// its own whose processor time and peak resident memory are read when it ends. The same entities
// are then put straight into the neutral store and written by the writer alone. Reported: the
// road's and the writer's time (wall and processor) and entities per second, the road over the
// writer, the archive's size and the road's peak memory against it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "export/params/console.h"
#include "export/dxf/dxf_writer.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"
#include "bench/neutral_fill.h"
#include "tools/model_builder.h"

extern char** environ;

namespace {

// Entity i of a model of n entities: lines on a grid (the first three quarters), arcs of a quarter
// turn beside them, on eight layers and fifteen colours.
std::int32_t lines_of(std::int32_t n) {
    return n / 4 * 3;
}

described_entity shape(std::int32_t i, std::int32_t lines) {
    described_entity e;
    e.layer = 1 + i % 8;
    e.colour = 1 + i % 15;
    const double x = (i % 1000) * 1.25 + 0.125;
    const double y = (i / 1000) * 0.75 - 250.5;
    if (i < lines) {
        e.class_code = BUILDER_CLASS_LINE;
        e.numbers = {x, y, 0.0, x + 10.375, y - 3.5, 0.0};
    } else {
        e.class_code = BUILDER_CLASS_ARC;
        const double start = 15.0 * (i % 12);
        e.numbers = {x, y, 0.0, 2.5 + (i % 7) * 0.125, start, start + 90.0};
    }
    return e;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long file_size(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// A run of a program of the build: its exit status, wall time, processor time and peak resident
// kilobytes.
struct ChildRun {
    int status = -1;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    long peak_kb = 0;
};

// Runs a program of the build with the given arguments, its output into files named by `logs`.
// The bench itself holds little memory when it starts one: a child started from a large process
// would count that process's pages in its own peak.
ChildRun run_child(std::vector<std::string> arguments, const std::string& logs) {
    ChildRun run;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    entries.push_back(std::string("MDDXF_HOME=") + MDDXF_HOME);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string out = logs + ".out", err = logs + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = seconds_since(start);
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peak_kb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Writes the description of a model of n entities for the model builder's command.
bool description_write(const std::string& name, std::int32_t n) {
    std::FILE* file = std::fopen(name.c_str(), "w");
    if (file == nullptr) return false;
    const std::int32_t lines = lines_of(n);
    bool written = true;
    for (std::int32_t i = 0; i < n && written; ++i) {
        const described_entity e = shape(i, lines);
        const std::vector<double>& v = e.numbers;
        written = (e.class_code == BUILDER_CLASS_LINE
                       ? std::fprintf(file, "line %d %d %.17g %.17g %.17g %.17g %.17g %.17g\n",
                                      e.layer, e.colour, v[0], v[1], v[2], v[3], v[4], v[5])
                       : std::fprintf(file, "arc %d %d %.17g %.17g %.17g %.17g %.17g %.17g\n",
                                      e.layer, e.colour, v[0], v[1], v[2], v[3], v[4], v[5])) > 0;
    }
    return std::fclose(file) == 0 && written;
}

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
    const std::string description = stem + ".txt";
    if (!description_write(description, entity_count)) {
        state.SkipWithError("the model's description could not be written");
        return;
    }
    const ChildRun built = run_child({MDDXF_BUILDER, description, archive}, "build");
    std::remove(description.c_str());
    if (built.status != 0) {
        state.SkipWithError("the model builder could not save the model (see build.err)");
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
