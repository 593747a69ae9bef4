// Name patterns: POSIX extended regular expressions over names, matched whole or in part, with
// the groups of the last match substituted into a replacement ("\1" to "\9", "\0" the match).
#pragma once

#include <cstddef>
#include <cstdint>

struct name_pattern;
// Null when the pattern does not compile. The flags are 0 (no options).
name_pattern* pattern_compile(const char* pattern, std::int32_t flags);
void pattern_free(name_pattern* pattern);
// Nonzero when the pattern matches somewhere in the text; the match is kept for the substitution.
std::int32_t pattern_match(name_pattern* pattern, const char* text);
// The replacement with the groups of the last match put in, into the buffer (cut to its size,
// always terminated); an empty text when nothing matched.
void pattern_substitute(const name_pattern* pattern, const char* replacement, char* buffer,
                        std::size_t size);
