// Glyph texts on a recording device over the window [-10, 10]: cell outlines without a font, the
// strokes of a font file written here in the layout the module reads, refused font files, the
// steps from cell to cell, and the class-13 handler over a text entity.
#include "graphics/pick/glyph_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "entitydb/entity_classes.h"
#include "graphics/pick/curve_test_support.h"
#include "kernel_if/glyph_text_records.h"
#include "testsupport/files.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

constexpr double W = 2.0, A = 3.0, B = 1.0, C = 0.5;

class GlyphTexts : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        (void)pick_curve_test::shared_model();  // the library, whose heap the file units take
    }
    void TearDown() override {
        glyph_font_close();
        unsetenv(GLYPH_FONT_VARIABLE);
        CurveDrawing::TearDown();
    }
    // A font file of the header and the words of the pages after it (little-endian words).
    std::string font(std::vector<std::int16_t> header, std::vector<std::int16_t> pages = {},
                     std::size_t cut = 0) const {
        std::string bytes(2 * GLYPH_BLOCK_WORDS, '\0');
        for (std::size_t k = 0; k < header.size(); ++k) {
            bytes[2 * k] = static_cast<char>(header[k] & 0xFF);
            bytes[2 * k + 1] = static_cast<char>((header[k] >> 8) & 0xFF);
        }
        for (const std::int16_t word : pages) {
            bytes.push_back(static_cast<char>(word & 0xFF));
            bytes.push_back(static_cast<char>((word >> 8) & 0xFF));
        }
        if (cut != 0) bytes.resize(cut);
        const std::string path = dir.file("glyphs.fnt");
        testsupport::write_file(path, bytes);
        setenv(GLYPH_FONT_VARIABLE, path.c_str(), 1);
        return path;
    }
    static void setup(std::int32_t stacking = 1) {
        glyph_metrics_set(W, A, B, C, 0.0, stacking);
        const std::int32_t no_options = 1;
        glyph_font_setup(&no_options);
    }
    static void draw(std::vector<std::int32_t> codes, point base) {
        const std::int32_t count = static_cast<std::int32_t>(codes.size());
        glyph_string_draw(&count, codes.data(), base.data());
    }
    // The corners of the cell outline at a base point (angle 0, no slant).
    static std::vector<point> cell(point base) {
        return {base,
                {base[0] + W, base[1], base[2]},
                {base[0] + W, base[1] + A, base[2]},
                {base[0], base[1] + A, base[2]}};
    }
    static bool among(const point& p, const std::vector<point>& points) {
        for (const point& q : points)
            if (distance(p, q) < 1e-9) return true;
        return false;
    }
    testsupport::TempDir dir{"glyph."};
};

// Without a font every code is its cell outline: the drawable codes (100 to 9500) from the first
// whose base point shows, the others as they come; the text is hit at its first drawable code's
// base point. Stacked text steps down by the height plus the gap, other text along by the width
// plus the gap.
TEST_F(GlyphTexts, WithoutAFontEveryCodeIsItsCellOutline) {
    for (const std::int32_t stacking : {1, GLYPH_STACKED}) {
        SCOPED_TRACE(stacking);
        device.calls.clear();
        setup(stacking);
        EXPECT_EQ(glyph_state_get().font_valid, 0);
        const point base = {-5, 2, 0};
        draw({50, 120, 9600}, base);
        const point step = stacking == GLYPH_STACKED ? point{0, -(A + C), 0} : point{W + C, 0, 0};
        std::vector<point> corners;
        for (int k = 0; k < 3; ++k) {
            const point at = {base[0] + k * step[0], base[1] + k * step[1], 0};
            for (const point& p : cell(at)) corners.push_back(p);
        }
        ASSERT_FALSE(sent().empty());
        for (const point& p : sent()) EXPECT_TRUE(among(p, corners)) << p[0] << " " << p[1];
        for (const point& p : corners) EXPECT_TRUE(among(p, sent())) << p[0] << " " << p[1];
        const glyph_state_view state = glyph_state_get();
        EXPECT_EQ(state.hit, 1);
        const point second = {base[0] + step[0], base[1] + step[1], 0};
        EXPECT_LT(distance({state.hit_point[0], state.hit_point[1], state.hit_point[2]}, second),
                  1e-12);
    }
}

// A font file in the module's layout: code 101 (page 1, its second glyph) is a move to (0, 0) and
// a draw to the cap line's top right (63, 63): a diagonal of the cell, from the base point to
// base + (W, A). Code 102 has no glyph (count 0) and is its cell outline.
TEST_F(GlyphTexts, AFontFilesStrokesAreDrawnInTheCell) {
    std::vector<std::int16_t> page(GLYPH_PAGE_WORDS, 0);
    const std::int32_t m = 101 % GLYPH_PAGE_GLYPHS;
    page[GLYPH_WORDS_EACH * m] = 2;
    page[GLYPH_WORDS_EACH * m + 1] = static_cast<std::int16_t>(GLYPH_PEN_UP);
    page[GLYPH_WORDS_EACH * m + 2] = static_cast<std::int16_t>(63 | (63 << 7));
    (void)font({110, 63, 63, 0}, page);
    setup();
    ASSERT_EQ(glyph_state_get().font_valid, 1);
    const point base = {1, 1, 0};
    draw({101}, base);
    const std::vector<point> diagonal = {base, {base[0] + W, base[1] + A, 0}};
    ASSERT_FALSE(sent().empty());
    for (const point& p : sent()) EXPECT_TRUE(among(p, diagonal));
    for (const point& p : diagonal) EXPECT_TRUE(among(p, sent()));
    device.calls.clear();
    const point next = {base[0] + W + C, base[1], 0};
    draw({102}, next);
    for (const point& p : sent()) EXPECT_TRUE(among(p, cell(next)));
}

// Refused font files: one that stops inside the header block, one whose cap line equals its base
// line (the metrics would divide by zero), and a name that does not open. Each leaves no font:
// the codes are cell outlines, never strokes from the header's words, and nothing is read past
// the file.
TEST_F(GlyphTexts, ABrokenFontFileIsRefused) {
    const struct {
        const char* what;
        std::vector<std::int16_t> header;
        std::size_t cut;
    } cases[] = {{"truncated", {110, 63, 63, 0}, 100},
                 {"no cell height", {110, 40, 63, 40}, 0},
                 {"missing", {}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        if (c.header.empty())
            setenv(GLYPH_FONT_VARIABLE, dir.file("absent.fnt").c_str(), 1);
        else
            (void)font(c.header, std::vector<std::int16_t>(GLYPH_PAGE_WORDS, 1), c.cut);
        setup();
        EXPECT_EQ(glyph_state_get().font_valid, 0);
        EXPECT_TRUE(std::isfinite(glyph_state_get().descent_offset));
        const point base = {0, 0, 0};
        draw({101}, base);
        for (const point& p : sent()) EXPECT_TRUE(among(p, cell(base)));
        glyph_font_close();
    }
}

// The class-13 handler: its strings by position from its base point. A text whose first string
// lies beyond the window and whose second line starts inside is hit at the second line's first
// base point; a text whose every base point lies outside is not hit even where its cells cross
// the window; a first string of length 0 ends the text.
TEST_F(GlyphTexts, TheTextEntityIsHitAtItsFirstVisibleBasePoint) {
    const entitydb_test::Model& model = pick_curve_test::shared_model();
    struct Case {
        point base;
        std::vector<std::vector<std::int32_t>> strings;
        std::int32_t hit;
        point at;
    };
    // Lines step down by 1.5 heights (4.5).
    const Case cases[] = {
        {{1, 1, 0}, {{120, 121}}, 1, {1, 1, 0}},
        {{1, 12, 0}, {{120, 121}, {130}}, 1, {1, 7.5, 0}},
        {{-11, 1, 0}, {{120}}, 0, {}},  // its cell would reach into the window
        {{1, 1, 0}, {{}, {120}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base[1] * 10 + static_cast<double>(c.strings.size()));
        device.calls.clear();
        const entity_tag tag = entitydb_test::make(model, CLASS_GLYPH_TEXT.value);
        glyph_text_layout layout{};
        layout.justification = 1;
        layout.stacking = 1;
        layout.base[0] = c.base[0];
        layout.base[1] = c.base[1];
        layout.height = A;
        layout.width = W;
        layout.gap = C;
        layout.scale = 1.0;
        glyph_text_layout_put(tag, layout, c.strings);
        double at[3] = {7, 7, 7};
        std::int32_t status = -1, hit = -1;
        ASSERT_EQ(pick_entity_by_class(tag, CLASS_GLYPH_TEXT.value, at, &status, &hit), 0);
        EXPECT_EQ(status, PICK_STATUS_DRAWN);
        EXPECT_EQ(hit, c.hit);
        if (c.hit == 1) {
            EXPECT_LT(distance({at[0], at[1], at[2]}, c.at), 1e-9);
        }
        if (c.strings[0].empty()) {
            EXPECT_TRUE(sent().empty());
        }
    }
}

}  // namespace
