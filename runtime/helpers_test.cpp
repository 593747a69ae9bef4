// Vector, matrix, text, number-text and date helpers.
#include "runtime/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/shims.h"

namespace {

// A buffer of blanks with a marker byte on either side, so that writing outside a field shows.
struct field_buffer {
    // Text position 1 sits at bytes[10], so ten marker bytes lie before it and positions 1 to 30
    // are inside the array. A stray write of a few characters on either side still lands in owned
    // memory, where a test can see it.
    char bytes[40];
    // The text area starts as '#' too, so a blank found later was written by the helper, and a '#'
    // inside a field means that position was left alone.
    field_buffer() { std::memset(bytes, '#', sizeof bytes); }
    char* at(std::int32_t position) { return bytes + 10 + position - 1; }  // 1-based text
    // Both ends are included; last = first - 1 gives an empty string, which the cases of width 0
    // rely on.
    std::string text(std::int32_t first, std::int32_t last) {
        return std::string(at(first), at(last + 1));
    }
    bool untouched_before_10() { return std::string(bytes, bytes + 10) == std::string(10, '#'); }
};

}  // namespace

TEST(Helpers, VectorsAndMatrices) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double out[3];
    vec3_cross(x, y, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    const double a[3] = {3, 4, 12}, b[3] = {1, 1, 1};
    double scalar = 0;
    vec3_dot(a, b, &scalar);
    EXPECT_EQ(scalar, 19.0);
    vec3_norm(a, &scalar);
    // The components 3, 4, 12 give 9 + 16 + 144 = 169, a perfect square, so exact equality can be
    // asked for.
    EXPECT_EQ(scalar, 13.0);
    vec3_distance(a, b, &scalar);
    EXPECT_DOUBLE_EQ(scalar, std::sqrt(4.0 + 9.0 + 121.0));
    // Scalars are passed by address as well, so a constant needs a named variable.
    const double two = 2;
    vec3_scale(&two, a, out);
    EXPECT_EQ(out[2], 24.0);
    vec3_sub(a, b, out);
    EXPECT_EQ(out[1], 3.0);
    vec3_add(a, b, out);
    EXPECT_EQ(out[0], 4.0);
    vec3_copy(b, out);
    EXPECT_EQ(out[2], 1.0);
    const double p[2] = {6, 8}, q[2] = {1, 2};
    double flat[2];
    vec2_norm(p, &scalar);
    EXPECT_EQ(scalar, 10.0);
    vec2_sub(p, q, flat);
    EXPECT_EQ(flat[1], 6.0);
    vec2_add(p, q, flat);
    EXPECT_EQ(flat[0], 7.0);
    vec2_scale(&two, q, flat);
    EXPECT_EQ(flat[1], 4.0);

    // By rows: the matrix times the vector, and its transpose.
    const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    mat3_mul_vec(b, m, out);
    // With b all ones the products are row sums: 1 + 2 + 3 = 6 and 7 + 8 + 10 = 25. Reading the
    // matrix by columns would give 12 and 19. The middle element is 15 either way and would tell
    // nothing.
    EXPECT_EQ(out[0], 6.0);
    EXPECT_EQ(out[2], 25.0);
    double t[9];
    mat3_transpose(m, t);
    // Element (0, 1) of the transpose is element (1, 0) of m, at index 3, hence 4; t[6] is element
    // (2, 0) and takes m[2] = 3.
    EXPECT_EQ(t[1], 4.0);
    EXPECT_EQ(t[6], 3.0);
}

TEST(Helpers, RotationsTurnCounterClockwiseAboutTheAxis) {
    struct {
        double axis[3];
        double angle;
        double from[3];
        double to[3];
    } const cases[] = {
        {{0, 0, 1}, M_PI / 2, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, M_PI / 2, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, M_PI / 2, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, M_PI, {1, 2, 3}, {-1, -2, 3}},
        {{0, 0, 1}, 0, {1, 2, 3}, {1, 2, 3}},
    };
    // The first three cases carry x to y, y to z and z to x, so a wrong sign in the terms of one
    // axis shows up in its own case.
    for (const auto& c : cases) {
        double r[9], turned[3];
        mat3_rotation_axis_angle(c.axis, &c.angle, r);
        mat3_mul_vec(c.from, r, turned);
        // M_PI / 2 is itself rounded, so its cosine is about 6e-17 rather than 0; the results are
        // compared within a tolerance for that reason.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], c.to[i], 1e-15) << i;
    }
    // The axis is used as given: a longer one scales the terms that carry it.
    const double long_axis[3] = {0, 0, 2}, quarter = M_PI / 2;
    double r[9];
    mat3_rotation_axis_angle(long_axis, &quarter, r);
    // The cosine c is about 0 and t = 1 - c about 1, so the element comes to 2 * 2 * 1 = 4, where
    // a unit axis would give 1.
    EXPECT_NEAR(r[8], 4.0, 1e-15);  // c + z * z * t with z = 2
}

TEST(Helpers, TextComparisonsAndCapitals) {
    char text[] = "aB1c";
    const std::int32_t four = 4, one = 1;
    std::int32_t count = -1;
    string_to_capitals_count(&four, text, &one, &count);
    EXPECT_STREQ(text, "AB1C");
    // Only a and c change; the B that is already a capital and the digit are not counted.
    EXPECT_EQ(count, 2);

    const std::int32_t three = 3, two = 2;
    // The fourth characters differ but lie beyond the length of 3, so they must not be compared.
    EXPECT_EQ(counted_string_equal("abcX", &three, "abcY", &three), 1);
    EXPECT_EQ(counted_string_equal("abc", &three, "abd", &three), 0);
    EXPECT_EQ(counted_string_equal("abc", &three, "ab", &two), 0);
    // Position 2 of "xab" starts at the a, so both sides read "ab".
    EXPECT_EQ(substr_diff(&two, "xab", &two, "ab", &one), 0);
    // The result is the difference of the character codes, 'd' - 'c' = 1, not just a flag.
    EXPECT_EQ(substr_diff(&three, "abd", &one, "abc", &one), 1);
}

TEST(Helpers, IntegersReadFromText) {
    struct {
        const char* text;
        std::int32_t value;
        std::int32_t position;  // where reading stopped
        // Tells a missing number from a zero: "-" and the blank text both give the value 0, but
        // with status 1. A value too large for 32 bits stops at 2147483647 and still has status 0.
        std::int32_t status;
    } const cases[] = {
        {" -42 x", -42, 6, 0},
        {"     ", 0, 6, 1},
        {"+7", 7, 3, 0},
        {"12ab", 12, 3, 0},
        {"-", 0, 2, 1},
        {"99999999999", 2147483647, 12, 0},
        {"-2147483648", -2147483648, 12, 0},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<std::int32_t>(std::strlen(c.text));
        const std::int32_t start = 1;
        // No case expects -1, so an out-argument that is never written fails the comparison.
        std::int32_t value = -1, position = -1, status = -1;
        substr_to_int(&n, c.text, &start, &value, &position, &status);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
    }
    // From a start inside the buffer, over n characters only.
    const std::int32_t n = 2, start = 3;
    std::int32_t value = 0, position = 0, status = 0;
    substr_to_int(&n, "xx123", &start, &value, &position, &status);
    EXPECT_EQ(value, 12);
    // The position counts from the beginning of the text, not from start: positions 3 and 4 are
    // read and reading stops at 3 + 2 = 5, before the 3.
    EXPECT_EQ(position, 5);
}

TEST(Helpers, IntToTextPlacesTheLastDigitAtSeven) {
    // Values that would need an eighth place wrote before the field; they give the overflow text.
    struct {
        std::int32_t value;
        const char* field;
    } const cases[] = {
        {0, "      0"},        {-5, "     -5"},       {1234, "   1234"},
        {9999999, "9999999"},  {-999999, "-999999"},  {10000000, "*******"},
        {99999999, "*******"}, {-1000000, "*******"}, {-9999999, "*******"},
    };
    for (const auto& c : cases) {
        field_buffer buffer;
        int_to_text(&c.value, buffer.at(1));
        EXPECT_EQ(buffer.text(1, 7), c.field) << c.value;
        EXPECT_TRUE(buffer.untouched_before_10()) << c.value;
        // The helper writes exactly seven characters and no terminator, so position 8 keeps its
        // marker.
        EXPECT_EQ(*buffer.at(8), '#') << c.value;
    }
}

TEST(Helpers, IntToDecimalTextStaysInsideItsField) {
    // A value with more than 5 digits, or a field too narrow, sets the overflow flag instead of
    // writing before the field's start.
    struct {
        std::int32_t value;
        std::int32_t width;
        const char* written;  // positions start to start + width - 1, '#' where untouched
        std::int32_t length;
        std::int32_t overflow;
    } const cases[] = {
        {-12, 2, "12", 2, 1},          {345, 5, "345##", 3, 0},
        {-7, 3, "-7#", 2, 0},          {0, 1, "0", 1, 0},
        {99999, 5, "99999", 5, 0},     {-99999, 6, "-99999", 6, 0},
        {123456, 8, "23456###", 5, 1}, {42, 0, "", 0, 1},
    };
    for (const auto& c : cases) {
        field_buffer buffer;
        // A start above 1 leaves positions 1 and 2 in front of the field, where a digit or sign
        // written too far left would show.
        const std::int32_t start = 3;
        std::int32_t length = -1, overflow = -1;
        int_to_decimal_text(&c.value, &c.width, &start, buffer.at(1), &length, &overflow);
        // For 123456 the room is capped at 5 digits, so writing from the right leaves "23456" and
        // drops the leading 1. For -12 in width 2 both places go to digits and the sign is lost.
        // Each sets the overflow flag.
        EXPECT_EQ(buffer.text(start, start + c.width - 1), c.written) << c.value;
        EXPECT_EQ(length, c.length) << c.value;
        EXPECT_EQ(overflow, c.overflow) << c.value;
        EXPECT_EQ(buffer.text(1, start - 1), "##") << c.value;
    }
}

TEST(Helpers, NumberTexts) {
    struct {
        double value;
        std::int32_t precision;
        const char* text;
    } const cases[] = {
        {42.4, 0, "          42"},    {-2.5, 0, "          -3"}, {2.5, 0, "           3"},
        {3.14159, 2, "        3.14"}, {0.25, 0, "         0.2"}, {2.0e9, 0, "     2.0E+09"},
        {-1234.5, 1, "     -1234.5"},
    };
    for (const auto& c : cases) {
        field_buffer buffer;
        number_to_text(&c.value, &c.precision, buffer.at(1));
        // Halves go away from zero on the integer path (2.5 gives 3, -2.5 gives -3). 0.25 lies
        // below 0.5, so it takes the path with one decimal instead and comes out as 0.2.
        EXPECT_EQ(buffer.text(1, 12), c.text) << c.value;
        EXPECT_EQ(*buffer.at(13), '#') << c.value;
    }
}

TEST(Helpers, FixedPointTexts) {
    struct {
        double value;
        std::int32_t decimals;
        std::int32_t width;
        const char* written;  // the field, '#' where untouched
        std::int32_t end;     // positions from a start of 1
        std::int32_t point;
        std::int32_t status;
    } const cases[] = {
        {3.14159, 2, 8, "3.14####", 5, 2, 0},
        {0.125, 2, 8, "0.13####", 5, 2, 0},   // rounds up, as its decimal text says
        {-0.004, 2, 8, "0.00####", 5, 2, 0},  // rounds to zero: no sign
        {-0.006, 2, 8, "-0.01###", 6, 3, 0},
        {123.456, 1, 4, "123.", 5, 4, 1},  // no room for the decimal
        {99999, 0, 3, "999", 4, 6, 1},     // the integer part does not fit: nothing past it
        {7, 0, 3, "7##", 2, 2, 0},
        {1.5, 2, 0, "", 1, 1, 2},
    };
    for (const auto& c : cases) {
        field_buffer buffer;
        const std::int32_t start = 1;
        std::int32_t end = -1, point = -1, status = -1;
        real_to_fixed_text(&c.value, &c.decimals, &c.width, &start, buffer.at(1), &end, &point,
                           &status);
        EXPECT_EQ(buffer.text(1, c.width), c.written) << c.value;
        EXPECT_EQ(*buffer.at(c.width + 1), '#') << c.value;
        // With no decimals the point is not written: 7 ends at position 2, directly after its
        // digit. With width 0 the end stays at the start.
        EXPECT_EQ(end, c.end) << c.value;
        // The point's position is where it falls in the full text, even outside the field: 99999
        // in width 3 reports 6, although writing stopped after position 3.
        EXPECT_EQ(point, c.point) << c.value;
        EXPECT_EQ(status, c.status) << c.value;
    }
}

TEST(Helpers, DayNumbersSplitIntoCalendarFields) {
    struct {
        std::int32_t day;
        std::int32_t year, month, day_of_month;
    } const cases[] = {
        {3, 70, 1, 1},
        {day_number_of(72, 59), 72, 2, 29},  // 29 February 1972
        {day_number_of(72, 60), 72, 3, 1},
        {day_number_of(72, 365), 72, 12, 31},
        {day_number_of(71, 364), 71, 12, 31},
        {day_number_of(72, 90), 72, 3, 31},
        {9499, 96, 1, 1},
        {-728, 68, 1, 1},
        {day_number_of(126, 195), 126, 7, 15},  // 15 July 2026
    };
    // The second argument of day_number_of counts days of the year from 0: in 1972, 31 + 28 = 59
    // is 29 February and 365 is 31 December. Day -728 is 731 days before day 3, the lengths of
    // 1968 and 1969 together, so it covers days before 1970.
    for (const auto& c : cases) {
        const std::int32_t time = 8250;  // 13:45
        std::int32_t hour = 0, minute = 0, month = 0, day_of_month = 0, year = 0;
        day_number_split(&c.day, &time, &hour, &minute, &month, &day_of_month, &year);
        EXPECT_EQ(year, c.year) << c.day;
        EXPECT_EQ(month, c.month) << c.day;
        EXPECT_EQ(day_of_month, c.day_of_month) << c.day;
        // 8250 tenths are 825 minutes, and 825 = 13 * 60 + 45.
        EXPECT_EQ(hour, 13);
        EXPECT_EQ(minute, 45);
    }
}

TEST(Helpers, TimeAndDateFields) {
    struct {
        std::int32_t time;
        const char* text;
    } const times[] = {{8250, "13:45"}, {605, " 1:00"}, {0, " 0:00"}, {7090, "11:49"}};
    // 605 is 60.5 minutes and shows as 1:00: the part below a minute is dropped, not rounded.
    for (const auto& c : times) {
        // The helper fills five characters and adds no terminator; the one from this initialiser
        // ends the string for the comparison.
        char text[6] = "#####";
        time_text_fields(&c.time, text);
        EXPECT_STREQ(text, c.text) << c.time;
    }
    struct {
        std::int32_t day;
        const char* text;
    } const dates[] = {{3, " 1/01/70"},
                       {day_number_of(126, 195), " 7/15/26"},
                       {-728, " 1/01/68"},
                       {day_number_of(99, 364), "12/31/99"}};
    // Years show their last two digits only, so year 126 prints as 26.
    for (const auto& c : dates) {
        char text[9] = "########";
        date_text_fields(&c.day, text);
        EXPECT_STREQ(text, c.text) << c.day;
    }
}
