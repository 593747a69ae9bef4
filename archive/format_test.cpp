// The archive format: the header's byte-order decision, length, tag and version rules; the
// directory in table and chain form; the name-section search; the header readers.
#include "archive/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "entitydb/wordrec.h"
#include "runtime/machfmt.h"
#include "testsupport/raised.h"

using archive_testing::TestArchive;
using archive_testing::TestSection;

using testsupport::raised;

namespace {

// Each test lays a TestArchive down as a file and reads it back. header_of goes round the checks
// of open_binary_file, so the codes it reports are those of archive_header_read; directory_of goes
// through the opening, so a file refused there never reaches the header reader.
class ArchiveFormat : public testing::Test {
protected:
    // gtest builds a new fixture and calls this for each test, so the start is repeated when
    // several tests run in one process.
    void SetUp() override { archive_testing::model_files_test_start(); }

    // With the default name, a second call in the same test goes to the same path; the tests close
    // the file of one archive before they write the next.
    std::string written(const TestArchive& archive, const std::string& name = "a.mda") {
        const std::string path = dir.file(name);
        // Building the bytes also records the section positions in the archive object. It is taken
        // by reference so that the caller can compare those positions after the reading.
        testsupport::write_file(path, archive.bytes());
        return path;
    }

    // A record on a unit opened directly, without the checks of the opening: the header reader
    // alone decides.
    static file_record* unchecked_record(const std::string& path) {
        // The caller takes over the record; header_of gives it to close_binary_file_abandon.
        auto* file = static_cast<file_record*>(mem_calloc(1, sizeof(file_record)));
        counted_string name{};
        counted_set(name, path);
        const std::int32_t access = 1, mode = 0;
        file_unit_open(&name, &access, &mode, &file->unit);
        // A failed opening is noted but does not end the function: the ASSERT forms return without
        // a value and cannot be used in a function that returns one.
        EXPECT_GE(file->unit, 0) << path;
        file->kind = MODEL_FILE_ORDINARY;
        // The two names get a copy each, so neither shares memory with the other or with the
        // caller's string.
        file->display_name = mem_strdup(path.c_str());
        file->resolved_name = mem_strdup(path.c_str());
        stream_unit_set(file->unit);
        return file;
    }

    // Reads the header of the file; the code reported (0 when read) and the header.
    message_code header_of(const TestArchive& archive, archive_header* out = nullptr) {
        const std::string path = written(archive);
        file_record* file = unchecked_record(path);
        archive_header* header = nullptr;
        // The assignment inside the lambda takes place only when the reader returns; after a
        // refusal header is still null.
        const message_code code = raised([&] { header = archive_header_read(file); });
        // On a refusal the caller's header keeps what it held before, so a test must look at the
        // code first.
        if (header != nullptr && out != nullptr) *out = *header;
        mem_free(header);
        if (file != nullptr) close_binary_file_abandon(file);
        return code;
    }

    // Reads header and directory into a new model-file record; the code reported.
    message_code directory_of(const TestArchive& archive, persistent_object** record_out) {
        const std::string path = written(archive);
        file_record* file = nullptr;
        archive_header* header = nullptr;
        // Made and handed out before anything is read, so that the caller holds a record even when
        // the archive is refused. It is not released here.
        persistent_object* record = model_file_record_create(0);
        *record_out = record;
        // The order of the three calls matters: the header reader selects the conversion of
        // everything after it and sets the old-format flag, and the directory reader depends on
        // both.
        const message_code code = raised([&] {
            file = open_binary_file(path.c_str(), 0);
            header = archive_header_read(file);
            archive_directory_read(file, header, record);
        });
        // Reached after success and refusal alike. A refusal by the opening leaves both file and
        // header null, one by the header reader leaves only header null.
        mem_free(header);
        if (file != nullptr) close_binary_file_abandon(file);
        return code;
    }

    // One directory entry as five plain words, so that a whole directory can be written out as an
    // expected list. The tests expect the state to be ARCHIVE_ENTRY_OWN_SECTION for owner 0, and 0
    // for a section that belongs to a stored object.
    struct Entry {
        std::uint32_t owner, kind, position, parameter, state;
        // Comparing vectors of entries also compares their number and order, so a missing, extra
        // or misplaced entry fails the test.
        bool operator==(const Entry&) const = default;
    };
    // Copies the record's directory list in its stored order, without sorting it, so the order
    // made by the directory reader is under test too.
    static std::vector<Entry> entries(persistent_object* record) {
        std::vector<Entry> all;
        const attr_key key = model_file_directory_key();
        for (std::int32_t k = 0; k < attr_array_count(record, key); ++k) {
            // The list holds references to entry objects; each is resolved to its object before
            // its words are read.
            const persistent_object* entry = object_at_checked(attr_list_get(record, key, k));
            const std::uint32_t* w = object_words(entry);
            all.push_back({w[ARCHIVE_ENTRY_OWNER], w[ARCHIVE_ENTRY_KIND], w[ARCHIVE_ENTRY_POSITION],
                           w[ARCHIVE_ENTRY_PARAMETER], w[ARCHIVE_ENTRY_STATE]});
        }
        return all;
    }

    // Belongs to the fixture object, so each test has a directory of its own and equal file names
    // in different tests do not meet.
    testsupport::TempDir dir{"af."};
};

// A row of the tables below: an archive and the code its reading reports.
struct CodeRow {
    const char* what;
    // Held by value: a row's changes touch no other row.
    TestArchive archive;
    message_code code;
};

// The default test archive with a change.
template <typename Change>
TestArchive archive_with(Change change, TestArchive archive = {}) {
    // The archive is a copy, so a base passed in, such as the chained one of the damaged
    // directories, stays unchanged for the next row.
    change(archive);
    return archive;
}

// ---- The header --------------------------------------------------------------------------------

TEST_F(ArchiveFormat, HeaderRules) {
    using Row = CodeRow;
    const auto with = [](auto change) { return archive_with(change); };
    // The first unit alone decides the byte order. L = 9 in the other order appears as 0x0900 =
    // 2304, not below 2048, so its bytes are exchanged and give 9. 256 is below 2048, so it is
    // taken as it stands and then refused, as it lies between 12 and 269. 0x0808 = 2056 is the
    // same in both orders and fits neither.
    const Row rows[] = {
        {"a version-28 header", TestArchive{}, 0},
        {"first unit 0x0900: the other order, L = 9",
         with([](TestArchive& a) { a.other_order = true, a.length = 9; }), 0},
        {"first unit 256 in this order: a length no archive has",
         with([](TestArchive& a) { a.length = 256; }), ARCHIVE_NOT_ARCHIVE},
        {"first unit 2048 or more in both orders", with([](TestArchive& a) { a.length = 0x0808; }),
         ARCHIVE_NOT_ARCHIVE},
        {"L = 13", with([](TestArchive& a) { a.length = 13; }), ARCHIVE_NOT_ARCHIVE},
        {"L = 268", with([](TestArchive& a) { a.length = 268; }), ARCHIVE_NOT_ARCHIVE},
        {"L = 12", with([](TestArchive& a) { a.length = 12; }), 0},
        {"L = 300", with([](TestArchive& a) { a.length = 300; }), 0},
        {"another tag", with([](TestArchive& a) { a.tag = "ABCD01"; }), ARCHIVE_NOT_ARCHIVE},
        {"the tag in the other character code",
         with([](TestArchive& a) { a.tag = "\xD3\xC1\xC2\xD3\xF0\xF1"; }), 0},
        {"version 14 in the other order, before the version-15 rule",
         with([](TestArchive& a) { a.other_order = true, a.version = 14; }),
         ARCHIVE_OLD_OTHER_ORDER},
        {"version 15", with([](TestArchive& a) { a.version = 15; }), ARCHIVE_VERSION_15},
        {"version 23", with([](TestArchive& a) { a.version = 23; }), ARCHIVE_VERSION_23},
        {"version 29", with([](TestArchive& a) { a.version = 29; }), ARCHIVE_VERSION_TOO_NEW},
        {"version 0", with([](TestArchive& a) { a.version = 0; }), ARCHIVE_DAMAGED},
        {"version 12 with unit 28 at 0",
         with([](TestArchive& a) { a.version = 12, a.machine_code = 0; }), ARCHIVE_BAD_OLD_VALUE},
        {"version 12 with unit 28 at 1",
         with([](TestArchive& a) { a.version = 12, a.machine_code = 1; }), 0},
        {"check bytes 0D 00 FF 00",
         with([](TestArchive& a) { a.check_bytes = std::string("\x0D\x00\xFF\x00", 4); }), 0},
        {"check bytes 0D FF 00 00: a transfer",
         with([](TestArchive& a) { a.check_bytes = std::string("\x0D\xFF\x00\x00", 4); }),
         ARCHIVE_TRANSFER_DAMAGE},
        {"check bytes 01 00 00 00",
         with([](TestArchive& a) { a.check_bytes = std::string("\x01\x00\x00\x00", 4); }),
         ARCHIVE_DAMAGED},
        {"check bytes not looked at before version 18", with([](TestArchive& a) {
             // The bytes that the row above has refused at version 28 pass at 17, the last version
             // before the check applies. The explicit length 4 is needed because a string made
             // from the literal alone would end at its first zero byte.
             a.version = 17, a.check_bytes = std::string("\x01\x00\x00\x00", 4);
         }),
         0},
        {"directory form 3", with([](TestArchive& a) { a.directory_form = 3; }), ARCHIVE_DAMAGED},
        {"directory form 3 before version 22",
         with([](TestArchive& a) { a.version = 21, a.directory_form = 3; }), 0},
    };
    // An accepted row is also checked for what was read, so a header that passes with a wrong
    // length, order or version still fails.
    for (const Row& row : rows) {
        archive_header header{};
        EXPECT_EQ(header_of(row.archive, &header), row.code) << row.what;
        if (row.code != 0) continue;
        EXPECT_EQ(header.stored_length, row.archive.length) << row.what;
        // For L = 300 the kept length is 269 while stored_length stays 300; the directory's place,
        // 2 + 2L, can only be worked out from the latter.
        EXPECT_EQ(header.units[0], std::min<std::int32_t>(row.archive.length, 269)) << row.what;
        EXPECT_EQ(header.other_order, row.archive.other_order ? 1 : 0) << row.what;
        // The version at byte 8 is present even in the shortest header here: 9 units after the
        // length unit end at byte 20.
        EXPECT_EQ(archive_header_unit(&header, ARCHIVE_AT_VERSION), row.archive.version)
            << row.what;
    }
}

// The opening refuses a file whose first unit is a header length no model file has, or whose
// header text is not the file label's, before any header rule is applied.
TEST_F(ArchiveFormat, OpeningRefusesFilesThatAreNoModelFiles) {
    struct Row {
        const char* what;
        std::string bytes;
        message_code code;
    };
    // Changes only the length unit, so each row differs from an acceptable archive in that one
    // value.
    const auto with_length = [](std::uint16_t length) {
        TestArchive archive;
        archive.length = length;
        return archive.bytes();
    };
    TestArchive other_tag;
    other_tag.tag = "LABX01";
    // Lengths 13 and 268, which the header reader refuses with ARCHIVE_NOT_ARCHIVE, get the file
    // layer's code here because the opening decides first. In the file of x characters the first
    // unit is 0x7878 = 30840, above the limit of 2048 in either order.
    const Row rows[] = {
        {"L = 12", with_length(12), 0},
        {"L = 13", with_length(13), FILE_STATUS_BASE - FILE_NOT_NAME_TABLE},
        {"L = 268", with_length(268), FILE_STATUS_BASE - FILE_NOT_NAME_TABLE},
        {"L = 269", with_length(269), 0},
        {"the other order", archive_testing::in_other_order(TestArchive{}).bytes(), 0},
        {"another header text", other_tag.bytes(), FILE_STATUS_BASE - FILE_NOT_NAME_TABLE},
        {"a file without a label", std::string(600, 'x'), FILE_STATUS_BASE - FILE_NOT_NAME_TABLE},
        {"an empty file", "", FILE_STATUS_BASE - FILE_NOT_NAME_TABLE},
    };
    for (const Row& row : rows) {
        const std::string path = dir.file("o.mda");
        testsupport::write_file(path, row.bytes);
        file_record* file = nullptr;
        EXPECT_EQ(raised([&] { file = open_binary_file(path.c_str(), 0); }), row.code) << row.what;
        // A refused opening leaves file null, and there is nothing to close.
        if (file != nullptr) close_binary_file_normal(file);
    }
}

// A header written on a machine of the other byte order reads back as the one written here: the
// same units, texts and model name.
TEST_F(ArchiveFormat, HeaderReadsTheSameFromEitherByteOrder) {
    TestArchive archive;
    archive.model_kind = 2;
    // 6 is 2 + 4: kernel data are read first and the whole entity container at once.
    archive.section_word = 6;
    // Fills all 132 bytes of the field and leaves no room for an end byte, so the text has to be
    // compared by length further down.
    archive.text1 = std::string(132, 'w');
    archive.text2 = "second text";
    archive.model_name = "a model name of some length";
    archive_header here{}, there{};
    ASSERT_EQ(header_of(archive, &here), 0);
    ASSERT_EQ(header_of(archive_testing::in_other_order(archive), &there), 0);
    EXPECT_EQ(here.other_order, 0);
    EXPECT_EQ(there.other_order, 1);
    // Units 1 to 3 hold the label's magic: compared as converted, its bytes are exchanged.
    EXPECT_EQ(std::memcmp(archive_header_bytes(&there, ARCHIVE_AT_TAG), "ALLB10", 6), 0);
    // Skips units 0 to 3, which are 8 of the 540 bytes: the length is compared on its own and the
    // magic differs by design. Equality of the rest shows that numbers are converted while the
    // text bytes stay as the file holds them.
    EXPECT_EQ(std::memcmp(here.units + 4, there.units + 4, sizeof here.units - 8), 0);
    EXPECT_EQ(here.units[0], there.units[0]);
    EXPECT_EQ(std::string(archive_header_bytes(&there, ARCHIVE_AT_TEXT1), 132), archive.text1);
    EXPECT_EQ(std::string(archive_header_bytes(&there, ARCHIVE_AT_TEXT2), 11), "second text");
    EXPECT_STREQ(archive_header_bytes(&there, ARCHIVE_AT_MODEL_NAME), archive.model_name.c_str());
    EXPECT_EQ(archive_header_unit(&there, ARCHIVE_AT_MODEL_KIND), 2);
}

// The byte order that the entity database's word records are read with follows the archive being
// read: the stand-in answered the reader's order for every file.
TEST_F(ArchiveFormat, ByteOrderOfTheFileBeingReadFollowsItsHeader) {
    struct Case {
        const char* call;
        bool other_order;
        std::int32_t stand_in, now;
    } const cases[] = {
        {"byte_order_current after a header of the other order", true, 1, 0},
        {"byte_order_current after a header of this machine's order", false, 1, 1},
        {"byte_order_current after the other order again", true, 1, 0},
    };
    // The rows depend on their sequence: going to the other order, back and there again shows that
    // each header sets the order anew and nothing remains from the file before.
    for (const Case& c : cases) {
        TestArchive archive;
        ASSERT_EQ(header_of(c.other_order ? archive_testing::in_other_order(archive) : archive), 0);
        // header_of has closed the file by now, so the order chosen by the last header has to
        // outlast the closing.
        EXPECT_EQ(byte_order_current()->in_order, c.now)
            << c.call << " (the stand-in answered " << c.stand_in << ")";
        // A stored 32-bit value of two words comes out with its words in the file's order.
        const std::int16_t words[2] = {0x1234, 0x5678};
        std::int32_t value = 0;
        words_to_ints_ordered(&value, words, 2);
        // The value is looked at as two halves in memory. In this machine's order they stay
        // 0x1234, 0x5678; in the other order the two words change places, while the bytes within
        // each word stay.
        std::int16_t halves[2];
        std::memcpy(halves, &value, sizeof value);
        EXPECT_EQ(halves[0], c.other_order ? 0x5678 : 0x1234) << c.call;
    }
}

// The header kept by the store for a model file comes back as the 270 units the store writes.
TEST_F(ArchiveFormat, StoreWritesTheHeaderItKeeps) {
    archive_header header{};
    TestArchive archive;
    archive.version = 27;
    // Version 27 and form 2 are both valid but differ from what the store writes, so that the
    // changes made on writing can be seen.
    archive.directory_form = 2;
    ASSERT_EQ(header_of(archive, &header), 0);
    persistent_object* record = model_file_record_create(7);
    EXPECT_EQ(model_file_record_of(7), record);
    std::int16_t buffer[MODEL_FILE_HEADER_UNITS] = {};
    // The result tells the source of the header: 0 for the template, 1 for a header kept in the
    // record.
    EXPECT_EQ(model_file_header_write(record, buffer), 0) << "no header yet: the template";
    std::int16_t expected[ARCHIVE_HEADER_UNITS] = {};
    archive_header_template(expected);
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
    model_file_header_set(record, header.units, ARCHIVE_HEADER_UNITS);
    EXPECT_EQ(model_file_header_unit(record, MODEL_FILE_HEADER_VERSION_UNIT), 27);
    EXPECT_EQ(model_file_header_write(record, buffer), 1);
    // The kept header is not written back unchanged: version 27 becomes 28 and directory form 2
    // becomes 1. The expected units are adjusted to match before all 540 bytes are compared.
    header.units[ARCHIVE_AT_VERSION / 2] = ARCHIVE_VERSION_CURRENT;
    header.units[ARCHIVE_AT_DIRECTORY_FORM / 2] = 1;
    EXPECT_EQ(std::memcmp(buffer, header.units, sizeof header.units), 0);
}

// The template is a header the reader accepts.
TEST_F(ArchiveFormat, TemplateReadsBack) {
    // Not initialised, so the test relies on the template to fill all 270 units.
    std::int16_t units[ARCHIVE_HEADER_UNITS];
    archive_header_template(units);
    // Copies the units as they lie in memory, so the file has this machine's byte order and the
    // reader must find it to be its own.
    std::string bytes(reinterpret_cast<const char*>(units), sizeof units);
    // A table directory of one entry, the file-name section that every archive ends with (owner
    // 0, kind 5, its position after its marker, parameter 0), and that section: an empty stream.
    const std::uint32_t name_at = ARCHIVE_HEADER_BYTES + 12 + 16 + 4;
    for (const std::uint32_t word : {ARCHIVE_DIRECTORY_MARKER, 1u, 0u, 0u,
                                     static_cast<std::uint32_t>(SECTION_FILE_NAME), name_at, 0u})
        bytes += std::string(reinterpret_cast<const char*>(&word), 4);
    // Written as bytes and not as a word, since the marker has the same bytes on machines of
    // either order.
    bytes += std::string("\xC0\xD1\xF1\xED", 4);
    // The stream's count, 0. The section thus ends at byte 576, exactly where the end unit begins;
    // a reader refuses a name section that reaches further.
    bytes += std::string(4, '\0');
    bytes += std::string(2, '\xff');  // the end unit that closes every archive
    const std::string path = dir.file("t.mda");
    testsupport::write_file(path, bytes);
    file_record* file = nullptr;
    archive_header* header = nullptr;
    persistent_object* record = model_file_record_create(0);
    EXPECT_EQ(raised([&] {
                  file = open_binary_file(path.c_str(), 0);
                  header = archive_header_read(file);
                  archive_directory_read(file, header, record);
              }),
              0);
    EXPECT_EQ(std::string(archive_header_bytes(header, ARCHIVE_AT_TEXT1)), ARCHIVE_WRITER_TEXT);
    mem_free(header);
    close_binary_file_normal(file);
}

// ---- The directory -----------------------------------------------------------------------------

TEST_F(ArchiveFormat, TableDirectoryBecomesEntriesOfTheRecord) {
    // With L = 269 the directory begins at byte 540, with L = 300 at byte 602. The second case
    // fails if the directory is sought behind the units kept instead of the units the file has.
    for (const std::uint16_t length : {std::uint16_t{269}, std::uint16_t{300}}) {
        for (const bool other_order : {false, true}) {
            TestArchive archive;
            archive.length = length;
            archive.other_order = other_order;
            // Four different bytes, so a missing or wrong exchange changes the value.
            archive.spare = 0x01020304;
            // The values of a section are kind, owner, parameter and content. The third one has
            // owner 4711 and so belongs to a stored object; the others are the file's own.
            archive.sections = {{SECTION_ENTITIES, 0, 0, "entities"},
                                {SECTION_KERNEL, 0, 3, "kernel"},
                                {7, 4711, 0, "one object"},
                                {SECTION_FILE_NAME, 0, 1, "name"}};
            persistent_object* record = nullptr;
            ASSERT_EQ(directory_of(archive, &record), 0) << length << other_order;
            // Filled while directory_of wrote the archive; valid only after that call.
            const std::vector<std::int32_t>& at = archive.positions;
            const std::uint32_t own = ARCHIVE_ENTRY_OWN_SECTION;
            const std::vector<Entry> expected = {{0, 1, static_cast<std::uint32_t>(at[0]), 0, own},
                                                 {0, 2, static_cast<std::uint32_t>(at[1]), 3, own},
                                                 {4711, 7, static_cast<std::uint32_t>(at[2]), 0, 0},
                                                 {0, 5, static_cast<std::uint32_t>(at[3]), 1, own}};
            EXPECT_EQ(entries(record), expected) << length << other_order;
            EXPECT_EQ(object_word(record, MODEL_FILE_SPARE), 0x01020304u);
            // Only the file's own sections are registered by kind; the parameter 3 shows that the
            // right entry was found.
            const persistent_object* kernel = archive_entry_of_kind(record, SECTION_KERNEL);
            ASSERT_NE(kernel, nullptr);
            EXPECT_EQ(object_word(kernel, ARCHIVE_ENTRY_PARAMETER), 3u);
        }
    }
}

TEST_F(ArchiveFormat, ChainDirectoryBecomesEntriesOfTheRecord) {
    // Version 12 is an old-format file: its directory begins with units to be skipped, and its
    // positions are high x 512 + low instead of high x 65536 + low. The entries must come out
    // alike.
    for (const std::int16_t version : {std::int16_t{28}, std::int16_t{12}}) {
        TestArchive archive;
        archive.directory_form = 0;
        archive.version = version;
        // Versions 11 to 14 need at least 1 here; with 0 the header reader would refuse version 12
        // and the directory would not be reached.
        archive.machine_code = 1;
        archive.sections = {{SECTION_ENTITIES, 0, 0, "entities"},
                            {SECTION_KERNEL, 0, 0, "no kernel data"},  // parameter 0: dropped
                            {SECTION_RECORDS, 0, 9, "records"},        // keeps no parameter
                            {SECTION_FILE_NAME, 0, 2, "name"}};
        persistent_object* record = nullptr;
        ASSERT_EQ(directory_of(archive, &record), 0) << version;
        const std::vector<std::int32_t>& at = archive.positions;
        const std::uint32_t own = ARCHIVE_ENTRY_OWN_SECTION;
        // Four sections give three entries: at[1] belongs to the kernel section and appears
        // nowhere, the records' parameter 9 has become 0, and only the name section keeps its 2.
        const std::vector<Entry> expected = {{0, 1, static_cast<std::uint32_t>(at[0]), 0, own},
                                             {0, 3, static_cast<std::uint32_t>(at[2]), 0, own},
                                             {0, 5, static_cast<std::uint32_t>(at[3]), 2, own}};
        EXPECT_EQ(entries(record), expected) << version;
    }
}

TEST_F(ArchiveFormat, DamagedDirectoriesAreRefused) {
    using Row = CodeRow;
    // Three sections, so that the second has a chain record before it and a successor after it;
    // most chain rows damage that one.
    TestArchive chained;
    chained.directory_form = 0;
    chained.sections = {{SECTION_ENTITIES, 0, 0, "entities"},
                        {SECTION_RECORDS, 0, 0, "records"},
                        {SECTION_OWNERS, 0, 0, "owners"}};
    const auto chain = [&](auto change) { return archive_with(change, chained); };
    const auto table = [](auto change) { return archive_with(change); };
    // Position 550 lies before the second section, so its chain would run backwards; 1 << 20 =
    // 1048576 is far past the end. A table of 1000000 entries of 16 bytes would need 16000000
    // bytes, and 0xFFFFFFFB is -5 as a signed word, which a check against an upper limit alone
    // would let through.
    const Row rows[] = {
        {"a successor going backwards",
         chain([](TestArchive& a) { a.broken_successor_index = 1, a.broken_successor = 550; }),
         ARCHIVE_DAMAGED},
        {"a chain record pointing at itself",
         chain([](TestArchive& a) { a.broken_successor_index = 1, a.broken_successor = -1; }),
         ARCHIVE_DAMAGED},
        {"a successor past the end",
         chain([](TestArchive& a) { a.broken_successor_index = 0, a.broken_successor = 1 << 20; }),
         ARCHIVE_DAMAGED},
        {"a chain record of kind 7", chain([](TestArchive& a) { a.sections[1].kind = 7; }),
         ARCHIVE_DAMAGED},
        {"a version record of 3 units", chain([](TestArchive& a) { a.version_units = 3; }),
         ARCHIVE_BAD_VERSION_RECORD},
        {"a version record beginning with 2", chain([](TestArchive& a) {
             // The first unit after the count has to be 1; the flavour 1 behind it is valid, so
             // only the first unit can cause the refusal.
             a.version_record = {2, 1};
         }),
         GENERIC_ERROR_CODE},
        {"directory flavour 3", chain([](TestArchive& a) {
             // Here the first unit is right and the flavour is neither 1 nor 2.
             a.version_record = {1, 3};
         }),
         GENERIC_ERROR_CODE},
        {"a table without its marker", table([](TestArchive& a) { a.marker = 2; }),
         GENERIC_ERROR_CODE},
        {"a table of more entries than the file holds",
         table([](TestArchive& a) { a.count_written = 1000000; }), ARCHIVE_DAMAGED},
        {"a count that is negative as a word",
         table([](TestArchive& a) { a.count_written = 0xFFFFFFFB; }), ARCHIVE_DAMAGED},
        {"a table without a file-name section",
         table([](TestArchive& a) { a.file_name_section = false; }), ARCHIVE_DAMAGED},
        {"a table without a file-name section, other order",
         table([](TestArchive& a) { a.file_name_section = false, a.other_order = true; }),
         ARCHIVE_DAMAGED},
    };
    for (const Row& row : rows) {
        // A copy, because the rows are constant and the successor may still have to be filled in.
        TestArchive archive = row.archive;
        if (archive.broken_successor == -1) {
            // The record's successor is its own position: written once to learn where it is.
            archive.bytes();
            // A chain record is a count and four units, 5 x 2 = 10 bytes, and the section's
            // position lies just behind it; 10 bytes back is the start of the record. Followed
            // without a check, this successor would lead round for ever.
            archive.broken_successor = archive.positions[1] - 10;
        }
        persistent_object* record = nullptr;
        EXPECT_EQ(directory_of(archive, &record), row.code) << row.what;
    }
}

// ---- The name-section search -------------------------------------------------------------------

TEST_F(ArchiveFormat, NameSectionSearch) {
    struct Row {
        const char* what;
        TestArchive archive;
        std::int32_t result;
        std::int32_t section;  // the section the file is positioned at (-1: none)
    };
    // Form 0 makes a chain, 1 a table. The name section comes last, so its index in the positions
    // is 2.
    const auto make = [](std::int16_t form, std::int16_t section_word, std::uint32_t name_parameter,
                         bool with_name = true) {
        TestArchive archive;
        archive.directory_form = form;
        archive.section_word = section_word;
        archive.sections = {{SECTION_ENTITIES, 0, 0, "entities"},
                            {SECTION_RECORDS, 0, 0, "records"}};
        if (with_name) archive.sections.push_back({SECTION_FILE_NAME, 0, name_parameter, "name"});
        return archive;
    };
    // The section word counts only in the chain form: the table is searched with 0, the chain with
    // 2 but not with 1. A name section of parameter 0 is treated as not found in both forms, and
    // not finding one is a result, not an error.
    const Row rows[] = {
        {"table, found", make(1, 0, 1), 0, 2},
        {"table, parameter 0", make(1, 0, 0), 1, -1},
        {"table, no name section", make(1, 0, 1, false), 1, -1},
        {"chain, found", make(0, 2, 1), 0, 2},
        {"chain, not searched with section word 1", make(0, 1, 1), 1, -1},
        {"chain, parameter 0", make(0, 2, 0), 1, -1},
    };
    for (const Row& row : rows) {
        const std::string path = written(row.archive);
        file_record* file = nullptr;
        archive_header* header = nullptr;
        // A value that no row expects, so a search that leaves the result unset is noticed.
        std::int32_t result = -9;
        ASSERT_EQ(raised([&] {
                      file = open_binary_file(path.c_str(), 0);
                      header = archive_header_read(file);
                      archive_seek_name_section(file, header, &result);
                  }),
                  0)
            << row.what;
        EXPECT_EQ(result, row.result) << row.what;
        // Only a successful search promises a position; after result 1 the place of the file is
        // left unchecked.
        if (row.section >= 0) {
            EXPECT_EQ(file_tell_checked(file), row.archive.positions[row.section]) << row.what;
        }
        mem_free(header);
        close_binary_file_normal(file);
    }
}

// A failure of the file layer during the search is its result, not an unwind; any other error
// unwinds as usual.
TEST_F(ArchiveFormat, NameSectionSearchTurnsFileFailuresIntoAResult) {
    TestArchive archive;
    archive.sections.push_back({SECTION_FILE_NAME, 0, 1, "name"});
    const std::string path = written(archive);
    file_record* file = nullptr;
    archive_header* header = nullptr;
    ASSERT_EQ(raised([&] {
                  file = open_binary_file(path.c_str(), 0);
                  header = archive_header_read(file);
              }),
              0);
    std::int32_t result = 0;
    // Armed only after the header has been read, so that the failure falls within the search.
    file_fault_arm(1104, 1);  // the next read of 32-bit values fails
    // The 0 means that nothing unwound; the failure is seen in result alone.
    EXPECT_EQ(raised([&] { archive_seek_name_section(file, header, &result); }), 0);
    EXPECT_EQ(result, FILE_FAULT_INJECTED);
    // Disarmed before the second search, whose refusal must come from the damaged length and not
    // from the fault.
    file_fault_arm(0, 0);
    header->units[0] = 0;  // a directory position no file has
    // The directory would begin at 2 + 2 x 1048576 = 2097154, past the end of the file. This is
    // refused by the archive's own check and not by the file layer, so it unwinds.
    header->stored_length = 1 << 20;
    EXPECT_EQ(raised([&] { archive_seek_name_section(file, header, &result); }), ARCHIVE_DAMAGED);
    mem_free(header);
    close_binary_file_normal(file);
}

// ---- Header readers ----------------------------------------------------------------------------

TEST_F(ArchiveFormat, PositionsFromTwoUnits) {
    file_record file{};
    // The high unit comes first: 2 and 5 give 1029 in the old format and 131077 otherwise.
    const std::int16_t words[2] = {2, 5};
    file.old_format = 1;
    EXPECT_EQ(file_position_from_words(&file, words), 2 * 512 + 5);
    file.old_format = 0;
    EXPECT_EQ(file_position_from_words(&file, words), 2 * 65536 + 5);
    // As unsigned units these make 65535 x 65536 + 65535 = 4294967295, beyond the signed 32-bit
    // range, so the answer is the largest value, 2147483647, and not -1.
    const std::int16_t high[2] = {-1, -1};  // units are unsigned
    EXPECT_EQ(file_position_from_words(&file, high), INT32_MAX);
}

TEST_F(ArchiveFormat, HeaderTextIsTheModelName) {
    struct Row {
        const char* what;
        TestArchive archive;
        std::optional<std::string> text;  // none: null
    };
    TestArchive old_format;
    old_format.version = 12;
    // A header that cannot be read gives null as well. With a valid machine code the null of this
    // row comes from the old format and not from a refusal.
    old_format.machine_code = 1;
    TestArchive short_header;
    // 12 units end at byte 26, long before the name at byte 304.
    short_header.length = 12;
    TestArchive full_name;
    full_name.model_name = std::string(100, 'n');  // all 100 bytes, no end byte
    const Row rows[] = {
        {"version 28", TestArchive{}, "part"},
        {"the other byte order", archive_testing::in_other_order(TestArchive{}), "part"},
        {"old format", old_format, std::nullopt},
        {"a header that ends before the name", short_header, std::nullopt},
        {"a name of all 100 bytes", full_name, std::string(100, 'n')},
    };
    for (const Row& row : rows) {
        const std::string path = written(row.archive);
        char* text = nullptr;
        // A file without a name is no error: the code must be 0 in the rows that expect null too.
        ASSERT_EQ(raised([&] { text = file_header_text(path.c_str()); }), 0) << row.what;
        if (!row.text) {
            EXPECT_EQ(text, nullptr) << row.what;
        } else {
            ASSERT_NE(text, nullptr) << row.what;
            // Reads up to the end byte, so for the name of 100 bytes the reader must have added
            // one that the file does not hold.
            EXPECT_EQ(std::string(text), *row.text) << row.what;
        }
        mem_free(text);
    }
}

TEST_F(ArchiveFormat, CountedShortsAreCheckedAgainstTheFile) {
    TestArchive archive;
    const std::string path = written(archive);
    file_record* file = nullptr;
    std::int16_t* array = nullptr;
    ASSERT_EQ(raised([&] {
                  file = open_binary_file(path.c_str(), 0);
                  // The header is read only for its effect on the conversion of what follows, and
                  // is released at once.
                  archive_header* header = archive_header_read(file);
                  mem_free(header);
                  // The header is itself a counted array, a length of 269 and as many units, so
                  // reading again from the start gives known values.
                  file_rewind_checked(file);
                  array = file_read_counted_shorts(file);
              }),
              0);
    EXPECT_EQ(array[0], 269);
    // The count occupies index 0 just as the length occupies offset 0, so a field's index is its
    // byte offset halved: 8 / 2 = 4.
    EXPECT_EQ(array[ARCHIVE_AT_VERSION / 2], archive.version);
    mem_free(array);
    // A count beyond the file.
    file_seek_checked(file, static_cast<std::int32_t>(archive.bytes().size()) - 2);
    EXPECT_EQ(raised([&] { array = file_read_counted_shorts(file); }), ARCHIVE_DAMAGED);
    close_binary_file_normal(file);
}

}  // namespace
