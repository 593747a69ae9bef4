// Exporter utilities: text operations, bit sets and their range-list text, named lists, bit maps
// and the character table file.
#include "export/params/xutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/neutral/neutral.h"

namespace {

// Only indices below the set's size are asked for, in rising order, so a stray bit in the unused
// tail of the last word would not show up here.
std::vector<std::int32_t> bits_of(const bitset* set) {
    std::vector<std::int32_t> bits;
    for (std::int32_t i = 0; i < bitset_size(set); ++i)
        if (bitset_test(set, i)) bits.push_back(i);
    return bits;
}

TEST(RangeList, TextIntoBits) {
    // The range maximum is shared state that outlives the test. Open ranges end at it, and the
    // usual size is 11 because bit 0 has a place besides bits 1 to 10.
    bitset_range_max_set(10);
    struct Case {
        const char* text;
        std::vector<std::int32_t> bits;
        std::int32_t size;
    };
    // A range is cut at the maximum ("9-20" gives 9 and 10), but a single number beyond it grows
    // the set ("12" gives size 13). "0" reads as bit 1, and a reversed range gives an empty set
    // rather than a refusal.
    const Case cases[] = {
        {"3, 5-7", {3, 5, 6, 7}, 11},
        {"8-", {8, 9, 10}, 11},
        {"-2", {1, 2}, 11},
        {"*", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11},
        {"~4", {1, 2, 3, 5, 6, 7, 8, 9, 10}, 11},
        {"12", {12}, 13},
        {"0", {1}, 11},
        {"9-20", {9, 10}, 11},
        {"7-3", {}, 11},
        {"", {}, 11},
        {" 2 , 4 - 5 ,", {2, 4, 5}, 11},
    };
    for (const Case& c : cases) {
        bitset* set = bitset_from_text(c.text);
        ASSERT_NE(set, nullptr) << c.text;
        EXPECT_EQ(bits_of(set), c.bits) << c.text;
        EXPECT_EQ(bitset_size(set), c.size) << c.text;
        bitset_free(set);
    }
    // A refused text yields null, which callers can tell from the empty set that "" yields.
    for (const char* refused : {"3x", "a", "2-x", "99999999"})
        EXPECT_EQ(bitset_from_text(refused), nullptr) << refused;
    EXPECT_EQ(bitset_from_text(nullptr), nullptr);
}

TEST(RangeList, BitsIntoText) {
    struct Case {
        std::vector<std::int32_t> bits;
        const char* text;
    };
    // The sets have 11 bits, so 10 is the last one: a run reaching it is written open ("8-"),
    // while bit 10 alone stays "10". Bit 0 is written as "0", which the reader would turn into bit
    // 1.
    const Case cases[] = {
        {{3, 5, 6, 7}, "3,5-7"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "*"},
        {{10}, "10"},
        {{8, 9, 10}, "8-"},
        {{}, ""},
        {{0, 2}, "0,2"},
    };
    for (const Case& c : cases) {
        bitset* set = bitset_new(11);
        for (std::int32_t bit : c.bits) bitset_set(set, bit);
        EXPECT_STREQ(bitset_to_text(set), c.text);
        bitset_free(set);
    }
    // The text reads back into the same set when the range maximum is the last bit.
    bitset_range_max_set(10);
    bitset* set = bitset_from_text("2,4-6,9-");
    // The text lies in a buffer shared between calls, so it is read back at once, before another
    // bitset_to_text can overwrite it.
    bitset* again = bitset_from_text(bitset_to_text(set));
    EXPECT_EQ(bitset_equal(set, again), 1);
    bitset_free(set);
    bitset_free(again);
}

TEST(Bitset, Operations) {
    // The sizes differ on purpose: 40 bits take 40 / 32 + 1 = 2 words and 70 bits take 3, so bit
    // 64 of b lies in a word that a does not have.
    bitset* a = bitset_new(40);
    bitset* b = bitset_new(70);
    bitset_set(a, 1);
    bitset_set(a, 35);
    bitset_set(b, 35);
    bitset_set(b, 64);
    EXPECT_EQ(bitset_clear(a, 1000), 1) << "beyond the size: nothing changes";
    // For the same index out of range this call answers 0 where bitset_clear answers 1, so the two
    // cannot be swapped where the result is tested.
    EXPECT_EQ(bitset_clear_bit(a, 1000), 0);
    EXPECT_EQ(bitset_set(a, -1), 0);
    bitset* both = bitset_and(a, b);
    EXPECT_EQ(bits_of(both), (std::vector<std::int32_t>{35}));
    // Here a is both the first and the smaller operand, so this does not settle which of the two
    // decides the size.
    EXPECT_EQ(bitset_size(both), 40);
    bitset* either = bitset_or(a, b);
    EXPECT_EQ(bits_of(either), (std::vector<std::int32_t>{1, 35, 64}));
    EXPECT_EQ(bitset_size(either), 70);
    bitset* only_a = bitset_minus(a, b);
    EXPECT_EQ(bits_of(only_a), (std::vector<std::int32_t>{1}));
    // Because the operand itself comes back, freeing both the result and the operand would free
    // one block twice. The sets freed at the end of this test are five separate ones.
    EXPECT_EQ(bitset_or(a, nullptr), a) << "the other operand itself, not a copy";
    EXPECT_EQ(bitset_or(nullptr, nullptr), nullptr);
    EXPECT_EQ(bitset_equal(nullptr, nullptr), 1);
    EXPECT_EQ(bitset_equal(a, nullptr), 0);
    bitset_fill(a);
    EXPECT_EQ(bits_of(a).size(), 40u);
    // Bits 32 to 39 fill the top 8 bits of word 1, since bit i has the value 1 << (31 - i % 32).
    // The mask covers the 24 bits left over, which bits_of cannot see.
    EXPECT_EQ(a->words[1] & 0xffffff, 0u) << "the rest of the last word stays clear";
    bitset_set(a, 100);
    EXPECT_EQ(bitset_size(a), 101) << "setting a bit beyond the size grows the set";
    for (bitset* set : {a, b, both, either, only_a}) bitset_free(set);
}

TEST(Bitset, ANullSetWhereOneIsNeededEndsWithStatus3) {
    // The statement runs in a child process, so the exit does not end the test program. The
    // pattern is matched against the child's standard error.
    EXPECT_EXIT(bitset_set(nullptr, 1), testing::ExitedWithCode(3), "bit set missing");
    EXPECT_EXIT(bitset_to_text(nullptr), testing::ExitedWithCode(3), "bit set missing");
}

// The exporter's stop ends a run that did not do its work: the status is 1, not 0.
TEST(ExporterAbort, EndsTheProcessWithStatus1) {
    EXPECT_EXIT(exporter_abort("too many entities failed"), testing::ExitedWithCode(1), "");
}

// An input the stop cuts short: the store holds a block, and every routed line goes to the
// standard error stream so that the dying process shows what it printed.
void stop_with_a_block_in_use() {
    fixture::Bytes bytes;
    bytes.word(1).word(2);
    bytes.word(31011).word(0x1).texts({"exporter stopped: %s"});
    bytes.word(31016).word(0x20).texts({"arena blocks %d"});
    bytes.word(-1);
    // Returning early makes the test fail, because EXPECT_EXIT demands that the statement end the
    // process; a failed set-up therefore cannot pass unnoticed.
    if (defaults_file_read_bytes(bytes.data.data(), bytes.data.size(), "fixture") != 0) return;
    output_route_observer_set([](std::int32_t, const char* line) { std::fputs(line, stderr); });
    if (neutral_store_reset() != NEUTRAL_OK) return;
    void* piece = nullptr;
    // The block is deliberately left allocated: the teardown's count in the expected output,
    // "arena blocks 1", depends on it.
    if (arena_alloc(64, &piece) != NEUTRAL_OK) return;
    exporter_abort("too many entities failed");
}

// The stop tears the store down before it says why, as the end of an input does, and still
// ends with status 1.
TEST(ExporterAbort, TearsTheStoreDownThenNamesTheReason) {
    // The pattern fixes the order, block count first and reason after, while (.|\n)* allows other
    // lines between them.
    EXPECT_EXIT(stop_with_a_block_in_use(), testing::ExitedWithCode(1),
                "arena blocks 1\n(.|\n)*exporter stopped: too many entities failed\n");
}

TEST(TextOps, InPlaceOperations) {
    struct Case {
        const char* text;
        char* (*op)(char*, char);
        char c;
        const char* result;
    };
    // Removing drops every match, while squeezing keeps one character of each run. The text made
    // up only of the trimmed character checks that trimming from the end stops at the start of the
    // text.
    const Case cases[] = {
        {"a b  c", text_remove_char, ' ', "abc"},      {"xxab", text_trim_leading, 'x', "ab"},
        {"a  b   c", text_squeeze_runs, ' ', "a b c"}, {"abxx", text_trim_trailing, 'x', "ab"},
        {"xxx", text_trim_trailing, 'x', ""},          {"", text_trim_trailing, 'x', ""},
    };
    for (const Case& c : cases) {
        // The operations write into their text, so each case gets a writable copy; a string
        // literal must not be changed.
        std::string buffer = c.text;
        EXPECT_STREQ(c.op(buffer.data(), c.c), c.result) << c.text;
    }
    char ident[] = "a-b.c9";
    EXPECT_STREQ(text_make_identifier(ident), "a_b_c9");
    char swap[] = "a,b,c";
    EXPECT_STREQ(text_replace_char(swap, ',', ';'), "a;b;c");
    EXPECT_EQ(text_remove_char(nullptr, 'x'), nullptr);
    EXPECT_EQ(text_compare_nocase("ABc", "abC"), 0);
    EXPECT_LT(text_compare_nocase("abc", "abd"), 0);
    // The first difference is at index 3, where 'd' meets the terminator: 100 - 0 is positive, so
    // a longer text sorts after its own prefix.
    EXPECT_GT(text_compare_nocase("abcd", "ABC"), 0);
}

TEST(NamedList, PairsGrowByTen) {
    named_list_add("layers", 0);
    EXPECT_EQ(named_list_find("layers")->capacity, 10);
    // Ten keys fill the capacity of 10 exactly, so the next check shows that growth waits for a
    // key that no longer fits.
    for (std::int32_t key = 0; key < 10; ++key) named_list_value_set("layers", key, key * 2);
    EXPECT_EQ(named_list_find("layers")->capacity, 10);
    named_list_value_set("layers", 10, 20);
    EXPECT_EQ(named_list_find("layers")->capacity, 20) << "the eleventh key grows the pairs to 20";
    // Key 3 already exists, so its value 6 is replaced and the count stays at 11.
    named_list_value_set("layers", 3, 99);
    EXPECT_EQ(named_list_count("layers"), 11);
    EXPECT_EQ(named_list_value_get("layers", 3), 99);
    std::int32_t key = 0;
    EXPECT_EQ(named_list_key_of("layers", 20, &key), 1);
    EXPECT_EQ(key, 10);
    // No key holds the odd value 7. A failed search also overwrites the caller's cell with -1, so
    // an earlier key does not survive in it.
    EXPECT_EQ(named_list_key_of("layers", 7, &key), 0);
    EXPECT_EQ(key, -1);
    EXPECT_EQ(named_list_value_set("none", 1, 1), 0);
    named_list_add("second", 3);
    EXPECT_EQ(named_list_remove("layers"), 1);
    // The list is looked up again after the removal; a pointer obtained before it may no longer
    // refer to the same list.
    EXPECT_EQ(named_list_find("second")->capacity, 3) << "later lists move down";
    EXPECT_EQ(named_list_remove("layers"), 0);
    named_lists_free();
}

TEST(Bitmap16, WordsAndBits) {
    std::uint16_t words[2] = {0, 0};
    bitmap16_set(words, 17);
    // Bit 17 is word 17 / 16 = 1, bit 17 % 16 = 1, value 1 << 1 = 2. Counting starts at the lowest
    // bit, the reverse of the bit sets.
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(bitmap16_test(words, 17), 1);
    bitmap16_clear(words, 17);
    EXPECT_EQ(bitmap16_test(words, 17), 0);
    EXPECT_EQ(bitmap16_test(nullptr, 1), -1);
}

// ---- Character table file -----------------------------------------------------------------------

TEST(CharTable, GeneratedTableReads) {
    ASSERT_EQ(char_table_file_read_from(fixture::generated_char_table().c_str()), 0);
    ASSERT_EQ(char_table_count(), 3);
    const char_table_entry* standard = char_table_find("standard");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->mode, 2);
    EXPECT_EQ(standard->b, 6);
    EXPECT_EQ(standard->a_minus_c, 8);
    EXPECT_EQ(standard->row[0], 6);
    EXPECT_EQ(standard->row['A'], 7);
    EXPECT_EQ(standard->row[' '], 4);
    // Code 200 is k = 168, so its word is 90 + 6 * 78 = 558. A record holds 512 words, so the
    // value lies beyond record r + 1 itself.
    EXPECT_EQ(standard->row[200], 6) << "a code above 122 lies in the second part of the words";
    EXPECT_EQ(standard->row[127], 0) << "no value";
    const char_table_entry* mono = char_table_find("MONOSPACE");
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->row['W'], 6) << "below mode 2 a character's value is B";
    EXPECT_EQ(mono->second, 0.0);
}

std::string table_file(const std::vector<unsigned char>& bytes) {
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same each time, so a new call overwrites the previous file.
    const std::string path =
        std::string(::testing::TempDir()) + "/h7_chars_" + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

void put16(std::vector<unsigned char>& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<unsigned char>(value & 0xff);
    bytes[at + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

TEST(CharTable, MalformedFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than a record", std::vector<unsigned char>(100, 0)});
    {
        std::vector<unsigned char> bytes(1024, 0);
        // Sixty entries would need 6 + 60 * 20 = 1206 bytes, more than the 1024 of record 0.
        put16(bytes, 2, 60);
        cases.push_back({"more entries than the record holds", bytes});
    }
    {
        std::vector<unsigned char> bytes(2048, 0);
        put16(bytes, 2, 1);
        // The file has only records 0 and 1, whereas record 5 would start at byte 5120.
        put16(bytes, 6 + 16, 5);
        cases.push_back({"record past the end", bytes});
    }
    {
        std::vector<unsigned char> bytes(2048, 0);
        put16(bytes, 2, 1);
        put16(bytes, 6 + 16, 0);
        cases.push_back({"record 0 as an entry", bytes});
    }
    {
        // Mode 2 and a value for the last character, whose word lies beyond record r + 1.
        std::vector<unsigned char> bytes(3 * 1024, 0);
        put16(bytes, 2, 1);
        put16(bytes, 6 + 16, 1);
        put16(bytes, 1024 + 10, 2);
        // With k = 181 the word is 90 + 6 * 91 = 636, byte 1272 from the start of record 2. That
        // is 2048 + 1272 = 3320, past the 3072 bytes of the file; p = 1 is what makes the value
        // needed.
        put16(bytes, 1024 + 34 + 4 * 181, 1);
        cases.push_back({"character value past the end", bytes});
    }
    for (const Case& c : cases) {
        const std::string path = table_file(c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(char_table_file_read_from(path.c_str()), -1) << c.what;
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << c.what;
        // A refusal must also drop the entries of a table read earlier, so no caller goes on with
        // old values.
        EXPECT_EQ(char_table_count(), 0) << c.what;
        std::remove(path.c_str());
    }
    EXPECT_EQ(char_table_file_read_from("/nonexistent/table"), -1);
}

TEST(CharTable, MoreThanFourteenEntriesKeepsFourteen) {
    std::vector<unsigned char> bytes(1024 * 2, 0);
    // Twenty entries end at byte 6 + 20 * 20 = 406 and so fit the record; the surplus is dropped
    // with a message instead of the file being refused.
    put16(bytes, 2, 20);
    for (int i = 0; i < 20; ++i) {
        bytes[6 + 20 * i] = static_cast<unsigned char>('a' + i);
        // All entries share record 1. Its mode is 0 and its pairs are zero, so no value words are
        // needed and two records are enough.
        put16(bytes, 6 + 20 * i + 16, 1);
    }
    const std::string path = table_file(bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(char_table_file_read_from(path.c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("14"), std::string::npos);
    EXPECT_EQ(char_table_count(), CHAR_TABLE_ENTRIES);
    // Entries keep their file order: index 13 is 'a' + 13 = 'n', stored in upper case.
    EXPECT_STREQ(char_table_entry_at(13)->name, "N");
    std::remove(path.c_str());
}

}  // namespace
