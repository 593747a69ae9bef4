// Entries of shared libraries: the file checks before dlopen, then dlopen and dlsym.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Why the file may not be loaded, or null when it may.
static const char* library_refusal(const char* path) {
    // Tested first because stat needs a path, and a null one must not be dereferenced.
    if (path == nullptr || path[0] != '/') return "not an absolute path";
    struct stat status {};
    if (stat(path, &status) != 0) return "no such file";
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    // Either write bit is enough to refuse: mode 0664 fails through the group bit, 0644 passes.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by others than its owner";
    if (status.st_uid != 0 && status.st_uid != geteuid()) return "owned by another user";
    return nullptr;
}

plat_entry plat_library_entry(const char* path, const char* entry, void** library_out, char* reason,
                              std::size_t reason_size) {
    *library_out = nullptr;
    // With a reason_size of 0 nothing is written to reason, here or by snprintf, so it may then be
    // null.
    if (reason_size > 0) reason[0] = '\0';
    if (const char* refusal = library_refusal(path)) {
        std::snprintf(reason, reason_size, "%s", refusal);
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Kept in a variable because dlerror clears its message: a second call would give null.
        const char* error = dlerror();
        std::snprintf(reason, reason_size, "%s", error != nullptr ? error : "not loaded");
        return nullptr;
    }
    *library_out = library;
    void* address = entry != nullptr ? dlsym(library, entry) : nullptr;
    if (address == nullptr) {
        std::snprintf(reason, reason_size, "no entry %s", entry != nullptr ? entry : "(none)");
        return nullptr;
    }
    return reinterpret_cast<plat_entry>(address);
}
