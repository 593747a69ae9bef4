// Console keys through termios: raw mode holds only while a byte is awaited, and the terminal gets
// its mode back after the byte and when a signal ends the process during the wait.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave side becomes the standard input of a child process.
struct Terminal {
    int master = -1;
    int slave = -1;
    Terminal() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
    ~Terminal() {
        close(master);
        close(slave);
    }
    bool canonical() const {
        termios mode{};
        tcgetattr(slave, &mode);
        return (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
    }
    // Waits until the child has put the terminal in raw mode; false when that never happens.
    bool wait_raw() const {
        for (int tries = 0; tries < 60000; ++tries) {
            if (!canonical()) return true;
            usleep(1000);
        }
        return false;
    }
};

TEST(ConsoleKeys, RawModeOnlyWhileAByteIsAwaited) {
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    ASSERT_TRUE(terminal.canonical());
    const pid_t child = fork();
    if (child == 0) {
        dup2(terminal.slave, STDIN_FILENO);
        const std::int32_t byte = platform_console_read_byte();
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        const bool restored = (after.c_lflag & ICANON) && (after.c_lflag & ECHO);
        _exit(byte == 'x' && restored ? 0 : 1);
    }
    ASSERT_TRUE(terminal.wait_raw());
    ASSERT_EQ(write(terminal.master, "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(terminal.canonical());
}

TEST(ConsoleKeys, ASignalDuringTheWaitGivesTheTerminalBack) {
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(terminal.slave, STDIN_FILENO);
        signal(SIGTERM, SIG_DFL);
        platform_console_read_byte();
        _exit(0);
    }
    ASSERT_TRUE(terminal.wait_raw());
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "the signal keeps its course";
    EXPECT_TRUE(terminal.canonical());
}

TEST(ConsoleKeys, EndOfInputGivesMinusOne) {
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        _exit(platform_console_read_byte() == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
