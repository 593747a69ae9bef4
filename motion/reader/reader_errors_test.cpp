// The reader errors of a run: the entry that fills the list is recorded as the fatal 100 and stops
// the run once, later errors are dropped, fatal numbers stop the run where they are recorded, and
// a silent caller records nothing but still stops on a fatal number.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "motion/reader/reader.h"
#include "services/shared/motion_services.h"

namespace {

struct Entry {
    std::int32_t number, statement;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries() {
    const reader_error_list* list = reader_errors_get();
    std::vector<Entry> recorded;
    for (std::int32_t at = 0; at < list->error_count; ++at)
        recorded.push_back({list->error_numbers[at], list->error_statements[at]});
    return recorded;
}

void record(std::int32_t number, double statement) {
    reader_statement_number_set(statement);
    reader_error(&number);
}

// With a limit of n, the n-th error is recorded as 100 whatever its number and stops the run,
// once; errors past it are dropped, fatal ones too.
TEST(ReaderErrors, TheEntryThatFillsTheListIsFatalAndLaterOnesAreDropped) {
    for (const std::int32_t limit : {1, 3, READER_ERROR_LIMIT}) {
        SCOPED_TRACE(limit);
        reader_caller_set(MOTION_CALLER_BATCH);
        reader_errors_reset(limit);
        (void)reader_fatal_stops_take();
        std::vector<Entry> expected;
        for (std::int32_t n = 1; n < limit; ++n) {
            record(7, 10.0 * n + 0.9);
            expected.push_back({7, 10 * n});
        }
        EXPECT_EQ(reader_fatal_stops_take(), 0);
        record(3, 500.0);
        expected.push_back({READER_ERROR_FATAL, 500});
        EXPECT_EQ(reader_fatal_stops_take(), 1);
        record(4, 501.0);
        record(150, 502.0);
        EXPECT_EQ(entries(), expected);
        EXPECT_EQ(reader_fatal_stops_take(), 0);
    }
}

// A fatal number stops the run where it is recorded; a silent caller records nothing, and stops
// only on a fatal number. (No driver runs the reader silently yet.)
TEST(ReaderErrors, FatalNumbersStopTheRunAndASilentCallerRecordsNothing) {
    struct Case {
        std::int32_t caller, number;
        std::vector<Entry> recorded;
        std::int32_t stops;
    };
    const Case cases[] = {
        {MOTION_CALLER_BATCH, 99, {{99, 12}}, 0},   {MOTION_CALLER_DEVICE, 100, {{100, 12}}, 1},
        {MOTION_CALLER_BATCH, 250, {{250, 12}}, 1}, {MOTION_CALLER_SILENT, 12, {}, 0},
        {MOTION_CALLER_SILENT, 130, {}, 1},
    };
    for (const Case& c : cases) {
        reader_caller_set(c.caller);
        reader_errors_reset(READER_ERROR_LIMIT);
        (void)reader_fatal_stops_take();
        record(c.number, 12.5);
        EXPECT_EQ(entries(), c.recorded) << c.caller << " " << c.number;
        EXPECT_EQ(reader_fatal_stops_take(), c.stops) << c.caller << " " << c.number;
    }
}

// Limits outside 1 to 30 are held to them; statement numbers beyond 32 bits to its range.
TEST(ReaderErrors, LimitsAndStatementNumbersStayInTheirRanges) {
    reader_caller_set(MOTION_CALLER_BATCH);
    reader_errors_reset(0);
    EXPECT_EQ(reader_errors_get()->error_limit, 1);
    reader_errors_reset(31);
    EXPECT_EQ(reader_errors_get()->error_limit, READER_ERROR_CAPACITY);
    record(5, 1.0e12);
    record(5, -1.0e12);
    record(5, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(entries(), (std::vector<Entry>{{5, std::numeric_limits<std::int32_t>::max()},
                                             {5, std::numeric_limits<std::int32_t>::min()},
                                             {5, 0}}));
}

}  // namespace
