// The path normaliser: turns a user's file name into the full name that the operating-system
// layer opens, under the directory of its prefix character, with "." and ".." resolved, default
// extensions added or removed, the case mode applied, and components checked.
//
// Two separator modes. Forward-slash mode (the default here): "/" separates components and their
// characters are not checked (a zero byte is still refused: the system would cut the name there)
// nor is their length held to the 30 characters of backslash names.
// Backslash mode: "\" separates components, a drive letter and colon may lead, every character
// must be allowed by name_char_class, and the case modes apply. The mode is taken from the
// forward-slash variable the first time a name is normalised, or set by path_separator_mode_set.
#include <array>
#include <cctype>
#include <climits>

#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_inner.h"

using namespace fileunit_inner;

namespace {

// Unset or any value but one beginning with 0, n, N, b or B: forward slash.
constexpr const char* SLASH_VARIABLE = "MDDXF_FILE_SLASH";

constexpr std::int32_t LAST_PART_MAX = 26;  // a last part cut before an extension is added
constexpr std::int32_t WORK_MAX = 2 * FILE_PATH_MAX + 2;  // a name, a separator and `other`

struct PathState {
    path_normaliser_fn replacement;  // replaces path_normalise while set
    std::int32_t separator_mode;     // 0 not yet decided, 1 backslash, 2 forward slash
};
constinit PathState path_state{};

// name_char_class: 1 allowed in names, 2 a wildcard, 0 refused; indexed by the byte value.
constexpr std::array<std::uint8_t, 256> make_char_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 33; c < 256; ++c) classes[c] = 1;
    for (unsigned char refused : std::string_view("\"/:<>\\|\x7f")) classes[refused] = 0;
    classes['*'] = 2;
    classes['?'] = 2;
    return classes;
}
constexpr std::array<std::uint8_t, 256> name_char_class = make_char_classes();

std::uint8_t char_class(char c) {
    return name_char_class[static_cast<unsigned char>(static_cast<signed char>(c))];
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The output being built: at most `limit` characters, 132 for a counted name, the system's limit
// for the long-name form.
struct PathOutput {
    explicit PathOutput(std::int32_t most) : limit(most) {}
    char text[FILE_PATH_MAX];
    std::int32_t length = 0;
    std::int32_t limit;

    bool add(char c) {
        if (length >= limit) return false;
        text[length++] = c;
        return true;
    }
    bool add(std::string_view part) {
        if (static_cast<std::size_t>(limit - length) < part.size()) return false;
        std::memcpy(text + length, part.data(), part.size());
        length += static_cast<std::int32_t>(part.size());
        return true;
    }
    std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
    bool ends_with(char c) const { return length > 0 && text[length - 1] == c; }
};

// Characters at the start of the output that ".." never removes: one or two leading separators,
// or in backslash mode a drive letter, its colon and the separator after them.
std::int32_t root_length(std::string_view output, char separator) {
    if (!output.empty() && output[0] == separator)
        return output.size() > 1 && output[1] == separator ? 2 : 1;
    if (separator == '\\' && output.size() >= 2 &&
        std::isalpha(static_cast<unsigned char>(output[0])) && output[1] == ':')
        return output.size() > 2 && output[2] == '\\' ? 3 : 2;
    return 0;
}

struct Request {
    std::int32_t type;
    std::int32_t flags;
    std::uint32_t case_mode;
    char separator;
    bool backslash;
};

// Step back over the last component written: the output returns to just after the separator
// before it, never into its root.
void step_back(PathOutput& output, std::int32_t root) {
    if (output.length == 0) return;
    if (output.length <= root || output.length == 1) return;
    std::int32_t end = output.length;
    if (output.text[end - 1] == '/' || output.text[end - 1] == '\\') --end;
    while (end > root && output.text[end - 1] != '/' && output.text[end - 1] != '\\') --end;
    output.length = std::max(end, root);
}

char cased(char c, const Request& request, bool last) {
    if (request.flags & PATH_KEEP_CASE) return c;
    if (request.case_mode & FILE_CASE_UPPER) return upper(c);
    if (request.case_mode & FILE_CASE_LOWER) return lower(c);
    if (last && (request.flags & (PATH_JOIN | PATH_EMPTY_OK)) == 0) {
        if (request.case_mode & FILE_CASE_UPPER_LAST) return upper(c);
        if (request.case_mode & FILE_CASE_LOWER_LAST) return lower(c);
    }
    return c;
}

// Adds, removes or finds the default extension on `name` (the output, or the split-off last
// component). Returns -5, or the type found with PATH_FIND_TYPE, or `result` unchanged.
std::int32_t apply_extension(PathOutput& name, const Request& request, std::int32_t result) {
    std::int32_t component = name.length;
    while (component > 0 && name.text[component - 1] != request.separator) --component;
    std::int32_t dot = name.length;
    while (dot > component && name.text[dot - 1] != '.') --dot;
    const bool has_dot = dot > component;
    const std::string_view last_part(
        name.text + (has_dot ? dot : component),
        static_cast<std::size_t>(name.length - (has_dot ? dot : component)));
    const char* extension = file_type_extension(request.type);
    const bool extension_matches =
        has_dot && last_part.size() == 3 && *extension && upper(last_part[0]) == extension[0] &&
        upper(last_part[1]) == extension[1] && upper(last_part[2]) == extension[2];

    if ((request.flags & PATH_ADD_EXT) && *extension) {
        if (!extension_matches && name.length > component) {
            if (last_part.size() > static_cast<std::size_t>(LAST_PART_MAX))
                return FILE_NAME_REFUSED;
            name.length = std::min(name.length, component + LAST_PART_MAX);
            const bool upper_case = request.case_mode & (FILE_CASE_UPPER | FILE_CASE_UPPER_LAST);
            if (!name.add('.')) return FILE_NAME_REFUSED;
            for (int i = 0; i < 3; ++i) {
                if (!name.add(upper_case ? extension[i] : lower(extension[i])))
                    return FILE_NAME_REFUSED;
            }
        }
    } else if ((request.flags & PATH_REMOVE_EXT) && extension_matches) {
        name.length = dot - 1;
    }

    if ((request.flags & PATH_FIND_TYPE) == 0) return result;
    std::int32_t end = name.length;
    std::int32_t found_dot = end;
    while (found_dot > component && name.text[found_dot - 1] != '.') --found_dot;
    if (found_dot == component || end - found_dot != 3) return result;
    const char wanted[3] = {upper(name.text[found_dot]), upper(name.text[found_dot + 1]),
                            upper(name.text[found_dot + 2])};
    for (std::int32_t type = 0; type < FILE_TYPE_COUNT; ++type) {
        const char* candidate = file_type_extension(type);
        if (*candidate && std::memcmp(candidate, wanted, 3) == 0) return type;
    }
    return result;
}

// The normaliser itself over names of at most `limit` characters, in and out.
std::int32_t normalise(std::string_view in, const Request& request, std::string_view other,
                       std::int32_t limit, std::string* out, std::string* other_out) {
    const file_layer_settings& settings = file_layer_settings_get();
    if (in.size() > static_cast<std::size_t>(limit) ||
        other.size() > static_cast<std::size_t>(limit))
        return FILE_NAME_REFUSED;
    std::string_view name = in;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::int32_t prefix = 0;
    if (!name.empty() && name[0] == settings.prefix[0])
        prefix = 1;
    else if (!name.empty() && name[0] == settings.prefix[1])
        prefix = 2;

    const char separator = request.separator;
    PathOutput output(limit);
    std::size_t position = 0;
    const bool full =
        (request.flags & PATH_FULL) || ((request.flags & PATH_ZERO_END) && prefix != 0);
    if (!name.empty() && name[0] == separator) {
        output.add(separator);
        position = 1;
        if (name.size() > 1 && name[1] == separator) {
            output.add(separator);
            position = 2;
        }
    } else if (full && request.backslash && name.size() >= 2 &&
               std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        output.add(name.substr(0, 2));
        output.add('\\');
        position = name.size() > 2 && name[2] == '\\' ? 3 : 2;
    } else if (full) {
        const std::string_view directory = counted_view(settings.directories[prefix]);
        if (prefix != 0) position = 1;
        if (!output.add(directory)) return FILE_NAME_REFUSED;
        if (!directory.empty() && directory.back() != separator && !output.add(separator))
            return FILE_NAME_REFUSED;
    } else if (prefix != 0) {
        output.add(name[0]);
        position = 1;
    }
    const std::int32_t root = root_length(output.view(), separator);

    // The rest of the name, followed by `other` when it is to be joined.
    char work[WORK_MAX];
    std::size_t work_length = name.size() - position;
    std::memcpy(work, name.data() + position, work_length);
    if (request.flags & PATH_JOIN) {
        if (work_length > 0 && work[work_length - 1] != separator && !other.empty())
            work[work_length++] = separator;
        std::memcpy(work + work_length, other.data(), other.size());
        work_length += other.size();
    } else if (work_length == 0 && (request.flags & PATH_EMPTY_OK) == 0) {
        return FILE_NAME_REFUSED;
    }

    std::int32_t result = 0;
    bool split = false;
    PathOutput last_component(limit);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < work_length && work[end] != separator) ++end;
        const bool last =
            end >= work_length - (work_length > 0 && work[work_length - 1] == separator ? 1 : 0);
        const std::string_view component(work + start, end - start);
        bool wildcard = false;
        for (char c : component) {
            if (!request.backslash) {
                if (c == '\0') return FILE_NAME_REFUSED;
                continue;
            }
            const std::uint8_t kind = char_class(c);
            if (kind == 2 && (request.flags & PATH_WILDCARDS)) {
                wildcard = true;
            } else if (kind != 1) {
                return FILE_NAME_REFUSED;
            }
        }
        // Backslash names keep their short components; a forward-slash component may be as
        // long as the system lets it be, so that a directory of a long name can be reached.
        const std::size_t component_max =
            request.backslash ? static_cast<std::size_t>(FILE_COMPONENT_MAX) : NAME_MAX;
        if (component.size() > component_max) return FILE_NAME_REFUSED;
        if (wildcard && !last) return FILE_NAME_REFUSED;
        if (wildcard) result = 1;

        const bool dots = (request.flags & PATH_FULL) && (component == "." || component == "..");
        if (dots && component == ".." && output.length > 0) {
            step_back(output, root);
        } else if (dots && component == ".") {
            // dropped
        } else if (component.empty()) {
            if (last && (request.flags & (PATH_JOIN | PATH_EMPTY_OK)) == 0)
                return FILE_NAME_REFUSED;
        } else {
            PathOutput& target = last && (request.flags & PATH_SPLIT) ? last_component : output;
            if (&target == &last_component) split = true;
            for (char c : component) {
                if (!target.add(cased(c, request, last))) return FILE_NAME_REFUSED;
            }
            if (!last && end < work_length && !target.add(separator)) return FILE_NAME_REFUSED;
        }
        if (last || end >= work_length) break;
        start = end + 1;
    }

    if (output.length > 2 && output.ends_with(separator) && output.length > root) --output.length;
    if (request.flags & (PATH_ADD_EXT | PATH_REMOVE_EXT | PATH_FIND_TYPE)) {
        result = apply_extension(split ? last_component : output, request, result);
        if (result < 0) return result;
    }

    const bool zero_end = request.flags & PATH_ZERO_END;
    if (zero_end && (output.length >= limit || last_component.length >= limit))
        return FILE_NAME_REFUSED;
    out->assign(output.view());
    if (split && other_out) other_out->assign(last_component.view());
    return result;
}

Request request_of(std::int32_t type, std::int32_t flags) {
    Request request{};
    request.type = type;
    request.flags = flags;
    if (request.type >= 500) {
        request.type -= 500;
        request.flags |= PATH_KEEP_CASE;
    }
    if (request.type < 0 || request.type >= FILE_TYPE_COUNT) request.type = 0;
    if (request.type == 100) request.flags |= PATH_EMPTY_OK;
    request.separator = path_separator();
    request.backslash = request.separator == '\\';
    request.case_mode = file_layer_settings_get().flags & FILE_CASE_MASK;
    return request;
}

}  // namespace

void path_separator_mode_set(std::int32_t mode) {
    path_state.separator_mode = mode == 1 || mode == 2 ? mode : 0;
    if (mode == 2) file_layer_settings_get().flags &= static_cast<std::uint16_t>(~FILE_CASE_MASK);
}

std::int32_t path_separator_mode() {
    if (path_state.separator_mode == 0) {
        const char* value = env_get(SLASH_VARIABLE);
        const bool backslash = value &&
                               std::string_view("0nNbB").find(value[0]) != std::string_view::npos &&
                               value[0] != '\0';
        path_separator_mode_set(backslash ? 1 : 2);
    }
    return path_state.separator_mode;
}

char path_separator() {
    return path_separator_mode() == 1 ? '\\' : '/';
}

path_normaliser_fn path_normaliser_set(path_normaliser_fn routine) {
    path_state.replacement = routine;
    return routine;
}

std::int32_t path_normalise(const counted_string* in, const std::int32_t* type,
                            const std::int32_t* flags, counted_string* out, counted_string* other) {
    if (path_state.replacement) return path_state.replacement(in, type, flags, out, other);
    if (too_long(*in) || (other && (*flags & PATH_JOIN) && too_long(*other)))
        return FILE_NAME_REFUSED;
    // Copies first: in, out and other may be the same records.
    const std::string in_copy(counted_view(*in));
    const std::string other_copy(other && (*flags & PATH_JOIN) ? counted_view(*other) : "");
    std::string full, last;
    const std::int32_t result =
        normalise(in_copy, request_of(*type, *flags), other_copy, FILE_NAME_MAX, &full, &last);
    if (result < 0) return result;
    counted_set(*out, full);
    if (other && (*flags & PATH_SPLIT) && !last.empty()) counted_set(*other, last);
    return result;
}

std::int32_t path_normalise_long(std::string_view in, std::int32_t type, std::int32_t flags,
                                 std::string* out, std::string* other) {
    if (path_state.replacement) {
        // A replacement normaliser takes counted names only.
        counted_string in_counted{}, out_counted{}, other_counted{};
        if (in.size() > static_cast<std::size_t>(FILE_NAME_MAX) ||
            (other && other->size() > static_cast<std::size_t>(FILE_NAME_MAX)))
            return FILE_NAME_TOO_LONG;
        counted_set(in_counted, in);
        if (other) counted_set(other_counted, *other);
        const std::int32_t result =
            path_state.replacement(&in_counted, &type, &flags, &out_counted, &other_counted);
        if (result < 0) return result;
        out->assign(counted_view(out_counted));
        if (other) other->assign(counted_view(other_counted));
        return result;
    }
    const std::string in_copy(in);
    const std::string other_copy(other && (flags & PATH_JOIN) ? *other : std::string());
    return normalise(in_copy, request_of(type, flags), other_copy, FILE_PATH_MAX, out, other);
}
