// The graph display driver on data of a paged scratch unit, its outputs recorded by the pick
// tests' double: curves with their line breaks, the legend switch beyond eight curves, contour
// segments with seeded letters, and an unknown data unit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
