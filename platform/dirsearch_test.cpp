// Directory search: patterns, listing order and attributes.
#include "platform/dirsearch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace {

class DirSearch : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "searchXXXXXX";
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
        for (const char* name : {"b.dat", "A.DAT", "a.txt", "!first", ".hidden"})
            std::ofstream(dir_ + "/" + name) << "12345";
        ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    }
    // Every name a search of pattern lists, in order.
    std::vector<std::string> listed(const std::string& pattern, bool case_blind) {
        std::vector<std::string> names;
        plat_find_entry entry{};
        plat_find* search = plat_find_first((dir_ + "/" + pattern).c_str(), case_blind, &entry);
        if (search == nullptr) return names;
        do names.push_back(entry.name);
        while (plat_find_next(search, &entry));
        EXPECT_TRUE(plat_find_close(search));
        return names;
    }
    std::string dir_;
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
    plat_find* search = plat_find_first((dir_ + "/s*").c_str(), false, &entry);
    ASSERT_NE(search, nullptr);
    EXPECT_STREQ(entry.name, "sub");
    EXPECT_TRUE(entry.is_directory);
    EXPECT_FALSE(plat_find_next(search, &entry));
    EXPECT_TRUE(plat_find_close(search));

    plat_file_attributes attributes{};
    ASSERT_TRUE(plat_file_attributes_get((dir_ + "/a.txt").c_str(), &attributes));
    EXPECT_FALSE(attributes.is_directory);
    EXPECT_EQ(attributes.size, 5);
    EXPECT_GT(attributes.modified, 0);
    ASSERT_EQ(chmod((dir_ + "/a.txt").c_str(), 0444), 0);
    ASSERT_TRUE(plat_file_attributes_get((dir_ + "/a.txt").c_str(), &attributes));
    EXPECT_TRUE(attributes.is_read_only);
}

TEST_F(DirSearch, FailuresSayWhy) {
    plat_find_entry entry{};
    errno = 0;
    EXPECT_EQ(plat_find_first((dir_ + "/*.none").c_str(), false, &entry), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(plat_find_first((dir_ + "/missing/*").c_str(), false, &entry), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(plat_find_next(nullptr, &entry));
    EXPECT_FALSE(plat_find_close(nullptr));
    plat_file_attributes attributes{};
    EXPECT_FALSE(plat_file_attributes_get((dir_ + "/missing").c_str(), &attributes));
}

}  // namespace
