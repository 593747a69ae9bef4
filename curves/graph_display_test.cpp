// The graph display driver on data of a paged scratch unit, its outputs recorded by the pick
// tests' double: curves with their line breaks, the legend switch beyond eight curves, contour
// segments with seeded letters, and an unknown data unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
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
    s.side_off[0] = s.side_off[1] = s.side_off[2] = s.side_off[3] = 1;  // no frame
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
    s.side_off[0] = s.side_off[1] = s.side_off[2] = s.side_off[3] = 1;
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
    EXPECT_EQ(segments(), 9);
    EXPECT_EQ(pick_double::named("symbol").size(), 4u);
}

TEST_F(GraphDisplay, ContourSegmentsAndSeededLettersRepeat) {
    graph_settings_record& s = graph_settings();
    s.kind = 2;
    s.source.count = 1;
    s.range[0][1] = s.range[1][1] = 1.0;
    s.side_off[0] = s.side_off[1] = s.side_off[2] = s.side_off[3] = 1;
    s.level_count = 3;
    s.label_height = 0.1;
    s.label_density = 1.0;  // every long enough segment is labelled
    // A 2 x 2 grid rising from 0 to 4 across x.
    data({{2, 2}, {0, 0, 0}, {1, 0, 4}, {0, 1, 0}, {1, 1, 4}});
    ASSERT_EQ(graph_display(), 0);
    const std::int32_t drawn = segments();
    const auto letters = pick_double::named("text");
    EXPECT_GT(drawn, 0);
    EXPECT_FALSE(letters.empty());
    pick_double::calls().clear();
    ASSERT_EQ(graph_display(), 0);
    EXPECT_EQ(segments(), drawn);
    const auto again = pick_double::named("text");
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
