// Directory search and file attributes: the find-first / find-next / find-close service of the
// system the converter came from, over opendir, fnmatch and stat. A search pattern is a directory
// part and a name pattern ("dir/*.dat"); without a slash the directory is the current one. The
// name pattern "*.*" matches every name, as it did there. A search lists its matches in a fixed
// order: "." and ".." first, then the other names in byte order, so that listings are the same on
// every run.
#pragma once

#include <cstdint>

constexpr std::int32_t PLAT_NAME_SIZE = 260;  // an entry name and its zero byte fit

struct plat_find_entry {
    char name[PLAT_NAME_SIZE];  // the entry's name, without the directory
    bool is_directory;
    bool is_read_only;      // no write permission for the owner
    std::int64_t size;      // bytes
    std::int64_t modified;  // seconds since 1970 (UTC)
};

struct plat_file_attributes {
    bool is_directory;
    bool is_read_only;
    std::int64_t size;
    std::int64_t modified;
};

struct plat_find;  // an open search

// Starts a search: the first match goes into entry. Null when the directory cannot be read (errno
// from the system) or nothing matches (errno ENOENT). case_blind matches names ignoring case.
plat_find* plat_find_first(const char* pattern, bool case_blind, plat_find_entry* entry);
// The next match; false at the end.
[[nodiscard]] bool plat_find_next(plat_find* search, plat_find_entry* entry);
// Ends the search; false when search is null.
bool plat_find_close(plat_find* search);

// True when the pattern names something that exists: a name without wildcards (* ? [) a file or
// directory, a pattern with them in its last part the directory a search would look in (which
// may hold no match).
bool plat_find_pattern_exists(const char* pattern);

// The attributes of a path; false (errno set) when it cannot be examined.
[[nodiscard]] bool plat_file_attributes_get(const char* path, plat_file_attributes* attributes);
