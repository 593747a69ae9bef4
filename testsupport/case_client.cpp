// The case client: what ctest runs for each test case, as `case_client EXECUTABLE ARGS...`. It
// asks the executable's case server (case_server.cpp) to run the case, starting the server when
// there is none, passes it its standard streams, and ends as the case's process ended: with its
// exit code, or killed by its signal. When the client is killed (ctest's time limit), the server
// ends the case. With MDDXF_CASE_RUNNER=direct, or when no server can be had, the client runs the
// executable itself. The protocol is in case_socket.h; this program links nothing of the system.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "testsupport/case_socket.h"

extern char** environ;

namespace cases = testsupport::cases;

[[noreturn]] static void run_directly(char** args) {
    execv(args[0], args);
    std::fprintf(stderr, "case client: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

// FNV-1a over the bytes of `text`, continuing `hash`.
static std::uint64_t mix(std::uint64_t hash, const void* bytes, std::size_t length) {
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ byte[i]) * 0x100000001b3ULL;
    return hash;
}

// The server's name: the executable as it is on disk, the user and the whole environment, since
// a server's cases see the environment the server started with.
static std::string server_name(const std::string& executable, const struct stat& file) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    hash = mix(hash, executable.data(), executable.size() + 1);
    hash = mix(hash, &file.st_dev, sizeof file.st_dev);
    hash = mix(hash, &file.st_ino, sizeof file.st_ino);
    hash = mix(hash, &file.st_size, sizeof file.st_size);
    hash = mix(hash, &file.st_mtim, sizeof file.st_mtim);
    const uid_t user = getuid();
    hash = mix(hash, &user, sizeof user);
    for (char** entry = environ; *entry != nullptr; ++entry)
        hash = mix(hash, *entry, std::strlen(*entry) + 1);
    char name[48];
    std::snprintf(name, sizeof name, "mddxf-cases-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

static int connect_server(const std::string& name) {
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    sockaddr_un address;
    const socklen_t length = cases::socket_address(name, address);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), length) == 0) return socket;
    close(socket);
    return -1;
}

// Starts a server for `executable` outside the client's process tree and session, with no
// stream of the client's open (ctest waits for the end of the case's output), and waits until it
// listens or has ended (another server took the name first, or it could not start).
static void start_server(const std::string& executable, const std::string& name) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    const pid_t starter = fork();
    if (starter == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int nothing = open("/dev/null", O_RDWR);
        for (int stream = 0; stream < 3; ++stream) dup2(nothing, stream);
        dup2(ready[1], 3);  // dup2 leaves close-on-exec off
        close_range(4, ~0U, 0);
        setenv(cases::server_variable, name.c_str(), 1);
        setenv(cases::ready_variable, "3", 1);
        char* args[] = {const_cast<char*>(executable.c_str()), nullptr};
        execv(args[0], args);
        _exit(127);
    }
    close(ready[1]);
    if (starter > 0) waitpid(starter, nullptr, 0);
    char byte;
    while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
}

// Sends the request: the standard streams and the words of the case.
static bool send_request(int socket, char** args) {
    std::string words;
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) return false;
    words.append(directory).push_back('\0');
    const mode_t mask = umask(0);
    umask(mask);
    char mask_text[16];
    std::snprintf(mask_text, sizeof mask_text, "%o", static_cast<unsigned>(mask));
    words.append(mask_text).push_back('\0');
    for (char** arg = args; *arg != nullptr; ++arg) words.append(*arg).push_back('\0');
    if (words.size() > cases::request_limit) return false;

    iovec part{words.data(), words.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * cases::passed_descriptors)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * cases::passed_descriptors);
    const int streams[cases::passed_descriptors] = {0, 1, 2};
    std::memcpy(CMSG_DATA(header), streams, sizeof streams);
    return sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(words.size());
}

// Reads one 4-byte answer; false when the server has gone.
static bool receive_word(int socket, std::uint32_t& word) {
    for (;;) {
        const ssize_t received = recv(socket, &word, sizeof word, 0);
        if (received == sizeof word) return true;
        if (received < 0 && errno == EINTR) continue;
        return false;
    }
}

// Ends the client as the case's process ended.
[[noreturn]] static void end_as(int status) {
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : SIGABRT;
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the case's own process has dumped what it would
    signal(signal_number, SIG_DFL);
    sigset_t just_that;
    sigemptyset(&just_that);
    sigaddset(&just_that, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_that, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EXECUTABLE [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const char* runner = std::getenv(cases::runner_variable);
    if (runner != nullptr && std::strcmp(runner, "direct") == 0) run_directly(argv + 1);
    // ctest lists the cases once, when it starts: a server started for that would end idle
    // before the executable's turn comes.
    for (int arg = 2; arg < argc; ++arg)
        if (std::strcmp(argv[arg], "--gtest_list_tests") == 0) run_directly(argv + 1);
    char resolved[PATH_MAX];
    struct stat file;
    if (realpath(argv[1], resolved) == nullptr || stat(resolved, &file) != 0) run_directly(argv + 1);
    const std::string executable = resolved;
    argv[1] = resolved;
    const std::string name = server_name(executable, file);

    // A server may end between our connecting and its taking the request; the request then was
    // never started, and is asked again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int socket = connect_server(name);
        if (socket < 0) {
            start_server(executable, name);
            for (int wait = 0; wait < 200 && socket < 0; ++wait) {
                socket = connect_server(name);
                if (socket < 0) usleep(10000);
            }
        }
        if (socket < 0) break;
        std::uint32_t answer = 0;
        if (!send_request(socket, argv + 1) || !receive_word(socket, answer)) {
            close(socket);
            continue;
        }
        if (!receive_word(socket, answer)) {
            std::fprintf(stderr, "case client: the case server of %s ended during the case\n",
                         executable.c_str());
            return 1;
        }
        end_as(static_cast<int>(answer));
    }
    std::fprintf(stderr, "case client: no case server for %s; the case runs on its own\n",
                 executable.c_str());
    run_directly(argv + 1);
}
