// Counted strings, bit fields and the by-address character helpers. Every routine here is small
// and keeps no state but the registration flag of its message facility.
#include "runtime/counted.h"

#include <cassert>
#include <cstring>

#include "runtime/msgcode.h"
#include "runtime/onebased.h"

namespace {
// Reads and writes bit fields, moves words and characters, compares substrings and converts
// counted strings for callers that pass arguments by address. The array bit routines for 32-bit
// words end in bit_field_set and bit_field_get, which cut a field at its word end, while the
// single-value routines first settle offset and width in cut_field. The case-blind routines share
// upper_ascii. Both string conversions finish their checks before the first write and return a
// message code, whose text is handed to the registry by counted_messages_register.
struct CountedState {
    bool messages_registered = false;  // facility 1135000 is known to the registry
};
}  // namespace
// Constant initialisation sets the flag to false before any start-up code runs, so the constructor
// of a static object elsewhere may already call counted_messages_register.
static constinit CountedState counted_state;

// The mask of width w: the w lowest bits set, w from 0 to 32.
static std::uint32_t low_mask(std::int32_t width) {
    if (width <= 0) return 0;
    // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is returned directly.
    // Below that the subtraction fills the low bits: width 4 gives 16 - 1 = 0xF.
    if (width >= 32) return 0xFFFFFFFFu;
    return (1u << width) - 1u;
}

// The interface hands out signed words, so the bits stay and only the type changes: the full mask
// 0xFFFFFFFF comes back as -1.
static std::int32_t as_signed(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits);
}

// ---- Bit fields --------------------------------------------------------------------------------

std::int32_t bit_field_set(std::int32_t* words, std::int32_t offset, std::int32_t width,
                           std::int32_t value) {
    // A precondition for callers, checked only in builds without NDEBUG: the remainder of a
    // negative offset can be negative, which is no valid shift count.
    assert(offset >= 0 && "bit offsets count from 0");
    const std::int32_t bit = offset % 32;
    if (width > 32 - bit) width = 32 - bit;  // the field ends in the word it starts in
    const std::uint32_t mask = low_mask(width);
    std::uint32_t& word = reinterpret_cast<std::uint32_t&>(words[offset / 32]);
    // The field is cleared first, then the value is inserted trimmed to the mask, so its surplus
    // high bits cannot spill into the neighbours. Offset 36, width 4, value 0x12A selects word 1,
    // bit 4, mask 0xF, and puts 0xA into bits 4 to 7.
    word = (word & ~(mask << bit)) | ((static_cast<std::uint32_t>(value) & mask) << bit);
    return as_signed(mask);
}

// Uses the same word choice and width cut as bit_field_set, so a read finds what a write with the
// same offset and width stored. At offset 30 a width of 8 leaves two bits, so the result is at
// most 3. A width of 0 or less gives 0.
std::int32_t bit_field_get(const std::int32_t* words, std::int32_t offset, std::int32_t width) {
    assert(offset >= 0 && "bit offsets count from 0");
    const std::int32_t bit = offset % 32;
    if (width > 32 - bit) width = 32 - bit;
    const auto word = static_cast<std::uint32_t>(words[offset / 32]);
    return as_signed((word >> bit) & low_mask(width));
}

std::int32_t bit_range_set(std::int32_t* words, const std::int32_t* offset,
                           const std::int32_t* width, const std::int32_t* value) {
    return bit_field_set(words, *offset, *width, *value);
}

std::int32_t bit_range_get(const std::int32_t* words, const std::int32_t* offset,
                           const std::int32_t* width) {
    return bit_field_get(words, *offset, *width);
}

void bit_set(std::int32_t* words, const std::int32_t* bit) {
    bit_field_set(words, *bit, 1, 1);
}
void bit_clear(std::int32_t* words, const std::int32_t* bit) {
    bit_field_set(words, *bit, 1, 0);
}
std::int32_t bit_test(const std::int32_t* words, const std::int32_t* bit) {
    return bit_field_get(words, *bit, 1);
}

// Bit 15 gives 0x8000, which does not fit a positive signed short, hence the unsigned type here
// and in the callers.
static std::uint16_t short_bit_mask(std::int16_t bit) {
    assert(bit >= 0 && "bit numbers count from 0");
    return static_cast<std::uint16_t>(1u << (bit % 16));
}

void short_bit_set(std::int16_t* words, const std::int16_t* bit) {
    auto& word = reinterpret_cast<std::uint16_t&>(words[*bit / 16]);
    word = static_cast<std::uint16_t>(word | short_bit_mask(*bit));
}
void short_bit_clear(std::int16_t* words, const std::int16_t* bit) {
    auto& word = reinterpret_cast<std::uint16_t&>(words[*bit / 16]);
    // The complement is computed as an int with its high bits set; the cast keeps the lower 16.
    word = static_cast<std::uint16_t>(word & ~short_bit_mask(*bit));
}
std::int32_t short_bit_test(const std::int16_t* words, const std::int16_t* bit) {
    const auto word = static_cast<std::uint16_t>(words[*bit / 16]);
    return (word & short_bit_mask(*bit)) != 0 ? 1 : 0;
}

// Offset and width of a field of a value of `size` bits: negative counts as 0, the offset is
// capped at offset_cap, and the width cut so that the field ends inside the value.
static void cut_field(std::int32_t size, std::int32_t offset_cap, std::int32_t& offset,
                      std::int32_t& width) {
    // The offset is settled first because the width limit depends on it. With size 32 and cap 31,
    // offset 40 and width 4 become 31 and 1. A negative offset moves to 0 without shortening the
    // width. Comparing with size - offset avoids the sum of offset and width, which could
    // overflow.
    if (offset < 0) offset = 0;
    if (offset > offset_cap) offset = offset_cap;
    if (width < 0) width = 0;
    if (width > size - offset) width = size - offset;
}

std::int32_t int_bits_put(const std::int32_t* value, const std::int32_t* offset,
                          const std::int32_t* width, const std::int32_t* field) {
    std::int32_t at = *offset, bits = *width;
    // With the cap at 31 the shifts below stay defined, and an offset past the value still writes
    // the top bit when the width is positive.
    cut_field(32, 31, at, bits);
    const std::uint32_t mask = low_mask(bits) << at;
    const auto old = static_cast<std::uint32_t>(*value);
    return as_signed((old & ~mask) | ((static_cast<std::uint32_t>(*field) << at) & mask));
}

std::int32_t int_bits_get(const std::int32_t* value, const std::int32_t* offset,
                          const std::int32_t* width) {
    std::int32_t at = *offset, bits = *width;
    cut_field(32, 32, at, bits);
    // The cap lets offset 32 through, and a shift by 32 is undefined, so this case is answered
    // before the shift.
    if (at == 32) return 0;
    return as_signed((static_cast<std::uint32_t>(*value) >> at) & low_mask(bits));
}

std::int32_t int_bits_get_b(const std::int32_t* value, const std::int32_t* offset,
                            const std::int32_t* width) {
    // int_bits_get cuts the width to 32 or less as well, so both routines agree for the same
    // arguments. The local copy leaves the caller's width unchanged.
    const std::int32_t capped = *width > 32 ? 32 : *width;
    return int_bits_get(value, offset, &capped);
}

std::int16_t short_bits_put(const std::int16_t* value, const std::int32_t* offset,
                            const std::int32_t* width, const std::int16_t* field) {
    std::int32_t at = *offset, bits = *width;
    cut_field(16, 15, at, bits);
    const std::uint32_t mask = low_mask(bits) << at;
    const auto old = static_cast<std::uint16_t>(*value);
    // Going through the unsigned short keeps a negative field from being sign-extended. For value
    // 0xA5C3, offset 12, width 8 and field 3 the width is cut to 4, the mask is 0xF000, and 0x05C3
    // joined with 0x3000 gives 0x35C3.
    const auto put = static_cast<std::uint32_t>(static_cast<std::uint16_t>(*field)) << at;
    return static_cast<std::int16_t>((old & ~mask) | (put & mask));
}

std::int16_t short_bits_get(const std::int16_t* value, const std::int32_t* offset,
                            const std::int32_t* width) {
    std::int32_t at = *offset, bits = *width;
    cut_field(16, 16, at, bits);
    if (at == 16) return 0;
    const auto old = static_cast<std::uint16_t>(*value);
    return static_cast<std::int16_t>((old >> at) & low_mask(bits));
}

void bits_copy(const std::int32_t* source, const std::int32_t* first, const std::int32_t* count,
               std::int32_t* destination) {
    // Going bit by bit lets the source range cross word ends, which a single bit_field_get cannot
    // do: from first 28, four bits come from word 0 and the next from word 1. Destination bits
    // from count upwards keep their values, and a count of 0 or less copies nothing.
    for (std::int32_t i = 0; i < *count; ++i)
        bit_field_set(destination, i, 1, bit_field_get(source, *first + i, 1));
}

std::int32_t int_or(const std::int32_t* a, const std::int32_t* b) {
    return *a | *b;
}
std::int32_t int_and(const std::int32_t* a, const std::int32_t* b) {
    return *a & *b;
}

// ---- Copies and characters ---------------------------------------------------------------------

void copy_words(const std::int32_t* n, const std::int32_t* source, std::int32_t* destination) {
    copy_words_next(n, source, destination);
}

const std::int32_t* copy_words_next(const std::int32_t* n, const std::int32_t* source,
                                    std::int32_t* destination) {
    // One word after the other, ascending, as callers that shift a row down over itself expect.
    for (std::int32_t i = 0; i < *n; ++i) destination[i] = source[i];
    // A negative count moved nothing, so the address must not step backwards.
    return *n > 0 ? source + *n : source;
}

void copy_doubles(const std::int32_t* n, const void* source, void* destination) {
    if (*n <= 0) return;
    const auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(destination);
    // Each value as two 32-bit words, ascending, through integer registers only.
    for (std::int32_t i = 0; i < *n; ++i) {
        std::uint32_t pair[2];
        // Copying through pair with memcpy permits unaligned addresses on both sides, and each
        // value is read whole before any of it is written.
        std::memcpy(pair, from + 8 * static_cast<std::size_t>(i), 8);
        std::memcpy(to + 8 * static_cast<std::size_t>(i), pair, 8);
    }
}

void char_put(char* buffer, const std::int32_t* position, const std::int32_t* value) {
    buffer[*position] = static_cast<char>(static_cast<std::uint32_t>(*value) & 0xFFu);
}

void char_put_char(char* buffer, const std::int32_t* position, const char* character) {
    buffer[*position] = *character;
}

void char_get(const char* buffer, const std::int32_t* position, std::int32_t* result) {
    *result = static_cast<signed char>(buffer[*position]);
}

void char_get_unsigned(const char* buffer, const std::int32_t* position, std::int32_t* result) {
    *result = static_cast<unsigned char>(buffer[*position]);
}

// ASCII case: the run-time classification of the C locale.
static std::int32_t upper_ascii(std::int32_t c) {
    // The callers pass signed characters, so bytes from 0x80 up arrive negative, fall outside the
    // range and stay unchanged.
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

void char_get_upper(const char* buffer, const std::int32_t* position, std::int32_t* result) {
    *result = upper_ascii(static_cast<signed char>(buffer[*position]));
}

void copy_bytes_offset(const std::int32_t* n, const char* source, const std::int32_t* source_offset,
                       char* destination, const std::int32_t* destination_offset) {
    const char* from = source + *source_offset;
    char* to = destination + *destination_offset;
    // Overlapping ranges come out right when the destination lies below the source. When it lies
    // above, bytes just written are read again: moving two bytes of "abc" up by one gives "aaa".
    for (std::int32_t i = 0; i < *n; ++i) to[i] = from[i];
}

void fill_blanks(const std::int32_t* n, char* buffer) {
    for (std::int32_t i = 0; i < *n; ++i) buffer[i] = ' ';
}

void fill_blanks_at(const std::int32_t* n, char* base, const std::int32_t* offset) {
    fill_blanks(n, base + *offset);
}

// ---- Comparisons -------------------------------------------------------------------------------

std::int32_t substr_compare(const std::int32_t* n, const char* a, const std::int32_t* a_start,
                            const char* b, const std::int32_t* b_start) {
    const one_based<const char> a_chars(a), b_chars(b);
    for (std::int32_t i = 0; i < *n; ++i) {
        // Signed characters decide the order: byte 0xE9 counts as -23 and so sorts below 'A'. The
        // difference of two such values always fits the result.
        const std::int32_t ca = static_cast<signed char>(a_chars[*a_start + i]);
        const std::int32_t cb = static_cast<signed char>(b_chars[*b_start + i]);
        if (ca != cb) return ca - cb;
    }
    return 0;
}

std::int32_t substr_compare_nocase(const std::int32_t* n, const char* a,
                                   const std::int32_t* a_start, const char* b,
                                   const std::int32_t* b_start) {
    const one_based<const char> a_chars(a), b_chars(b);
    std::int32_t difference = 0;
    // The loop ends at the first nonzero difference, which is then the result. "Hello" against
    // "hELp!" passes three pairs and stops at 'L' - 'P' = -4.
    for (std::int32_t i = 0; i < *n && difference == 0; ++i)
        difference = upper_ascii(static_cast<signed char>(a_chars[*a_start + i])) -
                     upper_ascii(static_cast<signed char>(b_chars[*b_start + i]));
    return difference;
}

std::int32_t substr_equal_nocase(const std::int32_t* n, const char* a, const std::int32_t* a_offset,
                                 const std::int32_t* m, const char* b,
                                 const std::int32_t* b_offset) {
    // Different counts are settled before any character is read. Equal counts of 0 or less skip
    // the loop and give 1.
    if (*n != *m) return 0;
    for (std::int32_t i = 0; i < *n; ++i) {
        if (upper_ascii(static_cast<signed char>(a[*a_offset + i])) !=
            upper_ascii(static_cast<signed char>(b[*b_offset + i])))
            return 0;
    }
    return 1;
}

// ---- Counted strings ---------------------------------------------------------------------------

message_code counted_string_from_c(const char* text, counted_string* result) {
    // The text is checked first, so two null pointers give COUNTED_NULL_TEXT.
    if (text == nullptr) return COUNTED_NULL_TEXT;
    if (result == nullptr) return COUNTED_NULL_RESULT;
    // Measured without reading past the 133rd character: the text may be a long unterminated field.
    const std::size_t length = strnlen(text, COUNTED_STRING_CAPACITY + 1);
    // The writes to result start after this check, which is why a refusal leaves it untouched.
    if (length > COUNTED_STRING_CAPACITY) return COUNTED_TEXT_TOO_LONG;
    std::memcpy(result->text, text, length);
    // A text of exactly 132 characters fills the field; its zero byte has no room and is left off.
    if (length < COUNTED_STRING_CAPACITY) result->text[length] = '\0';
    result->length = static_cast<std::int32_t>(length);
    return 0;
}

message_code counted_string_to_c(const counted_string* counted, char* buffer) {
    if (counted == nullptr) return COUNTED_NULL_TEXT;
    if (buffer == nullptr) return COUNTED_NULL_RESULT;
    // Taken as unsigned, -1 becomes 4294967295, so one comparison refuses negative lengths
    // together with those above 132.
    const auto length = static_cast<std::uint32_t>(counted->length);
    if (length > COUNTED_STRING_CAPACITY) return COUNTED_LENGTH_TOO_LONG;
    // The length alone decides how much is copied; a zero byte inside the text does not end it. At
    // length 132 the terminator goes to buffer[132], so the buffer then needs 133 bytes.
    std::memcpy(buffer, counted->text, length);
    buffer[length] = '\0';
    return 0;
}

// Static storage keeps the address passed to message_range_register valid for the rest of the
// program.
static constexpr message_table counted_texts[] = {
    {COUNTED_NULL_TEXT, "no text was given for a counted string"},
    {COUNTED_NULL_RESULT, "no place was given for the result of a counted-string conversion"},
    {COUNTED_TEXT_TOO_LONG, "the text is longer than the 132 characters of a counted string"},
    {COUNTED_LENGTH_TOO_LONG, "the length of the counted string is above 132"},
    {0, nullptr},
};

void counted_messages_register() {
    if (counted_state.messages_registered) return;
    // The flag is set before the call, so a repeated or nested call returns at once.
    counted_state.messages_registered = true;
    message_range_register(COUNTED_FACILITY, 5000, message_table_lookup, counted_texts);
}
