// Child pipes over pipe2 and posix_spawnp; the children of open pipes are kept in a small table
// so that closing a stream can wait for the right process.
#include "platform/pipes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {
struct open_pipe {
    FILE* stream;  // null for a free slot
    pid_t child;
};
struct PipeState {
    open_pipe pipes[32] = {};  // the pipes open at once
};
}  // namespace
static constinit PipeState pipe_state;

static open_pipe* free_slot() {
    for (auto& slot : pipe_state.pipes)
        if (slot.stream == nullptr) return &slot;
    return nullptr;
}

FILE* plat_pipe_open(const char* const* argv, const char* mode) {
    if (argv == nullptr || argv[0] == nullptr || mode == nullptr ||
        (mode[0] != 'r' && mode[0] != 'w')) {
        errno = EINVAL;
        return nullptr;
    }
    open_pipe* slot = free_slot();
    if (slot == nullptr) {
        errno = EMFILE;
        return nullptr;
    }
    const bool reading = mode[0] == 'r';
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    const int parent_end = reading ? ends[0] : ends[1];
    const int child_end = reading ? ends[1] : ends[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the child's copy; every other end closes at exec.
    posix_spawn_file_actions_adddup2(&actions, child_end, reading ? STDOUT_FILENO : STDIN_FILENO);
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(child_end);
    if (failed != 0) {
        close(parent_end);
        errno = failed;
        return nullptr;
    }
    FILE* stream = fdopen(parent_end, reading ? "r" : "w");
    if (stream == nullptr) {
        const int saved = errno;
        close(parent_end);
        waitpid(child, nullptr, 0);
        errno = saved;
        return nullptr;
    }
    *slot = {stream, child};
    return stream;
}

std::int32_t plat_pipe_close(FILE* pipe) {
    if (pipe == nullptr) return -1;
    for (auto& slot : pipe_state.pipes) {
        if (slot.stream != pipe) continue;
        const pid_t child = slot.child;
        slot = {};
        std::fclose(pipe);
        int status = 0;
        pid_t waited;
        do waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (waited < 0 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    return -1;
}
