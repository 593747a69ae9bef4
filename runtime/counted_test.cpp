// Bit fields, character helpers, substring comparisons and counted strings.
#include "runtime/counted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/msgcode.h"

namespace {

// Pins down the bit, character, comparison and counted-string routines, largely through tables of
// inputs and expected results. The table loops pass the addresses of a row's fields, as the
// interface requires, and print some of the row's inputs when a check fails. Many expected words
// are unsigned, because hex values with the top bit set do not fit the signed type. The cases
// gather at the limits: word ends, capped offsets, zero and negative counts, and texts of 132 and
// 133 characters. The tests share no fixture and can run in any order.
struct RangeSetCase {
    std::uint32_t before[2];
    std::int32_t offset, width, value;
    std::uint32_t after[2];
    // The mask is expected right-aligned, not shifted to the field, so -1 stands for all 32 bits.
    std::int32_t mask;
};

// Both words are checked in every row, so a field running over into the second word would show. At
// offset 30 two bits fit: 3 shifted by 30 gives 0xC0000000, and the second word keeps its value.
TEST(BitRange, SetCutsTheWidthAtTheWordEnd) {
    const RangeSetCase cases[] = {
        // Offset 30, width 8: only bits 30 and 31 of the first word change, mask 3.
        {{0, 0}, 30, 8, 0xFF, {0xC0000000u, 0}, 3},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 30, 8, 0, {0x3FFFFFFFu, 0xFFFFFFFFu}, 3},
        // A field in the second word.
        {{0, 0}, 36, 4, 0xA, {0, 0xA0u}, 0xF},
        // Only the low bits of value are stored.
        {{0, 0}, 4, 4, 0x123, {0x30u, 0}, 0xF},
        // The whole first word.
        {{0x12345678u, 0}, 0, 32, -1, {0xFFFFFFFFu, 0}, -1},
        {{0x12345678u, 0}, 0, 40, 0, {0, 0}, -1},
        // Width 0 changes nothing; so does a negative width.
        {{0x55u, 0x66u}, 3, 0, 0xFF, {0x55u, 0x66u}, 0},
        {{0x55u, 0x66u}, 3, -2, 0xFF, {0x55u, 0x66u}, 0},
        // Neighbouring bits are kept.
        {{0xFFFFFFFFu, 0}, 8, 8, 0, {0xFFFF00FFu, 0}, 0xFF},
    };
    for (const auto& c : cases) {
        std::int32_t words[2];
        // Each row gets a fresh pair of words, since the routine changes them in place. Copying
        // the bytes also avoids narrowing unsigned values into signed elements.
        std::memcpy(words, c.before, sizeof words);
        const std::int32_t mask = bit_range_set(words, &c.offset, &c.width, &c.value);
        EXPECT_EQ(mask, c.mask) << "offset " << c.offset << " width " << c.width;
        EXPECT_EQ(static_cast<std::uint32_t>(words[0]), c.after[0]) << "offset " << c.offset;
        EXPECT_EQ(static_cast<std::uint32_t>(words[1]), c.after[1]) << "offset " << c.offset;
    }
}

TEST(BitRange, GetReadsRightAlignedAndCutsLikeSet) {
    // The second word has low bits set, so a read at offset 30 that ran on for 8 bits would give
    // 0xAF instead of 3. Offset 36 with width 28 ends exactly at bit 31, so nothing is cut and
    // only the last digit B drops out.
    const std::uint32_t raw[2] = {0xC000000Fu, 0x8765432Bu};
    std::int32_t words[2];
    std::memcpy(words, raw, sizeof words);
    struct {
        std::int32_t offset, width;
        std::uint32_t field;
    } const cases[] = {
        {32, 4, 0xB},                                // bits 0 to 3 of the second word
        {0, 4, 0xF},          {30, 8, 3},            // cut to bits 30 and 31
        {28, 4, 0xC},         {0, 32, 0xC000000Fu},  // the whole word, unsigned
        {36, 28, 0x8765432u}, {5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(bit_range_get(words, &c.offset, &c.width)), c.field)
            << "offset " << c.offset << " width " << c.width;
}

TEST(BitRange, SingleBitsOfWordAndShortArrays) {
    std::int32_t words[3] = {};
    // Bits 31 and 32 lie on either side of a word end and 95 is the last bit of the three words,
    // so a wrong word or bit number shows in the checks below.
    for (const std::int32_t bit : {0, 31, 32, 95}) bit_set(words, &bit);
    EXPECT_EQ(static_cast<std::uint32_t>(words[0]), 0x80000001u);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(static_cast<std::uint32_t>(words[2]), 0x80000000u);
    // Clearing bit 31 must leave its neighbour 32 in the next word alone; 33 was never set.
    const std::int32_t cleared = 31, kept = 32, unset = 33;
    bit_clear(words, &cleared);
    EXPECT_EQ(bit_test(words, &cleared), 0);
    EXPECT_EQ(bit_test(words, &kept), 1);
    EXPECT_EQ(bit_test(words, &unset), 0);

    std::int16_t shorts[2] = {};
    // The list elements are typed explicitly because the routine takes the address of a 16-bit
    // number.
    for (const std::int16_t bit : {std::int16_t{15}, std::int16_t{16}}) short_bit_set(shorts, &bit);
    EXPECT_EQ(static_cast<std::uint16_t>(shorts[0]), 0x8000u);
    EXPECT_EQ(shorts[1], 1);
    const std::int16_t fifteen = 15, sixteen = 16, seventeen = 17;
    short_bit_clear(shorts, &sixteen);
    // Bit 15 is the sign bit of the first short; the test must report it as 1, not as a negative
    // number.
    EXPECT_EQ(short_bit_test(shorts, &fifteen), 1);
    EXPECT_EQ(short_bit_test(shorts, &sixteen), 0);
    EXPECT_EQ(short_bit_test(shorts, &seventeen), 0);
}

TEST(IntBits, OffsetCapsAndWidthCuts) {
    const std::int32_t value = static_cast<std::int32_t>(0xF0F0A5C3u);
    // The row with offset -3 reads bits 0 to 3, which hold 3: the offset moves to 0 and the width
    // stays 4. Every row must give the same result from both getters.
    struct {
        std::int32_t offset, width;
        std::uint32_t get;
    } const gets[] = {
        {40, 4, 0},                                        // past the value: 0
        {32, 4, 0},           {0, 8, 0xC3}, {28, 8, 0xF},  // cut to 4 bits
        {0, 32, 0xF0F0A5C3u}, {-3, 4, 0x3},                // a negative offset counts as 0
        {4, -1, 0},
    };
    for (const auto& c : gets) {
        EXPECT_EQ(static_cast<std::uint32_t>(int_bits_get(&value, &c.offset, &c.width)), c.get)
            << "offset " << c.offset << " width " << c.width;
        EXPECT_EQ(static_cast<std::uint32_t>(int_bits_get_b(&value, &c.offset, &c.width)), c.get)
            << "offset " << c.offset << " width " << c.width;
    }
    const std::int32_t wide = 100, zero = 0;
    EXPECT_EQ(static_cast<std::uint32_t>(int_bits_get_b(&value, &zero, &wide)), 0xF0F0A5C3u);

    // Offset 40 read as 0 above, but a put caps it at 31 with width 1, so writing 0 clears the top
    // bit and the leading digit F becomes 7. At offset 28 a width of 8 keeps 4 bits, and 1
    // replaces the whole leading digit.
    struct {
        std::int32_t offset, width, field;
        std::uint32_t result;
    } const puts[] = {
        {0, 4, 0xF, 0xF0F0A5CFu},
        {40, 4, 0, 0x70F0A5C3u},    // offset capped at 31, width cut to 1
        {28, 8, 0x1, 0x10F0A5C3u},  // width cut to 4
        {0, 32, 7, 7u},
        {8, 8, 0x1FF, 0xF0F0FFC3u},  // only the low 8 bits of the field
    };
    for (const auto& c : puts)
        EXPECT_EQ(static_cast<std::uint32_t>(int_bits_put(&value, &c.offset, &c.width, &c.field)),
                  c.result)
            << "offset " << c.offset << " width " << c.width;
}

TEST(ShortBits, OffsetCapsAndWidthCuts) {
    const std::int16_t value = static_cast<std::int16_t>(0xA5C3);
    struct {
        std::int32_t offset, width;
        std::uint16_t get;
    } const gets[] = {{16, 4, 0}, {20, 4, 0}, {12, 8, 0xA}, {0, 16, 0xA5C3}, {4, 4, 0xC}};
    for (const auto& c : gets)
        EXPECT_EQ(static_cast<std::uint16_t>(short_bits_get(&value, &c.offset, &c.width)), c.get)
            << "offset " << c.offset;
    // Offset 20 is capped at 15, so only the top bit is cleared: A (1010) becomes 2 (0010), giving
    // 0x25C3. At offset 12 four bits remain and 3 replaces the digit A.
    struct {
        std::int32_t offset, width;
        std::int16_t field;
        std::uint16_t result;
    } const puts[] = {{0, 4, 0xF, 0xA5CF}, {20, 4, 0, 0x25C3}, {12, 8, 0x3, 0x35C3}, {0, 16, 1, 1}};
    for (const auto& c : puts)
        EXPECT_EQ(static_cast<std::uint16_t>(short_bits_put(&value, &c.offset, &c.width, &c.field)),
                  c.result)
            << "offset " << c.offset;
}

TEST(BitsCopy, CopiesAcrossWordEndsToBitZero) {
    // The range straddles the word end: bits 28 to 31 come from the digit B of the first word, and
    // the next three from the 5 in the second.
    std::int32_t source[2] = {static_cast<std::int32_t>(0xB0000000u), 0x5};
    // The low byte starts clear and the rest set, so the result shows both the seven copied bits,
    // 0x5B, and that the bits from 7 upwards are kept.
    std::int32_t destination[1] = {static_cast<std::int32_t>(0xFFFFFF00u)};
    const std::int32_t first = 28, count = 7;
    bits_copy(source, &first, &count, destination);
    // Bits 28..34 of the source are 1,1,0,1,1,0,1 from the low end: 0b1011011.
    EXPECT_EQ(static_cast<std::uint32_t>(destination[0]), 0xFFFFFF5Bu);
    // The digits 1100 and 1010 cover all four pairings of two bits.
    const std::int32_t a = 0x0C, b = 0x0A;
    EXPECT_EQ(int_or(&a, &b), 0x0E);
    EXPECT_EQ(int_and(&a, &b), 0x08);
}

TEST(WordCopies, WordsAscendAndNextPointsPastThem) {
    std::int32_t row[6] = {1, 2, 3, 4, 5, 6};
    const std::int32_t n = 4;
    // Shifting a row down over itself works because the copy ascends.
    const std::int32_t* next = copy_words_next(&n, row + 1, row);
    // The address is counted from the source: row + 1 plus 4 words.
    EXPECT_EQ(next, row + 5);
    // Index 4 is read but not written, so its 5 appears twice, and the last word is untouched.
    const std::int32_t expected[6] = {2, 3, 4, 5, 5, 6};
    EXPECT_EQ(std::memcmp(row, expected, sizeof row), 0);
    const std::int32_t none = 0;
    // Source and destination differ here, so the check shows that the source comes back for a
    // count of 0.
    EXPECT_EQ(copy_words_next(&none, row, row + 3), row);
}

TEST(WordCopies, DoublesKeepEveryBitPatternAtAnyAlignment) {
    // A signalling NaN and a VAX pattern would change if they passed through floating point.
    const std::uint64_t patterns[3] = {0x7FF0000000000001ull, 0x0000408000000000ull,
                                       0x8000000000000000ull};
    // The copies start at different odd offsets into the two arrays, and both arrays end right
    // after the third value.
    unsigned char source[8 * 3 + 3], destination[8 * 3 + 5] = {};
    std::memcpy(source + 3, patterns, sizeof patterns);
    const std::int32_t n = 3;
    copy_doubles(&n, source + 3, destination + 5);
    // The bytes are compared, because as doubles a NaN would not equal itself and the last
    // pattern, negative zero, would equal plain zero.
    EXPECT_EQ(std::memcmp(destination + 5, patterns, sizeof patterns), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(destination[i], 0);
}

TEST(CharAccess, PutGetAndBlanks) {
    // The steps build on one another: each expected text contains the changes made before it, so
    // moving or inserting a step alters the later ones.
    char buffer[8] = "abcdefg";
    const std::int32_t two = 2, three = 3, value = 0x1E9;  // only the low byte is stored
    char_put(buffer, &two, &value);
    EXPECT_EQ(static_cast<unsigned char>(buffer[2]), 0xE9);
    std::int32_t result = 0;
    char_get(buffer, &two, &result);
    // 0xE9 is 233, and as a signed character 233 - 256 = -23.
    EXPECT_EQ(result, -23);  // signed
    char_get_unsigned(buffer, &two, &result);
    EXPECT_EQ(result, 0xE9);
    // The upper-case letter goes to the result only; the buffer keeps its 'd' until the next put.
    char_get_upper(buffer, &three, &result);
    EXPECT_EQ(result, 'D');
    char_get_upper(buffer, &two, &result);
    EXPECT_EQ(result, -23);  // not a lower-case letter: unchanged
    const char z = 'Z';
    char_put_char(buffer, &three, &z);
    // The escape ends at Z because Z is no hex digit; a letter from A to F in that place would be
    // read as part of it.
    EXPECT_STREQ(buffer, "ab\xE9Zefg");

    const std::int32_t n = 3, from = 4, to = 0;
    copy_bytes_offset(&n, buffer, &from, buffer, &to);
    EXPECT_STREQ(buffer, "efgZefg");
    const std::int32_t blanks = 2, at = 5;
    // Positions 5 and 6 are blanked, and the zero byte at 7 must survive for the text comparison.
    fill_blanks_at(&blanks, buffer, &at);
    EXPECT_STREQ(buffer, "efgZe  ");
    fill_blanks(&blanks, buffer);
    EXPECT_STREQ(buffer, "  gZe  ");
}

TEST(SubstrCompare, CompareFromOneBasedStarts) {
    struct {
        const char *a, *b;
        // The last two fields hold the exact differences, not just their signs. Starts count from
        // 1, so start 3 in "xxabc" is its 'a'.
        std::int32_t n, a_start, b_start, exact, nocase;
    } const cases[] = {
        {"abc", "abd", 3, 1, 1, 'c' - 'd', 'C' - 'D'},  // differ only in the last letter
        {"abc", "ABC", 3, 1, 1, 'a' - 'A', 0},          // a text and its upper-case form
        {"xxabc", "abc", 3, 3, 1, 0, 0},
        {"abc", "zbc", 2, 2, 2, 0, 0},
        {"abc", "xyz", 0, 1, 1, 0, 0},
        {"abc", "xyz", -4, 1, 1, 0, 0},
        {"a\xE9", "a\x41", 2, 1, 1, -23 - 0x41, -23 - 0x41},  // signed characters
        {"Hello", "hELp!", 5, 1, 1, 'H' - 'h', 'L' - 'P'},
    };
    // In the last row the exact comparison stops at the first pair with -32, while the case-blind
    // one runs on to the fourth pair, 76 - 80 = -4.
    for (const auto& c : cases) {
        EXPECT_EQ(substr_compare(&c.n, c.a, &c.a_start, c.b, &c.b_start), c.exact)
            << c.a << "/" << c.b;
        EXPECT_EQ(substr_compare_nocase(&c.n, c.a, &c.a_start, c.b, &c.b_start), c.nocase)
            << c.a << "/" << c.b;
    }
}

TEST(SubstrCompare, EqualNocaseNeedsEqualLengths) {
    // Offsets count from 0 here, so 2 skips both x characters. The second row fails on its counts
    // 4 and 3 alone, although the first three letters agree; the third fails on its last letter.
    struct {
        const char *a, *b;
        std::int32_t n, a_offset, m, b_offset, equal;
    } const cases[] = {
        {"xxName", "NAME", 4, 2, 4, 0, 1},
        {"xxName", "NAME", 4, 2, 3, 0, 0},
        {"xxNamf", "NAME", 4, 2, 4, 0, 0},
        {"", "", 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substr_equal_nocase(&c.n, c.a, &c.a_offset, &c.m, c.b, &c.b_offset), c.equal)
            << c.a << "/" << c.b;
}

// A counted string with a guard byte right behind it, to see writes past its field.
struct GuardedCounted {
    counted_string counted;
    char guard;
};

TEST(CountedString, FromTextChecksAndTerminates) {
    GuardedCounted g;
    // A known fill makes both kinds of stray write visible: one into a refused result and one into
    // the guard.
    std::memset(&g, 'q', sizeof g);
    EXPECT_EQ(counted_string_from_c(nullptr, &g.counted), COUNTED_NULL_TEXT);
    EXPECT_EQ(counted_string_from_c("x", nullptr), COUNTED_NULL_RESULT);

    // 133 characters: refused, result untouched.
    const std::string too_long(133, 'a');
    EXPECT_EQ(counted_string_from_c(too_long.c_str(), &g.counted), COUNTED_TEXT_TOO_LONG);
    EXPECT_EQ(g.counted.text[0], 'q');

    EXPECT_EQ(counted_string_from_c("name", &g.counted), 0);
    EXPECT_EQ(g.counted.length, 4);
    EXPECT_STREQ(g.counted.text, "name");

    // 132 characters fill the field exactly; nothing is written behind it.
    const std::string full(132, 'b');
    EXPECT_EQ(counted_string_from_c(full.c_str(), &g.counted), 0);
    EXPECT_EQ(g.counted.length, 132);
    // A full field has no zero byte, so the string is built from an explicit length instead of
    // being read up to a terminator.
    EXPECT_EQ(std::string(g.counted.text, 132), full);
    EXPECT_EQ(g.guard, 'q');
}

TEST(CountedString, ToTextChecksTheLength) {
    counted_string counted{};
    // Sized for the longest text and its zero byte, 133 in all.
    char buffer[COUNTED_STRING_CAPACITY + 1];
    EXPECT_EQ(counted_string_to_c(nullptr, buffer), COUNTED_NULL_TEXT);
    EXPECT_EQ(counted_string_to_c(&counted, nullptr), COUNTED_NULL_RESULT);
    // 133 is the first length refused, and -1 is refused because it is compared as a huge unsigned
    // number. The buffer is refilled for each length, so any write before the refusal would show.
    for (const std::int32_t bad : {133, -1, 1 << 30}) {
        counted.length = bad;
        std::memset(buffer, 'q', sizeof buffer);
        EXPECT_EQ(counted_string_to_c(&counted, buffer), COUNTED_LENGTH_TOO_LONG) << bad;
        EXPECT_EQ(buffer[0], 'q');
    }
    std::memcpy(counted.text, "abcdef", 6);  // not terminated
    // The length is shorter than the stored text, so "abc" shows that the count ends the copy.
    counted.length = 3;
    EXPECT_EQ(counted_string_to_c(&counted, buffer), 0);
    EXPECT_STREQ(buffer, "abc");
    counted.length = 132;
    EXPECT_EQ(counted_string_to_c(&counted, buffer), 0);
    // At full length the terminator lands in the last byte of the buffer.
    EXPECT_EQ(buffer[132], '\0');
}

TEST(CountedString, FacilityTextsAreRegisteredOnce) {
    counted_messages_register();
    // The second call meets the flag and returns without registering the range again.
    counted_messages_register();
    for (const message_code code :
         {COUNTED_NULL_TEXT, COUNTED_NULL_RESULT, COUNTED_TEXT_TOO_LONG, COUNTED_LENGTH_TOO_LONG}) {
        const char* text = message_text_for_code(code);
        // The assertion ends the test on a null text, before strlen could read through it.
        ASSERT_NE(text, nullptr) << code;
        EXPECT_GT(std::strlen(text), 0u) << code;
    }
    // A code inside the range must lead back to the first code of its facility.
    EXPECT_EQ(message_range_first(COUNTED_TEXT_TOO_LONG), COUNTED_FACILITY);
}

}  // namespace
