// Case-blind comparisons, case copies, last occurrence, wildcard matching and the digit tables
// of handle texts.
#include "runtime/strmatch.h"

#include <array>
#include <cassert>
#include <cstring>

namespace {
// The digit texts of handles; the second is the one in use once hex_digits_init has run.
constexpr const char* digit_texts[2] = {"0123456789ABCDEF", "0123456789abcdef"};

constexpr std::array<std::uint8_t, 256> no_digits() {
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values) v = 0xFF;
    return values;
}

struct StrMatchState {
    const char* digit_chars = digit_texts[0];                  // the current digit text
    std::array<std::uint8_t, 256> digit_values = no_digits();  // position of a character in it
};
}  // namespace
static constinit StrMatchState strmatch_state;

static std::int32_t signed_char(char c) {
    return static_cast<signed char>(c);
}
static bool is_lower(std::int32_t c) {
    return c >= 'a' && c <= 'z';
}
static bool is_upper(std::int32_t c) {
    return c >= 'A' && c <= 'Z';
}
static std::int32_t capital(char c) {
    const std::int32_t v = signed_char(c);
    return is_lower(v) ? v - 32 : v;
}

std::int32_t str_compare_mapped(const char* a, const char* b) {
    assert(a != nullptr && b != nullptr);
    for (; *b != '\0'; ++a, ++b) {
        // When a ends here the difference is minus the capital of b's character.
        const std::int32_t difference = capital(*a) - capital(*b);
        if (difference != 0) return difference;
    }
    return signed_char(*a);
}

std::int32_t str_compare_nocase_n(const char* a, const char* b, std::int32_t n) {
    assert(a != nullptr && b != nullptr);
    for (std::int32_t i = 0; i < n; ++i) {
        if (a[i] == '\0') return -capital(b[i]);
        if (b[i] == '\0') return capital(a[i]);
        const std::int32_t difference = capital(a[i]) - capital(b[i]);
        if (difference != 0) return difference;
    }
    return 0;
}

void str_to_lower_case_copy(char* destination, const char* source) {
    for (;; ++source, ++destination) {
        const std::int32_t c = signed_char(*source);
        *destination = static_cast<char>(is_upper(c) ? c + 32 : c);
        if (c == 0) return;
    }
}

void str_to_upper_copy(char* destination, const char* source) {
    for (;; ++source, ++destination) {
        *destination = static_cast<char>(capital(*source));
        if (*source == '\0') return;
    }
}

const char* str_find_last(const char* text, const char* sub) {
    assert(text != nullptr && sub != nullptr);
    // Searching on after an empty hit would step past the terminating zero.
    if (*sub == '\0') return text + std::strlen(text);
    const char* last = nullptr;
    for (const char* hit = std::strstr(text, sub); hit != nullptr; hit = std::strstr(hit + 1, sub))
        last = hit;
    return last;
}

// The matcher of both forms. It walks text and pattern together and remembers only the latest
// run character: when a later part fails, the run takes one more character and the rest of the
// pattern is tried again from there. Backing up to an earlier run can never help, since the
// latest run can already take whatever an earlier one would have taken, so this gives the same
// answer as trying every split in turn, without its exponential cost.
static std::int32_t match(char escape, char run, char single, const char* pattern, const char* text,
                          bool nocase) {
    assert(pattern != nullptr && text != nullptr);
    auto same = [nocase](char p, char t) { return nocase ? capital(p) == capital(t) : p == t; };
    const char* p = pattern;
    const char* t = text;
    const char* after_run = nullptr;  // pattern after the latest run character
    const char* run_start = nullptr;  // text position its current attempt starts at
    while (*t != '\0') {
        if (*p != '\0' && *p == run) {
            if (p[1] == '\0') return 1;  // a final run takes the rest of the text
            after_run = ++p;
            run_start = t;
            continue;
        }
        bool matched = false;
        const char* next = p;
        if (*p == '\0') {
            matched = false;  // text left over
        } else if (*p == single) {
            matched = true;
            next = p + 1;
        } else if (*p == escape) {
            if (p[1] == '\0') return 0;  // nothing can ever match an escape at the end
            matched = same(p[1], *t);
            next = p + 2;
        } else {
            matched = same(*p, *t);
            next = p + 1;
        }
        if (matched) {
            p = next;
            ++t;
            continue;
        }
        if (after_run == nullptr) return 0;
        p = after_run;
        t = ++run_start;
    }
    while (*p != '\0' && *p == run) ++p;
    return *p == '\0' ? 1 : 0;
}

std::int32_t wildcard_match(char escape, char run, char single, const char* pattern,
                            const char* text) {
    return match(escape, run, single, pattern, text, /*nocase=*/false);
}

std::int32_t wildcard_match_nocase(char escape, char run, char single, const char* pattern,
                                   const char* text) {
    return match(escape, run, single, pattern, text, /*nocase=*/true);
}

void hex_digits_init() {
    strmatch_state.digit_chars = digit_texts[1];
    for (std::uint8_t position = 0; position < 16; ++position)
        strmatch_state.digit_values[static_cast<unsigned char>(digit_texts[1][position])] =
            position;
}

const char* hex_digit_chars() {
    return strmatch_state.digit_chars;
}
const std::uint8_t* hex_digit_values() {
    return strmatch_state.digit_values.data();
}
