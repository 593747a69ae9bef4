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

namespace child_runs {

inline bool write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
inline bool read_all(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}
inline bool texts_send(int fd, const std::vector<std::string>& texts) {
    const auto count = static_cast<std::uint32_t>(texts.size());
    if (!write_all(fd, &count, sizeof count)) return false;
    for (const std::string& text : texts) {
        const auto length = static_cast<std::uint32_t>(text.size());
        if (!write_all(fd, &length, sizeof length) || !write_all(fd, text.data(), text.size()))
            return false;
    }
    return true;
}
inline bool texts_receive(int fd, std::vector<std::string>& texts) {
    std::uint32_t count = 0;
    if (!read_all(fd, &count, sizeof count)) return false;
    texts.assign(count, std::string());
    for (std::string& text : texts) {
        std::uint32_t length = 0;
        if (!read_all(fd, &length, sizeof length)) return false;
        text.resize(length);
        if (!read_all(fd, text.data(), length)) return false;
    }
    return true;
}

// Starts the program and waits for it: the figures of its run.
inline ChildRun spawn_and_wait(std::vector<std::string> arguments,
                               std::vector<std::string> environment, const std::string& out,
                               const std::string& err) {
    ChildRun run;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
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

// The process that starts the bench's children. The system carries the high-water mark of the
// process a program is started from into the program's own peak, so a child started from the
// bench after it filled a store of its own would report the bench's pages as its peak. The
// launcher is forked once, at the first child, while the bench is still small; it starts each
// child the bench asks for and answers its figures, and ends when the bench closes its pipe.
struct Launcher {
    int requests = -1;  // the bench writes requests here
    int answers = -1;   // and reads the figures here
};

[[noreturn]] inline void launcher_serve(int requests, int answers) {
    for (;;) {
        std::vector<std::string> arguments, environment, logs;
        if (!texts_receive(requests, arguments) || !texts_receive(requests, environment) ||
            !texts_receive(requests, logs) || logs.size() != 2)
            _exit(0);
        const ChildRun run = spawn_and_wait(arguments, environment, logs[0], logs[1]);
        if (!write_all(answers, &run, sizeof run)) _exit(0);
    }
}

inline Launcher& launcher() {
    static Launcher started = [] {
        Launcher made;
        int to_launcher[2], from_launcher[2];
        if (pipe2(to_launcher, O_CLOEXEC) != 0) return made;
        if (pipe2(from_launcher, O_CLOEXEC) != 0) {
            close(to_launcher[0]);
            close(to_launcher[1]);
            return made;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(to_launcher[1]);
            close(from_launcher[0]);
            launcher_serve(to_launcher[0], from_launcher[1]);
        }
        close(to_launcher[0]);
        close(from_launcher[1]);
        if (pid < 0) {
            close(to_launcher[1]);
            close(from_launcher[0]);
            return made;
        }
        made.requests = to_launcher[1];
        made.answers = from_launcher[0];
        return made;
    }();
    return started;
}

}  // namespace child_runs

// Runs a program of the build with the given arguments, its output into files named by `logs`,
// through the launcher (started directly when there is none).
inline ChildRun run_child(std::vector<std::string> arguments, const std::string& logs) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string("MDDXF_HOME=") + MDDXF_HOME);
    const std::vector<std::string> files = {logs + ".out", logs + ".err"};
    child_runs::Launcher& launcher = child_runs::launcher();
    if (launcher.requests < 0)
        return child_runs::spawn_and_wait(arguments, environment, files[0], files[1]);
    ChildRun run;
    if (!child_runs::texts_send(launcher.requests, arguments) ||
        !child_runs::texts_send(launcher.requests, environment) ||
        !child_runs::texts_send(launcher.requests, files) ||
        !child_runs::read_all(launcher.answers, &run, sizeof run))
        return ChildRun{};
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
