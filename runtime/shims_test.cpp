// System shims: division, day numbers, user and host, directory listings and removal, pipes and
// the class table.
#include "runtime/shims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>

#include "runtime/report.h"
#include "testsupport/files.h"

namespace {

// The remainder takes the sign of the dividend, so quotient * b + remainder gives a again: -3 * 2
// - 1 = -7.
TEST(IntDivmod, TruncatesTowardZero) {
    struct {
        std::int32_t a, b, quotient, remainder;
    } const cases[] = {
        {-7, 2, -3, -1},
        {7, -2, -3, 1},
        {7, 2, 3, 1},
        {-7, -2, 3, -1},
        {0, 5, 0, 0},
        {INT_MIN, -1, INT_MIN, 0},  // the one quotient that does not fit wraps instead of trapping
        {INT_MIN, 2, INT_MIN / 2, 0},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a result that int_divmod failed to write would show up.
        std::int32_t quotient = 99, remainder = 99;
        int_divmod(&c.a, &c.b, &quotient, &remainder);
        EXPECT_EQ(quotient, c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(remainder, c.remainder) << c.a << " / " << c.b;
    }
}

TEST(IntDivmod, DivisionByZeroIsReportedNotFatal) {
    const std::int32_t a = 5, zero = 0;
    std::int32_t quotient = 0, remainder = 0;
    // guard_jump gives false when the error report unwinds out of the lambda, which shows that the
    // call did not return normally.
    const bool finished = guard_jump([&] { int_divmod(&a, &zero, &quotient, &remainder); });
    EXPECT_FALSE(finished);
    EXPECT_EQ(last_error_code(), GENERIC_ERROR_CODE);
}

// The dates straddle the formula's leap-day correction. 29 February 1996 is day 59 of its year: 59
// + 24 + 35040 - 25564 - 1 = 9558. One year after 9499 comes 9865, a step of 366.
TEST(DayNumber, FixedDates) {
    struct {
        std::int32_t years_since_1900, day_of_year, day;
    } const cases[] = {
        {69, 362, 0},       // Monday 29 December 1969
        {70, 0, 3},         // 1 January 1970
        {68, 0, -728},      // 1 January 1968
        {96, 0, 9499},      // 1 January 1996
        {96, 59, 9558},     // 29 February 1996
        {97, 0, 9865},      // a leap year later
        {100, 0, 10960},    // 1 January 2000
        {199, 364, 47484},  // 31 December 2099
    };
    for (const auto& c : cases)
        EXPECT_EQ(day_number_of(c.years_since_1900, c.day_of_year), c.day)
            << c.years_since_1900 << "/" << c.day_of_year;
}

TEST(DayNumber, AgreesWithTheCalendarFrom1901To2099) {
    for (int year = 1901; year <= 2099; ++year) {
        std::tm first{};
        first.tm_year = year - 1900;
        first.tm_mday = 1;
        // timegm reads the date as UTC, and midnight on 1 January is a whole multiple of 86400
        // seconds. The division is therefore exact for the negative times before 1970 too.
        const std::int64_t first_day = static_cast<std::int64_t>(timegm(&first)) / 86400;
        const bool leap = year % 4 == 0;  // 2000 is one, 1900 and 2100 lie outside
        // ASSERT stops at the first wrong day; an error in the formula would otherwise print up to
        // some 72,000 failures. The 3 added to the expected value is the day number of 1 January
        // 1970.
        for (int day_of_year = 0; day_of_year < (leap ? 366 : 365); ++day_of_year)
            ASSERT_EQ(day_number_of(year - 1900, day_of_year), first_day + day_of_year + 3)
                << year << " day " << day_of_year;
    }
}

TEST(DayNumber, TimeOfDayInTenthsOfAMinute) {
    // 13 * 600 + 45 * 10 = 7800 + 450 = 8250. The last minute of a day gives 13800 + 590 = 14390,
    // the upper bound used in the next test.
    EXPECT_EQ(time_of_day_of(13, 45), 8250);
    EXPECT_EQ(time_of_day_of(0, 0), 0);
    EXPECT_EQ(time_of_day_of(23, 59), 14390);
}

TEST(DayNumber, TodayIsNearTheClock) {
    std::int32_t today[2] = {};
    const std::int64_t utc_day = static_cast<std::int64_t>(std::time(nullptr)) / 86400 + 3;
    day_number_today(today);
    EXPECT_GE(today[0], utc_day - 1);  // local time is at most a day off the UTC day
    EXPECT_LE(today[0], utc_day + 1);
    EXPECT_GE(today[1], 0);
    EXPECT_LE(today[1], 14390);
    // Seconds are dropped, so the time moves in whole minutes, that is in steps of 10.
    EXPECT_EQ(today[1] % 10, 0);
    std::int32_t day = 0, time = 0, status = 99;
    day_and_time_today(&day, &time, &status);
    EXPECT_EQ(status, 0);
    // The clock is read a second time here, and midnight may have passed in between, so the day
    // may be later but not earlier.
    EXPECT_GE(day, today[0]);
}

TEST(UserName, BufferCacheAndCopyAgree) {
    // Exactly the size user_name demands: 63 characters and the terminator.
    char buffer[64];
    char* into = user_name(buffer);
    const char* cache = user_name(nullptr);
    // A machine without a login name is a valid place to run this test. All three ways of asking
    // must then agree that there is none, and the comparisons below are skipped.
    if (cache == nullptr) {
        EXPECT_EQ(into, nullptr);
        EXPECT_STREQ(user_name_cached(), "unknown");
        return;
    }
    EXPECT_EQ(into, buffer);
    EXPECT_STREQ(buffer, cache);
    EXPECT_LE(std::strlen(cache), 63u);
    EXPECT_STREQ(user_name_cached(), cache);
}

TEST(ProgramText, KeepsAtMost128Characters) {
    // 200 characters exceed the limit of 128, so the stored text must be the beginning of this
    // one.
    const std::string long_text(200, 'p');
    program_text_set(long_text.c_str());
    EXPECT_EQ(std::string(program_text_get()), long_text.substr(0, 128));
    // A shorter text after a long one shows that nothing of the old text remains behind the new
    // one.
    program_text_set("mddxf D=run.par");
    EXPECT_STREQ(program_text_get(), "mddxf D=run.par");
}

TEST(HostInfo, FixedTextsAndCutFields) {
    host_record record;
    // The record starts full of 'x' without any terminator, so a field that host_info left alone
    // would fail the checks below.
    std::memset(&record, 'x', sizeof record);
    host_info(&record);
    EXPECT_STREQ(record.system_name, "LinuxGNU64");
    // The three possible machine texts all have ten characters, so this holds whatever processor
    // the test is built for.
    EXPECT_EQ(std::strlen(record.machine), 10u);
    EXPECT_STREQ(record.version, "1");
    EXPECT_GT(std::strlen(record.node_name), 0u);
    EXPECT_LE(std::strlen(record.node_name), 13u);
    int major = -1, minor = -1;
    EXPECT_EQ(std::sscanf(record.release, "%d.%d", &major, &minor), 2) << record.release;
    EXPECT_GE(major, 2);
}

TEST(SystemFigures, PageSizeDividesTheGranularity) {
    const std::int32_t page = system_page_size();
    // ASSERT rather than EXPECT, because the remainder below must not be taken with a page size of
    // 0.
    ASSERT_GT(page, 0);
    EXPECT_EQ(system_allocation_granularity() % page, 0);
}

using testsupport::TempDir;
using testsupport::write_file;

TEST(DirListing, ListsEveryEntryButDotsThenEnds) {
    const TempDir temp("shims.");
    const std::string& dir = temp.path();
    write_file(dir + "/b.dat", "b");
    write_file(dir + "/a.txt", "a");
    // A subdirectory is an entry like the files and must be listed by its name alone.
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    dir_listing* listing = dir_open(dir.c_str());
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->spare, 0);
    // A set compares the names without regard to their order, which this test leaves open.
    std::set<std::string> names;
    while (const char* name = dir_read(listing)) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.dat", "sub"}));
    EXPECT_EQ(dir_read(listing), nullptr);  // still at the end
    EXPECT_EQ(dir_close(listing), 0);
}

TEST(DirListing, EmptyDirectoryGivesNoEntry) {
    const TempDir temp("shims.");
    const std::string& dir = temp.path();
    dir_listing* listing = dir_open(dir.c_str());
    ASSERT_NE(listing, nullptr);
    // Even an empty directory holds "." and "..", so the first call has to skip both before it
    // reports the end.
    EXPECT_EQ(dir_read(listing), nullptr);
    EXPECT_EQ(dir_close(listing), 0);
    EXPECT_EQ(dir_close(nullptr), 1);
    EXPECT_EQ(dir_read(nullptr), nullptr);
}

// Each row is refused at a different step. The 300 characters fail when the pattern is built,
// before the file system is asked; the missing name fails at the attribute query; the plain file
// has attributes but is no directory.
TEST(DirListing, RefusesWhatIsNoDirectory) {
    const TempDir temp("shims.");
    const std::string& dir = temp.path();
    write_file(dir + "/plain", "x");
    struct {
        std::string path;
        int error;
    } const cases[] = {
        {dir + "/plain", ENOTDIR},
        {dir + "/missing", ENOENT},
        {std::string(300, 'd'), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        // Clearing errno keeps the number left by the previous row from passing for this one's.
        errno = 0;
        EXPECT_EQ(dir_open(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
}

// "/plain/below" runs through a plain file, which the kernel reports as ENOTDIR, not ENOENT. The
// row for the empty directory expects errno still 0, so success must not touch it.
TEST(RemoveDirectory, ErrorNumbersOfTheSystem) {
    const TempDir temp("shims.");
    const std::string& dir = temp.path();
    ASSERT_EQ(mkdir((dir + "/full").c_str(), 0700), 0);
    write_file(dir + "/full/f", "x");
    ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0700), 0);
    write_file(dir + "/plain", "x");
    struct {
        std::string path;
        std::int32_t result;
        int error;
    } const cases[] = {
        {dir + "/full", -1, DIR_ERROR_NOT_EMPTY},  // 41
        {dir + "/missing", -1, DIR_ERROR_NO_SUCH_PATH},
        {dir + "/plain", -1, DIR_ERROR_NOT_A_DIRECTORY},
        {dir + "/plain/below", -1, DIR_ERROR_NOT_A_DIRECTORY},
        {dir + "/empty", 0, 0},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(remove_directory(c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    struct stat st {};
    // A result of 0 alone does not prove the removal, so the directory is looked up again.
    EXPECT_NE(stat((dir + "/empty").c_str(), &st), 0);
    EXPECT_EQ(remove_directory(nullptr), -1);
    EXPECT_EQ(errno, DIR_ERROR_INVALID);
    // errno already holds 22 from the null path, so it is cleared to show that call_refused sets
    // it itself.
    errno = 0;
    EXPECT_EQ(call_refused(), -1);
    EXPECT_EQ(errno, DIR_ERROR_INVALID);
}

TEST(OpenBinary, BytesGoThroughUnchanged) {
    const TempDir temp("shims.");
    const std::string path = temp.file("bytes");
    const unsigned char bytes[] = {0x0D, 0x0A, 0x1A, 0x00, 0xFF};
    int fd = open_binary(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    close(fd);
    fd = open_binary(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    // The buffer is larger than the five bytes written, so bytes added by some translation would
    // raise the count that read returns.
    unsigned char back[8] = {};
    EXPECT_EQ(read(fd, back, sizeof back), static_cast<ssize_t>(sizeof bytes));
    close(fd);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
}

TEST(PipeOpen, ArgumentsReachTheChildAsTheyStand) {
    // Shell characters in an argument stay plain text: no shell ever sees them.
    const char* const argv[] = {"printf", "%s", "a b; echo injected $(id) `id` > x", nullptr};
    FILE* pipe = pipe_open(argv, "r");
    ASSERT_NE(pipe, nullptr);
    char out[128] = {};
    // fread asks for more than the child prints and so reads up to the end of its output. The
    // string is then built from the count, not from a terminator.
    const std::size_t got = std::fread(out, 1, sizeof out - 1, pipe);
    EXPECT_EQ(std::string(out, got), "a b; echo injected $(id) `id` > x");
    EXPECT_EQ(pipe_close(pipe), 0);
}

TEST(PipeOpen, WritingExitStatusAndFailures) {
    const TempDir temp("shims.");
    const std::string path = temp.file("teed");
    // The argument vector points into this string, so it must live until pipe_open has started the
    // child.
    const std::string output = "of=" + path;
    // Without an "if=" argument dd copies its standard input, which is the pipe; "status=none"
    // silences its closing statistics.
    const char* const copy[] = {"dd", output.c_str(), "status=none", nullptr};
    FILE* pipe = pipe_open(copy, "w");
    ASSERT_NE(pipe, nullptr);
    std::fputs("written through", pipe);
    // pipe_close flushes the stream and waits for the child, so the file is complete before it is
    // read back.
    EXPECT_EQ(pipe_close(pipe), 0);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "written through");

    // The program "false" does nothing but exit with 1, which must come back through pipe_close.
    const char* const failing[] = {"false", nullptr};
    pipe = pipe_open(failing, "r");
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe_close(pipe), 1);

    // A program that cannot be started is reported by pipe_open itself, not later as an exit
    // status.
    const char* const missing[] = {"no-such-program-anywhere", nullptr};
    EXPECT_EQ(pipe_open(missing, "r"), nullptr);
    EXPECT_EQ(pipe_open(failing, "x"), nullptr);
    EXPECT_EQ(pipe_close(stdin), -1);  // not a pipe of ours
}

// The first three checks need the C locale's table and must come before name_class_table_init.
// That switch holds for the whole process and is not undone here, so tests running later in the
// same process see the name classes.
TEST(CharClasses, NameClassTableMakesNameCharactersLetters) {
    EXPECT_TRUE(char_class_test('5', CHAR_CLASS_DIGIT));
    EXPECT_FALSE(char_class_test('5', CHAR_CLASS_ALPHA));
    EXPECT_TRUE(char_class_test(' ', CHAR_CLASS_SPACE));
    name_class_table_init();
    const std::uint16_t* table = char_class_table();
    for (const char c : {'a', 'Z', '5', ' ', '\t', '\n'})
        EXPECT_EQ(table[static_cast<unsigned char>(c)], 0x103) << c;
    for (const int c : {int{'.'}, int{'_'}, 0, 0x7F, 0xE9}) EXPECT_EQ(table[c], 0) << c;
    EXPECT_TRUE(char_class_test('5', CHAR_CLASS_ALPHA | CHAR_CLASS_UPPER));
    // 0x103 has no digit bit (0x004) and no space bit (0x008). Code that uses the name table has
    // to ask for letters, not digits or spaces.
    EXPECT_FALSE(char_class_test('5', CHAR_CLASS_DIGIT));
    EXPECT_FALSE(char_class_test(' ', CHAR_CLASS_SPACE));
    EXPECT_FALSE(char_class_test(300, CHAR_CLASS_ALPHA));
}

}  // namespace
