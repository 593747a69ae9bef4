// The search for the data files of the motion reader (the word vocabularies): a name may begin
// with a directory marker standing for a directory variable, and is looked for as it stands,
// under the variable of its own name, as the file layer resolves it and in the home directory.
//
// The two markers default to '~' and '@'. MDDXF_DATA_OPTIONS may change them, once per run:
// "MARKER = c" sets the first, "PREFIX = c" the second (the first non-blank character behind
// the equals sign). A name beginning with the first marker continues the value of
// MDDXF_DATA_DIR1, one with the second that of MDDXF_DATA_DIR2 (of MDDXF_DATA_DIR1 when the two
// markers are equal).
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "motion/reader/reader.h"
#include "runtime/config.h"
#include "runtime/fileunit.h"

namespace {

constexpr const char* OPTIONS_VARIABLE = "MDDXF_DATA_OPTIONS";
constexpr const char* OPTION_KEYS[2] = {"MARKER", "PREFIX"};
constexpr const char* MARKER_DIRECTORIES[2] = {"MDDXF_DATA_DIR1", "MDDXF_DATA_DIR2"};
constexpr std::int32_t EXISTS_MODE = 0;

struct DataFileState {
    bool options_read = false;     // the options variable is read once per run
    char markers[2] = {'~', '@'};  // the first and second directory marker
};
constinit DataFileState data_files;

// The options variable: either key, blanks, '=' and the markers behind it.
void options_read() {
    if (data_files.options_read) return;
    data_files.options_read = true;
    const char* options = env_get(OPTIONS_VARIABLE);
    if (!options) return;
    const std::string_view text(options);
    for (const char* key : OPTION_KEYS) {
        const std::size_t found = text.find(key);
        if (found == std::string_view::npos) continue;
        std::size_t at = found + std::strlen(key);
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size() || text[at] != '=') continue;
        ++at;
        for (char& marker : data_files.markers) {
            while (at < text.size() && text[at] == ' ') ++at;
            if (at >= text.size()) return;
            marker = text[at++];
        }
        return;
    }
}

// The name with a leading marker replaced by its directory.
std::string marker_expanded(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name.empty()) return {};
    const char first = data_files.markers[0], second = data_files.markers[1];
    const char* variable = nullptr;
    if (name.front() == first)
        variable = MARKER_DIRECTORIES[0];
    else if (name.front() == second)
        variable = MARKER_DIRECTORIES[first == second ? 0 : 1];
    if (!variable) return std::string(name);
    const char* directory = env_get(variable);
    if (!directory) return std::string(name);
    return std::string(directory) + std::string(name.substr(1));
}

// Whether the file exists; the check's status in *status (negative when it does not).
bool exists(std::string_view name, std::int32_t* status) {
    if (name.empty() || name.size() > static_cast<std::size_t>(COUNTED_STRING_CAPACITY)) {
        *status = name.empty() ? FILE_NOT_FOUND : FILE_NAME_TOO_LONG;
        return false;
    }
    (void)file_op_1500_long(name, EXISTS_MODE, status);
    if (*status == 0) return true;
    if (*status > 0) *status = FILE_NOT_FOUND;  // 1: no such file
    return false;
}

}  // namespace

void data_file_resolve(const counted_string* name, counted_string* resolved, std::int32_t* status) {
    options_read();
    const std::string expanded = marker_expanded(counted_view(*name));
    counted_set(*resolved, expanded);
    *status = FILE_NOT_FOUND;

    std::string candidates[4];
    candidates[0] = expanded;
    if (const char* named = env_get(expanded.c_str())) candidates[1] = named;
    if (!expanded.empty() && expanded.size() <= static_cast<std::size_t>(COUNTED_STRING_CAPACITY)) {
        counted_string counted{}, found{};
        counted_set(counted, expanded);
        std::int32_t resolve_status = 0;
        (void)file_op_1820(&counted, &EXISTS_MODE, &found, &resolve_status);
        if (resolve_status >= 0) candidates[2] = std::string(counted_view(found));
    }
    if (const char* home = env_get(CONFIG_DIRECTORY_VARIABLE); home && !expanded.empty())
        candidates[3] = std::string(home) + "/" + expanded;
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        if (!exists(candidate, status)) continue;
        counted_set(*resolved, candidate);
        return;
    }
}

namespace {

// Whether the path lies inside the directory (both made real: links followed, no "." or "..").
bool real_inside(const std::string& directory, const std::string& path, std::string* real) {
    char* real_directory = ::realpath(directory.c_str(), nullptr);
    char* real_path = ::realpath(path.c_str(), nullptr);
    bool inside = false;
    if (real_directory && real_path) {
        const std::string_view base(real_directory), target(real_path);
        inside = target.size() > base.size() && target.substr(0, base.size()) == base &&
                 (base == "/" || target[base.size()] == '/');
        if (inside) *real = real_path;
    }
    std::free(real_directory);
    std::free(real_path);
    return inside;
}

}  // namespace

bool program_file_name_acceptable(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.find('\0') != std::string_view::npos) return false;
    // Any part "..", by either separator.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

void program_file_resolve(std::string_view name, std::string* resolved, std::int32_t* status) {
    resolved->clear();
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (!program_file_name_acceptable(name)) {
        *status = PROGRAM_FILE_REFUSED;
        return;
    }
    *status = FILE_NOT_FOUND;
    for (const char* variable : MARKER_DIRECTORIES) {
        const char* directory = env_get(variable);
        if (!directory || !*directory) continue;
        const std::string candidate = std::string(directory) + "/" + std::string(name);
        std::int32_t exists_status = 0;
        if (!exists(candidate, &exists_status)) continue;
        std::string real;
        if (!real_inside(directory, candidate, &real)) {
            *status = PROGRAM_FILE_REFUSED;  // a link out of the directory
            continue;
        }
        *resolved = real;
        *status = 0;
        return;
    }
}
