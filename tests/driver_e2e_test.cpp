// The built program as a user starts it: what it says and how it ends for the arguments, the
// home variable and the standard input it is given, when its home variable cannot serve, and
// when two command-file runs start at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const std::string build_home = std::string(MDDXF_BINARY_DIR) + "/home";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the program with the test's environment less MDDXF_HOME, plus `home` when given.
program_output run_program(const std::string* home) {
    program_call call;
    call.environment["MDDXF_HOME"] =
        home != nullptr ? std::optional<std::string>(*home) : std::nullopt;
    return program_run(call);
}

std::size_t line_count(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

// What a new user meets. Each case runs in a directory that holds an empty directory, a few
// parameter files and nothing else; each of its expected lines must appear exactly once in what
// the program printed on its two streams.
TEST(ProgramEntry, ArgumentsHomeAndInputByCase) {
    const testsupport::TempDir scratch("e2e.");
    const fs::path work = scratch.path();
    fs::create_directory(work / "empty_dir");
    fs::create_directory(work / "models");
    testsupport::write_file(scratch.file("notmodel.txt"), "not a model\n");
    fs::copy_file(std::string(MDDXF_BINARY_DIR) + "/samples/lines_and_arcs.mdl",
                  work / "models" / "lines_and_arcs.mdl");
    testsupport::write_file(scratch.file("empty.par"), "");
    testsupport::write_file(scratch.file("settings.par"),
                            "title_length=abc\nspline_density=5000\nsolid_output=lots\n"
                            "run_mode=co\nbogus=1\n");
    testsupport::write_file(scratch.file("full.par"), "log_file=/dev/full\n");
    // A home directory of any length the system takes (once the data names were cut at 100).
    fs::path long_home = work;
    for (const char* part : {"a_home_directory_whose_name_runs_on_and_on_for_quite_a_while",
                             "and_then_a_second_level_which_is_not_short_either_at_all",
                             "and_a_third"})
        long_home /= part;
    fs::create_directories(long_home);
    for (const char* file : {"mddxf.def", "mddxf.chr", "mddxf.par"})
        fs::copy_file(build_home + "/" + file, long_home / file);
    ASSERT_GT(long_home.string().size(), 150u);

    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> home;   // MDDXF_HOME; none: unset
        std::optional<std::string> input;  // standard input; none: /dev/null
        int status;
        std::vector<const char*> said;      // each printed exactly once
        const char* directory = nullptr;  // where the program runs; null: the scratch directory
    };
    const Case cases[] = {
        // Without arguments the menu would start; without a terminal it says how to run.
        {{}, build_home, std::nullopt, 1, {"needs a terminal", "usage:"}},
        {{}, build_home, "3\n", 1, {"needs a terminal", "usage:"}},
        // "-h" and "--help" ask for the usage, which needs no home; any other "-" is refused.
        {{"--help"}, std::nullopt, std::nullopt, 0, {"usage:", "M=convert", "-h, --help"}},
        {{"M=convert", "-h"}, build_home, std::nullopt, 0, {"usage:", "M=batch"}},
        {{"-x"}, build_home, std::nullopt, 1, {"\"-x\" is not an option", "usage:"}},
        {{"M=convert", "-"}, build_home, std::nullopt, 1, {"\"-\" is not an option"}},
        // An input that does not exist is named; one that names no model file, a directory
        // among them, converts nothing and fails.
        {{"missing.mdl"}, build_home, std::nullopt, 1,
         {"no such file or directory: \"missing.mdl\"", "usage:"}},
        {{"nowhere/x*.mdl"}, build_home, std::nullopt, 1,
         {"no such file or directory: \"nowhere/x*.mdl\""}},
        {{"empty_dir/x*.mdl"}, build_home, std::nullopt, 1,
         {"There is nothing to choose from.", "empty_dir/x*.mdl: the run converts nothing"}},
        {{"M=convert", "notmodel.txt"}, build_home, std::nullopt, 1,
         {"must name model files", "notmodel.txt: the run converts nothing"}},
        {{"empty_dir"}, build_home, std::nullopt, 1,
         {"must name model files", "There is nothing to choose from.",
          "empty_dir: the run converts nothing"}},
        // Parameter files that cannot serve, and settings not taken, with the reason in words.
        {{"D=empty_dir"}, build_home, std::nullopt, 1, {"empty_dir is a directory"}},
        {{"D=empty.par"}, build_home, std::nullopt, 1, {"empty.par holds no settings"}},
        {{"D=missing.par"}, build_home, std::nullopt, 1, {"missing.par cannot be opened"}},
        {{"D=settings.par", "M=convert", "empty_dir"},
         build_home,
         std::nullopt,
         1,
         {"title_length=abc: not a whole number",
          "spline_density=5000: outside its range, 1 to 1000",
          "solid_output=lots: not one of the choices: none, facets, surfaces, edges",
          "run_mode=co: more than one of the choices begins so: convert, command file",
          "bogus=1: no setting has this name"}},
        // A log file whose writes fail is said once.
        {{"D=full.par", "M=convert", "empty_dir"},
         build_home,
         std::nullopt,
         1,
         {"/dev/full cannot be written"}},
        // Run mode 1 where its files cannot be written fails.
        {{"M=batch", (work / "empty_dir").string()},
         build_home,
         std::nullopt,
         1,
         {"cannot be written"},
         "/proc"},
        // A home directory longer than the names once allowed (100 characters) serves.
        {{"M=convert", "models/lines_and_arcs.mdl"},
         long_home.string(),
         std::nullopt,
         0,
         {"Entities written:"}},
    };
    for (const Case& c : cases) {
        program_call call{c.arguments, c.directory ? fs::path(c.directory) : work,
                          {{"MDDXF_HOME", c.home}}, c.input};
        const program_output run = program_run(call);
        const std::string what = ::testing::PrintToString(c.arguments) +
                                 (c.input ? " input " + ::testing::PrintToString(*c.input) : "");
        const std::string printed = run.out + run.err;
        EXPECT_EQ(run.status, c.status) << what << "\n" << printed;
        for (const char* said : c.said)
            EXPECT_EQ(count_of(printed, said), 1u) << what << ": " << said << "\n" << printed;
        EXPECT_EQ(printed.find("ERROR at line"), std::string::npos) << what << "\n" << printed;
    }
}

// Two command-file runs started within the same second write three files each, every name of
// its own (the process id) and dated with the calendar year, and both start their program.
TEST(ProgramEntry, CommandFileRunsStartedTogetherDoNotCollide) {
    const testsupport::TempDir scratch("batch.");
    fs::create_directory(fs::path(scratch.path()) / "models");
    std::vector<pid_t> runs;
    for (int k = 0; k < 2; ++k) {
        const pid_t child = fork();
        if (child == 0) {
            const program_output run = program_run(
                {{"M=batch", "models/*.mdl"}, scratch.path(), {{"MDDXF_HOME", build_home}}});
            _exit(run.status);
        }
        runs.push_back(child);
    }
    for (const pid_t child : runs) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string dated = "mddxf_" + std::to_string(local.tm_year + 1900);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("mddxf_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 6u) << ::testing::PrintToString(names);
    for (const std::string& name : names) EXPECT_EQ(name.rfind(dated, 0), 0u) << name;
    // The started programs run on their own: each says in its output file that it found
    // nothing to convert before the directory goes.
    for (const std::string& name : names) {
        if (fs::path(name).extension() != ".out") continue;
        const std::string output = scratch.file(name);
        const auto said = [&] {
            return testsupport::read_file(output).find("nothing to choose") != std::string::npos;
        };
        for (int tries = 0; tries < 600 && !said(); ++tries) usleep(50000);
        EXPECT_TRUE(said()) << name;
    }
}

TEST(ProgramEntry, WithoutItsHomeVariableTheProgramNamesItAndEnds) {
    const program_output run = run_program(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("MDDXF_HOME"), std::string::npos) << run.err;
    EXPECT_EQ(line_count(run.err), 1u) << run.err;
}

TEST(ProgramEntry, AHomeVariableTooLongForTheDataNamesIsRefused) {
    // The data names are formed from the home directory into buffers of fixed size; a value that
    // does not fit must be refused, not written past their end.
    const std::string home = "/" + std::string(PATH_MAX, 'd');
    const program_output run = run_program(&home);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("MDDXF_HOME is too long"), std::string::npos) << run.err;
    EXPECT_EQ(line_count(run.err), 1u) << run.err;
}
