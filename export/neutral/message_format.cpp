// Catalogue formats and their arguments: the table of what the program passes for every message
// number it prints, the check of a format against it, and the formatter that the catalogue uses
// instead of printf. Compiled into the program and into the data generator.
#include "export/neutral/message_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

// One row per message number that the exporter or the converters print (or read as a list).
// Kinds: i integer, r real, t text. Call sites pass exactly these; the catalogue's formats may
// use fewer of them but never others.
static constexpr message_signature signature_table[] = {
    // DXF writer: file name, kind counters and their names (one line per counter).
    {100, "", false, 0},
    {101, "ti", false, 0},  // kind name, count
    {102, "i", false, 0},   // sum of the counters
    {103, "tt", false, 0},  // output file name, why it was not written
    {104, "", true, 22},    // the 22 kind names
    {105, "", false, 0},
    {106, "t", false, 0},   // output file name
    // Conversion statistics.
    {201, "ti", false, 0},   // class or subtype name, count
    {202, "i", false, 0},    // total
    {203, "", true, 0},      // default class name first
    {204, "", true, 0},      // class names by class-name index
    {205, "", true, 40},     // subtype names of class 25
    {206, "", true, 20},     // subtype names of class 26
    {207, "iii", false, 0},  // entity, class, subtype
    {208, "", true, 10},     // subtype names of class 70
    {209, "t", false, 0},    // class name
    {210, "t", false, 0},    // model name
    // Conversion failures.
    {501, "t", false, 0},  // model name
    {502, "i", false, 0},  // face entity
    {503, "t", false, 0},  // model name
    {504, "", false, 0},
    {505, "i", false, 0},  // entity
    {506, "t", false, 0},  // group name not found
    {507, "", false, 0},
    {508, "", false, 0},
    {509, "", false, 0},
    {510, "t", false, 0},  // what the search set-up said
    {511, "t", false, 0},  // input name
    {512, "i", false, 0},  // status
    {513, "t", false, 0},  // selection name not found
    {514, "", false, 0},
    {515, "t", false, 0},      // the model layers drawn on layer 256
    {520, "tt", false, 0},     // name, error text
    {521, "t", false, 0},      // error text
    {522, "iiitt", false, 0},  // entity, class, subclass, model name, error text
    {523, "itt", false, 0},    // entity, model name, error text
    {524, "t", false, 0},      // error text
    {525, "t", false, 0},      // error text
    {541, "", false, 0},
    {542, "tt", false, 0},   // item text, text of its code
    {550, "ri", false, 0},   // relative tolerance, face entity
    {560, "trr", false, 0},  // what was approximated, tolerance asked, tolerance used
    // Input collection.
    {20000, "", false, 0},
    // The run.
    {31000, "t", false, 0},  // command file name
    {31001, "t", false, 0},  // parameter file name
    {31002, "t", false, 0},  // command file name
    {31003, "t", false, 0},  // command file name
    {31004, "t", false, 0},  // prefix
    {31005, "t", false, 0},  // input name
    {31006, "", false, 0},
    {31007, "tt", false, 0},  // date, time
    {31008, "tt", false, 0},  // date, time
    {31009, "t", false, 0},   // log file name
    {31010, "", false, 0},
    {31011, "t", false, 0},  // why the exporter stops
    {31012, "", false, 0},
    {31013, "", false, 0},
    {31014, "", false, 0},
    {31015, "", false, 0},
    {31016, "i", false, 0},    // number of arena blocks
    {31017, "iii", false, 0},  // block number, size in kilobytes, bytes unused
    {31501, "iii", false, 0},  // model entity, class code, subtype
    {31502, "i", false, 0},    // class number
    // Parameters, files and menus.
    {32600, "", false, 0},
    {32601, "", false, 0},
    {32602, "", false, 0},
    {32603, "", false, 0},
    {32604, "", false, 0},
    {32605, "", false, 0},
    {32606, "", false, 0},
    {32607, "", false, 0},
    {32608, "", false, 0},
    {32609, "", false, 0},
    {32610, "ii", false, 0},  // first and last item number
    {32611, "", false, 0},
    {32612, "", false, 0},
    {32613, "", false, 0},
    {32614, "", false, 0},
    {32615, "", false, 0},
    {32616, "", false, 0},
    {32620, "t", false, 0},  // parameter file name
    {32621, "", false, 0},
    {32622, "", false, 0},
    {32623, "ttt", false, 0},  // name, value text, why it was not taken (32630 to 32637)
    {32624, "", false, 0},
    {32625, "t", false, 0},  // parameter file name
    {32626, "", false, 0},
    {32627, "ii", false, 0},  // lowest and highest number
    {32628, "t", false, 0},   // parameter file name
    {32629, "t", false, 0},   // parameter file name
    {32630, "", false, 0},
    {32631, "", false, 0},
    {32632, "ii", false, 0},  // lowest and highest value
    {32633, "rr", false, 0},  // lowest and highest value
    {32634, "t", false, 0},   // the choices
    {32635, "t", false, 0},   // the choices the text begins
    {32636, "i", false, 0},   // the most that can be chosen
    {32637, "", false, 0},
    {32638, "t", false, 0},   // the choices of a several-of setting
    {32643, "", false, 0},
    {32644, "", false, 0},
    {32645, "tt", false, 0},  // model name, status text
    {32646, "t", false, 0},   // the input argument or pattern
    {32647, "ttt", false, 0}, // drawing name, earlier input, this input
    {32652, "tt", false, 0},  // log file name, why it cannot be opened
    {32653, "", false, 0},
    {32654, "", false, 0},
    {32655, "", false, 0},
    {32656, "", false, 0},
    {32657, "", false, 0},
    {32658, "t", false, 0},  // log file name
    {32659, "", false, 0},
    {32777, "", false, 0},
    // Converters.
    {37108, "ttt", false, 0},     // three texts of a kernel status
    {37200, "ii", false, 0},      // status, face entity
    {37201, "t", false, 0},       // what failed
    {37202, "rttrrr", false, 0},  // value, keyword, file name, low, high, default
    {37204, "t", false, 0},       // retry text
    {37205, "t", false, 0},       // what was missing
    {37206, "i", false, 0},       // index word
    {0, nullptr, false, 0},
};

const message_signature* message_signatures() {
    return signature_table;
}

// The rows run by number, without repeats, so that a number is found by halving: every message
// printed is checked against its row.
static constexpr bool rows_by_number() {
    for (std::size_t k = 1; k + 1 < std::size(signature_table); ++k)
        if (signature_table[k].number <= signature_table[k - 1].number) return false;
    return true;
}
static_assert(rows_by_number(), "the signature rows run by number, each number once");

const message_signature* message_signature_find(std::int32_t number) {
    const message_signature* end = signature_table + std::size(signature_table) - 1;
    const message_signature* row = std::lower_bound(
        signature_table, end, number,
        [](const message_signature& a, std::int32_t wanted) { return a.number < wanted; });
    return row != end && row->number == number ? row : nullptr;
}

std::int32_t message_percent_count(const char* text) {
    std::int32_t count = 0;
    for (; text && *text; ++text)
        if (*text == '%') ++count;
    return count;
}

namespace {

// One conversion of a format: its text (from "%" to the letter) and the kind it takes.
struct conversion {
    std::size_t length = 0;  // characters from the "%" through the letter
    char letter = 0;         // '%' for a literal percent sign
    char kind = 0;           // 'i', 'r', 't'; 0 for "%%"
};

char kind_of_letter(char letter) {
    switch (letter) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
            return 'i';
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            return 'r';
        case 's':
            return 't';
        default:
            return 0;
    }
}

bool is_flag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

// Reads the conversion that starts at format[0] == '%'. False when it is not a plain form.
bool conversion_read(const char* format, conversion* out, std::string* why) {
    std::size_t at = 1;
    if (format[at] == '%') {
        *out = {2, '%', 0};
        return true;
    }
    while (is_flag(format[at])) ++at;
    std::size_t digits = 0;
    while (format[at] >= '0' && format[at] <= '9') ++at, ++digits;
    if (digits > 3) return *why = "width of more than three digits", false;
    if (format[at] == '.') {
        ++at;
        digits = 0;
        while (format[at] >= '0' && format[at] <= '9') ++at, ++digits;
        if (digits > 3) return *why = "precision of more than three digits", false;
    }
    const char letter = format[at];
    const char kind = letter ? kind_of_letter(letter) : 0;
    if (kind == 0) {
        *why = letter ? std::string("conversion letter '") + letter + "' is not allowed"
                      : std::string("format ends inside a conversion");
        return false;
    }
    *out = {at + 1, letter, kind};
    return true;
}

// Appends the value in the printf form of `conversion` to out: most values fit a buffer on the
// stack; a longer one is printed again into the string at its measured size.
template <typename T>
void append_converted(std::string& out, const char* conversion, T value) {
    char room[64];
    const int needed = std::snprintf(room, sizeof room, conversion, value);
    if (needed < 0) {
        out += '?';
        return;
    }
    const auto size = static_cast<std::size_t>(needed);
    if (size < sizeof room) {
        out.append(room, size);
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + size + 1);
    std::snprintf(out.data() + start, size + 1, conversion, value);
    out.resize(start + size);
}

void append_integer(std::string& out, const std::string& conversion, char letter,
                    std::int64_t value) {
    // Values are 32-bit in the system: unsigned forms show a negative value as its 32-bit word.
    unsigned long long word = static_cast<unsigned long long>(value);
    if (value < 0 && value >= INT32_MIN) word = static_cast<std::uint32_t>(value);
    // A bare "%d" or "%u" (the trace lines a conversion writes for every entity) needs no printf.
    if (conversion.size() == 2 && (letter == 'd' || letter == 'i' || letter == 'u')) {
        char digits[24];
        const std::to_chars_result written =
            letter == 'u'
                ? std::to_chars(digits, digits + sizeof digits, word)
                : std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        out.append(digits, written.ptr);
        return;
    }
    const std::string full = conversion.substr(0, conversion.size() - 1);
    if (letter == 'c')
        return append_converted(out, (full + 'c').c_str(), static_cast<int>(value & 0xff));
    if (letter == 'd' || letter == 'i')
        return append_converted(out, (full + "lld").c_str(), static_cast<long long>(value));
    append_converted(out, (full + "ll" + letter).c_str(), word);
}

void append_measured(std::string& out, const std::string& conversion, const message_arg& arg) {
    // The conversion was checked: flags, at most three digits of width and precision, one letter.
    if (arg.kind == 'r') return append_converted(out, conversion.c_str(), arg.real);
    const char* text = arg.text ? arg.text : "";
    if (conversion == "%s") {
        out += text;
        return;
    }
    append_converted(out, conversion.c_str(), text);
}

}  // namespace

bool message_format_check(const char* format, const char* kinds, std::string* why) {
    std::string scratch;
    if (!why) why = &scratch;
    if (!format) return true;
    const std::size_t kind_count = kinds ? std::strlen(kinds) : 0;
    std::size_t used = 0;
    for (const char* at = format; *at;) {
        if (*at != '%') {
            ++at;
            continue;
        }
        conversion found;
        if (!conversion_read(at, &found, why)) return false;
        at += found.length;
        if (found.letter == '%') continue;
        if (used >= kind_count) {
            *why = "conversion " + std::to_string(used + 1) +
                   " has no argument (the program passes " + std::to_string(kind_count) + ")";
            return false;
        }
        if (kinds[used] != found.kind) {
            *why = "conversion " + std::to_string(used + 1) + " '%" + found.letter +
                   "' does not fit argument kind '" + kinds[used] + "'";
            return false;
        }
        ++used;
    }
    return true;
}

std::string message_format(const char* format, const message_arg* args, std::int32_t count) {
    std::string out;
    if (!format) return out;
    std::int32_t next = 0;
    std::string why;
    for (const char* at = format; *at;) {
        if (*at != '%') {
            const char* text = at;
            while (*at && *at != '%') ++at;
            out.append(text, at);
            continue;
        }
        conversion found;
        if (!conversion_read(at, &found, &why)) {
            out += *at++;  // not a conversion: the text as it stands
            continue;
        }
        const std::string conversion(at, found.length);
        at += found.length;
        if (found.letter == '%') {
            out += '%';
            continue;
        }
        if (next >= count || args[next].kind != found.kind) {
            out += '?';
            ++next;
            continue;
        }
        const message_arg& arg = args[next++];
        if (found.kind == 'i')
            append_integer(out, conversion, found.letter, arg.integer);
        else
            append_measured(out, conversion, arg);
    }
    return out;
}
