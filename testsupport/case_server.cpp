// The case server: one process per test executable that has paid the start once (the
// sanitizers' set-up, the loading of the core library, the constructors of its modules) and
// forks a process for each case that a client asks for, several at once. Each case's process is
// what a fresh start of the executable would be at the entry of main, so a case still begins
// with every module's state as the program's start leaves it. The exchange with the client is
// in case_socket.h.
#include "testsupport/case_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testsupport/case_socket.h"

namespace testsupport {

namespace {

// A client on the server's socket and the case it asked for.
struct Client {
    int socket = -1;  // the connection; -1 once the client has gone or been answered
    pid_t case_pid = 0;  // the case's process; 0 until the request has come
};

// A request as it came off the socket.
struct Request {
    int descriptors[cases::passed_descriptors] = {-1, -1, -1};  // the client's standard streams
    std::vector<std::string> words;  // directory, mask, then the arguments
};

// The server's own descriptors and the signal mask it found, all of which a case's process
// gives back before the case runs.
struct ServerState {
    int listener = -1;       // the listening socket
    int child_signals = -1;  // signalfd of SIGCHLD, which the server blocks
    sigset_t caller_mask{};  // the signal mask at the server's start
    std::vector<Client> clients;
};

}  // namespace

static void close_request(Request& request) {
    for (int& descriptor : request.descriptors) {
        if (descriptor >= 0) close(descriptor);
        descriptor = -1;
    }
}

// Reads one request; false when the client sent none that can be served (it has gone, or sent
// fewer descriptors or words than a request has).
static bool receive_request(int socket, Request& request) {
    std::string payload(cases::request_limit, '\0');
    iovec part{payload.data(), payload.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * cases::passed_descriptors)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (received <= 0) return false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int descriptor;
            std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof descriptor);
            if (i < cases::passed_descriptors)
                request.descriptors[i] = descriptor;
            else
                close(descriptor);
        }
    }
    payload.resize(static_cast<std::size_t>(received));
    for (std::size_t start = 0; start < payload.size();) {
        const std::size_t end = payload.find('\0', start);
        if (end == std::string::npos) break;  // a word without its NUL is not taken
        request.words.push_back(payload.substr(start, end - start));
        start = end + 1;
    }
    const bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                       request.descriptors[cases::passed_descriptors - 1] >= 0 &&
                       request.words.size() >= 3;
    if (!whole) close_request(request);
    return whole;
}

// In the case's process: gives back what belongs to the server, takes the client's streams,
// directory and mask, and fills `args`.
static void enter_case(ServerState& state, Request& request, std::vector<std::string>& args) {
    setpgid(0, 0);
    for (const Client& client : state.clients)
        if (client.socket >= 0) close(client.socket);
    close(state.listener);
    close(state.child_signals);
    sigprocmask(SIG_SETMASK, &state.caller_mask, nullptr);
    for (int stream = 0; stream < cases::passed_descriptors; ++stream)
        dup2(request.descriptors[stream], stream);  // dup2 leaves close-on-exec off
    for (int descriptor : request.descriptors)
        if (descriptor >= cases::passed_descriptors) close(descriptor);
    if (chdir(request.words[0].c_str()) != 0) {
        std::fprintf(stderr, "case server: cannot enter %s: %s\n", request.words[0].c_str(),
                     std::strerror(errno));
        std::_Exit(1);
    }
    umask(static_cast<mode_t>(std::strtoul(request.words[1].c_str(), nullptr, 8)));
    args.assign(request.words.begin() + 2, request.words.end());
    state.clients.clear();
}

static void send_word(int socket, std::uint32_t word) {
    // The client may have gone; MSG_NOSIGNAL keeps that from ending the server.
    (void)!send(socket, &word, sizeof word, MSG_NOSIGNAL);
}

// Answers the clients whose cases have ended. A case's process group ends with it, so nothing a
// case started outlives it.
static void reap_cases(ServerState& state) {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        kill(-pid, SIGKILL);
        for (Client& client : state.clients) {
            if (client.case_pid != pid) continue;
            if (client.socket >= 0) {
                send_word(client.socket, static_cast<std::uint32_t>(status));
                close(client.socket);
            }
            client = Client{};
        }
        std::erase_if(state.clients, [](const Client& c) { return c.socket < 0 && c.case_pid == 0; });
    }
}

static void accept_client(ServerState& state) {
    const int socket = accept4(state.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) return;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        close(socket);  // only the user who started the server is served
        return;
    }
    state.clients.push_back(Client{socket, 0});
}

// A client's socket has something: the request of one still waiting, else the end of one whose
// case runs, which ends the case (ctest has stopped the client, say at its time limit). Returns
// true in a new case's process.
static bool serve_client(ServerState& state, std::size_t index, std::vector<std::string>& args) {
    Client& client = state.clients[index];
    if (client.case_pid != 0) {
        char ignored;
        if (recv(client.socket, &ignored, 1, MSG_DONTWAIT) > 0) return false;
        kill(-client.case_pid, SIGKILL);
        close(client.socket);
        client.socket = -1;  // answered by nobody; reap_cases forgets it
        return false;
    }
    Request request;
    if (!receive_request(client.socket, request)) {
        close(client.socket);
        client.socket = -1;
        std::erase_if(state.clients, [](const Client& c) { return c.socket < 0 && c.case_pid == 0; });
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        enter_case(state, request, args);
        return true;
    }
    close_request(request);
    if (pid < 0) {
        close(state.clients[index].socket);
        state.clients[index].socket = -1;
        std::erase_if(state.clients, [](const Client& c) { return c.socket < 0 && c.case_pid == 0; });
        return false;
    }
    setpgid(pid, pid);  // as the case does, so that a kill of the group cannot come before it
    state.clients[index].case_pid = pid;
    send_word(state.clients[index].socket, static_cast<std::uint32_t>(pid));
    return false;
}

bool case_server_requested() {
    return std::getenv(cases::server_variable) != nullptr;
}

void case_server_run(std::vector<std::string>& args) {
    const std::string name = std::getenv(cases::server_variable);
    const char* ready_text = std::getenv(cases::ready_variable);
    const int ready = ready_text != nullptr ? std::atoi(ready_text) : -1;
    unsetenv(cases::server_variable);
    unsetenv(cases::ready_variable);

    ServerState state;
    state.listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t length = cases::socket_address(name, address);
    if (state.listener < 0 || bind(state.listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(state.listener, 128) != 0)
        std::_Exit(0);  // another server has the name: the client asks that one
    if (ready >= 0) {
        (void)!write(ready, "r", 1);
        close(ready);
    }

    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, &state.caller_mask);
    state.child_signals = signalfd(-1, &child_signal, SFD_CLOEXEC | SFD_NONBLOCK);
    if (state.child_signals < 0) std::_Exit(1);

    std::vector<pollfd> watched;
    for (;;) {
        watched.assign({{state.listener, POLLIN, 0}, {state.child_signals, POLLIN, 0}});
        for (const Client& client : state.clients)
            watched.push_back({client.socket, client.socket >= 0 ? short(POLLIN) : short(0), 0});
        const int timeout = state.clients.empty() ? cases::idle_seconds * 1000 : -1;
        const int ready_count = poll(watched.data(), watched.size(), timeout);
        if (ready_count == 0) std::_Exit(0);  // idle: clients that come later start another
        if (ready_count < 0) {
            if (errno == EINTR) continue;
            std::_Exit(1);
        }
        if (watched[1].revents != 0) {
            signalfd_siginfo drained;
            while (read(state.child_signals, &drained, sizeof drained) > 0) {
            }
            reap_cases(state);
            continue;  // the clients' table has changed under `watched`
        }
        if (watched[0].revents != 0) accept_client(state);
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            if (serve_client(state, i - 2, args)) return;
            break;  // the table may have changed
        }
    }
}

}  // namespace testsupport
