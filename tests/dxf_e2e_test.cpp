// The built program from the outside: its command line, its run modes and the files a
// command-file run leaves behind. The program finds its data files through MDDXF_HOME, which
// names the directory the build fills with them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

const std::string home = std::string(MDDXF_BINARY_DIR) + "/home";

std::string read_file(const fs::path& path) {
    return program_file_text(path);
}

// Runs the program with the arguments in the given directory, its data files found through
// MDDXF_HOME.
program_output run_program(const std::vector<std::string>& arguments, const fs::path& directory) {
    return program_run({arguments, directory, {{"MDDXF_HOME", home}}});
}

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "mddxf-e2e-XXXXXX").string();
        directory_ = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(directory_); }
    const fs::path& path() const { return directory_; }

private:
    fs::path directory_;
};

std::int32_t count_of(const std::string& text, const std::string& part) {
    std::int32_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The text of a catalogue message without arguments, from the program's own defaults file.
std::string catalogue_text(std::int32_t number) {
    static bool read = defaults_file_read((home + "/mddxf.def").c_str()) == 0;
    char** lines = read ? message_lines_find(number) : nullptr;
    return lines && lines[0] ? lines[0] : "";
}

TEST(ProgramArguments, RejectedArgumentsPrintTheUsageAndFail) {
    Scratch scratch;
    struct Case {
        std::vector<std::string> arguments;
        const char* quoted;       // the rejected argument as the message quotes it
        std::int32_t rejections;  // lines quoting a rejected argument
    };
    const Case cases[] = {
        {{"P=x"}, "\"P=x\"", 1},
        {{"D="}, "\"D=\"", 1},
        {{"D=first.par", "D=second.par"}, "\"D=second.par\"", 1},
        {{"M=Direct"}, "\"Direct\"", 1},
        {{"M=direct", "a.mdl", "b.mdl", "c.mdl"}, "\"b.mdl\"", 1},
    };
    for (const Case& c : cases) {
        const program_output run = run_program(c.arguments, scratch.path());
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, 1) << what << run.err;
        EXPECT_EQ(count_of(run.err, c.quoted), c.rejections) << what << run.err;
        const std::size_t usage = run.err.find("usage:\n");
        ASSERT_NE(usage, std::string::npos) << what << run.err;
        // The usage closes with a line for each of the six run-mode words.
        const std::size_t modes = run.err.find("run modes:\n", usage);
        ASSERT_NE(modes, std::string::npos) << what << run.err;
        EXPECT_EQ(count_of(run.err.substr(modes), "\n  M="), 6) << what << run.err;
        EXPECT_LT(run.err.find(c.quoted), usage) << what;
        EXPECT_EQ(run.out.find("usage"), std::string::npos) << what;
    }
}

// A run whose input names no model once ended as a success; it converts nothing and fails.
TEST(ProgramRun, AnEmptyInputListConvertsNothingAndFails) {
    Scratch scratch;
    const fs::path parameters = scratch.path() / "run.par";
    std::ofstream(parameters) << "log_file=" << (scratch.path() / "run.log").string() << "\n";
    const std::string empty_list = catalogue_text(32644);
    ASSERT_FALSE(empty_list.empty()) << "message 32644 is not in the defaults file";
    for (const char* mode : {"M=direct", "M=convert"}) {
        const program_output run = run_program({mode, "D=" + parameters.string()}, scratch.path());
        EXPECT_EQ(run.status, 1) << mode << run.err;
        const std::string printed = run.out + run.err + read_file(scratch.path() / "run.log");
        EXPECT_NE(printed.find(empty_list), std::string::npos) << mode << printed;
        EXPECT_NE(printed.find("the run converts nothing"), std::string::npos) << mode << printed;
    }
}

// A batch over inputs that cannot be opened reports each one and goes on to the next; the run
// then ends with status 1, never as a success.
TEST(ProgramRun, InputsThatCannotBeOpenedAreEachReportedAndFailTheRun) {
    Scratch scratch;
    for (const char* name : {"a.mdl", "b.mdl"}) std::ofstream(scratch.path() / name) << "no model";
    const fs::path parameters = scratch.path() / "run.par";
    std::ofstream(parameters) << "log_file=" << (scratch.path() / "run.log").string() << "\n";
    const std::string pattern = (scratch.path() / "*.mdl").string();
    const program_output run =
        run_program({"M=convert", "D=" + parameters.string(), pattern}, scratch.path());
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string printed = run.out + run.err;
    EXPECT_EQ(count_of(printed, "cannot be opened"), 2) << printed;
    EXPECT_NE(printed.find("a.mdl is not converted"), std::string::npos) << printed;
    EXPECT_NE(printed.find("b.mdl is not converted"), std::string::npos) << printed;
}

// Run mode 1 writes the parameter file and the command file into the current directory and
// starts the program on them, detached; that run converts directly and leaves its output in the
// third file.
TEST(ProgramRun, RunModeOneStartsTheCommandDetached) {
    Scratch scratch;
    const fs::path parameters = scratch.path() / "in.par";
    const fs::path log = scratch.path() / "first.log";  // outside the directory of the run
    std::ofstream(parameters) << "log_file=" << log.string() << "\n";
    const fs::path work = scratch.path() / "work $(touch pwned) 'q";
    fs::create_directory(work);
    const program_output run = run_program({"M=batch", "D=" + parameters.string()}, work);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(work)) written.push_back(entry.path());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), 3u) << run.out;
    EXPECT_EQ(written[0].extension(), ".out");
    EXPECT_EQ(written[1].extension(), ".par");
    EXPECT_EQ(written[2].extension(), ".sh");
    EXPECT_NE(read_file(written[1]).find("log_file="), std::string::npos);
    const std::string command = read_file(written[2]);
    EXPECT_NE(command.find(std::string("'") + MDDXF_PROGRAM + "'"), std::string::npos) << command;
    EXPECT_NE(command.find(written[1].filename().string()), std::string::npos) << command;
    EXPECT_NE(command.find("'M=direct'"), std::string::npos) << command;

    // The started program runs on its own: wait for its message in its output or its log.
    const std::string empty_list = catalogue_text(32644);
    ASSERT_FALSE(empty_list.empty()) << "message 32644 is not in the defaults file";
    const auto printed = [&] { return read_file(written[0]) + read_file(log); };
    for (int tries = 0; tries < 600 && printed().find(empty_list) == std::string::npos; ++tries)
        usleep(50000);
    EXPECT_NE(printed().find(empty_list), std::string::npos) << printed();
    EXPECT_FALSE(fs::exists(work / "pwned"));
    EXPECT_FALSE(fs::exists(scratch.path() / "pwned"));
}

}  // namespace
