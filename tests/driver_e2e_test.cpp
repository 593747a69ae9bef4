// The built program as a user starts it: what it says and how it ends when its home variable
// cannot serve.
#include <gtest/gtest.h>

#include <string>

#include "tests/program_run.h"

namespace {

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

TEST(ProgramEntry, WithoutItsHomeVariableTheProgramNamesItAndEnds) {
    const program_output run = run_program(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("MDDXF_HOME"), std::string::npos) << run.err;
    EXPECT_EQ(line_count(run.err), 1u) << run.err;
}

TEST(ProgramEntry, AHomeVariableTooLongForTheDataNamesIsRefused) {
    // The data names are formed from the home directory into buffers of fixed size; a value that
    // does not fit must be refused, not written past their end.
    const std::string home = "/" + std::string(4000, 'd');
    const program_output run = run_program(&home);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("MDDXF_HOME is too long"), std::string::npos) << run.err;
    EXPECT_EQ(line_count(run.err), 1u) << run.err;
}
