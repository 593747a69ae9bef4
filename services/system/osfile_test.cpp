// The operating-system file layer: opens by access code with the information record filled,
// discarding only files a handle made, text lines and records, listings, option words and the
// decision of fault injection.
#include "services/system/osfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/filelabel.h"
#include "runtime/fileunit_testing.h"

using namespace fileunit_testing;

namespace {

// The access code and file kind travel in one argument: the kind is multiplied by 16 and the
// access code added, so the codes 1 to 5 used here stay below the kind. Without info, a zeroed
// local record takes the answer. The record length is stored before the open, because the record
// carries input as well as output.
std::int32_t os_open(const std::string& path, std::int32_t access, std::int32_t kind,
                     file_info_record* info = nullptr, std::int32_t record_length = 0) {
    const counted_string file = name(path);
    file_info_record local{};
    file_info_record& record = info ? *info : local;
    record.record_length = record_length;
    return os_file_open(counted_view(file), access + 16 * kind, 0, &record, nullptr);
}

// Each row pairs an access code with whether the file already exists. Codes 1 and 5 need an
// existing file, 2 needs a new one, 3 empties what it finds, and 4 keeps an existing file or makes
// one. Discarding removes the file where the open made or emptied it, so "old" survives under 1, 4
// and 5.
TEST(OsFile, OpenByAccessCodeAndDisposeOnClose) {
    layer_start();
    TempDir dir;
    struct Row {
        std::int32_t access;
        bool exists_before;
        bool opens;
        bool removed_by_discard;
        std::string content_after;  // with the file holding "old" before, nothing written
    };
    for (const Row& row : {Row{1, true, true, false, "old"}, Row{1, false, false, false, ""},
                           Row{2, true, false, false, "old"}, Row{2, false, true, true, ""},
                           Row{3, true, true, true, ""}, Row{4, true, true, false, "old"},
                           Row{4, false, true, true, ""}, Row{5, true, true, false, "old"},
                           Row{5, false, false, false, ""}}) {
        SCOPED_TRACE("access " + std::to_string(row.access) +
                     (row.exists_before ? " existing" : " new"));
        const std::string path = dir.file("f");
        // All rows share one path, and a row whose discard keeps the file leaves it behind, so
        // each starts by clearing it. The result is ignored because the file may well be absent.
        std::remove(path.c_str());
        if (row.exists_before) write_file(path, "old");
        const std::int32_t handle = os_open(path, row.access, FILE_KIND_STREAM);
        EXPECT_EQ(handle >= 0, row.opens);
        // A refused open must have no side effect: code 2 leaves the existing file in place, and
        // codes 1 and 5 create nothing.
        if (handle < 0) {
            EXPECT_EQ(exists(path), row.exists_before);
            continue;
        }
        // Read while the handle is still open, since the discarding close below may remove the
        // file.
        EXPECT_EQ(read_file(path), row.content_after);
        // The second argument 1 asks for discarding; the tests that keep their files pass 0.
        EXPECT_EQ(os_file_close(handle, 1), 0);
        EXPECT_EQ(exists(path), !row.removed_by_discard);
    }
}

// Regression: a unit opened for replacing on /dev/full and discarded at the end of a run removed
// the device when the program ran as the system's user (found when a test of the model files'
// stream callbacks left no /dev/full behind). Only a regular file is removed; a pipe stands for
// the device here.
TEST(OsFile, DiscardRemovesNoDeviceOrPipe) {
    layer_start();
    TempDir dir;
    const std::string path = dir.file("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Access 3 is used because in the table above it lets a discard remove a file that existed
    // before. The open has to succeed with nobody else holding the other end of the pipe.
    const std::int32_t handle = os_open(path, 3, FILE_KIND_STREAM);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(os_file_close(handle, 1), 0);
    EXPECT_TRUE(exists(path));
}

TEST(OsFile, OpenFillsTheInformationRecord) {
    layer_start();
    TempDir dir;
    write_file(dir.file("plain"), "12345");
    write_file(dir.file("labelled"), label_bytes(LabelFields{}));
    struct Row {
        const char* file;
        std::int32_t kind_code;
        std::uint32_t size;
    };
    for (const Row& row : {Row{"plain", OS_KIND_FILE, 5}, Row{"labelled", OS_KIND_LABELLED, 304}}) {
        file_info_record info{};
        const counted_string file = name(dir.file(row.file));
        counted_string full{};
        // An arbitrary length set by the caller, which must still be there after the open has
        // filled in the other fields.
        info.record_length = 77;
        const std::int32_t handle =
            os_file_open(counted_view(file), 1 + 16 * FILE_KIND_RECORDS, 0, &info, &full);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(info.kind_code, row.kind_code);
        EXPECT_EQ(info.size, row.size);
        EXPECT_EQ(info.record_length, 77);
        EXPECT_EQ(text(full), dir.file(row.file));
        // The record holds only the last path component, measured by name_length, while the
        // separate full name holds the whole path.
        EXPECT_EQ(std::string(info.name, static_cast<std::size_t>(info.name_length)), row.file);
        EXPECT_EQ(os_file_close(handle, 0), 0);
    }
}

TEST(OsFile, TextLinesEndWithLineFeedOrCarriageReturnLineFeed) {
    layer_start();
    TempDir dir;
    // Eleven bytes: "a" with its two-byte ending at 0 to 2, an empty line at 3, "bb" at 4 to 6 and
    // "last" at 7 to 10 without an ending.
    write_file(dir.file("t"), "a\r\n\nbb\nlast");
    const std::int32_t handle = os_open(dir.file("t"), 1, FILE_KIND_TEXT);
    char line[8];
    std::vector<std::string> lines;
    for (;;) {
        const std::int32_t got = file_text_read(handle, sizeof line, line);
        // The end has its own code because 0 is a valid answer, the length of an empty line.
        if (got == FILE_END) break;
        ASSERT_GE(got, 0);
        lines.emplace_back(line, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "bb", "last"}));
    EXPECT_EQ(os_file_tell(handle), 11);
    // Offset 4 is the first byte of "bb", so the next read gives 2; seeking also works after the
    // end was reached.
    EXPECT_EQ(file_unit_os_seek(handle, 4), 0);
    EXPECT_EQ(file_text_read(handle, sizeof line, line), 2);
    EXPECT_EQ(os_file_close(handle, 0), 0);
}

TEST(OsFile, RecordsWithALengthWordKeepALongRecordForALargerRead) {
    layer_start();
    TempDir dir;
    std::int32_t handle = os_open(dir.file("r"), 3, FILE_KIND_RECORDS);
    for (const char* record : {"one", "three", ""})
        ASSERT_GE(file_text_write(handle, static_cast<std::int32_t>(std::strlen(record)), record),
                  0);
    EXPECT_EQ(os_file_close(handle, 0), 0);
    // Three records cost a 4-byte length word each, 12 bytes, plus 3 + 5 + 0 bytes of text; the
    // empty record still stores its word.
    EXPECT_EQ(size_on_disk(dir.file("r")), 12 + 8);
    handle = os_open(dir.file("r"), 1, FILE_KIND_RECORDS);
    char record[8];
    EXPECT_EQ(file_text_read(handle, 8, record), 3);
    // Four bytes cannot hold the five of "three". The refusal must not consume the record, so the
    // larger read that follows still gets it whole.
    EXPECT_EQ(file_text_read(handle, 4, record), FILE_BAD_STORED_LENGTH);
    EXPECT_EQ(file_text_read(handle, 8, record), 5);
    EXPECT_EQ(std::string(record, 5), "three");
    // The empty record answers 0, and only the read after it reports the end.
    EXPECT_EQ(file_text_read(handle, 8, record), 0);
    EXPECT_EQ(file_text_read(handle, 8, record), FILE_END);
    EXPECT_EQ(os_file_close(handle, 0), 0);
}

TEST(OsFile, ListingsSortFilterAndLeaveOutNamesTooLongToHold) {
    layer_start();
    TempDir dir;
    // Created out of order to show the sorting. "c.dat" fails the pattern, and the last name
    // matches it but is 35 characters long, so two names remain.
    for (const std::string& file :
         std::vector<std::string>{"b.txt", "a.txt", "c.dat", std::string(31, 'x') + ".txt"})
        write_file(dir.file(file), "x");
    const counted_string directory = name(dir.path()), pattern_text = name("*.txt");
    const std::int32_t handle = os_listing_open(&directory, &pattern_text, nullptr);
    ASSERT_GE(handle, 0);
    // Starts at a value no count can have, so that a call that stored nothing would be noticed.
    std::int32_t count = -1;
    EXPECT_EQ(os_listing_op(handle, 2, &count), 0);
    EXPECT_EQ(count, 2);
    file_info_record info{};
    std::vector<std::string> names;
    while (os_listing_next(handle, &info) == 0)
        names.emplace_back(info.name, static_cast<std::size_t>(info.name_length));
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(os_listing_close(handle), 0);
    // A closed handle is no longer valid, so a second close is refused instead of succeeding
    // quietly.
    EXPECT_EQ(os_listing_close(handle), FILE_BAD_UNIT);
}

TEST(OsFile, OptionWordsAreSplitIntoNamesAndValues) {
    // Blanks and commas both separate words, and runs of them, also at either end, yield no empty
    // word. A word without an equals sign gets an empty value, as "upper" does.
    std::string_view cursor = "  fail=1400,upper  prefix=#% ,";
    std::string_view option, value;
    std::vector<std::pair<std::string, std::string>> words;
    while (os_option_tokenise(cursor, option, value)) words.emplace_back(option, value);
    EXPECT_EQ(words, (std::vector<std::pair<std::string, std::string>>{
                         {"fail", "1400"}, {"upper", ""}, {"prefix", "#%"}}));
}

// An answer of 1 means that the call fails. Count -1 fails every call, 0 none, and a positive
// count only that call: 3 gives 0, 0, 1, 0, 0.
TEST(OsFile, FaultFailsByTheArmedCount) {
    layer_start();
    struct Row {
        std::int32_t count;
        std::vector<std::int32_t> answers;  // of five calls
    };
    for (const Row& row : {Row{-1, {1, 1, 1, 1, 1}}, Row{0, {0, 0, 0, 0, 0}},
                           Row{1, {1, 0, 0, 0, 0}}, Row{3, {0, 0, 1, 0, 0}}}) {
        // Arming again starts a fresh count, so the calls made for earlier rows do not shift the
        // failing one.
        file_fault_arm(1500, row.count);
        std::vector<std::int32_t> answers;
        for (int call = 0; call < 5; ++call) {
            std::int32_t status = 0;
            answers.push_back(file_fault_fail(&status));
            if (answers.back()) {
                EXPECT_EQ(status, FILE_FAULT_INJECTED);
            }
        }
        EXPECT_EQ(answers, row.answers) << row.count;
    }
    // With a first argument of 0 even count -1 fails nothing, which turns the fault off. The armed
    // state outlives the loop and could otherwise reach file calls made later in the same process.
    file_fault_arm(0, -1);
    std::int32_t status = 0;
    EXPECT_EQ(file_fault_fail(&status), 0);
}

TEST(OsFile, SameFileAndCopyAnswer) {
    layer_start();
    TempDir dir;
    write_file(dir.file("a"), "a");
    write_file(dir.file("b"), "b");
    const counted_string a = name(dir.file("a")), b = name(dir.file("b"));
    const std::string base = std::filesystem::path(dir.path()).filename().string();
    // Leaves the directory and enters it again by name, so the text differs from the first path
    // while the file is the same; comparing the names alone would answer wrongly.
    const counted_string a_again = name(dir.path() + "/../" + base + "/a");
    EXPECT_EQ(os_file_same(&a, 0, &a_again, 0), 1);
    EXPECT_EQ(os_file_same(&a, 0, &b, 0), 0);
    EXPECT_EQ(os_file_copy(&a, &b, 0, 0), 2);
}

}  // namespace
