// Models of lines and arcs for the benchmarks that run the built program: entity i of a model
// of n entities, the description the model builder's command reads, and a run of a program of
// the build in a process of its own with its processor time and peak resident memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "tools/model_builder.h"

extern char** environ;

namespace bench_models {

// Entity i of a model of n entities: lines on a grid (the first three quarters), arcs of a quarter
// turn beside them, on eight layers and fifteen colours.
inline std::int32_t lines_of(std::int32_t n) {
    return n / 4 * 3;
}

inline described_entity shape(std::int32_t i, std::int32_t lines) {
    described_entity e;
    e.layer = 1 + i % 8;
    e.colour = 1 + i % 15;
    const double x = (i % 1000) * 1.25 + 0.125;
    const double y = (i / 1000) * 0.75 - 250.5;
    if (i < lines) {
        e.class_code = CLASS_LINE.value;
        e.numbers = {x, y, 0.0, x + 10.375, y - 3.5, 0.0};
    } else {
        e.class_code = CLASS_ARC.value;
        const double start = 15.0 * (i % 12);
        e.numbers = {x, y, 0.0, 2.5 + (i % 7) * 0.125, start, start + 90.0};
    }
    return e;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline long file_size(const std::string& name) {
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
inline ChildRun run_child(std::vector<std::string> arguments, const std::string& logs) {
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
inline bool description_write(const std::string& name, std::int32_t n) {
    std::FILE* file = std::fopen(name.c_str(), "w");
    if (file == nullptr) return false;
    const std::int32_t lines = lines_of(n);
    bool written = true;
    for (std::int32_t i = 0; i < n && written; ++i) {
        const described_entity e = shape(i, lines);
        const std::vector<double>& v = e.numbers;
        written = (e.class_code == CLASS_LINE.value
                       ? std::fprintf(file, "line %d %d %.17g %.17g %.17g %.17g %.17g %.17g\n",
                                      e.layer, e.colour, v[0], v[1], v[2], v[3], v[4], v[5])
                       : std::fprintf(file, "arc %d %d %.17g %.17g %.17g %.17g %.17g %.17g\n",
                                      e.layer, e.colour, v[0], v[1], v[2], v[3], v[4], v[5])) > 0;
    }
    return std::fclose(file) == 0 && written;
}

#ifdef MDDXF_BUILDER
// Saves a model of n entities as an archive through the model builder's command. Empty when it
// was saved, else what went wrong (the builder's messages are in build.err).
inline std::string model_archive_build(const std::string& archive, std::int32_t n) {
    const std::string description = archive + ".txt";
    if (!description_write(description, n)) return "the model's description could not be written";
    const ChildRun built = run_child({MDDXF_BUILDER, description, archive}, "build");
    std::remove(description.c_str());
    if (built.status != 0) return "the model builder could not save the model (see build.err)";
    return "";
}
#endif

}  // namespace bench_models
