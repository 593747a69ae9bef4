// The checked binary-file layer: opening with the host asked first, the stamps, the checked
// primitives in either byte order, closing, and the file unit of a model file.
#include "archive/binfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "runtime/machfmt.h"
#include "runtime/msgcode.h"
#include "testsupport/pools.h"
#include "testsupport/raised.h"
#include "testsupport/unprivileged.h"

using archive_testing::TestArchive;

using testsupport::raised;

namespace {

// What the test host answers: the slots it was asked, and the texts it gives.
struct Host {
    host_answer answer = HOST_HANDLED;
    std::string text;
    std::vector<std::int32_t> asked;
};
Host host;

class BinaryFiles : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::model_files_test_start();
        host = {};
    }
    std::string written(const std::string& bytes, const std::string& name = "a.mda") {
        const std::string path = dir.file(name);
        testsupport::write_file(path, bytes);
        return path;
    }
    testsupport::TempDir dir{"bf."};
};

host_answer open_slot(std::int32_t, const char*, char** text_out) {
    host.asked.push_back(5);
    if (host.answer == HOST_HANDLED) *text_out = mem_strdup(host.text.c_str());
    return host.answer;
}
host_answer remote_open_slot(std::int32_t, const char*, char** text_out) {
    host.asked.push_back(37);
    (void)text_out;
    return HOST_NOT_HANDLED;
}
host_answer display_slot(const char*, char** text_out) {
    *text_out = mem_strdup("shown name");
    return HOST_HANDLED;
}
host_answer read_only_slot(const char*, std::int32_t, std::int32_t* flag_out) {
    *flag_out = 1;
    return HOST_HANDLED;
}
host_answer exists_slot(const char* name, std::int32_t* status_out) {
    *status_out = std::string(name) == "there" ? 0 : 1;
    return HOST_HANDLED;
}

TEST_F(BinaryFiles, OpenForReadingAndClose) {
    const std::string path = written(TestArchive{}.bytes());
    file_record* file = open_binary_file(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind, MODEL_FILE_ORDINARY);
    EXPECT_EQ(file->write_flag, 0);
    EXPECT_NE(file->stamp, 0);
    EXPECT_STREQ(file->resolved_name, path.c_str());
    EXPECT_STREQ(file_record_display_name(file), path.c_str());
    EXPECT_EQ(stream_unit_get(), file->unit);
    EXPECT_EQ(file_tell_checked(file), 0);
    EXPECT_EQ(close_binary_file_normal(file), 0) << "a file read keeps no new stamp";
}

TEST_F(BinaryFiles, OpeningFailuresAreReported) {
    struct Row {
        const char* what;
        std::string name;
        message_code code;
        const char* text;  // what the report of the code says
    };
    const Row rows[] = {
        {"no such file", dir.file("missing.mda"), FILE_STATUS_BASE - FILE_NOT_FOUND,
         "no such file or directory"},
        {"a name over the system's limit", "/" + std::string(FILE_PATH_MAX, 'n'),
         FILE_STATUS_BASE - FILE_NAME_TOO_LONG, "file name longer than the system takes"},
        {"a file without a label", written(std::string(600, 'x'), "plain"),
         FILE_STATUS_BASE - FILE_NOT_NAME_TABLE,
         "The file is not a model file: it has no file label, or a malformed one"},
        {"an empty file", written("", "empty"), FILE_STATUS_BASE - FILE_NOT_NAME_TABLE,
         "The file is not a model file: it has no file label, or a malformed one"},
    };
    // A failed open keeps nothing: the record the caller never received is freed.
    const std::int64_t before = testsupport::pool_blocks_in_use(0);
    for (const Row& row : rows) {
        file_record* file = nullptr;
        EXPECT_EQ(raised([&] { file = open_binary_file(row.name.c_str(), 0); }), row.code)
            << row.what;
        EXPECT_EQ(file, nullptr) << row.what;
        EXPECT_EQ(testsupport::pool_blocks_in_use(0), before) << row.what;
        char text[CODE_TEXT_SIZE];
        EXPECT_EQ(error_code_text(row.code, text), 0) << row.what;
        EXPECT_STREQ(text, row.text) << row.what;
    }
}

// A file opened for writing that does not exist yet has stamp 0 and no report; its close gives
// the new file's stamp, which changes when the file is written again.
TEST_F(BinaryFiles, StampsTellOneVersionOfAFileFromAnother) {
    const std::string path = dir.file("new.mda");
    file_record* file = open_binary_file(path.c_str(), 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->stamp, 0);
    file_write_bytes_checked(file, 4, "data");
    const std::int32_t written_stamp = close_binary_file_normal(file);
    EXPECT_NE(written_stamp, 0);
    counted_string name{};
    counted_set(name, path);
    const std::int32_t kind = MODEL_FILE_ORDINARY;
    std::int32_t stamp = 0, status = -1;
    file_stamp_get(&name, &kind, &stamp, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stamp, written_stamp);
    // The model keeps the stamp; a rewrite of the same size changes it.
    store_init_once();
    const std::uint32_t model =
        container_create(path.c_str(), object_create(archive_testing::test_class("stamp_root", 1)));
    persistent_object* record = model_file_record_create(model);
    object_word_set(record, MODEL_FILE_STAMP, static_cast<std::uint32_t>(written_stamp));
    const std::uint32_t model_handle = object_to_handle(container_root(model));
    EXPECT_FALSE(file_changed_since_load(model_handle, path.c_str()));
    testsupport::write_file(path, "DATA");
    EXPECT_TRUE(file_changed_since_load(model_handle, path.c_str()));
    file_stamp_get(&name, &kind, &stamp, &status);
    EXPECT_NE(stamp, written_stamp);
    // No stamp kept: never "changed".
    object_word_set(record, MODEL_FILE_STAMP, 0);
    EXPECT_FALSE(file_changed_since_load(model_handle, path.c_str()));
    counted_set(name, dir.file("missing"));
    file_stamp_by_name(&name, &kind, &kind, &stamp, &status);
    EXPECT_EQ(status, FILE_NOT_FOUND);
    EXPECT_EQ(stamp, 0);
}

TEST_F(BinaryFiles, HostTakesPartInTheOpen) {
    const std::string path = written(TestArchive{}.bytes());
    host_callback_register(5, open_slot, "file_open");
    host_callback_register(37, remote_open_slot, "remote_open");
    // Answer 1: the open does not happen.
    host.answer = HOST_NEGATIVE;
    EXPECT_EQ(open_binary_file(path.c_str(), 0), nullptr);
    // Answer 3: the host's name is opened instead.
    host.answer = HOST_HANDLED;
    host.text = path;
    file_record* file = open_binary_file("some other name", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->resolved_name, path.c_str());
    close_binary_file_normal(file);
    // Display name and read-only flag from the host.
    host_callback_register(12, display_slot, "display_name");
    host_callback_register(14, read_only_slot, "file_read_only");
    file = open_binary_file(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file_record_display_name(file), "shown name");
    EXPECT_EQ(file->read_only, 1);
    close_binary_file_normal(file);
    // A name with the remote marker is of the remote kind: slot 37 is asked, not slot 5.
    host.asked.clear();
    ASSERT_TRUE(file_name_is_remote("//net/x"));
    ASSERT_FALSE(file_name_is_remote(("/" + path).c_str()));
    const std::string remote_name = std::string("//net/../") + path.substr(1);
    file = open_binary_file(remote_name.c_str(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind, MODEL_FILE_REMOTE);
    EXPECT_EQ(host.asked, std::vector<std::int32_t>{37});
    close_binary_file_normal(file);
}

// The superuser may write every file, so as root the case runs again as an unprivileged user.
TEST_F(BinaryFiles, ReadOnlyFilesAreFlagged) {
    if (geteuid() == 0) {
        std::string why;
        if (!testsupport::rerun_case_unprivileged(why)) GTEST_SKIP() << why;
        return;
    }
    const std::string path = written(TestArchive{}.bytes());
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    file_record* file = open_binary_file(path.c_str(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->read_only, 1);
    close_binary_file_normal(file);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    file = open_binary_file(path.c_str(), 0);
    EXPECT_EQ(file->read_only, 0);
    close_binary_file_normal(file);
}

TEST_F(BinaryFiles, ExistenceTest) {
    const std::string path = written("x");
    EXPECT_TRUE(file_name_exists_check(path.c_str()));
    EXPECT_FALSE(file_name_exists_check(dir.file("missing").c_str()));
    host_callback_register(13, exists_slot, "file_exists");
    EXPECT_TRUE(file_name_exists_check("there"));
    EXPECT_FALSE(file_name_exists_check(path.c_str()));
}

// Values read after a header of the other byte order come back in this machine's order; runs
// of bytes come back as stored.
TEST_F(BinaryFiles, ChecksReadsConvertUnderTheHeadersSelection) {
    for (const bool other_order : {false, true}) {
        TestArchive archive;
        archive.other_order = other_order;
        std::string bytes = archive.bytes();
        const std::size_t at = bytes.size();
        archive_testing::Out out(other_order);
        out.u16(0x1234);
        out.u32(0x89abcdef);
        out.raw("bytes");
        bytes += out.bytes();
        const std::string path = written(bytes);
        file_record* file = open_binary_file(path.c_str(), 0);
        archive_header* header = archive_header_read(file);
        file_seek_checked(file, static_cast<std::int32_t>(at));
        std::uint16_t unit = 0;
        std::uint32_t word = 0;
        char text[5] = {};
        file_read_int16_checked(file, 1, &unit);
        file_read_int32_checked(file, 1, &word);
        file_read_bytes_checked(file, 5, text);
        EXPECT_EQ(unit, 0x1234) << other_order;
        EXPECT_EQ(word, 0x89abcdefu) << other_order;
        EXPECT_EQ(std::string(text, 5), "bytes") << other_order;
        // Past the end: the file layer's end of file, and a skip beyond the size.
        EXPECT_EQ(raised([&] { file_read_int32_checked(file, 1, &word); }),
                  FILE_STATUS_BASE - FILE_END);
        EXPECT_EQ(raised([&] { file_skip_int16_checked(file, 1); }),
                  FILE_STATUS_BASE - FILE_BEYOND_SIZE);
        mem_free(header);
        close_binary_file_abandon(file);  // as the error path of a reader does
    }
}

// Regression: reading a stream's count selected the pair of formats of the count (little-endian
// both ways here) and left it selected, so the values read after a stream of a file in the other
// byte order came back unconverted (found reading the stream's steps against the chain form,
// whose chain records follow the sections). The archive's own selection comes back.
TEST_F(BinaryFiles, ValuesAfterAStreamConvertAsBefore) {
    TestArchive archive;
    archive.other_order = true;
    std::string bytes = archive.bytes();
    const auto stream_at = static_cast<std::int32_t>(bytes.size());
    bytes += archive_testing::stream_framed("stream bytes");
    archive_testing::Out after(true);
    after.u16(0x1234);
    bytes += after.bytes();
    const std::string path = written(bytes);
    file_record* file = open_binary_file(path.c_str(), 0);
    archive_header* header = archive_header_read(file);
    file_seek_checked(file, stream_at);
    ASSERT_EQ(archive_stream_open(nullptr, 0), 0);
    char data[12];
    EXPECT_EQ(archive_stream_read(nullptr, data, sizeof data), 12);
    EXPECT_EQ(archive_stream_close(), 0);
    std::uint16_t unit = 0;
    file_read_int16_checked(file, 1, &unit);
    EXPECT_EQ(unit, 0x1234);
    mem_free(header);
    close_binary_file_normal(file);
}

// Writing never converts: the values are in this machine's order.
TEST_F(BinaryFiles, WritesAreInTheRunningOrder) {
    const std::string path = dir.file("w.mda");
    file_record* file = open_binary_file(path.c_str(), 1);
    const std::uint16_t unit = 0x0102;
    const std::uint32_t word = 0x03040506;
    file_write_int16_checked(file, 1, &unit);
    file_write_int32_checked(file, 1, &word);
    file_write_bytes_checked(file, 2, "ab");
    EXPECT_EQ(file_tell_checked(file), 8);
    file_seek_checked(file, 2);
    file_skip_int32_checked(file, 1);
    EXPECT_EQ(file_tell_checked(file), 6);
    close_binary_file_normal(file);
    EXPECT_EQ(testsupport::read_file(path), std::string("\x02\x01\x06\x05\x04\x03"
                                                        "ab",
                                                        8));
}

// Regression: a normal close that failed reported after marking the unit closed, so the error
// path's abandoning close did nothing and the record and both its names were never freed (found
// reading the close's steps). It now frees everything before it reports. The abandoning close of
// an error path never unwinds, and a file written and abandoned is removed.
TEST_F(BinaryFiles, ClosingFailures) {
    const std::string path = written(TestArchive{}.bytes());
    const std::int64_t before = testsupport::pool_blocks_in_use(0);
    file_record* file = open_binary_file(path.c_str(), 0);
    file_fault_arm(1400, 1);  // the next close of a unit fails
    EXPECT_EQ(raised([&] { close_binary_file_normal(file); }),
              FILE_STATUS_BASE - FILE_FAULT_INJECTED);
    (void)file_units_close_all(1);  // the unit the injected failure left open
    EXPECT_EQ(testsupport::pool_blocks_in_use(0), before) << "nothing of the record is left";
    file = open_binary_file(path.c_str(), 0);
    file_fault_arm(1400, 1);
    EXPECT_EQ(raised([&] { EXPECT_EQ(close_binary_file_abandon(file), 0); }), 0);
    file_fault_arm(0, 0);
    const std::string fresh = dir.file("abandoned.mda");
    file = open_binary_file(fresh.c_str(), 1);
    file_write_bytes_checked(file, 3, "abc");
    close_binary_file_abandon(file);
    struct stat status {};
    EXPECT_NE(stat(fresh.c_str(), &status), 0);
}

// The file unit of a model file: kind 1 is refused, and so is a first unit that is a header length
// no model file has.
TEST_F(BinaryFiles, ModelUnitOpen) {
    struct Row {
        const char* what;
        std::int32_t kind;
        std::uint16_t length;
        std::int32_t status;
    };
    const Row rows[] = {
        {"kind 1", 1, 269, FILE_NO_LABEL},
        {"first unit 12", 0, 12, 0},
        {"first unit 13", 0, 13, FILE_NOT_NAME_TABLE},
        {"first unit 268", 0, 268, FILE_NOT_NAME_TABLE},
        {"first unit 269", 0, 269, 0},
        {"a local copy asked", MODEL_UNIT_LOCAL_COPY, 269, 0},
        {"the remote kind", MODEL_FILE_REMOTE, 269, 0},
    };
    for (const Row& row : rows) {
        TestArchive archive;
        archive.length = row.length;
        const std::string path = written(archive.bytes());
        counted_string name{};
        counted_set(name, path);
        file_record record{};
        const std::int32_t mode = MODEL_UNIT_READ;
        std::int32_t record_kind = 0, info[2] = {}, status = 1, copy = 5;
        EXPECT_EQ(
            model_unit_open(&name, &mode, &row.kind, &record, &record_kind, info, &status, &copy),
            0);
        EXPECT_EQ(status, row.status) << row.what;
        EXPECT_EQ(copy, 0) << row.what;
        if (row.status != 0) {
            EXPECT_EQ(record.unit, -1) << row.what;
            continue;
        }
        EXPECT_GE(record.unit, 0) << row.what;
        EXPECT_EQ(record_kind, 2) << row.what << ": a labelled file";
        std::int32_t at = -1, told = 0;
        file_unit_tell(&record.unit, &at, &told);
        EXPECT_EQ(at, 0) << row.what;
        const std::int32_t dispose = 0;
        (void)file_unit_close(&record.unit, &dispose, &told);
    }
}

}  // namespace
