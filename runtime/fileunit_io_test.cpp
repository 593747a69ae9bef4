// Transfers of the file units: the kind-1 stream against a model of the file, the typed and
// counted forms, converted values, text lines, blocks, records, positions, close and release.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/fileunit.h"
#include "runtime/fileunit_testing.h"
#include "runtime/machfmt.h"

using namespace fileunit_testing;

namespace {

// Status starts at 1 here and in the helpers below, so a call that forgets to set it does not pass
// for success.
std::int32_t write_bytes(std::int32_t unit, const char* data, std::int32_t count) {
    std::int32_t status = 1;
    file_unit_write_bytes(&unit, &count, data, &status);
    return status;
}

std::int32_t read_bytes(std::int32_t unit, char* data, std::int32_t count) {
    std::int32_t status = 1;
    file_unit_read_bytes(&unit, &count, data, &status);
    return status;
}

std::int32_t seek(std::int32_t unit, std::int32_t position) {
    std::int32_t status = 1;
    file_unit_seek(&unit, &position, &status);
    return status;
}

// The starting -1 is no valid position, so an entry that leaves it unset is noticed by the
// comparison in the caller.
std::int32_t tell(std::int32_t unit) {
    std::int32_t position = -1, status = 1;
    file_unit_tell(&unit, &position, &status);
    EXPECT_EQ(status, 0);
    return position;
}

// Counts the bytes the buffer holds, whatever the current position inside it. The unit must be an
// open stream, since the record is used without a check.
std::int32_t buffered(std::int32_t unit) {
    const file_unit* record = file_unit_record(unit, 1u << FILE_KIND_STREAM);
    return static_cast<std::int32_t>(record->data_end - record->buffer_begin);
}

TEST(FileUnitStream, ReadPastTheEndFailsUntilTheUnitIsPositioned) {
    layer_start();
    TempDir dir;
    write_file(dir.file("five"), "12345");
    const std::int32_t unit = open_stream(dir.file("five"), 1);
    // Zero-filled, so the check of the first byte shows that a refused read does not deliver the 5
    // bytes that were there.
    char bytes[16] = {};
    EXPECT_EQ(read_bytes(unit, bytes, 10), FILE_END);
    EXPECT_EQ(bytes[0], 0);  // nothing was read
    EXPECT_EQ(read_bytes(unit, bytes, 1), FILE_END);
    // Even a read of no bytes reports the end, since the unit's last status is looked at whatever
    // the count.
    EXPECT_EQ(read_bytes(unit, bytes, 0), FILE_END);
    // Seeking clears the end of file; the same bytes are then readable.
    EXPECT_EQ(seek(unit, 0), 0);
    EXPECT_EQ(read_bytes(unit, bytes, 5), 0);
    EXPECT_EQ(std::string(bytes, 5), "12345");
    EXPECT_EQ(close_unit(unit), 0);  // an end of file is no failure of the unit
}

TEST(FileUnitStream, ReadAvailableReadsWhatRemains) {
    layer_start();
    TempDir dir;
    write_file(dir.file("five"), "12345");
    const std::int32_t unit = open_stream(dir.file("five"), 1);
    char bytes[16] = {};
    // Asks for twice what the file holds: the first call returns 5 and consumes them, the second
    // finds nothing left.
    const std::int32_t wanted = 10;
    std::int32_t status = 0;
    EXPECT_EQ(file_unit_read_available(&unit, &wanted, bytes, &status), 5);
    EXPECT_EQ(std::string(bytes, 5), "12345");
    EXPECT_EQ(file_unit_read_available(&unit, &wanted, bytes, &status), FILE_END);
}

TEST(FileUnitStream, LargeWriteGoesStraightThroughAndKeepsTheRest) {
    struct Row {
        std::int32_t count;
        long on_disk;           // written straight through: whole blocks
        std::int32_t buffered;  // the rest, kept in the buffer
    };
    // The expected values follow from blocks of 512: 600 is 512 + 88, 4096 is 8 blocks, 10000 is
    // 19 blocks (9728) + 272, and 511 falls short of one block.
    for (const Row& row :
         {Row{600, 512, 88}, Row{4096, 4096, 0}, Row{10000, 9728, 272}, Row{511, 0, 511}}) {
        SCOPED_TRACE(row.count);
        layer_start();
        TempDir dir;
        const std::int32_t unit = open_stream(dir.file("new"), 3);
        const std::string bytes = pattern(static_cast<std::size_t>(row.count));
        // Storage of 64-bit elements gives the data an aligned start, as the direct path is not
        // taken from an odd address. The extra element covers the remainder of the division: 511 /
        // 8 + 1 is 64 elements, or 512 bytes.
        std::vector<std::int64_t> aligned(static_cast<std::size_t>(row.count) / 8 + 1);
        char* data = reinterpret_cast<char*>(aligned.data());
        std::memcpy(data, bytes.data(), bytes.size());
        ASSERT_EQ(write_bytes(unit, data, row.count), 0);
        // Checked while the unit is still open: only bytes that went past the buffer can be on
        // disk yet.
        EXPECT_EQ(size_on_disk(dir.file("new")), row.on_disk);
        EXPECT_EQ(buffered(unit), row.buffered);
        EXPECT_EQ(close_unit(unit), 0);
        EXPECT_EQ(read_file(dir.file("new")), bytes);
    }
}

TEST(FileUnitStream, WriteFromAnOddAddressGoesThroughTheBuffer) {
    layer_start();
    TempDir dir;
    const std::int32_t unit = open_stream(dir.file("new"), 3);
    // The array is aligned to 8, so data + 1 is certain to be odd.
    alignas(8) char data[601];
    const std::string bytes = pattern(600);
    std::memcpy(data + 1, bytes.data(), 600);
    ASSERT_EQ(write_bytes(unit, data + 1, 600), 0);
    // The same 600 bytes from an aligned address put 512 on disk at once; here all of them wait in
    // the buffer until the close.
    EXPECT_EQ(size_on_disk(dir.file("new")), 0);
    EXPECT_EQ(buffered(unit), 600);
    EXPECT_EQ(close_unit(unit), 0);
    EXPECT_EQ(read_file(dir.file("new")), bytes);
}

TEST(FileUnitStream, OverwritingPartOfAFileKeepsTheRest) {
    struct Row {
        std::int32_t position;
        std::int32_t count;
        bool read_first;  // a read has filled the buffer before the write
    };
    // The rows cover the middle of a block, the start of the file, the block boundary at 512 (511
    // and 512), a write that runs 50 bytes past the end of 10000, one that starts and ends inside
    // blocks with whole ones between, and whole blocks after a read.
    for (const Row& row :
         {Row{5000, 100, false}, Row{5000, 100, true}, Row{0, 100, false}, Row{511, 2, false},
          Row{9950, 100, false}, Row{100, 5000, false}, Row{4096, 4096, true}}) {
        SCOPED_TRACE(row.position);
        layer_start();
        TempDir dir;
        std::string model = pattern(10000);
        write_file(dir.file("f"), model);
        const std::int32_t unit = open_stream(dir.file("f"), 5);
        // Receives the first 10 bytes when a read is to fill the buffer; its contents do not
        // matter.
        char scratch[16];
        if (row.read_first) {
            ASSERT_EQ(read_bytes(unit, scratch, 10), 0);
        }
        ASSERT_EQ(seek(unit, row.position), 0);
        const std::string data(static_cast<std::size_t>(row.count), 'X');
        ASSERT_EQ(write_bytes(unit, data.data(), row.count), 0);
        ASSERT_EQ(close_unit(unit), 0);
        // The model must be long enough before the replacement: 9950 + 100 makes it 10050, the
        // other rows leave it at 10000.
        if (model.size() < static_cast<std::size_t>(row.position + row.count))
            model.resize(static_cast<std::size_t>(row.position + row.count));
        model.replace(static_cast<std::size_t>(row.position), data.size(), data);
        EXPECT_EQ(read_file(dir.file("f")), model);
    }
}

// Random seeks, reads, writes and skips on one unit, checked step by step against a string that
// stands for the file, with several buffer sizes and with the last block kept or not.
TEST(FileUnitStream, AgreesWithAModelOfTheFile) {
    layer_start();
    // A fixed seed makes a failing step come back in the next run; the step number is printed with
    // each failure inside the loop.
    std::mt19937 random(20240611u);
    // A buffer is never made smaller, so for the small values the unit may go on with the larger
    // one it was opened with.
    for (std::int32_t blocks : {1, 3, 8, 16}) {
        for (bool keep_last : {false, true}) {
            for (std::size_t initial : {std::size_t{0}, std::size_t{3000}, std::size_t{10000}}) {
                SCOPED_TRACE("blocks " + std::to_string(blocks) + " keep " +
                             std::to_string(keep_last) + " size " + std::to_string(initial));
                TempDir dir;
                std::string model = pattern(initial, blocks);
                write_file(dir.file("m"), model);
                const std::int32_t unit = open_stream(dir.file("m"), 5);
                ASSERT_GE(unit, 0);
                std::int32_t status = 1;
                file_unit_set_buffer(&unit, &blocks, &status);
                ASSERT_EQ(status, 0);
                // Code 12 switches FILE_UNIT_KEEP_LAST on or off. The result must be the same file
                // either way.
                const std::int32_t keep_code = 12, keep_value = keep_last ? 1 : 0;
                file_unit_set_attr(&unit, &keep_code, &keep_value, &status);
                std::size_t position = 0;
                // Large enough for the longest write of 9000 bytes started one byte in.
                std::vector<char> data(9002);
                for (int step = 0; step < 400; ++step) {
                    const unsigned choice = random() % 4;
                    if (choice == 0) {
                        // The size itself is a legal position, hence the + 1. Anything beyond
                        // would fail, and that failure would stay in the unit for the steps that
                        // follow.
                        position = random() % (model.size() + 1);
                        ASSERT_EQ(seek(unit, static_cast<std::int32_t>(position)), 0) << step;
                    } else if (choice == 1) {
                        const std::size_t count = random() % 9000 + 1;
                        // Starting at offset 0 or 1 tries both even and odd addresses, which take
                        // different paths for large writes.
                        char* from = data.data() + (random() % 2);
                        for (std::size_t i = 0; i < count; ++i)
                            from[i] = static_cast<char>(random());
                        ASSERT_EQ(write_bytes(unit, from, static_cast<std::int32_t>(count)), 0)
                            << step;
                        // Writing past the end extends the file, so the model is grown before the
                        // replacement.
                        if (model.size() < position + count) model.resize(position + count);
                        model.replace(position, count, from, count);
                        position += count;
                    } else if (choice == 2) {
                        const std::size_t count = random() % 5000 + 1;
                        char* into = data.data() + (random() % 2);
                        const std::int32_t got =
                            read_bytes(unit, into, static_cast<std::int32_t>(count));
                        // One byte too many fails the whole read. The model's position stays where
                        // it was, and the seek both clears the end of file and puts the unit back
                        // there.
                        if (position + count > model.size()) {
                            ASSERT_EQ(got, FILE_END) << step;
                            ASSERT_EQ(seek(unit, static_cast<std::int32_t>(position)), 0) << step;
                        } else {
                            ASSERT_EQ(got, 0) << step;
                            ASSERT_EQ(std::string(into, count), model.substr(position, count))
                                << step;
                            position += count;
                        }
                    } else {
                        // Gives distances from -1000 to 1000, with 0 among them.
                        const std::int32_t count =
                            static_cast<std::int32_t>(random() % 2001) - 1000;
                        const std::int64_t target = static_cast<std::int64_t>(position) + count;
                        std::int32_t skipped = 1;
                        file_unit_skip_bytes(&unit, &count, &skipped);
                        if (target < 0) {
                            // A skip to before the start leaves the unit usable: nothing is
                            // cleared here, and the position is still compared below.
                            ASSERT_EQ(skipped, FILE_BAD_VALUE) << step;
                        } else if (target > static_cast<std::int64_t>(model.size())) {
                            // Unlike an end of file, this failure is not forgiven by a seek, so it
                            // is cleared through code 5 first; without that every later step would
                            // fail.
                            ASSERT_EQ(skipped, FILE_BEYOND_SIZE) << step;
                            std::int32_t clear = 0;
                            const std::int32_t code = 5;
                            file_unit_set_attr(&unit, &code, &clear, &status);
                            ASSERT_EQ(seek(unit, static_cast<std::int32_t>(position)), 0) << step;
                        } else {
                            // A skip may answer with a positive number, so success means not
                            // negative.
                            ASSERT_GE(skipped, 0) << step;
                            position = static_cast<std::size_t>(target);
                        }
                    }
                    // Compares the position after every step, also after refused ones, so an error
                    // shows at the step that caused it and not at the final comparison of the
                    // file.
                    ASSERT_EQ(tell(unit), static_cast<std::int32_t>(position)) << step;
                }
                ASSERT_EQ(close_unit(unit), 0);
                // Read after the close, when the buffered bytes have reached the disk.
                ASSERT_EQ(read_file(dir.file("m")), model);
            }
        }
    }
}

TEST(FileUnitStream, PositionUpToTheSizeOnly) {
    layer_start();
    TempDir dir;
    write_file(dir.file("f"), pattern(700));
    const std::int32_t unit = open_stream(dir.file("f"), 1);
    // The end of the file is a valid position, although nothing can be read there.
    EXPECT_EQ(seek(unit, 700), 0);
    EXPECT_EQ(seek(unit, 701), FILE_BEYOND_SIZE);
    EXPECT_EQ(seek(unit, 0), FILE_BEYOND_SIZE);  // that failure stays until it is cleared
    const std::int32_t code = 5, clear = 0;
    std::int32_t status = 1;
    // Storing 0 as the last status is what makes the unit usable again; the same seek that was
    // refused above then succeeds.
    file_unit_set_attr(&unit, &code, &clear, &status);
    EXPECT_EQ(seek(unit, 0), 0);
}

TEST(FileUnitStream, BufferSizeChangesOnlyBeforeTheFirstTransfer) {
    layer_start();
    TempDir dir;
    write_file(dir.file("f"), pattern(100));
    const std::int32_t unit = open_stream(dir.file("f"), 5);
    struct Row {
        std::int32_t blocks;
        std::int32_t status;
    };
    // The order matters. 16 blocks raise the buffer to 8192, 17 blocks (8704 bytes) and 0 blocks
    // are out of range, and the final 4 blocks succeed without shrinking it, which is what the
    // size check after the loop shows.
    for (const Row& row :
         {Row{16, 0}, Row{17, FILE_BAD_VALUE}, Row{0, FILE_BAD_VALUE}, Row{4, 0}}) {
        std::int32_t status = 1;
        file_unit_set_buffer(&unit, &row.blocks, &status);
        EXPECT_EQ(status, row.status) << row.blocks;
    }
    // The 2 is the mask bit of kind 1.
    EXPECT_EQ(file_unit_record(unit, 2)->buffer_size, 8192);
    char bytes[4];
    // This read is the first transfer; from here on even the size already in use is refused.
    ASSERT_EQ(read_bytes(unit, bytes, 4), 0);
    const std::int32_t blocks = 16;
    std::int32_t status = 1;
    file_unit_set_buffer(&unit, &blocks, &status);
    EXPECT_EQ(status, FILE_UNSUPPORTED);
}

// Bytes written before the first transfer live only in the buffer; a larger buffer must take
// them along (replacing the buffer used to drop them).
TEST(FileUnitStream, NewBufferKeepsBytesNotYetWritten) {
    layer_start();
    TempDir dir;
    const std::int32_t unit = open_stream(dir.file("f"), 3);
    ASSERT_EQ(write_bytes(unit, "hello", 5), 0);
    const std::int32_t blocks = 16;
    std::int32_t status = 1;
    file_unit_set_buffer(&unit, &blocks, &status);
    ASSERT_EQ(status, 0);
    // The second write depends on the moved pointers as well as on the copied bytes: it must
    // continue at offset 5 of the new buffer.
    ASSERT_EQ(write_bytes(unit, " world", 6), 0);
    EXPECT_EQ(close_unit(unit), 0);
    EXPECT_EQ(read_file(dir.file("f")), "hello world");
}

TEST(FileUnitTyped, ValuesRoundTripWithTheirByteCounts) {
    layer_start();
    TempDir dir;
    std::int32_t unit = open_stream(dir.file("t"), 3);
    const std::int16_t shorts[3] = {1, -2, 300};
    const std::int32_t ints[2] = {-7, 1 << 30};
    const double doubles[2] = {1.5, -0.25};
    // Four bytes are provided for a count of 3, since the padded writes take the rounded number
    // from memory.
    const char odd[4] = {'a', 'b', 'c', '\0'};  // padded forms move 4 bytes for 3
    std::int32_t status = 1;
    const std::int32_t three = 3, two = 2;
    file_unit_write_shorts(&unit, &three, shorts, &status);
    file_unit_write_ints(&unit, &two, ints, &status);
    file_unit_write_doubles(&unit, &two, doubles, &status);
    file_unit_write_padded2(&unit, &three, odd, &status);  // 4 bytes
    file_unit_write_padded4(&unit, &three, odd, &status);  // 4 bytes
    // Holds the result of the last write; a shortfall in an earlier one would show in the position
    // checked next.
    ASSERT_EQ(status, 0);
    // 3 shorts, 2 words, 2 doubles, then 3 bytes rounded up to 4 in each of the padded forms: 38
    // in all.
    EXPECT_EQ(tell(unit), 6 + 8 + 16 + 4 + 4);
    ASSERT_EQ(close_unit(unit), 0);

    unit = open_stream(dir.file("t"), 1);
    std::int16_t shorts_back[3] = {};
    std::int32_t ints_back[2] = {};
    double doubles_back[2] = {};
    char chars_back[4] = {};
    file_unit_read_shorts(&unit, &three, shorts_back, &status);
    // Written by the plain form and read by the _b form, which move the same bytes.
    file_unit_read_ints_b(&unit, &two, ints_back, &status);
    file_unit_read_doubles(&unit, &two, doubles_back, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(shorts_back[2], 300);
    EXPECT_EQ(ints_back[1], 1 << 30);
    EXPECT_EQ(doubles_back[1], -0.25);
    // Passes over the first padded text, from 30 to 34, so the read that follows gets the second
    // one and ends at 38.
    file_unit_skip_padded2(&unit, &three, &status);
    ASSERT_GE(status, 0);
    file_unit_read_padded4(&unit, &three, chars_back, &status);
    EXPECT_EQ(std::string(chars_back, 3), "abc");
    // A negative count of shorts goes back two bytes for each, from 38 to 34.
    const std::int32_t back = -2;
    file_unit_skip_shorts(&unit, &back, &status);
    EXPECT_EQ(tell(unit), 34);
}

TEST(FileUnitTyped, CountedStringsRoundTripAndBadLengthsAreRefused) {
    layer_start();
    TempDir dir;
    std::int32_t unit = open_stream(dir.file("c"), 3);
    std::int32_t status = 1;
    const std::string longest(132, 'q');
    // Covers a text that needs 3 bytes of padding, one without any text, one of a single byte and
    // the longest allowed, 132, which needs no padding.
    for (const char* value : {"abcde", "", "x", longest.c_str()}) {
        const counted_string text = name(value);
        file_unit_write_counted(&unit, &text, &status);
        ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(close_unit(unit), 0);
    // Length and padded text for each string: 12 for "abcde", 4 for the empty one, 8 for "x" and
    // 136 for the longest.
    EXPECT_EQ(size_on_disk(dir.file("c")), 4 + 8 + 4 + 0 + 4 + 4 + 4 + 132);

    unit = open_stream(dir.file("c"), 1);
    for (const std::string& value : {std::string("abcde"), std::string(), std::string("x")}) {
        counted_string text{};
        file_unit_read_counted(&unit, &text, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(fileunit_testing::text(text), value);
    }
    counted_string shorter{};
    // The fourth string holds 132 bytes, of which 10 are taken. The unit is then left inside the
    // text, so nothing more is read from it.
    shorter.length = 10;  // the caller's maximum
    file_unit_read_counted_max(&unit, &shorter, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileunit_testing::text(shorter), std::string(10, 'q'));
    close_unit(unit);

    struct Bad {
        std::string bytes;
        std::int32_t status;
    };
    // In turn: a length of 133, one more than allowed, with all its 136 bytes present; a length
    // with every bit set; 8 bytes announced but 3 there; and a file that stops inside the length.
    // The last two show that an end inside the text differs from an end before it. The explicit
    // sizes keep the zero bytes in the strings.
    for (const Bad& bad :
         {Bad{std::string("\x85\0\0\0", 4) + std::string(136, 'z'), FILE_BAD_STORED_LENGTH},
          Bad{std::string("\xff\xff\xff\xff", 4), FILE_BAD_STORED_LENGTH},
          Bad{std::string("\x08\0\0\0abc", 7), FILE_BEYOND_SIZE},
          Bad{std::string("\x02\0\0", 3), FILE_END}}) {
        write_file(dir.file("bad"), bad.bytes);
        unit = open_stream(dir.file("bad"), 1);
        counted_string text = name("kept");
        file_unit_read_counted(&unit, &text, &status);
        EXPECT_EQ(status, bad.status);
        close_unit(unit);
    }
    write_file(dir.file("bad"), std::string("\xff\xff\xff\xff", 4));
    unit = open_stream(dir.file("bad"), 1);
    counted_string text{};
    // A maximum normally cuts a long text to size, but a length with its top bit set is refused
    // all the same.
    text.length = 20;
    file_unit_read_counted_max(&unit, &text, &status);
    EXPECT_EQ(status, FILE_BAD_STORED_LENGTH);
}

TEST(FileUnitTyped, ConvertedValuesAreStoredInTheExchangeFormat) {
    layer_start();
    machine_formats_init();
    TempDir dir;
    std::int32_t unit = open_stream(dir.file("x"), 3);
    double doubles[2] = {1.0, -2.5};
    // Four different bytes in the first value make a change of byte order visible; -1 looks the
    // same in either order.
    std::int32_t ints[2] = {0x01020304, -1};
    std::int32_t status = 1;
    const std::int32_t two = 2;
    file_unit_write_doubles_conv(&unit, &two, doubles, &status);
    file_unit_write_ints_conv(&unit, &two, ints, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(close_unit(unit), 0);
    const std::string stored = read_file(dir.file("x"));
    ASSERT_EQ(stored.size(), 24u);
    const machine_format& exchange = machine_format_table()[4];
    const machine_format& native = machine_format_table()[machine_format_native_index()];
    // The stored bytes are compared only where the two orders differ; the round trip below is
    // checked on every machine.
    if (exchange.byte_order != native.byte_order) {
        // The integers begin at 16, after two doubles of 8 bytes.
        EXPECT_EQ(stored.substr(16, 4), std::string("\x01\x02\x03\x04", 4));
        // the caller's values stay converted after the write
        std::int32_t expected = 0;
        std::memcpy(&expected, "\x01\x02\x03\x04", 4);
        EXPECT_EQ(ints[0], expected);
    }
    unit = open_stream(dir.file("x"), 1);
    double doubles_back[2] = {};
    std::int32_t ints_back[2] = {};
    file_unit_read_doubles_conv(&unit, &two, doubles_back, &status);
    file_unit_read_words_conv(&unit, &two, ints_back, &status);
    ASSERT_EQ(status, 0);
    // Compared with literals and not with the arrays above, because the write may have changed
    // those.
    EXPECT_EQ(doubles_back[0], 1.0);
    EXPECT_EQ(doubles_back[1], -2.5);
    EXPECT_EQ(ints_back[0], 0x01020304);
    EXPECT_EQ(ints_back[1], -1);
}

// ---- Text lines, blocks, records -----------------------------------------------------------

std::int32_t open_kind(const std::string& path, std::int32_t access, std::int32_t kind,
                       std::int32_t record_length = 0) {
    // The open calls answer through status, so what is returned is the new unit's number. A kind
    // other than the three listed opens nothing and returns 0. The record length matters for
    // record units alone.
    const counted_string file = name(path);
    const std::int32_t mode = 0;
    std::int32_t status = 0;
    if (kind == FILE_KIND_TEXT) file_unit_open_mode2(&file, &access, &mode, &status);
    if (kind == FILE_KIND_BLOCKS) file_unit_open_blocks(&file, &access, &mode, &status);
    if (kind == FILE_KIND_RECORDS)
        file_unit_open_records(&file, &access, &mode, &record_length, &status);
    return status;
}

TEST(FileUnitText, LinesRoundTripAndLineEndsOfBothKindsAreRead) {
    layer_start();
    TempDir dir;
    std::int32_t unit = open_kind(dir.file("t.txt"), 3, FILE_KIND_TEXT);
    std::int32_t status = 1;
    for (const char* line : {"first line", "", "third"}) {
        const auto length = static_cast<std::int32_t>(std::strlen(line));
        file_unit_write_text(&unit, &length, line, &status);
        // The text call writes no line end of its own, so the empty line of this loop comes from
        // this call alone.
        file_unit_end_line(&unit, &status);
        ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(close_unit(unit), 0);
    EXPECT_EQ(read_file(dir.file("t.txt")), "first line\n\nthird\n");

    // One line ends in two characters, one in a single one, and the last has no end at all; the
    // delivered text must contain none of them.
    write_file(dir.file("crlf"), "one\r\ntwo\nthree");
    unit = open_kind(dir.file("crlf"), 1, FILE_KIND_TEXT);
    char line[200];
    for (const char* expected : {"one", "two", "three"}) {
        // Starts at -1 so that a count left unset would not match.
        std::int32_t count = -1;
        file_unit_read_text(&unit, &count, line, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(std::string(line, static_cast<std::size_t>(count)), expected);
    }
    std::int32_t count = -1;
    file_unit_read_text(&unit, &count, line, &status);
    EXPECT_EQ(status, FILE_END);
    EXPECT_EQ(count, 0);
    // The end of file is remembered, and the second call reports it again.
    file_unit_read_text(&unit, &count, line, &status);
    EXPECT_EQ(status, FILE_END);
    // "one" and its two end characters take 5 bytes, so this is the start of "two". The seek also
    // clears the end of file.
    const std::int32_t start = 5;
    file_unit_seek(&unit, &start, &status);
    EXPECT_EQ(status, 0);
    file_unit_read_text(&unit, &count, line, &status);
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(count)), "two");
    std::int32_t position = 0;
    file_unit_tell(&unit, &position, &status);
    // 5 for the first line and 4 for the second with its line end: the position is that of the
    // next unread line.
    EXPECT_EQ(position, 9);
}

TEST(FileUnitText, LongerLineContinuesAtTheNextRead) {
    layer_start();
    TempDir dir;
    write_file(dir.file("long"), std::string(300, 'a') + "\nb\n");
    const std::int32_t unit = open_kind(dir.file("long"), 1, FILE_KIND_TEXT);
    // Larger than the 132 characters that one call can deliver.
    char line[200];
    std::int32_t count = 0, status = 1;
    file_unit_read_text(&unit, &count, line, &status);
    EXPECT_EQ(count, 132);  // the line length of a text unit
    file_unit_read_text(&unit, &count, line, &status);
    EXPECT_EQ(count, 132);
    file_unit_read_text(&unit, &count, line, &status);
    EXPECT_EQ(count, 36);
    file_unit_read_text(&unit, &count, line, &status);
    // The read that delivered the last 36 characters also consumed the line end, otherwise an
    // empty line would come before "b".
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(count)), "b");
}

TEST(FileUnitBlocks, BlocksAreReadAndWrittenAtTheirPositions) {
    layer_start();
    TempDir dir;
    const std::int32_t unit = open_kind(dir.file("b"), 3, FILE_KIND_BLOCKS);
    const std::string data = pattern(700);
    const std::int32_t block = 2, count = 700;
    std::int32_t status = 1;
    file_unit_write_blocks(&unit, &block, &count, data.data(), &status);
    // Block transfers report the bytes moved, where the typed stream calls report 0.
    EXPECT_EQ(status, 700);
    std::string back(700, '\0');
    file_unit_read_blocks_b(&unit, &block, &count, back.data(), &status);
    EXPECT_EQ(status, 700);
    EXPECT_EQ(back, data);
    // Block 4 starts at 2048, past the end of the data at 1724.
    const std::int32_t beyond = 4;
    file_unit_read_blocks(&unit, &beyond, &count, back.data(), &status);
    EXPECT_EQ(status, FILE_END);
    file_unit_read_blocks(&unit, &block, &count, back.data(), &status);
    EXPECT_EQ(status, 700);  // blocks still run after an end of file
    file_unit_rewind(&unit, &status);
    // The two refusals differ: rewind recognises a block unit and calls it unsupported, while seek
    // does not accept the kind at all.
    EXPECT_EQ(status, FILE_UNSUPPORTED);
    const std::int32_t zero = 0;
    file_unit_seek(&unit, &zero, &status);
    EXPECT_EQ(status, FILE_BAD_UNIT);
    EXPECT_EQ(close_unit(unit), 0);
    // Blocks 0 and 1 were never written but count in the size, since the data starts at 1024.
    EXPECT_EQ(size_on_disk(dir.file("b")), 1024 + 700);
}

TEST(FileUnitRecords, FixedRecordsRoundTrip) {
    layer_start();
    TempDir dir;
    std::int32_t unit = open_kind(dir.file("r"), 3, FILE_KIND_RECORDS, 16);
    std::int32_t status = 1;
    // A record shorter than 16 bytes and one that fills them exactly are both accepted.
    for (const char* record : {"alpha", "sixteen bytes!!!", "c"}) {
        const auto length = static_cast<std::int32_t>(std::strlen(record));
        file_unit_write_record(&unit, &length, record, &status);
        ASSERT_EQ(status, 0);
    }
    // One byte over the record length. The refusal is stored in the unit and comes back at the
    // close.
    const std::int32_t too_long = 17;
    file_unit_write_record(&unit, &too_long, "seventeen bytes!!", &status);
    EXPECT_EQ(status, FILE_BAD_VALUE);
    ASSERT_EQ(close_unit(unit, 0), FILE_BAD_VALUE);  // the unit's last failure is told at close
    // A failed unit is closed like a discard, so the file is laid out again by hand: three records
    // of 16 bytes, the short ones filled with zeros.
    write_file(dir.file("r"), std::string("alpha", 5) + std::string(11, '\0') + "sixteen bytes!!!" +
                                  "c" + std::string(15, '\0'));
    unit = open_kind(dir.file("r"), 1, FILE_KIND_RECORDS, 16);
    char record[32];
    std::int32_t count = 0;
    file_unit_read_record(&unit, &count, record, &status);
    // The whole record is delivered and counted, fill bytes included, not just the 5 bytes of
    // text.
    EXPECT_EQ(count, 16);
    EXPECT_EQ(std::string(record, 5), "alpha");
    file_unit_read_record(&unit, &count, record, &status);
    EXPECT_EQ(std::string(record, 16), "sixteen bytes!!!");
    // Takes the third record, so that the next read is the one that meets the end.
    file_unit_read_record(&unit, &count, record, &status);
    file_unit_read_record(&unit, &count, record, &status);
    EXPECT_EQ(status, FILE_END);
}

// ---- Close and release ---------------------------------------------------------------------

TEST(FileUnitClose, CloseStoresMinusOneAndASecondCloseIsRefused) {
    layer_start();
    TempDir dir;
    std::int32_t unit = open_stream(dir.file("f"), 3);
    // The close overwrites unit with -1. The copy keeps the old number to show that its slot is
    // empty too, and not just that -1 is refused.
    const std::int32_t copy = unit;
    const std::int32_t dispose = 0;
    std::int32_t status = 1;
    EXPECT_EQ(file_unit_close(&unit, &dispose, &status), 0);
    EXPECT_EQ(unit, -1);
    EXPECT_EQ(file_unit_close(&unit, &dispose, &status), FILE_BAD_UNIT);
    unit = copy;
    EXPECT_EQ(file_unit_close(&unit, &dispose, &status), FILE_BAD_UNIT);
}

TEST(FileUnitClose, DiscardRemovesOnlyFilesTheUnitMade) {
    layer_start();
    TempDir dir;
    write_file(dir.file("found"), "precious");
    struct Row {
        const char* file;
        std::int32_t access;
        bool remains;
    };
    // Access 1 and 5 open the file that is already there; 3 and 4 make new ones, which a discard
    // removes.
    for (const Row& row : {Row{"found", 1, true}, Row{"found", 5, true}, Row{"made", 3, false},
                           Row{"made2", 4, false}}) {
        const std::int32_t unit = open_stream(dir.file(row.file), row.access);
        ASSERT_GE(unit, 0) << row.file;
        EXPECT_EQ(close_unit(unit, 1), 0);
        EXPECT_EQ(exists(dir.file(row.file)), row.remains) << row.file;
    }
    EXPECT_EQ(read_file(dir.file("found")), "precious");
    // A unit that failed while reading a file it found does not cost that file at close.
    const std::int32_t unit = open_stream(dir.file("found"), 1);
    std::int32_t count = 4;
    std::int32_t status = 0;
    file_unit_skip_bytes(&unit, &count, &status);
    // The file holds 8 bytes and the unit stands at 4, so another 100 lead past its end.
    count = 100;
    file_unit_skip_bytes(&unit, &count, &status);
    EXPECT_EQ(status, FILE_BEYOND_SIZE);
    // Dispose 0 asks to keep the file, but the stored failure turns the close into a discard. It
    // is also returned, though the close itself succeeds.
    EXPECT_EQ(close_unit(unit, 0), FILE_BEYOND_SIZE);
    EXPECT_EQ(read_file(dir.file("found")), "precious");
}

TEST(FileUnitClose, CloseAllTreatsKeptUnitsByItsFlag) {
    layer_start();
    TempDir dir;
    const std::int32_t kept = open_stream(dir.file("kept"), 3);
    const std::int32_t other = open_stream(dir.file("other"), 3);
    std::int32_t status = 1;
    file_unit_keep(&kept, &status);
    // The single byte is still in the buffer when the units are closed, so finding it on disk
    // later shows that a kept unit is flushed.
    ASSERT_EQ(write_bytes(kept, "k", 1), 0);
    EXPECT_EQ(file_units_close_unkept(), 0);
    // The mask 0x3e admits kinds 1 to 5, so a null answer means that the slot is empty and not
    // that the kind is wrong.
    EXPECT_NE(file_unit_record(kept, 0x3e), nullptr);
    EXPECT_EQ(file_unit_record(other, 0x3e), nullptr);
    // A unit without the mark is released as a discard, and its new file goes with it.
    EXPECT_FALSE(exists(dir.file("other")));
    // A nonzero flag takes the kept units as well, but closes them without discarding.
    EXPECT_EQ(file_units_close_all(1), 0);
    EXPECT_EQ(file_unit_record(kept, 0x3e), nullptr);
    EXPECT_EQ(read_file(dir.file("kept")), "k");
}

TEST(FileUnitAttributes, SetAttrCodes) {
    layer_start();
    TempDir dir;
    const std::int32_t unit = open_stream(dir.file("f"), 3);
    struct Row {
        std::int32_t code;
        std::int32_t value;
        std::int32_t status;
    };
    // Code 7 can be asked for with file_unit_get_info but not set. The values stored by the other
    // three are checked in the record below.
    for (const Row& row :
         {Row{5, -23, 0}, Row{8, 256, 0}, Row{12, 1, 0}, Row{7, 1, FILE_BAD_VALUE}}) {
        std::int32_t status = 1;
        file_unit_set_attr(&unit, &row.code, &row.value, &status);
        EXPECT_EQ(status, row.status) << row.code;
    }
    const file_unit* record = file_unit_record(unit, 2);
    // The -23 stored through code 5 is the value of FILE_END, so a unit can be put into that state
    // from outside.
    EXPECT_EQ(record->last_status, FILE_END);
    EXPECT_EQ(record->line_length, 256);
    EXPECT_TRUE(record->flags & FILE_UNIT_KEEP_LAST);
}

}  // namespace
