// The built program as a user starts it: what it says and how it ends when its home variable
// cannot serve.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string standard_error;
};

// Runs the program with the test's environment less MDDXF_HOME, plus `home` when given.
ProgramRun run_program(const std::string* home) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("MDDXF_HOME=", 0) != 0) environment.emplace_back(*entry);
    if (home != nullptr) environment.push_back("MDDXF_HOME=" + *home);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = MDDXF_PROGRAM;
    char* argv[] = {program.data(), nullptr};

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    ProgramRun run;
    char piece[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], piece, sizeof piece)) > 0)
        run.standard_error.append(piece, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
    return run;
}

std::size_t line_count(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

TEST(ProgramEntry, WithoutItsHomeVariableTheProgramNamesItAndEnds) {
    const ProgramRun run = run_program(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standard_error.find("MDDXF_HOME"), std::string::npos) << run.standard_error;
    EXPECT_EQ(line_count(run.standard_error), 1u) << run.standard_error;
}

TEST(ProgramEntry, AHomeVariableTooLongForTheDataNamesIsRefused) {
    // The data names are formed from the home directory into buffers of fixed size; a value that
    // does not fit must be refused, not written past their end.
    const std::string home = "/" + std::string(4000, 'd');
    const ProgramRun run = run_program(&home);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standard_error.find("MDDXF_HOME is too long"), std::string::npos)
        << run.standard_error;
    EXPECT_EQ(line_count(run.standard_error), 1u) << run.standard_error;
}
