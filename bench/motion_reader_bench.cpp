// The motion statement reader beside a bare number conversion: a program of 100,000 statements
// (points of three and six values and circles of eleven) fetched, classified and read item by
// item, and std::from_chars over the same number texts alone. The counter time_per_op is the
// time of one statement.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/time_per_op.h"
#include "motion/reader/program_test_support.h"
#include "motion/reader/reader.h"
#include "services/shared/motion_services.h"

namespace {

constexpr std::int32_t STATEMENTS = 100000;

// Both benchmarks draw on one instance, so the reader and the bare conversion work on identical
// digits. The row boundaries are lost in the flat list of numbers.
struct Program {
    std::vector<std::string> rows;
    std::vector<std::string> numbers;  // every number text of the rows, in order
};

// The program is built on the first call and kept for the process. Both benchmarks call this
// before their timed loop, so the building is not measured.
const Program& program() {
    static const Program made = [] {
        Program p;
        // The fixed seed repeats the same coordinates from run to run, which keeps timings
        // comparable.
        std::mt19937 random(4711);
        std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
        const auto number = [&] {
            char text[32];
            const int length = std::snprintf(text, sizeof text, "%.4f", coordinate(random));
            p.numbers.emplace_back(text, static_cast<std::size_t>(length));
            // Returns a copy, so the row text does not depend on the vector, which may reallocate
            // as it grows.
            return p.numbers.back();
        };
        for (std::int32_t k = 0; k < STATEMENTS; ++k) {
            // The test for eleven values comes first: k = 9 gives a circle although 9 is also
            // divisible by 3. Each ten rows hold one circle, three points of six and six of three,
            // 11 + 18 + 18 = 47 numbers.
            const std::int32_t values = k % 10 == 9 ? 11 : (k % 3 == 0 ? 6 : 3);
            std::string row = values == 11 ? "CIRCLE/" : "GOTO/";
            for (std::int32_t v = 0; v < values; ++v) {
                if (v > 0) row += ',';
                row += number();
            }
            p.rows.push_back(row);
        }
        return p;
    }();
    return made;
}

void BM_ReaderStatements(benchmark::State& state) {
    setenv("MDDXF_WORDS0", MDDXF_SOURCE_DIR "/data/mwords0", 1);
    const Program& p = program();
    motion_reader_test::program_rows_set(p.rows);
    name_store_layout(1000);
    reader_interpreter_mode_set(2);
    double sum = 0.0;
    for (auto _ : state) {
        // The previous iteration ran to the end of the source, so the source, row position,
        // statement number and error count are set back before each pass.
        statement_reader_get()->source_kind = SOURCE_STATEMENTS;
        statement_reader_get()->in_memory_position[0] = 1;
        motion_statement_get()->statement_number = 0.0;
        reader_errors_reset(READER_ERROR_LIMIT);
        std::int32_t statements = 0;
        for (;;) {
            (void)statement_fetch();
            std::int32_t again = 0;
            (void)statement_classify(&again);
            // Tested before counting, so the end marker is not taken for a statement.
            if (motion_statement_get()->statement_class == STATEMENT_SOURCE_END) break;
            sum += motion_statement_get()->values[0];
            ++statements;
        }
        if (statements != STATEMENTS || reader_errors_get()->error_count != 0)
            state.SkipWithError("the program was not read whole");
    }
    benchmark::DoNotOptimize(sum);
    time_per_op_set(state, STATEMENTS);
}
BENCHMARK(BM_ReaderStatements)->Unit(benchmark::kMillisecond);

void BM_FromCharsNumbers(benchmark::State& state) {
    const Program& p = program();
    double sum = 0.0;
    for (auto _ : state) {
        for (const std::string& text : p.numbers) {
            double value = 0.0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            sum += value;
        }
    }
    benchmark::DoNotOptimize(sum);
    // Divided by statements, not numbers: one operation here is 4.7 conversions on average,
    // directly comparable with the reader's time.
    time_per_op_set(state, STATEMENTS);
}
BENCHMARK(BM_FromCharsNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
