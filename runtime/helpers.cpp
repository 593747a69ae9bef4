// Vector, matrix, text, number-text and date helpers. Fields of text are addressed by positions
// counted from 1 through one_based views.
#include "runtime/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/counted.h"
#include "runtime/f2c_routines.h"
#include "runtime/format.h"
#include "runtime/onebased.h"
#include "services/system/outside.h"

namespace {
using extended = long double;  // sums and products before they are stored as doubles

// Number texts.
constexpr char ZERO_CHAR = '0';
constexpr char MINUS_CHAR = '-';
constexpr char POINT_CHAR = '.';
// One byte longer than the field for the terminator, which the copy in int_to_text leaves off.
constexpr char OVERFLOW_TEXT[INT_TEXT_FIELD + 1] = "*******";
constexpr std::int32_t INT_TEXT_LARGEST = 9999999;   // seven digits
constexpr std::int32_t INT_TEXT_SMALLEST = -999999;  // six digits and the sign
constexpr std::int32_t DECIMAL_DIGITS_COUNTED = 5;   // int_to_decimal_text
// number_to_text: integers when the magnitude lies in [lower, upper) and no digits are asked;
// the texts are made right-aligned ("-" pads before) in at most 24 characters.
constexpr double NUMBER_LOWER_LIMIT = 0.5;
constexpr double NUMBER_UPPER_LIMIT = 1.0e9;
constexpr const char* NUMBER_INTEGER_FORMAT = "%24M%-12I";
constexpr const char* NUMBER_REAL_FORMAT = "%24M%-12.*G";
// real_to_fixed_text: half a unit of the last decimal, and an allowance for the binary value of
// a decimal fraction (0.125 must round up as the text says).
constexpr double HALF_UNIT = 0.5;
constexpr double SMALL_ALLOWANCE = 1.0e-10;

// Dates.
constexpr std::int32_t YEAR_LENGTH = 365;  // days, for the first estimate of a year
// Counts for a common year, indexed by month - 1. day_number_split corrects for the leap day
// itself.
constexpr std::int32_t DAYS_BEFORE_MONTH[12] = {0,   31,  59,  90,  120, 151,
                                                181, 212, 243, 273, 304, 334};
constexpr char TIME_SEPARATOR = ':';
constexpr char DATE_SEPARATOR = '/';
constexpr char DATE_FILL = '0';
}  // namespace

// ---- Vectors and matrices
// -------------------------------------------------------------------------

std::int32_t vec3_copy(const double* v, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = v[i];
    return 0;
}
std::int32_t vec3_add(const double* a, const double* b, double* out) {
    // The sum is formed in extended precision and rounded once, when stored. Each component reads
    // only its own inputs, so out may be a or b.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<double>(extended{a[i]} + b[i]);
    return 0;
}
std::int32_t vec3_sub(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<double>(extended{a[i]} - b[i]);
    return 0;
}
std::int32_t vec3_scale(const double* s, const double* v, double* out) {
    // The factor is read again for each component, so s must not point into out; out may be v.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<double>(extended{*s} * v[i]);
    return 0;
}
std::int32_t vec3_dot(const double* a, const double* b, double* out) {
    // All products are summed before the one store, so rounding to double happens once and out may
    // point into a or b.
    const extended sum = extended{a[0]} * b[0] + extended{a[1]} * b[1] + extended{a[2]} * b[2];
    *out = static_cast<double>(sum);
    return 0;
}
std::int32_t vec3_cross(const double* a, const double* b, double* out) {
    // All three components are computed before the first is stored, because each needs two
    // components of both inputs; this lets out be a or b. For (1,0,0) and (0,1,0) the result is
    // (0,0,1).
    const extended x = extended{a[1]} * b[2] - extended{a[2]} * b[1];
    const extended y = extended{a[2]} * b[0] - extended{a[0]} * b[2];
    const extended z = extended{a[0]} * b[1] - extended{a[1]} * b[0];
    out[0] = static_cast<double>(x);
    out[1] = static_cast<double>(y);
    out[2] = static_cast<double>(z);
    return 0;
}
std::int32_t vec3_norm(const double* v, double* out) {
    *out = static_cast<double>(
        std::sqrt(extended{v[0]} * v[0] + extended{v[1]} * v[1] + extended{v[2]} * v[2]));
    return 0;
}
std::int32_t vec3_distance(const double* a, const double* b, double* out) {
    // A local array keeps both inputs unchanged and lets out point into either of them.
    double difference[3];
    for (int i = 0; i < 3; ++i) difference[i] = a[i] - b[i];
    return vec3_norm(difference, out);
}
std::int32_t vec2_add(const double* a, const double* b, double* out) {
    // Touches two elements only; a third one in out keeps its value.
    for (int i = 0; i < 2; ++i) out[i] = static_cast<double>(extended{a[i]} + b[i]);
    return 0;
}
std::int32_t vec2_sub(const double* a, const double* b, double* out) {
    for (int i = 0; i < 2; ++i) out[i] = static_cast<double>(extended{a[i]} - b[i]);
    return 0;
}
std::int32_t vec2_scale(const double* s, const double* v, double* out) {
    for (int i = 0; i < 2; ++i) out[i] = static_cast<double>(extended{*s} * v[i]);
    return 0;
}
std::int32_t vec2_norm(const double* v, double* out) {
    *out = static_cast<double>(std::sqrt(extended{v[0]} * v[0] + extended{v[1]} * v[1]));
    return 0;
}
// The vector comes before the matrix in the argument list. The matrix is stored by rows, element
// (i, j) at m[3 * i + j].
std::int32_t mat3_mul_vec(const double* v, const double* m, double* out) {
    extended row[3];
    for (int i = 0; i < 3; ++i)
        row[i] = extended{m[3 * i]} * v[0] + extended{m[3 * i + 1]} * v[1] +
                 extended{m[3 * i + 2]} * v[2];
    // Stored only after all rows are done, so out may be v: an earlier store would change a
    // component that the next rows still read.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<double>(row[i]);
    return 0;
}
std::int32_t mat3_transpose(const double* m, double* out) {
    // out must not be m. In place, out[1] = m[3] would overwrite m[1] before it is copied to
    // out[3].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[3 * i + j] = m[3 * j + i];
    return 0;
}
// Builds the matrix for mat3_mul_vec from an axis and an angle in radians. The axis must have
// length 1, since it is not normalised here. With the axis (0,0,1) and a quarter turn the rows are
// (0,-1,0), (1,0,0), (0,0,1), up to rounding, which turns x into y.
std::int32_t mat3_rotation_axis_angle(const double* axis, const double* angle, double* out) {
    const extended x = axis[0], y = axis[1], z = axis[2];
    const extended c = std::cos(extended{*angle}), s = std::sin(extended{*angle});
    const extended t = 1 - c;
    const extended rows[9] = {c + x * x * t,     x * y * t - s * z, x * z * t + s * y,
                              x * y * t + s * z, c + y * y * t,     y * z * t - s * x,
                              x * z * t - s * y, y * z * t + s * x, c + z * z * t};
    for (int k = 0; k < 9; ++k) out[k] = static_cast<double>(rows[k]);
    return 0;
}

// ---- Text -------------------------------------------------------------------------------------

std::int32_t counted_string_equal(const char* text1, const std::int32_t* length1, const char* text2,
                                  const std::int32_t* length2) {
    // Different lengths settle the answer, and after this one length serves for both texts in the
    // comparison.
    if (*length1 != *length2) return 0;
    const std::int32_t first = 1;
    return substr_compare(length1, text1, &first, text2, &first) == 0 ? 1 : 0;
}

// Changes the letters a to z in place, at positions start to start + n - 1, and leaves all other
// characters alone. The number of changed letters goes to count_out; the return value is 0. With n
// of 0 or less nothing is changed and the count is 0.
std::int32_t string_to_capitals_count(const std::int32_t* n, char* text, const std::int32_t* start,
                                      std::int32_t* count_out) {
    const one_based<char> chars(text);
    std::int32_t count = 0;
    for (std::int32_t p = *start; p < *start + *n; ++p) {
        if (chars[p] < 'a' || chars[p] > 'z') continue;
        chars[p] = static_cast<char>(chars[p] - 'a' + 'A');
        ++count;
    }
    *count_out = count;
    return 0;
}

std::int32_t substr_diff(const std::int32_t* n, const char* text1, const std::int32_t* start1,
                         const char* text2, const std::int32_t* start2) {
    return substr_compare(n, text1, start1, text2, start2);
}

// Reads blanks, an optional sign, digits and trailing blanks. The position returned is the first
// one not consumed, or the end of the field. "  -42 x" with n = 7 from position 1 gives -42,
// position 7 and status 0. Without digits the value is 0 and the status 1; a blank between sign
// and digits has that effect too.
std::int32_t substr_to_int(const std::int32_t* n, const char* text, const std::int32_t* start,
                           std::int32_t* value_out, std::int32_t* position_out,
                           std::int32_t* status_out) {
    const one_based<const char> chars(text);
    const std::int32_t end = *start + *n;
    std::int32_t p = *start;
    while (p < end && chars[p] == ' ') ++p;
    bool negative = false;
    // The sign is read and stepped over in one expression, so at most one sign is taken.
    if (p < end && (chars[p] == '+' || chars[p] == '-')) negative = chars[p++] == '-';
    // 64 bits, so that the capped magnitude times ten plus a digit still fits.
    std::int64_t magnitude = 0;
    bool digits = false;
    for (; p < end && chars[p] >= '0' && chars[p] <= '9'; ++p) {
        // More digits than an int holds keep the largest magnitude it holds.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (chars[p] - '0'), 2147483648LL);
        digits = true;
    }
    while (p < end && chars[p] == ' ') ++p;
    // The cap is 2147483648, which is valid only as a negative value; a positive one is cut to
    // 2147483647.
    const std::int64_t value =
        negative ? -magnitude : std::min<std::int64_t>(magnitude, 2147483647);
    *value_out = static_cast<std::int32_t>(value);
    *position_out = p;
    *status_out = digits ? 0 : 1;
    return 0;
}

// ---- Number texts -----------------------------------------------------------------------------

std::int32_t int_to_text(const std::int32_t* value, char* field) {
    const one_based<char> chars(field);
    // Blanks first, so that what the digits do not reach is padding. No terminator is written.
    std::memset(field, ' ', INT_TEXT_FIELD);
    // This range also rules out the smallest int, whose negation below would overflow.
    if (*value > INT_TEXT_LARGEST || *value < INT_TEXT_SMALLEST) {
        std::memcpy(field, OVERFLOW_TEXT, INT_TEXT_FIELD);
        return 0;
    }
    std::int32_t magnitude = *value < 0 ? -*value : *value;
    std::int32_t p = INT_TEXT_FIELD;
    // Runs at least once, so 0 gives the text "0". The digits are written from the right end of
    // the field.
    do {
        chars[p--] = static_cast<char>(ZERO_CHAR + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    // p now stands just left of the first digit. Negative values have at most six digits here, so
    // there is always room: -999999 fills the field exactly.
    if (*value < 0) chars[p] = MINUS_CHAR;
    return 0;
}

// Writes the number from start without padding, last digit first. -42 with width 5 at start 3 puts
// "-42" at positions 3 to 5 with length 3. With width 2 only "42" is written, the length is 2 and
// overflow is 1: what gets lost is on the left.
std::int32_t int_to_decimal_text(const std::int32_t* value, const std::int32_t* width,
                                 const std::int32_t* start, char* text, std::int32_t* length_out,
                                 std::int32_t* overflow_out) {
    const one_based<char> chars(text);
    const bool negative = *value < 0;
    // Widened before the negation, so the smallest int has a magnitude too.
    std::int64_t magnitude = negative ? -std::int64_t{*value} : *value;
    std::int32_t digits = 1;
    // The count stops at five digits even in a wider field. 123456 is given five places, "23456"
    // is written and overflow is set.
    for (std::int64_t rest = magnitude / 10; rest > 0 && digits < DECIMAL_DIGITS_COUNTED;
         rest /= 10)
        ++digits;
    const std::int32_t length = std::min(digits + (negative ? 1 : 0), *width);
    std::int32_t p = *start + length - 1;  // where the last digit goes
    std::int32_t written = 0;
    bool overflow = false;
    do {
        if (p < *start) {  // no place is left in the field: nothing goes before its start
            overflow = true;
            break;
        }
        chars[p--] = static_cast<char>(ZERO_CHAR + magnitude % 10);
        ++written;
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative && !overflow) {
        // The digits used up the field, so the missing sign is reported as overflow.
        if (p < *start) {
            overflow = true;
        } else {
            chars[p] = MINUS_CHAR;
            ++written;
        }
    }
    *length_out = written;
    *overflow_out = overflow ? 1 : 0;
    return 0;
}

std::int32_t number_to_text(const double* value, const std::int32_t* precision, char* text) {
    counted_string scratch{};
    const double magnitude = std::fabs(*value);
    // Zero, tiny and huge values fall outside, and so does a NaN, because both comparisons fail
    // for it.
    const bool within = magnitude >= NUMBER_LOWER_LIMIT && magnitude < NUMBER_UPPER_LIMIT;
    counted_string format{};
    if (within && *precision == 0) {
        // The upper limit of 1.0e9 keeps the rounded value within an int.
        const std::int32_t rounded = i_dnnt(value);
        counted_set(format, NUMBER_INTEGER_FORMAT);
        format_printf(&scratch, &format, &rounded);
    } else {
        // Outside the limits the precision asked for is ignored and one digit is used.
        const std::int32_t digits = within ? *precision : 1;
        counted_set(format, NUMBER_REAL_FORMAT);
        format_printf(&scratch, &format, &digits, value);
    }
    // The caller gets exactly NUMBER_TEXT_LENGTH characters, padded with blanks or cut, and no
    // terminator.
    std::memset(text, ' ', NUMBER_TEXT_LENGTH);
    std::memcpy(text, scratch.text,
                static_cast<std::size_t>(std::min(scratch.length, NUMBER_TEXT_LENGTH)));
    return 0;
}

// Rounds first and then cuts off digits from the left. -3.14159 with 2 decimals, width 8 and start
// 1 becomes 3.14659 in magnitude, and "-3.14" is written. end_out is 6, the first position after
// the text, and point_out is 3, where the point stands. Status 1 means that the text did not fit,
// 2 that the width was below 1.
std::int32_t real_to_fixed_text(const double* value, const std::int32_t* decimals,
                                const std::int32_t* width, const std::int32_t* start, char* text,
                                std::int32_t* end_out, std::int32_t* point_out,
                                std::int32_t* status_out) {
    const one_based<char> chars(text);
    const double ten = 10.0;
    const extended unit = pow_di(&ten, decimals);  // 10 to the decimals
    extended magnitude = std::fabs(extended{*value}) + HALF_UNIT / unit + SMALL_ALLOWANCE;
    *status_out = 0;
    *end_out = *start;
    *point_out = *start;
    if (*width < 1) {
        *status_out = 2;
        return 0;
    }
    const std::int32_t field_end = *start + *width;  // the first position after the field
    std::int32_t p = *start;
    // The sign is written only if the rounded value reaches one unit of the last decimal. With 2
    // decimals -0.004 gives "0.00", while -0.005 gives "-0.01".
    if (*value < 0 && magnitude >= 1 / unit) chars[p++] = MINUS_CHAR;
    // The integer digits: one per power of ten not above the magnitude ("0" for none).
    std::int32_t powers = 0;
    extended power = 1;
    // Afterwards power is the first power of ten above the magnitude and powers the number of
    // integer digits: 123.4 gives 1000 and 3. The largest double needs 309, well under the bound.
    while (power <= magnitude && powers < 400) {
        power *= 10;
        ++powers;
    }
    *point_out = p + std::max(powers, 1);
    if (powers == 0) {
        if (p < field_end) chars[p++] = ZERO_CHAR;
    }
    for (std::int32_t k = 0; k < powers; ++k) {
        // Divided before use, because the loop above left power one step too high.
        power /= 10;
        const extended digit = std::floor(magnitude / power);
        magnitude -= digit * power;
        if (p >= field_end) {
            *status_out = 1;  // the integer part does not fit: nothing past the field
            *end_out = p;
            return 0;
        }
        // The quotient can round up to 10, which would give a character past '9'; hence the limit.
        chars[p++] = static_cast<char>(ZERO_CHAR + static_cast<int>(std::min<extended>(digit, 9)));
    }
    if (*decimals > 0 && p < field_end) {
        chars[p++] = POINT_CHAR;
        // When the field ends early, the decimals already written stay and are not rounded again:
        // 3.14159 with 4 decimals in width 4 leaves "3.14" and status 1.
        for (std::int32_t k = 0; k < *decimals; ++k) {
            if (p >= field_end) {
                *status_out = 1;
                break;
            }
            magnitude *= 10;
            const extended digit = std::floor(magnitude);
            // Removing the digit keeps the rest below 1, so the next multiplication again yields a
            // single digit.
            magnitude -= digit;
            chars[p++] =
                static_cast<char>(ZERO_CHAR + static_cast<int>(std::min<extended>(digit, 9)));
        }
    } else if (*decimals > 0) {
        *status_out = 1;
    }
    *end_out = p;
    return 0;
}

// ---- Dates and times
// ------------------------------------------------------------------------------

// Hours and minutes of a time of day in tenths of a minute.
static void time_split(std::int32_t time, std::int32_t* hour, std::int32_t* minute) {
    // 4850 is 8 hours and 50 tenths, that is 8:05. Tenths short of a full minute are dropped.
    const std::int32_t per_hour = 600, per_minute = 10;
    std::int32_t tenths_in_hour = 0, unused = 0;
    int_quotient_remainder(&time, &per_hour, hour, &tenths_in_hour);
    int_quotient_remainder(&tenths_in_hour, &per_minute, minute, &unused);
}

std::int32_t day_number_split(const std::int32_t* day, const std::int32_t* time,
                              std::int32_t* hour_out, std::int32_t* minute_out,
                              std::int32_t* month_out, std::int32_t* day_of_month_out,
                              std::int32_t* year_out) {
    time_split(*time, hour_out, minute_out);

    // Day of the year (from 1) of year y counted from 1900: the inverse of day_number_of.
    const auto day_of_year = [&](std::int64_t y) {
        // Day 3 is 1 January 1970. y / 4 already counts the leap day of a leap year y, which has
        // not passed when that year begins, so 1 is added back. Every fourth year counts as a leap
        // year, which matches the calendar from 1901 to 2099.
        return *day - 365 * y - y / 4 + 25565 + (y % 4 == 0 ? 1 : 0);
    };
    // Only an estimate: dividing by 365 ignores leap days and can miss by some years, which the
    // loop below corrects one year at a time.
    std::int64_t year = *day / YEAR_LENGTH + 70;
    std::int64_t d = day_of_year(year);
    for (;;) {
        const bool leap = year % 4 == 0;
        if (d < 1) {
            --year;
        } else if (d > (leap ? 366 : 365)) {
            ++year;
        } else {
            break;
        }
        d = day_of_year(year);
    }
    // Finds the last month whose preceding days are fewer than d, using the table for common
    // years.
    std::int32_t month = 12;
    while (month > 1 && DAYS_BEFORE_MONTH[month - 1] >= d) --month;
    std::int64_t day_of_month = d - DAYS_BEFORE_MONTH[month - 1];
    // From March on a leap year is one day ahead of the table. Day 3714 is day 60 of 1980: the
    // table says 1 March, taking off one day leaves 0, and the date becomes 29 February. In other
    // months 0 means the last day of the month before.
    if (year % 4 == 0 && month >= 3 && --day_of_month == 0) {
        --month;
        day_of_month = month == 2 ? 29 : DAYS_BEFORE_MONTH[month] - DAYS_BEFORE_MONTH[month - 1];
    }
    *month_out = month;
    *day_of_month_out = static_cast<std::int32_t>(day_of_month);
    *year_out = static_cast<std::int32_t>(year);
    return 0;
}

// Copies the two right-hand characters of the value's int_to_text field to position `at`.
static void two_places(std::int32_t value, char* text, std::int32_t at) {
    char field[INT_TEXT_FIELD];
    (void)int_to_text(&value, field);
    // copy_bytes_offset is given offsets from 0, so the position counted from 1 is lowered by one.
    // Values of 100 and more keep their last two digits: 105 gives "05", while 5 gives " 5".
    const std::int32_t two = 2, from = INT_TEXT_FIELD - 2, to = at - 1;
    copy_bytes_offset(&two, field, &from, text, &to);
}

// Fills five characters without a terminator. The hour keeps its leading blank and the minute gets
// a zero: 4850 gives " 8:05".
std::int32_t time_text_fields(const std::int32_t* time, char* text) {
    std::int32_t hour = 0, minute = 0;
    time_split(*time, &hour, &minute);
    const one_based<char> chars(text);
    two_places(hour, text, 1);
    chars[3] = TIME_SEPARATOR;
    two_places(minute, text, 4);
    // two_places leaves a blank in the tens place of a single-digit minute.
    if (minute < 10) chars[4] = ZERO_CHAR;
    return 0;
}

// Fills eight characters, month, day and year, without a terminator. The month keeps its leading
// blank and the day gets a zero. Day 3714 gives " 2/29/80".
std::int32_t date_text_fields(const std::int32_t* day, char* text) {
    std::int32_t hour = 0, minute = 0, month = 0, day_of_month = 0, year = 0;
    // Only the date is wanted, so any time would do; the hour and minute it yields are ignored.
    const std::int32_t midnight = 0;
    (void)day_number_split(day, &midnight, &hour, &minute, &month, &day_of_month, &year);
    const one_based<char> chars(text);
    two_places(month, text, 1);
    chars[3] = DATE_SEPARATOR;
    two_places(day_of_month, text, 4);
    if (chars[4] == ' ') chars[4] = DATE_FILL;
    chars[6] = DATE_SEPARATOR;
    // The year is counted from 1900, so 2005 arrives as 105 and is shown as "05".
    two_places(year, text, 7);
    return 0;
}
