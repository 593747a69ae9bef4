// User, node, release, page size and program file name over the password database, uname,
// sysconf and /proc.
#include "platform/sysinfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Copies text into buffer, cut to size - 1 characters.
static bool copy_cut(const char* text, char* buffer, std::size_t size) {
    // An empty text counts as no name, and the buffer is then left as it was.
    if (buffer == nullptr || size == 0 || text == nullptr || text[0] == '\0') return false;
    // snprintf ends the text with a null even when it cuts: size 4 turns "host" into "hos".
    std::snprintf(buffer, size, "%s", text);
    return true;
}

bool plat_user_name(char* buffer, std::size_t size) {
    long record_size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (record_size <= 0) record_size = 16384;
    std::vector<char> record(static_cast<std::size_t>(record_size));
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry also gives 0, but with found null. found->pw_name points into
    // record, so it must be copied out before record goes.
    if (getpwuid_r(geteuid(), &entry, record.data(), record.size(), &found) == 0 &&
        found != nullptr)
        return copy_cut(found->pw_name, buffer, size);
    char login[256];
    if (getlogin_r(login, sizeof login) == 0) return copy_cut(login, buffer, size);
    return false;
}

bool plat_node_name(char* buffer, std::size_t size) {
    utsname names{};
    if (uname(&names) != 0) return false;
    return copy_cut(names.nodename, buffer, size);
}

bool plat_os_version(std::int32_t* major, std::int32_t* minor) {
    utsname names{};
    if (uname(&names) != 0) return false;
    int read_major = 0, read_minor = 0;
    // A release such as 6.8.0-45-generic gives 6 and 8; the outputs stay untouched unless both
    // numbers are read.
    if (std::sscanf(names.release, "%d.%d", &read_major, &read_minor) != 2) return false;
    *major = read_major;
    *minor = read_minor;
    return true;
}

std::int32_t plat_page_size() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::int32_t>(size) : 4096;
}

bool plat_module_file_name(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return false;
    const ssize_t length = readlink("/proc/self/exe", buffer, size);
    // readlink adds no null and cuts without an error, so a length equal to size may be a cut path
    // and leaves no room for the null.
    if (length <= 0 || static_cast<std::size_t>(length) >= size) return false;
    buffer[length] = '\0';
    return true;
}

void plat_sleep_seconds(std::int32_t seconds) {
    // A negative count would turn into a huge unsigned one.
    if (seconds > 0) sleep(static_cast<unsigned>(seconds));
}
