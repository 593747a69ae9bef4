// Glyph texts (class 13) drawn for picking (glyph_texts.cpp): strings of integer character codes
// drawn with the stroke glyphs of a font file, or as cell outlines, in the text's own plane. A
// text is hit when the base point of one of its glyph-drawn characters projects inside the
// window; the hit point is that point in window coordinates.
//
// The font file (its name in the environment variable GLYPH_FONT_VARIABLE) is a sequence of
// 16-bit little-endian words. Its first block of GLYPH_BLOCK_WORDS words starts with the header:
// w0, the cap line w1, w2 and the base line w3. Glyphs stand in pages of GLYPH_PAGE_WORDS words,
// GLYPH_PAGE_GLYPHS glyphs to a page: the page of code c starts at byte
// ((c - 96) 128 / GLYPH_PAGE_WORDS) GLYPH_PAGE_WORDS 2, and inside it the glyph of c at word
// 128 m (from 0), m = c modulo GLYPH_PAGE_GLYPHS. A glyph's first word is its stroke count n
// (1 to 127), the next n words its strokes: x = word & GLYPH_X_MASK, y = (word & GLYPH_Y_MASK) /
// 128, a move when word & GLYPH_PEN_MASK is GLYPH_PEN_UP, else a draw.
#pragma once

#include <cstdint>

constexpr const char* GLYPH_FONT_VARIABLE = "MDDXF_GLYPH_FONT";
constexpr std::int32_t GLYPH_BLOCK_WORDS = 512;
constexpr std::int32_t GLYPH_PAGE_WORDS = 512;
constexpr std::int32_t GLYPH_PAGE_GLYPHS = 4;
constexpr std::int32_t GLYPH_WORDS_EACH = 128;
constexpr std::int32_t GLYPH_FIRST_CODE = 96;  // the code of the first page's first glyph
constexpr std::int32_t GLYPH_X_MASK = 0x007F;
constexpr std::int32_t GLYPH_Y_MASK = 0x3F80;
constexpr std::int32_t GLYPH_PEN_MASK = 0x4000;
constexpr std::int32_t GLYPH_PEN_UP = 0x4000;
constexpr double GLYPH_Y_DIVISOR = 128.0;
constexpr std::int32_t GLYPH_STROKES_MAX = 127;
// The header without a font file: w0, w1, w2, w3.
inline constexpr std::int16_t GLYPH_DEFAULT_HEADER[4] = {110, 63, 63, 0};
// Codes drawn from glyphs (in any font mode but 1, which draws every code): 100 to 9500.
constexpr std::int32_t GLYPH_DRAWN_FIRST = 100;
constexpr std::int32_t GLYPH_DRAWN_END = 9501;
// The glyph factor k: a glyph from the base line to the cap line spans the character height.
constexpr double GLYPH_FACTOR = 1.0;
// The stacking code of stacked text.
constexpr std::int32_t GLYPH_STACKED = 2;

// Sets up the font and the metrics of the text whose parameters were given with
// glyph_metrics_set: opens the font file named by the environment (its header checked against the
// block: a file that does not open, is shorter than the block or whose header has no cell height
// leaves no font and no block behind), derives the metrics from the header, and takes the font
// mode and box switch from the device's option word (0 both when no_options is nonzero).
void glyph_font_setup(const std::int32_t* no_options);
// The text parameters the metrics are derived from: character width W, height A, base height B,
// gap C, text angle (radians) and stacking code.
void glyph_metrics_set(double width, double height, double base_height, double gap, double angle,
                       std::int32_t stacking);
// Draws count codes from the base point: each drawable code whose base point (moved across by
// the descent offset) projects inside the window by its glyph's strokes (its cell outline when
// there is no valid font or glyph), a code that is not drawable as its cell outline; after each
// code the base point moves to the next cell.
void glyph_string_draw(const std::int32_t* count, const std::int32_t* codes, const double base[3]);
// The text box: the rectangle with corner first whose sides are the components of second - first
// along and across the text direction, at the depth; a visible side copies its window end into
// the hit point (the hit flag is not changed).
void glyph_text_box_draw(const double first[2], const double second[2], double depth);
void glyph_advance_along(const double point[3], const double* distance, double out[3]);
void glyph_advance_across(const double point[3], const double* distance, double out[3]);
void glyph_advance_slanted(const double point[3], const double* distance, double out[3]);
void glyph_next_cell(double point[3]);
// Reads the page of the code into the block; 0 when it was read, 1 when there is no valid font or
// the page lies outside the file (the block then holds no glyph).
std::int32_t glyph_page_read(const std::int32_t* code);
// Closes the font file, when one is open.
void glyph_font_close();

// What the module holds for its callers: the descent offset, the slant factor, the font mode,
// the box switch, whether a font is loaded, and the hit flag and point.
struct glyph_state_view {
    double descent_offset;
    double slant;
    std::int32_t font_mode;
    std::int32_t box_switch;
    std::int32_t font_valid;
    std::int32_t hit;
    double hit_point[3];
};
glyph_state_view glyph_state_get();
void glyph_hit_clear();
// The option word fields of the font mode and the box switch.
constexpr std::int32_t GLYPH_MODE_OFFSET = 8, GLYPH_MODE_WIDTH = 2;
constexpr std::int32_t GLYPH_BOX_OFFSET = 10, GLYPH_BOX_WIDTH = 1;
// The line start's step back from the base point, of the base height.
constexpr double GLYPH_LINE_START_FACTOR = 1.0;
