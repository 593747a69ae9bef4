// The graph display driver on data of a paged scratch unit, its outputs recorded by the pick
// tests' double: curves with their line breaks, the legend switch beyond eight curves, contour
// segments with seeded letters, and an unknown data unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "curves/curves.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "testsupport/pick_double.h"
#include "testsupport/raised.h"

namespace {

using Rows = std::vector<std::vector<double>>;

class GraphDisplay : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        paged_files_init();
        pick_double::calls().clear();
        std::int32_t slot = 1;
        const double window[4] = {0.0, 100.0, 0.0, 100.0};
        view_set_window(&slot, window);
        view_set_current(&slot);
        graph_settings_record& s = graph_settings();
        s = {};
        std::strcpy(s.source.unit, "GRAPH1");
        s.source.first_record = 1;
        for (std::int32_t k = 0; k < GRAPH_GROUPS; ++k) s.line_switch[k] = 1;
    }
    void TearDown() override { paged_files_shutdown(); }

    // The rows as records of six doubles of a unit of the graph's name.
    static void data(const Rows& rows) {
        const std::int32_t none = 0, six = 6;
        std::int32_t unit = 0;
        paged_file_open("GRAPH1", &none, &six, &unit);
        std::int32_t record = 1;
        for (std::vector<double> row : rows) {
            row.resize(6, 0.0);
            paged_file_write_record(&unit, &record, nullptr, row.data());
            ++record;
        }
        paged_file_mark_closed(&unit);
    }
    // The frame's four sides switched off, so that only what lies inside is drawn.
    static void no_frame() {
        graph_settings_record& s = graph_settings();
        s.side_off[0] = s.side_off[1] = s.side_off[2] = s.side_off[3] = 1;
    }
    // The texts of one length: single letters are the contour labels.
    static std::vector<pick_double::call> texts_of_length(std::size_t length) {
        std::vector<pick_double::call> out;
        for (const pick_double::call& c : pick_double::named("text"))
            if (c.text.size() == length) out.push_back(c);
        return out;
    }
    // Segments drawn inside the frame that are not frame sides: the data lines.
    static std::int32_t segments() {
        return static_cast<std::int32_t>(pick_double::named("segment").size());
    }
};

TEST_F(GraphDisplay, CurveLineBreaksAtAPointOutsideTheWindow) {
    graph_settings_record& s = graph_settings();
    s.kind = 1;
    s.source.count = 1;
    s.range[0][0] = 0.0, s.range[0][1] = 10.0;
    s.range[1][0] = 0.0, s.range[1][1] = 10.0;
    s.end_mode[0][0] = s.end_mode[0][1] = s.end_mode[1][0] = s.end_mode[1][1] = 1;
    s.end_value[0][1] = s.end_value[1][1] = 10.0;
    no_frame();
    data({{4}, {1, 1}, {2, 2}, {3, 50}, {4, 4}});
    ASSERT_EQ(graph_display(), 0);
    // Points 1-2 are joined; point 3 lies outside and breaks the line; point 4 starts anew.
    EXPECT_EQ(segments(), 1);
    s.line_switch[0] = 1;
    pick_double::calls().clear();
    data({{4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    ASSERT_EQ(graph_display(), 0);
    EXPECT_EQ(segments(), 3);
}

TEST_F(GraphDisplay, NineCurvesAreAllDrawnWithoutALegend) {
    graph_settings_record& s = graph_settings();
    s.kind = 1;
    s.legend = 1;
    s.source.count = 9;
    s.range[0][1] = s.range[1][1] = 10.0;
    no_frame();
    s.marker[0] = 1;  // the first curves (the first two of nine) get markers
    Rows rows;
    for (std::int32_t curve = 1; curve <= 9; ++curve) {
        rows.push_back({2});
        rows.push_back({1, 1.0 * curve});
        rows.push_back({2, 1.0 * curve});
    }
    data(rows);
    ASSERT_EQ(graph_display(), 0);
    EXPECT_EQ(s.legend, 0);
    EXPECT_TRUE(pick_double::named("text").empty());
    EXPECT_EQ(segments(), 9);
    EXPECT_EQ(pick_double::named("symbol").size(), 4u);
}

TEST_F(GraphDisplay, ContourSegmentsAndSeededLettersRepeat) {
    graph_settings_record& s = graph_settings();
    s.kind = 2;
    s.source.count = 1;
    s.range[0][1] = s.range[1][1] = 1.0;
    no_frame();
    s.level_count = 3;
    s.label_height = 0.1;
    s.label_density = 1.0;  // every long enough segment is labelled
    // A 2 x 2 grid rising from 0 to 4 across x.
    data({{2, 2}, {0, 0, 0}, {1, 0, 4}, {0, 1, 0}, {1, 1, 4}});
    ASSERT_EQ(graph_display(), 0);
    const std::int32_t drawn = segments();
    const auto letters = texts_of_length(1);
    EXPECT_GT(drawn, 0);
    EXPECT_FALSE(letters.empty());
    pick_double::calls().clear();
    ASSERT_EQ(graph_display(), 0);
    EXPECT_EQ(segments(), drawn);
    const auto again = texts_of_length(1);
    ASSERT_EQ(again.size(), letters.size());
    for (std::size_t k = 0; k < letters.size(); ++k) EXPECT_EQ(again[k].text, letters[k].text);
}

TEST_F(GraphDisplay, AxisSharingLeadingDigitsIsLabelledFromAnOffset) {
    graph_settings_record& s = graph_settings();
    s.kind = 4;  // frame and axes only
    s.source.count = 1;
    s.range[0][0] = 0.0, s.range[0][1] = 10.0;
    s.range[1][0] = 1234.5, s.range[1][1] = 1234.9;
    s.label_axes = 3;
    s.scale_axes = 2;
    data({});
    ASSERT_EQ(graph_display(), 0);
    std::vector<std::string> texts;
    for (const pick_double::call& c : pick_double::named("text")) texts.push_back(c.text);
    const auto has = [&](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    // y from 1234.5 to 1234.9 reads 50 to 80 in hundredths above 1234, and says so.
    for (const char* label : {"50", "60", "70", "80"}) EXPECT_TRUE(has(label)) << label;
    EXPECT_TRUE(has("x 10**-2 + 1234"));
    // x up to 10 is scaled two decades below its larger end: 0 to 100 in tenths.
    for (const char* label : {"20", "40", "100"}) EXPECT_TRUE(has(label)) << label;
}

TEST_F(GraphDisplay, UnknownDataUnitIsReportedAndAnEmptySourceDrawsNothing) {
    graph_settings_record& s = graph_settings();
    s.kind = 1;
    s.source.count = 0;
    EXPECT_EQ(graph_display(), 0);
    EXPECT_TRUE(pick_double::calls().empty());
    s.source.count = 1;
    std::strcpy(s.source.unit, "NONE");
    EXPECT_EQ(testsupport::raised([] { (void)graph_display(); }), PAGED_NO_SUCH_NAME);
}

}  // namespace

namespace {

using Segments = std::vector<std::vector<double>>;

Segments hatch_segments() {
    Segments out;
    for (const pick_double::call& c : pick_double::named("segment")) out.push_back(c.values);
    return out;
}

TEST(GraphHatching, TriangleLinesRunFromSideToSide) {
    pick_double::calls().clear();
    const double triangle[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0}, area[4] = {0, 10, 0, 10};
    triangle_hatch(triangle, area);
    const Segments s = hatch_segments();
    ASSERT_EQ(s.size(), std::size_t(GRAPH_HATCH_LINES));
    for (const std::vector<double>& seg : s) {
        const double y = seg[1];
        EXPECT_NEAR(seg[4], y, 1e-12);
        EXPECT_NEAR(std::min(seg[0], seg[3]), 0.0, 1e-12);
        EXPECT_NEAR(std::max(seg[0], seg[3]), 10.0 - y, 1e-12);
    }
}

TEST(GraphHatching, QuadIsHatchedAsTwoTrianglesCoveringIt) {
    pick_double::calls().clear();
    // Corners in no particular order: they are taken round their centre.
    const double quad[12] = {10, 10, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0}, area[4] = {0, 10, 0, 10};
    quad_hatch(quad, area);
    const Segments s = hatch_segments();
    ASSERT_EQ(s.size(), std::size_t(2 * GRAPH_HATCH_LINES));
    double length = 0.0;
    for (const std::vector<double>& seg : s) length += std::fabs(seg[3] - seg[0]);
    EXPECT_NEAR(length, 10.0 * GRAPH_HATCH_LINES, 1e-9);
}

TEST(GraphHatching, BandFillHatchesOnlyTheFillSideOfTheLevel) {
    const double triangle[9] = {0, 0, 0, 4, 0, 0, 0, 4, 0}, values[3] = {0, 1, 2};
    const double area[4] = {0, 4, 0, 4}, level = 1.0;
    double seg[6];
    std::int32_t crossed = 0;
    triangle_level_crossing(triangle, values, &level, seg, &crossed);
    ASSERT_EQ(crossed, 1);
    // Side 2 (below the level): the triangle (0, 0), (4, 0), (0, 2) under the segment.
    pick_double::calls().clear();
    triangle_band_fill(triangle, values, seg, level, 2, area);
    Segments below = hatch_segments();
    ASSERT_FALSE(below.empty());
    for (const std::vector<double>& h : below)
        for (std::int32_t end = 0; end < 2; ++end)
            EXPECT_LE(h[3 * end] / 4.0 + h[3 * end + 1] / 2.0, 1.0 + 1e-12);
    // Side 1 (above): the triangle (4, 0), (0, 2), (0, 4) above it.
    pick_double::calls().clear();
    triangle_band_fill(triangle, values, seg, level, 1, area);
    for (const std::vector<double>& h : hatch_segments())
        for (std::int32_t end = 0; end < 2; ++end)
            EXPECT_GE(h[3 * end] / 4.0 + h[3 * end + 1] / 2.0, 1.0 - 1e-12);
    // A whole triangle is hatched only when every value lies on the fill side.
    pick_double::calls().clear();
    triangle_full_fill(triangle, values, 3.0, 1, area);
    EXPECT_TRUE(hatch_segments().empty());
    triangle_full_fill(triangle, values, 3.0, 2, area);
    EXPECT_FALSE(hatch_segments().empty());
}

}  // namespace

namespace {

std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const pick_double::call& c : pick_double::named("text")) out.push_back(c.text);
    return out;
}
const pick_double::call& text_call(const std::string& text) {
    static const pick_double::call none{};
    for (const pick_double::call& c : pick_double::calls())
        if (c.name == "text" && c.text == text) return c;
    ADD_FAILURE() << "no text " << text;
    return none;
}

// The frame of these graphs: x 15 to 75, y 15 to 90 in the window (0, 100) x (0, 100); text
// height 2.5, characters 2 wide.
TEST_F(GraphDisplay, CurveLegendListsNamesAndExtremesAsTheAxesLabelThem) {
    graph_settings_record& s = graph_settings();
    s.kind = 1;
    s.legend = 1;
    s.source.count = 2;
    s.range[0][1] = s.range[1][1] = 10.0;  // labelled in tenths: exponent -1
    no_frame();
    s.curve_legend[0] = 1;
    std::memcpy(s.legend_name[0][0], "first curve   ", GRAPH_LEGEND_WIDTH);
    s.extreme_mode[2][0] = 3;  // first curve: minimum y and the x of its point
    s.extreme_mode[3][1] = 2;  // second curve: maximum y
    s.marker[0] = 2;
    // The second curve's only point lies outside the window: its maximum is never set.
    data({{3}, {1, 4}, {2, 1}, {3, 5}, {1}, {50, 50}});
    ASSERT_EQ(graph_display(), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Legend 1", "first curve   ", "y<      10.000",
                                                 " x      20.000", "y>  **********"}));
    // The header stands right of the frame at its top; the blocks follow below it, indented for
    // the marker, their lines 1.5 text heights apart.
    const pick_double::call& header = text_call("Legend 1");
    EXPECT_DOUBLE_EQ(header.values[0], 76.25);
    EXPECT_DOUBLE_EQ(header.values[1], 87.5);
    const pick_double::call& name = text_call("first curve   ");
    const pick_double::call& value = text_call("y<      10.000");
    EXPECT_DOUBLE_EQ(name.values[0], 80.25);
    EXPECT_DOUBLE_EQ(name.values[1] - value.values[1], 3.75);
    // The first curve's marker at its three points and once beside its legend block.
    const auto symbols = pick_double::named("symbol");
    ASSERT_EQ(symbols.size(), 4u);
    EXPECT_DOUBLE_EQ(symbols[3].values[1], 76.25);

    pick_double::calls().clear();
    s.legend = 0;
    ASSERT_EQ(graph_display(), 0);
    EXPECT_TRUE(texts().empty());
}

TEST_F(GraphDisplay, TitlesStandOutsideTheLabelsOfTheirAxes) {
    graph_settings_record& s = graph_settings();
    s.kind = 4;
    s.source.count = 1;
    s.range[0][1] = s.range[1][1] = 10.0;
    no_frame();
    s.label_axes = 3;  // x and y carry tick labels, the second vertical axis none
    const auto title = [&](std::int32_t slot, std::vector<std::string> lines) {
        s.title[slot].lines = static_cast<std::int32_t>(lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) counted_set(s.title[slot].line[k], lines[k]);
    };
    title(0, {"Pressure", "and flow"});
    title(1, {"time"});
    title(2, {"value"});
    title(3, {"second"});
    s.title_position = 2;  // centred below the frame
    data({});
    ASSERT_EQ(graph_display(), 0);
    // The frame's left side moves right so that the y title and labels stay in the window: a gap,
    // eight label characters and the title's line. Below it, the x labels, the x title and the
    // graph title just fit (15 = 5 + 3.75 + 6.25); the right side keeps the legend's room.
    const double left = 0.5 * 2.5 + 8 * 2.0 + 2.5;
    const double centre = 0.5 * (left + 75.0);
    const double label_foot = 15.0 - 1.5 * 2.5;  // the x tick labels' foot
    const pick_double::call& x_title = text_call("time");
    EXPECT_LT(x_title.values[1] + 2.5, label_foot);
    EXPECT_DOUBLE_EQ(x_title.values[0] + 0.5 * 4 * 2.0, centre);  // centred on the frame
    // The graph title's two lines below the x title, the second 1.5 text heights lower.
    const pick_double::call& first = text_call("Pressure");
    const pick_double::call& second = text_call("and flow");
    EXPECT_LT(first.values[1] + 2.5, x_title.values[1]);
    EXPECT_DOUBLE_EQ(first.values[1] - second.values[1], 3.75);
    EXPECT_DOUBLE_EQ(first.values[0], centre - 0.5 * 8 * 2.0);
    EXPECT_NEAR(second.values[1], 0.0, 1e-9);  // its foot on the window's bottom
    // The vertical titles a quarter turn round (the literal is not the double nearest pi/2),
    // centred along the frame's height: y left of y's labels, the other right of the frame.
    const pick_double::call& y_title = text_call("value");
    const pick_double::call& y2_title = text_call("second");
    EXPECT_EQ(y_title.values[4], 1.5707963267948954);
    EXPECT_EQ(y2_title.values[4], 1.5707963267948954);
    EXPECT_NEAR(y_title.values[1] + 0.5 * 5 * 2.0, 52.5, 1e-9);
    EXPECT_LT(y_title.values[0], left - 8 * 2.0);
    // The turned line's foot one text height in from the window's left side.
    EXPECT_NEAR(y_title.values[0], 2.5, 1e-9);
    EXPECT_GT(y2_title.values[0] - 2.5, 75.0);
    EXPECT_EQ(x_title.values[4], 0.0);

    // Position 1: the graph title above the frame, from its start; the axis titles from theirs.
    pick_double::calls().clear();
    s.title_position = 1;
    ASSERT_EQ(graph_display(), 0);
    EXPECT_DOUBLE_EQ(text_call("Pressure").values[0], left);
    EXPECT_GT(text_call("and flow").values[1], 90.0);
    EXPECT_DOUBLE_EQ(text_call("time").values[0], left);
    EXPECT_NEAR(text_call("value").values[1], 15.0, 1e-9);

    // Kind 5 keeps the placed frame: the y title reaches past the window's left side.
    pick_double::calls().clear();
    s.kind = 5;
    ASSERT_EQ(graph_display(), 0);
    EXPECT_DOUBLE_EQ(text_call("time").values[0], 15.0);
    EXPECT_LT(text_call("value").values[0], 0.0);

    // A low window (text height 1, frame 6 to 36 as placed) with two-line titles: the frame's
    // top and bottom move inwards where the titles would reach past the window.
    pick_double::calls().clear();
    s.kind = 4;
    s.title_position = 0;
    s.scale_axes = 2;  // the y axis's scale text stands above the frame, below the graph title
    title(1, {"time", "in seconds"});
    std::int32_t slot = 1;
    const double low[4] = {0.0, 100.0, 0.0, 40.0};
    view_set_window(&slot, low);
    ASSERT_EQ(graph_display(), 0);
    // Above: the scale text and gaps (3) and the title's two lines (2.5) end at the window's top:
    // the frame's top is 34.5, the first line's foot 1 below the window's top.
    EXPECT_DOUBLE_EQ(text_call("Pressure").values[1], 39.0);
    EXPECT_DOUBLE_EQ(text_call("time").values[1], 6.0 - 2.0 - 1.0);  // the bottom as placed
    // Below: the x labels (2), the x title's block and gap (3) and the title's lines (2.5).
    pick_double::calls().clear();
    s.title_position = 2;
    ASSERT_EQ(graph_display(), 0);
    EXPECT_DOUBLE_EQ(text_call("time").values[1], 7.5 - 2.0 - 1.0);
    EXPECT_NEAR(text_call("and flow").values[1], 0.0, 1e-9);  // its foot on the window's bottom
}

// Grid lines by the grid code: 1 x, 2 y, 3 x and y, 4 the second vertical axis, 5 all three. The
// fault: the second vertical axis never got its grid lines, so code 4 drew nothing and code 5
// only those of x and y.
TEST_F(GraphDisplay, GridLinesFollowTheAxesTheGridCodeChooses) {
    const auto grid = [&](std::int32_t code) {
        graph_settings_record& s = graph_settings();
        s.kind = 4;  // frame, axes and titles only, of a source that has data
        s.source.count = 1;
        data({{1}, {1, 1}});
        s.range[0][1] = 10.0;
        s.range[1][1] = 10.0;
        s.range[2][1] = 30.0;
        s.grid_axes = code;
        no_frame();
        pick_double::calls().clear();
        EXPECT_EQ(graph_display(), 0) << code;
        std::int32_t across = 0, upright = 0;  // horizontal and vertical lines
        for (const pick_double::call& c : pick_double::named("segment")) {
            if (c.values[1] == c.values[4]) ++across;  // exact: a grid line is axis-parallel
            if (c.values[0] == c.values[3]) ++upright;
        }
        return std::pair{across, upright};
    };
    const auto [x_across, x_upright] = grid(1);
    const auto [y_across, y_upright] = grid(2);
    const auto [y2_across, y2_upright] = grid(4);
    const auto [all_across, all_upright] = grid(5);
    EXPECT_EQ(x_across, 0);
    EXPECT_GT(x_upright, 0);
    EXPECT_GT(y_across, 0);
    EXPECT_EQ(y_upright, 0);
    EXPECT_GT(y2_across, 0) << "the second vertical axis has grid lines of its own";
    EXPECT_EQ(y2_upright, 0);
    EXPECT_EQ(all_across, y_across + y2_across);
    EXPECT_EQ(all_upright, x_upright);
}

TEST_F(GraphDisplay, DualCurvesFollowTheAxisTheirHeaderNames) {
    graph_settings_record& s = graph_settings();
    s.kind = 3;
    s.legend = 1;
    s.source.count = 0;  // kind 3 reads its own source
    std::strcpy(s.dual_source.unit, "GRAPH1");
    s.dual_source.count = 3;
    s.dual_source.first_record = 1;
    s.range[0][1] = s.range[1][1] = 10.0;
    s.range[2][1] = 100.0;
    no_frame();
    for (std::int32_t k = 0; k < GRAPH_GROUPS; ++k) s.extreme_mode[3][k] = 2;  // maximum y
    // Curve 1 over the second axis, curve 2 over an axis that does not exist, curve 3 over y.
    data({{2, 2}, {0, 0}, {10, 50}, {2, 3}, {0, 0}, {10, 10}, {2, 1}, {0, 10}, {10, 0}});
    ASSERT_EQ(graph_display(), 0);
    const auto drawn = pick_double::named("segment");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].values, (std::vector<double>{15, 15, 0, 75, 52.5, 0}));
    EXPECT_EQ(drawn[1].values, (std::vector<double>{15, 90, 0, 75, 15, 0}));
    // Each maximum as its own axis labels it: 50 of the second axis in units, 10 of y in tenths.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Legend", "y>      50.000", "y>     100.000"}));
}

TEST(GraphContourLegend, EverySecondOfThirtyLevelsIsListedWithItsLetter) {
    pick_double::calls().clear();
    graph_settings() = {};
    const double frame[4] = {0.0, 10.0, 0.0, 10.0}, position[2] = {12.0, 10.0};
    graph_contour_legend(frame, 1.0, -3.0, 7.0, 0.0, 0.5, 30, position);
    const std::vector<std::string> lines = texts();
    ASSERT_EQ(lines.size(), 4u + 15u);
    EXPECT_EQ(lines[0], "Contours");
    EXPECT_EQ(lines[1].substr(0, 3), "min");
    EXPECT_EQ(lines[2].substr(0, 3), "max");
    EXPECT_EQ(lines[3].substr(0, 4), "step");
    for (std::size_t k = 0; k < 15; ++k) EXPECT_EQ(lines[4 + k][0], char('A' + k)) << k;
    const auto calls = pick_double::named("text");
    EXPECT_DOUBLE_EQ(calls[0].values[0], 12.0);
    EXPECT_DOUBLE_EQ(calls[0].values[1] - calls[18].values[1], 18 * 1.5);
}

}  // namespace
