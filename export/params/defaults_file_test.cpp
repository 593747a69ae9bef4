// The defaults file and the parameter files: the generated file loads, malformed files are
// refused whole, and settings go through write and read unchanged.
#include "export/params/defaults_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "export/neutral/message_format.h"
#include "export/params/param_names.h"
#include "export/params/param_tree_testing.h"

namespace {

// Builds defaults files in memory or takes the generated one, reads them, and checks the resulting
// tree, catalogue and settings through the public calls. The tests share process-wide state: the
// root table and the catalogue, which a successful read replaces and a refused one leaves alone,
// and the observer that collects reported lines in fixture::routed(). A test that inspects reports
// therefore clears that list, installs route_keep, and removes the observer at its end. Settings
// lists belong to the test that filled them and are freed there, except where a failed read has
// already done so.
std::int32_t read_bytes(const fixture::Bytes& bytes) {
    return defaults_file_read_bytes(bytes.data.data(), bytes.data.size(), "fixture");
}

// Checks the real data against the tables compiled into the program, so a message or operation
// name that exists on one side alone shows up here.
TEST(DefaultsFile, GeneratedFileLoadsTreeAndCatalogue) {
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    ASSERT_NE(param_root_table(), nullptr);
    EXPECT_EQ(param_root_table()->locked, 1);
    // The signature table ends at a row numbered 0. Each listed message must have lines in the
    // catalogue just read, or code that reports it would find no text.
    for (const message_signature* row = message_signatures(); row->number != 0; ++row)
        EXPECT_NE(message_lines_find(row->number), nullptr) << "message " << row->number;
    char** kinds = message_lines_find(104);
    EXPECT_EQ(text_list_count(kinds), 22);
    // The names are joined into one string so that a failure prints every unresolved name at once,
    // not just a count. The loop condition accepts a null list as well as one that holds nothing
    // but its ending null.
    std::string unresolved;
    for (char* const* name = defaults_unresolved_operations(); name && *name; ++name)
        unresolved += std::string(" ") + *name;
    EXPECT_EQ(unresolved, "") << "every operation the data names is in an operation table";
}

// The end code alone makes a valid file. It succeeds and leaves both tree and catalogue null, even
// if an earlier read had set them, because a successful read replaces both whatever the file
// defines.
TEST(DefaultsFile, EndCodeFirstDefinesNothing) {
    fixture::Bytes bytes;
    bytes.word(-1);
    EXPECT_EQ(read_bytes(bytes), 0);
    EXPECT_EQ(param_root_table(), nullptr);
    EXPECT_EQ(message_catalogue_get(), nullptr);
}

TEST(DefaultsFile, IgnoredSectionsAndInitialValues) {
    fixture::Bytes bytes;
    bytes.word(2).word(7).word(8);  // two words, ignored
    // The reader knows no length for an unknown section, so it skips the code word alone. The 0
    // written next must then be taken as the root section, or the three items below would never be
    // read.
    bytes.word(9);                  // an unknown code: the next word is the next code
    bytes.word(0).table(3);
    // The fields are minimum 5, maximum 10 and a text of length 0. The value comes out as 0, so
    // the range is not applied to a missing initial text.
    bytes.item(PARAM_KIND_INT, "starts_at_zero").word(5).word(10).text(nullptr);
    bytes.item(PARAM_KIND_REAL, "r").real(0).real(10).real(0).text("2.5");
    // The fields are maximum chosen 0, choice count 3, then a flag and a text for each choice: a
    // and c are flagged, b is not. Both flagged choices are taken although the maximum is 0.
    bytes.item(PARAM_KIND_MULTI, "m")
        .word(0)
        .word(3)
        .word(1)
        .text("a")
        .word(0)
        .text("b")
        .word(1)
        .text("c");
    bytes.word(-1);
    ASSERT_EQ(read_bytes(bytes), 0);
    std::int32_t value = -1;
    EXPECT_EQ(param_get_int("starts_at_zero", &value), 0);
    EXPECT_EQ(value, 0) << "an initial text of length 0 gives 0 even below the minimum";
    double real = 0;
    EXPECT_EQ(param_get_real("r", &real), 0);
    EXPECT_EQ(real, 2.5);
    char* chosen = param_get_string(param_root_table(), "m");
    EXPECT_STREQ(chosen, "") << "a several-of item is not a text";
    // param_get_string hands over an allocated text even when the item is of another kind, so the
    // empty result is freed too.
    std::free(chosen);
    char** list = param_get_list(param_root_table(), "m");
    // This must be an assertion that stops the test, since the next lines index the list. Only
    // flagged choices appear, in file order, so c moves from third choice to second entry.
    ASSERT_EQ(text_list_count(list), 2);
    EXPECT_STREQ(list[0], "a");
    EXPECT_STREQ(list[1], "c");
    text_list_free(&list);
}

// A valid one-item tree whose parts the cases below spoil.
fixture::Bytes one_item(std::int32_t kind, std::int32_t locked = 0) {
    // The two fields after the item, maximum length 0 and initial text v, fit a text item; an
    // invalid kind must be refused before they matter. The end code is left off so that callers
    // can append it or test its absence.
    fixture::Bytes bytes;
    bytes.word(0).table(1, locked).item(kind, "t").word(0).text("v");
    return bytes;
}

// Writes a catalogue section with one entry: the number, display bits 0x4, then the line count and
// lines. Callers add the end code.
fixture::Bytes catalogue_of(std::int32_t number, std::vector<const char*> lines) {
    fixture::Bytes bytes;
    bytes.word(1).word(1).word(number).word(0x4).texts(lines);
    return bytes;
}

// Each case has one flaw in an otherwise plausible file, so a refusal can be put down to the rule
// named in its label. When adding a case, keep the rest well formed, or another check may refuse
// it first and hide the one meant.
TEST(DefaultsFile, MalformedFilesAreRefusedWhole) {
    struct Case {
        const char* what;
        fixture::Bytes bytes;
    };
    std::vector<Case> cases;
    {
        // Regression: an item kind outside 1 to 10 ended the program with status 0 instead of
        // failing the read (found by reading the reader against its file layout).
        fixture::Bytes bytes = one_item(11);
        cases.push_back({"item kind 11", bytes.word(-1)});
        fixture::Bytes zero = one_item(0);
        cases.push_back({"item kind 0", zero.word(-1)});
    }
    cases.push_back({"locked flag 2", one_item(PARAM_KIND_TEXT, 2).word(-1)});
    {
        fixture::Bytes bytes;
        // The first word is the maximum length, the second the length of the initial text. A
        // negative length has to be caught before it is used as a byte count.
        bytes.word(0).table(1).item(PARAM_KIND_TEXT, "t").word(0).word(-5);
        cases.push_back({"negative text length", bytes.word(-1)});
    }
    {
        fixture::Bytes bytes;
        // A length of 400 is far below DEFAULTS_TEXT_MAX, so the limit on one text cannot refuse
        // it. The reader has to compare it with the four bytes that remain.
        bytes.word(0).table(1).item(PARAM_KIND_TEXT, "t").word(0).word(400).word(0x41414141);
        cases.push_back({"text past the end", bytes});
    }
    {
        fixture::Bytes bytes;
        // The stored length counts the terminating zero, so a proper abc has length 4. Here the
        // length is 3 and the last counted byte is c, which would leave the text without an end.
        bytes.word(0).table(1).item(PARAM_KIND_TEXT, "t").word(0).word(3);
        bytes.data.push_back('a');
        bytes.data.push_back('b');
        bytes.data.push_back('c');
        cases.push_back({"text without its zero", bytes.word(-1)});
    }
    {
        fixture::Bytes bytes;
        // One million is above DEFAULTS_COUNT_MAX as well as more than the remaining bytes could
        // hold, so either check may refuse it.
        bytes.word(0).table(1000000);
        cases.push_back({"item count past the end", bytes.word(-1)});
    }
    {
        fixture::Bytes bytes;
        bytes.word(0).table(-1);
        cases.push_back({"negative item count", bytes.word(-1)});
    }
    {
        fixture::Bytes bytes;
        // Unlike the item count above, 70000 is within DEFAULTS_COUNT_MAX of 100000, so this case
        // depends on comparing the count with the bytes left.
        bytes.word(0).table(1).item(PARAM_KIND_CHOICE, "c").word(70000);
        cases.push_back({"choice count past the end", bytes.word(-1)});
    }
    // The tree itself is complete here. Running out of bytes where a section code is due counts as
    // malformed, which is how a file cut off between sections is noticed.
    cases.push_back({"no end code", one_item(PARAM_KIND_TEXT)});
    {
        fixture::Bytes bytes;
        // The ignored section promises two words and has one. Its content is unused, but its
        // length is still checked.
        bytes.word(2).word(1);
        cases.push_back({"ignored pair cut short", bytes});
    }
    // Catalogue lines serve as printf formats, so the reader compares their conversions with the
    // arguments the program passes for that number. A %d where a text is passed would print a
    // pointer as a number.
    cases.push_back(
        {"format takes a number for a text", catalogue_of(32620, {"file %d"}).word(-1)});
    // The %n conversion stores a count through a pointer argument instead of printing, so no
    // catalogue line may contain it.
    cases.push_back({"format writes to memory", catalogue_of(32620, {"%s%n"}).word(-1)});
    cases.push_back({"format wider than three digits", catalogue_of(32620, {"%1000s"}).word(-1)});
    cases.push_back({"format takes more than is passed", catalogue_of(32601, {"%s"}).word(-1)});
    // Number 42 has no row in the signature table, so nothing is known about its arguments and a
    // line with any conversion is refused.
    cases.push_back({"unlisted number with a conversion", catalogue_of(42, {"%d"}).word(-1)});
    cases.push_back({"name list of the wrong length", catalogue_of(208, {"a", "b"}).word(-1)});
    {
        fixture::Bytes bytes;
        // Writes DEFAULTS_DEPTH_MAX + 2, or 66, tables that each hold one sub-table item, and
        // closes the innermost with an empty table. The nesting is complete and correctly ended,
        // so depth is its one flaw.
        bytes.word(0);
        for (int depth = 0; depth < DEFAULTS_DEPTH_MAX + 2; ++depth)
            bytes.table(1).item(PARAM_KIND_SUBTABLE, "s");
        cases.push_back({"tables nested too deep", bytes.table(0).word(-1)});
    }
    for (const Case& c : cases) {
        // A refused read keeps what was in use, so both are cleared before each case. Without
        // this, a tree left by an earlier test would fail the null checks below, which are there
        // to show that no partial result was installed.
        param_root_table_set(nullptr);
        message_catalogue_set(nullptr);
        EXPECT_EQ(read_bytes(c.bytes), 1) << c.what;
        EXPECT_EQ(param_root_table(), nullptr) << c.what;
        EXPECT_EQ(message_catalogue_get(), nullptr) << c.what;
    }
}

// Compares the pointer, not the contents: the same table object must stay installed, because
// callers may still hold pointers into it.
TEST(DefaultsFile, RefusedFileKeepsTheTreeBefore) {
    ASSERT_EQ(read_bytes(one_item(PARAM_KIND_TEXT).word(-1)), 0);
    param_table* before = param_root_table();
    EXPECT_EQ(read_bytes(one_item(12).word(-1)), 1);
    EXPECT_EQ(param_root_table(), before);
}

TEST(DefaultsFile, MissingFileAndNoName) {
    EXPECT_EQ(defaults_file_read(nullptr), 1);
    EXPECT_EQ(defaults_file_read("/nonexistent/mddxf.def"), 1);
}

// ---- Parameter files ----------------------------------------------------------------------------

std::string temp_path(const char* name) {
    // The process id keeps test processes that run at the same time from writing to each other's
    // files.
    return std::string(::testing::TempDir()) + "/h7_" + std::to_string(getpid()) + "_" + name;
}

// Copies the pairs into strings, so the result stays valid after the list is freed. A null list
// gives no pairs, and list order is kept, so comparing two results also compares their order.
std::vector<std::pair<std::string, std::string>> pairs_of(setting_pair_list settings) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (setting_pair** at = settings; at && *at; ++at)
        pairs.emplace_back((*at)->name, (*at)->value);
    return pairs;
}

TEST(ParameterFile, CollectWriteReadGivesTheSamePairs) {
    ui_windows_create();
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    setting_pair_list collected = nullptr;
    settings_from_table(&collected, param_root_table());
    // Two empty lists would also compare equal, so this makes sure the round trip carries a real
    // number of settings.
    ASSERT_GT(pairs_of(collected).size(), 40u);
    const std::string path = temp_path("roundtrip.par");
    // The writer takes the list by value and leaves it with the caller, which is why it can still
    // be compared and freed below.
    param_text_file_write(collected, path.c_str());
    setting_pair_list read = nullptr;
    ASSERT_EQ(param_text_file_read(&read, path.c_str(), 1), 0);
    EXPECT_EQ(pairs_of(read), pairs_of(collected));
    setting_pair_list_free(&collected);
    setting_pair_list_free(&read);
    std::remove(path.c_str());
}

TEST(ParameterFile, LineRules) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // The first equals sign splits the line, so a==b=c gives the value =b=c. The name is the first
    // word before it, and blanks after the sign are dropped while trailing ones stay. A repeated
    // name changes the value in place, so a=1, b=2, a=3 gives a before b. The zero-byte text needs
    // its explicit length of 8, since a string built from a plain literal would stop at the zero.
    const std::vector<Case> cases = {
        {"CRLF lines", "a=1\r\nb = two words \r\n", {{"a", "1"}, {"b", "two words "}}},
        {"reading stops at an empty line", "a=1\n\nb=2\n", {{"a", "1"}}},
        {"a CRLF empty line stops too", "a=1\r\n\r\nb=2\r\n", {{"a", "1"}}},
        {"two equals signs", "a==b=c\n", {{"a", "=b=c"}}},
        {"text between name and equals", "  name junk = v\n", {{"name", "v"}}},
        {"a line without equals is skipped", "nothing here\nx=1", {{"x", "1"}}},
        {"a zero byte ends a line", std::string("a=1\0b=2\n", 8), {{"a", "1"}, {"b", "2"}}},
        {"a later pair replaces the first", "a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
    };
    for (const Case& c : cases) {
        setting_pair_list settings = nullptr;
        param_text_parse(&settings, c.text.data(), c.text.size());
        EXPECT_EQ(pairs_of(settings), c.pairs) << c.what;
        setting_pair_list_free(&settings);
    }
}

// A parameter file saved by an editor with CRLF line ends reads as the same settings, and
// writes back with LF line ends only.
TEST(ParameterFile, ACrlfFileGivesValuesWithoutTheCarriageReturn) {
    const std::string path = temp_path("crlf.par");
    {
        // Binary mode writes the carriage returns exactly as given, on platforms that translate
        // line ends too.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("log_file=run.log\r\nprint_prefix=two words\r\nempty=\r\n", file);
        std::fclose(file);
    }
    setting_pair_list read = nullptr;
    ASSERT_EQ(param_text_file_read(&read, path.c_str(), 1), 0);
    // A name with nothing after its equals sign is still a setting, with an empty value. It must
    // survive the write and second read as well.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"log_file", "run.log"}, {"print_prefix", "two words"}, {"empty", ""}};
    EXPECT_EQ(pairs_of(read), expected);
    param_text_file_write(read, path.c_str());
    setting_pair_list again = nullptr;
    ASSERT_EQ(param_text_file_read(&again, path.c_str(), 1), 0);
    EXPECT_EQ(pairs_of(again), expected);
    // The reader drops carriage returns, so reading the settings again could not reveal any that
    // were written. The raw bytes are examined instead.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string written;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) written += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(written.find('\r'), std::string::npos) << written;
    setting_pair_list_free(&read);
    setting_pair_list_free(&again);
    std::remove(path.c_str());
}

TEST(ParameterFile, MissingFileClearsTheListAndReports) {
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    setting_pair_list settings = nullptr;
    setting_pair* pair = nullptr;
    ASSERT_EQ(setting_pair_make(&pair, "a", "1"), 0);
    // The list takes over the pair. The failed read below then frees list and pair together, so
    // the test frees neither.
    setting_pair_insert(&settings, pair);
    EXPECT_EQ(param_text_file_read(&settings, "/nonexistent/x.par", 1), 1);
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(fixture::routed().size(), 1u);
    // A directory opens as a file that reads as empty: it is said to be a directory (32628).
    EXPECT_EQ(param_text_file_read(&settings, ::testing::TempDir().c_str(), 1), 1);
    // The routed lines were not cleared after the first failure, so the directory's message is the
    // second entry. The assertion stops the test before index 1 is used on a shorter list.
    ASSERT_EQ(fixture::routed().size(), 2u);
    EXPECT_NE(fixture::routed()[1].line.find("32628"), std::string::npos)
        << fixture::routed()[1].line;
    // A null file name counts as success with nothing to read, unlike a name that cannot be
    // opened. A null setting name, in contrast, is refused.
    EXPECT_EQ(param_text_file_read(&settings, nullptr, 1), 0) << "no name reads nothing";
    EXPECT_EQ(setting_pair_make(&pair, nullptr, "1"), 1);
    output_route_observer_set(nullptr);
}

TEST(ParameterFile, ApplyParsesReportsAndSkips) {
    ui_windows_create();
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    setting_pair_list settings = nullptr;
    // Choices may be shortened to an unambiguous beginning: command selects command file and f
    // selects facets, both at index 1. The last three lines are settings that cannot be taken,
    // placed after the good ones.
    const std::string text = std::string("title_length=12\nrun_mode=command\nsolid_output=f\n") +
                             "spline_density=lots\ninput_select=gone.mdl\nno_such=1\n";
    param_text_parse(&settings, text.data(), text.size());
    // The result is 0 although some settings were not taken; those are told through messages
    // alone. A result of 1 is seen at the end of this test, where there is no list to apply.
    EXPECT_EQ(settings_apply(&settings, param_root_table()), 0);
    std::int32_t value = 0;
    EXPECT_EQ(param_get_int(PARAM_TITLE_LENGTH, &value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(param_get_choice_index(PARAM_RUN_MODE, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(param_get_choice_index(PARAM_SOLID_OUTPUT, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(param_get_int(PARAM_SPLINE_DENSITY, &value), 0);
    EXPECT_EQ(value, 8) << "a setting that does not parse keeps the old value";
    // Two lines for the spline density (32622, 32623); the input selection fails silently.
    std::string said;
    for (const fixture::Routed& line : fixture::routed()) said += line.line;
    EXPECT_NE(said.find("A setting was not taken"), std::string::npos);
    EXPECT_NE(said.find("spline_density=lots"), std::string::npos);
    EXPECT_EQ(said.find("input_select"), std::string::npos);
    output_route_observer_set(nullptr);
    setting_pair_list_free(&settings);
    setting_pair_list none = nullptr;
    EXPECT_EQ(settings_apply(&none, param_root_table()), 1);
}

TEST(ParameterFile, SettingsNotTakenSayWhyInWords) {
    // A setting that was not taken said only "reason 1" or "reason 2", and one whose name no
    // item has was passed over in silence.
    ui_windows_create();
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    output_route_observer_set(fixture::route_keep);
    struct Case {
        const char* setting;
        const char* said;  // null: nothing is said
    };
    // Expected texts name the setting, its value and the reason. For run_mode, co begins both
    // convert and command file, so it is refused as ambiguous instead of taking the first match.
    const Case cases[] = {
        {"spline_density=lots", "spline_density=lots: not a whole number"},
        {"spline_density=5000", "spline_density=5000: outside its range, 1 to 1000"},
        {"tolerance=abc", "tolerance=abc: not a number"},
        {"tolerance=2000", "tolerance=2000: outside its range, 0 to 1000"},
        {"solid_output=lots",
         "solid_output=lots: not one of the choices: none, facets, surfaces, edges"},
        {"run_mode=co",
         "run_mode=co: more than one of the choices begins so: convert, command file"},
        {"no_such=1", "no_such=1: no setting has this name"},
        {"input_select=gone.mdl", nullptr},
        {"title_length=12", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message from the case before cannot satisfy this one or
        // spoil a case that expects silence.
        fixture::routed().clear();
        setting_pair_list settings = nullptr;
        const std::string text = std::string(c.setting) + "\n";
        param_text_parse(&settings, text.data(), text.size());
        EXPECT_EQ(settings_apply(&settings, param_root_table()), 0) << c.setting;
        std::string said;
        for (const fixture::Routed& line : fixture::routed()) said += line.line;
        if (c.said == nullptr)
            EXPECT_EQ(said, "") << c.setting;
        else
            EXPECT_NE(said.find(c.said), std::string::npos) << c.setting << "\n" << said;
        setting_pair_list_free(&settings);
    }
    // A selection of more than its item allows.
    char* choices[] = {const_cast<char*>("a"), const_cast<char*>("b"), nullptr};
    // An item built by hand with two choices and a maximum of 1, so the parser can be called
    // directly without a tree. The casts are there because the fields are not const; the literals
    // must not be written to.
    param_multi_value multi{nullptr, choices, 1};
    param_item item{nullptr, nullptr, PARAM_KIND_MULTI, const_cast<char*>("m"), &multi, nullptr};
    std::int32_t position = 0;
    // Joins both choices with the list separator. Each is valid by itself, so the count of 2
    // against the maximum of 1 is what gets refused.
    const std::string both = std::string("a") + PARAM_LIST_SEPARATOR + "b";
    EXPECT_EQ(param_value_parse(both.c_str(), &item, &position), PARAM_PARSE_TOO_MANY);
    // The parse may leave an allocated selection in the item even when it refuses the value. No
    // tree owns this item, so the test releases it.
    std::free(multi.chosen);
    char* reason = param_parse_reason(&item, PARAM_PARSE_TOO_MANY);
    EXPECT_STREQ(reason, "more than 1 chosen");
    std::free(reason);
    output_route_observer_set(nullptr);
}

// The apply finds the tree's items by name through an index kept from one apply to the next.
// Each round changes the tree the way the program and the tests do (an item added after an
// apply, a tree released and another made in its place) and applies again: every item takes the
// setting of its name, two items of one name both take it, and only a name no item has is said.
TEST(ParameterFile, ApplyFollowsTheTreeAsItChanges) {
    ui_windows_create();
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    // Kept because each TestTree below takes the place of the root table; it is put back at the
    // end.
    param_table* const generated = param_root_table();
    output_route_observer_set(fixture::route_keep);
    // The settings applied, and what each round then finds in the tree.
    const auto apply = [](const char* text) {
        fixture::routed().clear();
        setting_pair_list settings = nullptr;
        param_text_parse(&settings, text, std::strlen(text));
        EXPECT_EQ(settings_apply(&settings, param_root_table()), 0) << text;
        std::string said;
        for (const fixture::Routed& line : fixture::routed()) said += line.line;
        setting_pair_list_free(&settings);
        return said;
    };
    constexpr const char* NOT_TAKEN = "no setting has this name";
    // From the second round on, the new tree may occupy memory the released one had. An index
    // recognised by address alone could then pass for current, which a single round would not
    // show.
    for (int round = 0; round < 3; ++round) {
        TestTree tree;
        param_int_value* first = tree.integer("first", 0);
        param_int_value* twice_a = tree.integer("twice", 0);
        param_int_value* twice_b = tree.integer("twice", 0);
        // No item is named later yet, so that setting must be reported. This apply also builds the
        // index that the next one must not trust blindly.
        std::string said = apply("first=4\nlater=5\ntwice=6\n");
        EXPECT_EQ(first->value, 4) << round;
        EXPECT_EQ(twice_a->value, 6) << round;
        EXPECT_EQ(twice_b->value, 6) << round;
        EXPECT_NE(said.find("later=5: " + std::string(NOT_TAKEN)), std::string::npos) << said;
        EXPECT_EQ(said.find("first"), std::string::npos) << said;

        // The same settings again once the tree has an item of the missing name, added after
        // the apply that indexed the tree; then once more, with the tree indexed again.
        param_int_value* later = tree.integer("later", 0);
        // The order differs from the order of the items, so matching cannot rely on position. An
        // empty report shows that later is now found.
        said = apply("twice=7\nlater=5\nfirst=8\n");
        EXPECT_EQ(said, "") << round;
        EXPECT_EQ(later->value, 5) << round;
        EXPECT_EQ(first->value, 8) << round;
        EXPECT_EQ(twice_b->value, 7) << round;
        said = apply("later=9\nfirst=1\n");
        EXPECT_EQ(said, "") << round;
        EXPECT_EQ(later->value, 9) << round;
        EXPECT_EQ(first->value, 1) << round;
        EXPECT_EQ(twice_a->value, 7) << round << ": an item without a setting keeps its value";
    }
    // A tree made where the released one was takes only its own names.
    {
        // The name first belonged to the trees just released. A stale index would still find it
        // and write into a freed item, so it has to be reported as unknown here.
        TestTree tree;
        param_int_value* other = tree.integer("other", 0);
        const std::string said = apply("first=3\nother=2\n");
        EXPECT_EQ(other->value, 2);
        EXPECT_NE(said.find("first=3: " + std::string(NOT_TAKEN)), std::string::npos) << said;
    }
    param_root_table_set(generated);
    output_route_observer_set(nullptr);
}

TEST(ParameterFile, UnwritableFileIsReported) {
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    setting_pair_list settings = nullptr;
    setting_pair* pair = nullptr;
    EXPECT_EQ(setting_pair_make(&pair, "a", "1"), 0);
    setting_pair_insert(&settings, pair);
    // The writer returns nothing, so the routed messages are the evidence of failure. The first
    // call fails on its path, the second on its null list, before the path matters.
    param_text_file_write(settings, "/nonexistent/dir/x.par");
    param_text_file_write(nullptr, "/tmp/never.par");
    EXPECT_EQ(fixture::routed().size(), 2u);  // 32625, then 32624
    output_route_observer_set(nullptr);
    // A failed write does not free the list, unlike a failed read, so the caller still has to.
    setting_pair_list_free(&settings);
}

}  // namespace
