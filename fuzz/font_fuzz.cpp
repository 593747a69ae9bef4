// The font reader: an input is written as font file 1 of a font directory of its own and loaded
// as the text layout loads a font. A refused font sets the text error, leaves the caller's header
// alone and leaves no font to answer glyphs from; a loaded one keeps every glyph's strokes inside
// the stroke words it read.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_target.h"
#include "runtime/log.h"
#include "services/shared/fonts.h"

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    for (const char* name : {"font01.mdf", "font06.mdf"})
        seeds.push_back(fuzz::file_bytes(std::string(MDDXF_BINARY_DIR) + "/home/fonts/" + name));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        font_directory_set(fuzz::scratch_dir().c_str());
        return true;
    }();
    (void)started;
    (void)fuzz::scratch_write("font01.mdf", data, size);
    const std::int32_t ids[FONT_COUNT] = {1};
    font_cache_reset(ids);

    font_header header{};
    header.cell_width = 12345;
    std::int16_t glyph_words[FONT_GLYPH_WORDS] = {};
    std::int32_t text_error = 0;
    const std::int32_t id = 1;
    font_load(&id, &header, glyph_words, &text_error);

    // The same bytes parsed directly, from a block of exactly their size, into the one font
    // record of the process, emptied first: a fresh record of some 150 KB for every input cost
    // more than the parse.
    static const auto kept = std::make_unique<stroke_font>();
    stroke_font* const font = kept.get();
    std::memset(font, 0, sizeof *font);  // plain numbers only: zero bytes are the empty record
    const font_status status = font_parse(data, size, font);
    FUZZ_CHECK(status >= FONT_OK && status <= FONT_TRAILING, "a status of the font reader");
    FUZZ_CHECK((status == FONT_OK) == (text_error == 0), "the loader and the parser agree");
    if (status != FONT_OK) {
        FUZZ_CHECK(header.cell_width == 12345, "a refused font leaves the header alone");
        for (std::int32_t code = 32; code < 128; ++code) {
            const std::int32_t chars[2] = {code, 0};
            std::int32_t exists = -1, second = -1;
            glyph_exists(chars, &header, &exists, &second);
            FUZZ_CHECK(exists == 0, "no glyph answers from a refused font");
        }
        return 0;
    }
    FUZZ_CHECK(header.cell_top - header.cell_bottom > 0, "a loaded font has a cell height");
    FUZZ_CHECK(
        font->stroke_count >= 0 && font->stroke_count <= FONT_GLYPH_SLOTS * FONT_GLYPH_STROKES_MAX,
        "the stroke words fit their array");
    for (std::int32_t s = 0; s < FONT_GLYPH_SLOTS; ++s) {
        if (font->first[s] < 0) continue;
        FUZZ_CHECK(font->count[s] >= 0 && font->count[s] <= FONT_GLYPH_STROKES_MAX &&
                       font->first[s] + font->count[s] <= font->stroke_count,
                   "a glyph's strokes lie inside the words read");
    }
    return 0;
}
