// Catalogue formats and their arguments. The formats of the message catalogue come from the
// defaults file, so they are never handed to printf: each format's conversions are checked
// against the argument kinds that the program passes for that message number (the table in
// message_format.cpp), once when the data generator builds the file and again when the program
// loads it, and messages are formatted here conversion by conversion into a measured string.
// This file depends on nothing else of the system: the data generator (tools/) compiles it too.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

// Numbers of the catalogue's messages that the program names; the catalogue itself is read
// with the parameters (export/params/catalogue.h), and the store and the writer send these too.
constexpr std::int32_t MESSAGE_FACE_CHECK_FAILED = 502;  // a face left out
constexpr std::int32_t MESSAGE_REFERENCE_MODEL = 503;    // names a placed model's file
constexpr std::int32_t MESSAGE_DEFINITION_UNREADABLE = 505;
constexpr std::int32_t MESSAGE_FACE_APPROXIMATED = 550;  // within a relaxed tolerance
constexpr std::int32_t MESSAGE_TOLERANCE_RELAXED = 560;
constexpr std::int32_t MESSAGE_LAYERS_MERGED = 515;  // model layers drawn on the drawing's last
constexpr std::int32_t MESSAGE_DRAWING_NOT_WRITTEN = 103;  // the drawing's name, why not
constexpr std::int32_t MESSAGE_ENTITIES_NOT_WRITTEN = 105;  // heads the counts of such a drawing
constexpr std::int32_t MESSAGE_CHOICES_NOT_MATCHED = 32638;  // a several-of setting refused
constexpr std::int32_t MESSAGE_NO_MODEL_NAMED = 32646;  // a run outside the menu without inputs
constexpr std::int32_t MESSAGE_DRAWING_TAKEN = 32647;   // a drawing the run wrote for another input


// Argument kinds: 'i' an integer (32-bit values, printed by d i u x X o c), 'r' a real (double,
// printed by f F e E g G), 't' a text (printed by s).
struct message_arg {
    char kind = 0;
    std::int64_t integer = 0;
    double real = 0.0;
    const char* text = nullptr;
};

inline message_arg message_arg_from(const char* text) {
    return {'t', 0, 0.0, text};
}
inline message_arg message_arg_from(const std::string& text) {
    return {'t', 0, 0.0, text.c_str()};
}
template <typename T>
requires std::is_integral_v<T> message_arg message_arg_from(T value) {
    return {'i', static_cast<std::int64_t>(value), 0.0, nullptr};
}
template <typename T>
requires std::is_floating_point_v<T> message_arg message_arg_from(T value) {
    return {'r', 0, static_cast<double>(value), nullptr};
}

// What the program passes for one message number: the kinds in order ("" for none). A list
// entry is never formatted: its lines are names that the program reads one by one, and
// line_count, when above 0, is the number of lines it needs.
struct message_signature {
    std::int32_t number;
    const char* kinds;
    bool list;
    std::int32_t line_count;
};

// The signature of a message number, or null for a number the program never prints.
const message_signature* message_signature_find(std::int32_t number);
// Every signature, ended by an entry whose number is 0 (for the generator and the tests).
const message_signature* message_signatures();

// Checks a format against the argument kinds: every conversion must be one of the plain forms
// (flags, a width and a precision of at most three digits each, one of the conversion letters
// above, "%%"), and the n-th conversion must take the n-th kind; fewer conversions than kinds is
// allowed. Returns true when it may be used; otherwise *why says what is wrong.
bool message_format_check(const char* format, const char* kinds, std::string* why);

// Formats a checked format with the arguments. A conversion without an argument of its kind
// (which the checks above rule out for the catalogue) prints "?" instead of reading anything.
std::string message_format(const char* format, const message_arg* args, std::int32_t count);

// Number of "%" characters in a text (the catalogue's sizing rule counts them).
std::int32_t message_percent_count(const char* text);
