// The annotation markup language: character classes, command letters, the tokeniser that every
// reader of a text pulls its characters through, the argument readers, and the count of the
// segments that the drawing exporter extracts from a line.
#include <cstring>

#include "graphics/text_views/text_constants.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_markup_inner.h"

namespace {

// The class of every byte value. Bytes above 127 are read as unsigned and drawn as letters.
constexpr std::int32_t class_of(std::int32_t code) {
    if (code == 3) return class_end_of_text;
    if (code == 13) return class_end_of_line;
    if (code < 32 || code == 127) return class_filler;
    if (code > 127) return class_letter;
    if (code == '!') return class_separator;
    if (code == '$') return class_escape;
    if (code == '.') return class_point;
    if (code >= '0' && code <= '9') return class_digit;
    if (code == '<') return class_tag_open;
    if (code == '>') return class_tag_close;
    if (code == '_') return class_name_char;
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return class_letter;
    if (code == ' ') return class_mark_a;
    return class_mark_b;
}

struct CharClassTable {
    std::int32_t classes[256];
    constexpr CharClassTable() : classes{} {
        for (std::int32_t c = 0; c < 256; ++c) classes[c] = class_of(c);
    }
};
constexpr CharClassTable char_class_table;

// Command types of the characters "#" (35) to "Z" (90); 0 is no command. "K" is read by the
// drawing readers only (the export count refuses it).
struct CommandLetter {
    char letter;
    std::int32_t type;
};
// clang-format off
constexpr CommandLetter COMMAND_LETTERS[] = {
    {'#', 19},  // frames
    {'$', 25},  // symbol at one and a half times the height
    {'%', 24},
    {'&', 12},
    {'(', 21},  // tall bracket, left form
    {')', 21},  // right form
    {'+', 20},  // frame divider, the frame-row tag
    {'A', 26},  // built-in symbols A to G
    {'B', 29},  // built-in symbols s and t
    {'C', 28},  // colour
    {'D', 9},
    {'E', 10},  // the rest of the line is ignored
    {'F', 5},   // font
    {'G', 22},  // slant
    {'H', 7},   // raised block
    {'I', 11},  // circled symbol
    {'J', 18},  // line spacing
    {'K', 15},
    {'L', 8},   // lowered block
    {'M', 2},   // move along
    {'N', 27},  // named symbol
    {'O', 1},   // first rule
    {'P', 4},   // line width
    {'Q', 13},  // slashed fraction
    {'R', 14},  // stacked at two thirds
    {'S', 3},   // height
    {'T', 16},  // stack without bar
    {'U', 17},  // second rule
    {'V', 23},  // stacked with bar
    {'Z', 6},   // spacing
};
// clang-format on
constexpr std::int32_t command_of(std::int32_t code) {
    for (const CommandLetter& c : COMMAND_LETTERS)
        if (c.letter == code) return c.type;
    return 0;
}

// Characters the export count accepts after "$".
bool export_escape_ok(char c) {
    return c == '$' || c == '<' || c == '>' || (c >= 'a' && c <= 'u');
}

// Characters the export count accepts after "<".
bool export_command_ok(char c) {
    if (std::strchr("#$%&()+", c) != nullptr && c != '\0') return true;
    return c >= 'A' && c <= 'Z' && c != 'K' && c != 'W' && c != 'X' && c != 'Y';
}

bool at_line_end(char c) {
    return c == '\0' || c == TEXT_END_OF_TEXT || c == '\n' || c == TEXT_END_OF_LINE;
}

// The position after the ">" that closes the tag whose "<" is at `open`; the end when none.
std::int32_t past_tag(const char* text, std::int32_t open) {
    std::int32_t p = open + 1;
    while (!at_line_end(text[p]) && text[p] != '>') ++p;
    return text[p] == '>' ? p + 1 : p;
}

// Position of the next "<" from p on; -1 when none.
std::int32_t next_tag(const char* text, std::int32_t p) {
    for (; text[p] != '\0'; ++p)
        if (text[p] == '<') return p;
    return -1;
}

}  // namespace

// ---- Stacked constructs
// ---------------------------------------------------------------------------

bool text_markup::is_construct_letter(char c) {
    return c == 'Q' || c == 'R' || c == 'T' || c == 'V';
}

std::int32_t text_markup::construct_walk(const char* text, std::int32_t letter,
                                         construct_piece pieces[CONSTRUCT_PIECES_MAX],
                                         std::int32_t* end) {
    std::int32_t count = 0;
    auto add = [&](piece_kind kind, std::int32_t first, std::int32_t last, std::int32_t c) {
        if (count < CONSTRUCT_PIECES_MAX) pieces[count] = {kind, first, last, c};
        ++count;
    };
    add(piece_kind::opening, letter - 1, letter, text[letter]);
    // What each open "<" opened: a construct letter, or 0 for an ordinary tag.
    char opened[CONSTRUCT_PIECES_MAX] = {text[letter]};
    std::int32_t depth = 1;
    bool separator_seen = false;
    bool previous_markup = true;  // the command letter
    bool after_markup_open = false;
    std::int32_t run_start = -1;
    std::int32_t run_open = -1;  // the "<" whose tag the run belongs to; -1 for plain text
    std::int32_t p = letter + 1;
    // Closes the run before markup at position p: ">" before the first "!" drops it, a run that
    // follows a "<" is that tag (a piece of its own in the second part).
    auto end_run = [&](std::int32_t at) {
        if (run_start < 0) return;
        const bool drops = text[at] == '>' && !separator_seen;
        if (!drops) {
            if (run_open >= 0 && text[at] == '>')
                add(piece_kind::tag, run_open, at, 0);
            else
                add(piece_kind::run, run_start, at - 1, 0);
        }
        run_start = -1;
    };
    while (depth > 0 && text[p] != '\0') {
        const char c = text[p];
        bool markup = c == '!' || c == '<' || c == '>' || c == '$';
        if (!markup && after_markup_open && is_construct_letter(c)) markup = true;
        if (markup && !previous_markup) end_run(p);
        if (!markup) {
            if (run_start < 0) {
                run_start = p;
                run_open = previous_markup && p > 0 && text[p - 1] == '<' ? p - 1 : -1;
            }
            previous_markup = false;
            after_markup_open = false;
            ++p;
            continue;
        }
        previous_markup = true;
        const bool construct_letter = after_markup_open;
        after_markup_open = false;
        if (construct_letter && c != '<' && c != '>' && c != '!' && c != '$') {
            ++p;  // the letter of a nested construct, counted with its opening
            continue;
        }
        if (c == '$') {
            // The escaped character is markup as well.
            add(piece_kind::escape, p, text[p + 1] == '\0' ? p : p + 1, 0);
            p += text[p + 1] == '\0' ? 1 : 2;
            continue;
        }
        if (c == '<') {
            const char next = text[p + 1];
            const bool nested = is_construct_letter(next);
            if (depth < CONSTRUCT_PIECES_MAX) opened[depth] = nested ? next : 0;
            ++depth;
            after_markup_open = true;
            if (nested) add(piece_kind::opening, p, p + 1, next);
        } else if (c == '!') {
            const char owner = depth - 1 < CONSTRUCT_PIECES_MAX ? opened[depth - 1] : 0;
            if (owner != 0) add(piece_kind::separator, p, p, owner);
            separator_seen = true;
        } else {  // ">"
            --depth;
            const char owner = depth < CONSTRUCT_PIECES_MAX ? opened[depth] : 0;
            if (owner != 0) add(piece_kind::closing, p, p, owner);
        }
        ++p;
    }
    *end = p;
    return count;
}

// ---- Tokeniser
// -----------------------------------------------------------------------------------

std::int32_t text_char_class_of(std::int32_t code) {
    return char_class_table.classes[code & 0xFF];
}

std::int32_t text_command_of(std::int32_t code) {
    return code >= '#' && code <= 'Z' ? command_of(code) : 0;
}

// The byte at the scan position; past the buffer it reads as an end of text.
static std::int32_t scan_byte() {
    text_layout_state& s = text_state();
    if (s.scan_position < 0 || s.scan_position >= TEXT_LINE_CAPACITY) return TEXT_END_OF_TEXT;
    return static_cast<unsigned char>(s.line_buffer[s.scan_position]);
}

void text_next_char_index() {
    text_layout_state& s = text_state();
    s.current_char = scan_byte();
    s.char_class = text_char_class_of(s.current_char);
    if (s.scan_position < TEXT_LINE_CAPACITY) ++s.scan_position;
}

void text_read_char() {
    text_layout_state& s = text_state();
    s.escape_char = scan_byte();
    if (s.scan_position < TEXT_LINE_CAPACITY) ++s.scan_position;
    if (s.escape_char == TEXT_END_OF_TEXT)
        s.escape_kind = 1;
    else if (s.escape_char == TEXT_END_OF_LINE)
        s.escape_kind = 2;
    else if (s.escape_char < 32 || s.escape_char > 126)
        s.escape_kind = 3;
    else
        s.escape_kind = 4;
}

void text_char_token_type() {
    text_layout_state& s = text_state();
    s.command_type = -1;
    text_next_char_index();
    if (s.current_char >= 'a' && s.current_char <= 'z') s.current_char -= 'a' - 'A';
    const std::int32_t type = text_command_of(s.current_char);
    if (type <= 0) {
        s.text_error = 2;
        return;
    }
    s.command_type = type;
}

void text_read_int_arg(std::int32_t* value, std::int32_t* digits) {
    text_layout_state& s = text_state();
    *value = 0;
    *digits = 0;
    for (;;) {
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k == class_filler || (k >= class_letter && k <= class_mark_b)) continue;
        if (k == class_end_of_text || k == class_end_of_line || k == class_tag_open) {
            s.text_error = 1;
            return;
        }
        if (k == class_tag_close) return;
        // A value that would overflow stops growing; the digits are still counted.
        if (*value < 100000000) *value = *value * 10 + s.current_char - '0';
        ++*digits;
    }
}

void text_read_real_arg(double* value, std::int32_t* digits) {
    text_layout_state& s = text_state();
    *value = 0.0;
    *digits = 0;
    bool point_seen = false;
    std::int32_t fraction_digits = 0;
    for (;;) {
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k == class_filler || (k >= class_letter && k <= class_mark_a) || k == class_mark_b)
            continue;
        if (k == class_end_of_text || k == class_end_of_line || k == class_tag_open) {
            s.text_error = 2;
            return;
        }
        if (k == class_tag_close) break;
        if (k == class_digit) {
            *value = *value * 10.0 + (s.current_char - '0');
            ++*digits;
            if (point_seen) ++fraction_digits;
            continue;
        }
        point_seen = true;  // class 8 and any class above 12
    }
    for (std::int32_t k = 0; k < fraction_digits; ++k) *value /= 10.0;
}

void text_skip_to_tag_end() {
    text_layout_state& s = text_state();
    for (;;) {
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k == class_filler || (k >= class_letter && k <= class_digit)) continue;
        if (k != class_tag_close) s.text_error = 2;
        return;
    }
}

std::int32_t text_read_symbol_name(char name[8]) {
    text_layout_state& s = text_state();
    std::int32_t length = 0;
    for (;;) {
        text_next_char_index();
        const std::int32_t k = s.char_class;
        if (k == class_tag_close) break;
        if ((k == class_letter || k == class_digit || k == class_name_char) && length < 8) {
            name[length++] = static_cast<char>(s.current_char);
            continue;
        }
        return 0;
    }
    for (std::int32_t k = length; k < 8; ++k) name[k] = text_const::SYMBOL_NAME_FILL[k];
    return 1;
}

// ---- Export count
// --------------------------------------------------------------------------------

std::int32_t text_markup_scan(const char* text, std::int32_t* count) {
    *count = 0;
    std::int32_t p = 0;
    while (text[p] != '\0') {
        const char c = text[p];
        if (c == '$') {
            if (!export_escape_ok(text[p + 1])) return -2;
            ++*count;
            p += 2;
        } else if (c != '<') {
            ++*count;
            while (text[p] != '\0' && text[p] != '<' && text[p] != '$' && !at_line_end(text[p]))
                ++p;
        } else {
            const char command = text[p + 1];
            if (!export_command_ok(command)) return -2;
            if (command == 'H' || command == 'L') {
                const std::int32_t partner = next_tag(text, past_tag(text, p));
                if (partner < 0) {
                    p = past_tag(text, p);
                } else {
                    if (text[partner + 1] != command) return -2;
                    ++*count;
                    p = past_tag(text, partner);
                    if (command == 'L' && text[p] == '<' && text[p + 1] == 'L') {
                        --*count;
                        const std::int32_t after = past_tag(text, p);
                        if (text[after] == '<' && text[after + 1] == 'H') --*count;
                    }
                }
            } else if (text_markup::is_construct_letter(command)) {
                text_markup::construct_piece pieces[text_markup::CONSTRUCT_PIECES_MAX];
                std::int32_t end = 0;
                *count += text_markup::construct_walk(text, p + 1, pieces, &end);
                p = end;
                if (text[p] == '>') ++p;
            } else {
                ++*count;
                p = past_tag(text, p);
            }
        }
        if (text[p] == TEXT_END_OF_TEXT || text[p] == '\n' || text[p] == TEXT_END_OF_LINE) ++p;
    }
    return 0;
}
