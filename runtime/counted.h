// Counted strings and the small by-address helpers that the older libraries call everywhere: bit
// fields inside word arrays and single values, word and double copies, character access, substring
// moves, blank filling and substring comparison, and the conversions between counted strings and
// zero-terminated texts (message facility 1135000).
//
// by_address_convention: a public routine of the older libraries takes every argument by address:
// integers, doubles, handles, arrays and counted_strings. Results go to out-arguments named last,
// the last one usually a status (0, or a negative status, or a message_code). Numeric arrays of the
// geometry and entity-access layers are indexed from 1 and are read through one_based
// (runtime/onebased.h); the character positions of the routines below are stated with each
// routine. State that such routines keep between calls lives in the module's state record. Where a
// by-value form is useful to C++ callers it is declared beside the by-address one.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"

// ---- Bit fields ------------------------------------------------------------------------------
// Bit offsets count from 0; bit 0 is the least significant bit of the first word, bit n lies in
// word n / 32 at bit n % 32. The mask of width w has the w lowest bits set (w from 0 to 32).
// A field never crosses a word end: its width is cut so that it ends in the word it starts in.

// Replaces the field by the low bits of value; returns the mask used (after cutting the width).
std::int32_t bit_range_set(std::int32_t* words, const std::int32_t* offset,
                           const std::int32_t* width, const std::int32_t* value);
// The field, right-aligned (unsigned).
std::int32_t bit_range_get(const std::int32_t* words, const std::int32_t* offset,
                           const std::int32_t* width);
// By-value forms of the two.
std::int32_t bit_field_set(std::int32_t* words, std::int32_t offset, std::int32_t width,
                           std::int32_t value);
std::int32_t bit_field_get(const std::int32_t* words, std::int32_t offset, std::int32_t width);

void bit_set(std::int32_t* words, const std::int32_t* bit);
void bit_clear(std::int32_t* words, const std::int32_t* bit);
std::int32_t bit_test(const std::int32_t* words, const std::int32_t* bit);  // 1 or 0

// The same over arrays of 16-bit words: bit n lies in word n / 16 at bit n % 16.
void short_bit_set(std::int16_t* words, const std::int16_t* bit);
void short_bit_clear(std::int16_t* words, const std::int16_t* bit);
std::int32_t short_bit_test(const std::int16_t* words, const std::int16_t* bit);

// Fields of one 32-bit value. int_bits_put caps the offset at 31 and cuts the width so that offset
// plus width is at most 32; int_bits_get caps the offset at 32 (which gives 0) and cuts the width
// likewise; int_bits_get_b also caps the width at 32 first. Negative offsets and widths count as 0.
std::int32_t int_bits_put(const std::int32_t* value, const std::int32_t* offset,
                          const std::int32_t* width, const std::int32_t* field);
std::int32_t int_bits_get(const std::int32_t* value, const std::int32_t* offset,
                          const std::int32_t* width);
std::int32_t int_bits_get_b(const std::int32_t* value, const std::int32_t* offset,
                            const std::int32_t* width);
// Fields of one 16-bit value: the offset is capped at 15 (put) or 16 (get), the width cut so that
// offset plus width is at most 16.
std::int16_t short_bits_put(const std::int16_t* value, const std::int32_t* offset,
                            const std::int32_t* width, const std::int16_t* field);
std::int16_t short_bits_get(const std::int16_t* value, const std::int32_t* offset,
                            const std::int32_t* width);

// Copies count bits one by one from source (starting at bit first) to destination (from bit 0).
void bits_copy(const std::int32_t* source, const std::int32_t* first, const std::int32_t* count,
               std::int32_t* destination);

std::int32_t int_or(const std::int32_t* a, const std::int32_t* b);
std::int32_t int_and(const std::int32_t* a, const std::int32_t* b);

// ---- Copies and characters (character positions count from 0) ----------------------------------
// n 32-bit words in ascending order; copy_words_next returns the source address after them.
void copy_words(const std::int32_t* n, const std::int32_t* source, std::int32_t* destination);
const std::int32_t* copy_words_next(const std::int32_t* n, const std::int32_t* source,
                                    std::int32_t* destination);
// n 8-byte values, moved as bytes (never through floating-point registers, so every bit pattern,
// signalling NaNs and foreign formats included, arrives unchanged). The addresses need no
// alignment.
void copy_doubles(const std::int32_t* n, const void* source, void* destination);

void char_put(char* buffer, const std::int32_t* position, const std::int32_t* value);  // low byte
void char_put_char(char* buffer, const std::int32_t* position, const char* character);
void char_get(const char* buffer, const std::int32_t* position, std::int32_t* result);  // signed
void char_get_unsigned(const char* buffer, const std::int32_t* position, std::int32_t* result);
void char_get_upper(const char* buffer, const std::int32_t* position, std::int32_t* result);
// n bytes one by one, ascending, from source + source_offset to destination + destination_offset.
void copy_bytes_offset(const std::int32_t* n, const char* source, const std::int32_t* source_offset,
                       char* destination, const std::int32_t* destination_offset);
void fill_blanks(const std::int32_t* n, char* buffer);
void fill_blanks_at(const std::int32_t* n, char* base, const std::int32_t* offset);

// ---- Comparisons -------------------------------------------------------------------------------
// n characters from 1-based starts; the difference of the first unequal pair (signed characters),
// else 0.
std::int32_t substr_compare(const std::int32_t* n, const char* a, const std::int32_t* a_start,
                            const char* b, const std::int32_t* b_start);
// The same with lower-case letters upper-cased; 0 for n of 0 or less.
std::int32_t substr_compare_nocase(const std::int32_t* n, const char* a,
                                   const std::int32_t* a_start, const char* b,
                                   const std::int32_t* b_start);
// 1 when n equals m and the texts agree ignoring case from the offsets (counted from 0), else 0.
std::int32_t substr_equal_nocase(const std::int32_t* n, const char* a, const std::int32_t* a_offset,
                                 const std::int32_t* m, const char* b,
                                 const std::int32_t* b_offset);

// ---- Counted strings ---------------------------------------------------------------------------
// Copies a zero-terminated text into result (length and text, a zero byte behind the text when the
// field has room). 1135000 for a null text, 1135001 for a null result, 1135002 for a text longer
// than 132 characters (result untouched); otherwise 0.
[[nodiscard]] message_code counted_string_from_c(const char* text, counted_string* result);
// Copies the counted text and a zero byte into buffer, which holds length + 1 bytes. 1135000 for a
// null counted string, 1135001 for a null buffer, 1135003 for a length above 132 (taken unsigned,
// so a negative length is refused too); otherwise 0.
[[nodiscard]] message_code counted_string_to_c(const counted_string* counted, char* buffer);
// The by-value forms counted_view and counted_set are in services/system/counted_string.h.
// Registers facility 1135000 with 5000 codes, once.
void counted_messages_register();
