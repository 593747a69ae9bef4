// The file label reader on damaged files: seeded variants of labels in both byte orders are
// read part by part. Every read ends in 0 or a failure, leaves the unit where it stood, and
// never gives a text longer than its 132-character field.
#include "runtime/filelabel.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/fileunit_testing.h"
#include "runtime/machfmt.h"
#include "testsupport/mutation.h"

using namespace fileunit_testing;

namespace {

void variants_read(const LabelFields& label, std::uint32_t seed, int count) {
    layer_start();
    machine_formats_init();
    TempDir dir;
    const std::string path = dir.file("f");
    const testsupport::Bytes base = testsupport::bytes_of(label_bytes(label) + pattern(40));
    {
        write_file(path, testsupport::text_of(base));
        const std::int32_t unit = open_stream(path, 1);
        file_info_record info{};
        ASSERT_EQ(file_label_transfer(unit, FILE_LABEL_ALL_PARTS, 0, &info), 0) << "the base reads";
        close_unit(unit);
    }
    testsupport::Mutator mutator(seed);
    for (int i = 0; i < count; ++i) {
        write_file(path, testsupport::text_of(mutator.next(base)));
        const std::int32_t unit = open_stream(path, 1);
        ASSERT_GE(unit, 0) << "variant " << i;
        for (std::int32_t parts : {FILE_LABEL_ALL_PARTS, FILE_LABEL_PART_TEXT2}) {
            file_info_record info{};
            info.text1 = name("kept");
            const std::int32_t status = file_label_transfer(unit, parts, 0, &info);
            ASSERT_LE(status, 0) << "variant " << i;
            ASSERT_GE(info.text1.length, 0) << "variant " << i;
            ASSERT_LE(info.text1.length, 132) << "variant " << i;
            ASSERT_GE(info.text2.length, 0) << "variant " << i;
            ASSERT_LE(info.text2.length, 132) << "variant " << i;
            std::int32_t position = -1, told = -1;
            file_unit_tell(&unit, &position, &told);
            ASSERT_EQ(position, 0) << "variant " << i;
        }
        std::int32_t version[2] = {};
        std::int32_t status = 1;
        file_label_version(&unit, version, &status);
        ASSERT_LE(status, 0) << "variant " << i;
        ASSERT_EQ(close_unit(unit), 0) << "variant " << i;
    }
}

// Regression: a label part whose offset lay past the end of a short file left the unit failed,
// every later call on it refused, and away from where it stood (found by the variants below: a
// label cut to 163 bytes read for its second text, and one cut to 16 bytes).
TEST(FileLabelDamaged, PartPastTheEndLeavesTheUnitWhereItStood) {
    layer_start();
    TempDir dir;
    struct Row {
        const char* what;
        std::size_t cut;  // bytes kept of the label
        std::int32_t parts;
        std::int32_t status;
    };
    for (const Row& row :
         {Row{"second text past the end", 163, FILE_LABEL_PART_TEXT2, FILE_LABEL_POSITION},
          Row{"format code past the end", 16, FILE_LABEL_ALL_PARTS, FILE_BEYOND_SIZE}}) {
        write_file(dir.file("f"), label_bytes(LabelFields{}).substr(0, row.cut));
        const std::int32_t unit = open_stream(dir.file("f"), 1);
        const std::int32_t at = 5;
        std::int32_t status = -1;
        file_unit_seek(&unit, &at, &status);
        ASSERT_EQ(status, 0) << row.what;
        file_info_record info{};
        EXPECT_EQ(file_label_transfer(unit, row.parts, 0, &info), row.status) << row.what;
        std::int32_t position = -1, told = -1;
        file_unit_tell(&unit, &position, &told);
        EXPECT_EQ(position, at) << row.what;
        std::int32_t version[2] = {};
        file_label_version(&unit, version, &status);
        EXPECT_EQ(status, 0) << row.what;
        EXPECT_EQ(version[0], 12) << row.what;
        EXPECT_EQ(close_unit(unit), 0) << row.what;
    }
}

TEST(FileLabelDamaged, LabelInThisByteOrder) {
    variants_read(sample_label(false), 304u, 2000);
}

TEST(FileLabelDamaged, LabelInTheOtherByteOrder) {
    variants_read(sample_label(true), 269u, 2000);
}

}  // namespace
