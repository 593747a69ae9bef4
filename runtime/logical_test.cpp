// Logical names: tables built byte by byte, translation of names and two-part fields,
// malformed tables refused with the previous table kept, loading through the variables and the
// usage report.
#include "runtime/logical.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/fileunit_testing.h"
#include "runtime/logical_testing.h"

using namespace fileunit_testing;
using namespace logical_testing;

namespace {

// The names stand in ascending byte order, which the reader demands, so a new entry must keep that
// order. "gamma-" ends in a dash to exercise the first part of a two-part field, and "same"
// translates to itself, so table_bytes stores its text once.
const Entries sample = {
    {"ALPHA", "/data/alpha"}, {"beta", "/b"}, {"gamma-", "/g/"}, {"same", "same"}};

std::int32_t switch_to(const std::string& path) {
    const std::int32_t loaded = LOGICAL_LOADED;
    const counted_string file = name(path);
    return logical_names_switch(&loaded, &file);
}

// Wraps the call that takes its arguments by address. The result is built from the reported
// length, not up to a zero byte, and that length starts at -1, so a call that failed to set it
// could not pass for an empty result.
std::string field(const std::string& text, std::int32_t limit = 132) {
    char result[300] = {};
    const std::int32_t offset = 0, length = static_cast<std::int32_t>(text.size());
    std::int32_t result_length = -1;
    logical_name_translate_field(text.c_str(), &offset, &length, &limit, result, &result_length);
    return std::string(result, static_cast<std::size_t>(result_length));
}

// Gives each test a freshly loaded sample table in its own temporary directory. The reset
// afterwards keeps the table and its use counts from reaching the next test.
class LogicalNames : public ::testing::Test {
protected:
    void SetUp() override {
        layer_start();
        write_file(dir.file("names.lnt"), table_bytes(sample));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // table that did not load.
        ASSERT_EQ(switch_to(dir.file("names.lnt")), 0);
    }
    void TearDown() override { logical_names_reset(); }
    TempDir dir;
};

// Trailing blanks do not count in a lookup, but case does. A name that is not found comes back as
// the caller's own pointer.
TEST_F(LogicalNames, NamesInTheTableAreTranslatedWhileTranslationIsOn) {
    EXPECT_EQ(logical_names_state(), LOGICAL_LOADED);
    EXPECT_STREQ(logical_name_translate("ALPHA"), "/data/alpha");
    EXPECT_STREQ(logical_name_translate("ALPHA  "), "/data/alpha");
    EXPECT_STREQ(logical_name_translate("alpha"), "alpha");
    const char* other = "nothing";
    // EXPECT_EQ on two char pointers compares addresses, so this demands the same pointer back and
    // not merely equal text.
    EXPECT_EQ(logical_name_translate(other), other);
    counted_string title{};
    logical_names_title(&title);
    EXPECT_EQ(text(title), "test names");

    // Both switching calls are expected to return the setting that held before: 1 here, as
    // translation was on, and 0 below when it is turned on again.
    EXPECT_EQ(logical_names_enable(0), 1);
    const char* name_text = "ALPHA";
    EXPECT_EQ(logical_name_translate(name_text), name_text);
    counted_string result{};
    const counted_string alpha = name("ALPHA");
    // The return value tells whether a translation took place. With 0 the result still receives
    // the name itself, so a caller can use it either way.
    EXPECT_EQ(logical_name_translate_counted(&alpha, &result), 0);
    EXPECT_EQ(text(result), "ALPHA");
    EXPECT_EQ(field("ALPHA"), "ALPHA");
    const std::int32_t on = 1;
    EXPECT_EQ(logical_names_set_translation(&on), 0);
    EXPECT_EQ(logical_name_translate_counted(&alpha, &result), 1);
    EXPECT_EQ(text(result), "/data/alpha");
}

// A field is tried whole first, then split at the dash, which belongs to the first part:
// "gamma-beta" is looked up as "gamma-" and "beta" and gives "/g/" plus "/b".
TEST_F(LogicalNames, FieldsAreTranslatedWholeOrInTwoParts) {
    struct Row {
        const char* in;
        std::int32_t limit;
        const char* out;
    };
    // Blanks after the dash vanish when the second part is translated ("x- beta" gives "x-/b") and
    // shrink to one when it is not ("gamma-   rest" gives "/g/ rest"). The limit cuts the finished
    // text, so "/g/rest" at 4 leaves "/g/r".
    for (const Row& row :
         {Row{"beta", 132, "/b"}, Row{"beta  ", 132, "/b"}, Row{"x-beta", 132, "x-/b"},
          Row{"x- beta", 132, "x-/b"}, Row{"gamma-rest", 132, "/g/rest"},
          Row{"gamma- rest", 132, "/g/ rest"}, Row{"gamma-   rest", 132, "/g/ rest"},
          Row{"gamma-beta", 132, "/g//b"}, Row{"x-y", 132, "x-y"}, Row{"x-", 132, "x-"},
          Row{"nodash", 132, "nodash"}, Row{"ALPHA", 5, "/data"}, Row{"gamma-rest", 4, "/g/r"},
          Row{"unknown", 3, "unk"}}) {
        EXPECT_EQ(field(row.in, row.limit), row.out) << row.in;
    }
    counted_string result{};
    const counted_string two_parts = name("gamma-beta");
    logical_name_translate_to_counted(&two_parts, &result);
    EXPECT_EQ(text(result), "/g//b");
}

TEST_F(LogicalNames, LongNamesAreLookedUpByTheirFirst132Characters) {
    const std::string long_name(132, 'n');
    write_file(dir.file("long.lnt"), table_bytes({{long_name, "found"}}));
    ASSERT_EQ(switch_to(dir.file("long.lnt")), 0);
    // The eight extra characters lie past the 132 that take part in the lookup, so the stored name
    // must still match. Both the call with a length and the one with a zero-terminated name are
    // held to this.
    const std::string asked = long_name + "xxxxxxxx";  // 140 characters
    EXPECT_STREQ(logical_name_lookup(140, asked.c_str()), "found");
    EXPECT_STREQ(logical_name_translate(asked.c_str()), "found");
}

TEST_F(LogicalNames, LargeTableIsReadInPiecesAndSearched) {
    // The numbers are padded with zeros so that numeric order is also byte order. 3000 entries
    // make an index of 24000 bytes, or 47 blocks, and 99000 bytes of strings.
    const Entries entries = numbered_entries(3000, "name%05d", "/translated/path/%05d");
    write_file(dir.file("large.lnt"), table_bytes(entries));
    ASSERT_EQ(switch_to(dir.file("large.lnt")), 0);
    // Both ends, their neighbours and the middle are where a search by halves is likeliest to
    // miss. "name03000" below would sort just past the last entry.
    for (int i : {0, 1, 1499, 2998, 2999}) {
        char entry_name[16], translation[32];
        std::snprintf(entry_name, sizeof entry_name, "name%05d", i);
        std::snprintf(translation, sizeof translation, "/translated/path/%05d", i);
        EXPECT_STREQ(logical_name_translate(entry_name), translation);
    }
    EXPECT_STREQ(logical_name_translate("name03000"), "name03000");
}

// Each broken table is refused as a whole; the table in use before stays, use counts and all.
TEST_F(LogicalNames, MalformedTablesAreRefusedAndThePreviousStays) {
    const std::string good = table_bytes(sample);
    // The header takes 512 bytes and the index of 4 * 8 = 32 bytes is padded to another 512, so
    // the strings begin at 1024.
    const std::size_t strings_at = 1024;
    struct Row {
        const char* what;
        std::string bytes;
        std::int32_t status;
    };
    // Works on a fresh copy of the good table each time, so a row differs from it in one 32-bit
    // word and its refusal can be put down to that word.
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        put32(bytes, at, value);
        return bytes;
    };
    std::string no_terminator = good;
    no_terminator.back() = 'x';
    // Read as a signed 16-bit number, the two bytes become -1, a block before the start of the
    // file.
    std::string negative_index = good;
    negative_index[20] = '\xff';
    negative_index[21] = '\xff';
    // The wrapping count is 0x20000000 because times 8 it is 2^32, which is 0 in 32 bits. An index
    // size of 40 fails against 4 * 8 = 32, and 516 + 8 is the translation offset of the second
    // entry.
    const std::vector<Row> rows = {
        {"first word 83", patched(0, 83), FILE_NOT_NAME_TABLE},
        {"version 4", patched(4, 4), FILE_NOT_NAME_TABLE},
        {"count above index", patched(16, 5), FILE_NOT_NAME_TABLE},
        {"count that wraps the index size", patched(16, 0x20000000), FILE_NOT_NAME_TABLE},
        {"index size not 8 per entry", patched(24, 40), FILE_NOT_NAME_TABLE},
        {"index block beyond the file", patched(20, 1000), FILE_NOT_NAME_TABLE},
        {"negative index block", negative_index, FILE_NOT_NAME_TABLE},
        {"strings block beyond the file", patched(28, 99), FILE_NOT_NAME_TABLE},
        {"strings size beyond the file", patched(32, 100000), FILE_NOT_NAME_TABLE},
        {"name offset beyond the strings", patched(512, 4000), FILE_NOT_NAME_TABLE},
        {"translation offset beyond the strings", patched(516 + 8, 0xfffffff0),
         FILE_NOT_NAME_TABLE},
        {"no zero byte after the last text", no_terminator, FILE_NOT_NAME_TABLE},
        {"names out of order", table_bytes({{"b", "1"}, {"a", "2"}}), FILE_NOT_NAME_TABLE},
        {"header cut short", good.substr(0, 30), FILE_NOT_NAME_TABLE},
        {"strings cut short", good.substr(0, strings_at + 3), FILE_NOT_NAME_TABLE},
    };
    EXPECT_STREQ(logical_name_translate("beta"), "/b");  // one use before the refusals
    for (const Row& row : rows) {
        write_file(dir.file("bad.lnt"), row.bytes);
        EXPECT_EQ(switch_to(dir.file("bad.lnt")), row.status) << row.what;
        EXPECT_EQ(logical_names_state(), LOGICAL_LOADED) << row.what;
        EXPECT_STREQ(logical_name_translate("ALPHA"), "/data/alpha") << row.what;
        const counted_string bad = name(dir.file("bad.lnt"));
        // Reading the file directly must give the same status as switching to it, again without
        // touching the table in use.
        EXPECT_EQ(logical_names_read(&bad), row.status) << row.what;
    }
    std::int32_t count = 0;
    const logical_name_entry* entries = logical_names_entries(&count);
    ASSERT_EQ(count, 4);
    // "beta" was looked up once before the loop and "ALPHA" once per row, so with 15 rows the
    // counts are 1 and 15. A table that had been reloaded along the way would show smaller
    // numbers.
    EXPECT_EQ(entries[1].use_count, 1);
    EXPECT_EQ(entries[0].use_count, static_cast<std::int32_t>(rows.size()));
}

TEST_F(LogicalNames, TitleOfTwentyCharactersKeepsNineteen) {
    // Twenty characters fill the title field with no room for a zero byte, and the last of them,
    // "t", is expected to be dropped.
    write_file(dir.file("t.lnt"), table_bytes(sample, "abcdefghijklmnopqrst"));
    ASSERT_EQ(switch_to(dir.file("t.lnt")), 0);
    counted_string title{};
    logical_names_title(&title);
    EXPECT_EQ(text(title), "abcdefghijklmnopqrs");
}

TEST_F(LogicalNames, SwitchingToTheLoadedTableReadsNothing) {
    // With the file gone, a real read could not succeed, so the 0 from the next call shows that
    // the table in memory was kept.
    std::remove(dir.file("names.lnt").c_str());
    EXPECT_EQ(switch_to(dir.file("names.lnt")), 0);
    EXPECT_STREQ(logical_name_translate("beta"), "/b");
    const std::int32_t off = LOGICAL_NOT_IN_USE;
    const counted_string ignored = name("");
    EXPECT_EQ(logical_names_switch(&off, &ignored), 0);
    EXPECT_STREQ(logical_name_translate("beta"), "beta");
    // Translation was switched off just above, and a failed load must leave it off instead of
    // bringing the old table back.
    EXPECT_EQ(switch_to(dir.file("missing.lnt")), FILE_NOT_FOUND);
    EXPECT_EQ(logical_names_state(), LOGICAL_NOT_IN_USE);
}

TEST_F(LogicalNames, UsageReportListsUsedEntriesInEachStyle) {
    const counted_string program = name("prog");
    const std::int32_t store_only = 0;
    // A flag of 0 stores the program name and leaves the loaded table alone. The name is needed
    // because the report file is called after it, "proguse.lst".
    logical_names_load(&store_only, &program);
    EXPECT_STREQ(logical_name_translate("ALPHA"), "/data/alpha");
    EXPECT_STREQ(logical_name_translate("ALPHA"), "/data/alpha");
    EXPECT_STREQ(logical_name_translate("same"), "same");
    setenv(LOGICAL_REPORT_DIR_VARIABLE, dir.path().c_str(), 1);
    struct Row {
        const char* style;
        const char* report;
    };
    // "beta" and "gamma-" were not looked up, so they are absent. "same" shows no translation
    // because it equals the name, and counts are right-aligned in eight columns. The exact match
    // also shows that each report replaces the one before.
    for (const Row& row : {Row{"names", "ALPHA\nsame\n"}, Row{"pairs", "ALPHA /data/alpha\nsame\n"},
                           Row{"counts", "       2 ALPHA\n       1 same\n"},
                           Row{"full", "       2 ALPHA /data/alpha\n       1 same\n"}}) {
        setenv(LOGICAL_REPORT_VARIABLE, row.style, 1);
        EXPECT_EQ(logical_names_report(), 0) << row.style;
        EXPECT_EQ(read_file(dir.file("proguse.lst")), row.report) << row.style;
    }
    setenv(LOGICAL_REPORT_VARIABLE, "other", 1);
    // The last report must go first, or the check that an unknown style writes nothing would find
    // the old file.
    std::remove(dir.file("proguse.lst").c_str());
    EXPECT_EQ(logical_names_report(), 0);
    EXPECT_FALSE(exists(dir.file("proguse.lst")));
    unsetenv(LOGICAL_REPORT_VARIABLE);
    unsetenv(LOGICAL_REPORT_DIR_VARIABLE);
}

// Runs without the fixture, since that would load a table before the variables are tried.
TEST(LogicalNamesLoad, TableIsFoundThroughTheVariables) {
    layer_start();
    TempDir dir;
    write_file(dir.file("prog.lnt"), table_bytes(sample));
    const counted_string program = name("prog");
    const std::int32_t load = 1;
    struct Row {
        const char* first;
        const char* second;
        std::int32_t state;
    };
    // A first variable that names no usable directory gives way to the second, as the third row
    // shows. "dir" stands for the temporary directory, whose path is not known until the test
    // runs.
    for (const Row& row :
         {Row{nullptr, nullptr, LOGICAL_NOT_IN_USE},
          Row{"disabled for now", nullptr, LOGICAL_NOT_IN_USE},
          Row{"disabled for now", "dir", LOGICAL_LOADED}, Row{"dir", nullptr, LOGICAL_LOADED},
          Row{"/nowhere", nullptr, LOGICAL_NOT_IN_USE}}) {
        // Without the reset, a table loaded by one row would still be in use when the next row
        // expects none.
        logical_names_reset();
        const auto set = [&](const char* variable, const char* value) {
            if (!value)
                unsetenv(variable);
            else
                setenv(variable, std::string(value) == "dir" ? dir.path().c_str() : value, 1);
        };
        set(LOGICAL_NAMES_VARIABLE, row.first);
        set(LOGICAL_NAMES_VARIABLE_B, row.second);
        logical_names_load(&load, &program);
        EXPECT_EQ(logical_names_state(), row.state) << (row.first ? row.first : "unset");
        if (row.state == LOGICAL_LOADED) {
            EXPECT_STREQ(logical_name_translate("beta"), "/b");
        }
    }
    unsetenv(LOGICAL_NAMES_VARIABLE);
    unsetenv(LOGICAL_NAMES_VARIABLE_B);
    logical_names_reset();
}

TEST(LogicalNamesCompare, UnsignedBytesAndTrimming) {
    EXPECT_LT(logical_name_compare("A", "a"), 0);
    // 0xE9 is 233 as an unsigned byte and sorts after "z" at 122. As a signed char it would be -23
    // and sort before it.
    EXPECT_GT(logical_name_compare("\xe9", "z"), 0);
    EXPECT_EQ(logical_name_compare("same", "same"), 0);
    EXPECT_LT(logical_name_compare("ab", "abc"), 0);
    EXPECT_EQ(text_length_trimmed("ab \t ", 5), 2);
    EXPECT_EQ(text_length_trimmed("   ", 3), 0);
}

}  // namespace
