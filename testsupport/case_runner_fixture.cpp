// Cases for the test of the case runner (case_runner_test.py), one for each way a case can end:
// they pass, fail, are killed, leak, hang and die on purpose, so this executable is not among ctest's
// test executables; the test runs its cases through the case client and checks how each ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Each case's process starts from the state of a fresh start: the count is 0 in both cases.
int started_cases = 0;

TEST(CaseRunnerFixture, StartsFresh) { EXPECT_EQ(started_cases++, 0); }
TEST(CaseRunnerFixture, StartsFreshToo) { EXPECT_EQ(started_cases++, 0); }

TEST(CaseRunnerFixture, Fails) { EXPECT_EQ(1, 2) << "on purpose"; }

// The system's diagnostics turn the catchable signals into an exit with status 1; this one is not.
TEST(CaseRunnerFixture, IsKilled) { raise(SIGKILL); }

TEST(CaseRunnerFixture, ExitsWithItsCode) { std::exit(7); }

TEST(CaseRunnerFixture, Leaks) {
    char* volatile lost = new char[64];
    lost[0] = 1;
    lost = nullptr;
}

// Says which process hangs, so that the test can see it end when the client is stopped.
TEST(CaseRunnerFixture, Hangs) {
    std::printf("hanging process %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    for (;;) pause();
}

TEST(CaseRunnerFixture, DeathTestsFork) { EXPECT_DEATH(std::abort(), ""); }

TEST(CaseRunnerFixture, ReadsItsStandardInput) {
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    EXPECT_STREQ(line, "given\n");
}

}  // namespace
