// Directory search over opendir and fnmatch, file attributes over stat.
#include "platform/dirsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Finds directory entries by wildcard pattern and reads file attributes through stat.
// plat_find_first reads the whole directory at once, closes it, sorts the matches and hands out
// the first; plat_find_next then walks that stored list, so files added or removed later do not
// change a running search. The caller owns the returned search and ends it with plat_find_close.
// The search and plat_file_attributes_get both go through fill_from_stat, so their attributes mean
// the same.
struct plat_find {
    std::vector<plat_find_entry> matches;  // in listing order
    std::size_t next = 0;                  // the match plat_find_next hands out
};

static void fill_from_stat(const struct stat& st, plat_file_attributes& attributes) {
    attributes.is_directory = S_ISDIR(st.st_mode);
    // Looks at the owner's write bit alone, whoever runs the process: mode 0444 gives true, 0644
    // false.
    attributes.is_read_only = (st.st_mode & S_IWUSR) == 0;
    attributes.size = static_cast<std::int64_t>(st.st_size);
    attributes.modified = static_cast<std::int64_t>(st.st_mtime);
}

// "." and ".." first, then byte order.
static bool listed_before(const plat_find_entry& a, const plat_find_entry& b) {
    auto rank = [](const char* name) {
        if (std::strcmp(name, ".") == 0) return 0;
        if (std::strcmp(name, "..") == 0) return 1;
        return 2;
    };
    const int ra = rank(a.name), rb = rank(b.name);
    if (ra != rb) return ra < rb;
    return std::strcmp(a.name, b.name) < 0;
}

// The directory a search pattern looks in: "." without a slash, "/" for a name right below the
// root.
static std::string search_directory(const char* pattern, const char* slash) {
    if (slash == nullptr) return ".";
    return slash == pattern ? "/" : std::string(pattern, slash);
}

plat_find* plat_find_first(const char* pattern, bool case_blind, plat_find_entry* entry) {
    const char* slash = std::strrchr(pattern, '/');
    const std::string directory = search_directory(pattern, slash);
    const char* file_pattern = slash == nullptr ? pattern : slash + 1;
    // fnmatch wants a dot in the name for "*.*"; turned into "*", the pattern also takes names
    // such as "Makefile".
    const std::string name_pattern = std::strcmp(file_pattern, "*.*") == 0 ? "*" : file_pattern;

    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return nullptr;
    auto* search = new (std::nothrow) plat_find;
    if (search == nullptr) {
        closedir(dir);
        errno = ENOMEM;
        return nullptr;
    }
    const int flags = case_blind ? FNM_CASEFOLD : 0;
    while (const dirent* found = readdir(dir)) {
        if (fnmatch(name_pattern.c_str(), found->d_name, flags) != 0) continue;
        plat_find_entry match{};
        std::strncpy(match.name, found->d_name, PLAT_NAME_SIZE - 1);
        struct stat st {};
        // Follows symbolic links, so a link to a directory counts as a directory. When the call
        // fails, as for a dangling link, the entry stays in the list with its attributes zero.
        if (fstatat(dirfd(dir), found->d_name, &st, 0) == 0) {
            plat_file_attributes attributes{};
            fill_from_stat(st, attributes);
            match.is_directory = attributes.is_directory;
            match.is_read_only = attributes.is_read_only;
            match.size = attributes.size;
            match.modified = attributes.modified;
        }
        search->matches.push_back(match);
    }
    closedir(dir);
    // No match gives null with ENOENT, so a search that exists holds at least one entry and
    // matches[0] below is valid.
    if (search->matches.empty()) {
        delete search;
        errno = ENOENT;
        return nullptr;
    }
    std::sort(search->matches.begin(), search->matches.end(), listed_before);
    *entry = search->matches[0];
    search->next = 1;
    return search;
}

bool plat_find_next(plat_find* search, plat_find_entry* entry) {
    if (search == nullptr || search->next >= search->matches.size()) return false;
    *entry = search->matches[search->next++];
    return true;
}

bool plat_find_close(plat_find* search) {
    if (search == nullptr) return false;
    delete search;
    return true;
}

bool plat_find_pattern_exists(const char* pattern) {
    const char* slash = std::strrchr(pattern, '/');
    const char* file_pattern = slash == nullptr ? pattern : slash + 1;
    struct stat st {};
    if (std::strpbrk(file_pattern, "*?[") == nullptr) return stat(pattern, &st) == 0;
    return stat(search_directory(pattern, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_file_attributes_get(const char* path, plat_file_attributes* attributes) {
    struct stat st {};
    if (stat(path, &st) != 0) return false;
    fill_from_stat(st, *attributes);
    return true;
}
