// Main of every benchmark: it runs in a directory of its own (testsupport/run_directory.h), so
// the logs and drawings that the benchmarks write are removed when it ends, and it sets up the
// diagnostics as the program's start does, so that guards can be pushed.
#include <benchmark/benchmark.h>

#include "export/run/exporter.h"
#include "runtime/log.h"
#include "testsupport/run_directory.h"

int main(int argc, char** argv) {
    testsupport::run_directory_enter();
    diag_setup();
    exporter_links_install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
