// A long batch: the program converts 5,000 small models one after another in one run. Each input
// is closed before the next is opened, so a batch should run as fast and hold as much memory at
// its end as at its start. The run goes through the program's own main in a child process of
// the benchmark, which notes the processor time and the resident memory at the start of every
// input (the separator line each input begins with). Reported: the processor time of an input
// over the first hundred inputs and over the last hundred, their ratio, and the resident memory
// after 100 and after 5,000 inputs with its ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/built_models.h"
#include "export/params/catalogue.h"
#include "export/run/exporter.h"

namespace {

using namespace bench_models;

constexpr std::int32_t INPUTS = 5000;
constexpr std::int32_t WINDOW = 100;         // inputs compared at each end
constexpr std::int32_t MODEL_ENTITIES = 40;  // lines and arcs of each input

// What the child notes at the start of an input: its processor time and resident bytes.
struct InputMark {
    double cpu_seconds;
    double resident_bytes;
};
std::vector<InputMark> input_marks;  // filled in the child

double resident_bytes_now() {
    long pages_total = 0, pages_resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0.0;
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Every input's output starts with a line of dashes.
void input_start_note(std::int32_t, const char* line) {
    if (std::strncmp(line, "----------", 10) != 0) return;
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    input_marks.push_back({static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9,
                           resident_bytes_now()});
}

// Runs the program on the inputs the pattern names, in a child process; the marks come back
// through a file.
// Returns the program's status (-1 when the child could not run it).
int batch_run(const std::string& pattern, std::size_t inputs, std::vector<InputMark>& marks) {
    const char* marks_file = "batch.marks";
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The program's console lines go nowhere: a batch prints several for every input.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        setenv("MDDXF_HOME", MDDXF_HOME, 1);
        std::vector<std::string> arguments = {"mddxf", "M=convert", pattern};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        input_marks.reserve(inputs + 1);
        output_route_observer_set(input_start_note);
        const int status = exporter_program_main(static_cast<int>(argv.size() - 1), argv.data());
        std::FILE* out = std::fopen(marks_file, "wb");
        const bool written =
            out != nullptr && std::fwrite(input_marks.data(), sizeof(InputMark), input_marks.size(),
                                          out) == input_marks.size();
        if (out != nullptr && std::fclose(out) != 0) _exit(3);
        _exit(written ? status : 3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    std::FILE* in = std::fopen(marks_file, "rb");
    if (in == nullptr) return -1;
    InputMark mark{};
    while (std::fread(&mark, sizeof mark, 1, in) == 1) marks.push_back(mark);
    std::fclose(in);
    std::remove(marks_file);
    return WEXITSTATUS(status);
}

void BM_LongBatch(benchmark::State& state) {
    const std::string model = "batch.mdl";
    const std::string failure = model_archive_build(model, MODEL_ENTITIES);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    // Inputs of their own names (links to the one archive) in a directory of their own, and one
    // more: the start of input 5,001 marks the end of input 5,000.
    const std::string directory = "inputs";
    mkdir(directory.c_str(), 0755);
    std::vector<std::string> inputs;
    for (std::int32_t k = 0; k <= INPUTS; ++k) {
        const std::string name = directory + "/b" + std::to_string(k) + ".mdl";
        std::remove(name.c_str());
        if (link(model.c_str(), name.c_str()) != 0) {
            state.SkipWithError("the inputs could not be linked to the model");
            return;
        }
        inputs.push_back(name);
    }
    for (auto _ : state) {
        std::vector<InputMark> marks;
        const int status = batch_run(directory + "/*.mdl", inputs.size(), marks);
        if (status != 0 || marks.size() != inputs.size()) {
            state.SkipWithError("the batch did not convert every input");
            break;
        }
        const double first = (marks[WINDOW].cpu_seconds - marks[0].cpu_seconds) / WINDOW;
        const double last =
            (marks[INPUTS].cpu_seconds - marks[INPUTS - WINDOW].cpu_seconds) / WINDOW;
        state.counters["first_ms_per_input"] = first * 1e3;
        state.counters["last_ms_per_input"] = last * 1e3;
        state.counters["last_over_first"] = last / first;
        state.counters["resident_MB_after_100"] = marks[WINDOW].resident_bytes / 1e6;
        state.counters["resident_MB_after_5000"] = marks[INPUTS].resident_bytes / 1e6;
        state.counters["resident_ratio"] =
            marks[INPUTS].resident_bytes / marks[WINDOW].resident_bytes;
        state.SetIterationTime(marks[INPUTS].cpu_seconds - marks[0].cpu_seconds);
    }
    for (const std::string& name : inputs) {
        std::remove(name.c_str());
        std::remove((name.substr(0, name.size() - 4) + ".dxf").c_str());
    }
    std::remove(model.c_str());
    rmdir(directory.c_str());
}

}  // namespace

BENCHMARK(BM_LongBatch)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
