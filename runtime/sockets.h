// Socket wrappers: one routine per socket call that the system uses, each passing its arguments
// through unchanged and answering the call's own result (-1 with the error number set on
// failure), the start-up of the socket library, and a text for each socket error number. Nothing
// is buffered or retried here. Sockets are BSD sockets (platform/sockets.h); the error texts are
// keyed by the Windows Sockets numbers the system's callers know, to which the system's own
// error numbers are translated.
#pragma once

#include <cstdint>

// Starts the socket library asking for version 1.1 (0x101); 0 when it started.
[[nodiscard]] std::int32_t socket_startup();
// The text for the current error number: a socket error number (10004 ... 11004) as it stands or
// a system error number of a socket call through its socket error number; a default text for
// any other number, 0 included.
const char* socket_error_text();

[[nodiscard]] std::int32_t socket_open(std::int32_t family, std::int32_t type,
                                       std::int32_t protocol);
[[nodiscard]] std::int32_t socket_connect(std::int32_t socket, const void* address,
                                          std::int32_t length);
[[nodiscard]] std::int32_t socket_send(std::int32_t socket, const void* buffer, std::int32_t length,
                                       std::int32_t flags);
[[nodiscard]] std::int32_t socket_recv(std::int32_t socket, void* buffer, std::int32_t length,
                                       std::int32_t flags);
[[nodiscard]] std::int32_t socket_shutdown(std::int32_t socket, std::int32_t how);
[[nodiscard]] std::int32_t socket_close(std::int32_t socket);
std::uint32_t socket_htonl(std::uint32_t value);
std::uint32_t socket_ntohl(std::uint32_t value);
// The socket's own address (getsockname): the record and its length, by address.
[[nodiscard]] std::int32_t socket_name_query(std::int32_t socket, void* address,
                                             std::int32_t* length);
// The C library's close of any descriptor.
[[nodiscard]] std::int32_t socket_close_descriptor(std::int32_t descriptor);

// Further calls, each of 32-bit values (IPv4 addresses and ports in host order):
std::int32_t socket_call_a(std::int32_t value);   // htons
std::int32_t socket_call_b(std::int32_t value);   // ntohs
std::int32_t socket_call_c(std::int32_t socket);  // accepts a connection, its address not asked
std::int32_t socket_call_d(std::int32_t socket);  // 1 at the urgent-data mark (sockatmark)
std::int32_t socket_call_e(std::int32_t socket, std::int32_t backlog);  // listen
std::int32_t socket_call_f(std::int32_t socket, std::int32_t on);       // non-blocking on or off
std::int32_t socket_call_g(std::int32_t socket, std::int32_t option);   // a socket-level option
std::int32_t socket_call_h(std::int32_t socket, std::int32_t option,
                           std::int32_t value);  // sets a socket-level option
std::int32_t socket_call_i(std::int32_t socket, std::int32_t address,
                           std::int32_t port);  // binds to an IPv4 address
std::int32_t socket_call_j(std::int32_t socket, std::int32_t address,
                           std::int32_t port);  // connects to an IPv4 address
// Waits until the socket can be read (read nonzero) or written (write nonzero), at most the
// given seconds and microseconds: 1 ready, 0 time over, -1 failure.
[[nodiscard]] std::int32_t socket_call_k(std::int32_t socket, std::int32_t read, std::int32_t write,
                                         std::int32_t seconds, std::int32_t microseconds);
// Sets an option of a level to an integer value of width bytes (1, 2 or 4).
std::int32_t socket_call_l(std::int32_t socket, std::int32_t level, std::int32_t option,
                           std::int32_t value, std::int32_t width);

void socket_noop_a();
void socket_noop_b();
void socket_noop_c();
