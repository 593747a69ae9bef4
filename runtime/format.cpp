// The formatting language of the by-address libraries (see format.h for the directives): the
// directive reader, the conversions, the number text with its own rounding, and the date and time
// texts over the day numbers of runtime/shims.h.
#include "runtime/format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/shims.h"

namespace {

constexpr double FIXED_LIMIT = 1.0e15;     // above it every mode takes the exponent form
constexpr double GENERAL_LIMIT = 1.0e6;    // mode 1: above it, or below 0.1, the exponent form
constexpr std::int32_t POINT_LIMIT = 120;  // more digits never show in a 132-character output
constexpr std::int32_t NUMBER_TEXT_SIZE = POINT_LIMIT + 48;

constexpr char digit_characters[] = "0123456789ABCDEF";
constexpr char quote_character = '"';
constexpr const char* not_set_text = "not set";  // a date or time of -2
constexpr const char* never_text = "never";      // a date or time of -3
constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days of the year at the end of each month, in a leap year and in a common year.
constexpr std::int32_t month_ends[2][12] = {
    {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
    {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365}};

struct FormatState {
    char number_text[NUMBER_TEXT_SIZE] = {};  // the text double_to_text answers
};

// One directive as read from the format.
struct Directive {
    bool reverse = false;  // "-": padding before the text
    char fill = ' ';       // "0" pads with zeros
    bool has_width = false;
    std::int32_t width = 0;
    std::int32_t precision = -1;  // -1: none given
    char letter = '\0';           // upper case
};

// The text a conversion produced: its true length and where its characters are. Only as many
// characters as the output takes are ever read, so the length of a caller's text may exceed what
// lies behind its address as long as the output fills first.
struct Piece {
    const char* chars = nullptr;
    std::int64_t length = 0;
};

// The output being written: characters go in while the position is below the limit.
struct Output {
    counted_string* out;
    std::int32_t position = 0;
    std::int32_t limit = COUNTED_STRING_CAPACITY;

    void put(char c) {
        if (position < limit) out->text[position++] = c;
    }
    bool full() const { return position >= limit; }
    void fill(char c, std::int64_t count) {
        for (; count > 0 && !full(); --count) put(c);
    }
    void put_piece(const Piece& piece, const Directive& directive) {
        const std::int64_t pad = directive.width - piece.length;
        if (directive.reverse) fill(directive.fill, pad);
        for (std::int64_t at = 0; at < piece.length && !full(); ++at) put(piece.chars[at]);
        if (!directive.reverse) fill(directive.fill, pad);
    }
};

}  // namespace

static constinit FormatState format_state;

// ---- Numbers ------------------------------------------------------------------------------------

// Digits of a signed value in the base, "-" first for a negative one.
static std::int32_t integer_text(std::int64_t value, std::int32_t base, char* text) {
    char reversed[72];
    std::int32_t count = 0;
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        reversed[count++] = digit_characters[magnitude % static_cast<std::uint64_t>(base)];
        magnitude /= static_cast<std::uint64_t>(base);
    } while (magnitude != 0);
    std::int32_t length = 0;
    if (value < 0) text[length++] = '-';
    while (count > 0) text[length++] = reversed[--count];
    return length;
}

const char* double_to_text(double value, std::int32_t digits, std::int32_t mode,
                           std::int32_t point) {
    char* const text = format_state.number_text;
    std::int32_t at = 0;
    if (std::isnan(value)) {
        std::strcpy(text, "NAN");
        return text;
    }
    if (digits < 0) digits = 7;
    if (digits > 15) digits = 15;
    if (value < 0) {
        text[at++] = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        std::strcpy(text + at, "INF");
        return text;
    }
    if (value > FIXED_LIMIT ||
        (mode >= 1 && value != 0.0 && (value > GENERAL_LIMIT || value < 0.1)))
        mode = -1;
    const bool exponent_form = mode < 0;
    // Normalise into [1, 10), counting the decimal exponent.
    std::int32_t exponent = 0;
    if (value > 0) {
        for (; value < 0.000001; exponent -= 6) value *= 1000000.0;
        for (; value < 1.0; exponent -= 1) value *= 10.0;
        for (; value >= 1000000.0; exponent += 6) value *= 0.000001;
        for (; value >= 10.0; exponent += 1) value *= 0.1;
    }
    if (exponent_form) {
        point = std::clamp(point, -POINT_LIMIT, POINT_LIMIT);
        exponent -= point;
    } else {
        point = exponent;
    }
    if (-1 - point > digits) point = -1 - digits;
    std::int32_t printed = point + digits + 1;
    // Rounded one place beyond the last printed digit, not at it.
    value += 5.0 * std::pow(10.0, -(printed + 1));
    if (value >= 10.0) {
        ++exponent;
        value = 1.0;
        if (!exponent_form) ++printed, ++point;
    }
    if (point < 0) {
        text[at++] = '0';
        text[at++] = '.';
        for (std::int32_t zeros = -(point + 1); zeros > 0; --zeros) text[at++] = '0';
    }
    for (std::int32_t index = 0; index < printed; ++index) {
        const auto digit = std::clamp(static_cast<std::int32_t>(value), 0, 9);
        text[at++] = static_cast<char>('0' + digit);
        value = (value - digit) * 10.0;
        if (index == point) text[at++] = '.';
    }
    if (exponent_form) {
        text[at++] = 'E';
        text[at++] = exponent < 0 ? '-' : '+';
        const std::int32_t magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) text[at++] = '0';
        at += integer_text(magnitude, 10, text + at);
    }
    text[at] = '\0';
    return text;
}

// ---- Dates and times ----------------------------------------------------------------------------

// Two digits of a value 0 to 99; the tens digit is a blank below 10 when blank_tens is set.
static void two_digits(char* text, std::int32_t value, bool blank_tens) {
    text[0] = blank_tens && value < 10 ? ' ' : static_cast<char>('0' + value / 10);
    text[1] = static_cast<char>('0' + value % 10);
}

void day_number_text(char* buffer, std::int32_t day, std::int32_t slash_form) {
    // Four-year cycles from 1 January 1968 (day -728), a leap year first.
    const std::int64_t since_1968 = static_cast<std::int64_t>(day) + 728;
    std::int64_t cycle = since_1968 / 1461;
    std::int64_t in_cycle = since_1968 % 1461;
    if (in_cycle < 0) in_cycle += 1461, --cycle;
    const bool leap = in_cycle < 366;
    const std::int64_t year_in_cycle = leap ? 0 : 1 + (in_cycle - 366) / 365;
    const auto day_of_year =
        static_cast<std::int32_t>(leap ? in_cycle : (in_cycle - 366) % 365) + 1;
    const std::int64_t year = 68 + 4 * cycle + year_in_cycle;  // counted from 1900
    const std::int32_t* ends = month_ends[leap ? 0 : 1];
    std::int32_t month = 0;
    while (ends[month] < day_of_year) ++month;
    const std::int32_t day_of_month = day_of_year - (month > 0 ? ends[month - 1] : 0);
    const auto year_digits = static_cast<std::int32_t>((year % 100 + 100) % 100);
    if (slash_form) {
        two_digits(buffer, month + 1, true);
        buffer[2] = '/';
        two_digits(buffer + 3, day_of_month, false);
        buffer[5] = '/';
        two_digits(buffer + 6, year_digits, false);
        return;
    }
    two_digits(buffer, day_of_month, true);
    buffer[2] = '-';
    std::memcpy(buffer + 3, month_names[month], 3);
    buffer[6] = '-';
    two_digits(buffer + 7, year_digits, false);
}

void day_time_text(char* buffer, std::int32_t tenths, std::int32_t twenty_four_hour) {
    constexpr std::int32_t tenths_per_day = 24 * 600;
    tenths = (tenths % tenths_per_day + tenths_per_day) % tenths_per_day;
    std::int32_t hours = tenths / 600;
    const char half = hours < 12 ? 'A' : 'P';
    if (!twenty_four_hour && hours > 12) hours -= 12;
    two_digits(buffer, hours, true);
    buffer[2] = ':';
    two_digits(buffer + 3, tenths % 600 / 10, false);
    buffer[5] = ' ';
    buffer[6] = half;
    buffer[7] = 'm';
}

// ---- The engine ---------------------------------------------------------------------------------

namespace {

// The arguments in the order the directives take them.
class ArgumentList {
public:
    explicit ArgumentList(format_arguments arguments) : arguments_(arguments) {}
    // The next address, or null when the list is used up.
    const void* next() {
        if (arguments_.addresses == nullptr || taken_ >= arguments_.count) return nullptr;
        return arguments_.addresses[taken_++];
    }
    std::int32_t next_int() {
        const auto* value = static_cast<const std::int32_t*>(next());
        return value != nullptr ? *value : 0;
    }

private:
    format_arguments arguments_;
    std::int32_t taken_ = 0;
};

}  // namespace

// A run of decimal digits (kept below a bound so that it cannot overflow).
static std::int32_t digits_run_value(std::string_view format, std::size_t& at) {
    std::int32_t value = 0;
    for (; at < format.size() && format[at] >= '0' && format[at] <= '9'; ++at)
        value = std::min(value * 10 + (format[at] - '0'), 100000000);
    return value;
}

// Reads a directive after its "%"; false when the format ends inside it.
static bool directive_read(std::string_view format, std::size_t& at, ArgumentList& arguments,
                           Directive& directive) {
    if (at < format.size() && format[at] == '-') directive.reverse = true, ++at;
    if (at < format.size() && format[at] == '#') ++at;
    if (at < format.size() && format[at] == '0') directive.fill = '0', ++at;
    if (at < format.size() && format[at] == '*') {
        directive.has_width = true;
        directive.width = arguments.next_int();
        ++at;
    } else if (at < format.size() && format[at] >= '0' && format[at] <= '9') {
        directive.has_width = true;
        directive.width = digits_run_value(format, at);
    }
    if (at < format.size() && format[at] == '.') {
        ++at;
        if (at < format.size() && format[at] == '*') {
            directive.precision = arguments.next_int();
            ++at;
        } else {
            directive.precision = digits_run_value(format, at);
        }
    }
    if (at >= format.size()) return false;
    const char letter = format[at++];
    directive.letter =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    return true;
}

// The first `keep` characters of a fixed-length text: keep 1 to length keeps that many, any other
// precision the whole text.
static Piece kept(const char* text, std::int32_t length, std::int32_t keep) {
    return {text, keep >= 1 && keep <= length ? keep : length};
}

// A date or time directive: the value -1 means now, -2 and -3 give the module's fixed texts.
static Piece date_or_time(const Directive& directive, const std::int32_t* value, char* scratch) {
    if (value == nullptr) return {};
    std::int32_t given = *value;
    if (given == -2)
        return kept(not_set_text, static_cast<std::int32_t>(std::strlen(not_set_text)),
                    directive.precision);
    if (given == -3)
        return kept(never_text, static_cast<std::int32_t>(std::strlen(never_text)),
                    directive.precision);
    const bool is_date = directive.letter == 'D' || directive.letter == 'Y';
    if (given == -1) {
        std::int32_t today[2];
        day_number_today(today);
        given = today[is_date ? 0 : 1];
    }
    switch (directive.letter) {
        case 'D':
            day_number_text(scratch, given, 0);
            return kept(scratch, 9, directive.precision);
        case 'Y':
            day_number_text(scratch, given, 1);
            return kept(scratch, 8, directive.precision);
        case 'T':
            day_time_text(scratch, given, 0);
            return kept(scratch, 8, directive.precision);
        default:  // 'W'
            day_time_text(scratch, given, 1);
            return kept(scratch, 5, directive.precision);
    }
}

// The text of a conversion letter; `offset` is the text offset or point set by P.
static Piece conversion(const Directive& directive, ArgumentList& arguments, std::int32_t& offset,
                        char* scratch) {
    const void* address = arguments.next();
    const std::int32_t text_offset = std::max(offset, 0);
    switch (directive.letter) {
        case 'A': {
            offset = 0;
            if (address == nullptr || directive.precision <= 0) return {};
            return {static_cast<const char*>(address) + text_offset, directive.precision};
        }
        case 'C': {
            offset = 0;
            const auto* text = static_cast<const counted_string*>(address);
            if (text == nullptr) return {};
            const std::string_view chars = counted_view(*text);
            std::int64_t length = static_cast<std::int64_t>(chars.size()) - text_offset;
            if (directive.precision >= 0)
                length = std::min<std::int64_t>(length, directive.precision);
            return {chars.data() + std::min<std::size_t>(text_offset, chars.size()),
                    std::max<std::int64_t>(length, 0)};
        }
        case 'N': {
            offset = 0;
            if (address == nullptr) return {};
            const char* chars = static_cast<const char*>(address) + text_offset;
            const std::int32_t most = directive.precision >= 0 ? directive.precision : 132;
            std::int32_t length = 0;
            while (length < most && chars[length] != ' ' && chars[length] != '\0') ++length;
            return {chars, length};
        }
        case 'S': {
            const auto* chars = static_cast<const char*>(address);
            if (chars == nullptr) return {};
            const std::size_t most = directive.precision >= 0
                                         ? static_cast<std::size_t>(directive.precision)
                                         : static_cast<std::size_t>(-1);
            return {chars, static_cast<std::int64_t>(strnlen(chars, most))};
        }
        case 'F':
        case 'G':
        case 'R': {
            const std::int32_t point = offset;
            offset = 0;
            const auto* value = static_cast<const double*>(address);
            if (value == nullptr) return {};
            const std::int32_t mode = directive.letter == 'F'   ? 0
                                      : directive.letter == 'G' ? 1
                                                                : -1;
            const char* text = double_to_text(
                *value, directive.precision >= 0 ? directive.precision : 6, mode, point);
            return {text, static_cast<std::int64_t>(std::strlen(text))};
        }
        case 'D':
        case 'Y':
        case 'T':
        case 'W':
            return date_or_time(directive, static_cast<const std::int32_t*>(address), scratch);
        case 'L': {
            const auto* pair = static_cast<const std::int32_t*>(address);
            if (pair == nullptr) return {};
            return {scratch, integer_text(static_cast<std::int64_t>(pair[0]) * 65536 + pair[1], 10,
                                          scratch)};
        }
        default: {  // H, O, I, J, U
            const auto* value = static_cast<const std::int32_t*>(address);
            if (value == nullptr) return {};
            const std::int32_t base = directive.letter == 'H'   ? 16
                                      : directive.letter == 'O' ? 8
                                                                : 10;
            return {scratch, integer_text(*value, base, scratch)};
        }
    }
}

void format_engine(counted_string* out, const counted_string* format, format_arguments arguments) {
    const std::string_view text = counted_view(*format);
    ArgumentList argument_list(arguments);
    Output output{out};
    const std::int32_t held = std::clamp(out->length, 0, COUNTED_STRING_CAPACITY);
    std::int32_t offset = 0;  // set by P for the next conversion that uses it
    std::size_t group_start = 0;
    std::int32_t group_count = 0;
    bool in_group = false;
    char scratch[80];
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '%') {
            output.put(text[at++]);
            continue;
        }
        ++at;
        Directive directive;
        if (!directive_read(text, at, argument_list, directive)) break;
        switch (directive.letter) {
            case 'A':
            case 'C':
            case 'D':
            case 'Y':
            case 'F':
            case 'G':
            case 'R':
            case 'H':
            case 'O':
            case 'I':
            case 'J':
            case 'U':
            case 'L':
            case 'N':
            case 'S':
            case 'T':
            case 'W':
                output.put_piece(conversion(directive, argument_list, offset, scratch), directive);
                break;
            case 'Q':
                output.put_piece({&quote_character, 1}, directive);
                break;
            case 'P':
                offset = directive.width;
                break;
            case 'M':
                if (directive.width >= 1)
                    output.limit = std::min(directive.width, COUNTED_STRING_CAPACITY);
                break;
            case 'X':
                output.fill(' ', directive.width - output.position);
                break;
            case 'Z':
                output.position = held;
                break;
            case '(':
                in_group = true;
                group_start = at;
                group_count = directive.width;
                break;
            case ')':
                if (in_group && --group_count > 0)
                    at = group_start;
                else
                    in_group = false;
                break;
            default:  // no conversion: the character as it stands
                output.put(text[at - 1]);
                break;
        }
    }
    out->length = output.position;
}
