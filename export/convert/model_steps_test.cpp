// The probe of an input file's kind: header bytes of either byte order, kinds that are not
// known, files too short for the field, and files that do not open.
#include "export/convert/model_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string file_of(const std::vector<unsigned char>& bytes, const char* name) {
    const std::string path = testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// A header whose first unit (269) is written low byte first or high byte first, then the kind
// field's two bytes.
std::vector<unsigned char> header(bool low_first, unsigned char first, unsigned char second) {
    std::vector<unsigned char> bytes = {0x0D, 0x01, 'L', 'A', 'B', 'L', '0', '1', first, second};
    if (!low_first) std::swap(bytes[0], bytes[1]);
    return bytes;
}

TEST(FileKindProbe, KindByteOfTheHeaderInEitherOrder) {
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::int32_t answer;
        std::int32_t kind;
    } cases[] = {
        {"low byte first, format 28", header(true, 28, 0), FILE_KIND_KNOWN, 28},
        {"high byte first, form 5", header(false, 0, 5), FILE_KIND_KNOWN, 5},
        {"kind 25 is not known", header(false, 0, 25), FILE_KIND_UNKNOWN, 0},
        {"kind 24 is not known", header(true, 24, 0), FILE_KIND_UNKNOWN, 0},
        {"kind 29 is not known", header(true, 29, 0), FILE_KIND_UNKNOWN, 0},
        {"kind 0 is not known", header(true, 0, 7), FILE_KIND_UNKNOWN, 0},
        {"the field is cut short",
         {0x0D, 0x01, 'L', 'A', 'B', 'L', '0', '1', 28},
         FILE_KIND_NO_HEADER,
         0},
        {"empty file", {}, FILE_KIND_NO_HEADER, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = file_of(c.bytes, ("probe" + std::to_string(n++)).c_str());
        model_file_kind record{-1, nullptr};
        EXPECT_EQ(input_file_kind_probe(path.c_str(), &record), c.answer) << c.what;
        EXPECT_EQ(record.kind, c.kind) << c.what;
        ASSERT_NE(record.name, nullptr) << c.what;
        std::remove(path.c_str());
    }
}

TEST(FileKindProbe, FileThatDoesNotOpen) {
    model_file_kind record{-1, nullptr};
    EXPECT_EQ(input_file_kind_probe((testing::TempDir() + "no-such-model").c_str(), &record),
              FILE_KIND_NOT_OPENED);
    EXPECT_EQ(record.kind, 0);
    EXPECT_STREQ(record.name, "unknown file");
    // The name record keeps the unknown kind and the conversion goes on.
    model_file_kind element{};
    EXPECT_EQ(model_name_record_fill((testing::TempDir() + "no-such-model").c_str(), &element), 0);
    EXPECT_EQ(element.kind, 0);
}

}  // namespace
