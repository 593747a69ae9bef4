// The counted string: a name as the by-address code of every layer carries it, and its two
// by-value forms. It lies at the bottom of the system, beside the operating-system file layer
// that takes its names in this form; the conversions of the by-address code are in
// runtime/counted.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr std::int32_t COUNTED_STRING_CAPACITY = 132;

// A name as the by-address code carries it: a length and a fixed text field. The text need not end
// in a zero byte; the conversions add one after the text when the field has room for it.
struct counted_string {
    std::int32_t length;  // characters in use; above 132 is refused everywhere
    char text[COUNTED_STRING_CAPACITY];
};
static_assert(sizeof(counted_string) == 136, "a length word and 132 characters");

// By-value forms: the text of a counted string, a length outside 0 to 132 counting as the nearest
// bound; and a counted string set from a text cut to 132 characters, with a zero byte behind when
// the field has room (the text may lie inside the target).
inline std::string_view counted_view(const counted_string& text) {
    return {text.text,
            static_cast<std::size_t>(std::clamp(text.length, 0, COUNTED_STRING_CAPACITY))};
}
inline void counted_set(counted_string& target, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), COUNTED_STRING_CAPACITY);
    std::memmove(target.text, text.data(), length);
    target.length = static_cast<std::int32_t>(length);
    if (length < sizeof target.text) target.text[length] = '\0';
}
