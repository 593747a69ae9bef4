// Entries of shared libraries loaded at run time, over dlopen and dlsym. A library is loaded only
// from an absolute path to a regular file that no one but its owner may write, and whose owner is
// the user running the program or the system (root): a library named from outside the program
// runs with the program's rights, so a file that others could have replaced is refused.
#pragma once

#include <cstddef>

using plat_entry = void (*)();

// The entry of the library, or null with the reason in `reason` (cut to reason_size - 1
// characters). The library stays loaded; *library_out gets its handle (null on failure).
[[nodiscard]] plat_entry plat_library_entry(const char* path, const char* entry, void** library_out,
                                            char* reason, std::size_t reason_size);
