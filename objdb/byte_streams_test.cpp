// Named byte streams: how data fill the 8188-byte blocks, reads past the end, the move of a large
// stream to a scratch file and the eviction of the oldest streams under the file budget, the
// kernel-facing answers with the last error, bodies stored by the kernel through a spilled
// stream, and the removal of every scratch file at exit, also when the run ends with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/binfile.h"
#include "objdb/byte_streams.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

std::vector<unsigned char> stream_pattern(std::int32_t length, std::int32_t seed) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<unsigned char>((k * 31 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

// A new stream of the key holding the bytes, closed.
void stream_put(std::int32_t key, const std::vector<unsigned char>& bytes) {
    ASSERT_EQ(byte_stream_open(key, 1), 0);
    ASSERT_EQ(byte_stream_write_callback(key, static_cast<std::int32_t>(bytes.size()), bytes.data()), 0);
    ASSERT_EQ(byte_stream_close_callback(key), 0);
}

std::vector<unsigned char> stream_get(std::int32_t key, std::int32_t length) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    EXPECT_EQ(byte_stream_open(key, 0), 0);
    EXPECT_EQ(byte_stream_read_callback(key, length, bytes.data()), 0);
    EXPECT_EQ(byte_stream_close_callback(key), 0);
    return bytes;
}

class ByteStreams : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        byte_stream_module_init();
        byte_stream_budget_set(1 << 24);
    }
    void TearDown() override {
        byte_stream_free_all();
    }
};

TEST_F(ByteStreams, DataFillEachBlockBeforeTheNextAndReadBackUntilTheirEnd) {
    struct block_case {
        std::int32_t length, blocks;
    };
    const block_case cases[] = {{1, 1}, {8188, 1}, {8189, 2}, {16376, 2}, {16377, 3}, {0, 0}};
    std::int32_t key = 100;
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<unsigned char> bytes = stream_pattern(c.length, key);
        stream_put(++key, bytes);
        EXPECT_EQ(byte_stream_block_count(key), c.blocks);
        if (c.length > 0) {
            EXPECT_EQ(stream_get(key, c.length), bytes);
        }
        // One byte more than the stream holds is refused, whole or after a skip.
        ASSERT_EQ(byte_stream_open(key, 0), 0);
        if (c.length > 0) {
            EXPECT_EQ(byte_stream_read_callback(key, c.length - 1, nullptr), 0);
        }
        unsigned char spare[2] = {};
        EXPECT_EQ(byte_stream_read_callback(key, 2, spare), KERNEL_CALLBACK_FAILED);
        EXPECT_EQ(byte_stream_last_error(), BYTE_STREAM_PAST_END);
        EXPECT_EQ(byte_stream_last_error(), OBJECT_STATUS_NONE);
        EXPECT_EQ(byte_stream_close_callback(key), 0);
    }
}

TEST_F(ByteStreams, FailuresAnswerTheKernelsCodeAndKeepTheirOwnOnce) {
    struct failure_case {
        const char* what;
        std::int32_t (*run)();
        message_code code;
    };
    stream_put(7, stream_pattern(10, 7));
    const failure_case cases[] = {
        {"open of a missing key", [] { return byte_stream_open(8, 0); }, BYTE_STREAM_NOT_FOUND},
        {"write to a closed stream",
         [] { return byte_stream_write_callback(7, 1, "x"); }, BYTE_STREAM_WRITE_NOT_OPEN},
        {"read of a closed stream",
         [] {
             char c = 0;
             return byte_stream_read_callback(7, 1, &c);
         },
         BYTE_STREAM_READ_NOT_OPEN},
        {"close of no stream", [] { return byte_stream_close_callback(7); },
         BYTE_STREAM_CLOSE_NOT_OPEN},
        {"delete of the open stream",
         [] {
             (void)byte_stream_open(7, 0);
             const std::int32_t answer = byte_stream_delete_callback(7);
             (void)byte_stream_close_callback(7);
             return answer;
         },
         BYTE_STREAM_DELETE_OPEN},
        {"close of another key",
         [] {
             (void)byte_stream_open(7, 0);
             const std::int32_t answer = byte_stream_close_callback(9);
             (void)byte_stream_close_callback(7);
             return answer;
         },
         BYTE_STREAM_OTHER_KEY},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), KERNEL_CALLBACK_FAILED);
        EXPECT_EQ(byte_stream_last_error(), c.code);
        EXPECT_EQ(byte_stream_last_error(), OBJECT_STATUS_NONE);
    }
    EXPECT_EQ(byte_stream_delete_callback(8), KERNEL_CALLBACK_FAILED);  // at once, no code
    EXPECT_EQ(byte_stream_exists(7), 1);
    EXPECT_EQ(byte_stream_delete_callback(7), 0);
    EXPECT_EQ(byte_stream_exists(7), 0);
}

TEST_F(ByteStreams, OnlyAStreamAbove16KBMovesToAFileAndReadsBackFromIt) {
    const auto small = stream_pattern(16384, 1), large = stream_pattern(16385, 2);
    stream_put(1, small);
    stream_put(2, large);  // the start of 2 leaves 1 in memory
    EXPECT_STREQ(byte_stream_file_path(1), "");
    std::int64_t memory = 0, files = 0;
    byte_stream_usage(&memory, &files);
    EXPECT_EQ(memory, 16384 + 16385);
    stream_put(3, stream_pattern(5, 3));  // the start of 3 moves 2
    const std::string path = byte_stream_file_path(2);
    ASSERT_NE(path, "");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 16385u);
    byte_stream_usage(&memory, &files);
    EXPECT_EQ(memory, 16384 + 5);
    EXPECT_EQ(files, 16385);
    EXPECT_EQ(byte_stream_block_count(2), 0);
    EXPECT_EQ(stream_get(2, 16385), large);
    // A skip in the file, then the rest.
    ASSERT_EQ(byte_stream_open(2, 0), 0);
    EXPECT_EQ(byte_stream_read_callback(2, 16000, nullptr), 0);
    std::vector<unsigned char> rest(385);
    EXPECT_EQ(byte_stream_read_callback(2, 385, rest.data()), 0);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), large.begin() + 16000));
    EXPECT_EQ(byte_stream_close_callback(2), 0);
    EXPECT_EQ(byte_stream_delete_callback(2), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(byte_stream_dump(1), 0);
}

TEST_F(ByteStreams, AStreamOverTheBudgetStaysInMemoryAndTheOldestGoFirst) {
    byte_stream_budget_set(50000);
    for (std::int32_t key = 1; key <= 3; ++key) stream_put(key, stream_pattern(20000, key));
    // 1 and 2 moved to files as 2 and 3 started: 40000 bytes of the budget's 50000.
    const std::string first = byte_stream_file_path(1);
    ASSERT_NE(first, "");
    ASSERT_NE(std::string(byte_stream_file_path(2)), "");
    EXPECT_STREQ(byte_stream_file_path(3), "");
    // The start of 4 finds 60000 bytes over the budget with three streams: the oldest goes, and 3
    // then fits into the files beside 2.
    stream_put(4, stream_pattern(10, 4));
    EXPECT_EQ(byte_stream_exists(1), 0);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(byte_stream_exists(2), 1);
    EXPECT_NE(std::string(byte_stream_file_path(3)), "");
    EXPECT_EQ(stream_get(3, 20000), stream_pattern(20000, 3));
    // A budget that allows nothing keeps every new stream in memory, and each start drops the
    // oldest until two earlier streams remain beside the new one.
    byte_stream_budget_set(0);
    stream_put(5, stream_pattern(20000, 5));
    stream_put(6, stream_pattern(10, 6));
    EXPECT_STREQ(byte_stream_file_path(5), "");
    EXPECT_EQ(byte_stream_exists(4) + byte_stream_exists(5) + byte_stream_exists(6), 3);
    EXPECT_EQ(byte_stream_exists(2) + byte_stream_exists(3), 0);
}

TEST_F(ByteStreams, AMoveThatCannotBeWrittenKeepsTheStreamInMemory) {
    const auto bytes = stream_pattern(20000, 9);
    stream_put(1, bytes);
    file_fault_arm(1200, -1);  // every byte write of the file layer fails
    const std::int32_t answer = byte_stream_open(2, 1);
    file_fault_arm(0, 0);
    EXPECT_EQ(answer, KERNEL_CALLBACK_FAILED);
    EXPECT_EQ(byte_stream_last_error(), BYTE_STREAM_FILE_WRITE);
    EXPECT_STREQ(byte_stream_file_path(1), "");
    EXPECT_EQ(stream_get(1, 20000), bytes);
    std::int64_t memory = 0, files = 0;
    byte_stream_usage(&memory, &files);
    EXPECT_EQ(memory, 20000);
    EXPECT_EQ(files, 0);
    // Once the file layer writes again, the next start moves the stream.
    stream_put(2, stream_pattern(3, 2));
    EXPECT_NE(std::string(byte_stream_file_path(1)), "");
    EXPECT_EQ(stream_get(1, 20000), bytes);
}

TEST_F(ByteStreams, BodiesStoredByTheKernelInASpilledStreamReadBackEqual) {
    byte_stream_io_register();
    // Enough bodies that their stored form passes 16 KB, so that the next start moves it.
    std::vector<std::int32_t> bodies(3000);
    for (std::int32_t& body : bodies) {
        std::int32_t error = -1;
        kernel_entry_061(&body, &error);
        ASSERT_EQ(error, 0);
    }
    const auto count = static_cast<std::int32_t>(bodies.size());
    ASSERT_EQ(kernel_bodies_write(41, count, bodies.data()), KERNEL_OK);
    ASSERT_EQ(kernel_bodies_write(43, count, bodies.data()), KERNEL_OK);  // moves 41
    const std::string path = byte_stream_file_path(41);
    ASSERT_NE(path, "");
    const auto size = static_cast<std::int32_t>(std::filesystem::file_size(path));
    EXPECT_GT(size, static_cast<std::int32_t>(BYTE_STREAM_SPILL_ABOVE));
    EXPECT_EQ(stream_get(41, size), stream_get(43, size));  // the file holds what memory held
    kernel_tag list = 0;
    ASSERT_EQ(kernel_bodies_read(41, 0, nullptr, &list), KERNEL_OK);
    std::int32_t read = 0, error = -1;
    kernel_list_length(&list, &read, &error);
    EXPECT_EQ(read, count);
    EXPECT_EQ(byte_stream_last_error(), OBJECT_STATUS_NONE);
}

// The kernel has one registration of host streams: the byte streams hold it, a container's load or
// save leaves it, and a kernel-data section of an archive borrows it and gives it back on every
// path.
TEST_F(ByteStreams, TheArchiveBorrowsTheKernelsStreamsOnlyForASection) {
    byte_stream_io_register();
    const auto held = [] { return kernel_stream_callbacks_get().open == &byte_stream_open; };
    ASSERT_TRUE(held());
    register_stream_callbacks();
    EXPECT_TRUE(held());
    {
        const archive_kernel_streams through_archive;
        EXPECT_FALSE(held());
        EXPECT_NE(kernel_stream_callbacks_get().open, nullptr);
    }
    EXPECT_TRUE(held());
    EXPECT_EQ(testsupport::raised([] {
                  const archive_kernel_streams through_archive;
                  report_error_code(__FILE__, __LINE__, BYTE_STREAM_NOT_FOUND, "unwinding");
              }),
              BYTE_STREAM_NOT_FOUND);
    EXPECT_TRUE(held());
}

TEST(ByteStreamExit, NoScratchFileOutlivesTheRunAlsoWhenItFails) {
    testsupport::TempDir dir("bs.");
    for (const std::int32_t status : {0, 1}) {
        SCOPED_TRACE(status);
        const std::string record = dir.file("path" + std::to_string(status));
        EXPECT_EXIT(
            {
                (void)mem_init(mem_error_report);
                byte_stream_module_init();
                byte_stream_budget_set(1 << 24);
                stream_put(1, stream_pattern(20000, 1));
                stream_put(2, stream_pattern(1, 2));
                std::ofstream(record) << byte_stream_file_path(1);
                std::exit(status);
            },
            testing::ExitedWithCode(status), "");
        std::ifstream in(record);
        std::string path;
        std::getline(in, path);
        ASSERT_FALSE(path.empty());
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
}

}  // namespace
