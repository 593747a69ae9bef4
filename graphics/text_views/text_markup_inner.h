// The segments of a stacked construct as both the export count and the export layout walk them,
// so that the number counted and the segments laid out are the same by construction.
#pragma once

#include <cstdint>

namespace text_markup {

enum class piece_kind : std::int32_t {
    opening,    // the construct's (or a nested construct's) opening marker, at its "<"
    separator,  // at its "!"
    closing,    // at its ">"
    run,        // a run of plain characters
    tag,        // a tag of the second part, "<" to ">"
    escape,     // "$" and the escaped character
};

struct construct_piece {
    piece_kind kind;
    std::int32_t first;      // position of its first character in the text
    std::int32_t last;       // position of its last character
    std::int32_t construct;  // for markers: the construct's command letter
};

constexpr std::int32_t CONSTRUCT_PIECES_MAX = 300;

// Walks the construct whose command letter is at text[letter] (the "<" before it). Fills pieces
// and answers their count; *end receives the position after the construct's closing ">" (or the
// end of the text when it has none).
std::int32_t construct_walk(const char* text, std::int32_t letter,
                            construct_piece pieces[CONSTRUCT_PIECES_MAX], std::int32_t* end);

bool is_construct_letter(char c);

}  // namespace text_markup
