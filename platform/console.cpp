// Console keys through termios. While a byte is awaited the terminal is in raw mode (no
// canonical input, no echo, no signal keys, no input translation); the kept mode is put back
// right after the byte, at process exit and from the handlers installed for the wait, which
// restore the terminal and then let the signal take its former course.
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

struct ConsoleState {
    struct termios kept;          // the terminal's mode before raw mode
    std::atomic<int> raw_active;  // 1 while raw mode is set
    bool exit_hook_set;           // atexit registered
};

// Signals that end or stop the process while a byte is awaited.
constexpr int guarded_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV,
                                   SIGBUS, SIGFPE, SIGILL,  SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int guarded_count = sizeof guarded_signals / sizeof guarded_signals[0];

}  // namespace

static ConsoleState console_state{};
static struct sigaction kept_actions[guarded_count];

void platform_console_restore() {
    if (console_state.raw_active.exchange(0) == 1)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &console_state.kept);
}

static void actions_restore() {
    for (int i = 0; i < guarded_count; ++i)
        sigaction(guarded_signals[i], &kept_actions[i], nullptr);
}

// Puts the terminal back, gives the signal its former action and raises it again.
static void on_signal(int signal_number) {
    platform_console_restore();
    for (int i = 0; i < guarded_count; ++i)
        if (guarded_signals[i] == signal_number)
            sigaction(signal_number, &kept_actions[i], nullptr);
    raise(signal_number);
}

static void actions_install() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < guarded_count; ++i)
        sigaction(guarded_signals[i], &action, &kept_actions[i]);
}

std::int32_t platform_console_is_terminal() {
    return isatty(STDIN_FILENO) ? 1 : 0;
}

static std::int32_t byte_read() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

std::int32_t platform_console_read_byte() {
    struct termios kept = {};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &kept) != 0) return byte_read();
    if (!console_state.exit_hook_set) {
        std::atexit(platform_console_restore);
        console_state.exit_hook_set = true;
    }
    struct termios raw = kept;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    console_state.kept = kept;
    actions_install();
    console_state.raw_active.store(1);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const std::int32_t byte = byte_read();
    if (console_state.raw_active.exchange(0) == 1) tcsetattr(STDIN_FILENO, TCSANOW, &kept);
    actions_restore();
    return byte;
}
