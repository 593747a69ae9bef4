// Stroke fonts: the font files that annotation text is drawn with, the loader that the text
// layout calls, and the glyph services that find a character's width and strokes in the loaded
// font. The fonts are compiled at build time from the Hershey vector fonts (tools/fontgen.cpp)
// into $MDDXF_HOME/fonts/font01.mdf to font14.mdf, one per font number.
//
// Font file, little-endian, every count checked against the file before use:
//   0   8 bytes  "MDDXFFNT"
//   8   int16    cell top            (cell units; the cell height, top minus bottom, must be
//   10  int16    cell width           positive)
//   12  int16    cell bottom
//   14  int16    mid line
//   16  int16    glyph format 1, 2 or 3 (2 and 3 carry advance widths, 3 kerning classes)
//   18  3 int16  kerning offsets 1 to 3 (cell units)
//   24  double   line-spacing ratio
//   32  double   character-spacing ratio
//   40  int16    glyph count G, at most FONT_GLYPH_SLOTS
//   42  G glyph records: int16 slot (1 to 192: codes 32 to 127 plain, then the same codes after
//       an escape), int16 directory entry, int16 n (at most FONT_GLYPH_STROKES_MAX), n stroke
//       words. A slot appears at most once; nothing may follow the last record.
//
// A directory entry holds the advance width in cell units (bits 0 to 7), the kerning row (bits 8
// to 11) and the kerning class the glyph leaves (bits 12 to 14). A stroke word holds x in bits 0
// to 6 and y in bits 7 to 13 (cell units from the cell's lower left corner); bit 14 set makes it
// a pen-up move.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int32_t FONT_COUNT = 14;             // font numbers 1 to 14
constexpr std::int32_t FONT_GLYPH_SLOTS = 192;      // 96 plain and 96 escaped characters
constexpr std::int32_t FONT_DIRECTORY_WORDS = 200;  // widened directory of the layout
constexpr std::int32_t FONT_GLYPH_WORDS = 512;      // the layout's glyph word buffer
// The stroke list of one glyph is copied behind the directory: its count word and its words.
constexpr std::int32_t FONT_GLYPH_STROKES_MAX = FONT_GLYPH_WORDS - FONT_DIRECTORY_WORDS - 1;

// The header of the loaded font, as the text layout reads it.
struct font_header {
    std::int16_t cell_top;
    std::int16_t cell_width;
    std::int16_t cell_bottom;
    std::int16_t mid_line;
    std::int16_t glyph_format;
    std::int16_t kern_offsets[3];  // offsets 1 to 3
    double line_spacing_ratio;
    double spacing_ratio;
};

// A font read from its file image.
struct stroke_font {
    font_header header;
    std::int16_t directory[FONT_GLYPH_SLOTS];  // 0 for a slot without a glyph
    std::int32_t first[FONT_GLYPH_SLOTS];      // first stroke word of the slot's glyph; -1 none
    std::int32_t count[FONT_GLYPH_SLOTS];
    std::int32_t stroke_count;  // words used in strokes
    std::int16_t strokes[FONT_GLYPH_SLOTS * FONT_GLYPH_STROKES_MAX];
};

// Reasons for refusing a font file.
enum font_status : std::int32_t {
    FONT_OK = 0,
    FONT_NOT_FOUND = 1,   // no file for the font number
    FONT_BAD_MAGIC = 2,   // the file is no font file
    FONT_TRUNCATED = 3,   // a count or record runs past the end of the file
    FONT_BAD_HEADER = 4,  // a cell height of 0 or less, or an unknown glyph format
    FONT_BAD_GLYPH = 5,   // a slot outside 1 to 192 or twice, or too many stroke words
    FONT_TRAILING = 6,    // bytes after the last glyph record
};

// Reads a font from its file image: FONT_OK and the font in *font, or the reason for refusing it
// (then *font is left partly filled and must not be used). Reads nothing outside the image.
font_status font_parse(const std::uint8_t* bytes, std::size_t size, stroke_font* font);
// The text of a status, for messages.
const char* font_status_text(font_status status);

// The directory holding font01.mdf to font14.mdf; by default $MDDXF_HOME/fonts.
void font_directory_set(const char* directory);
// The identifier of each font number 1 to 14: the number itself when its font file exists,
// else 0 (that font is not available).
void font_ids_get(std::int32_t ids[FONT_COUNT]);

// Loads the font of identifier *font_id and makes it the font the glyph services answer from:
// fills the header and, for glyph formats 2 and 3, the first FONT_DIRECTORY_WORDS glyph words
// with the directory entries of slots 1 to 192. A font that cannot be loaded sets *text_error to
// 1, warns with the reason and leaves the header alone.
void font_load(const std::int32_t* font_id, font_header* header,
               std::int16_t glyph_words[FONT_GLYPH_WORDS], std::int32_t* text_error);
// Forgets the loaded font when it is one of the identifiers.
void font_cache_reset(const std::int32_t font_ids[FONT_COUNT]);

// The glyph services of the loaded font. `chars` points at the layout's current character with
// the escape character after it: a current character "$" selects the escaped glyph of the escape
// character, any other the plain glyph of itself.
// *exists is 1 when the font has a glyph for the character; *second its directory entry.
void glyph_exists(const std::int32_t* chars, const font_header* header, std::int32_t* exists,
                  std::int32_t* second);
// The character's directory entry (the slot, from 1; 0 for a character outside the slots).
void glyph_directory_entry(const std::int32_t* chars, std::int32_t* entry);
// Copies the character's stroke list (count word, then words) behind the directory in the glyph
// words and gives its index there, from 1. A character without a glyph gets the font's
// substitute glyph ("?", else an empty list).
void glyph_strokes_index(const std::int32_t* chars, const font_header* header,
                         std::int16_t glyph_words[FONT_GLYPH_WORDS], std::int32_t* index);
// The character's code for a device font: the character itself, or its escape character.
void device_char_code(const std::int32_t* chars, std::int32_t* code);
// The graphics device draws no font of its own here: every font number answers 0.
std::int32_t device_font_id(const std::int32_t* font_number);
// Which fonts the graphics device draws itself (one flag per font number): none.
void font_device_flags(std::int32_t flags[FONT_COUNT]);
