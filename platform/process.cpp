// Child programs over fork and exec, and posix_spawn for children that run beside this program. A
// detached start forks twice: the middle process starts a new session and forks the program, then
// ends at once, so that the program is adopted by init and nobody has to reap it. A pipe whose
// write end closes on exec carries back the errno of a failed exec, so the caller learns whether
// the program really started.
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reads the errno that a child wrote before it ended; 0 when the pipe closed empty (exec).
std::int32_t child_error(int read_end) {
    int error = 0;
    ssize_t got;
    do {
        got = read(read_end, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(read_end);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

[[noreturn]] void report_and_exit(int write_end, int error) {
    ssize_t ignored = write(write_end, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

std::int32_t wait_for(pid_t pid, int* status) {
    while (waitpid(pid, status, 0) < 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

std::int32_t plat_process_start_detached(const char* const* argv, int output_fd) {
    if (argv == nullptr || argv[0] == nullptr) return EINVAL;
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return errno;
    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return error;
    }
    if (middle == 0) {
        close(pipe_ends[0]);
        if (setsid() < 0) report_and_exit(pipe_ends[1], errno);
        const pid_t program = fork();
        if (program < 0) report_and_exit(pipe_ends[1], errno);
        if (program > 0) _exit(0);
        const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0) report_and_exit(pipe_ends[1], errno);
        if (output_fd >= 0 &&
            (dup2(output_fd, STDOUT_FILENO) < 0 || dup2(output_fd, STDERR_FILENO) < 0))
            report_and_exit(pipe_ends[1], errno);
        execvp(argv[0], const_cast<char* const*>(argv));
        report_and_exit(pipe_ends[1], errno);
    }
    close(pipe_ends[1]);
    int status = 0;
    const std::int32_t waited = wait_for(middle, &status);
    const std::int32_t error = child_error(pipe_ends[0]);
    return error != 0 ? error : waited;
}

std::int32_t plat_process_run_wait(const char* const* argv, std::int32_t* exit_status) {
    *exit_status = -1;
    if (argv == nullptr || argv[0] == nullptr) return EINVAL;
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return error;
    }
    if (child == 0) {
        close(pipe_ends[0]);
        execv(argv[0], const_cast<char* const*>(argv));
        report_and_exit(pipe_ends[1], errno);
    }
    close(pipe_ends[1]);
    const std::int32_t error = child_error(pipe_ends[0]);
    int status = 0;
    const std::int32_t waited = wait_for(child, &status);
    if (error != 0) return error;
    if (waited != 0) return waited;
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

std::int32_t plat_process_spawn(const char* const* argv, std::int32_t* process_id) {
    if (argv == nullptr || argv[0] == nullptr) return EINVAL;
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (failed != 0) return failed;
    *process_id = static_cast<std::int32_t>(child);
    return 0;
}

std::int32_t plat_process_wait(std::int32_t process_id, bool block, bool* ended,
                               std::int32_t* exit_status) {
    int status = 0;
    pid_t waited;
    do waited = waitpid(static_cast<pid_t>(process_id), &status, block ? 0 : WNOHANG);
    while (waited < 0 && errno == EINTR);
    if (waited < 0) return errno;
    *ended = waited != 0;
    if (*ended) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}
