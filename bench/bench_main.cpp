// Main of every benchmark: it runs in a directory of its own (testsupport/run_directory.h), so
// the logs and drawings that the benchmarks write are removed when it ends, and it sets up the
// diagnostics as the program's start does, so that guards can be pushed. A benchmark that
// reports an error (SkipWithError) makes the run end with status 1, so that the bench script
// names it as failed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>

#include "export/run/exporter.h"
#include "runtime/log.h"
#include "startup/startup.h"
#include "testsupport/run_directory.h"

namespace {

// The console reporter that notes whether any run ended with an error.
class ErrorNotingReporter : public benchmark::ConsoleReporter {
public:
    explicit ErrorNotingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};

// The console's options as the library's own flags would give them: colour on a terminal,
// counters as columns when asked for.
benchmark::ConsoleReporter::OutputOptions console_options(int argc, char** argv) {
    int options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : 0;
    for (int at = 1; at < argc; ++at)
        if (std::strcmp(argv[at], "--benchmark_counters_tabular=true") == 0 ||
            std::strcmp(argv[at], "--benchmark_counters_tabular") == 0)
            options |= benchmark::ConsoleReporter::OO_Tabular;
    return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::run_directory_enter();
    diag_setup();
    exporter_links_install();
    library_links_install();
    ErrorNotingReporter reporter(console_options(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
