// A motion program of 100,000 moves run on the batch path (as the pick of a motion item runs it:
// reset, records, source opened, every move drawn through the display pipeline) beside the
// statement reader alone over the same program (fetched and classified). The counter time_per_op
// is the time of one move.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/time_per_op.h"
#include "motion/interp/drivers.h"
#include "motion/reader/program_test_support.h"
#include "motion/reader/reader.h"
#include "services/shared/statement_sources.h"

namespace {

constexpr std::int32_t MOVES = 100000;

const std::vector<std::string>& program() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> made;
        std::mt19937 random(4711);
        std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
        for (std::int32_t k = 0; k < MOVES; ++k) {
            char row[96];
            std::snprintf(row, sizeof row, "GOTO/%.4f,%.4f,%.4f", coordinate(random),
                          coordinate(random), coordinate(random));
            made.emplace_back(row);
        }
        return made;
    }();
    return rows;
}

void program_current() {
    static const bool made = [] {
        setenv("MDDXF_WORDS0", MDDXF_SOURCE_DIR "/data/mwords0", 1);
        motion_reader_test::program_rows_set(program());
        return true;
    }();
    (void)made;
}

void BM_BatchPathMoves(benchmark::State& state) {
    program_current();
    for (auto _ : state) {
        motion_options options{};
        motion_geometry geometry{};
        std::int32_t hit = 0;
        double first[3] = {};
        motion_program_batch_run(&options, &geometry, &hit, first);
        if (hit != 1 || options.at(OPTION_POSITION_KNOWN) != MOVES)
            state.SkipWithError("the program was not run whole");
    }
    time_per_op_set(state, MOVES);
}
BENCHMARK(BM_BatchPathMoves)->Unit(benchmark::kMillisecond);

void BM_ReaderAloneMoves(benchmark::State& state) {
    program_current();
    name_store_layout(MOTION_NAME_STORE_WORDS);
    double sum = 0.0;
    for (auto _ : state) {
        motion_reader_reset();
        reader_interpreter_mode_set(INTERPRETER_MODE_RUN);
        std::int32_t moves = 0;
        for (;;) {
            (void)statement_fetch();
            std::int32_t again = 0;
            (void)statement_classify(&again);
            if (motion_statement_get()->statement_class == STATEMENT_SOURCE_END) break;
            sum += motion_statement_get()->values[0];
            ++moves;
        }
        if (moves != MOVES) state.SkipWithError("the program was not read whole");
    }
    benchmark::DoNotOptimize(sum);
    time_per_op_set(state, MOVES);
}
BENCHMARK(BM_ReaderAloneMoves)->Unit(benchmark::kMillisecond);

}  // namespace
