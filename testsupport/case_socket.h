// The socket between the case client (case_client.cpp), which ctest starts once for each test
// case, and the case server of a test executable (case_server.cpp), which starts once, with the
// sanitizers set up and the core library loaded, and forks one process for each case.
//
// The socket is a sequenced-packet socket in the abstract namespace, named for the executable
// (its path, inode, size and time of change), the user and the whole environment, so that a
// rebuilt executable or a run with other settings gets a server of its own.
//
// The exchange, one packet each:
//   client -> server  the request: the client's standard input, output and error passed as
//                     descriptors, and the words of the case, each ended by a NUL byte: the
//                     working directory, the file-creation mask in octal, then the arguments
//                     (the first the executable's path)
//   server -> client  started: 4 bytes, the case process's id (host order); the case runs
//   server -> client  ended: 4 bytes, the case process's wait status (host order)
// A client that loses the socket before "started" asks again; one that loses it after "started"
// reports the case as failed. A server that loses its client ends the case's process group.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace testsupport::cases {

// Environment of the server's start: the socket name to serve, and the descriptor on which the
// server writes one byte once it listens.
inline constexpr const char* server_variable = "MDDXF_CASE_SERVER";
inline constexpr const char* ready_variable = "MDDXF_CASE_SERVER_READY";
// Set to "direct" in the environment of ctest, the client runs each case as a process of its own
// started from the executable, without a server.
inline constexpr const char* runner_variable = "MDDXF_CASE_RUNNER";

inline constexpr int passed_descriptors = 3;           // standard input, output and error
inline constexpr std::size_t request_limit = 64 * 1024;  // bytes of the words of one request
inline constexpr int idle_seconds = 20;                 // a server without cases ends after this

// Fills the address of the socket named `name` in the abstract namespace; returns its length.
inline socklen_t socket_address(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] = 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace testsupport::cases
