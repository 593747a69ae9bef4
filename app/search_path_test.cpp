// The search path: entries with the subdirectory suffix, the order of the path, files found
// directly and through the cache of listings, directories that cannot be read, the depth limit of
// the walk, the bucket hash, and the session settings saved and loaded through the settings file.
#include "app/search_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "archive/archive_test_support.h"
#include "entitydb/settings.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_settings.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Checks the search path against real directories: entries are added, set or removed, and the
// tests then compare the order, the flags and the files found. The path, the cache switch and the
// error callback belong to the process, so the fixture resets them around each of its tests. File
// lookups return heap text or null, which this helper copies, frees and turns into a plain string,
// null becoming "(none)". Lookups that must agree in both modes run once with module850 off and
// once with it on. The hash test needs no path and does without the fixture.
std::string taken_name(char* text) {
    const std::string copy = text != nullptr ? text : "(none)";
    mem_free(text);
    return copy;
}

// The directories really exist because search_path_add_last refuses a name that does not. The path
// outlives a test, so SetUp empties it before anything is added.
class SearchPath : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        search_path_clear();
        for (const char* sub : {"one", "two", "two/deep", "three"})
            std::filesystem::create_directories(dir.file(sub));
    }
    // The callback has to go because its user pointer can be the address of a test's local
    // counter, which no longer exists when the next test searches.
    void TearDown() override {
        (void)module850_active_set(0);
        search_path_error_callback_set(nullptr, nullptr);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> texts;
        std::vector<std::uint8_t> flags;
        (void)search_path_get(&texts, &flags);
        return texts;
    }
    testsupport::TempDir dir{"search."};
};

TEST_F(SearchPath, AnEntryWithTheSuffixIsKeptWithoutItAndWithTheFlag) {
    const std::string two = dir.file("two");
    ASSERT_TRUE(search_path_add_last((two + SEARCH_SUBDIRECTORY_SUFFIX).c_str()));
    ASSERT_TRUE(search_path_add_first(dir.file("one").c_str()));
    // The anchor is named without the suffix, since that is how the entry is kept. The order
    // becomes one, three, two although two was added first.
    ASSERT_TRUE(search_path_add_before(dir.file("three").c_str(), two.c_str()));
    EXPECT_EQ(names(), (std::vector<std::string>{dir.file("one"), dir.file("three"), two}));
    const persistent_object* entry = search_path_find_entry(two.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(search_path_entry_flag(entry), 1);
    EXPECT_EQ(search_path_entry_flag(search_path_next(nullptr)), 0);
    // The same text removes it; a name the path lacks is refused.
    search_path_remove((two + SEARCH_SUBDIRECTORY_SUFFIX).c_str());
    EXPECT_EQ(names(), (std::vector<std::string>{dir.file("one"), dir.file("three")}));
    EXPECT_EQ(raised([&] { search_path_remove(two.c_str()); }), SEARCH_NO_SUCH_ENTRY);
    EXPECT_EQ(raised([&] { search_path_node_before("x", 0, "missing"); }), SEARCH_NO_SUCH_ENTRY);
    // Refused texts add nothing.
    EXPECT_FALSE(search_path_add_last(""));
    EXPECT_FALSE(search_path_add_last(dir.file("missing").c_str()));
    EXPECT_FALSE(search_path_add_last(("/" + std::string(140, 'x')).c_str()));
    EXPECT_EQ(names().size(), 2u);
    // A whole path set: the flags given count, not the suffix.
    const std::string texts[] = {dir.file("missing"), dir.file("one") + "/**", dir.file("two")};
    // These pointers refer to the strings in texts, which therefore have to live as long as the
    // calls below.
    const char* const given[] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
    const std::uint8_t flags[] = {1, 0, 1};
    // The missing directory decides the result, yet the other two are still set. For one, the
    // suffix is dropped and the given flag 0 stands.
    EXPECT_EQ(search_path_set(3, given, flags), SEARCH_DIRECTORY_UNLISTED);
    EXPECT_EQ(names(), (std::vector<std::string>{dir.file("one"), two}));
    EXPECT_EQ(search_path_entry_flag(search_path_next(nullptr)), 0);
    // With a count of 1 the missing directory is the whole path, which has its own code, unlike
    // the partly accepted path above.
    EXPECT_EQ(search_path_set(1, given, flags), SEARCH_FIRST_REFUSED);
    // The texts start at two, but flags is not moved along, so two is paired with flags[0], which
    // is also 1.
    EXPECT_EQ(search_path_set(1, given + 2, flags), 0);
}

TEST_F(SearchPath, AFileInTwoDirectoriesIsFoundInTheFirstAlongThePath) {
    testsupport::write_file(dir.file("two/deep/part.mdl"), "deep");
    testsupport::write_file(dir.file("three/part.mdl"), "three");
    testsupport::write_file(dir.file("three/other.mdl"), "other");
    ASSERT_TRUE(search_path_add_last(dir.file("one").c_str()));
    ASSERT_TRUE(search_path_add_last((dir.file("two") + SEARCH_SUBDIRECTORY_SUFFIX).c_str()));
    ASSERT_TRUE(search_path_add_last(dir.file("three").c_str()));
    // Both modes have to give the same answers. Since two stands before three on the path, the
    // copy in its subdirectory wins; other.mdl shows that the search goes on to the last entry.
    for (const std::int32_t active : {0, 1}) {
        (void)module850_active_set(active);
        EXPECT_EQ(taken_name(search_path_find_file("part.mdl")), dir.file("two/deep/part.mdl"))
            << active;
        EXPECT_EQ(taken_name(search_path_find_file("other.mdl")), dir.file("three/other.mdl"))
            << active;
        EXPECT_EQ(taken_name(search_path_find_file("absent.mdl")), "(none)") << active;
    }
    // The setter returns the state before the call: 1 left by the last round, then 0 from this
    // first call.
    EXPECT_EQ(module850_active_set(0), 1);
    EXPECT_EQ(module850_active_set(0), 0);
}

// The count goes through the user pointer. Returning 0 ends the search, so one unreadable
// directory gives a count of exactly 1.
std::int32_t stop_search(std::int32_t, const char*, void* user) {
    ++*static_cast<std::int32_t*>(user);
    return 0;
}

TEST_F(SearchPath, ADirectoryThatCannotBeReadIsSkippedOrEndsTheSearch) {
    testsupport::write_file(dir.file("three/part.mdl"), "three");
    search_path_node_last(dir.file("gone").c_str(), 0);  // not checked: it does not exist
    search_path_node_last(dir.file("three").c_str(), 0);
    for (const std::int32_t active : {0, 1}) {
        (void)module850_active_set(active);
        search_path_error_callback_set(nullptr, nullptr);  // the default: printed and skipped
        EXPECT_EQ(taken_name(search_path_find_file("part.mdl")), dir.file("three/part.mdl"));
        (void)module850_active_set(0);
        (void)module850_active_set(active);
        std::int32_t heard = 0;
        // The unreadable entry comes before three, so ending there hides a file that does exist. A
        // count of 1 in the cached round too shows that the directory is tried again after the
        // switch went off and on.
        search_path_error_callback_set(stop_search, &heard);
        EXPECT_EQ(taken_name(search_path_find_file("part.mdl")), "(none)") << active;
        EXPECT_EQ(heard, 1) << active;
    }
}

// Returning 1 lets the walk go on; the counter then holds the number of directories it called back
// for.
std::int32_t descend(const char*, void* user) {
    ++*static_cast<std::int32_t*>(user);
    return 1;
}

TEST_F(SearchPath, TwentyOneNestedDirectoriesAreTooDeep) {
    std::string nested = dir.file("nest");
    // With nest itself these are 20 nested directories, which the walk accepts. The callback is
    // not called for nest, hence 19 visits; one more level makes 21 and raises.
    for (int level = 0; level < 19; ++level) nested += "/d";
    std::filesystem::create_directories(nested);
    std::int32_t visited = 0;
    EXPECT_EQ(directory_walk_subdirectories(dir.file("nest").c_str(), descend, &visited), 1);
    EXPECT_EQ(visited, 19);
    std::filesystem::create_directories(nested + "/d");
    visited = 0;
    EXPECT_EQ(raised([&] {
                  (void)directory_walk_subdirectories(dir.file("nest").c_str(), descend, &visited);
              }),
              SEARCH_TOO_DEEP);
    std::vector<std::string> subdirectories;
    // Direct children alone are listed: one, two, three and nest. The directory two/deep does not
    // count.
    EXPECT_EQ(directory_subdirectories(dir.path().c_str(), &subdirectories), 4);
    EXPECT_EQ(
        raised([&] { (void)directory_subdirectories(dir.file("gone").c_str(), &subdirectories); }),
        SEARCH_DIRECTORY_UNLISTED);
}

TEST(SearchCache, TheHashCountsCharactersAsSignedBytes) {
    EXPECT_EQ(search_cache_hash(""), 0);
    EXPECT_EQ(search_cache_hash("ab"), 157);  // (97 x 27 + 98) mod 512
    // Bytes from 0x80 up are negative as signed characters and can pull the sum below zero, and a
    // negative result would be no bucket index.
    for (const char* text : {"\xff", "a\x80z", "\xc3\xa9t\xc3\xa9.mdl"}) {
        const std::int32_t h = search_cache_hash(text);
        EXPECT_GE(h, 0) << text;
        EXPECT_LT(h, SEARCH_CACHE_BUCKETS) << text;
    }
    // Read as unsigned, this byte would give 255, so the value also tells the two readings apart:
    // -1 + 512 = 511.
    EXPECT_EQ(search_cache_hash("\xff"), 511);  // -1 kept non-negative
}

// The session settings through the settings file: saved key by key and loaded back, with the
// level C written as 0 for 5 and read back as 5.
TEST_F(SearchPath, TheSessionSettingsGoThroughTheSettingsFile) {
    ::setenv(SETTINGS_DIRECTORY_VARIABLE, dir.path().c_str(), 1);
    ASSERT_TRUE(search_path_add_last(dir.file("one").c_str()));
    ASSERT_TRUE(search_path_add_last((dir.file("two") + SEARCH_SUBDIRECTORY_SUFFIX).c_str()));
    ASSERT_EQ(setting_720032_level_set(5), 0);
    ASSERT_EQ(setting_720011_set(1), 0);
    const char* const words[] = {"alpha", "beta"};
    settings_words_set(2, words);
    ASSERT_TRUE(session_settings_save());
    const std::string text = testsupport::read_file(session_settings_file_name());
    // The newline is part of the text looked for, so a longer value that begins with 0 does not
    // match.
    EXPECT_NE(text.find(std::string(SETTINGS_KEY_C) + SETTINGS_SEPARATOR + "0\n"),
              std::string::npos);

    search_path_clear();
    // The values now differ from the saved ones, so the checks after the load pass only if the
    // load brings them back.
    ASSERT_EQ(setting_720032_level_set(3), 0);
    ASSERT_EQ(setting_720011_set(0), 0);
    settings_words_reset();
    session_settings_load();
    EXPECT_EQ(names(), (std::vector<std::string>{dir.file("one"), dir.file("two")}));
    EXPECT_EQ(search_path_entry_flag(search_path_find_entry(dir.file("two").c_str())), 1);
    EXPECT_EQ(setting_720032_level_get(), 5);
    EXPECT_EQ(setting_720011_get(), 1);
    char** read_words = nullptr;
    const std::int32_t count = settings_words_get(&read_words);
    // A fatal check, because the two entries are read right after it.
    ASSERT_GE(count, 2);
    EXPECT_STREQ(read_words[0], "alpha");
    EXPECT_STREQ(read_words[1], "beta");
    settings_words_free(count, read_words);

    // Without a settings file the path is the default directory with its subdirectories.
    ::unsetenv(SETTINGS_DIRECTORY_VARIABLE);
    session_settings_load();
    ASSERT_EQ(names().size(), 1u);
    EXPECT_EQ(search_path_entry_flag(search_path_next(nullptr)), 1);
    // Loading without a file leaves the level as it was, here the 5 from the load before.
    EXPECT_EQ(setting_720032_level_get(), 5);
}

}  // namespace
