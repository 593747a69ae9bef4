// The text helpers of the motion interpreter: names compared with their trailing numbers as
// numbers, upper-casing, trimming and blank-filling in place, formatting into a bounded buffer,
// counted strings and a range copy of doubles. Every argument by address; element numbers of the
// range copy count from 1.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/counted.h"
#include "runtime/format.h"

// Copies source elements first, first + 1, ... up to element count into destination elements
// from, from + 1, ... below element `to`; whichever bound is met first ends the copy.
void doubles_copy_range(const double* source, const std::int32_t* first, const std::int32_t* count,
                        double* destination, const std::int32_t* from, const std::int32_t* to);

// Upper-cases every letter of the terminated text in place.
void text_upper(char* text);
// Cuts the trailing blanks of the terminated text.
void text_trim_right(char* text);
// Appends blanks until the text has width characters; a text at least that long is left as it
// is. The buffer holds width + 1 characters.
void text_pad(char* text, const std::int32_t* width);
// 1 when the text matches the pattern of the shared model services' comparison (wildcards, case
// folded), else 0.
std::int32_t text_compare_service(const char* text, const char* pattern);

// Sets the counted string from the terminated text; a text longer than the counted string's 132
// characters is cut there.
void counted_string_set(counted_string* counted, const char* text);

// Formats the values (each by address, as format_printf takes them) into the counted string and
// copies it with a terminator into the buffer (at least 133 characters): 0, or COUNTED_NULL_TEXT
// for a null counted string, COUNTED_NULL_RESULT for a null buffer.
template <typename... Values>
std::int32_t text_format_bounded(char* buffer, counted_string* formatted,
                                 const counted_string* format, const Values*... values) {
    if (formatted == nullptr) return COUNTED_NULL_TEXT;
    if (buffer == nullptr) return COUNTED_NULL_RESULT;
    format_printf(formatted, format, values...);
    return counted_string_to_c(formatted, buffer);
}

// The text without its trailing run of digits, and that run.
void text_split_trailing_number(const char* text, std::string* head, std::string* digits);
// Names compared with their trailing numbers as numbers: 0 for equal texts; else the first
// byte difference of the heads (the texts without their trailing digits), or, for equal heads,
// a's trailing number minus b's (sign only: -1, 0 or 1), so that "N9" sorts before "N10".
std::int32_t text_compare_numbered(const char* a, const char* b);
