// Font files: the compiled Hershey fonts load whole, and a broken font file is refused with its
// reason without a byte outside the image being read.
#include "services/shared/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "testsupport/files.h"

namespace {

std::string le16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le_double(double d) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &d, 8);  // the test machine is little-endian, as the format
    return out;
}
// A font of the given glyph records (already encoded) behind a sound header.
std::string font_image(int cell_top, int cell_bottom, int format, int glyphs,
                       const std::string& records) {
    return "MDDXFFNT" + le16(cell_top) + le16(4) + le16(cell_bottom) + le16(4) + le16(format) +
           le16(1) + le16(2) + le16(3) + le_double(0.5) + le_double(0.25) + le16(glyphs) + records;
}
std::string glyph(int slot, int entry, std::initializer_list<int> words) {
    std::string out = le16(slot) + le16(entry) + le16(static_cast<int>(words.size()));
    for (int w : words) out += le16(w);
    return out;
}

font_status parse(const std::string& image) {
    auto font = std::make_unique<stroke_font>();
    return font_parse(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(),
                      font.get());
}

TEST(FontFile, CompiledHersheyFontsLoadWithEveryGlyph) {
    font_directory_set(MDDXF_BINARY_DIR "/home/fonts");
    std::int32_t ids[FONT_COUNT];
    font_ids_get(ids);
    for (std::int32_t n = 1; n <= FONT_COUNT; ++n) {
        ASSERT_EQ(ids[n - 1], n);
        font_header header = {};
        std::int16_t words[FONT_GLYPH_WORDS] = {};
        std::int32_t error = 0;
        font_load(&ids[n - 1], &header, words, &error);
        ASSERT_EQ(error, 0) << "font " << n;
        EXPECT_GT(header.cell_top - header.cell_bottom, 0);
        EXPECT_EQ(header.glyph_format, 2);
        for (std::int32_t code = 33; code < 127; ++code) {
            if (code == '$') continue;  // "$" is always read as an escape
            const std::int32_t chars[2] = {code, 0};
            std::int32_t exists = 0;
            std::int32_t entry = 0;
            glyph_exists(chars, &header, &exists, &entry);
            EXPECT_EQ(exists, 1) << "font " << n << " code " << code;
            EXPECT_GT(entry & 0xFF, 0) << "an advance width for code " << code;
        }
    }
}

TEST(FontFile, BrokenFilesAreRefusedWithTheirReason) {
    const std::string sound = font_image(8, 0, 2, 1, glyph(66, 4, {0x4000, 0x0204}));
    ASSERT_EQ(parse(sound), FONT_OK);
    const struct {
        const char* what;
        std::string image;
        font_status status;
    } cases[] = {
        {"no magic", "MDDXFFNX" + sound.substr(8), FONT_BAD_MAGIC},
        {"a cell of height 0", font_image(5, 5, 2, 0, ""), FONT_BAD_HEADER},
        {"an upside-down cell", font_image(0, 8, 2, 0, ""), FONT_BAD_HEADER},
        {"format 4", font_image(8, 0, 4, 0, ""), FONT_BAD_HEADER},
        {"slot 0", font_image(8, 0, 2, 1, glyph(0, 4, {})), FONT_BAD_GLYPH},
        {"slot 193", font_image(8, 0, 2, 1, glyph(193, 4, {})), FONT_BAD_GLYPH},
        {"a slot twice", font_image(8, 0, 2, 2, glyph(3, 4, {}) + glyph(3, 4, {})), FONT_BAD_GLYPH},
        {"a negative glyph count", font_image(8, 0, 2, -1, ""), FONT_BAD_GLYPH},
        {"too many stroke words",
         font_image(8, 0, 2, 1, le16(1) + le16(4) + le16(FONT_GLYPH_STROKES_MAX + 1)),
         FONT_BAD_GLYPH},
        {"a stroke count past the end", font_image(8, 0, 2, 1, le16(1) + le16(4) + le16(200)),
         FONT_TRUNCATED},
        {"more glyphs than records", font_image(8, 0, 2, 2, glyph(1, 4, {})), FONT_TRUNCATED},
        {"a byte after the last glyph", sound + "x", FONT_TRAILING},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.image), c.status) << c.what;
    // Every shorter image of the sound font ends inside a record: each is refused, and the
    // sanitizer sees no read past any of them (each is copied to a block of its own length).
    for (std::size_t size = 0; size < sound.size(); ++size) {
        auto bytes = std::make_unique<std::uint8_t[]>(size + 1);
        std::memcpy(bytes.get(), sound.data(), size);
        auto font = std::make_unique<stroke_font>();
        EXPECT_NE(font_parse(bytes.get(), size, font.get()), FONT_OK) << size << " bytes";
    }
}

TEST(FontFile, MissingOrBrokenFontSetsTheErrorAndAMissingGlyphGetsTheSubstitute) {
    testsupport::TempDir dir;
    font_directory_set(dir.path().c_str());
    testsupport::write_file(dir.file("font02.mdf"), "MDDXFFNT");
    testsupport::write_file(dir.file("font03.mdf"),
                            font_image(8, 0, 2, 1, glyph('?' - 31, 4, {0x4000, 0x0204})));
    std::int32_t ids[FONT_COUNT];
    font_ids_get(ids);
    EXPECT_EQ(ids[0], 0);  // no file
    EXPECT_EQ(ids[1], 2);
    font_header header = {};
    std::int16_t words[FONT_GLYPH_WORDS] = {};
    for (std::int32_t id : {1, 2, 15}) {
        std::int32_t error = 0;
        font_load(&id, &header, words, &error);
        EXPECT_GT(error, 0) << "font " << id;
    }
    const std::int32_t id = 3;
    std::int32_t error = 0;
    font_load(&id, &header, words, &error);
    ASSERT_EQ(error, 0);
    // "a" has no glyph: it is reported missing and drawn as the font's "?".
    const std::int32_t chars[2] = {'a', 0};
    std::int32_t exists = 1;
    std::int32_t entry = 0;
    glyph_exists(chars, &header, &exists, &entry);
    EXPECT_EQ(exists, 0);
    std::int32_t index = 0;
    glyph_strokes_index(chars, &header, words, &index);
    ASSERT_EQ(index, FONT_DIRECTORY_WORDS + 1);
    EXPECT_EQ(words[index - 1], 2);
    EXPECT_EQ(words[index], 0x4000);
    // A code outside the slots (an escape of a control character) is no glyph either.
    const std::int32_t escaped[2] = {'$', 7};
    glyph_exists(escaped, &header, &exists, &entry);
    EXPECT_EQ(exists, 0);
}

}  // namespace
