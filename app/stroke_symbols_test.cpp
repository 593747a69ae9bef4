// Stroke symbols: grid symbols drawn in a frame and hit where they reach the window, patterns laid
// along arcs and segments, through the recording device under the identity transform.
#include "app/stroke_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"
#include "runtime/hooks.h"
#include "services/shared/alternate_output.h"

namespace {

const double plane_frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The first point of each stroke the device was sent.
std::vector<std::vector<double>> stroke_starts(const recording_device& device) {
    std::vector<std::vector<double>> starts;
    bool started = false;
    for (const gdev_call& call : device.calls) {
        if (call.name == "stroke_start") started = true;
        if (call.name == "send_point" && started) {
            starts.push_back(call.values);
            started = false;
        }
    }
    return starts;
}

class StrokeSymbols : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = 0;
        v.xmax = v.ymax = 10;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        open();
    }
};

TEST_F(StrokeSymbols, ASymbolIsHitWhereItReachesTheWindow) {
    // A bar from the box's low corner across its width.
    const std::int32_t low = symbol_vertex_word(0, 0, false),
                       high = symbol_vertex_word(100, 0, false);
    const std::int32_t bar[2] = {symbol_vertex_word(0, 0, true), symbol_vertex_word(100, 0, false)};
    const std::int32_t count = 2, none = 0, open_symbol = SYMBOL_CLOSE_NONE;
    const double width = 4.0, height = 1.0;
    struct Case {
        const char* what;
        double origin[3];
        std::int32_t hit;
    };
    const Case cases[] = {{"crossing the window's left edge", {-2, 5, 0}, 1},
                          {"inside", {3, 5, 0}, 1},
                          {"left of it", {-6, 5, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t hit = 0;
        symbol_draw(c.origin, plane_frame, &width, &height, &low, &high, &count, bar, &none,
                    &open_symbol, &hit);
        EXPECT_EQ(hit, c.hit);
    }
}

std::vector<std::vector<double>> alternate_strokes;  // pen flag, then the point
void alternate_taken(std::int32_t pen_up, const double point[3]) {
    alternate_strokes.push_back({static_cast<double>(pen_up), point[0], point[1], point[2]});
}

// With the alternate output flag the symbol's moves and draws, the closing draw too, go to the
// alternate output in order and nothing to the device; in the secondary path the flag is ignored.
TEST_F(StrokeSymbols, TheAlternateFlagSendsTheStrokesToTheAlternateOutput) {
    const std::int32_t low = symbol_vertex_word(0, 0, false),
                       high = symbol_vertex_word(100, 0, false);
    const std::int32_t tick[2] = {symbol_vertex_word(0, 0, true),
                                  symbol_vertex_word(50, 100, false)};
    const std::int32_t count = 2, alternate = 1, close_mode = SYMBOL_CLOSE_BASE;
    const double origin[3] = {2, 3, 0}, width = 4.0, height = 1.27;
    (void)alternate_output_sink_set(alternate_taken);
    std::int32_t hit = 0;
    symbol_draw(origin, plane_frame, &width, &height, &low, &high, &count, tick, &alternate,
                &close_mode, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(alternate_strokes,
              (std::vector<std::vector<double>>{{1, 2, 3, 0}, {0, 4, 4, 0}, {0, 6, 3, 0}}));

    alternate_strokes.clear();
    secondary_mode_word_set(2);
    symbol_draw(origin, plane_frame, &width, &height, &low, &high, &count, tick, &alternate,
                &close_mode, &hit);
    EXPECT_EQ(hit, 1);
    EXPECT_TRUE(alternate_strokes.empty());
    EXPECT_EQ(device.named("send_point").size(), 3u);
    (void)alternate_output_sink_set(nullptr);
}

// Regression: a symbol whose two corner words have the same x value divided by their difference
// and sent coordinates that are not numbers; found by drawing a box of no width.
TEST_F(StrokeSymbols, ASymbolBoxOfNoWidthDrawsNothing) {
    const std::int32_t low = symbol_vertex_word(30, 0, false),
                       high = symbol_vertex_word(30, 90, false);
    const std::int32_t strokes[2] = {symbol_vertex_word(30, 0, true),
                                     symbol_vertex_word(30, 90, false)};
    const std::int32_t count = 2, none = 0, close_mode = SYMBOL_CLOSE_ORIGIN;
    const double origin[3] = {5, 5, 0}, width = 1.0, height = 1.0;
    std::int32_t hit = 0;
    symbol_draw(origin, plane_frame, &width, &height, &low, &high, &count, strokes, &none,
                &close_mode, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(StrokeSymbols, AnArcPatternWhoseEndIsBelowItsStartRunsOverTheExtendedRange) {
    // From three quarters of a turn to a quarter: taken a full turn further, the pattern runs
    // through angle 0, on the right of the centre, not through the left half.
    for (std::int32_t step = 0; step <= 100; step += 25)
        pattern_record_add({0.0,
                            7,
                            step,
                            0,
                            {symbol_vertex_word(0, 0, false), 0},
                            {symbol_vertex_word(10, 0, false), 0}});
    const double centre[3] = {5, 5, 0}, radius = 3.0;
    const double start = 3 * 3.141592653589793 / 2, end = 3.141592653589793 / 2;
    arc_symbols_draw(7, centre, &radius, &start, &end);
    const std::vector<std::vector<double>> starts = stroke_starts(device);
    ASSERT_GE(starts.size(), 5u);
    for (const std::vector<double>& point : starts) EXPECT_GE(point[0], 5.0 - 1e-9);
    // The middle symbol sits at angle 0.
    bool at_zero = false;
    for (const std::vector<double>& point : starts)
        at_zero = at_zero || (std::fabs(point[0] - 8) < 1e-9 && std::fabs(point[1] - 5) < 1e-9);
    EXPECT_TRUE(at_zero);
}

TEST_F(StrokeSymbols, OnABackwardSegmentASymbolIsMovedBackByItsSizeWithItsPointsExchanged) {
    // One symbol of size 1 half-way along: the forward and the backward segment put it over the
    // same stretch from x 5 to 6, drawn from x 5.
    pattern_record_add({0.0,
                        3,
                        50,
                        0,
                        {symbol_vertex_word(0, 0, false), 0},
                        {symbol_vertex_word(127, 0, false), 0}});
    struct Case {
        const char* what;
        double start[3], end[3];
    };
    const Case cases[] = {{"forward", {1, 5, 0}, {9, 5, 0}}, {"backward", {9, 5, 0}, {1, 5, 0}}};
    std::vector<std::vector<std::vector<double>>> symbols;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        std::int32_t hit = 0;
        line_symbols_draw(3, c.start, c.end, nullptr, &hit);
        EXPECT_EQ(hit, 1);
        // The segment's first point, then the symbol's strokes.
        std::vector<std::vector<double>> starts = stroke_starts(device);
        ASSERT_GE(starts.size(), 2u);
        symbols.push_back(starts);
    }
    // The segment's first point, the symbol's origin at x 5, its second stroke, then the
    // segment's continuation from the symbol's far end: x 6 forward, x 5 backward.
    for (const auto& starts : symbols) {
        ASSERT_GE(starts.size(), 4u);
        EXPECT_NEAR(starts[1][0], 5.0, 1e-9);
        EXPECT_NEAR(starts[1][1], 5.0, 1e-9);
    }
    EXPECT_NEAR(symbols[0][3][0], 6.0, 1e-9);
    EXPECT_NEAR(symbols[1][3][0], 5.0, 1e-9);
}

}  // namespace
