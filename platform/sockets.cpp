// Windows Sockets numbers of the system's error numbers, and the start-up that BSD sockets do
// not need.
#include "platform/sockets.h"

#include <cerrno>
#include <cstring>

namespace {
struct error_pair {
    int system_error;
    std::int32_t socket_number;
};
// Every socket error number that has a system error of the same meaning; 10067 (too many
// processes), 10091 to 10093 and the name-service numbers 11001 to 11004 have none.
constexpr error_pair socket_numbers[] = {
    {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},  {EALREADY, 10037},
    {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},        {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {ENOBUFS, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
    {ELOOP, 10062},           {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},    {EUSERS, 10068},
    {EDQUOT, 10069},          {ESTALE, 10070},       {EREMOTE, 10071},
};
constexpr std::int32_t VERSION_NOT_SUPPORTED = 10092;
}  // namespace

std::int32_t plat_socket_startup(std::uint16_t version, void* record, std::size_t record_size) {
    if (record != nullptr && record_size > 0) std::memset(record, 0, record_size);
    const auto major = static_cast<std::uint16_t>(version & 0xff);
    const auto minor = static_cast<std::uint16_t>(version >> 8);
    if (major < 1 || (major == 1 && minor < 1)) return VERSION_NOT_SUPPORTED;
    if (record != nullptr && record_size >= sizeof version)
        std::memcpy(record, &version, sizeof version);  // the version in use
    return 0;
}

std::int32_t plat_socket_error_number(int system_error) {
    for (const error_pair& pair : socket_numbers)
        if (pair.system_error == system_error) return pair.socket_number;
    return 0;
}
