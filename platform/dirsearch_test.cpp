// Directory search: patterns, listing order and attributes.
#include "platform/dirsearch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testsupport/files.h"

namespace {

// Checks the directory search against a small temporary directory built afresh for each test: five
// files of five bytes and one subdirectory. SetUp fills the directory before the test body runs,
// and listed() drives a whole search, from the first match through the next ones to the close,
// returning the names in the order they came. The tests compare those lists with the expected
// order, look at the attributes of entries and paths, ask which patterns count as existing, and
// check what failed calls return.
class DirSearch : public testing::Test {
protected:
    void SetUp() override {
        // The names probe the order: '!' (0x21) sorts below '.' (0x2E), so a plain byte sort would
        // put "!first" ahead of "." and "..". "A.DAT" shows case both in matching and in the
        // order.
        for (const char* name : {"b.dat", "A.DAT", "a.txt", "!first", ".hidden"})
            testsupport::write_file(dir_.file(name), "12345");
        ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0700), 0);
    }
    // Every name a search of pattern lists, in order.
    std::vector<std::string> listed(const std::string& pattern, bool case_blind) {
        std::vector<std::string> names;
        plat_find_entry entry{};
        plat_find* search = plat_find_first(dir_.file(pattern).c_str(), case_blind, &entry);
        if (search == nullptr) return names;
        // The first match is already in entry when the search opens, so it is stored before the
        // next one is asked for.
        do names.push_back(entry.name);
        while (plat_find_next(search, &entry));
        EXPECT_TRUE(plat_find_close(search));
        return names;
    }
    const testsupport::TempDir dir_{"search."};
};

TEST_F(DirSearch, PatternsAndListingOrder) {
    using names = std::vector<std::string>;
    struct {
        const char* pattern;
        bool case_blind;
        names expected;
    } const cases[] = {
        // Dots first, then byte order; "*.*" matches every name as "*" does.
        {"*", false, names{".", "..", "!first", ".hidden", "A.DAT", "a.txt", "b.dat", "sub"}},
        {"*.*", false, names{".", "..", "!first", ".hidden", "A.DAT", "a.txt", "b.dat", "sub"}},
        {"*.dat", false, names{"b.dat"}},
        {"*.dat", true, names{"A.DAT", "b.dat"}},
        {"?.txt", false, names{"a.txt"}},
        {"*.none", false, names{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed(c.pattern, c.case_blind), c.expected)
            << c.pattern << (c.case_blind ? " blind" : "");
}

TEST_F(DirSearch, EntriesCarryAttributes) {
    plat_find_entry entry{};
    // Of the names in the directory only "sub" begins with 's', so the next call must report the
    // end.
    plat_find* search = plat_find_first(dir_.file("s*").c_str(), false, &entry);
    ASSERT_NE(search, nullptr);
    EXPECT_STREQ(entry.name, "sub");
    EXPECT_TRUE(entry.is_directory);
    EXPECT_FALSE(plat_find_next(search, &entry));
    EXPECT_TRUE(plat_find_close(search));

    plat_file_attributes attributes{};
    ASSERT_TRUE(plat_file_attributes_get(dir_.file("a.txt").c_str(), &attributes));
    EXPECT_FALSE(attributes.is_directory);
    EXPECT_EQ(attributes.size, 5);
    EXPECT_GT(attributes.modified, 0);
    ASSERT_EQ(chmod(dir_.file("a.txt").c_str(), 0444), 0);
    ASSERT_TRUE(plat_file_attributes_get(dir_.file("a.txt").c_str(), &attributes));
    EXPECT_TRUE(attributes.is_read_only);
}

TEST_F(DirSearch, PatternsThatExist) {
    struct {
        const char* pattern;
        bool exists;
    } const cases[] = {
        {"a.txt", true},     {"sub", true},           {"missing.txt", false},
        {"*.none", true},    {"sub/*.mdl", true},     {"missing/*", false},
        {"a.txt/*", false},  {"missing/a.txt", false}, {"[ab].txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat_find_pattern_exists(dir_.file(c.pattern).c_str()), c.exists) << c.pattern;
}

TEST_F(DirSearch, FailuresSayWhy) {
    plat_find_entry entry{};
    // Cleared first, so that an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(plat_find_first(dir_.file("*.none").c_str(), false, &entry), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(plat_find_first(dir_.file("missing/*").c_str(), false, &entry), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(plat_find_next(nullptr, &entry));
    EXPECT_FALSE(plat_find_close(nullptr));
    plat_file_attributes attributes{};
    EXPECT_FALSE(plat_file_attributes_get(dir_.file("missing").c_str(), &attributes));
}

}  // namespace
