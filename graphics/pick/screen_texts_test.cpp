// Texts in the view plane, the symbol of a frame along a direction and the pick collector, on a
// recording device over the window [-10, 10] under the identity view.
#include "graphics/pick/screen_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pick/curve_test_support.h"
#include "graphics/pick/pick_candidates.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

class ScreenTexts : public pick_curve_test::CurveDrawing {
protected:
    struct Tested {
        std::int32_t hit;
        point at;
    };
    Tested text(const std::string& characters, point position, double height = 0.6) {
        const std::int32_t count = static_cast<std::int32_t>(characters.size()), no = 0;
        std::int32_t hit = -1;
        double at[3] = {7, 7, 7};
        const double angle = 0.0;
        pick_test_text(position.data(), &height, &angle, &count, characters.data(), &no, &no, &hit,
                       at);
        return {hit, {at[0], at[1], at[2]}};
    }
};

// A text is hit at the origin of its first character inside the window: the first character
// (at x -10.5) is outside, the second (0.6 further) inside.
TEST_F(ScreenTexts, ATextIsHitAtTheFirstCharacterInsideTheWindow) {
    const Tested inside = text("AB", {-10.5, 0, 0});
    EXPECT_EQ(inside.hit, 1);
    EXPECT_LT(distance(inside.at, {-9.9, 0, 0}), 1e-12);
    device.calls.clear();
    const Tested outside = text("AB", {20, 0, 0});
    EXPECT_EQ(outside.hit, 0);
    EXPECT_EQ(outside.at, (point{7, 7, 7}));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("", {0, 0, 0}).hit, 0);
}

// Lower case is drawn as capitals; a code outside 32 to 95 advances without strokes, as a blank
// does; the capital I is its three strokes at the character's cell (x from 1 to 5 units of h/6).
TEST_F(ScreenTexts, LowerCaseIsDrawnAsCapitalsAndOtherCodesOnlyAdvance) {
    const auto drawn = [&](const std::string& characters) {
        device.calls.clear();
        (void)text(characters, {0, 0, 0});
        return sent();
    };
    EXPECT_EQ(drawn("abc"), drawn("ABC"));
    EXPECT_EQ(drawn("{I"), drawn(" I"));
    EXPECT_EQ(drawn("\x01I"), drawn(" I"));
    const std::vector<point> letter = drawn("I");
    ASSERT_FALSE(letter.empty());
    double low = 1e9, high = -1e9;
    for (const point& p : letter) {
        low = std::min(low, p[0]);
        high = std::max(high, p[0]);
    }
    EXPECT_NEAR(low, 0.6 * 2 / 6, 1e-12);   // the serifs from x 1 + 1
    EXPECT_NEAR(high, 0.6 * 4 / 6, 1e-12);  // to x 1 + 3
}

// Every code of the font has strokes inside its cell: x 1 to 5 and y -2 to 6 glyph units; the
// blank has none.
TEST_F(ScreenTexts, TheFontsGlyphsLieInTheirCells) {
    for (std::int32_t code = TEXT_FONT_FIRST; code <= TEXT_FONT_LAST; ++code) {
        SCOPED_TRACE(code);
        std::int32_t count = 0;
        const std::int32_t* words = nullptr;
        text_font_glyph(code, &count, &words);
        EXPECT_EQ(count == 0, code == ' ');
        for (std::int32_t k = 0; k < count; ++k) {
            const double x = static_cast<double>(words[k] & TEXT_FONT_X_MASK) / 16.0 + 1.0;
            const double y = static_cast<double>(words[k] & TEXT_FONT_Y_MASK) - 2.0;
            EXPECT_GE(x, 1.0);
            EXPECT_LE(x, 5.0);
            EXPECT_GE(y, -2.0);
            EXPECT_LE(y, 6.0);
        }
        if (count > 0) {
            EXPECT_EQ(words[0] & TEXT_FONT_PEN_MASK, TEXT_FONT_PEN_UP) << "starts moving";
        }
    }
    std::int32_t count = -1;
    const std::int32_t* words = nullptr;
    text_font_glyph(TEXT_FONT_LAST + 1, &count, &words);
    EXPECT_EQ(count, 0);
}

// A label through pick_test_variant_a is the stroked text: hit at its first visible character.
TEST_F(ScreenTexts, ALabelIsTheStrokedText) {
    const double at[3] = {1, 2, 0}, height = 0.6, angle = 0.0;
    const std::int32_t count = 2;
    std::int32_t hit = -1;
    pick_test_variant_a(at, &height, &angle, &count, "OK", nullptr, &hit, nullptr);
    EXPECT_EQ(hit, 1);
    EXPECT_FALSE(sent().empty());
}

// The symbol of a frame along a direction: its first axis is the direction, so a stroke one size
// along x runs along the direction; without strokes it lands at its origin, not hit.
TEST_F(ScreenTexts, AFramePointSymbolRunsAlongItsDirection) {
    // A move to the origin, then a draw to (size, 0, 0).
    const std::int32_t strokes[3] = {2, 1 << STROKE_PEN_UP_BIT, 64 << STROKE_FIELD_FIRST};
    const double origin[3] = {1, 1, 0}, direction[3] = {0, 2, 0}, length = 3.0;
    const std::uint32_t tag = 0;
    double at[3];
    std::int32_t hit = -1;
    pick_test_frame_point(&tag, strokes, origin, direction, &length, at, &hit);
    EXPECT_EQ(hit, 1);
    const std::vector<point> points = sent();
    ASSERT_GE(points.size(), 2u);
    EXPECT_LT(distance(points.front(), {1, 1, 0}), 1e-12);
    EXPECT_LT(distance(points.back(), {1, 4, 0}), 1e-12);

    pick_test_frame_point(&tag, nullptr, origin, direction, &length, at, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ((point{at[0], at[1], at[2]}), (point{1, 1, 0}));
}

// Candidates are recorded in the order offered, and not at all in the single-hit mode.
TEST(PickCandidates, CandidatesAreKeptUnlessOneHitIsWanted) {
    pick_candidate_add(4);
    pick_candidate_add(9);
    EXPECT_EQ(pick_candidates_take(), (std::vector<std::uint32_t>{4, 9}));
    EXPECT_TRUE(pick_candidates_take().empty());
    pick_single_hit_set(1);
    pick_candidate_add(5);
    EXPECT_TRUE(pick_candidates_take().empty());
}

}  // namespace
