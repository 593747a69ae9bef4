// Sockets through the BSD socket calls, in place of the Windows Sockets library that the run
// time's socket wrappers (runtime/sockets.h) were written against: a start-up that has nothing to
// set up, and the Windows Sockets number of a system error number, which the wrappers' error
// texts are keyed by.
#pragma once

#include <cstddef>
#include <cstdint>

// The start-up of the socket library for the asked version (high byte minor, low byte major).
// BSD sockets need none: the record (record_size bytes) is cleared and receives the version in
// its first two bytes, and 0, success, is answered for every version from 1.1 on; 10092 (version
// not supported) below it.
[[nodiscard]] std::int32_t plat_socket_startup(std::uint16_t version, void* record,
                                               std::size_t record_size);

// The Windows Sockets number that stands for a system error number of a socket call (EINTR
// 10004, ECONNREFUSED 10061, ...); 0 for an error number that has none.
std::int32_t plat_socket_error_number(int system_error);
