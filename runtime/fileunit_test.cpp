// The unit table, the path normaliser in both separator modes, file types, settings, status
// texts and the option variable.
#include "runtime/fileunit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/fileunit_testing.h"
#include "testsupport/texts.h"

using namespace fileunit_testing;

namespace {

// Fills the whole unit table, checks that one more open fails, then goes back through the units to
// show that names and contents survived the refusal. A distinct marker in each file is what would
// expose two units sharing a record or a buffer.
TEST(FileUnitTable, TwentyFirstOpenIsRefusedAndTheTwentyStayIntact) {
    layer_start();
    TempDir dir;
    std::vector<std::int32_t> units;
    for (int i = 0; i < FILE_UNIT_COUNT; ++i) {
        // open_stream() returns the layer's status word, which holds the unit number on success
        // and a negative code on failure. That is why the result is tested with >= 0 and then used
        // directly as the unit.
        const std::int32_t unit = open_stream(dir.file(testsupport::numbered("f", i)), 3);
        ASSERT_GE(unit, 0) << i;
        units.push_back(unit);
        const std::string marker = testsupport::numbered("unit ", i);
        const std::int32_t length = static_cast<std::int32_t>(marker.size());
        std::int32_t status = 0;
        file_unit_write_bytes(&unit, &length, marker.data(), &status);
        ASSERT_EQ(status, 0);
    }
    // After sorting, the two ends show the range of numbers handed out: the lowest is 0 and the
    // highest is 19.
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units.front(), 0);
    EXPECT_EQ(units.back(), 19);

    EXPECT_EQ(open_stream(dir.file("one_more"), 3), FILE_NO_FREE_UNIT);
    // The refusal has to come before the file system is touched, otherwise a failed open would
    // leave an empty file behind.
    EXPECT_FALSE(exists(dir.file("one_more")));

    for (int i = 0; i < FILE_UNIT_COUNT; ++i) {
        // Code 10 delivers a counted name through the same pointer that other codes use for a
        // 32-bit integer, so the receiving variable must match the code.
        counted_string unit_name{};
        const std::int32_t code = 10;
        std::int32_t status = -1;
        // The loop index serves as the unit number here. This holds because the opens above
        // received units in ascending order from 0, so that, for example, file f7 sits in unit 7.
        file_unit_get_info(&i, &code, &unit_name, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(text(unit_name), dir.file(testsupport::numbered("f", i)));
        EXPECT_EQ(close_unit(i), 0);
        // The content is compared only after the close, when everything written through the unit
        // must have reached the file.
        EXPECT_EQ(read_file(dir.file(testsupport::numbered("f", i))),
                  testsupport::numbered("unit ", i));
    }
}

// Checks both sides of the name limit with real files: 132 characters open and 133 do not. The
// name has to be built up from directories that exist, because the accepted open really creates
// the file.
TEST(FileUnitTable, NameOf132CharactersIsAcceptedAnd133Refused) {
    layer_start();
    TempDir dir;
    // Nested directories of 30-character components so that the full name has 132 characters.
    std::string path = dir.path();
    const std::string component(30, 'd');
    // Each pass adds 31 characters and runs only while the path is shorter than 100, so it ends at
    // 130 or less with room for a slash and at least one more character. A temporary directory of
    // 20 characters grows to 51, 82 and 113.
    while (path.size() + 1 + 30 + 1 < 132) {
        path += "/" + component;
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    // The last component takes up whatever is left: from a path of 113 characters, 132 - 113 - 1
    // gives 18 letters after the slash. The subtraction is unsigned, so the path must not exceed
    // 131 characters here.
    const std::string exact = path + "/" + std::string(132 - path.size() - 1, 'f');
    ASSERT_EQ(exact.size(), 132u);
    const std::int32_t unit = open_stream(exact, 3);
    ASSERT_GE(unit, 0);
    // The close matters for the file as well as for the unit: a file made by its unit and never
    // closed is discarded at shutdown, while this one must remain for the last open of the test.
    EXPECT_EQ(close_unit(unit), 0);
    EXPECT_TRUE(exists(exact));

    // name() records the full length of 133 whatever the size of its text array, so the layer sees
    // the excess instead of a silently shortened name.
    const std::string longer = exact + "g";
    EXPECT_EQ(open_stream(longer, 3), FILE_NAME_TOO_LONG);
    // No unit was taken by the refused open.
    EXPECT_EQ(open_stream(exact, 1), 0);
}

TEST(FileUnitTable, OpenRefusesBadAccessKindAndRecordLength) {
    layer_start();
    TempDir dir;
    const counted_string file = name(dir.file("x"));
    const std::int32_t mode = 0;
    std::int32_t status = 0;
    // One status variable is reused for the three calls, so each refusal is checked inside the
    // loop before the next call overwrites it.
    for (std::int32_t access : {0, 8, -1}) {
        file_unit_open_mode2(&file, &access, &mode, &status);
        EXPECT_EQ(status, FILE_BAD_ACCESS) << access;
    }
    file_info_record info{};
    const std::int32_t access = 3, kind = 5;
    // Here the result is taken from the return value and not from status. An unknown kind gives
    // the same code as a bad access.
    EXPECT_EQ(file_unit_open_kind(&file, &access, &mode, &kind, &info, &status), FILE_BAD_ACCESS);
    const std::int32_t negative = -1;
    file_unit_open_records(&file, &access, &mode, &negative, &status);
    // A negative record length counts as a bad value, unlike the access and kind errors above,
    // which have a code of their own.
    EXPECT_EQ(status, FILE_BAD_VALUE);
    // The unsupported open gives its answer even with no name at all, so a null name must not be
    // dereferenced on this path.
    file_unit_open_unsupported(nullptr, &status);
    EXPECT_EQ(status, FILE_UNSUPPORTED);
    // All the refused opens with a name used the same one, so a single check shows that none of
    // them created the file.
    EXPECT_FALSE(exists(dir.file("x")));
}

// Opens an existing file of 1000 bytes and reads the unit's fields back by code. Code 1 returns
// the access given to the open, code 3 the kind and code 6 the size found on disk.
TEST(FileUnitTable, OpenFillsTheUnitFromTheFile) {
    layer_start();
    TempDir dir;
    write_file(dir.file("data"), pattern(1000));
    const std::int32_t unit = open_stream(dir.file("data"), 1);
    ASSERT_GE(unit, 0);
    struct Row {
        std::int32_t code;
        std::int32_t expected;
    };
    for (const Row& row : {Row{1, 1}, Row{2, 2}, Row{3, FILE_KIND_STREAM}, Row{4, 105}, Row{5, 0},
                           Row{6, 1000}, Row{7, 512}, Row{8, 512}}) {
        // Neither starting value appears among the expected results, so a call that leaves its
        // outputs alone cannot pass.
        std::int32_t value = -99, status = -1;
        file_unit_get_info(&unit, &row.code, &value, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(value, row.expected) << "code " << row.code;
    }
    std::int32_t value = 0, status = 0;
    const std::int32_t bad = 12;
    file_unit_get_info(&unit, &bad, &value, &status);
    EXPECT_EQ(status, FILE_BAD_VALUE);
}

// ---- Path names ------------------------------------------------------------------------------

struct PathCase {
    const char* slash_in;  // the name in forward-slash mode
    const char* back_in;   // the same name in backslash mode
    // Type number given to the normaliser. It selects the default extension, such as txt for 4 and
    // dxf for 112, and a non-zero type also lets an empty name stand for the plain directory, as
    // the row with type 100 shows.
    std::int32_t type;
    std::int32_t flags;
    // Not an argument of the call: run_path_cases() puts it into the layer's flags before the row
    // is run.
    std::uint32_t case_mode;
    const char* other_in;     // for PATH_JOIN
    const char* slash_out;    // expected out (or nullptr for a refusal)
    // An empty text here means that the record is not compared, not that it must be empty.
    const char* slash_other;  // expected other after a split
    // 0 for a plain success, 1 when a permitted wildcard was found, the type number when
    // PATH_FIND_TYPE is asked for, or REFUSED.
    std::int32_t slash_result;
    const char* back_out;
    const char* back_other;
    std::int32_t back_result;
};

constexpr std::int32_t REFUSED = FILE_NAME_REFUSED;

// Directories: plain /work (\work), first prefix /home/u (\home\u), second prefix /tmp (\tmp).
const PathCase path_cases[] = {
    // ".", "..", and a drive letter followed directly by a name
    {"a/./b/../c", "a\\.\\b\\..\\c", 0, PATH_FULL, 0, "", "/work/a/c", "", 0, "\\work\\a\\c", "",
     0},
    {"C:abc", "C:abc", 0, PATH_FULL, 0, "", "/work/C:abc", "", 0, "C:\\abc", "", 0},
    {"C:/abc", "C:\\abc", 0, PATH_FULL, 0, "", "/work/C:/abc", "", 0, "C:\\abc", "", 0},
    {"../x", "..\\x", 0, PATH_FULL, 0, "", "/x", "", 0, "\\x", "", 0},
    {"../../../x", "..\\..\\..\\x", 0, PATH_FULL, 0, "", "/x", "", 0, "\\x", "", 0},
    {"C:/../x", "C:\\..\\x", 0, PATH_FULL, 0, "", "/work/x", "", 0, "C:\\x", "", 0},
    {"a//b/", "a\\\\b\\", 0, PATH_FULL, 0, "", "/work/a/b", "", 0, "\\work\\a\\b", "", 0},
    {"$x", "$x", 0, PATH_FULL, 0, "", "/home/u/x", "", 0, "\\home\\u\\x", "", 0},
    {"!x", "!x", 0, PATH_FULL, 0, "", "/tmp/x", "", 0, "\\tmp\\x", "", 0},
    {"$x", "$x", 0, 0, 0, "", "$x", "", 0, "$x", "", 0},
    {"$x", "$x", 0, PATH_ZERO_END, 0, "", "/home/u/x", "", 0, "\\home\\u\\x", "", 0},
    {"/abs/x", "\\abs\\x", 0, PATH_FULL, 0, "", "/abs/x", "", 0, "\\abs\\x", "", 0},
    {"//srv/share", "\\\\srv\\share", 0, PATH_FULL, 0, "", "//srv/share", "", 0, "\\\\srv\\share",
     "", 0},
    {"x  ", "x  ", 0, 0, 0, "", "x", "", 0, "x", "", 0},
    // empty names
    {"", "", 0, PATH_FULL, 0, "", nullptr, "", REFUSED, nullptr, "", REFUSED},
    {"", "", 0, PATH_FULL | PATH_EMPTY_OK, 0, "", "/work", "", 0, "\\work", "", 0},
    {"", "", 100, PATH_FULL, 0, "", "/work", "", 0, "\\work", "", 0},
    // component lengths
    {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123", 0, 0, 0, "",
     "abcdefghijklmnopqrstuvwxyz0123", "", 0, "abcdefghijklmnopqrstuvwxyz0123", "", 0},
    // a component longer than 30 characters is refused only in backslash mode: forward-slash
    // names once refused it too, so that nothing under a directory of a long name could be made
    {"abcdefghijklmnopqrstuvwxyz01234", "abcdefghijklmnopqrstuvwxyz01234", 0, PATH_FULL, 0, "",
     "/work/abcdefghijklmnopqrstuvwxyz01234", "", 0, nullptr, "", REFUSED},
    // characters and wildcards: checked only in backslash mode
    {"a<b", "a<b", 0, 0, 0, "", "a<b", "", 0, nullptr, "", REFUSED},
    {"x*", "x*", 0, PATH_WILDCARDS, 0, "", "x*", "", 0, "x*", "", 1},
    {"x*", "x*", 0, 0, 0, "", "x*", "", 0, nullptr, "", REFUSED},
    {"x*/y", "x*\\y", 0, PATH_WILDCARDS, 0, "", "x*/y", "", 0, nullptr, "", REFUSED},
    // default extensions (type 4: TXT)
    {"report", "report", 4, PATH_ADD_EXT, 0, "", "report.txt", "", 0, "report.txt", "", 0},
    {"report.TxT", "report.TxT", 4, PATH_ADD_EXT, 0, "", "report.TxT", "", 0, "report.TxT", "", 0},
    {"report.txt", "report.txt", 4, PATH_REMOVE_EXT, 0, "", "report", "", 0, "report", "", 0},
    {"report.dat", "report.dat", 4, PATH_REMOVE_EXT, 0, "", "report.dat", "", 0, "report.dat", "",
     0},
    {"r.x", "r.x", 4, PATH_ADD_EXT, 0, "", "r.x.txt", "", 0, "r.x.txt", "", 0},
    {"abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopqrstuvwxyz0", 4, PATH_ADD_EXT, 0, "", nullptr,
     "", REFUSED, nullptr, "", REFUSED},
    {"abcdefghijklmnopqrstuvw.xyzab", "abcdefghijklmnopqrstuvw.xyzab", 4, PATH_ADD_EXT, 0, "",
     "abcdefghijklmnopqrstuvw.xy.txt", "", 0, "abcdefghijklmnopqrstuvw.xy.txt", "", 0},
    {"x.dxf", "x.dxf", 0, PATH_FIND_TYPE, 0, "", "x.dxf", "", 112, "x.dxf", "", 112},
    {"x", "x", 112, PATH_ADD_EXT | PATH_FIND_TYPE, 0, "", "x.dxf", "", 112, "x.dxf", "", 112},
    // split and join
    {"dir/name", "dir\\name", 0, PATH_SPLIT, 0, "", "dir", "name", 0, "dir", "name", 0},
    {"/d/e/name", "\\d\\e\\name", 0, PATH_SPLIT, 0, "", "/d/e", "name", 0, "\\d\\e", "name", 0},
    {"dir", "dir", 0, PATH_JOIN, 0, "file", "dir/file", "", 0, "dir\\file", "", 0},
    {"dir/", "dir\\", 0, PATH_JOIN, 0, "file", "dir/file", "", 0, "dir\\file", "", 0},
    {"", "", 0, PATH_JOIN | PATH_FULL, 0, "file", "/work/file", "", 0, "\\work\\file", "", 0},
    // case modes; type 612 is type 112 without case conversion
    {"Ab/Cd", "Ab\\Cd", 0, 0, FILE_CASE_UPPER, "", "AB/CD", "", 0, "AB\\CD", "", 0},
    {"Ab/Cd", "Ab\\Cd", 0, 0, FILE_CASE_LOWER, "", "ab/cd", "", 0, "ab\\cd", "", 0},
    {"Ab/Cd", "Ab\\Cd", 0, 0, FILE_CASE_UPPER_LAST, "", "Ab/CD", "", 0, "Ab\\CD", "", 0},
    {"Ab/Cd", "Ab\\Cd", 0, 0, FILE_CASE_LOWER_LAST, "", "Ab/cd", "", 0, "Ab\\cd", "", 0},
    {"Ab", "Ab", 0, PATH_JOIN, FILE_CASE_UPPER_LAST, "Cd", "Ab/Cd", "", 0, "Ab\\Cd", "", 0},
    {"Ab", "Ab", 112, PATH_ADD_EXT, FILE_CASE_UPPER, "", "AB.DXF", "", 0, "AB.DXF", "", 0},
    {"Ab", "Ab", 612, PATH_ADD_EXT, FILE_CASE_UPPER, "", "Ab.DXF", "", 0, "Ab.DXF", "", 0},
    {"Ab", "Ab", 112, PATH_ADD_EXT, 0, "", "Ab.dxf", "", 0, "Ab.dxf", "", 0},
};

// Writes the directories straight into the settings. Entry 0 completes relative names, entry 1
// replaces a leading $ and entry 2 a leading !. The separator mode is not changed here, so the
// caller must pass the value that matches the mode in force.
void set_directories(bool backslash) {
    file_layer_settings& settings = file_layer_settings_get();
    settings.directories[0] = name(backslash ? "\\work" : "/work");
    settings.directories[1] = name(backslash ? "\\home\\u" : "/home/u");
    settings.directories[2] = name(backslash ? "\\tmp" : "/tmp");
}

// Runs the one table in either mode, taking the input and the expected columns of that mode, so
// each row states how the two modes agree or differ.
void run_path_cases(bool backslash) {
    layer_start();
    // Must follow layer_start(), which selects forward slashes itself and would undo a backslash
    // mode set earlier.
    path_separator_mode_set(backslash ? 1 : 2);
    set_directories(backslash);
    for (const PathCase& row : path_cases) {
        const char* in_text = backslash ? row.back_in : row.slash_in;
        // Replaces only the case bits and keeps the other layer flags. Doing it for every row,
        // including those with case mode 0, stops one row's conversion from carrying over into the
        // next.
        file_layer_settings_get().flags = static_cast<std::uint16_t>(
            (file_layer_settings_get().flags & ~FILE_CASE_MASK) | row.case_mode);
        const counted_string in = name(in_text);
        counted_string out = name("untouched");
        // This record works in both directions: a join reads the second part from it, as "dir"
        // with "file" gives "dir/file", and a split writes the last component into it.
        counted_string other = name(row.other_in);
        const std::int32_t result = path_normalise(&in, &row.type, &row.flags, &out, &other);
        const char* expected_out = backslash ? row.back_out : row.slash_out;
        const char* expected_other = backslash ? row.back_other : row.slash_other;
        const std::int32_t expected_result = backslash ? row.back_result : row.slash_result;
        // Placed before the checks because a trace is added only to failures reported after it in
        // the same scope. It names the mode and the input, which a shared loop would otherwise
        // hide.
        SCOPED_TRACE(std::string(backslash ? "backslash: " : "slash: ") + in_text);
        EXPECT_EQ(result, expected_result);
        // A null expectation marks a refused name, for which only the result is compared and the
        // output is left open.
        if (expected_out) {
            EXPECT_EQ(text(out), expected_out);
        }
        if (expected_out && *expected_other) {
            EXPECT_EQ(text(other), expected_other);
        }
    }
}

TEST(PathNormalise, CasesInForwardSlashMode) {
    run_path_cases(false);
}
TEST(PathNormalise, CasesInBackslashMode) {
    run_path_cases(true);
}

// Callers may normalise a name in place, so the routine must not lose input it still needs while
// it writes output. With /work in front, "a/.." cancels out and "/work/b" remains. The second name
// may be null when neither a split nor a join is asked for.
TEST(PathNormalise, InAndOutMayBeTheSameRecord) {
    layer_start();
    set_directories(false);
    counted_string both = name("a/../b");
    const std::int32_t type = 0, flags = PATH_FULL;
    EXPECT_EQ(path_normalise(&both, &type, &flags, &both, nullptr), 0);
    EXPECT_EQ(text(both), "/work/b");
}

TEST(PathNormalise, ZeroEndFollowsTheText) {
    layer_start();
    counted_string out{};
    // Without this fill the zeroed record would end the text by itself. With it, the zero after
    // "abc" can only have been written by the routine, and a missing one would let the comparison
    // run on into the z's.
    std::memset(out.text, 'z', sizeof out.text);
    const counted_string in = name("abc");
    const std::int32_t type = 0, flags = PATH_ZERO_END;
    EXPECT_EQ(path_normalise(&in, &type, &flags, &out, nullptr), 0);
    EXPECT_STREQ(out.text, "abc");
}

// Counts over the whole run of the program and is never set back, so the expected total of one
// call holds only while a single test installs the replacement.
std::int32_t replacement_calls = 0;
// Has the full signature of a normaliser and ignores its input. The result 7 and the fixed text
// match nothing the built-in routine gives for "abc", so it is plain which of the two answered.
std::int32_t replacement(const counted_string*, const std::int32_t*, const std::int32_t*,
                         counted_string* out, counted_string*) {
    ++replacement_calls;
    *out = name("replaced");
    return 7;
}

TEST(PathNormalise, ReplacementRoutineDoesAllTheWorkUntilRemoved) {
    layer_start();
    const counted_string in = name("abc");
    counted_string out{};
    const std::int32_t type = 0, flags = 0;
    // The setter returns the routine that is now in force, not the one it displaced.
    EXPECT_EQ(path_normaliser_set(replacement), replacement);
    EXPECT_EQ(path_normalise(&in, &type, &flags, &out, nullptr), 7);
    EXPECT_EQ(text(out), "replaced");
    // A null pointer brings the built-in routine back. The replacement is process-wide, so leaving
    // it installed would affect later tests too.
    path_normaliser_set(nullptr);
    EXPECT_EQ(path_normalise(&in, &type, &flags, &out, nullptr), 0);
    EXPECT_EQ(text(out), "abc");
    EXPECT_EQ(replacement_calls, 1);
}

TEST(PathNormalise, ForwardSlashVariableChoosesTheMode) {
    struct Row {
        const char* value;  // nullptr: unset
        char separator;
    };
    // Unset, "1" and "yes" give forward slashes, while "0", "no" and "backslash" give backslashes.
    for (const Row& row : {Row{nullptr, '/'}, Row{"1", '/'}, Row{"yes", '/'}, Row{"0", '\\'},
                           Row{"no", '\\'}, Row{"backslash", '\\'}}) {
        if (row.value)
            setenv("MDDXF_FILE_SLASH", row.value, 1);
        else
            unsetenv("MDDXF_FILE_SLASH");
        // Mode 0 takes the choice from the environment variable, whereas 1 and 2 fix backslash and
        // forward slash. It must be called after the variable has been changed for the row.
        path_separator_mode_set(0);
        EXPECT_EQ(path_separator(), row.separator) << (row.value ? row.value : "unset");
    }
    // Removes the variable for later tests. The last row leaves backslash mode on, which
    // layer_start() replaces when the next test calls it.
    unsetenv("MDDXF_FILE_SLASH");
}

// ---- File types, settings, texts ---------------------------------------------------------------

TEST(FileTypes, TypeFromLabelTakesLabelsThenFourDigits) {
    struct Row {
        const char* label;
        std::int32_t type;
    };
    // Digits count only when all four places hold them, so "012A" and "01 2" give 0, as does
    // "0200", which is above the highest type, 128. Letters match in either case, and a shorter
    // label is padded with blanks to four characters.
    for (const Row& row :
         {Row{"0012", 12}, Row{"0200", 0}, Row{"0128", 128}, Row{"012A", 0}, Row{"01 2", 0},
          Row{"text", 4}, Row{"DXF ", 112}, Row{"LNAM", 84}, Row{"QQQQ", 0}}) {
        std::int32_t type = -1;
        file_type_from_label(row.label, &type);
        EXPECT_EQ(type, row.type) << row.label;
    }
}

TEST(FileTypes, LabelsAndKinds) {
    struct Row {
        std::int32_t type;
        const char* label;
        std::int32_t kind;
    };
    for (const Row& row : {Row{0, "NONE", 1}, Row{-1, "????", 0}, Row{129, "????", 0},
                           Row{112, "TEXT", 2}, Row{84, "LNAM", 1}, Row{50, "TYPE", 1}}) {
        // The fifth, zeroed character ends the four-character label for the string comparison.
        char label[5] = {};
        file_type_label(&row.type, label);
        EXPECT_STREQ(label, row.label) << row.type;
        std::int32_t kind = -1;
        file_type_kind(&row.type, &kind);
        EXPECT_EQ(kind, row.kind) << row.type;
    }
}

TEST(FileLayerSettings, GetAndSetByCode) {
    layer_start();
    struct Row {
        std::int32_t code;
        std::int32_t value;
        std::int32_t status;
    };
    // The rows depend on their order. The refused 65 follows the accepted 64, and the refused -5
    // follows 0640, so reading the settings back also shows that a refusal keeps the earlier
    // value.
    for (const Row& row : {Row{23, 64, 0}, Row{23, 65, FILE_BAD_VALUE}, Row{13, 9, 0},
                           Row{19, 1, 0}, Row{20, 5, 0}, Row{22, 5, 0}, Row{99, 1, FILE_BAD_VALUE},
                           Row{18, 0640, 0}, Row{18, -5, FILE_BAD_VALUE}}) {
        std::int32_t status = 1;
        file_layer_set_setting(&row.code, &row.value, &status);
        EXPECT_EQ(status, row.status) << "set " << row.code;
    }
    struct Get {
        std::int32_t code;
        std::int32_t value;
    };
    // Code 1023 reads back the 64 that was stored under code 23.
    for (const Get& row : {Get{10, 2}, Get{13, 9}, Get{1023, 64}, Get{18, 0640}, Get{2021, 0x74}}) {
        std::int32_t value = -1, status = 1;
        file_layer_get_setting(&row.code, &value, &status);
        EXPECT_EQ(status, 0) << "get " << row.code;
        EXPECT_EQ(value, row.value) << "get " << row.code;
    }
    // Setting 19 is kept as a bit in the layer's flags, so it is checked there and not through a
    // get call.
    EXPECT_TRUE(file_layer_settings_get().flags & FILE_LAYER_SETTING19);
}

TEST(FileLayerSettings, Setting15IsACountedName) {
    layer_start();
    const counted_string value = name("setting fifteen");
    const std::int32_t code = 15;
    std::int32_t status = -1;
    // For code 15 the value pointer leads to a counted string instead of an integer, in the set
    // call as in the get call.
    file_layer_set_setting(&code, &value, &status);
    EXPECT_EQ(status, 0);
    counted_string back{};
    file_layer_get_setting(&code, &back, &status);
    EXPECT_EQ(text(back), "setting fifteen");
    // One character over the limit of 132, the same limit that file names have.
    const counted_string too_long = name(std::string(133, 'x'));
    file_layer_set_setting(&code, &too_long, &status);
    EXPECT_EQ(status, FILE_NAME_TOO_LONG);
}

TEST(FileStatusText, TextsComeFromTheFacilityOrTheSystem) {
    layer_start();
    struct Row {
        std::int32_t status;
        const char* text;
    };
    // Zero and positive values are not failures, since an open returns its unit number this way,
    // and they give an empty text. A status without a text of its own gives a message containing
    // its number, as -999 does with 1020999.
    for (const Row& row : {Row{0, ""}, Row{5, ""}, Row{-22, "all 20 file units are in use"},
                           Row{-172, "file name longer than the system takes"},
                           Row{-999, "file layer status 1020999"}}) {
        // The old content shows that an empty text is really written and the record is not just
        // left alone.
        counted_string result = name("untouched");
        file_status_text(&row.status, &result);
        EXPECT_EQ(text(result), row.text) << row.status;
    }
}

TEST(FileStatusText, SystemErrorTextIsGivenOnceForTheRecordedStatus) {
    layer_start();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    const std::int32_t failed = open_stream(dir.file("sub"), 1);  // a directory cannot be a unit
    ASSERT_EQ(failed, FILE_OS_ERROR);
    std::int32_t error = 0;
    // Must come before the text is fetched. Reading the error number leaves the recorded error in
    // place, while file_status_text() uses it up, so its second call finds nothing.
    file_status_os_error(&failed, &error);
    EXPECT_EQ(error, EISDIR);
    counted_string result{};
    file_status_text(&failed, &result);
    EXPECT_EQ(text(result), std::strerror(EISDIR));
    file_status_text(&failed, &result);
    EXPECT_EQ(text(result), "no system error");
}

TEST(FileLayerStart, OptionVariableSetsFaultIdCaseAndPrefixes) {
    // Has to be set before the layer starts, because the start reads it. Blanks and commas both
    // separate options, "14x00" gives 1400, the letter in "v12" is skipped, and an unknown option
    // does not make the start fail.
    setenv("MDDXF_FILE_OPTIONS", "fail=14x00 upperlast, prefix=#% value=v12 verbose unknown=3", 1);
    layer_start();
    const file_layer_settings& settings = file_layer_settings_get();
    EXPECT_EQ(settings.failing_id, 1400);
    EXPECT_EQ(settings.failing_count, -1);
    EXPECT_EQ(settings.flags & FILE_CASE_MASK, FILE_CASE_UPPER_LAST);
    EXPECT_EQ(settings.prefix[0], '#');
    EXPECT_EQ(settings.prefix[1], '%');
    EXPECT_EQ(settings.option_value, 12);
    EXPECT_TRUE(settings.flags & FILE_LAYER_OPTION1);
    // Without this, every later start in the same process would take up these options again.
    unsetenv("MDDXF_FILE_OPTIONS");
}

// Neither unit is closed by the test, so shutdown alone decides what becomes of them. Both units
// are released, but only the file of the kept unit stays on disk.
TEST(FileLayerStart, ShutdownReleasesKeptAndUnkeptUnits) {
    layer_start();
    TempDir dir;
    const std::int32_t kept = open_stream(dir.file("kept"), 3);
    const std::int32_t other = open_stream(dir.file("other"), 3);
    std::int32_t status = -1;
    file_unit_keep(&kept, &status);
    ASSERT_EQ(status, 0);
    file_layer_shutdown(&status);
    EXPECT_EQ(status, 0);
    // A null record means that the number no longer belongs to an open unit.
    EXPECT_EQ(file_unit_record(kept, 0x3e), nullptr);
    EXPECT_EQ(file_unit_record(other, 0x3e), nullptr);
    EXPECT_TRUE(exists(dir.file("kept")));
    EXPECT_FALSE(exists(dir.file("other")));  // made by its unit and never closed: discarded
    // The settings can still be read after the shutdown, and the cleared ready flag is how the
    // layer shows that it is down.
    EXPECT_FALSE(file_layer_settings_get().flags & FILE_LAYER_READY);
}

TEST(FileAccessTest, AnswersByTheSystemsVerdict) {
    layer_start();
    TempDir dir;
    write_file(dir.file("readable"), "x");
    struct Row {
        std::string file;
        std::int32_t mode;
        std::int32_t status;
    };
    // Mode 4 asks for read permission and mode 0 only whether the file exists. A missing file has
    // a status of its own, apart from the 1 that stands for a denied permission.
    for (const Row& row : {Row{dir.file("readable"), 4, 0}, Row{dir.file("readable"), 0, 0},
                           Row{dir.file("missing"), 4, FILE_NOT_FOUND}}) {
        const counted_string file = name(row.file);
        const std::int32_t type = 0;
        std::int32_t status = 99;
        file_access_test(&file, &type, &row.mode, &status);
        EXPECT_EQ(status, row.status) << row.file;
    }
    if (geteuid() != 0) {  // the superuser may write everything
        write_file(dir.file("locked"), "x");
        // The permissions are reduced only after the file has been written, since write_file()
        // needs write access itself.
        chmod(dir.file("locked").c_str(), 0400);
        const counted_string file = name(dir.file("locked"));
        const std::int32_t type = 0, write_bit = 2;
        std::int32_t status = 99;
        file_access_test(&file, &type, &write_bit, &status);
        EXPECT_EQ(status, 1);
    }
}

}  // namespace
