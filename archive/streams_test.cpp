// Stream callbacks: the framing of a stream inside the archive opened last, its count, reads,
// writes and seeks, the failures and the full disk.
#include "archive/binfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "archive/archive_test_support.h"
#include "runtime/machfmt.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

using archive_testing::StreamScratch;

using testsupport::raised;

namespace {

class ArchiveStreams : public testing::Test {
protected:
    void SetUp() override { machine_formats_init(); }

    // The whole scratch file as it stands.
    std::string file_bytes() {
        std::string bytes(static_cast<std::size_t>(scratch.size()), '\0');
        std::int32_t position = 0, status = 0, unit = scratch.unit();
        file_unit_tell(&unit, &position, &status);
        scratch.rewind();
        std::int32_t count = static_cast<std::int32_t>(bytes.size());
        file_unit_read_bytes(&unit, &count, bytes.data(), &status);
        file_unit_seek(&unit, &position, &status);
        return bytes;
    }

    std::string read_all() {
        std::string bytes;
        char piece[7];
        for (;;) {
            const std::int32_t got = archive_stream_read(nullptr, piece, sizeof piece);
            if (got <= 0) break;
            bytes.append(piece, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    StreamScratch scratch;
};

TEST_F(ArchiveStreams, StreamIsACountAndItsBytes) {
    struct Row {
        const char* what;
        std::string data;
    };
    const Row rows[] = {{"empty", ""}, {"short", "abc"}, {"long", std::string(10000, 'q')}};
    for (const Row& row : rows) {
        scratch.rewind();
        const std::string before = "head";  // bytes the archive writer put before the stream
        std::int32_t count = 4, status = 0, unit = scratch.unit();
        file_unit_write_bytes(&unit, &count, before.data(), &status);
        ASSERT_EQ(archive_stream_open(nullptr, 1), 0) << row.what;
        ASSERT_EQ(archive_stream_write(nullptr, row.data.data(),
                                       static_cast<std::int32_t>(row.data.size())),
                  static_cast<std::int32_t>(row.data.size()))
            << row.what;
        ASSERT_EQ(archive_stream_close(), 0) << row.what;
        // The count is little-endian on every machine; the unit stands after the stream.
        const std::string bytes = file_bytes();
        const std::uint32_t size = static_cast<std::uint32_t>(row.data.size());
        const std::string count_bytes = {
            static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
            static_cast<char>((size >> 16) & 0xff), static_cast<char>(size >> 24)};
        EXPECT_EQ(bytes.substr(0, 8 + row.data.size()), before + count_bytes + row.data)
            << row.what;
        std::int32_t at = 0;
        file_unit_tell(&unit, &at, &status);
        EXPECT_EQ(at, 8 + static_cast<std::int32_t>(row.data.size())) << row.what;
        // Read back: the bytes, then 0 at once.
        const std::int32_t start = 4;
        file_unit_seek(&unit, &start, &status);
        ASSERT_EQ(archive_stream_open(nullptr, 0), 0) << row.what;
        EXPECT_EQ(read_all(), row.data) << row.what;
        EXPECT_EQ(archive_stream_read(nullptr, &at, 4), 0) << row.what;
        EXPECT_EQ(archive_stream_close(), 0) << row.what;
        file_unit_tell(&unit, &at, &status);
        EXPECT_EQ(at, 8 + static_cast<std::int32_t>(row.data.size())) << row.what;
    }
}

TEST_F(ArchiveStreams, ReadsStopAtTheCountAndSeeksCountFromTheFirstByte) {
    ASSERT_EQ(archive_stream_open(nullptr, 1), 0);
    ASSERT_EQ(archive_stream_write(nullptr, "0123456789", 10), 10);
    ASSERT_EQ(archive_stream_close(), 0);
    const std::int32_t unit = scratch.unit();
    std::int32_t count = 3, status = 0;
    file_unit_write_bytes(&unit, &count, "zzz", &status);  // what follows the stream
    scratch.rewind();
    ASSERT_EQ(archive_stream_open(nullptr, 0), 0);
    EXPECT_EQ(archive_stream_seek(nullptr, 6, 0), 6);
    char buffer[10] = {};
    EXPECT_EQ(archive_stream_read(nullptr, buffer, 10), 4) << "only what the count holds";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(archive_stream_seek(nullptr, 0, 1), 10);
    EXPECT_EQ(archive_stream_seek(nullptr, -3, 1), 7);
    EXPECT_EQ(archive_stream_read(nullptr, buffer, 10), 3);
    EXPECT_EQ(archive_stream_read(nullptr, buffer, 10), 0);
    errno = 0;
    EXPECT_EQ(archive_stream_seek(nullptr, -1, 0), -1);
    EXPECT_EQ(errno, 22);
    EXPECT_EQ(archive_stream_seek(nullptr, -20, 1), -1);
    EXPECT_EQ(raised([] { archive_stream_seek(nullptr, 0, 2); }), ARCHIVE_STREAM_BAD_SEEK);
    EXPECT_EQ(raised([] { archive_stream_seek(nullptr, 0, 3); }), ARCHIVE_STREAM_BAD_SEEK);
}

// Seeking back in a stream being written and writing again does not shrink it: the count covers
// the furthest byte written.
TEST_F(ArchiveStreams, RewritingInsideAStreamKeepsItsEnd) {
    ASSERT_EQ(archive_stream_open(nullptr, 1), 0);
    ASSERT_EQ(archive_stream_write(nullptr, "abcdefghij", 10), 10);
    EXPECT_EQ(archive_stream_seek(nullptr, 2, 0), 2);
    ASSERT_EQ(archive_stream_write(nullptr, "XY", 2), 2);
    ASSERT_EQ(archive_stream_close(), 0);
    scratch.rewind();
    ASSERT_EQ(archive_stream_open(nullptr, 0), 0);
    EXPECT_EQ(read_all(), "abXYefghij");
}

// A count that the file cannot hold is refused before anything is read.
TEST_F(ArchiveStreams, CountBeyondTheFileIsRefused) {
    const std::int32_t unit = scratch.unit();
    const unsigned char bytes[] = {100, 0, 0, 0, 'a', 'b'};
    std::int32_t count = sizeof bytes, status = 0;
    file_unit_write_bytes(&unit, &count, bytes, &status);
    scratch.rewind();
    errno = 0;
    EXPECT_EQ(archive_stream_open(nullptr, 0), -1);
    EXPECT_EQ(errno, 5);
}

TEST_F(ArchiveStreams, FailuresSetErrno) {
    stream_unit_set(17);  // no unit open there
    errno = 0;
    EXPECT_EQ(archive_stream_open(nullptr, 0), -1);
    EXPECT_EQ(errno, 9);
}

// A full disk: the write fails with 28, later writes and the close do nothing.
TEST_F(ArchiveStreams, FullDiskMakesLaterWritesDoNothing) {
    struct stat device {};
    if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode))
        GTEST_SKIP() << "no full-disk device here";
    counted_string name{};
    counted_set(name, "/dev/full");
    const std::int32_t access = 3, mode = 0;
    std::int32_t unit = -1;
    file_unit_open(&name, &access, &mode, &unit);
    ASSERT_GE(unit, 0);
    stream_unit_set(unit);
    ASSERT_EQ(archive_stream_open(nullptr, 1), 0);  // buffered: not written yet
    const std::string block(20000, 'd');
    errno = 0;
    EXPECT_EQ(archive_stream_write(nullptr, block.data(), static_cast<std::int32_t>(block.size())),
              -1);
    EXPECT_EQ(errno, 28);
    errno = 0;
    EXPECT_EQ(archive_stream_write(nullptr, "x", 1), -1);
    EXPECT_EQ(errno, 28);
    EXPECT_EQ(archive_stream_close(), 0);
    const std::int32_t dispose = 0;
    std::int32_t status = 0;
    (void)file_unit_close(&unit, &dispose, &status);
}

// A large stream of a file opened for reading is given in place, mapped, and the stream then
// stands at its end; a small stream, or any stream of a unit that may write, is read instead.
TEST_F(ArchiveStreams, LargeStreamOfAReadOnlyFileIsGivenInPlace) {
    std::string large(3 << 19, '\0');
    for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>(k * 7 + k / 4096);
    struct Row {
        const char* what;
        std::string data;
        std::int32_t access;  // 1 reads only, 5 reads and writes the file as it is
        bool in_place;
    };
    const Row rows[] = {{"large, read only", large, 1, true},
                        {"small, read only", "abc", 1, false},
                        {"large, read and write", large, 5, false}};
    testsupport::TempDir dir("sv.");
    for (const Row& row : rows) {
        // Six bytes before the stream, so that it starts inside a page.
        const std::uint32_t size = static_cast<std::uint32_t>(row.data.size());
        const std::string file =
            std::string("before") +
            std::string{static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
                        static_cast<char>((size >> 16) & 0xff), static_cast<char>(size >> 24)} +
            row.data + "after";
        const std::string path = dir.file("stream");
        testsupport::write_file(path, file);
        counted_string name{};
        counted_set(name, path);
        const std::int32_t mode = 0;
        std::int32_t unit = -1, status = 0;
        file_unit_open(&name, &row.access, &mode, &unit);
        ASSERT_GE(unit, 0) << row.what;
        stream_unit_set(unit);
        const std::int32_t start = 6;
        file_unit_seek(&unit, &start, &status);
        ASSERT_EQ(archive_stream_open(nullptr, 0), 0) << row.what;
        store_stream_view view;
        const std::int32_t given = archive_stream_view(nullptr, &view);
        if (row.in_place) {
            ASSERT_EQ(given, 0) << row.what;
            ASSERT_EQ(view.size, row.data.size()) << row.what;
            EXPECT_EQ(std::string(static_cast<const char*>(view.data), view.size), row.data)
                << row.what;
            char byte = 0;
            EXPECT_EQ(archive_stream_read(nullptr, &byte, 1), 0) << row.what;
            view.release(view.base, view.extent);
        } else {
            EXPECT_EQ(given, -1) << row.what;
            EXPECT_EQ(read_all(), row.data) << row.what;
        }
        EXPECT_EQ(archive_stream_close(), 0) << row.what;
        std::int32_t at = 0;
        file_unit_tell(&unit, &at, &status);
        EXPECT_EQ(at, 10 + static_cast<std::int32_t>(row.data.size())) << row.what;
        const std::int32_t dispose = 0;
        (void)file_unit_close(&unit, &dispose, &status);
        stream_unit_set(scratch.unit());
    }
}

// Registered with the store, the callbacks carry a container's objects to the file and back.
TEST_F(ArchiveStreams, StoreWritesAndReadsThroughTheCallbacks) {
    store_init_once();
    register_archive_stream_callbacks();
    const class_id cls = archive_testing::test_class("stream_test_object", 2);
    persistent_object* record = object_create(cls);
    object_word_set(record, 0, 41);
    persistent_object* member = object_create(cls);
    object_owner_set(member, record);
    object_word_set(member, 1, 42);
    ASSERT_NE(container_create("stream model", record), 0u);
    container_file_write(record, nullptr, 1);
    EXPECT_GT(scratch.size(), 4);
    scratch.rewind();
    persistent_object* read = container_file_read(nullptr, "stream copy");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(object_word(read, 0), 41u);
    EXPECT_NE(read, record);
}

}  // namespace

namespace {

// Registered with the kernel, the callbacks carry its stored bodies inside the archive: a body
// written in a section reads back from it.
TEST(ArchiveKernelStreams, KernelBodiesThroughTheArchiveStream) {
    machine_formats_init();
    archive_testing::StreamScratch scratch;
    register_archive_stream_callbacks();
    std::int32_t body = 0, error = -1;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, 0);
    const std::int32_t key = 7;
    ASSERT_EQ(kernel_bodies_write(key, 1, &body), KERNEL_OK);
    const std::int32_t written = scratch.size();
    EXPECT_GT(written, 4);
    scratch.rewind();
    kernel_tag list = 0;
    ASSERT_EQ(kernel_bodies_read(key, 0, nullptr, &list), KERNEL_OK);
    std::int32_t count = 0;
    kernel_list_length(&list, &count, &error);
    EXPECT_EQ(count, 1);
    // A section cut short is refused at its count: the kernel's callback failed, nothing made.
    std::string bytes(static_cast<std::size_t>(written), '\0');
    std::int32_t unit = scratch.unit(), status = 0, length = written;
    scratch.rewind();
    file_unit_read_bytes(&unit, &length, bytes.data(), &status);
    testsupport::TempDir dir("ks.");
    testsupport::write_file(dir.file("cut"), bytes.substr(0, bytes.size() / 2));
    counted_string name{};
    counted_set(name, dir.file("cut"));
    const std::int32_t access = 1, mode = 0;
    std::int32_t cut_unit = -1;
    file_unit_open(&name, &access, &mode, &cut_unit);
    ASSERT_GE(cut_unit, 0);
    stream_unit_set(cut_unit);
    kernel_tag untouched = -7;
    EXPECT_EQ(kernel_bodies_read(key, 0, nullptr, &untouched), KERNEL_CALLBACK_FAILED);
    EXPECT_EQ(untouched, -7);
    const std::int32_t dispose = 0;
    (void)file_unit_close(&cut_unit, &dispose, &status);
}

}  // namespace
