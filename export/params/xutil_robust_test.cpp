// The character table reader on damaged files: seeded variants of the generated table (entries
// whose records are changed, cut, moved or extended) each read to a result; a refused table
// leaves no entries, a taken one at most fourteen with terminated names.
#include "export/params/xutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "export/params/defaults_fixture.h"
#include "testsupport/capture.h"
#include "testsupport/mutation.h"

using testsupport::Bytes;

namespace {

TEST(CharTableDamaged, EveryVariantReadsToAResult) {
    Bytes base;
    {
        std::FILE* file = std::fopen(fixture::generated_char_table().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            base.push_back(static_cast<unsigned char>(c));
        std::fclose(file);
    }
    const std::string path =
        std::string(::testing::TempDir()) + "/chars_damaged_" + std::to_string(getpid());
    testsupport::Mutator mutator(1986u);
    testsupport::StderrCapture refusals;
    for (int i = 0; i < 3000; ++i) {
        const Bytes variant = mutator.next(base);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(variant.data(), 1, variant.size(), file), variant.size());
        std::fclose(file);
        const std::int32_t result = char_table_file_read_from(path.c_str());
        ASSERT_TRUE(result == 0 || result == -1) << "variant " << i << ": " << result;
        if (result == -1) {
            ASSERT_EQ(char_table_count(), 0) << "variant " << i;
            continue;
        }
        ASSERT_LE(char_table_count(), CHAR_TABLE_ENTRIES) << "variant " << i;
        for (std::int32_t k = 0; k < char_table_count(); ++k) {
            const char_table_entry* entry = char_table_entry_at(k);
            ASSERT_NE(entry, nullptr);
            ASSERT_LE(std::strlen(entry->name), 16u) << "variant " << i;
            EXPECT_NE(char_table_find(entry->name), nullptr) << "variant " << i;
        }
    }
    std::remove(path.c_str());
}

}  // namespace
