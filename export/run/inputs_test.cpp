// Input collection, file titles, the date and time texts and the command-file run: what is
// collected from a pattern, how titles are made, and that no path reaches a shell unquoted.
#include "export/run/inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/run/exporter.h"
#include "export/params/param_names.h"
#include "export/params/param_tree_testing.h"
#include "platform/process.h"
#include "testsupport/texts.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist or cannot be opened reads as an empty text, because a failed stream
// gives an iterator that equals the end at once. The wait for the started program's record relies
// on that.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, and a
// script written here can be started by the next one.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Copies a null-terminated array so that whole lists can be compared. A null array and an array
// without entries both give an empty vector.
std::vector<std::string> list(char** texts) {
    std::vector<std::string> out;
    for (char** at = texts; at != nullptr && *at != nullptr; ++at) out.emplace_back(*at);
    return out;
}

// A fresh directory, removed at the end; optionally the current directory meanwhile.
class Scratch {
public:
    // mkdtemp replaces the trailing XXXXXX in the string itself, so every name given here must end
    // in those six characters and the pattern must be a writable copy.
    explicit Scratch(const char* name = "mddxf-inputs-XXXXXX", bool enter = false) {
        std::string pattern = (fs::temp_directory_path() / name).string();
        directory_ = mkdtemp(pattern.data());
        if (enter) {
            previous_ = fs::current_path();
            fs::current_path(directory_);
        }
    }
    ~Scratch() {
        // The current directory is put back before the removal, so that the process is not left in
        // a deleted directory. An empty previous_ means that the directory was never entered.
        if (!previous_.empty()) fs::current_path(previous_);
        fs::remove_all(directory_);
    }
    const fs::path& path() const { return directory_; }

private:
    fs::path directory_;
    fs::path previous_;
};

// The default length is 8, counted without the suffix: "  lead   trail  " loses its outer blanks,
// each inner run of blanks becomes one underscore, and "lead_trail" is cut to "lead_tra". Dots are
// dropped, so "a.b" gives "ab", and a name with nothing usable left takes the fixed title.
TEST(InputTitles, FromTheNameByCase) {
    struct Case {
        const char* name;
        std::int32_t length;  // the title-length parameter, 0: none
        const char* title;
    };
    const Case cases[] = {
        {"Ab Cd", 0, "ab_cd.dxf"},
        {"  lead   trail  ", 0, "lead_tra.dxf"},
        {"!!! ?? --", 0, "untitled.dxf"},
        {"", 0, "untitled.dxf"},
        {"Gear_Box-2", 0, "gear_box.dxf"},
        {"a.b", 0, "ab.dxf"},
        {"Housing Left", 20, "housing_left.dxf"},
        {"Housing Left", 4, "hous.dxf"},
        {"x", 1, "x.dxf"},
    };
    for (const Case& c : cases) {
        // Each case has its own tree, so that a title length set for one case does not reach the
        // next. A length of 0 leaves the parameter out.
        TestTree tree;
        if (c.length > 0) tree.integer(PARAM_TITLE_LENGTH, c.length);
        char* title = dxf_file_title(c.name);
        EXPECT_STREQ(title, c.title) << '"' << c.name << '"';
        std::free(title);
    }
}

// The directory part stays as it is, including its dots, capitals and backslashes, and only the
// file name becomes a title. The name ends at its first dot: "My File.part.dwg" gives "my_file",
// whereas dropping only ".dwg" would give "my_filep" after the cut to 8.
TEST(InputTitles, TitleOfTheEditedOutputName) {
    struct Case {
        const char* value;
        const char* result;
    };
    const Case cases[] = {
        {"out/dir.x/My File.part.dwg", "out/dir.x/my_file.dxf"},
        {"Plain Name", "plain_na.dxf"},
        {"C:\\drawings\\Top View.dxf", "C:\\drawings\\top_view.dxf"},
        {"", "untitled.dxf"},
    };
    for (const Case& c : cases) {
        TestTree tree;
        tree.text(PARAM_ROW_VALUE, c.value);
        char* result = nullptr;
        // The answer is -3 although the action passed in is 0, unlike the collection actions,
        // which return their argument.
        EXPECT_EQ(input_title_update(0, &result), -3);
        EXPECT_STREQ(result, c.result) << c.value;
        std::free(result);
    }
}

// Hour 0 shows as 12 am and hour 12 as 12 pm. The hour has no leading zero, minutes and seconds
// have two digits, so 13:30:01 becomes "1:30:01 pm".
TEST(InputDates, TwelveHourClockAndMonthNames) {
    struct Case {
        int hour, minute, second;
        const char* time;
    };
    const Case cases[] = {
        {0, 5, 9, "12:05:09 am"},  {12, 5, 9, "12:05:09 pm"}, {11, 59, 59, "11:59:59 am"},
        {23, 0, 0, "11:00:00 pm"}, {13, 30, 1, "1:30:01 pm"},
    };
    for (const Case& c : cases) {
        std::tm when{};
        when.tm_hour = c.hour;
        when.tm_min = c.minute;
        when.tm_sec = c.second;
        when.tm_mday = 14;
        // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 stand for December 2026.
        when.tm_mon = 11;
        when.tm_year = 126;
        char date[DATE_TIME_TEXT_SIZE];
        char time[DATE_TIME_TEXT_SIZE];
        date_time_text_at(when, date, time);
        EXPECT_STREQ(time, c.time);
        EXPECT_STREQ(date, "14 Dec 2026");
    }
    char only_time[DATE_TIME_TEXT_SIZE] = "";
    // A null date buffer must be skipped while the time is still written. The real clock is used
    // here, so only the colon can be checked.
    date_time_text(nullptr, only_time);
    EXPECT_NE(std::strchr(only_time, ':'), nullptr);
}

// ---- Collection --------------------------------------------------------------------------------

class Collection : public ::testing::Test {
protected:
    // Two entries must stay out of every collection: notes.txt for its extension, and folder.mdl
    // because it is a directory in spite of its matching name.
    void SetUp() override {
        for (const char* name : {"b.mdl", "A.MDL", "gear box.v2.mdl", "notes.txt"})
            write_file(files.path() / name, "x");
        fs::create_directory(files.path() / "folder.mdl");
        // These pointers lead into the tree's own values, which the collection changes in place,
        // so the tests read its results through them.
        output_names = tree.records(PARAM_OUTPUT_NAMES);
        select = tree.multi(PARAM_INPUT_SELECT, {}, {});
        pattern = tree.text(PARAM_INPUT_NAME, "");
    }
    // The title lists belong to the inputs module and not to the tree, so without this call they
    // would outlive the test.
    void TearDown() override { exporter_input_list_release(); }

    void set_pattern(const std::string& text) {
        std::free(pattern->text);
        pattern->text = strdup(text.c_str());
    }

    Scratch files;
    TestTree tree;
    param_records_value* output_names = nullptr;
    param_multi_value* select = nullptr;
    param_text_value* pattern = nullptr;
};

// The chosen array holds indexes from 0 into the choices and ends with -1, so three files need
// four entries. Titles, choices and record rows share one order: index 2 is "gear box.v2.mdl" in
// the choices and "gear_box.dxf" in the titles.
TEST_F(Collection, EveryMatchingFileIsCollectedAndChosen) {
    const std::string directory = files.path().string() + "/";
    set_pattern(directory + "*.mdl  ");
    EXPECT_EQ(exporter_collect_inputs(5), 5);
    EXPECT_STREQ(pattern->text, (directory + "*.mdl").c_str());  // trailing blanks removed
    const std::vector<std::string> expected = {directory + "A.MDL", directory + "b.mdl",
                                               directory + "gear box.v2.mdl"};
    EXPECT_EQ(list(select->choices), expected);
    EXPECT_EQ(std::vector<std::int32_t>(select->chosen, select->chosen + 4),
              (std::vector<std::int32_t>{0, 1, 2, -1}));
    const std::vector<std::string> titles = {"a.dxf", "b.dxf", "gear_box.dxf"};
    EXPECT_EQ(list(exporter_input_titles()), titles);
    EXPECT_EQ(list(exporter_input_list()), titles);
    EXPECT_EQ(list(output_names->row_values), titles);
    EXPECT_EQ(list(output_names->row_names), expected);
}

TEST_F(Collection, APatternWithoutDirectoryIsSearchedHere) {
    const fs::path previous = fs::current_path();
    fs::current_path(files.path());
    set_pattern("*.MDL");  // the extension's case does not matter
    exporter_collect_inputs(0);
    // The directory is restored before the first check, because a failing ASSERT leaves the test
    // at once and would otherwise leave the process in a directory that is about to be removed.
    fs::current_path(previous);
    ASSERT_EQ(list(select->choices).size(), 3u);
    EXPECT_EQ(list(select->choices)[0], (files.path() / "A.MDL").string());
}

TEST_F(Collection, AnotherExtensionCollectsNothing) {
    // notes.txt matches this pattern, so the empty result shows that the model extension is
    // demanded whatever the pattern says. The second pattern has the right extension but no file.
    set_pattern(files.path().string() + "/*.txt");
    testing::internal::CaptureStdout();
    exporter_collect_inputs(0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(list(select->choices).empty());
    EXPECT_TRUE(list(exporter_input_titles()).empty());
    set_pattern(files.path().string() + "/nothing*.mdl");
    exporter_collect_inputs(0);
    EXPECT_TRUE(list(select->choices).empty());
}

TEST_F(Collection, TheSelectionDecidesTheListAndRenamesGoBack) {
    set_pattern(files.path().string() + "/*.mdl");
    exporter_collect_inputs(0);
    // Indexes 2 and 0 are chosen in that order, and the list must follow the selection, not the
    // collection: gear_box.dxf first, then a.dxf.
    select->chosen[0] = 2;
    select->chosen[1] = 0;
    select->chosen[2] = -1;
    EXPECT_EQ(menu_action_inputs_apply(9), 9);
    EXPECT_EQ(list(exporter_input_list()), (std::vector<std::string>{"gear_box.dxf", "a.dxf"}));
    EXPECT_EQ(list(output_names->row_names),
              (std::vector<std::string>{(files.path() / "gear box.v2.mdl").string(),
                                        (files.path() / "A.MDL").string()}));
    // Row 1 of the records is the second selected file, which is collected file 0. The new name
    // must therefore arrive in titles[0], while b.dxf, which is not selected, keeps its title.
    std::free(output_names->row_values[1]);
    output_names->row_values[1] = strdup("front.dxf");  // edited in the record list
    EXPECT_EQ(input_selection_rename(3), 3);
    EXPECT_EQ(list(exporter_input_titles()),
              (std::vector<std::string>{"front.dxf", "b.dxf", "gear_box.dxf"}));
    select->chosen[0] = -1;
    menu_action_inputs_apply(0);
    EXPECT_TRUE(list(exporter_input_list()).empty());
    EXPECT_TRUE(list(output_names->row_names).empty());
}

// ---- The command file --------------------------------------------------------------------------

// A program that records its arguments, one per line, in the record file.
fs::path recorder(const fs::path& directory, const fs::path& record) {
    const fs::path script = directory / "recorder";
    // The record's path stands between single quotes in the script, so it must not contain one.
    // That is why the recorder is kept in a directory with a plain name.
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                           record.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Paths with every character a shell treats specially reach the program unchanged.
TEST(CommandFile, PathsArePassedExactlyThroughTheShell) {
    Scratch scratch;
    const fs::path record = scratch.path() / "record.txt";
    const fs::path program = recorder(scratch.path(), record);
    // The single quote matters most here, since it would end a single-quoted shell text and expose
    // all that follows it. The blanks would split an unquoted path into several arguments.
    const std::string odd = (scratch.path() / "it's $(touch pwned) `x` \"q\" ;& |.par").string();
    const std::string output = (scratch.path() / "out; rm -rf x.out").string();
    // The members are char pointers, hence the casts. The command file's name can stay null
    // because the path to write is passed as an argument of its own.
    const command_run_names names{const_cast<char*>(odd.c_str()), nullptr,
                                  const_cast<char*>(output.c_str())};
    const fs::path command = scratch.path() / "run.sh";
    ASSERT_EQ(command_file_write(command.c_str(), program.c_str(), names), 0);
    const std::string shell_argv0 = "/bin/sh";
    // The shell gets the file as an argument and reads it, so this run does not depend on the file
    // being executable.
    const char* argv[] = {shell_argv0.c_str(), command.c_str(), nullptr};
    std::int32_t status = -1;
    ASSERT_EQ(plat_process_run_wait(argv, &status), 0);
    EXPECT_EQ(status, 0);
    // Only two arguments arrive. The output file is no argument but a redirection, and the shell
    // creates it even though the recorder prints nothing.
    EXPECT_EQ(read_file(record), "D=" + odd + "\nM=direct\n");
    EXPECT_TRUE(fs::exists(output));
    // A substitution that did run would create its file in the shell's current directory, which is
    // inherited from this process.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

// The link leads to an existing file, so following it would overwrite the target. Both calls must
// answer an error, and the unchanged text shows that nothing was truncated before the failure.
TEST(CommandFile, IsNeverWrittenOverAFileOrThroughALink) {
    Scratch scratch;
    const fs::path target = scratch.path() / "target";
    write_file(target, "keep");
    const fs::path link = scratch.path() / "link.sh";
    fs::create_symlink(target, link);
    const command_run_names names{const_cast<char*>("p"), nullptr, const_cast<char*>("o")};
    EXPECT_NE(command_file_write(link.c_str(), "/bin/true", names), 0);
    EXPECT_NE(command_file_write(target.c_str(), "/bin/true", names), 0);
    EXPECT_EQ(read_file(target), "keep");
}

// Run mode 1 in a directory whose name a shell would execute: the parameter file and the command
// file are written, and the program is started detached with the parameter file.
TEST(CommandFile, TheRunWritesBothFilesAndStartsTheProgram) {
    Scratch home;
    const fs::path record = home.path() / "record.txt";
    const fs::path program = recorder(home.path(), record);
    // The program and its record stay in the other directory, so that this one holds nothing but
    // the files of the run and they can be counted.
    Scratch here("mddxf $(touch pwned) 'x-XXXXXX", /*enter=*/true);
    TestTree tree;
    tree.integer(PARAM_RUN_MODE, 1);
    tree.text(PARAM_LOG_FILE, "run.log");
    command_program_set(program.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(exporter_write_command_file(tree.table()), 0);
    testing::internal::GetCapturedStdout();
    // The setting lasts beyond this test, so it is taken back before the checks, where an ASSERT
    // could leave early.
    command_program_set(nullptr);

    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(here.path())) written.push_back(entry.path());
    // A directory is listed in no fixed order. The names share one stem, so after sorting the
    // extension decides: .out, .par, .sh.
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].extension(), ".out");
    EXPECT_EQ(written[1].extension(), ".par");
    EXPECT_EQ(written[2].extension(), ".sh");
    // mddxf_<calendar date>_<time>_<process id>: the year once showed as 126.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string stem = written[1].stem().string();
    // rfind with position 0 finds the text only at the very start, so the result 0 means that the
    // stem begins with the prefix and the four-digit year.
    EXPECT_EQ(stem.rfind("mddxf_" + std::to_string(local.tm_year + 1900), 0), 0u) << stem;
    const std::string pid = testsupport::numbered("_", getpid());
    EXPECT_EQ(stem.substr(stem.size() - pid.size()), pid) << stem;
    const std::string parameters = read_file(written[1]);
    EXPECT_NE(parameters.find("run_mode=1\n"), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("log_file=run.log\n"), std::string::npos) << parameters;
    EXPECT_EQ(read_file(written[2]).rfind("#!/bin/sh\n", 0), 0u);

    // The program runs on its own; wait for its record (it normally takes milliseconds).
    for (int tries = 0; tries < 600 && read_file(record).empty(); ++tries) usleep(50000);
    // The wait makes at most 600 tries of 50 ms, about 30 seconds. After that the record is still
    // empty and this comparison fails.
    EXPECT_EQ(read_file(record), "D=" + written[1].string() + "\nM=direct\n");
    EXPECT_FALSE(fs::exists(here.path() / "pwned"));
    EXPECT_FALSE(fs::exists(here.path().parent_path() / "pwned"));
}

// A command-file run whose files cannot be written fails (it once ended as a success): here the
// current directory has gone, so that no name can be made in it.
TEST(CommandFile, ARunWhoseFilesCannotBeWrittenFails) {
    const fs::path previous = fs::current_path();
    {
        // The inner block makes the destructor run before the last check, which confirms that the
        // process is back in its earlier directory.
        Scratch gone("mddxf-gone-XXXXXX", /*enter=*/true);
        fs::remove(gone.path());
        TestTree tree;
        tree.integer(PARAM_RUN_MODE, 1);
        command_program_set("/bin/true");
        testing::internal::CaptureStdout();
        EXPECT_EQ(exporter_write_command_file(tree.table()), 1);
        testing::internal::GetCapturedStdout();
        command_program_set(nullptr);
    }
    EXPECT_EQ(fs::current_path(), previous);
}

}  // namespace
