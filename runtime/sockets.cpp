// The socket wrappers over BSD sockets, and the texts of the socket error numbers.
#include "runtime/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sockets.h"

namespace {
constexpr std::uint16_t SOCKET_VERSION = 0x101;    // 1.1
constexpr std::size_t STARTUP_RECORD_BYTES = 400;  // the start-up's information, not kept

struct error_text {
    std::int32_t number;
    const char* text;
};
// The table is searched from the front for an exact number. Each number occurs once, so the order
// does not affect the result.
constexpr error_text socket_error_texts[] = {
    {10004, "The call was interrupted"},
    {10009, "Not a valid descriptor"},
    {10013, "Access to the socket is not permitted"},
    {10014, "An address given to the call is not valid"},
    {10022, "An argument is not valid"},
    {10024, "Too many descriptors are open"},
    {10035, "The call would block"},
    {10036, "A blocking call is in progress"},
    {10037, "The operation is already in progress"},
    {10038, "The descriptor is not a socket"},
    {10039, "A destination address is needed"},
    {10040, "The message is too long"},
    {10041, "The protocol is of the wrong type for the socket"},
    {10042, "The protocol option is not known"},
    {10043, "The protocol is not supported"},
    {10044, "The socket type is not supported"},
    {10045, "The operation is not supported on the socket"},
    {10046, "The protocol family is not supported"},
    {10047, "The address family is not supported by the protocol"},
    {10048, "The address is already in use"},
    {10049, "The address is not available"},
    {10050, "The network is down"},
    {10051, "The network cannot be reached"},
    {10052, "The network dropped the connection on reset"},
    {10053, "The connection was aborted"},
    {10054, "The connection was reset by the peer"},
    {10055, "No buffer space is left"},
    {10056, "The socket is already connected"},
    {10057, "The socket is not connected"},
    {10058, "The socket has been shut down"},
    {10059, "Too many references"},
    {10060, "The connection timed out"},
    {10061, "The connection was refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "The name is too long"},
    {10064, "The host is down"},
    {10065, "The host cannot be reached"},
    {10066, "The directory is not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "The disk quota is exceeded"},
    {10070, "The file handle is stale"},
    {10071, "The object is remote"},
    {10091, "The network subsystem is not ready"},
    {10092, "The socket library version is not supported"},
    {10093, "The socket library has not been started"},
    {11001, "The host is not known"},
    {11002, "The host is not known for now; try again"},
    {11003, "The name service failed and cannot recover"},
    {11004, "The name is valid but has no data of the kind asked for"},
};
constexpr const char* DEFAULT_ERROR_TEXT = "Unknown socket error";

// Address and port come in the host's byte order and are stored in network order. An address with
// its top bit set arrives as a negative number, and the unsigned cast keeps its bits. Only the low
// 16 bits of the port count: 65616 would become 80.
sockaddr_in ipv4_address(std::int32_t address, std::int32_t port) {
    // The braces clear the whole record, including the padding bytes at the end of sockaddr_in.
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(address));
    record.sin_port = htons(static_cast<std::uint16_t>(port));
    return record;
}
}  // namespace

std::int32_t socket_startup() {
    // The record serves only this call and is dropped on return; the caller learns nothing but the
    // result code.
    unsigned char record[STARTUP_RECORD_BYTES];
    return plat_socket_startup(SOCKET_VERSION, record, sizeof record);
}

const char* socket_error_text() {
    // errno is read before any other call can change it. For the same reason callers have to ask
    // for the text directly after the failure.
    const int current = errno;
    // Numbers from 10000 up are already in the table's numbering and are looked up as they are;
    // smaller ones are the system's own errno values and are translated first.
    const std::int32_t number = current >= 10000 ? current : plat_socket_error_number(current);
    for (const error_text& entry : socket_error_texts)
        if (entry.number == number) return entry.text;
    // This and the texts above are constants, so the caller must not free or change the result.
    return DEFAULT_ERROR_TEXT;
}

std::int32_t socket_open(std::int32_t family, std::int32_t type, std::int32_t protocol) {
    return ::socket(family, type, protocol);
}
std::int32_t socket_connect(std::int32_t socket, const void* address, std::int32_t length) {
    return ::connect(socket, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length));
}
std::int32_t socket_send(std::int32_t socket, const void* buffer, std::int32_t length,
                         std::int32_t flags) {
    // length must not be negative, since the cast to an unsigned size would make it huge. Fewer
    // bytes than asked for may be accepted, so a caller with more to send goes on from the
    // returned count. The count fits 32 bits because length did.
    return static_cast<std::int32_t>(
        ::send(socket, buffer, static_cast<std::size_t>(length), flags));
}
std::int32_t socket_recv(std::int32_t socket, void* buffer, std::int32_t length,
                         std::int32_t flags) {
    // On a stream socket, 0 for a non-zero length means that the peer has finished sending, while
    // -1 is an error with its number in errno.
    return static_cast<std::int32_t>(
        ::recv(socket, buffer, static_cast<std::size_t>(length), flags));
}
std::int32_t socket_shutdown(std::int32_t socket, std::int32_t how) {
    // This ends one or both directions of the connection but keeps the descriptor, which still has
    // to be closed.
    return ::shutdown(socket, how);
}
std::int32_t socket_close(std::int32_t socket) {
    return ::close(socket);
}
std::uint32_t socket_htonl(std::uint32_t value) {
    return htonl(value);
}
std::uint32_t socket_ntohl(std::uint32_t value) {
    return ntohl(value);
}
std::int32_t socket_name_query(std::int32_t socket, void* address, std::int32_t* length) {
    // length works both ways: it brings the room at address and takes back the size of the name. A
    // size larger than the room means the stored address was cut. The local copy is needed because
    // getsockname expects a socklen_t.
    socklen_t size = static_cast<socklen_t>(*length);
    const int result = ::getsockname(socket, static_cast<sockaddr*>(address), &size);
    *length = static_cast<std::int32_t>(size);
    return result;
}
std::int32_t socket_close_descriptor(std::int32_t descriptor) {
    // Sockets and files share one set of descriptor numbers, so this does the same as
    // socket_close. A descriptor must go through just one of the two, once, as its number may be
    // reused at once.
    return ::close(descriptor);
}

std::int32_t socket_call_a(std::int32_t value) {
    // The result is a 16-bit pattern from 0 to 65535. On a little-endian machine 80 (0x0050)
    // becomes 0x5000, which is 20480.
    return htons(static_cast<std::uint16_t>(value));
}
std::int32_t socket_call_b(std::int32_t value) {
    return ntohs(static_cast<std::uint16_t>(value));
}
std::int32_t socket_call_c(std::int32_t socket) {
    // The null arguments mean that the peer's address is not wanted. The result is a new
    // descriptor that the caller has to close; the listening socket stays open for further
    // connections.
    return ::accept(socket, nullptr, nullptr);
}
std::int32_t socket_call_d(std::int32_t socket) {
    // Gives 1 when the next byte to read is at the out-of-band mark, 0 when it is not, and -1 on
    // an error.
    return ::sockatmark(socket);
}
std::int32_t socket_call_e(std::int32_t socket, std::int32_t backlog) {
    // Has to come before socket_call_c, because accept fails on a socket that is not listening.
    return ::listen(socket, backlog);
}
std::int32_t socket_call_f(std::int32_t socket, std::int32_t on) {
    // The present flags are read first because F_SETFL replaces them all; setting O_NONBLOCK alone
    // would clear flags such as O_APPEND.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return -1;
    return ::fcntl(socket, F_SETFL, on != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}
std::int32_t socket_call_g(std::int32_t socket, std::int32_t option) {
    int value = 0;
    socklen_t size = sizeof value;
    // Reads options of the socket level whose value is an int. The value is the result itself,
    // with -1 for a failure. Reading SO_ERROR also clears the pending error.
    if (::getsockopt(socket, SOL_SOCKET, option, &value, &size) != 0) return -1;
    return value;
}
std::int32_t socket_call_h(std::int32_t socket, std::int32_t option, std::int32_t value) {
    const int setting = value;
    return ::setsockopt(socket, SOL_SOCKET, option, &setting, sizeof setting);
}
std::int32_t socket_call_i(std::int32_t socket, std::int32_t address, std::int32_t port) {
    const sockaddr_in record = ipv4_address(address, port);
    // Port 0 lets the system choose a free port, which socket_name_query can then report.
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&record), sizeof record);
}
std::int32_t socket_call_j(std::int32_t socket, std::int32_t address, std::int32_t port) {
    const sockaddr_in record = ipv4_address(address, port);
    // On a non-blocking socket this usually gives -1 with EINPROGRESS. The caller then waits with
    // socket_call_k for writing and reads SO_ERROR through socket_call_g to learn the outcome.
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&record), sizeof record);
}
std::int32_t socket_call_k(std::int32_t socket, std::int32_t read, std::int32_t write,
                           std::int32_t seconds, std::int32_t microseconds) {
    pollfd watched{socket,
                   static_cast<short>((read != 0 ? POLLIN : 0) | (write != 0 ? POLLOUT : 0)), 0};
    // poll counts in milliseconds, so 2 seconds and 500000 microseconds become 2500. Fractions are
    // dropped: 999 microseconds alone become 0, which checks without waiting. The LL keeps the
    // product from overflowing 32 bits.
    const long long milliseconds = 1000LL * seconds + microseconds / 1000;
    const int ready = ::poll(&watched, 1, static_cast<int>(milliseconds));
    // 0 means the time ran out. poll also reports errors and hang-ups that were not asked for, so
    // 1 says that the socket needs attention, not that data is there.
    return ready < 0 ? -1 : ready > 0 ? 1 : 0;
}
// Sets an option at any level with a value of 1, 2 or 4 bytes, for options that are not a plain
// int as socket_call_h assumes.
std::int32_t socket_call_l(std::int32_t socket, std::int32_t level, std::int32_t option,
                           std::int32_t value, std::int32_t width) {
    unsigned char bytes[4];
    switch (width) {
        case 1:
            bytes[0] = static_cast<unsigned char>(value);
            break;
        case 2: {
            // Narrowing first and copying afterwards picks the low half on either byte order:
            // 0x12345 is passed as 0x2345. Copying the first two bytes of value would pick the
            // high half on a big-endian machine.
            const auto half = static_cast<std::uint16_t>(value);
            std::memcpy(bytes, &half, sizeof half);
            break;
        }
        case 4:
            std::memcpy(bytes, &value, sizeof value);
            break;
        // Other widths are refused before the system is called, since bytes would then be unset or
        // too short; errno is set so that socket_error_text has a cause to work from.
        default:
            errno = EINVAL;
            return -1;
    }
    return ::setsockopt(socket, level, option, bytes, static_cast<socklen_t>(width));
}

// These three take nothing, change nothing and leave errno as it was.
void socket_noop_a() {}
void socket_noop_b() {}
void socket_noop_c() {}
