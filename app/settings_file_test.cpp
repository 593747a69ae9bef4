// The session settings file: long values wrapped at blanks and read back whole, keys appended
// and replaced with their continuation lines, and a rewrite that fails midway leaving the file as
// it was and no temporary file behind.
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/archive_test_support.h"
#include "runtime/fileunit.h"
#include "services/objstore/objstore_settings.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::model_files_test_start();
        ::setenv(SETTINGS_DIRECTORY_VARIABLE, dir.path().c_str(), 1);
        name = session_settings_file_name();
    }
    void TearDown() override {
        file_fault_arm(0, 0);
        ::unsetenv(SETTINGS_DIRECTORY_VARIABLE);
    }
    std::string file_text() const { return testsupport::read_file(name); }
    // The value of the key as the settings store reads the file.
    std::string read_back(const char* key) const {
        settings_reader* reader = nullptr;
        EXPECT_EQ(settings_file_open(name.c_str(), &reader), SETTINGS_READ);
        std::string value = "(missing)";
        const settings_entry* entry = nullptr;
        while (settings_file_next(reader, &entry))
            if (entry->key == key) value = entry->value;
        settings_file_close(reader);
        return value;
    }
    std::size_t files_in_directory() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ++count;
        return count;
    }

    testsupport::TempDir dir{"settings."};
    std::string name;
};

// A 2,500-character value with a blank after every eight other characters.
std::string long_value() {
    std::string value;
    for (int k = 0; value.size() < 2500; ++k)
        value += (k % 9 == 8) ? ' ' : static_cast<char>('a' + k % 26);
    return value.substr(0, 2500);
}

TEST_F(SettingsFile, ALongValueIsWrappedAtBlanksAndReadsBackWhole) {
    std::int32_t status = -1;
    const std::string value = long_value();
    ASSERT_EQ(session_setting_write("path", value.c_str(), &status), 1);
    EXPECT_EQ(status, SETTING_WRITTEN);
    const std::string text = file_text();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LE(lines[k].size(), static_cast<std::size_t>(SETTINGS_WRAP_COLUMN)) << k;
        EXPECT_EQ(!lines[k].empty() && lines[k].back() == '\\', k < 2) << k;
    }
    EXPECT_EQ(lines[1][0], ' ');  // the rest starts with the blank it was broken at
    EXPECT_EQ(read_back("path"), value);
    // The store's record of the read that followed the write.
    EXPECT_EQ(settings_record_get()->has_directories, false);
}

TEST_F(SettingsFile, KeysAreAppendedOrReplacedWithTheirContinuationLines) {
    testsupport::write_file(name,
                            "# kept as it stands\nfirst: 1\nlong: a \\\n b \\\n c\nlast: 3\n");
    std::int32_t status = -1;
    ASSERT_EQ(session_setting_write("new", "4", &status), 1);
    EXPECT_EQ(file_text(),
              "# kept as it stands\nfirst: 1\nlong: a \\\n b \\\n c\nlast: 3\nnew: 4\n");
    ASSERT_EQ(session_setting_write("long", "short now", &status), 1);
    EXPECT_EQ(file_text(), "# kept as it stands\nfirst: 1\nlong: short now\nlast: 3\nnew: 4\n");
    EXPECT_EQ(read_back("last"), "3");
    // An empty key writes nothing; a file that cannot be parsed is left alone.
    EXPECT_EQ(session_setting_write("", "x", &status), 0);
    EXPECT_EQ(status, SETTING_NO_KEY);
    testsupport::write_file(name, "no separator here\n");
    EXPECT_EQ(session_setting_write("key", "x", &status), 0);
    EXPECT_EQ(status, SETTING_FILE_UNPARSABLE);
    EXPECT_EQ(file_text(), "no separator here\n");
}

// Before, the rewrite wrote a fixed scratch file and copied it over the settings file, so a
// write that failed midway left a half-written settings file (or scratch file) behind. Each
// line written is failed in turn until the rewrite completes.
TEST_F(SettingsFile, ARewriteThatFailsMidwayLeavesTheFileWholeAndNoTemporary) {
    const std::string before = "first: 1\nsecond: 2\nthird: 3\n";
    testsupport::write_file(name, before);
    constexpr std::int32_t WRITE_TEXT_ID = 1220;
    std::int32_t status = 0;
    std::int32_t failures = 0;
    for (std::int32_t nth = 1;; ++nth) {
        file_fault_arm(WRITE_TEXT_ID, nth);
        const std::int32_t written = session_setting_write("second", "two", &status);
        file_fault_arm(0, 0);
        if (written == 1) break;
        ++failures;
        EXPECT_LT(status, 0) << nth;
        EXPECT_EQ(file_text(), before) << nth;
        EXPECT_EQ(files_in_directory(), 1u) << nth;
        ASSERT_LT(nth, 10);
    }
    EXPECT_EQ(failures, 3);  // three lines to write
    EXPECT_EQ(file_text(), "first: 1\nsecond: two\nthird: 3\n");
    EXPECT_EQ(files_in_directory(), 1u);
}

TEST_F(SettingsFile, ALineWithoutABlankToBreakAtIsAnError) {
    const std::string value(1500, 'x');
    std::int32_t status = 0;
    EXPECT_NE(
        testsupport::raised([&] { (void)session_setting_write("k", value.c_str(), &status); }), 0);
    EXPECT_EQ(files_in_directory(), 0u);
}

}  // namespace
