// The archive readers on damaged files: every cut of a valid archive, and seeded damaged
// variants of archives in both byte orders and both directory forms, are opened and read through
// the header, the directory, the name-section search and the stream of every section. Each one
// is read whole or refused with a code of the model files (or the generic error of a refused
// value); nothing past the end of the file is read.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_test_support.h"
#include "runtime/machfmt.h"
#include "testsupport/mutation.h"

using archive_testing::TestArchive;
using archive_testing::TestSection;

namespace {

class ArchiveDamaged : public testing::Test {
protected:
    void SetUp() override { archive_testing::model_files_test_start(); }

    // Writes the bytes to a file and reads everything of it; the code that refused it, 0.
    message_code read_whole(const std::string& bytes) {
        const std::string path = dir.file("d.mda");
        testsupport::write_file(path, bytes);
        return archive_testing::archive_read_whole(path);
    }

    void variants_read(const TestArchive& archive, std::uint32_t seed, int count) {
        const testsupport::Bytes base = testsupport::bytes_of(archive.bytes());
        ASSERT_EQ(read_whole(testsupport::text_of(base)), 0) << "the base reads";
        testsupport::Mutator mutator(seed, {"LABL01", "\xC0\xD1\xF1\xED", "\xff\xff"});
        for (int i = 0; i < count; ++i) {
            const message_code code = read_whole(testsupport::text_of(mutator.next(base)));
            ASSERT_TRUE(archive_testing::archive_code_acceptable(code))
                << "variant " << i << ": code " << code;
        }
    }

    testsupport::TempDir dir{"ad."};
};

TEST_F(ArchiveDamaged, EveryCutIsReadOrRefused) {
    for (const bool table : {true, false}) {
        const std::string bytes = archive_testing::sample_archive(false, table).bytes();
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const message_code code = read_whole(bytes.substr(0, cut));
            ASSERT_TRUE(archive_testing::archive_code_acceptable(code))
                << "cut at " << cut << ": code " << code;
        }
    }
}

TEST_F(ArchiveDamaged, TableFormInThisByteOrder) {
    variants_read(archive_testing::sample_archive(false, true), 2601u, 500);
}

TEST_F(ArchiveDamaged, TableFormInTheOtherByteOrder) {
    variants_read(archive_testing::sample_archive(true, true), 2602u, 500);
}

TEST_F(ArchiveDamaged, ChainFormInThisByteOrder) {
    variants_read(archive_testing::sample_archive(false, false), 2603u, 500);
}

TEST_F(ArchiveDamaged, ChainFormInTheOtherByteOrder) {
    variants_read(archive_testing::sample_archive(true, false), 2604u, 500);
}

}  // namespace
