// Zero-terminated texts: comparisons that ignore case, copies that change case, the last
// occurrence of one text in another, pattern matching with a run wildcard, a single-character
// wildcard and an escape character, and the digit characters in which handles are written.
//
// Case is that of the C locale: 'a' to 'z' are lower case and 'A' to 'Z' upper case; a case change
// moves a character by 32. Characters are compared as signed 8-bit values.
#pragma once

#include <cstdint>

// Compares a and b with lower-case letters taken as their capitals: the first difference
// (capital of a minus capital of b); when b ends, the character of a at that place (0 when a ends
// too); when a ends first, minus the capital of b's character.
std::int32_t str_compare_mapped(const char* a, const char* b);
// The same over at most n characters: 0 for n of 0 or below and after n equal characters; when a
// ends first minus the capital of b's character, when b ends first the capital of a's.
std::int32_t str_compare_nocase_n(const char* a, const char* b, std::int32_t n);

// Copy source with its zero byte into destination, changing the case of letters.
void str_to_lower_case_copy(char* destination, const char* source);
void str_to_upper_copy(char* destination, const char* source);

// The last occurrence of sub in text (overlapping occurrences count), or null. An empty sub occurs
// last at the terminating zero of text.
const char* str_find_last(const char* text, const char* sub);

// 1 when text matches pattern, else 0. In the pattern the run character matches any run of
// characters (none included), the single character any one character, and the escape character
// makes the next pattern character literal; at one position the run role is tested first, then
// the single, then the escape role. A pattern that ends in the escape character never matches.
// Matching takes time proportional to at most the product of the two lengths.
std::int32_t wildcard_match(char escape, char run, char single, const char* pattern,
                            const char* text);
// The same with lower-case letters taken as their capitals on both sides, escaped ones included.
std::int32_t wildcard_match_nocase(char escape, char run, char single, const char* pattern,
                                   const char* text);

// Makes the lower-case digit text "0123456789abcdef" the current one and enters its characters
// in the table of digit values. Entries of other characters keep their values (0xFF, "not a
// digit", unless set before).
void hex_digits_init();
const char* hex_digit_chars();           // the current 16 digit characters
const std::uint8_t* hex_digit_values();  // 256 entries: a character's position in that text
