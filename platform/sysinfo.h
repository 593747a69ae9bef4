// What the system tells about itself, the user and the running program, in place of the user,
// computer-name, version, system-information and module services of the system the converter
// came from: the login name, the node name, the kernel release, the page size, the program's own
// file name and sleeping.
#pragma once

#include <cstddef>
#include <cstdint>

// The login name of the effective user, cut to size - 1 characters; false when the system knows
// none.
[[nodiscard]] bool plat_user_name(char* buffer, std::size_t size);
// The computer's node name, cut to size - 1 characters; false when the system gives none.
[[nodiscard]] bool plat_node_name(char* buffer, std::size_t size);
// The major and minor numbers of the running kernel's release; false when they cannot be read.
[[nodiscard]] bool plat_os_version(std::int32_t* major, std::int32_t* minor);
// The size of a memory page in bytes.
std::int32_t plat_page_size();
// The full path of the running program's file (/proc/self/exe); false when it does not fit or
// cannot be read.
[[nodiscard]] bool plat_module_file_name(char* buffer, std::size_t size);
// Waits the given number of seconds (a signal may end the wait early).
void plat_sleep_seconds(std::int32_t seconds);
