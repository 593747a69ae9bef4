// Software line styles: the pattern fitted to a curve in whole periods, and the dash walk carried
// from chord to chord, seen through the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"

namespace {

constexpr std::int32_t DASHED = 2;

// Style 2 is one dash and one gap of length 1 at scale 1, dashed in software; the window is
// [-100, 100] square under the identity transform.
void dashed_style(std::int32_t style) {
    const double lengths[2] = {1.0, 1.0};
    const std::int32_t units[2] = {DASH_UNIT_SECOND, DASH_UNIT_SECOND};
    dash_style_pattern_set(DASHED, 2, lengths, units);
    pen_software_styles_set(1);
    pen_set_line_style(&style);
    viewing_state v = viewing_state_get();
    v.xmin = v.ymin = -100;
    v.xmax = v.ymax = 100;
    viewing_state_set(v);
    display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
}

// The prepared pattern's whole periods over a length.
double periods_over(double length) {
    double period = 0.0;
    for (std::int32_t k = 1; k <= dash_pattern_count(); ++k) {
        double element = 0.0;
        std::int32_t kind = 0;
        dash_pattern_element(k, &element, &kind);
        period += element;
    }
    return length / period;
}

// The strokes of two points or more a drawing sent, each by its first and last x (the tests draw
// along y 5); a move alone sends a stroke of one point, which draws nothing.
std::vector<std::pair<double, double>> strokes_of(const recording_device& device) {
    std::vector<std::pair<double, double>> strokes;
    std::vector<double> stroke;
    const auto close = [&] {
        if (stroke.size() > 1) strokes.push_back({stroke.front(), stroke.back()});
        stroke.clear();
    };
    for (const gdev_call& call : device.calls) {
        if (call.name == "stroke_start") close();
        if (call.name == "send_point") stroke.push_back(call.values[0]);
    }
    close();
    return strokes;
}

class Dashes : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        dashed_style(DASHED);
    }
};

TEST_F(Dashes, TheSolidStyleLeavesOneElementOfNoLength) {
    const std::int32_t solid = 1;
    pen_set_line_style(&solid);
    const double length = 7.0;
    const std::int32_t open_curve = 1;
    dash_pattern_prepare(&length, &open_curve);
    EXPECT_EQ(dash_pattern_count(), 1);
    double element = -1.0;
    std::int32_t kind = 0;
    dash_pattern_last_element(&element, &kind);
    EXPECT_EQ(element, 0.0);

    // Walked along a chord, the solid pattern is one line to its end (its element of no length
    // was never got past: the walk did not end).
    std::int32_t at = 1, symbol = 0, visible = 0, drawn = 0;
    double remaining = 0.0, running[3] = {}, window[3], end[3];
    const double a[3] = {0, 5, 0}, b[3] = {7, 5, 0};
    display_move_to(a, window, &visible);
    const std::size_t calls = device.calls.size();
    dash_line_to(a, b, window, &visible, &at, &remaining, end, &drawn, &symbol, running);
    EXPECT_EQ(drawn, 1);
    ASSERT_EQ(device.calls.size(), calls + 1);
    EXPECT_EQ(device.calls.back(), (gdev_call{"send_point", {7, 5, 0}, {}}));
}

TEST_F(Dashes, APatternIsFittedInWholePeriodsWithAtLeastThreeRoundAClosedCurve) {
    struct Case {
        const char* what;
        double length;
        std::int32_t closed;
        std::vector<std::int32_t> kinds;
        double periods;
    };
    const Case cases[] = {
        {"open, rounded to the nearest", 9.2, 1, {}, 5},
        {"open, at least one", 0.4, 1, {}, 1},
        {"a full circle of one dash and one gap", 1.0, 2, {}, 3},
        {"an open curve of symbols and gaps counts as closed", 1.0, 1, {4, 1}, 3},
        {"a full circle of two drawn elements", 1.0, 2, {2, 2}, 2},
        // Regression: the period count was the integer part of the fitted ratio before it was
        // bounded, which overflows for a curve this long; found by preparing a pattern for it.
        {"bounded at 16000 periods", 1.0e15, 1, {}, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dash_style_kinds_set(DASHED, static_cast<std::int32_t>(c.kinds.size()), c.kinds.data(),
                             nullptr);
        dash_pattern_prepare(&c.length, &c.closed);
        EXPECT_EQ(dash_pattern_count(), 2);
        EXPECT_NEAR(periods_over(c.length), c.periods, 1e-9 * c.periods);
    }
}

TEST_F(Dashes, AShortChordContinuesTheDashAndCarriesTheRestToTheNext) {
    const double length = 10.0;
    const std::int32_t open_curve = 1;
    dash_pattern_prepare(&length, &open_curve);
    std::int32_t element = 0, symbol = 0, visible = 0, drawn = 0;
    double remaining = 0.0, running[3] = {}, window[3], end[3];
    dash_walk_start(&element, &remaining, &symbol);
    const double a[3] = {0, 5, 0}, b[3] = {0.4, 5, 0};
    display_move_to(a, window, &visible);
    dash_line_to(a, b, window, &visible, &element, &remaining, end, &drawn, &symbol, running);
    EXPECT_EQ(element, 1);
    EXPECT_NEAR(remaining, 0.6, 1e-12);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(device.calls.back(), (gdev_call{"send_point", {0.4, 5, 0}, {}}));
    // A chord of no length changes nothing and sends nothing.
    const std::size_t calls = device.calls.size();
    dash_line_to(b, b, window, &visible, &element, &remaining, end, &drawn, &symbol, running);
    EXPECT_EQ(element, 1);
    EXPECT_NEAR(remaining, 0.6, 1e-12);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(device.calls.size(), calls);
}

TEST_F(Dashes, CollinearChordsGetTheDashesOfOneSegment) {
    const double length = 10.0;
    const std::int32_t open_curve = 1;
    const std::vector<double> cuts[] = {{0, 10}, {0, 0.3, 1.7, 1.9, 4.25, 6, 6.5, 9.99, 10}};
    std::vector<std::vector<std::pair<double, double>>> drawings;
    for (const std::vector<double>& xs : cuts) {
        device.calls.clear();
        dash_pattern_prepare(&length, &open_curve);
        std::int32_t element = 0, symbol = 0, visible = 0, drawn = 0;
        double remaining = 0.0, running[3] = {}, window[3], end[3];
        dash_walk_start(&element, &remaining, &symbol);
        const double first[3] = {xs[0], 5, 0};
        display_move_to(first, window, &visible);
        for (std::size_t k = 1; k < xs.size(); ++k) {
            const double a[3] = {xs[k - 1], 5, 0}, b[3] = {xs[k], 5, 0};
            dash_line_to(a, b, window, &visible, &element, &remaining, end, &drawn, &symbol,
                         running);
        }
        drawings.push_back(strokes_of(device));
    }
    ASSERT_EQ(drawings[0].size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(drawings[0][k].first, 2.0 * k, 1e-9);
        EXPECT_NEAR(drawings[0][k].second, 2.0 * k + 1, 1e-9);
    }
    ASSERT_EQ(drawings[1].size(), drawings[0].size());
    for (std::size_t k = 0; k < drawings[0].size(); ++k) {
        EXPECT_NEAR(drawings[1][k].first, drawings[0][k].first, 1e-9);
        EXPECT_NEAR(drawings[1][k].second, drawings[0][k].second, 1e-9);
    }
}

}  // namespace
