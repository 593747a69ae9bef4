// Name patterns over the standard library's regular expressions.
#include "services/shared/name_patterns.h"

#include <cctype>
#include <cstring>
#include <regex>
#include <string>

struct name_pattern {
    std::regex expression;
    bool matched = false;
    // The groups hold iterators into this string, so it must stay unchanged for as long as they
    // are used.
    std::string text;  // the text of the last match, which the groups point into
    std::smatch groups;
};

name_pattern* pattern_compile(const char* pattern, std::int32_t) {
    try {
        auto* compiled = new name_pattern;
        try {
            // A malformed pattern throws here, and the half-made object is freed before null is
            // returned.
            compiled->expression = std::regex(pattern, std::regex::extended);
        } catch (const std::regex_error&) {
            delete compiled;
            return nullptr;
        }
        return compiled;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void pattern_free(name_pattern* pattern) {
    delete pattern;
}

std::int32_t pattern_match(name_pattern* pattern, const char* text) {
    if (pattern == nullptr) return 0;
    // The name is copied first and the copy is searched, so the groups stay usable after the
    // caller's text is gone. Each call replaces the previous match.
    pattern->text = text;
    pattern->matched = std::regex_search(pattern->text, pattern->groups, pattern->expression);
    return pattern->matched ? 1 : 0;
}

void pattern_substitute(const name_pattern* pattern, const char* replacement, char* buffer,
                        std::size_t size) {
    // With no room even for the terminator, size - 1 below would wrap round to a huge length.
    if (size == 0) return;
    std::string out;
    if (pattern != nullptr && pattern->matched) {
        for (const char* at = replacement; *at != '\0'; ++at) {
            // One digit is taken, so "\12" is group 1 followed by a plain 2. A backslash before
            // anything else is copied as it stands.
            if (at[0] == '\\' && std::isdigit(static_cast<unsigned char>(at[1])) != 0) {
                const auto group = static_cast<std::size_t>(at[1] - '0');
                // A group number the pattern does not have adds nothing.
                if (group < pattern->groups.size()) out += pattern->groups[group].str();
                ++at;
                continue;
            }
            out += *at;
        }
    }
    const std::size_t length = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(buffer, out.data(), length);
    buffer[length] = '\0';
}
