// File labels: byte-order detection of the version and machine-format code, refused labels,
// the parts read and written in the label's own byte order, and the unit's position kept.
#include "runtime/filelabel.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/fileunit_testing.h"
#include "runtime/machfmt.h"

using namespace fileunit_testing;

namespace {

// The by-name calls take mode and write by address, so the two values need storage; ZERO stands
// for mode 0 and for reading, ONE for writing.
constexpr std::int32_t ZERO = 0, ONE = 1;

// Reads through a unit of its own, opened read only, and hands back the transfer's status alone.
// The record belongs to the caller, so a test can preset fields and see which ones a read leaves
// untouched.
std::int32_t read_parts(const std::string& path, std::int32_t parts, file_info_record& info) {
    const std::int32_t unit = open_stream(path, 1);
    EXPECT_GE(unit, 0);
    const std::int32_t status = file_label_transfer(unit, parts, 0, &info);
    close_unit(unit);
    return status;
}

TEST(FileLabel, VersionStoredEitherWayAndTooOldRefused) {
    layer_start();
    TempDir dir;
    struct Row {
        std::uint16_t stored;  // the raw 16-bit value as this machine reads it
        std::int32_t status;
        std::int32_t version;
    };
    // A stored 0x0C00 is 3072, above 255, so it is divided by 256 and gives 12. 0x0A00 becomes 10
    // in the same way and is then refused, since 11 is the lowest version accepted.
    for (const Row& row : {Row{0x0C00, 0, 12}, Row{12, 0, 12}, Row{11, 0, 11},
                           Row{10, FILE_LABEL_VERSION, 10}, Row{0x0A00, FILE_LABEL_VERSION, 10}}) {
        LabelFields label;
        label.version = row.stored;
        write_file(dir.file("v"), label_bytes(label));
        file_info_record info{};
        // Only the format part is asked for, yet an old version is refused: the version check
        // guards the label as a whole.
        EXPECT_EQ(read_parts(dir.file("v"), FILE_LABEL_PART_FORMAT, info), row.status)
            << row.stored;
        // Asking for the version does not apply the minimum, so even a label refused above reports
        // its 10 with status 0.
        std::int32_t version[2] = {};
        std::int32_t status = -1;
        const std::int32_t unit = open_stream(dir.file("v"), 1);
        file_label_version(&unit, version, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(version[0], row.version) << row.stored;
        close_unit(unit);
    }
}

TEST(FileLabel, MachineFormatCodesSelectTheirFormats) {
    layer_start();
    machine_formats_init();
    TempDir dir;
    struct Row {
        std::uint16_t code;
        bool stored_swapped;
        std::int32_t status;
        std::int32_t format;
    };
    // Code 0 means whatever format this machine uses, so the expected index is asked for here and
    // not fixed in the table.
    const std::int32_t native = machine_format_native_index();
    // Codes from 64 name a format directly: 70 - 64 = 6. A swapped 8 is stored as 0x0800, which is
    // no code until its bytes are exchanged. 0x0303 reads the same both ways, so swapping cannot
    // make it valid, and 80 lies one past the last code.
    for (const Row& row :
         {Row{8, false, 0, 4}, Row{70, false, 0, 6}, Row{8, true, 0, 4}, Row{70, true, 0, 6},
          Row{0, false, 0, native}, Row{1, false, 0, 9}, Row{2, false, 0, 2}, Row{4, false, 0, 10},
          Row{16, false, 0, 7}, Row{64, false, 0, 0}, Row{79, false, 0, 15},
          Row{0x0303, false, FILE_UNKNOWN_FORMAT, -1}, Row{80, false, FILE_UNKNOWN_FORMAT, -1}}) {
        LabelFields label;
        // The shifts are done in int; the cast keeps the low 16 bits, so 70 (0x0046) becomes
        // 0x4600.
        label.code = row.stored_swapped
                         ? static_cast<std::uint16_t>((row.code >> 8) | (row.code << 8))
                         : row.code;
        write_file(dir.file("f"), label_bytes(label));
        file_info_record info{};
        // Zero would be a real answer (code 64 gives format 0), so -1 is what shows that a refused
        // code left the field alone.
        info.machine_format = -1;
        EXPECT_EQ(read_parts(dir.file("f"), FILE_LABEL_PART_FORMAT, info), row.status) << row.code;
        EXPECT_EQ(info.machine_format, row.format) << row.code;
        EXPECT_EQ((info.flags & FILE_INFO_FORMAT) != 0, row.status == 0);
    }
}

TEST(FileLabel, LabelsThatAreNotLabelsAreRefused) {
    layer_start();
    TempDir dir;
    struct Row {
        const char* what;
        LabelFields label;
        std::size_t cut;  // bytes kept of the file
        std::int32_t status;
    };
    // The fourth character differs, which is still inside the part of the magic that is compared.
    LabelFields wrong_magic;
    wrong_magic.magic = "LABX01";
    LabelFields other_tail;
    other_tail.magic = "LABLzz";  // only the first four bytes count
    LabelFields short_length;
    short_length.length = 268;
    LabelFields long_text;
    long_text.text1 = "abc";
    long_text.text1_length = 133;  // more than a 132-character field holds
    LabelFields negative_text;
    // As a signed 16-bit value this is -1, so a check against the upper limit of 132 alone would
    // let it through.
    negative_text.text1_length = 0xffff;
    // The 200-byte file holds the first text and the second one's length but ends inside the
    // second text's field, so the answer is end of file and not a missing label.
    for (const Row& row : {Row{"wrong magic", wrong_magic, 304, FILE_NO_LABEL},
                           Row{"other magic tail", other_tail, 304, 0},
                           Row{"length below 269", short_length, 304, FILE_NO_LABEL},
                           Row{"text length 133", long_text, 304, FILE_NO_LABEL},
                           Row{"text length -1", negative_text, 304, FILE_NO_LABEL},
                           Row{"file too short", LabelFields{}, 200, FILE_END}}) {
        write_file(dir.file("f"), label_bytes(row.label).substr(0, row.cut));
        file_info_record info{};
        info.text1 = name("kept");
        EXPECT_EQ(read_parts(dir.file("f"), FILE_LABEL_ALL_PARTS, info), row.status) << row.what;
        // In the two text-length rows the bad length belongs to text1 itself, so this shows that
        // the length is checked before the caller's string is changed.
        if (row.status == FILE_NO_LABEL) {
            EXPECT_EQ(text(info.text1), "kept") << row.what;
        }
    }
}

TEST(FileLabel, StampWithZeroHighHalfLeavesTheRecordButSetsTheFlag) {
    layer_start();
    TempDir dir;
    LabelFields label;
    label.stamp_low = 99;
    write_file(dir.file("f"), label_bytes(label));
    file_info_record info{};
    // Neither value occurs in the stored stamp, so any store into the record would show.
    info.words[0] = 7;
    info.words[1] = 8;
    EXPECT_EQ(read_parts(dir.file("f"), FILE_LABEL_PART_STAMP, info), 0);
    EXPECT_EQ(info.words[0], 7);
    EXPECT_EQ(info.words[1], 8);
    // The whole flag word is compared, so a flag set for a part that was not asked for fails too.
    // The flag says that the stamp was read, not that the words changed.
    EXPECT_EQ(info.flags, FILE_INFO_STAMP);
}

TEST(FileLabel, FormatPartCannotBeWritten) {
    layer_start();
    TempDir dir;
    const std::string original = label_bytes(LabelFields{}) + "tail";
    write_file(dir.file("f"), original);
    const std::int32_t unit = open_stream(dir.file("f"), 5);
    file_info_record info{};
    info.label_value = 5;
    // The value part could be written by itself; asked for together with the format part it is
    // refused as well, before anything is stored.
    EXPECT_EQ(file_label_transfer(unit, FILE_LABEL_PART_FORMAT | FILE_LABEL_PART_VALUE, 1, &info),
              FILE_UNSUPPORTED);
    // Written data may wait in the unit's buffer until the close, so the file is compared only
    // afterwards.
    EXPECT_EQ(close_unit(unit), 0);
    EXPECT_EQ(read_file(dir.file("f")), original);
}

TEST(FileLabel, UnitPositionIsKeptByEveryLabelCall) {
    layer_start();
    TempDir dir;
    LabelFields label;
    label.text1 = "one";
    write_file(dir.file("f"), label_bytes(label) + pattern(1000));
    const std::int32_t unit = open_stream(dir.file("f"), 5);
    // This lies beyond the 304-byte label, so a call that reads or writes label fields has to move
    // the unit and bring it back.
    const std::int32_t at = 777;
    std::int32_t status = -1;
    file_unit_seek(&unit, &at, &status);
    ASSERT_EQ(status, 0);
    const auto position = [&] {
        std::int32_t value = -1, told = -1;
        file_unit_tell(&unit, &value, &told);
        return value;
    };
    file_info_record info{};
    // The masks run from 0 to 31, and the empty one succeeds too. Each write sends back what the
    // read of the same mask has just put into the record.
    for (std::int32_t parts = 0; parts <= FILE_LABEL_ALL_PARTS; ++parts) {
        EXPECT_EQ(file_label_transfer(unit, parts, 0, &info), 0) << parts;
        EXPECT_EQ(position(), at) << parts;
        if ((parts & FILE_LABEL_PART_FORMAT) == 0) {
            EXPECT_EQ(file_label_transfer(unit, parts, 1, &info), 0) << parts;
            EXPECT_EQ(position(), at) << parts;
        }
    }
    std::int32_t version[2] = {};
    file_label_version(&unit, version, &status);
    EXPECT_EQ(position(), at);
    // These two information codes are answered from the label, so they too must put the unit back.
    for (std::int32_t code : {13, 14}) {
        std::int32_t value = -1;
        file_unit_get_info(&unit, &code, &value, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(position(), at);
    }
    // A correct reported position could still hide a misplaced read point, so real bytes are read:
    // the pattern starts after the label, at 304, and position 777 is its byte 473.
    char bytes[4];
    const std::int32_t four = 4;
    file_unit_read_bytes(&unit, &four, bytes, &status);
    EXPECT_EQ(std::string(bytes, 4), pattern(1000).substr(at - 304, 4));
}

// Parts written by name and read back, in a label of each byte order; the file's bytes show the
// label's own byte order.
TEST(FileLabel, PartsRoundTripByNameInBothByteOrders) {
    layer_start();
    machine_formats_init();
    TempDir dir;
    // The search stops at the first big-endian format it finds, from index 1 upwards.
    std::int32_t big_format = -1;
    for (std::int32_t index = 1; index < MACHINE_FORMAT_COUNT && big_format < 0; ++index)
        if (machine_format_big_endian(&index)) big_format = index;
    ASSERT_GE(big_format, 0);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian label" : "little-endian label");
        LabelFields label;
        label.big_endian = big;
        // Adding 64 gives the code that names a format by its index.
        label.code = big ? static_cast<std::uint16_t>(64 + big_format) : 0;
        write_file(dir.file("f"), label_bytes(label) + "payload");
        const counted_string file = name(dir.file("f"));
        std::int32_t status = -1;
        // The two bytes differ, so a value stored in the wrong order would show as 0x3412.
        std::int32_t value = 0x1234;
        file_label_value(&file, &ZERO, &ONE, &value, &status);
        EXPECT_EQ(status, 0);
        // The second text fills its field to the last character, the longest that a label holds.
        counted_string first = name("first text"), second = name(std::string(132, 's'));
        file_label_text1(&file, &ZERO, &ONE, &first, &status);
        EXPECT_EQ(status, 0);
        file_label_text2(&file, &ZERO, &ONE, &second, &status);
        EXPECT_EQ(status, 0);
        std::int32_t stamp[2] = {0x0102, 0x0304};
        file_label_stamp(&file, &ZERO, &ONE, stamp, &status);
        EXPECT_EQ(status, 0);

        // Starting from the original label and comparing the whole file also proves that the
        // fields not written, the rest of the first text's field and the payload are as they
        // should be.
        LabelFields expected = label;
        expected.value = 0x1234;
        expected.text1 = "first text";
        expected.text2 = std::string(132, 's');
        expected.stamp_high = 0x0102;
        expected.stamp_low = 0x0304;
        EXPECT_EQ(read_file(dir.file("f")), label_bytes(expected) + "payload");

        // Cleared first, so the value written above cannot pass for one read back.
        value = 0;
        file_label_value(&file, &ZERO, &ZERO, &value, &status);
        EXPECT_EQ(value, 0x1234);
        counted_string back{};
        file_label_text2(&file, &ZERO, &ZERO, &back, &status);
        EXPECT_EQ(text(back), std::string(132, 's'));
        std::int32_t stamp_back[2] = {};
        file_label_stamp(&file, &ZERO, &ZERO, stamp_back, &status);
        EXPECT_EQ(stamp_back[0], 0x0102);
        EXPECT_EQ(stamp_back[1], 0x0304);
        std::int32_t format = -1;
        file_label_format(&file, &ZERO, &ZERO, &format, &status);
        EXPECT_EQ(format, big ? big_format : machine_format_native_index());
        file_label_format(&file, &ZERO, &ONE, &format, &status);
        EXPECT_EQ(status, FILE_UNSUPPORTED);
        std::int32_t version[2] = {};
        file_label_version_by_name(&file, &ZERO, version, &status);
        EXPECT_EQ(version[0], 12);
    }
}

TEST(FileLabel, ByNameModesAreChecked) {
    layer_start();
    TempDir dir;
    write_file(dir.file("f"), label_bytes(LabelFields{}));
    const counted_string file = name(dir.file("f"));
    struct Row {
        std::int32_t mode;
        bool part_allowed;
        bool version_allowed;
    };
    // The part routines look at the mode modulo 1000: 1002 counts as 2 and 1075 as 75, while 98 is
    // refused. The version routine takes the mode as it is, so it accepts 98 and refuses 1002 and
    // 1075.
    for (const Row& row :
         {Row{0, true, true}, Row{2, true, true}, Row{3, false, false}, Row{75, true, true},
          Row{98, false, true}, Row{1002, true, false}, Row{1075, true, false}}) {
        std::int32_t value = 0, status = 0;
        file_label_value(&file, &row.mode, &ZERO, &value, &status);
        // Only the mode check is tested here, so another status would still count as an accepted
        // mode.
        EXPECT_EQ(status != FILE_UNSUPPORTED, row.part_allowed) << row.mode;
        std::int32_t version[2] = {};
        file_label_version_by_name(&file, &row.mode, version, &status);
        EXPECT_EQ(status != FILE_UNSUPPORTED, row.version_allowed) << row.mode;
    }
    // Mode 0 passes the check, so the failure reported is that of finding the file.
    const counted_string missing = name(dir.file("missing"));
    std::int32_t value = 0, status = 0;
    file_label_value(&missing, &ZERO, &ZERO, &value, &status);
    EXPECT_EQ(status, FILE_NOT_FOUND);
}

}  // namespace
