// Stroke fonts: reading a font file image, loading a font for the text layout and answering the
// glyph questions of the loaded font. The byte layout of a font file is in fonts.h.
#include "services/shared/fonts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/config.h"
#include "runtime/report.h"

namespace {

// The one font that the glyph services answer from, together with what is known of the font
// directory. loaded_id vouches for the contents of font: while it is 0 the arrays may be stale or
// partly filled, so glyph_exists and glyph_strokes_index test it before they trust a slot.
struct FontState {
    std::int32_t loaded_id = 0;  // identifier of the font in `font`; 0 none
    char directory[512] = {};    // set by font_directory_set; empty: $MDDXF_HOME/fonts
    bool ids_known = false;      // ids holds which font files exist (looked up once)
    std::int32_t ids[FONT_COUNT] = {};
    stroke_font font = {};  // the loaded font
};
constinit FontState font_state;

// Little-endian reader over the file image that never reads past its end.
struct ByteReader {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at = 0;

    // at never passes size, so the subtraction cannot wrap, whereas at + count could. int16 and
    // real do no check of their own: has must have covered their bytes first.
    bool has(std::size_t count) const { return count <= size - at; }
    std::int16_t int16() {
        // Put together byte by byte, so the result does not depend on the host's byte order. The
        // bytes FF FF give 0xFFFF, which the signed cast turns into -1.
        const auto value = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return static_cast<std::int16_t>(value);
    }
    double real() {
        std::uint64_t bits = 0;
        // Each byte is widened to 64 bits before the shift, which goes up to 56 and would overflow
        // an int.
        for (int k = 0; k < 8; ++k) bits |= std::uint64_t{bytes[at + k]} << (8 * k);
        at += 8;
        double value = 0.0;
        std::memcpy(&value, &bits, 8);
        return value;
    }
};

constexpr char FONT_MAGIC[8] = {'M', 'D', 'D', 'X', 'F', 'F', 'N', 'T'};
// 8 bytes of magic, eight int16 (16), two doubles (16) and the glyph count (2).
constexpr std::size_t FONT_HEADER_BYTES = 42;

// The slot of a character (1 to 192), 0 outside the slots.
std::int32_t char_slot(const std::int32_t* chars) {
    // chars[1] is read only after a "$"; for any other character one element is enough.
    const bool escaped = chars[0] == '$';
    const std::int32_t code = escaped ? chars[1] : chars[0];
    if (code < 32 || code > 127) return 0;
    // Plain codes 32 to 127 take slots 1 to 96, escaped ones 97 to 192: "A" (65) is slot 34, and
    // slot 130 after an escape.
    return escaped ? code + 65 : code - 31;
}

// An empty result means that there is nowhere to look: no directory was set and MDDXF_HOME is
// unset or empty. Callers treat it as a missing file.
std::string font_path(std::int32_t id) {
    std::string directory = font_state.directory;
    if (directory.empty()) {
        const char* home = env_get("MDDXF_HOME");
        if (home == nullptr || *home == '\0') return {};
        directory = std::string(home) + "/fonts";
    }
    char name[32];
    std::snprintf(name, sizeof name, "/font%02d.mdf", static_cast<int>(id));
    return directory + name;
}

// Reads the whole file of the font; FONT_NOT_FOUND when it cannot be read.
font_status read_font_file(std::int32_t id, std::string* image) {
    const std::string path = font_path(id);
    if (path.empty()) return FONT_NOT_FOUND;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return FONT_NOT_FOUND;
    char block[8192];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) image->append(block, got);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it has to be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? FONT_NOT_FOUND : FONT_OK;
}

}  // namespace

font_status font_parse(const std::uint8_t* bytes, std::size_t size, stroke_font* font) {
    ByteReader in{bytes, size};
    // This one check covers each fixed read down to the glyph count, so none of them is checked
    // again.
    if (!in.has(FONT_HEADER_BYTES)) return FONT_TRUNCATED;
    if (std::memcmp(bytes, FONT_MAGIC, sizeof FONT_MAGIC) != 0) return FONT_BAD_MAGIC;
    in.at = sizeof FONT_MAGIC;
    font_header& h = font->header;
    h.cell_top = in.int16();
    h.cell_width = in.int16();
    h.cell_bottom = in.int16();
    h.mid_line = in.int16();
    h.glyph_format = in.int16();
    for (std::int16_t& k : h.kern_offsets) k = in.int16();
    h.line_spacing_ratio = in.real();
    h.spacing_ratio = in.real();
    // The layout divides by the cell height: a font must have a positive one.
    if (h.cell_top - h.cell_bottom <= 0 || h.glyph_format < 1 || h.glyph_format > 3)
        return FONT_BAD_HEADER;
    const std::int32_t glyphs = in.int16();
    if (glyphs < 0 || glyphs > FONT_GLYPH_SLOTS) return FONT_BAD_GLYPH;
    for (std::int32_t s = 0; s < FONT_GLYPH_SLOTS; ++s) {
        font->directory[s] = 0;
        // -1 marks a slot without a glyph. A glyph with no strokes still gets a first of 0 or
        // more, so it counts as present with an empty list.
        font->first[s] = -1;
        font->count[s] = 0;
    }
    font->stroke_count = 0;
    for (std::int32_t g = 0; g < glyphs; ++g) {
        // The three int16 that open a record: slot, entry and stroke count.
        if (!in.has(6)) return FONT_TRUNCATED;
        const std::int32_t slot = in.int16();
        const std::int16_t entry = in.int16();
        const std::int32_t count = in.int16();
        // Refusing a slot seen before also bounds the strokes array: at most 192 glyphs of at most
        // FONT_GLYPH_STROKES_MAX words each, which is exactly its size.
        if (slot < 1 || slot > FONT_GLYPH_SLOTS || font->first[slot - 1] >= 0)
            return FONT_BAD_GLYPH;
        if (count < 0 || count > FONT_GLYPH_STROKES_MAX) return FONT_BAD_GLYPH;
        // The count is known not to be negative here, so the cast to an unsigned size keeps its
        // value.
        if (!in.has(2 * static_cast<std::size_t>(count))) return FONT_TRUNCATED;
        font->directory[slot - 1] = entry;
        font->first[slot - 1] = font->stroke_count;
        font->count[slot - 1] = count;
        for (std::int32_t k = 0; k < count; ++k) font->strokes[font->stroke_count++] = in.int16();
    }
    return in.at == size ? FONT_OK : FONT_TRAILING;
}

const char* font_status_text(font_status status) {
    switch (status) {
        case FONT_OK:
            return "the font is sound";
        case FONT_NOT_FOUND:
            return "the font file cannot be read";
        case FONT_BAD_MAGIC:
            return "the file is no font file";
        case FONT_TRUNCATED:
            return "the font file ends inside a record";
        case FONT_BAD_HEADER:
            return "the font's cell or glyph format is not valid";
        case FONT_BAD_GLYPH:
            return "a glyph record of the font is not valid";
        case FONT_TRAILING:
            return "the font file has bytes after its last glyph";
    }
    // Reached only by a value that is none of the enumerators.
    return "the font is not valid";
}

void font_directory_set(const char* directory) {
    std::snprintf(font_state.directory, sizeof font_state.directory, "%s",
                  directory == nullptr ? "" : directory);
    // Both the table of ids and the loaded font came from the old directory, so both are dropped;
    // the next font_load reads its file anew even for the same number.
    font_state.ids_known = false;
    font_state.loaded_id = 0;
}

void font_ids_get(std::int32_t ids[FONT_COUNT]) {
    // Every text item asks: the directory is looked at once, until it is set again.
    if (!font_state.ids_known) {
        for (std::int32_t n = 1; n <= FONT_COUNT; ++n) {
            const std::string path = font_path(n);
            std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
            // Only opening is tried here. A damaged file is still listed and is refused later by
            // font_load.
            font_state.ids[n - 1] = file != nullptr ? n : 0;
            if (file != nullptr) std::fclose(file);
        }
        font_state.ids_known = true;
    }
    for (std::int32_t n = 0; n < FONT_COUNT; ++n) ids[n] = font_state.ids[n];
}

// *text_error is written on failure only and never cleared, so the caller sets it to 0 beforehand.
// Asking again for the font already loaded skips the file and just copies the header and directory
// out.
void font_load(const std::int32_t* font_id, font_header* header,
               std::int16_t glyph_words[FONT_GLYPH_WORDS], std::int32_t* text_error) {
    const std::int32_t id = *font_id;
    if (id < 1 || id > FONT_COUNT) {
        *text_error = 1;
        return;
    }
    if (font_state.loaded_id != id) {
        // Cleared before the parse, which writes straight into the shared font: if it fails
        // halfway, no font counts as loaded and the previous one is gone too.
        font_state.loaded_id = 0;
        std::string image;
        font_status status = read_font_file(id, &image);
        if (status == FONT_OK)
            status = font_parse(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(),
                                &font_state.font);
        if (status != FONT_OK) {
            report_warning(__FILE__, __LINE__, "Font %d is not loaded: %s.", static_cast<int>(id),
                           font_status_text(status));
            *text_error = 1;
            return;
        }
        font_state.loaded_id = id;
    }
    *header = font_state.font.header;
    // Clears the stroke area as well as the directory; for glyph format 1 all the words stay 0.
    std::memset(glyph_words, 0, FONT_GLYPH_WORDS * sizeof(std::int16_t));
    if (header->glyph_format >= 2)
        for (std::int32_t s = 0; s < FONT_GLYPH_SLOTS; ++s)
            glyph_words[s] = font_state.font.directory[s];
}

// Only the identifier is cleared, which is enough to make the next font_load read the file again.
void font_cache_reset(const std::int32_t font_ids[FONT_COUNT]) {
    for (std::int32_t n = 0; n < FONT_COUNT; ++n)
        if (font_ids[n] != 0 && font_ids[n] == font_state.loaded_id) font_state.loaded_id = 0;
}

void glyph_exists(const std::int32_t* chars, const font_header*, std::int32_t* exists,
                  std::int32_t* second) {
    const std::int32_t slot = char_slot(chars);
    // The order matters: slot 0 has to be ruled out before slot - 1 is used as an index.
    const bool present =
        font_state.loaded_id != 0 && slot != 0 && font_state.font.first[slot - 1] >= 0;
    *exists = present ? 1 : 0;
    *second = present ? font_state.font.directory[slot - 1] : 0;
}

// Needs no loaded font: the slot follows from the character alone. Counted from 1, it is also the
// position of the character's word in the directory that font_load fills.
void glyph_directory_entry(const std::int32_t* chars, std::int32_t* entry) {
    *entry = char_slot(chars);
}

void glyph_strokes_index(const std::int32_t* chars, const font_header*,
                         std::int16_t glyph_words[FONT_GLYPH_WORDS], std::int32_t* index) {
    const stroke_font& font = font_state.font;
    std::int32_t slot = char_slot(chars);
    if (font_state.loaded_id == 0) slot = 0;
    if (slot != 0 && font.first[slot - 1] < 0) slot = 0;
    // "?" is code 63, so its array index is 31 and its slot 32. The substitute is the plain glyph,
    // also for an escaped character.
    if (slot == 0 && font_state.loaded_id != 0 && font.first['?' - 32] >= 0) slot = '?' - 31;
    const std::int32_t count = slot == 0 ? 0 : font.count[slot - 1];
    // The count goes to element 200 and the strokes follow from 201, so the longest list ends at
    // element 511, the last of the buffer. Words behind a shorter list keep what an earlier glyph
    // left there; readers have to stop at the count.
    glyph_words[FONT_DIRECTORY_WORDS] = static_cast<std::int16_t>(count);
    for (std::int32_t k = 0; k < count; ++k)
        glyph_words[FONT_DIRECTORY_WORDS + 1 + k] = font.strokes[font.first[slot - 1] + k];
    *index = FONT_DIRECTORY_WORDS + 1;
}

// Unlike char_slot this applies no range check: a code outside 32 to 127 is passed on as it is.
void device_char_code(const std::int32_t* chars, std::int32_t* code) {
    *code = chars[0] == '$' ? chars[1] : chars[0];
}

std::int32_t device_font_id(const std::int32_t*) {
    return 0;
}

void font_device_flags(std::int32_t flags[FONT_COUNT]) {
    for (std::int32_t n = 0; n < FONT_COUNT; ++n) flags[n] = 0;
}
