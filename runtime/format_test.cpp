// The formatting language: padding (reversed), groups, columns, limits, appending, every
// conversion letter, the number text with its rounding one place beyond the last digit, and the
// date and time texts of day numbers checked against the calendar over two centuries.
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "runtime/shims.h"

namespace {

// Value-initialising the result gives it length 0 and zeroed characters before the text goes in.
counted_string counted(const std::string& text) {
    counted_string result{};
    counted_set(result, text);
    return result;
}

// Each call formats into its own zeroed output, so no case sees text from another, and the result
// is copied out because the view points into the local. Nothing checks an argument's type against
// its letter: an int passed to "%F" would be read as a double.
template <typename... Values>
std::string formatted(const std::string& format, const Values*... values) {
    counted_string out{};
    const counted_string pattern = counted(format);
    format_printf(&out, &pattern, values...);
    return std::string(counted_view(out));
}

// Arguments go by address, so the values need named objects. Day 3 is 731 days after 1 January
// 1968: past the 366 of the leap year and the 365 of 1969, hence 1 January 1970. 8100 tenths are
// 13 hours and 300 tenths, hence 13:30.
const std::int32_t i42 = 42, minus255 = -255, day3 = 3, tenths8100 = 8100;
const double d123 = 123.456, half = 0.5, one = 1.0, d1234 = 1234.5;

TEST(FormatEngine, ConversionsPaddingAndDirectivesGiveTheirTexts) {
    // "%L" reads two adjacent ints from one address, so the pair must be an array: 2 * 65536 + 5 =
    // 131077.
    const std::int32_t four = 4, pair[2] = {2, 5}, octal = 8, not_set = -2, never = -3;
    // For "%G", 1234567 lies above 1,000,000 and 0.05 below 0.1, so both take the exponent form,
    // while 12.5 stays in fixed point.
    const double big = 1234567.0, small = 0.05, twelve = 12.5, minus = -2.25;
    const counted_string name = counted("drawing");
    const char blanks[] = "part one";
    // The first field only labels a failure; it must be kept equal by hand to the format passed in
    // the third, which is the one that runs.
    struct Case {
        std::string format;
        std::string expected;
        std::string got;
    };
    // "%3P%.2C" skips three characters of "drawing" and keeps two of "wing". "%1P%.2R" lowers the
    // exponent of 1234.5 from 3 to 2 and prints 1 + 2 + 1 = 4 digits, giving "12.34E+02". Zero
    // padding also goes behind the text, so "%05I" turns 42 into "42000".
    const Case cases[] = {
        // Padding goes after the text, before it with "-"; "0" pads with zeros.
        {"%5I|", "42   |", formatted("%5I|", &i42)},
        {"%-5I|", "   42|", formatted("%-5I|", &i42)},
        {"%05I|", "42000|", formatted("%05I|", &i42)},
        {"%#3i|", "42 |", formatted("%#3i|", &i42)},
        // Groups, columns, limits.
        {"%3(ab%)", "ababab", formatted("%3(ab%)")},
        {"%0(ab%)c", "abc", formatted("%0(ab%)c")},
        {"%2(<%I>%)", "<42><4>", formatted("%2(<%I>%)", &i42, &four)},
        {"abcd%10X|", "abcd      |", formatted("abcd%10X|")},
        {"abcdefghijkl%10X|", "abcdefghijkl|", formatted("abcdefghijkl%10X|")},
        {"ab%4Mcdef", "abcd", formatted("ab%4Mcdef")},
        // Numbers.
        {"%.2F", "123.45", formatted("%.2F", &d123)},
        {"%.2F", "0.50", formatted("%.2F", &half)},
        {"%F", "1.000000", formatted("%F", &one)},
        {"%.2F", "-2.25", formatted("%.2F", &minus)},
        {"%.3R", "1.234E+03", formatted("%.3R", &d1234)},
        {"%1P%.2R", "12.34E+02", formatted("%1P%.2R", &d1234)},
        {"%.2G", "12.50", formatted("%.2G", &twelve)},
        {"%G", "1.234567E+06", formatted("%G", &big)},
        {"%.1g", "5.0E-02", formatted("%.1g", &small)},
        {"%I", "-255", formatted("%I", &minus255)},
        {"%H", "-FF", formatted("%H", &minus255)},
        {"%o %u %j", "10 42 42", formatted("%o %u %j", &octal, &i42, &i42)},
        {"%L", "131077", formatted("%L", pair)},
        // Texts.
        {"%C|", "drawing|", formatted("%C|", &name)},
        {"%3P%.2C|", "wi|", formatted("%3P%.2C|", &name)},
        {"%.4A|", "part|", formatted("%.4A|", blanks)},
        {"%5P%.3A|", "one|", formatted("%5P%.3A|", blanks)},
        {"%A|", "|", formatted("%A|", blanks)},
        {"%N|", "part|", formatted("%N|", blanks)},
        {"%.2S|%S", "pa|part one", formatted("%.2S|%S", blanks, blanks)},
        {"%Q%S%Q", "\"part one\"", formatted("%Q%S%Q", blanks)},
        // Dates and times.
        {"%D", " 1-Jan-70", formatted("%D", &day3)},
        {"%.6D", " 1-Jan", formatted("%.6D", &day3)},
        {"%Y", " 1/01/70", formatted("%Y", &day3)},
        {"%T", " 1:30 Pm", formatted("%T", &tenths8100)},
        {"%W", "13:30", formatted("%W", &tenths8100)},
        {"%.2W", "13", formatted("%.2W", &tenths8100)},
        {"%D|%T", "not set|never", formatted("%D|%T", &not_set, &never)},
        // No conversion: the character as it stands.
        {"100%%", "100%", formatted("100%%")},
        {"%5K", "K", formatted("%5K")},
        // Arguments that are missing convert to nothing (the padding still applies).
        {"%I|%3I|", "42|   |", formatted("%I|%3I|", &i42)},
        {"%S|", "|", formatted("%S|", static_cast<const char*>(nullptr))},
        // A format that ends inside a directive stops there.
        {"ab%-0", "ab", formatted("ab%-0")},
    };
    for (const Case& test : cases) EXPECT_EQ(test.got, test.expected) << test.format;
}

TEST(FormatEngine, AppendingAndTheEndOfTheOutput) {
    counted_string out = counted("held ");
    // The length on entry, 5, is where "%Z" puts the position; the engine never clears the old
    // characters, so "held " survives.
    const counted_string append = counted("%Z%I");
    format_printf(&out, &append, &i42);
    EXPECT_EQ(counted_view(out), "held 42");

    // Without Z the output is written from its start.
    const counted_string plain = counted("%I");
    // The length drops to 2, which hides the old characters that still lie behind "42".
    format_printf(&out, &plain, &i42);
    EXPECT_EQ(counted_view(out), "42");

    // Output past 132 characters is dropped; the length word stays 132.
    const counted_string long_text = counted("%200X%S");
    // The fill asks for 200 blanks and stops at 132, so "tail" finds no room.
    format_printf(&out, &long_text, "tail");
    EXPECT_EQ(out.length, COUNTED_STRING_CAPACITY);
    EXPECT_EQ(std::string(counted_view(out)), std::string(132, ' '));
    // Fifty rounds of three characters make 150; the group runs to its end while the last 18 are
    // dropped.
    const counted_string many = counted("%50(abc%)");
    format_printf(&out, &many);
    EXPECT_EQ(out.length, COUNTED_STRING_CAPACITY);
    EXPECT_EQ(std::string(out.text, 6), "abcabc");
}

TEST(FormatEngine, StarTakesWidthAndPrecisionFromTheArguments) {
    const std::int32_t width = 6, precision = 1;
    EXPECT_EQ(formatted("%*I|", &width, &i42), "42    |");
    // The stars are taken in reading order, width then precision, before the value. "123.4" has
    // five characters, so a width of 6 puts one blank in front.
    EXPECT_EQ(formatted("%-*.*F|", &width, &precision, &d123), " 123.4|");
}

TEST(NumberText, RoundsOnePlaceBeyondTheLastDigit) {
    struct Case {
        double value;
        std::int32_t digits, mode, point;
        const char* expected;
    };
    // 0.9996 normalises to 9.996 with exponent -1; two digits are printed, so 0.005 is added,
    // giving 10.001, which carries to "1.00". 0.996 only reaches 9.965 and stays "0.99".
    const Case cases[] = {
        {123.456, 2, 0, 0, "123.45"},          // cut, not rounded at the last digit
        {0.996, 2, 0, 0, "0.99"},              //
        {0.9996, 2, 0, 0, "1.00"},             // the added half reaches the next digit
        {9.999996, 4, 0, 0, "10.0000"},        // the rounding carries into a new digit
        {0.0001, 2, 0, 0, "0.00"},             // below the last digit: zeros only
        {0.0, 3, 0, 0, "0.000"},               //
        {-0.0, 1, 0, 0, "0.0"},                // minus zero has no sign
        {5.0, -3, 0, 0, "5.0000000"},          // a negative digit count gives 7
        {2.0, 40, 0, 0, "2.000000000000000"},  // and above 15, 15
        {2.5e16, 2, 0, 0, "2.50E+16"},         // past the fixed-point limit
        {1.0e-120, 2, -1, 0, "1.00E-120"},
        {3.0, 2, -1, -2, "0.03E+02"},  // a negative point: "0." first
        {std::numeric_limits<double>::infinity(), 2, 0, 0, "INF"},
        {-std::numeric_limits<double>::infinity(), 2, 0, 0, "-INF"},
        {std::nan(""), 2, 0, 0, "NAN"},
    };
    // The returned text sits in a buffer the next call overwrites, so each result is compared
    // before the next is made.
    for (const Case& test : cases)
        EXPECT_STREQ(double_to_text(test.value, test.digits, test.mode, test.point), test.expected)
            << test.value << " digits " << test.digits << " mode " << test.mode;
}

TEST(DateTexts, MatchTheCalendarFrom1901To2099) {
    using namespace std::chrono;
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // 1900 and 2100 are common years in the calendar but leap years in the four-year cycle, so the
    // range must stay between them. Days before 1968 also exercise the correction for a negative
    // remainder.
    const std::int32_t first = day_number_of(1, 0), last = day_number_of(199, 364);
    for (std::int32_t day = first; day <= last; ++day) {
        const year_month_day date{sys_days{days{day - 3}}};  // day 3 is 1 January 1970
        const int year = static_cast<int>(date.year()) % 100;
        const auto month = static_cast<unsigned>(date.month());
        const auto day_of_month = static_cast<unsigned>(date.day());
        // The date text has no terminating zero; the zeroed buffer supplies the one the comparison
        // needs.
        char expected[16], got[16] = {};
        std::snprintf(expected, sizeof expected, "%2u-%s-%02d", day_of_month, months[month - 1],
                      year);
        day_number_text(got, day, 0);
        // Stops at the first wrong day, since one error could repeat over thousands of days.
        ASSERT_STREQ(got, expected) << "day " << day;
        std::snprintf(expected, sizeof expected, "%2u/%02u/%02d", month, day_of_month, year);
        // The slash form is one character shorter, so without clearing, the last year digit of the
        // first form would remain: " 1/01/700".
        std::fill(std::begin(got), std::end(got), '\0');
        day_number_text(got, day, 1);
        ASSERT_STREQ(got, expected) << "day " << day;
    }
}

TEST(DateTexts, TimesOnBothClocks) {
    struct Case {
        std::int32_t tenths;
        const char* twelve;
        const char* twenty_four;
    };
    // Minutes are cut, not rounded: 7199 leaves 599 tenths, shown as 59. 14450 wraps to 50 tenths,
    // five past midnight. The half-day letters appear on both clocks.
    const Case cases[] = {
        {0, " 0:00 Am", " 0:00 Am"},     {8100, " 1:30 Pm", "13:30 Pm"},
        {7200, "12:00 Pm", "12:00 Pm"},  {7199, "11:59 Am", "11:59 Am"},
        {14399, "11:59 Pm", "23:59 Pm"}, {14400 + 50, " 0:05 Am", " 0:05 Am"},
    };
    for (const Case& test : cases) {
        char text[9] = {};
        day_time_text(text, test.tenths, 0);
        EXPECT_STREQ(text, test.twelve) << test.tenths;
        // Overwrites all eight characters, so the ninth stays zero and no clearing is needed.
        day_time_text(text, test.tenths, 1);
        EXPECT_STREQ(text, test.twenty_four) << test.tenths;
    }
}

}  // namespace
