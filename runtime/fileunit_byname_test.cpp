// Operations on files by name, directory listings, file information and copying.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/filelabel.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_testing.h"

using namespace fileunit_testing;

namespace {

// Runs the file layer against real files in a temporary directory and compares its answers with
// what is then on disk. Each test first calls layer_start and makes its own TempDir, and expected
// unit numbers such as 0 rely on that fresh start. Arguments go in by pointer, with names as
// counted strings, and results come back through a status that is non-negative on success.
// Listings hold a unit between calls, while the name, information and copy calls work directly on
// a path. Steps within a test build on the files left by earlier steps, so their order matters.
constexpr std::int32_t ZERO = 0;

// One file passes through the whole test: it is created as "here", renamed to "there", cut to
// three bytes, given new permissions and finally removed. Moving a step breaks the ones after it.
TEST(FileByName, OperationsOnNamedFiles) {
    layer_start();
    TempDir dir;
    write_file(dir.file("here"), "12345");
    std::int32_t status = 99;
    const counted_string here = name(dir.file("here"));
    const counted_string missing = name(dir.file("missing"));
    EXPECT_EQ(file_op_1500(&here, &ZERO, &status), 0);
    // A missing name is answered with a plain 1 here, while 1801 below reports the same situation
    // as FILE_NOT_FOUND.
    EXPECT_EQ(file_op_1500(&missing, &ZERO, &status), 1);
    std::int32_t size = 0;
    EXPECT_EQ(file_op_1810(&here, &ZERO, &size, &status), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(file_op_1541(&here, &ZERO, &status), 0);
    // The same operation gave 0 for a regular file, so 1 is its answer for an existing directory.
    const counted_string directory = name(dir.path());
    EXPECT_EQ(file_op_1541(&directory, &ZERO, &status), 1);
    EXPECT_EQ(file_op_1800(&here, &ZERO, &status), 0);
    EXPECT_EQ(file_op_1801(&missing, &ZERO, &status), FILE_NOT_FOUND);

    // The new name is a bare last component, not a path; the renamed file stays in the directory
    // of the old one.
    const counted_string new_name = name("there");
    EXPECT_EQ(file_op_1520(&here, &ZERO, &new_name, &status), 0);
    EXPECT_TRUE(exists(dir.file("there")));
    // Both the source and the length are chosen so that only the second name can be at fault. The
    // refused rename leaves "there" in place for the steps below.
    const counted_string too_long_second = name(std::string(31, 'n'));
    const counted_string there = name(dir.file("there"));
    EXPECT_EQ(file_op_1520(&there, &ZERO, &too_long_second, &status), FILE_SECOND_NAME_TOO_LONG);
    // The length is a byte count from the start of the file, so "12345" becomes "123".
    const std::int32_t three = 3;
    EXPECT_EQ(file_op_1540(&there, &ZERO, &three, &status), 0);
    EXPECT_EQ(read_file(dir.file("there")), "123");
    std::int32_t bits = 0600;
    EXPECT_EQ(file_op_1830(&there, &ZERO, &bits, &status), 0);
    // Cleared so that the 0600 checked below must have been read back from the file and not left
    // over from the call that set it.
    bits = 0;
    EXPECT_EQ(file_op_1831(&there, &ZERO, &bits, &status), 0);
    EXPECT_EQ(bits, 0600);
    EXPECT_EQ(file_op_1510(&there, &ZERO, &status), 0);
    EXPECT_FALSE(exists(dir.file("there")));
    EXPECT_EQ(file_op_1510(&there, &ZERO, &status), FILE_NOT_FOUND);

    const counted_string sub = name(dir.file("sub"));
    EXPECT_EQ(file_op_1530(&sub, &status), 0);
    // 1840 takes the entry name and its directory separately, so "sub" has to exist first.
    const counted_string leaf = name("leaf");
    EXPECT_EQ(file_op_1840(&leaf, &ZERO, &sub, &status), 0);
    EXPECT_TRUE(exists(dir.file("sub/leaf")));
    // An overlong leaf is reported as FILE_NAME_TOO_LONG, unlike the overlong new name in the
    // rename above, which has its own code.
    const counted_string long_leaf = name(std::string(31, 'l'));
    EXPECT_EQ(file_op_1840(&long_leaf, &ZERO, &sub, &status), FILE_NAME_TOO_LONG);
    const counted_string leaf_path = name(dir.file("sub/leaf"));
    EXPECT_EQ(file_op_1511(&leaf_path, &ZERO, &status), 0);
    EXPECT_FALSE(exists(dir.file("sub/leaf")));

    // No such file exists either, so the expected code shows that the length is judged before the
    // file is looked for.
    const counted_string too_long = name(std::string(133, 'x'));
    EXPECT_EQ(file_op_1510(&too_long, &ZERO, &status), FILE_NAME_TOO_LONG);
}

TEST(FileByName, ResolveAndFindAddTheModesExtension) {
    layer_start();
    TempDir dir;
    write_file(dir.file("table.lnt"), "t");
    const std::int32_t mode = 2084;  // type 84: extension LNT
    counted_string found{};
    std::int32_t status = 99;
    // The name is passed without its extension; the mode supplies ".lnt", in lower case, and the
    // result is the full path.
    const counted_string table = name(dir.file("table"));
    EXPECT_EQ(file_op_1820(&table, &mode, &found, &status), 0);
    EXPECT_EQ(text(found), dir.file("table.lnt"));
    const counted_string directory = name(dir.path());
    const counted_string base = name("table");
    // Emptied so that the next comparison cannot pass on the path that 1820 left here.
    found = name("");
    EXPECT_EQ(file_op_1860(&directory, &mode, &base, &found, &status), 0);
    EXPECT_EQ(text(found), dir.file("table.lnt"));
    const counted_string other = name("other");
    EXPECT_EQ(file_op_1860(&directory, &mode, &other, &found, &status), FILE_NOT_FOUND);
    EXPECT_EQ(text(found), dir.file("other.lnt"));  // the name a new file would have
    const counted_string missing = name(dir.file("missing"));
    EXPECT_EQ(file_op_1821(&missing, &mode, &found, &status), FILE_NOT_FOUND);
    EXPECT_EQ(file_op_1821(&table, &mode, &found, &status), 0);
}

TEST(FileByName, TemporaryFileIsNewAndPrivate) {
    layer_start();
    TempDir dir;
    const counted_string directory = name(dir.path());
    // Selects the prefix slot that 1610 fills and 1600 reads back. 1811 takes no directory of its
    // own, so the slot must be set before it is called.
    const std::int32_t temporary_prefix = 2;
    std::int32_t status = 99;
    ASSERT_EQ(file_op_1610(&temporary_prefix, &directory, &status), 0);
    counted_string first{}, second{};
    ASSERT_EQ(file_op_1811(&first, &status), 0);
    ASSERT_EQ(file_op_1811(&second, &status), 0);
    EXPECT_NE(text(first), text(second));
    // rfind with position 0 matches only at the start, which makes this a prefix test. The added
    // slash keeps a sibling such as "/tmp/ab/x" from passing for "/tmp/a".
    EXPECT_EQ(text(first).rfind(dir.path() + "/", 0), 0u);
    struct stat info {};
    // A successful stat shows that 1811 created the file and did not merely invent a name.
    ASSERT_EQ(stat(text(first).c_str(), &info), 0);
    // The mask keeps the group and other permission bits: 0600 leaves 0, whereas 0644 would leave
    // 044.
    EXPECT_EQ(info.st_mode & 077, 0u);
    counted_string back{};
    EXPECT_EQ(file_op_1600(&temporary_prefix, &back, &status), 0);
    EXPECT_EQ(text(back), dir.path());
}

// ---- Listings ------------------------------------------------------------------------------

std::vector<std::string> list_all(std::int32_t unit) {
    // Collects the remaining entry names in the order delivered. The unit stays open and at its
    // end, so a second call on it returns an empty list.
    std::vector<std::string> names;
    for (;;) {
        file_info_record info{};
        std::int32_t status = 1;
        file_listing_next(&unit, &info, &status);
        if (status == FILE_END) return names;
        EXPECT_EQ(status, 0);
        // Leaves the loop on an error as well, since a unit that keeps failing would never reach
        // FILE_END.
        if (status != 0) return names;
        // The name is taken by its stored length and not up to a terminator.
        names.emplace_back(info.name, static_cast<std::size_t>(info.name_length));
    }
}

std::int32_t open_listing(const std::string& path, const std::string& pattern_text,
                          std::int32_t access = 1) {
    // The returned number has two meanings: zero or more is the unit of the new listing, and
    // otherwise it is an error code. Callers must tell them apart before using it as a unit.
    const counted_string directory = name(path);
    const counted_string pattern_name = name(pattern_text);
    std::int32_t status = 0;
    file_op_1060(&directory, &access, &pattern_name, &status);
    return status;
}

TEST(FileListing, EntriesMatchingThePatternInOrder) {
    layer_start();
    TempDir dir;
    // Created out of alphabetical order, so the sorted result below cannot come from creation
    // order. "c.dat" is there to be filtered out.
    for (const char* file : {"b.txt", "a.txt", "c.dat"}) write_file(dir.file(file), file);
    // A directory whose name fits the pattern is listed just like a file.
    mkdir(dir.file("d.txt").c_str(), 0700);
    const std::int32_t unit = open_listing(dir.path(), "*.txt");
    ASSERT_GE(unit, 0);
    EXPECT_EQ(list_all(unit), (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
    file_info_record info{};
    std::int32_t status = 0;
    file_listing_next(&unit, &info, &status);
    EXPECT_EQ(status, FILE_END);  // the end stays
    // Once ended, every operation answers the end with the value 0; a restart (argument 1)
    // cleared the end once.
    for (const std::int32_t argument : {0, 1, 2}) {
        // Starts at -1 so that the expected 0 must have been written by the call.
        std::int32_t value = -1;
        file_listing_op(&unit, &argument, &value, &status);
        EXPECT_EQ(status, FILE_END) << argument;
        EXPECT_EQ(value, 0) << argument;
    }
    // The loop above included a restart, yet nothing is delivered again.
    EXPECT_TRUE(list_all(unit).empty());

    // An empty pattern selects everything: three files and one directory make 4, so "." and ".."
    // are not delivered. The first listing is still open meanwhile.
    const std::int32_t every = open_listing(dir.path(), "");
    EXPECT_EQ(list_all(every).size(), 4u);
}

TEST(FileListing, LongPatternTakesNoUnit) {
    layer_start();
    TempDir dir;
    EXPECT_EQ(open_listing(dir.path(), std::string(31, '*')), FILE_SECOND_NAME_TOO_LONG);
    EXPECT_EQ(open_listing(dir.path(), std::string(30, '*')), 0);  // unit 0 was still free
    EXPECT_EQ(open_listing(dir.path() + "/missing", "*"), FILE_NOT_FOUND);
    // Unit 0 belongs to the 30-character listing, so the failed open would have used unit 1. No
    // record there means that a failure gives its unit back.
    EXPECT_EQ(file_unit_record(1, 0x3e), nullptr);
}

TEST(FileListing, SubListingsAreReleasedWithTheirParent) {
    layer_start();
    TempDir dir;
    mkdir(dir.file("inner").c_str(), 0700);
    mkdir(dir.file("inner/deeper").c_str(), 0700);
    write_file(dir.file("inner/x"), "x");
    std::int32_t parent = open_listing(dir.path(), "");
    file_info_record entry{};
    std::int32_t status = 0;
    // "inner" is the only entry at the top level, so the first read must deliver it. The filled
    // record is then what tells open_sub which directory to enter.
    file_listing_next(&parent, &entry, &status);
    ASSERT_EQ(std::string(entry.name, 5), "inner");
    std::int32_t sub = -1;
    file_listing_open_sub(&parent, &entry, &sub);
    ASSERT_GE(sub, 0);
    EXPECT_EQ(list_all(sub), (std::vector<std::string>{"deeper", "x"}));
    std::int32_t sub_sub = -1;
    file_listing_open_sub(&sub, &entry, &sub_sub);  // "inner" is no entry of inner
    EXPECT_EQ(sub_sub, FILE_NOT_FOUND);
    // Parent and sub occupy units 0 and 1, so a unit kept by the failed open would show up as 2.
    EXPECT_EQ(file_unit_record(2, 0x3e), nullptr);
    // This unit is open and valid but is a stream, which shows that open_sub checks the kind of
    // unit. The error arrives in the argument that would otherwise receive the new unit.
    std::int32_t not_listing = open_stream(dir.file("inner/x"), 1);
    file_listing_open_sub(&not_listing, &entry, &status);
    EXPECT_EQ(status, FILE_BAD_UNIT);
    close_unit(not_listing);
    // Only the parent is closed. The sub listing was never closed itself, so its record can vanish
    // only through the parent.
    EXPECT_EQ(close_unit(parent), 0);
    EXPECT_EQ(file_unit_record(sub, 0x3e), nullptr);
}

TEST(FileListing, LabelsOfEntriesAreReadUnlessAsked) {
    layer_start();
    TempDir dir;
    LabelFields label;
    label.value = 77;
    label.text1 = "label text";
    write_file(dir.file("a"), label_bytes(label));
    write_file(dir.file("b"), "plain");
    // The option is a bit added to the access value 1, so both passes differ in nothing but label
    // reading.
    for (std::int32_t access : {1, 1 | FILE_LISTING_NO_LABELS}) {
        std::int32_t unit = open_listing(dir.path(), "", access);
        file_info_record info{};
        std::int32_t status = 0;
        file_listing_next(&unit, &info, &status);
        EXPECT_EQ(status, 0);
        // The labelled file is reported as kind 2 in both passes; leaving labels out drops their
        // contents but not the kind.
        EXPECT_EQ(info.kind_code, 2);
        const bool read = (access & FILE_LISTING_NO_LABELS) == 0;
        EXPECT_EQ(info.label_value, read ? 77 : 0);
        EXPECT_EQ(text(info.text1), read ? "label text" : "");
        file_listing_next(&unit, &info, &status);
        EXPECT_EQ(info.kind_code, 1);
        EXPECT_EQ(info.flags, FILE_INFO_STAMP);  // the file's time, no label parts
        close_unit(unit);
    }
}

// ---- File information ------------------------------------------------------------------------

TEST(FileInfo, GetReadsTheSelectedLabelParts) {
    layer_start();
    TempDir dir;
    LabelFields label;
    label.value = 5;
    label.text2 = "second";
    label.stamp_high = 3;
    label.stamp_low = 4;
    write_file(dir.file("l"), label_bytes(label) + "payload");
    const counted_string file = name(dir.file("l"));
    // The value 5 is in the label but its flag is left out here, so the call must not deliver it.
    const std::int32_t flags = FILE_INFO_TEXT2 | FILE_INFO_STAMP;
    file_info_record info{};
    std::int32_t status = -1;
    file_get_info(&file, &ZERO, &flags, &info, &status);
    EXPECT_GE(status, 0);
    // The size covers the whole file: 304 bytes of label plus the 7 of "payload".
    EXPECT_EQ(info.size, 304u + 7);
    EXPECT_EQ(text(info.text2), "second");
    EXPECT_EQ(info.words[0], 3);
    EXPECT_EQ(info.words[1], 4);
    EXPECT_EQ(info.label_value, 0);  // not asked for
    EXPECT_EQ(info.flags, FILE_INFO_TEXT2 | FILE_INFO_STAMP);
    const counted_string missing = name(dir.file("missing"));
    file_get_info(&missing, &ZERO, &flags, &info, &status);
    EXPECT_EQ(status, FILE_NOT_FOUND);
}

TEST(FileInfo, SetRefusesTooLongFieldsAndWritesLabelParts) {
    layer_start();
    TempDir dir;
    write_file(dir.file("l"), label_bytes(LabelFields{}));
    const counted_string file = name(dir.file("l"));
    struct Row {
        std::int32_t flags;
        std::int32_t short1, short2, text1, text2;
    };
    // Each row makes one length too large and sets just the flag that selects that field. The
    // texts themselves stay empty, so the refusal rests on the stored length alone.
    for (const Row& row :
         {Row{FILE_INFO_SHORT1, 17, 0, 0, 0}, Row{FILE_INFO_SHORT2, 0, 17, 0, 0},
          Row{FILE_INFO_TEXT1, 0, 0, 133, 0}, Row{FILE_INFO_TEXT2, 0, 0, 0, 133}}) {
        file_info_record info{};
        info.short_name1_length = row.short1;
        info.short_name2_length = row.short2;
        info.text1.length = row.text1;
        info.text2.length = row.text2;
        std::int32_t status = 0;
        file_set_info(&file, &ZERO, &row.flags, &info, &status);
        EXPECT_EQ(status, FILE_INFO_TOO_LONG) << row.flags;
    }
    // Even with no field selected, an overlong path is refused, and with FILE_INFO_TOO_LONG
    // instead of the FILE_NAME_TOO_LONG that 1510 gives.
    const counted_string too_long = name(std::string(133, 'l'));
    file_info_record untouched{};
    const std::int32_t no_flags = 0;
    std::int32_t refused = 0;
    file_set_info(&too_long, &ZERO, &no_flags, &untouched, &refused);
    EXPECT_EQ(refused, FILE_INFO_TOO_LONG);
    // After five refusals the file still has its original bytes, so checking comes before writing.
    EXPECT_EQ(read_file(dir.file("l")), label_bytes(LabelFields{}));
    file_info_record info{};
    info.label_value = 42;
    info.text1 = name("written");
    const std::int32_t flags = FILE_INFO_VALUE | FILE_INFO_TEXT1;
    std::int32_t status = -1;
    file_set_info(&file, &ZERO, &flags, &info, &status);
    EXPECT_EQ(status, 0);
    LabelFields expected;
    expected.value = 42;
    expected.text1 = "written";
    // Comparing the whole file also proves that the label parts not selected by the flags kept
    // their defaults.
    EXPECT_EQ(read_file(dir.file("l")), label_bytes(expected));
}

// ---- Copying ---------------------------------------------------------------------------------

void copy(const std::string& source, const std::string& target, std::int32_t flags,
          std::int32_t* status) {
    // The flags hold the copy mode, optionally combined with FILE_COPY_MOVE. The outcome is
    // available only through status.
    const counted_string from = name(source), to = name(target);
    file_copy(&from, &to, &flags, &ZERO, &ZERO, status);
}

void set_stamp(const std::string& path, std::int32_t seconds) {
    const counted_string file = name(path);
    // The stamp travels as two 16-bit halves: 1000000 becomes high 15 and low 16960, since 15 *
    // 65536 + 16960 = 1000000.
    const std::int32_t high = seconds >> 16, low = seconds & 0xffff;
    std::int32_t status = -1;
    file_op_1861(&file, &ZERO, &high, &low, &status);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // continues.
    ASSERT_EQ(status, 0);
}

TEST(FileCopy, CopiesByModeAndRemovesTheSourceOnlyAfterSuccess) {
    layer_start();
    TempDir dir;
    const std::string content = pattern(10000);
    write_file(dir.file("src"), content);
    std::int32_t status = 99;

    copy(dir.file("src"), dir.file("dst"), 4, &status);
    EXPECT_EQ(status, FILE_BAD_COPY_MODE);
    EXPECT_FALSE(exists(dir.file("dst")));

    copy(dir.file("src"), dir.file("dst"), 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("dst")), content);

    write_file(dir.file("dst"), "old");
    // The move flag is set on a copy that must fail, to show that the source is not deleted when
    // its content was not transferred.
    copy(dir.file("src"), dir.file("dst"), 0 | FILE_COPY_MOVE, &status);
    EXPECT_LT(status, 0);  // mode 0 does not replace
    EXPECT_EQ(read_file(dir.file("dst")), "old");
    EXPECT_TRUE(exists(dir.file("src")));

    // Mode 1 replaces an existing target, so the same move now succeeds and the source goes away.
    copy(dir.file("src"), dir.file("dst"), 1 | FILE_COPY_MOVE, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("dst")), content);
    EXPECT_FALSE(exists(dir.file("src")));

    copy(dir.file("missing"), dir.file("dst2"), 1, &status);
    EXPECT_EQ(status, FILE_NOT_FOUND);
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(exists(dir.file("dst2")));
}

TEST(FileCopy, NewerModeCopiesOnlyOntoAnOlderTarget) {
    layer_start();
    TempDir dir;
    write_file(dir.file("src"), "new content");
    write_file(dir.file("dst"), "old");
    set_stamp(dir.file("src"), 1000000);
    // Equal stamps do not count as newer. The copy is skipped, yet the status is not an error, so
    // only the content shows what happened.
    set_stamp(dir.file("dst"), 1000000);
    std::int32_t status = 99;
    copy(dir.file("src"), dir.file("dst"), 2, &status);
    EXPECT_GE(status, 0);
    EXPECT_EQ(read_file(dir.file("dst")), "old");
    // One second older is enough for the target to be replaced.
    set_stamp(dir.file("dst"), 999999);
    copy(dir.file("src"), dir.file("dst"), 2, &status);
    EXPECT_GE(status, 0);
    EXPECT_EQ(read_file(dir.file("dst")), "new content");
    // With no target there is nothing to compare against, and the copy goes ahead.
    copy(dir.file("src"), dir.file("fresh"), 2, &status);
    EXPECT_EQ(read_file(dir.file("fresh")), "new content");
}

TEST(FileCopy, LabelledFileCarriesItsLabelFieldsAndStamp) {
    layer_start();
    TempDir dir;
    LabelFields label;
    label.value = 9;
    label.stamp_high = 20;
    label.stamp_low = 30;
    write_file(dir.file("src"), label_bytes(label) + pattern(5000));
    std::int32_t status = 99;
    copy(dir.file("src"), dir.file("dst"), 1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir.file("dst")), read_file(dir.file("src")));
    struct stat info {};
    ASSERT_EQ(stat(dir.file("dst").c_str(), &info), 0);
    // Here (20 << 16) + 30 is 1310750 seconds, a time that an ordinary fresh write would not
    // produce.
    EXPECT_EQ(info.st_mtime, (20 << 16) + 30);  // the stamp became the target's time
}

// A copy onto itself replaced the file before reading it and left it empty.
TEST(FileCopy, OntoItselfIsRefusedAndTheFileStays) {
    layer_start();
    TempDir dir;
    write_file(dir.file("f"), "content");
    std::int32_t status = 99;
    copy(dir.file("f"), dir.file("f"), 1, &status);
    EXPECT_EQ(status, FILE_UNSUPPORTED);
    EXPECT_EQ(read_file(dir.file("f")), "content");
    // The same file spelled differently: comparing the two names as text would miss it.
    copy(dir.file("f"), dir.path() + "/./f", 1, &status);
    EXPECT_EQ(status, FILE_UNSUPPORTED);
    EXPECT_EQ(read_file(dir.file("f")), "content");
}

}  // namespace
