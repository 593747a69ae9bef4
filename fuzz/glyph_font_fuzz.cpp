// The glyph font reader of picking: an input is written as the font file the environment names
// and set up as a glyph text sets its font up, then every page a text can ask for is read and a
// string of codes drawn. A file shorter than the header block or whose header has no cell height
// is refused and leaves no font; a taken one answers pages only from inside the file; the metrics
// stay finite either way.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "entitydb/init.h"
#include "fuzz/fuzz_target.h"
#include "graphics/pick/glyph_texts.h"
#include "runtime/heap.h"
#include "startup/startup.h"

std::vector<std::string> fuzz_seeds() {
    // A header block and one page whose second glyph is a diagonal of the cell.
    std::string bytes(2 * (GLYPH_BLOCK_WORDS + GLYPH_PAGE_WORDS), '\0');
    const auto put = [&](std::size_t word, std::int32_t value) {
        bytes[2 * word] = static_cast<char>(value & 0xFF);
        bytes[2 * word + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    const std::int16_t header[4] = {110, 63, 63, 0};
    for (std::size_t k = 0; k < 4; ++k) put(k, header[k]);
    const std::size_t glyph = GLYPH_BLOCK_WORDS + GLYPH_WORDS_EACH * (101 % GLYPH_PAGE_GLYPHS);
    put(glyph, 2);
    put(glyph + 1, GLYPH_PEN_UP);
    put(glyph + 2, 63 | (63 << 7));
    return {bytes};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        mem_messages_register();
        library_init_all();  // the heap the file units take their buffers from
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("glyphs.fnt", data, size);
    setenv(GLYPH_FONT_VARIABLE, path.c_str(), 1);
    glyph_metrics_set(2.0, 3.0, 1.0, 0.5, 0.25, 1);
    const std::int32_t no_options = 1;
    glyph_font_setup(&no_options);
    const glyph_state_view state = glyph_state_get();
    const bool refused = size < 2 * static_cast<std::size_t>(GLYPH_BLOCK_WORDS) ||
                         (data[2] | (data[3] << 8)) == (data[6] | (data[7] << 8));
    FUZZ_CHECK(state.font_valid == (refused ? 0 : 1), "a font is taken only with a cell height");
    FUZZ_CHECK(std::isfinite(state.descent_offset), "the metrics stay finite");
    for (std::int32_t code = GLYPH_FIRST_CODE - 4; code < GLYPH_FIRST_CODE + 64; ++code) {
        const std::int32_t read = glyph_page_read(&code);
        const std::size_t page_end = (static_cast<std::size_t>(code - GLYPH_FIRST_CODE) *
                                          GLYPH_WORDS_EACH / GLYPH_PAGE_WORDS +
                                      1) *
                                     GLYPH_PAGE_WORDS * 2;
        if (read == 0)
            FUZZ_CHECK(!refused && code >= GLYPH_FIRST_CODE && page_end <= size,
                       "a page is read only from inside a taken file");
    }
    const std::vector<std::int32_t> codes = {50, 100, 101, 150, 9500, 9600};
    const std::int32_t count = static_cast<std::int32_t>(codes.size());
    const double base[3] = {0.0, 0.0, 0.0};
    glyph_string_draw(&count, codes.data(), base);
    glyph_font_close();
    unsetenv(GLYPH_FONT_VARIABLE);
    return 0;
}
