// Dollar keywords of an entity: a text of the form "$WORD" from a fixed table of ten stands for
// a text of the entity (its name, the model file behind it, parts of that file's name, texts of
// its properties). Texts are at most KEYWORD_TEXT_LIMIT characters.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int32_t KEYWORD_COUNT = 10;
constexpr std::int32_t KEYWORD_TEXT_LIMIT = 132;
// The by-address form works in a buffer of two halves: the keyword, then the answer.
constexpr std::size_t KEYWORD_BUFFER_BYTES = 2 * KEYWORD_TEXT_LIMIT;
static_assert(KEYWORD_BUFFER_BYTES == 264);

// The keyword's position 0 to 9, or -1 when the text does not begin with a dollar sign or
// matches no keyword (letters compare without case).
std::int32_t entity_keyword_index(std::int32_t unused, const char* text);
// 1 when the keyword has a text for the entity (written to output, KEYWORD_TEXT_LIMIT + 1 bytes
// of room, terminated), else 0; a keyword with a null tag or a null output answers 1 without
// text.
std::int32_t entity_keyword_text(std::uint32_t tag, const char* keyword, char* output);
// By address: status 0 when found, 1 otherwise; with an output length above 0 on entry the answer
// is copied to output (at most that many characters) and its length stored.
void entity_keyword_text_ref(const std::uint32_t* tag, const std::int32_t* keyword_length,
                             const char* keyword, std::int32_t* output_length, char* output,
                             std::int32_t* status);
void entity_keyword_is_valid_ref(const std::uint32_t* tag, const std::int32_t* length,
                                 const char* characters, std::int32_t* flag);
