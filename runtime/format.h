// The formatting language of the by-address libraries: a format held in a counted string is
// interpreted into an output counted string of at most 132 characters, every argument passed by
// its address. It knows integers, doubles, several kinds of text, dates held as day numbers and
// times held as tenths of a minute (runtime/shims.h), a repeated group, tab columns, an output
// limit and appending to the text already in the output.
//
// A directive is "%" [-] [#] [0] [width or *] [. precision or *] letter; the letters are the same
// in either case; "*" takes the next argument's int. A character that is no letter below is
// copied as it stands, so "%%" gives "%". Padding goes after the text, or before it with "-"
// (the reverse of printf); "0" pads with zeros; "#" is accepted and does nothing.
//
//   A  characters        exactly precision characters from the text offset (none without one)
//   C  counted_string    its characters from the text offset, at most precision
//   D  day number        " 1-Jan-70" (precision 1 to 9 keeps that many characters)
//   Y  day number        " 1/01/70" (precision 1 to 8)
//   F  double            fixed point: precision digits after the point (6 without one)
//   G  double            fixed point, or the exponent form for large or small magnitudes
//   R  double            exponent form: "1.234E+03"
//   H  int               hexadecimal; O octal; I, J, U decimal (all signed, "-" and the magnitude)
//   L  two ints          decimal of first * 65536 + second
//   N  characters        from the text offset up to the first blank, at most precision (132)
//   S  terminated text   at most precision characters
//   T  time              " 1:30 Pm", the 12-hour clock (precision 1 to 8)
//   W  time              "13:30", the 24-hour clock (precision 1 to 5)
//   Q  none              one double quote
//   P  none              the width becomes the text offset of the next A, C or N, or the point
//                        of the next F, G or R; the conversion that uses it resets it to 0
//   M  none              with a width of 1 or more: the output holds at most width characters
//   X  none              blanks up to column width
//   Z  none              writing goes on after the text the output already holds
//   (  )                 a group run width times (once for 0 or 1); groups do not nest
// For D, Y, T and W the value -1 means now; -2 and -3 give the texts "not set" and "never".
//
// Nothing is reported: characters past the end or the limit are dropped, and a directive whose
// argument is missing (past the end of the list, or a null address) converts to an empty text.
#pragma once

#include <cstdint>

#include "runtime/counted.h"

// The addresses of the arguments, in the order the directives take them.
struct format_arguments {
    const void* const* addresses;
    std::int32_t count;
};

// Interprets the format into out; out's length word ends as the number of characters it holds.
void format_engine(counted_string* out, const counted_string* format, format_arguments arguments);

// The front end: each argument is an address (of an int, a double, a counted_string, characters).
template <typename... Values>
void format_printf(counted_string* out, const counted_string* format, const Values*... values) {
    const void* const addresses[] = {static_cast<const void*>(values)..., nullptr};
    format_engine(out, format, {addresses, static_cast<std::int32_t>(sizeof...(Values))});
}

// The text of a double in a module buffer that the next call overwrites, ended by a zero byte.
// digits: digits after the point (below 0: 7, above 15: 15). mode 0 fixed point, 1 fixed point
// unless the magnitude is above 1,000,000 or below 0.1, -1 the exponent form (always taken above
// 1e15). point: in the exponent form, the digits before the point less one. The value is rounded
// one place beyond the last digit printed, so 123.456 with 2 digits gives "123.45". Infinities
// and NaNs give "INF", "-INF" and "NAN".
const char* double_to_text(double value, std::int32_t digits, std::int32_t mode,
                           std::int32_t point);

// Nine characters "dd-Mon-yy" (the day's tens digit blank below 10) or, with slash_form, eight
// characters "mm/dd/yy" (the month's tens digit blank below 10); no terminating zero. The year is
// the last two digits of the year counted from 1900; every fourth year is a leap year, as in the
// day numbers themselves.
void day_number_text(char* buffer, std::int32_t day, std::int32_t slash_form);
// Eight characters "hh:mm Am" or "hh:mm Pm" (the hour's tens digit blank below 10): on the
// 24-hour clock with twenty_four_hour set, else on the 12-hour clock (12 stays 12, 0 stays 0);
// no terminating zero. The time is taken within one day.
void day_time_text(char* buffer, std::int32_t tenths, std::int32_t twenty_four_hour);
