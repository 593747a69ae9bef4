// Main of every benchmark: it runs in a directory of its own (testsupport/run_directory.h), so
// the logs and drawings that the benchmarks write are removed when it ends.
#include <benchmark/benchmark.h>

#include "testsupport/run_directory.h"

int main(int argc, char** argv) {
    testsupport::run_directory_enter();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
