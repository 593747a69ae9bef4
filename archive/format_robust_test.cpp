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

    // Reads everything of the file; the code that refused it, 0 when it was read whole.
    message_code read_whole(const std::string& bytes) {
        const std::string path = dir.file("d.mda");
        testsupport::write_file(path, bytes);
        file_record* file = nullptr;
        archive_header* header = nullptr;
        persistent_object* record = model_file_record_create(0);
        const bool finished = guard_jump([&] {
            file = open_binary_file(path.c_str(), 0);
            header = archive_header_read(file);
            std::int32_t found = 0;
            archive_seek_name_section(file, header, &found);
            archive_directory_read(file, header, record);
            const attr_key key = model_file_directory_key();
            for (std::int32_t k = 0; k < attr_array_count(record, key); ++k) {
                const persistent_object* entry = object_at_checked(attr_list_get(record, key, k));
                file_seek_checked(
                    file, static_cast<std::int32_t>(object_word(entry, ARCHIVE_ENTRY_POSITION)));
                if (archive_stream_open(nullptr, 0) != 0) continue;
                char piece[64];
                while (archive_stream_read(nullptr, piece, sizeof piece) > 0) {
                }
                (void)archive_stream_close();
            }
        });
        const message_code code = finished ? 0 : last_error_code();
        mem_free(header);
        if (file != nullptr) close_binary_file_abandon(file);
        object_delete(record);
        return code;
    }

    static bool acceptable(message_code code) {
        return code == 0 || code == GENERIC_ERROR_CODE ||
               (code >= FILE_STATUS_BASE && code < FILE_STATUS_BASE + 1000) ||
               (code >= ARCHIVE_NOT_MODEL_FILE && code <= ARCHIVE_VERSION_23);
    }

    void variants_read(const TestArchive& archive, std::uint32_t seed, int count) {
        const testsupport::Bytes base = testsupport::bytes_of(archive.bytes());
        ASSERT_EQ(read_whole(testsupport::text_of(base)), 0) << "the base reads";
        testsupport::Mutator mutator(seed, {"LABL01", "\xC0\xD1\xF1\xED", "\xff\xff"});
        for (int i = 0; i < count; ++i) {
            const message_code code = read_whole(testsupport::text_of(mutator.next(base)));
            ASSERT_TRUE(acceptable(code)) << "variant " << i << ": code " << code;
        }
    }

    static TestArchive sample(bool other_order, bool table) {
        TestArchive archive;
        archive.other_order = other_order;
        archive.directory_form = table ? 1 : 0;
        archive.section_word = 2;
        archive.sections = {{SECTION_ENTITIES, 0, 0, std::string(40, 'e')},
                            {SECTION_KERNEL, 0, 1, std::string(20, 'k')},
                            {SECTION_RECORDS, 0, 0, "records"},
                            {SECTION_FILE_NAME, 0, 1, "name"}};
        if (table) archive.sections.push_back({7, 99, 0, "object"});
        return archive;
    }

    testsupport::TempDir dir{"ad."};
};

TEST_F(ArchiveDamaged, EveryCutIsReadOrRefused) {
    for (const bool table : {true, false}) {
        const std::string bytes = sample(false, table).bytes();
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const message_code code = read_whole(bytes.substr(0, cut));
            ASSERT_TRUE(acceptable(code)) << "cut at " << cut << ": code " << code;
        }
    }
}

TEST_F(ArchiveDamaged, TableFormInThisByteOrder) {
    variants_read(sample(false, true), 2601u, 500);
}

TEST_F(ArchiveDamaged, TableFormInTheOtherByteOrder) {
    variants_read(sample(true, true), 2602u, 500);
}

TEST_F(ArchiveDamaged, ChainFormInThisByteOrder) {
    variants_read(sample(false, false), 2603u, 500);
}

TEST_F(ArchiveDamaged, ChainFormInTheOtherByteOrder) {
    variants_read(sample(true, false), 2604u, 500);
}

}  // namespace
