// Name checks per mode, the stop on a negative file status, and the exponent-form writer of reals
// with its rounding, clamped widths and the exponents its two digits cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"

namespace {

TEST(NameChecks, EachModeAcceptsItsOwnCharacters) {
    // Per character: the status under modes -1, 0, 1, 2 and 3.
    constexpr std::int32_t R = NAME_CHAR_REFUSED;
    struct Case {
        char c;
        std::int32_t status[5];
    };
    const Case cases[] = {
        {'7', {0, 0, 0, 0, 0}}, {'Q', {R, 0, 0, 0, 0}}, {'q', {R, 1, 1, 1, 1}},
        {'-', {R, 0, 0, 0, 0}}, {'.', {R, 0, 0, 0, 0}}, {'/', {R, 0, 0, 0, 0}},
        {'#', {R, 0, 0, 0, 0}}, {'_', {R, 0, 0, 0, 0}}, {'*', {R, R, 0, R, 0}},
        {'+', {R, R, 0, R, R}}, {'@', {R, R, R, 0, R}}, {'?', {R, R, R, R, 0}},
        {' ', {R, R, R, R, R}}, {'$', {R, R, R, R, R}}, {'\xE9', {R, R, R, R, R}},
    };
    for (const Case& c : cases) {
        for (std::int32_t mode = -1; mode <= 3; ++mode) {
            SCOPED_TRACE(std::string(1, c.c) + " mode " + std::to_string(mode));
            char name[] = {'x', c.c, 'y'};
            const std::int32_t position = 1;
            std::int32_t character = 0, status = 99;
            name_char_check(name, &mode, &position, &character, &status);
            EXPECT_EQ(status, c.status[mode + 1]);
            EXPECT_EQ(character, static_cast<std::int32_t>(static_cast<signed char>(c.c)));
            EXPECT_EQ(name[1], status == 1 ? 'Q' : c.c);  // only a lower-case letter changes
            EXPECT_EQ(name[0], 'x');
        }
    }
}

TEST(NameChecks, ANameIsCheckedUpToItsFirstRefusedCharacter) {
    struct Case {
        std::string name;
        std::int32_t mode;
        std::int32_t bad;
        std::string after;
    };
    const Case cases[] = {
        {"ab-1.x", 0, 0, "AB-1.X"},
        {"ab c", 0, 1, "AB c"},  // stops at the blank: the c stays as
                                 // it was
        {"part*", 1, 0, "PART*"},
        {"part*", 2, 1, "PART*"},
        {"", 0, 0, ""},
        {"abc", -1, 1, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        const auto length = static_cast<std::int32_t>(name.size());
        std::int32_t bad = 7;
        EXPECT_EQ(name_chars_check(&length, name.data(), &c.mode, &bad), 0);
        EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(name, c.after);
    }
}

std::vector<std::string>& stops() {
    static std::vector<std::string> seen;
    return seen;
}
void stop_seen(counted_string* message) {
    stops().emplace_back(message->text, static_cast<std::size_t>(message->length));
}

TEST(FileStatusStop, PassesTheMessageAndTheFileLayersTextOfANegativeStatus) {
    stop_hook_set(stop_seen);
    counted_string message{};
    ASSERT_EQ(counted_string_from_c("the listing was not written", &message), 0);
    const std::int32_t fine = 0, missing = -1, untold = -999;
    EXPECT_EQ(file_status_stop(&message, &fine), 0);
    EXPECT_TRUE(stops().empty());

    EXPECT_EQ(file_status_stop(&message, &missing), 0);  // the run goes on
    counted_string missing_text{};
    file_status_text(&missing, &missing_text);
    ASSERT_GT(missing_text.length, 0);
    EXPECT_EQ(stops(),
              (std::vector<std::string>{"the listing was not written",
                                        std::string(missing_text.text, missing_text.length)}));
    stops().clear();
    EXPECT_EQ(file_status_stop(&message, &untold), 0);
    EXPECT_EQ(stops(), std::vector<std::string>{"the listing was not written"});
}

TEST(RealToEField, WritesDigitsRoundedToTheFieldsWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        std::int32_t width;
        const char* field;
        std::int32_t clamped;
    };
    const Case cases[] = {
        {150.0, 10, " 1.500E+02", 10},
        {-0.00123456, 12, "-1.23456E-03", 12},
        {9.9996, 9, " 1.00E+01", 9},  // rounding reaches 10: one more in the exponent
        {2.5, 3, " 3.E+00", 7},       // width clamped to 7: no decimals left
        {1.25, 30, " 1.25000000000000E+00", 21},
        {-7.0e-7, 9, "-7.00E-07", 9},
        {1.0e150, 13, " 9.999999E+99", 13},  // the exponent's two digits cannot hold 150
        {1.0e100, 10, " 9.999E+99", 10},
        {9.9996e99, 9, " 9.99E+99", 9},  // rounding reaches the exponent 100
        {9.99e99, 9, " 9.99E+99", 9},
        {-1.0e-150, 13, "-0.000000E+00", 13},  // below the field: a signed zero
        {0.0, 9, " 0.00E+00", 9},
        {nan, 9, " 0.00E+00", 9},
        {-std::numeric_limits<double>::infinity(), 9, " 0.00E+00", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        char field[32];
        std::fill(std::begin(field), std::end(field), '#');
        std::int32_t width = c.width;
        real_to_e_field(&c.value, &width, field);
        EXPECT_EQ(width, c.clamped);
        EXPECT_EQ(std::string(field, static_cast<std::size_t>(width)), c.field);
        EXPECT_EQ(field[width], '#');  // nothing written past the field
    }
}

}  // namespace
