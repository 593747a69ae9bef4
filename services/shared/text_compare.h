// The text comparison of the shared model services: a text against a pattern of wildcards, as
// the motion interpreter matches names.
#pragma once

#include <cstdint>

// 1 when the first text_length characters of text match the first pattern_length characters of
// the pattern, else 0. In the pattern '*' matches any run of characters and '?' any one, '\'
// makes the next character literal; with fold 1 lower-case letters count as their capitals.
std::int32_t text_pattern_compare(const char* text, const std::int32_t* text_length,
                                  const char* pattern, const std::int32_t* pattern_length,
                                  const std::int32_t* fold);
