// Text strokes and symbols on a recording device through the window [0, 10] x [0, 10]: which item
// codes are symbols, the geometry a symbol sends (a square's corners, a half circle whose arc runs
// through the full turn), the symbol pen's fallback to the text pen, and the text anchor left by a
// stroke inside, across and wholly outside the window.
#include "graphics/display/text_strokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/definition_library_testing.h"

namespace {

class TextStrokes : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        definition_testing::pick_window_set();  // the window [0, 10] x [0, 10], no depth clip
        text_stroke_state_reset();
        text_stroke_state& s = text_stroke_state_get();
        s.text_entity = display_test::displayed_entity(25);
        s.origin[0] = s.origin[1] = 5.0;
        s.direction[0] = 1.0;
        s.text_colour = 4;
        s.text_width = 2;
        s.symbol_colour = 6;
        s.symbol_style = 1;
        s.symbol_width = 1;
        s.symbol_size = 2.0;
    }
    std::vector<std::vector<double>> points() const {
        std::vector<std::vector<double>> out;
        for (const gdev_call& call : device.named("send_point")) out.push_back(call.values);
        return out;
    }
    void draw_code(std::int32_t code) {
        text_stroke_state_get().item_code = code;
        const double offset[3] = {0.0, 0.0, 0.0};
        EXPECT_EQ(text_symbol_draw(offset), 0);
    }
};

TEST_F(TextStrokes, ItemCodesMapToTheTenSymbolsInThreeRuns) {
    const struct {
        std::int32_t code, symbol;
    } cases[] = {{6, 0},   {7, 1},  {8, 2},  {16, 10}, {17, 0},  {18, 0}, {19, 1},
                 {28, 10}, {29, 0}, {30, 0}, {31, 1},  {40, 10}, {41, 0}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(text_symbol_number(c.code), c.symbol) << c.code;
}

TEST_F(TextStrokes, CodesOfOneSymbolDrawTheSameAndOtherCodesNothing) {
    std::vector<std::string> first;
    for (std::int32_t code : {7, 19, 31}) {
        device.calls.clear();
        draw_code(code);
        ASSERT_FALSE(device.calls.empty()) << code;
        if (first.empty()) first = device.names();
        EXPECT_EQ(device.names(), first) << code;
    }
    for (std::int32_t code : {18, 41}) {
        device.calls.clear();
        draw_code(code);
        EXPECT_TRUE(device.calls.empty()) << code;
        EXPECT_EQ(text_anchor_get().set, 1) << "left as the earlier symbols set it";
    }
}

TEST_F(TextStrokes, ASquareSendsItsCornersAroundTheOffsetPosition) {
    // Along 1 and across 1 less a lift of 0.5 in a text running along y: x = 5 + 0.5, y = 5 + 1.
    text_stroke_state& s = text_stroke_state_get();
    s.direction[0] = 0.0;
    s.direction[1] = 1.0;
    s.item_code = 8;  // symbol 2, a square
    const double offset[3] = {1.0, 1.0, 0.5};
    text_symbol_draw(offset);
    const std::vector<std::vector<double>> sent = points();
    ASSERT_EQ(sent.size(), 8u);  // four sides, each a move and a line
    const double corners[4][2] = {{4.5, 5}, {6.5, 5}, {6.5, 7}, {4.5, 7}};
    for (int side = 0; side < 4; ++side) {
        EXPECT_NEAR(sent[2 * side][0], corners[side][0], 1e-12) << side;
        EXPECT_NEAR(sent[2 * side][1], corners[side][1], 1e-12) << side;
        EXPECT_NEAR(sent[2 * side + 1][0], corners[(side + 1) % 4][0], 1e-12) << side;
        EXPECT_NEAR(sent[2 * side + 1][1], corners[(side + 1) % 4][1], 1e-12) << side;
    }
    const text_anchor anchor = text_anchor_get();
    EXPECT_EQ(anchor.set, 1);
    EXPECT_NEAR(anchor.point[0], 4.5, 1e-12);
    EXPECT_NEAR(anchor.point[1], 5.0, 1e-12);
}

TEST_F(TextStrokes, AnArcEndingBelowItsStartRunsOnThroughTheFullTurn) {
    // Symbol 10: a diameter and the arc from a half turn to 0, which is the lower half circle.
    draw_code(16);
    const std::vector<std::vector<double>> sent = points();
    ASSERT_GT(sent.size(), 4u);
    double lowest = 10.0;
    for (std::size_t k = 2; k < sent.size(); ++k) {
        EXPECT_LE(sent[k][1], 5.0 + 1e-9) << k;
        EXPECT_NEAR(std::hypot(sent[k][0] - 5.0, sent[k][1] - 5.0), 1.0, 1e-9) << k;
        lowest = std::min(lowest, sent[k][1]);
    }
    EXPECT_NEAR(lowest, 4.0, 0.02);
}

TEST_F(TextStrokes, ASymbolPenOutOfRangeFallsBackToTheTextPen) {
    text_stroke_state& s = text_stroke_state_get();
    s.symbol_colour = 0;
    s.symbol_style = 5;
    s.symbol_width = 3;
    draw_code(7);
    EXPECT_EQ(s.symbol_colour, 4);
    EXPECT_EQ(s.symbol_style, 1);
    EXPECT_EQ(s.symbol_width, 2);
    const std::vector<gdev_call> colours = device.named("colour_set");
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front().values[0], 4.0);
    EXPECT_EQ(pen_state_get().requested_style, 1);
}

TEST_F(TextStrokes, AStrokeSetsTheAnchorAtItsClippedEndOnlyWhenItDrawsSomething) {
    const struct {
        double from[2], to[2];
        std::int32_t set;
        double end[2];
    } cases[] = {
        {{20, 20}, {30, 30}, 0, {0, 0}},  // wholly outside (first: nothing set it yet)
        {{5, 5}, {15, 5}, 1, {10, 5}},    // leaves the window: the clipped end
        {{2, 3}, {4, 6}, 1, {4, 6}},      // inside: its end
    };
    for (const auto& c : cases) {
        text_stroke_state_get().polyline_pending = 1;
        device.calls.clear();
        EXPECT_EQ(text_stroke_draw(c.from, c.to), 0);
        EXPECT_EQ(text_stroke_state_get().polyline_pending, 0);
        EXPECT_EQ(device.names().front(), "polyline_begin") << "a pending run begins first";
        const text_anchor anchor = text_anchor_get();
        EXPECT_EQ(anchor.set, c.set) << c.from[0];
        if (c.set == 0) continue;
        EXPECT_NEAR(anchor.point[0], c.end[0], 1e-12);
        EXPECT_NEAR(anchor.point[1], c.end[1], 1e-12);
    }
}

}  // namespace
