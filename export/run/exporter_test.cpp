// The exporter's control layer: the command-line grammar with its messages, the choice between
// the command-file run and the direct conversion, the menu actions and the operation names.
#include "export/run/exporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/params/console.h"
#include "export/params/defaults_file.h"
#include "export/run/dispatch.h"
#include "export/run/inputs.h"
#include "export/params/param_names.h"
#include "export/params/param_tree_testing.h"
#include "testsupport/files.h"

namespace {

// Holds the outcome of one parse in strings of its own, so a test can compare it after the
// parser's buffers are freed. A text the parser left null is kept as "-", which tells it apart
// from an empty one: the case {""} expects the positional "" and not "-".
struct Parsed {
    std::int32_t result, interactive, run_mode;
    std::string parameter_text, positional, errors;
};

// Parses the arguments with the standard input read from `input` (a descriptor), /dev/null
// unless said.
Parsed parse(std::vector<std::string> arguments, int input = -1) {
    // dup2 replaces descriptor 0 for the whole test process, so the real standard input is
    // duplicated first; without this copy it could not be put back for the tests that follow.
    const int kept_input = dup(STDIN_FILENO);
    const int null_input = input < 0 ? open("/dev/null", O_RDONLY) : -1;
    dup2(input < 0 ? null_input : input, STDIN_FILENO);
    exporter_init();
    // The program name takes the place of argv[0] and is counted in the size handed over, so one
    // argument gives a count of 2.
    arguments.insert(arguments.begin(), "mddxf");
    std::vector<char*> argv;
    // These pointers go into the strings' own buffers. The insertion above therefore comes first:
    // a later change to the vector could move the strings and leave argv pointing at freed memory.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The closing null is not part of the count, as in the argv that main receives.
    argv.push_back(nullptr);
    Parsed p{};
    char* parameter_text = nullptr;
    char* positional = nullptr;
    // The capture spans just the parser call, so the kept text holds its messages and nothing from
    // the setup.
    testing::internal::CaptureStderr();
    p.result =
        exporter_parse_args("mddxf", static_cast<std::int32_t>(arguments.size()), argv.data(),
                            &p.interactive, &p.run_mode, &parameter_text, &positional);
    p.errors = testing::internal::GetCapturedStderr();
    dup2(kept_input, STDIN_FILENO);
    close(kept_input);
    if (null_input >= 0) close(null_input);
    // The texts are copied before the two buffers are released below; the parser hands them over
    // to its caller, and free accepts the null of a text that was not given.
    p.parameter_text = parameter_text ? parameter_text : "-";
    p.positional = positional ? positional : "-";
    std::free(parameter_text);
    std::free(positional);
    return p;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
std::int32_t lines(const std::string& text) {
    std::int32_t count = 0;
    for (const char c : text) count += c == '\n';
    return count;
}

// Each row is one command line with the outputs it must leave, including those of a refused one.
// In {"P=1", "D=", "Z=2", "in"} three arguments are refused, yet "in" still arrives as the
// positional, so parsing goes on after a rejection and the result is 1.
TEST(ExporterArgs, GrammarByCase) {
    struct Case {
        std::vector<std::string> arguments;
        std::int32_t result, interactive, run_mode;
        const char* parameter_text;
        const char* positional;
        std::int32_t rejections;
    };
    // Input arguments name files that exist: the run's own directory holds them.
    for (const char* name : {"part.mdl", "a.mdl", "x", "in"}) testsupport::write_file(name, "");
    // Repeats differ by option: a second D= is refused and the first file stays, while a second M=
    // replaces the first, so batch then convert ends in mode 2. A bad M= word or a missing input
    // file still turns interactive off, whereas P=x, D= and -h on their own leave it at 1.
    const Case cases[] = {
        {{"P=x"}, 1, 1, 0, "-", "-", 1},
        {{"U=x"}, 1, 1, 0, "-", "-", 1},
        {{"Q=x"}, 1, 1, 0, "-", "-", 1},
        {{"d=run.par"}, 0, 0, 0, "run.par", "-", 0},
        {{"D="}, 1, 1, 0, "-", "-", 1},
        {{"D=a.par", "D=b.par"}, 1, 0, 0, "a.par", "-", 1},
        {{"M=batch"}, 0, 0, 1, "-", "-", 0},
        {{"m=spawn"}, 0, 0, 1, "-", "-", 0},
        {{"M=direct"}, 0, 0, 2, "-", "-", 0},
        {{"M=process"}, 0, 0, 2, "-", "-", 0},
        {{"M=batch", "M=convert"}, 0, 0, 2, "-", "-", 0},
        {{"M=Batch"}, 1, 0, 0, "-", "-", 1},
        {{"M=batc"}, 1, 0, 0, "-", "-", 1},
        {{"M=batches"}, 1, 0, 0, "-", "-", 1},
        {{"M=batch", "M=DIRECT"}, 1, 0, 1, "-", "-", 1},
        {{"part.mdl"}, 0, 0, 0, "-", "part.mdl", 0},
        {{"a.mdl", "b.mdl", "c.mdl", "d.mdl"}, 1, 0, 0, "-", "a.mdl", 1},
        {{"x"}, 0, 0, 0, "-", "x", 0},
        {{"P=1", "D=", "Z=2", "in"}, 1, 0, 0, "-", "in", 3},
        // An argument that begins with "-" is no input pattern, and an input must exist (the
        // usage and a failure, where both once ran with nothing to choose from). The program
        // answers "-h" and "--help" before the command line is parsed (exporter_help).
        {{"--help"}, 1, 1, 0, "-", "-", 1},
        {{"-h"}, 1, 1, 0, "-", "-", 1},
        {{"M=direct", "-"}, 1, 0, 2, "-", "-", 1},
        {{"missing.mdl"}, 1, 0, 0, "-", "missing.mdl", 1},
        {{"nowhere/*.mdl"}, 1, 0, 0, "-", "nowhere/*.mdl", 1},
        {{"*.mdl"}, 0, 0, 0, "-", "*.mdl", 0},
        {{""}, 0, 0, 0, "-", "", 0},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.arguments);
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(p.result, c.result) << what;
        EXPECT_EQ(p.interactive, c.interactive) << what;
        EXPECT_EQ(p.run_mode, c.run_mode) << what;
        EXPECT_EQ(p.parameter_text, c.parameter_text) << what;
        EXPECT_EQ(p.positional, c.positional) << what;
        // The header line and a line per rejection, then the usage.
        const std::size_t usage = p.errors.find("usage:\n");
        // Without a usage text find returns npos, and substr then takes the whole output, so an
        // accepted command line must have printed no line at all. With three rejections the
        // expected count is 1 + 3 = 4.
        EXPECT_EQ(lines(p.errors.substr(0, usage)), c.rejections == 0 ? 0 : 1 + c.rejections)
            << what << p.errors;
        // The usage has to appear exactly when something was refused.
        EXPECT_EQ(usage != std::string::npos, c.rejections != 0) << what << p.errors;
    }
}

TEST(ExporterArgs, WithoutArgumentsTheMenuNeedsATerminal) {
    // Without a terminal the menu met the end of its input at once and ended with a traceback.
    const Parsed piped = parse({});
    EXPECT_EQ(piped.result, 1);
    EXPECT_EQ(piped.interactive, 1);
    EXPECT_NE(piped.errors.find("needs a terminal"), std::string::npos) << piped.errors;
    EXPECT_NE(piped.errors.find("usage:"), std::string::npos) << piped.errors;
    // A pseudo-terminal plays the part of the user's: its terminal end becomes the standard input
    // of the parse. Both ends stay open until the parse has returned.
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    const Parsed typed = parse({}, terminal);
    // parse() closes just the /dev/null descriptor it opened itself, so a descriptor passed in
    // remains the caller's to close.
    close(terminal);
    close(master);
    EXPECT_EQ(typed.result, 0);
    EXPECT_EQ(typed.interactive, 1);
    EXPECT_EQ(typed.errors, "");
}

TEST(ExporterArgs, RejectionsQuoteTheArgumentBeforeTheUsage) {
    const Parsed p = parse({"P=x"});
    const std::size_t header = p.errors.find("mddxf");
    const std::size_t quoted = p.errors.find("\"P=x\"");
    const std::size_t usage = p.errors.find("usage");
    // These must stop the test on failure, because npos is the largest position and would make the
    // order checks below meaningless.
    ASSERT_NE(header, std::string::npos) << p.errors;
    ASSERT_NE(quoted, std::string::npos) << p.errors;
    ASSERT_NE(usage, std::string::npos) << p.errors;
    EXPECT_LT(header, quoted);
    EXPECT_LT(quoted, usage);
    // An empty value is quoted with its option and "=", so the user can see which argument was
    // meant.
    const Parsed empty = parse({"D="});
    EXPECT_NE(empty.errors.find("\"D=\""), std::string::npos) << empty.errors;
}

TEST(ExporterArgs, ShortCodesAreNewCopies) {
    char* first = nullptr;
    char* second = nullptr;
    // Both copies are alive at the same time on purpose: if the first were freed before the second
    // call, the allocator might hand out the same address again and the comparison of the pointers
    // would prove nothing.
    ASSERT_EQ(exporter_short_code2(&first), 0);
    ASSERT_EQ(exporter_short_code2(&second), 0);
    EXPECT_STREQ(first, "md");
    EXPECT_NE(first, second);
    std::free(first);
    std::free(second);
    ASSERT_EQ(exporter_short_code3(&first), 0);
    EXPECT_STREQ(first, "dxf");
    std::free(first);
}

// ---- Run loop ----------------------------------------------------------------------------------

// A temporary working directory for runs that write files into the current directory.
class InDirectory {
public:
    // The former directory is noted before the change, since it cannot be asked for afterwards.
    // made_ is declared ahead of directory_, so its path exists when directory_ copies it.
    InDirectory() : directory_(made_.path()) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
    }
    // A destructor's body runs before the members are destroyed, so the process has left the
    // temporary directory by the time made_ goes.
    ~InDirectory() { std::filesystem::current_path(previous_); }
    // Gives just the extensions, because the full names contain a time stamp and the process id
    // and cannot be written into a test. They are sorted since a directory iterator promises no
    // order.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory_))
            found.push_back(entry.path().extension().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    testsupport::TempDir made_{"run."};
    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// Run mode 1 forces the command file and 2 forces the direct conversion, whatever the parameter
// holds; 0 leaves the choice to the parameter. So parameter 1 with mode 2 writes no files, while
// parameter 1 with mode 0 writes three.
TEST(ExporterRun, OptionMDecidesBeforeTheParameter) {
    struct Case {
        std::int32_t parameter, run_mode;
        bool command_file;
    };
    const Case cases[] = {
        {1, 0, true}, {0, 1, true}, {1, 1, true}, {1, 2, false}, {0, 0, false}, {0, 2, false},
    };
    for (const Case& c : cases) {
        exporter_init();
        exporter_interactive_set(0);
        InDirectory here;
        TestTree tree;
        tree.integer(PARAM_RUN_MODE, c.parameter);
        // With nothing selected the direct conversion has no input to work on, and the run still
        // has to return 0.
        tree.multi(PARAM_INPUT_SELECT, {}, {});
        // A harmless program is started in place of the exporter. The .out file is there even
        // though it prints nothing, because the run creates that file itself before the start.
        command_program_set("/bin/true");
        testing::internal::CaptureStdout();
        EXPECT_EQ(exporter_run(c.run_mode), 0);
        testing::internal::GetCapturedStdout();
        // Later command-file runs go back to looking up their own program.
        command_program_set(nullptr);
        const std::vector<std::string> expected =
            c.command_file ? std::vector<std::string>{".out", ".par", ".sh"}
                           : std::vector<std::string>{};
        EXPECT_EQ(here.names(), expected) << c.parameter << "/" << c.run_mode;
        EXPECT_EQ(exporter_run_requested_get(), 0);
    }
}

// Mode 2 would settle the choice without the parameter, but its absence from the tree must still
// fail the run.
TEST(ExporterRun, AMissingRunModeParameterEndsTheRun) {
    exporter_init();
    exporter_interactive_set(0);
    TestTree tree;
    EXPECT_NE(exporter_run(2), 0);
}

// ---- Menu actions ------------------------------------------------------------------------------

TEST(ExporterActions, QuitAndRunByActionCode) {
    exporter_init();
    struct Case {
        std::int32_t (*action)(std::int32_t);
        std::int32_t (*flag)();
        std::int32_t code, result, flag_after;
    };
    // The rows depend on their order, since the flags outlive each call: -28 returns -5 and leaves
    // the flag at 0, even right after -1 has raised it. The codes -1 and 7 return -30 and raise
    // it.
    const Case cases[] = {
        {menu_action_quit, exporter_quit_get, -28, -5, 0},
        {menu_action_quit, exporter_quit_get, -1, -30, 1},
        {menu_action_quit, exporter_quit_get, -28, -5, 0},
        {menu_action_run, exporter_run_requested_get, 7, -30, 1},
        {menu_action_run, exporter_run_requested_get, -28, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action(c.code), c.result) << c.code;
        EXPECT_EQ(c.flag(), c.flag_after) << c.code;
    }
}

// The edit list is removed from the layers or joined to them, and the result is written back as
// ranges: taking "3" from "1-5" splits it into "1-2,4-5".
TEST(ExporterActions, RangeListsAreCombined) {
    struct Case {
        std::int32_t (*action)(std::int32_t);
        std::int32_t code;
        const char* edit;
        const char* layers;
        const char* after;
    };
    const Case cases[] = {
        {menu_action_ranges_remove, 0, "3", "1-5", "1-2,4-5"},
        {menu_action_ranges_add, 0, "7,9", "1-2", "1-2,7,9"},
        {menu_action_ranges_add, -28, "7", "1-2", "1-2"},  // nothing while the tree is applied
        {menu_action_ranges_remove, -7, "1", "1-2", "1-2"},
        {menu_action_ranges_add, 0, "3x", "1-2", "1-2"},  // a refused list changes nothing
    };
    for (const Case& c : cases) {
        TestTree tree;
        tree.text(PARAM_LAYERS_EDIT, c.edit);
        // This pointer into the tree is kept so that the text can be read after the action has
        // replaced it.
        param_text_value* layers = tree.text(PARAM_LAYERS, c.layers);
        // The action code comes back unchanged in every row, so a refused list such as "3x" does
        // not show in the result.
        EXPECT_EQ(c.action(c.code), c.code);
        EXPECT_STREQ(layers->text, c.after) << c.edit << " " << c.layers;
    }
}

// Replaces the text the way the cell owns it, as a malloc block released with free. The size is
// one more than the length, so the copy includes the closing null.
void set_text(param_text_value* cell, const std::string& text) {
    std::free(cell->text);
    cell->text = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(cell->text, text.c_str(), text.size() + 1);
}

TEST(ExporterActions, TheLogFileIsTakenOverOnceNamed) {
    exporter_init();
    const std::string directory = testing::TempDir();
    const std::string squeezed = directory + "/runlog.txt";
    const std::string second = directory + "/second.txt";
    // Files left by an earlier run would make the existence checks below pass or fail for the
    // wrong reason.
    std::filesystem::remove(squeezed);
    std::filesystem::remove(second);
    ui_windows_create();
    TestTree tree;
    param_text_value* cell = tree.text(PARAM_LOG_FILE, (directory + "/run log.txt").c_str());
    EXPECT_EQ(menu_action_log_file(-28), -28);  // kept, not opened
    ASSERT_NE(exporter_log_name(), nullptr);
    // The name was given as "run log.txt"; the blank is taken out before the name is kept.
    EXPECT_EQ(std::string(exporter_log_name()), squeezed);
    EXPECT_FALSE(std::filesystem::exists(squeezed));

    set_text(cell, second);
    EXPECT_EQ(menu_action_log_file(0), 0);
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(std::string(exporter_log_name()), second);
    EXPECT_NE(log_file(), nullptr);

    // A log in a directory that does not exist cannot be opened. The action still returns its
    // code, and what it prints is captured to keep it out of the test's output.
    set_text(cell, directory + "/no such directory/x.log");
    testing::internal::CaptureStdout();
    EXPECT_EQ(menu_action_log_file(0), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(exporter_log_name()), second);  // the previous log stays
    log_file_close();
    ui_windows_release();
}

TEST(ExporterActions, MasksFromTheChosenCodes) {
    ui_windows_create();
    TestTree tree;
    // A code is not the number of its bit: plain shifts of 0, 1 and 7 would give 0x83, but the
    // mask must be 0x403. Likewise code 12 of the log mask gives 0x80, which is bit 7.
    tree.multi(PARAM_OUTPUT_MASK, {0, 1, 7}, {"a", "b", "c", "d", "e", "f", "g", "h"});
    tree.multi(PARAM_LOG_MASK, {12}, {});
    EXPECT_EQ(menu_action_output_mask(-28), -28);
    EXPECT_EQ(ui_class_output()->mask, 0x1 | 0x2 | 0x400);
    EXPECT_EQ(menu_action_log_mask(3), 3);
    EXPECT_EQ(ui_class_log()->mask, 0x80);
    ui_windows_release();
}

// A name that is found gives 1 and an unknown one the number of entries in the table. In a table
// with one entry both answers are 1, so the empty operation is what tells them apart.
TEST(ExporterActions, OperationsByName) {
    param_operation op;
    EXPECT_EQ(param_item_callback_by_name("menu_action_quit", &op), 1);
    EXPECT_EQ(op.item, &menu_action_quit);
    EXPECT_EQ(param_table_callback_by_name("input_title_update", &op), 1);
    EXPECT_EQ(op.table, &input_title_update);
    std::int32_t entries = 0;
    for (const param_op_entry* e = exporter_item_operations(); e->name; ++e) ++entries;
    // The lookup respects case: one capital letter is enough to miss the entry.
    EXPECT_EQ(param_item_callback_by_name("menu_action_Quit", &op), entries);
    EXPECT_TRUE(op.empty());
    EXPECT_EQ(param_table_callback_by_name(nullptr, &op), 1);  // one table operation, none found
    EXPECT_TRUE(op.empty());
    // Every name resolves through the defaults file's own lookup.
    for (const param_op_entry* e = exporter_item_operations(); e->name; ++e) {
        callback_resolve(e->name, &op);
        EXPECT_EQ(op.item, e->op.item) << e->name;
    }
}

TEST(ExporterActions, ParameterFilesNameTheConversionOptionOperations) {
    // The option setters and loaders are item operations like the menu's actions: a parameter
    // file that names one gets that routine, through either lookup.
    std::int32_t options = 0;
    for (const param_op_entry* e = conversion_option_operations(); e->name; ++e, ++options) {
        param_operation op;
        EXPECT_EQ(param_item_callback_by_name(e->name, &op), 1) << e->name;
        EXPECT_EQ(op.item, e->op.item) << e->name;
        callback_resolve(e->name, &op);
        EXPECT_EQ(op.item, e->op.item) << e->name;
    }
    // An empty table would pass the loop above without a single check.
    EXPECT_GT(options, 0);
    // The loop compares the table with itself and would not notice a name paired with the wrong
    // routine; these pairs are written out independently of it.
    const struct {
        const char* name;
        param_item_fn routine;
    } cases[] = {
        {"option_group_link_load", option_group_link_load},
        {"conversion_option_d_load", conversion_option_d_load},
        {"conversion_option_i_load", conversion_option_i_load},
        {"conversion_option_e_set", conversion_option_e_set},
        {"menu_action_quit", menu_action_quit},
    };
    for (const auto& c : cases) {
        param_operation op;
        callback_resolve(c.name, &op);
        EXPECT_EQ(op.item, c.routine) << c.name;
    }
    // No name is in the table twice, so the first match is the only one.
    std::vector<std::string> names;
    for (const param_op_entry* e = exporter_item_operations(); e->name; ++e)
        names.emplace_back(e->name);
    // Sorting brings equal names next to each other, where adjacent_find can see them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
