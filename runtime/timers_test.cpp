// Timers and clocks: the timer table, the errors of misused timers, sample arithmetic, process
// times and the calendar routines.
#include "runtime/timers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// Runs the body and answers the code it raised, 0 when it raised nothing.
template <typename Body>
std::int32_t raised_code(Body&& body) {
    // A true answer of guard_jump is taken to mean that the body ran to its end. The error code is
    // asked for only otherwise, as it could still be that of an earlier error.
    if (guard_jump(body)) return 0;
    return last_error_code();
}

// Takes the month as people write it and stores it counted from 0. Nothing is checked, so the
// tests can build impossible dates too: month 13 is stored as 12 and day 0 stays 0.
date_record make_date(int year, int month_1_to_12, int day, int hour = 0, int minute = 0,
                      int second = 0) {
    return date_record{
        static_cast<std::int16_t>(year),   static_cast<std::uint8_t>(month_1_to_12 - 1),
        static_cast<std::uint8_t>(day),    static_cast<std::uint8_t>(hour),
        static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second)};
}

// Used for failure messages. date_text leaves the text empty for an invalid date, so the fields
// are spelled out here to show which date it was.
std::string date_string(const date_record& date) {
    char text[DATE_TEXT_SIZE];
    if (date_text(&date, 1, text) != 0)
        return "invalid " + std::to_string(date.year) + "/" + std::to_string(date.month + 1) + "/" +
               std::to_string(date.day);
    return text;
}

// Registers the heap's messages before each test. The timer table is static and is not reset
// between tests, so timers left by one test are still there in the next.
class TimerTable : public testing::Test {
protected:
    void SetUp() override { mem_messages_register(); }
};

}  // namespace

// Expects an empty table, so it has to be the first test in the process that creates a timer.
TEST_F(TimerTable, SlotsGrowByTenAndFreedSlotsAreReused) {
    EXPECT_EQ(timer_new(0), 0);
    EXPECT_EQ(timer_slot_count(), 10);
    for (int id = 1; id < 10; ++id) EXPECT_EQ(timer_new(0), id);
    EXPECT_EQ(timer_slot_count(), 10);
    EXPECT_EQ(timer_new(1), 10);  // the eleventh
    EXPECT_EQ(timer_slot_count(), 20);
    // Slots 11 to 19 are free as well at this point; getting 3 back shows that the lowest free
    // slot wins.
    timer_free(3);
    EXPECT_EQ(timer_new(0), 3);
    // Slot 3 was asked for without a start and slot 10 with one, so the two answers also show that
    // a reused slot takes its state from the new request.
    EXPECT_EQ(timer_is_running(3), 0);
    EXPECT_EQ(timer_is_running(10), 1);
}

// One timer in each state, so that every call meets the state it must refuse.
TEST_F(TimerTable, MisusedTimersRaiseTheirCodes) {
    const std::int32_t running = timer_new(1);
    const std::int32_t stopped = timer_new(0);
    const std::int32_t freed = timer_new(0);
    timer_free(freed);
    timer_reading reading;
    struct misuse_case {
        const char* what;
        std::function<void()> body;
        std::int32_t code;
    };
    // The order matters: the last case frees the stopped timer, which the earlier cases still
    // need. That case expects 0, because reading with the free kind is allowed on a stopped timer.
    const misuse_case cases[] = {
        {"start a running timer", [&] { timer_start(running); }, TIMER_ALREADY_RUNNING},
        {"stop a stopped timer", [&] { timer_stop(stopped); }, TIMER_NOT_RUNNING},
        {"read-and-stop a stopped timer", [&] { timer_read(stopped, TIMER_READ_STOP, &reading); },
         TIMER_NOT_RUNNING},
        {"use a freed timer", [&] { timer_start(freed); }, TIMER_BAD_ID},
        {"id beyond the table", [&] { timer_is_running(timer_slot_count()); }, TIMER_BAD_ID},
        {"negative id", [&] { timer_reset(-1); }, TIMER_BAD_ID},
        {"free a free timer", [&] { timer_free(freed); }, TIMER_BAD_ID},
        {"read-and-free a stopped timer", [&] { timer_read(stopped, TIMER_READ_FREE, &reading); },
         0},
    };
    for (const misuse_case& c : cases) EXPECT_EQ(raised_code(c.body), c.code) << c.what;
    // Shows that the last case of the table really gave the slot back: the same id is now refused.
    EXPECT_EQ(raised_code([&] { timer_is_running(stopped); }), TIMER_BAD_ID);  // freed above
}

TEST_F(TimerTable, ReadKindsStopFreeOrPeek) {
    const std::int32_t id = timer_new(1);
    // Starts at -1 so that a field timer_read failed to write would fail the checks below.
    timer_reading reading{-1, -1, -1};
    timer_read(id, 0, &reading);  // a peek: the timer keeps running
    EXPECT_EQ(timer_is_running(id), 1);
    EXPECT_GE(reading.cpu, 0.0);
    EXPECT_EQ(reading.unused, 0.0);
    EXPECT_GE(reading.wall, 0.0);

    // Stopping by a read must leave a timer that can be started again; had it still been running,
    // timer_start would raise.
    timer_read(id, TIMER_READ_STOP, &reading);
    EXPECT_EQ(timer_is_running(id), 0);
    timer_start(id);
    timer_read(id, TIMER_READ_FREE, &reading);
    // The slot was freed by the read before, so reading it again must be refused rather than
    // answer an old total.
    EXPECT_EQ(raised_code([&] { timer_read(id, TIMER_READ_FREE, &reading); }), TIMER_BAD_ID);
}

TEST_F(TimerTable, StoppedTimerKeepsItsTotalAndResetClearsIt) {
    const std::int32_t id = timer_new(1);
    // volatile obliges the compiler to carry out each addition; otherwise it could drop the loop
    // and leave no CPU time to measure.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i) sink = sink + i * 0.5;  // some CPU time
    timer_stop(id);
    timer_reading first, second;
    timer_read(id, 0, &first);
    timer_read(id, 0, &second);
    EXPECT_EQ(first.cpu, second.cpu);  // exact: a stopped timer answers its stored total
    EXPECT_EQ(first.wall, second.wall);
    // CPU times are cut to whole milliseconds, so the loop above has to be long enough to show up
    // at all.
    EXPECT_GT(first.cpu, 0.0);
    // The timer is stopped, so the reset leaves it stopped and the next read must give exactly
    // zero with no new interval in it.
    timer_reset(id);
    timer_read(id, 0, &first);
    EXPECT_EQ(first.cpu, 0.0);
    EXPECT_EQ(first.wall, 0.0);
}

// Checks the borrow and the carry with values that cross the full second by a few microseconds.
TEST(TimerSample, SubtractAndAddCarryMicroseconds) {
    timer_sample end{101, 5, 2.5, 1.0};
    const timer_sample start{100, 999999, 1.5, 0.25};
    // 5 - 999999 is -999994, so one second is borrowed: 101 - 100 - 1 = 0 seconds and 6
    // microseconds. The CPU times are plain differences.
    timer_sample_sub(&end, &start);
    EXPECT_EQ(end.seconds, 0);
    EXPECT_EQ(end.microseconds, 6);
    EXPECT_DOUBLE_EQ(end.user, 1.0);
    EXPECT_DOUBLE_EQ(end.kernel, 0.75);

    timer_sample sum{3, 999998, 0, 0};
    const timer_sample more{1, 5, 0.5, 0.5};
    // 999998 + 5 is 1000003, so the seconds become 3 + 1 + 1 = 5 and 3 microseconds remain.
    timer_sample_add(&sum, &more);
    EXPECT_EQ(sum.seconds, 5);
    EXPECT_EQ(sum.microseconds, 3);
    timer_sample_clear(&sum);
    EXPECT_EQ(sum.seconds, 0);
    EXPECT_EQ(sum.user, 0.0);
}

TEST(ProcessTimes, WholeDaysOfCpuTimeCount) {
    // Regression: CPU time was read as a time of day, so 2 days and 5.25 s gave 5.25 s.
    EXPECT_DOUBLE_EQ(filetime_seconds(2 * 86400 + 5, 250000), 172805.25);
    EXPECT_DOUBLE_EQ(filetime_seconds(0, 999999), 0.999);  // milliseconds are kept
    // Negative start values show that both results were written, since a CPU time cannot be below
    // 0.
    double user = -1, kernel = -1;
    process_times(&user, &kernel);
    EXPECT_GE(user, 0.0);
    EXPECT_GE(kernel, 0.0);
    EXPECT_GE(cpu_seconds(), cpu_user_seconds());
}

TEST(Calendar, ValidDates) {
    struct valid_case {
        date_record date;
        std::int32_t valid;
    };
    // Covers both sides of the century rule (2000 and 1900), and one step beyond the limit for
    // month, day, hour, minute and second.
    const valid_case cases[] = {
        {make_date(2000, 2, 29), 1},       {make_date(1900, 2, 29), 0},
        {make_date(2024, 2, 29), 1},       {make_date(2023, 2, 29), 0},
        {make_date(2023, 4, 31), 0},       {make_date(2023, 12, 31, 23, 59, 59), 1},
        {make_date(2023, 1, 0), 0},        {make_date(0, 1, 1), 0},
        {make_date(2023, 13, 1), 0},       {make_date(2023, 1, 1, 24), 0},
        {make_date(2023, 1, 1, 0, 60), 0}, {make_date(2023, 1, 1, 0, 0, 60), 0},
    };
    for (const valid_case& c : cases)
        EXPECT_EQ(date_valid(&c.date), c.valid) << date_string(c.date);
}

// Each row is checked in both directions, so the two conversions must agree with each other as
// well as with the expected number.
TEST(Calendar, SecondsSince1970BothWays) {
    struct seconds_case {
        date_record date;
        std::uint32_t seconds;
    };
    // 1 March 1972 is 730 days plus 31 and 29, the first day after a leap day. The row of 2038
    // needs the 32nd bit and would fail with signed seconds. The last row is the second before the
    // leap year of the cycle begins.
    const seconds_case cases[] = {
        {make_date(1970, 1, 1), 0},
        {make_date(1972, 3, 1), 790u * 86400},
        {make_date(2000, 2, 29), 951782400},
        {make_date(2038, 1, 19, 3, 14, 8), 2147483648u},
        {make_date(2099, 12, 31, 23, 59, 59), 4102444799u},
        {make_date(1971, 12, 31, 23, 59, 59), 63071999},
    };
    for (const seconds_case& c : cases) {
        EXPECT_EQ(date_to_seconds(&c.date), c.seconds) << date_string(c.date);
        date_record back{};
        seconds_to_date(c.seconds, &back);
        EXPECT_EQ(date_compare(&back, &c.date), 0) << date_string(back);
    }
    const date_record invalid = make_date(2023, 2, 30);
    // An invalid date gives the same 0 as the first row, so the number alone does not tell them
    // apart.
    EXPECT_EQ(date_to_seconds(&invalid), 0u);
    // Years before 1970 count their leap days too (1901: 17 leap days up to 1970).
    const date_record early = make_date(1902, 1, 1);
    // The unsigned result has wrapped; the cast to signed brings back the negative count, which is
    // just within the 32-bit range for 1902.
    EXPECT_EQ(static_cast<std::int32_t>(date_to_seconds(&early)), -(68 * 365 + 17) * 86400);
}

TEST(Calendar, CompareByFieldsInOrder) {
    const date_record base = make_date(2020, 6, 15, 12, 30, 30);
    struct compare_case {
        date_record other;
        std::int32_t expected;  // base against other
    };
    // In several rows a lower field points the other way, as in 31 December 2019 against 15 June
    // 2020, so a comparison that did not stop at the first difference would fail.
    const compare_case cases[] = {
        {make_date(2020, 6, 15, 12, 30, 30), 0},
        {make_date(2019, 12, 31, 23, 59, 59), 1},
        {make_date(2020, 7, 1), -1},
        {make_date(2020, 6, 14, 23), 1},
        {make_date(2020, 6, 15, 13), -1},
        {make_date(2020, 6, 15, 12, 31), -1},
        {make_date(2020, 6, 15, 12, 30, 29), 1},
    };
    for (const compare_case& c : cases) {
        EXPECT_EQ(date_compare(&base, &c.other), c.expected) << date_string(c.other);
        // Swapping the arguments must flip the sign, and equal dates must give 0 both ways.
        EXPECT_EQ(date_compare(&c.other, &base), -c.expected) << date_string(c.other);
    }
}

// Checks the new date and the returned century number separately, since the number comes from the
// starting year alone.
TEST(Calendar, AddSecondsAcrossMonthsYearsAndCenturies) {
    struct add_case {
        date_record date;
        std::int32_t seconds;
        date_record expected;
        std::int32_t result;
    };
    // The result column follows the starting year moved into 1970 to 2369: 1900 becomes 2300 and
    // gives -3, 1799 becomes 2199 and gives -2, 1600 becomes 2000 and gives 0. A start in 2069
    // gives 0 even though the sum ends in 2109.
    const add_case cases[] = {
        {make_date(2024, 1, 31), 86400, make_date(2024, 2, 1), 0},
        {make_date(2024, 2, 28), 86400, make_date(2024, 2, 29), 0},
        {make_date(1999, 12, 31, 23, 59, 59), 1, make_date(2000, 1, 1), 0},
        {make_date(2024, 3, 10), -10 * 86400, make_date(2024, 2, 29), 0},
        {make_date(1970, 1, 1), 2147483647, make_date(2038, 1, 19, 3, 14, 7), 0},
        {make_date(2050, 1, 1), -2147483647 - 1, make_date(1981, 12, 13, 20, 45, 52), 0},
        {make_date(2100, 2, 28, 12), 86400, make_date(2100, 3, 1, 12), -1},
        {make_date(2200, 3, 1), -86400, make_date(2200, 2, 28), -2},
        {make_date(2300, 1, 1), 365 * 86400, make_date(2301, 1, 1), -3},
        {make_date(1900, 2, 28), 86400, make_date(1900, 3, 1), -3},
        {make_date(1600, 2, 28), 86400, make_date(1600, 2, 29), 0},
        {make_date(2400, 2, 28), 86400, make_date(2400, 2, 29), 0},
        {make_date(1969, 12, 31, 23, 59), 60, make_date(1970, 1, 1), -3},
        {make_date(2024, 5, 5, 5, 5, 5), 0, make_date(2024, 5, 5, 5, 5, 5), 0},
        // Intervals that carry a date past 1 March of a century year without 29 February were
        // one day short (2069-06-01 plus 40 years gave 2109-05-31); found by an independent
        // Gregorian check of the sums.
        {make_date(2069, 6, 1), 14609 * 86400, make_date(2109, 6, 1), 0},
        {make_date(2099, 12, 31), 366 * 86400, make_date(2101, 1, 1), -1},
        {make_date(2100, 2, 28), 2 * 86400, make_date(2100, 3, 2), -1},
        {make_date(2195, 6, 1), 10 * 365 * 86400, make_date(2205, 5, 30), -2},
        {make_date(2290, 1, 1), 20 * 365 * 86400, make_date(2309, 12, 28), -3},
        {make_date(2399, 3, 1), 366 * 86400, make_date(2400, 3, 1), 0},
        {make_date(2101, 3, 1), -366 * 86400, make_date(2100, 2, 28), -1},
        {make_date(1901, 3, 1), -366 * 86400, make_date(1900, 2, 28), -3},
        {make_date(1799, 1, 1), 2 * 365 * 86400, make_date(1801, 1, 1), -2},
        {make_date(1600, 3, 1), -86400, make_date(1600, 2, 29), 0},
    };
    for (const add_case& c : cases) {
        // A copy, because date_add_seconds writes its result over the date and the failure message
        // still needs the original.
        date_record date = c.date;
        EXPECT_EQ(date_add_seconds(&date, c.seconds), c.result) << date_string(c.date);
        EXPECT_EQ(date_compare(&date, &c.expected), 0)
            << date_string(c.date) << " + " << c.seconds << " gave " << date_string(date);
    }
}

// Writes one moment in both styles and reads each back, so the numeric form and the month-name
// form of date_parse are both used.
TEST(Calendar, TextAndParseRoundTrip) {
    const date_record date = make_date(2024, 3, 1, 12, 30, 5);
    char text[DATE_TEXT_SIZE];
    ASSERT_EQ(date_text(&date, 1, text), 0);
    EXPECT_STREQ(text, "2024/03/01 12:30:05");
    date_record back{};
    EXPECT_EQ(date_parse(text, &back), 0);
    EXPECT_EQ(date_compare(&back, &date), 0);

    ASSERT_EQ(date_text(&date, 0, text), 0);
    EXPECT_STREQ(text, "01-MAR-2024 12:30:05");
    EXPECT_EQ(date_parse(text, &back), 0);
    EXPECT_EQ(date_compare(&back, &date), 0);

    const date_record invalid = make_date(2024, 2, 30);
    // 30 February does not exist in any year, so no text may be made of it.
    EXPECT_EQ(date_text(&invalid, 1, text), 1);
}

TEST(Calendar, ParseForms) {
    struct parse_case {
        const char* text;
        std::int32_t result;
        date_record expected;
    };
    // Result 2 stands for a text that fits no form, 1 for one that was read but names no real
    // date. The two-digit years 49 and 50 mark the border between 2049 and 1950, and 1.2.3 shows
    // that the year comes first with dots too.
    const parse_case cases[] = {
        {"2024/3/1", 0, make_date(2024, 3, 1)},
        {"2024/03/01 07:08", 0, make_date(2024, 3, 1, 7, 8)},
        {"49/1/2", 0, make_date(2049, 1, 2)},
        {"50/1/2", 0, make_date(1950, 1, 2)},
        {"99/12/31 23:59:59", 0, make_date(1999, 12, 31, 23, 59, 59)},
        {"1-jan-2000", 0, make_date(2000, 1, 1)},
        {"15-Feb-24 10:20", 0, make_date(2024, 2, 15, 10, 20)},
        {"2024-03-01", 0, make_date(2024, 3, 1)},
        {"2024-03-01 10", 0, make_date(2024, 3, 1, 10)},
        {"2003.2.1 4:05:06", 0, make_date(2003, 2, 1, 4, 5, 6)},
        {"1.2.3", 0, make_date(2001, 2, 3)},
        {"2024 3 1 10 20 30", 0, make_date(2024, 3, 1, 10, 20, 30)},
        {"2023/02/29", 1, {}},          // well formed, no such day
        {"2024/03/01 10", 2, {}},       // four fields of the first form
        {"2024/03/01 garbage", 2, {}},  // three fields but too long a text
        {"01-XYZ-2024", 2, {}},         // no such month
        {"01-MAR", 2, {}},              // two fields of the month form
        {"hello", 2, {}},
        {"", 2, {}},
        {"2024-03-01 10:20:30 and more", 2, {}},  // too long for the further forms
        {"2024/999/1 1:2", 1, {}},  // a field that does not fit is invalid, not wrapped
    };
    for (const parse_case& c : cases) {
        date_record date{};
        EXPECT_EQ(date_parse(c.text, &date), c.result) << c.text;
        // The expected date counts only for a successful parse; the rows with 1 or 2 leave theirs
        // empty.
        if (c.result == 0) {
            EXPECT_EQ(date_compare(&date, &c.expected), 0)
                << c.text << " gave " << date_string(date);
        }
    }
}

// The present time has no fixed expected value, so the test checks limits only and needs a machine
// whose clock is set to 2024 or later.
TEST(Calendar, CurrentTimeAndLocalOffset) {
    date_record universal{}, local{};
    universal_time_fields(&universal);
    local_clock_fields(&local);
    EXPECT_EQ(date_valid(&universal), 1);
    EXPECT_EQ(date_valid(&local), 1);
    EXPECT_GE(universal.year, 2024);
    const std::int32_t offset = local_offset_minutes();
    // Local times in use lie between 12 hours behind and 14 hours ahead of universal time. A wrong
    // sign conversion of a western offset would give a huge positive number and fail here.
    EXPECT_LE(offset, 14 * 60);
    EXPECT_GE(offset, -12 * 60);
    const std::int64_t now = time_now();
    EXPECT_GT(now, 1700000000);
}

// Must contain the first call of clock_init in the process: a call made earlier would turn the one
// below into a no-op, and the flag would still be 1 when 0 is expected.
TEST(Clock, InitSetsWordsOnceAndFlagFollows) {
    // Set beforehand so that the later 0 proves that clock_init cleared the flag, not merely that
    // it started at 0.
    clock_flag_set(1);
    clock_init();
    std::int32_t words[3];
    clock_words_get(words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 512);
    EXPECT_EQ(words[2], 20);
    EXPECT_EQ(clock_flag_get(), 0);
    // The second clock_init must return early; if it ran in full, the flag would be back at 0.
    clock_flag_set(1);
    clock_init();  // only once
    EXPECT_EQ(clock_flag_get(), 1);

    // 5 + 7 - 2 = 10, with both helpers changing the variable through its address.
    std::int32_t value = 5;
    int_add_to(&value, 7);
    int_sub_from(&value, 2);
    EXPECT_EQ(value, 10);
}
