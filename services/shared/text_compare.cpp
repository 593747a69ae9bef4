// The text comparison of the shared model services over the run time's wildcard matcher.
#include "services/shared/text_compare.h"

#include <string>

#include "runtime/strmatch.h"

namespace {

// A length of zero or less gives an empty string without reading text; cast to an unsigned size, a
// negative length would become a huge count.
std::string bounded(const char* text, std::int32_t length) {
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

std::int32_t text_pattern_compare(const char* text, const std::int32_t* text_length,
                                  const char* pattern, const std::int32_t* pattern_length,
                                  const std::int32_t* fold) {
    const std::string t = bounded(text, *text_length);
    const std::string p = bounded(pattern, *pattern_length);
    // Only a fold of exactly 1 ignores case; 0, 2 or -1 compare the letters as they stand.
    return *fold == 1 ? wildcard_match_nocase('\\', '*', '?', p.c_str(), t.c_str())
                      : wildcard_match('\\', '*', '?', p.c_str(), t.c_str());
}
