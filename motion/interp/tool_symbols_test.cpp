// The move-end display, the symbols and drawn tool shapes and the profile sections on the
// recording device: pictures every n-th move (a negative interval clearing first while no device
// is open), markers every n-th move, the tool circle in the plane of its normal, the flat tool of
// kind 2 without arcs or flanks, and the sections' classes, cut buffer and circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/pick/pick.h"
#include "motion/interp/drawn_shapes_test_support.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/interp/steering.h"
#include "motion/interp/tool_symbols.h"
#include "motion/tool/tool.h"
#include "runtime/hooks.h"
#include "services/shared/statement_sources.h"

namespace {

using drawn_shapes::arcs_about;

std::vector<std::vector<double>> recorded;
void segment_recorded(const double* ends) {
    recorded.emplace_back(ends, ends + 6);
}
const pick_recorder segment_recorder = {segment_recorded, nullptr, nullptr};
std::int32_t clears = 0;
void clear_recorded(std::int32_t) {
    ++clears;
}

class ToolSymbols : public drawn_shapes::Device {
protected:
    void SetUp() override {
        Device::SetUp();
        motion_records_test::new_run(options_, geometry_);
        recorded.clear();
        clears = 0;
        pick_recorder_set(&segment_recorder);
        display_clear_callback_set(clear_recorded);
        const double up[3] = {0, 0, 1};
        std::copy_n(up, 3, geometry_.point(GEOMETRY_TOOL_AXIS));
        std::fill_n(geometry_.point(GEOMETRY_TARGET), 3, 0.0);
        std::fill_n(geometry_.point(51), 3, 0.0);
        // A flat tool of kind 2: width 4, no corner radius, length 10, point angle 90 degrees,
        // back line at 8.
        const double values[10] = {4, 0, 10, 0, M_PI / 2, 8, 0, 0, 0, 0};
        std::copy_n(values, 10, &geometry_.at(GEOMETRY_TOOL_VALUES));
        motion_interpreter* in = motion_interpreter_get();
        const std::int32_t words[5] = {2, 1, 0, 2, 0};
        std::copy_n(words, 5, in->tool_display_words);
        tool_shape_current()->variant = 0;
    }
    void TearDown() override {
        pick_recorder_set(nullptr);
        display_clear_callback_set(nullptr);
        secondary_mode_word_set(0);
        Device::TearDown();
    }
    // A perspective view whose eye lies far above the origin, or the plain view again.
    static void eye_far_above(bool on) {
        viewing_state v = viewing_state_get();
        v.perspective = on ? 1 : 0;
        v.eye_distance = 1.0e6;
        v.perspective_constant = 1.0;
        viewing_state_set(v);
    }
    motion_options options_{};
    motion_geometry geometry_{};
};

// Pictures every |n|-th move, cleared first while no device is open for a negative n; markers
// every n-th move (each restores the pen); nothing in the quiet secondary mode or with markers
// off.
TEST_F(ToolSymbols, TheEndsOfMovesShowPicturesAndMarkersByTheirIntervals) {
    const struct {
        const char* what;
        std::int32_t display, interval, markers, marker_interval, device_open, secondary;
        std::vector<std::size_t> segments;  // per move
        std::int32_t clears;
        std::int32_t marker_count;
        std::vector<std::size_t> pens = {};  // pen colours given per move (markers restore it)
    } cases[] = {
        {"every third, cleared", 2, -3, 0, 0, 0, 0, {0, 0, 6, 0, 0, 6}, 2, 0},
        {"every second, open", 2, 2, 0, 0, 2, 0, {0, 6, 0, 6, 0, 6}, 0, 0},
        {"markers every second move", 1, 0, 1, 2, 2, 0, {0, 0, 0, 0, 0, 0}, 0, 6, {2, 0, 1, 0, 1, 0}},
        {"markers off", 1, 0, 2, 2, 2, 0, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"quiet mode", 2, 1, 1, 1, 2, 2, {0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        motion_records_test::new_run(options_, geometry_);
        std::fill_n(geometry_.point(GEOMETRY_TARGET), 3, 0.0);
        std::fill_n(geometry_.point(51), 3, 0.0);
        const double values[10] = {4, 0, 10, 0, M_PI / 2, 8, 0, 0, 0, 0};
        std::copy_n(values, 10, &geometry_.at(GEOMETRY_TOOL_VALUES));
        const double up[3] = {0, 0, 1};
        std::copy_n(up, 3, geometry_.point(GEOMETRY_TOOL_AXIS));
        options_.at(OPTION_MOVE_END_DISPLAY) = c.display;
        options_.at(OPTION_TOOL_SHAPE) = 2;
        options_.at(OPTION_PICTURE_INTERVAL) = c.interval;
        options_.at(34) = 1;  // the picture counter as a run starts
        options_.at(OPTION_MARKERS) = c.markers;
        options_.at(OPTION_MARKER_INTERVAL) = c.marker_interval;
        device_is_open_set(c.device_open);
        secondary_mode_word_set(c.secondary);
        clears = 0;
        std::vector<std::size_t> segments, pens;
        for (std::size_t move = 0; move < c.segments.size(); ++move) {
            recorded.clear();
            device.calls.clear();
            geometry_.at(GEOMETRY_TARGET) = double(move);
            const std::int32_t view = 1;
            move_end_display(&options_, &geometry_, &view);
            segments.push_back(recorded.size());
            pens.push_back(device.named("colour_set").size());
        }
        if (!c.pens.empty()) {
            EXPECT_EQ(pens, c.pens);
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(clears, c.clears);
        EXPECT_EQ(options_.at(61), c.marker_count);
    }
    device_is_open_set(2);
}

// A marker without a loaded marker model draws nothing and only restores the pen.
TEST_F(ToolSymbols, AMarkerWithoutAModelOnlyRestoresThePen) {
    const std::int32_t other = 3, dashed = 2;
    pen_set_colour(&other);
    pen_set_line_style(&dashed);
    device.calls.clear();
    const double normal[3] = {0, 0, 1}, point[3] = {1, 2, 3}, offset[3] = {1, 0, 0};
    const std::int32_t colour = 5, style = 1;
    EXPECT_EQ(marker_symbol_draw(normal, point, offset, &colour, &style), 0);
    EXPECT_FALSE(anything_sent());
    EXPECT_EQ(pen_state_get().requested_style, 1);
    const auto colours = device.named("colour_set");
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].values.at(0), 5.0);
}

// The tool circle: in mode 1 about the point in the plane of the normal; seen along z a circle
// across z is round, one whose normal is x is an edge at the point's x.
TEST_F(ToolSymbols, AToolCircleLiesInThePlaneOfItsNormal) {
    const double point[3] = {3, 4, 0}, radius = 2;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double up[3] = {0, 0, 1};
    tool_circle_draw(&TOOL_CIRCLE_IN_PLANE, point, up, &radius, identity);
    const auto round = arcs_about(drawn(), 3, 4, 2);
    ASSERT_EQ(round.size(), 1u);
    EXPECT_NEAR(std::abs(round[0].sweep), 2 * M_PI, 1e-9);

    device.calls.clear();
    const double along_x[3] = {1, 0, 0};
    tool_circle_draw(&TOOL_CIRCLE_IN_PLANE, point, along_x, &radius, identity);
    ASSERT_FALSE(drawn().empty());
    double low = 1e9, high = -1e9;
    for (const auto& stroke : drawn())
        for (const auto& p : stroke) {
            EXPECT_NEAR(p.x, 3.0, 1e-9);
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    EXPECT_NEAR(low, 2.0, 0.05);
    EXPECT_NEAR(high, 6.0, 0.05);
}

// The flat tool of kind 2: with corner radius 0 its six lines and no arcs; with the flank length
// zero no flanks but the shoulder arcs.
TEST_F(ToolSymbols, AFlatToolOfKind2DrawsNoArcsWithoutRadiusAndNoFlanksWithoutLength) {
    const double point[3] = {0, 0, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::int32_t words[5] = {2, 1, 0, 2, 0}, variant = 0;
    const double sharp[10] = {4, 0, 10, 0, M_PI / 2, 8, 0, 0, 0, 0};
    flat_tool_draw(words, sharp, point, identity, &variant);
    const auto sent = drawn();
    EXPECT_EQ(recorded.size(), 6u);
    EXPECT_TRUE(drawn_shapes::arcs(sent).empty());
    for (const auto& [a, b] : std::vector<std::pair<drawn_shapes::point, drawn_shapes::point>>{
             {{10, 2}, {2, 2}}, {{2, 2}, {0, 0}}, {{0, 0}, {2, -2}}, {{2, -2}, {10, -2}},
             {{10, -2}, {10, 2}}, {{8, 2}, {8, -2}}})
        EXPECT_TRUE(drawn_shapes::has_segment(sent, a, b)) << a.x << "," << a.y;

    recorded.clear();
    device.calls.clear();
    const double blunt[10] = {4, 2, 10, 0, M_PI, 8, 0, 0, 0, 0};
    flat_tool_draw(words, blunt, point, identity, &variant);
    EXPECT_EQ(recorded.size(), 4u);  // the sides, the back edge and the back line
    EXPECT_EQ(arcs_about(drawn(), 2, 0, 2).size(), 2u);
}

// The sections: twelve cuts fill the buffer to 144 values and flush it once; a horizontal element
// above the section height is class 3 and, first, draws a full circle; an element the section
// does not reach stores no points.
TEST_F(ToolSymbols, SectionsBufferTheirCutsAndDrawTheirCircles) {
    section_state* s = section_state_get();
    *s = section_state{10, 0, 0, {0, 0, 0}};
    segment_buffer_get()->count = 0;
    std::int32_t previous = 0, first = 1;
    double angle = 0.0;
    const double cut[4] = {1, -1, 1, -0.5};
    for (std::int32_t k = 1; k <= 11; ++k) {
        tool_element_section(cut, &previous, &first, &angle);
        first = 0;
        EXPECT_EQ(segment_buffer_get()->count, 12 * k);
    }
    EXPECT_EQ(previous, 4);
    EXPECT_NEAR(std::cos(angle), 0.1, 1e-12);  // the cut where the eye's tangent touches
    EXPECT_TRUE(recorded.empty());
    tool_element_section(cut, &previous, &first, &angle);
    EXPECT_EQ(segment_buffer_get()->count, 0);
    ASSERT_EQ(recorded.size(), 24u);
    EXPECT_NEAR(recorded[0][0], 0.1, 1e-12);
    EXPECT_NEAR(std::hypot(recorded[0][0], recorded[0][1]), 1.0, 1e-12);

    device.calls.clear();
    previous = 0;
    first = 1;
    const double above[4] = {3, 5, 3, 5};
    tool_element_section(above, &previous, &first, &angle);
    EXPECT_EQ(previous, 3);
    const auto circle = arcs_about(drawn(), 0, 0, 3);
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_NEAR(std::abs(circle[0].sweep), 2 * M_PI, 1e-9);

    *s = section_state{0.5, 0, 0, {0, 0, 0}};
    previous = 0;
    const double unreached[4] = {1, -1, 1, 1};
    tool_element_section(unreached, &previous, &first, &angle);
    EXPECT_EQ(segment_buffer_get()->count, 0);
    EXPECT_EQ(previous, 2);
}

// An arc piece marks the primitive being recorded as drawn in chords, also where none of its
// chords draws a circle; a straight element that draws none does not.
TEST_F(ToolSymbols, AnArcPieceIsRecordedAsDrawnInChords) {
    section_state* section = section_state_get();
    *section = section_state{};
    section->height = 0.5;
    pending_status_clear();
    std::int32_t previous = 0, first = 1, word = 0;
    double angle = 0.0;
    const double element[4] = {1, 0, 1, 1};
    tool_element_section(element, &previous, &first, &angle);
    pending_status_merge(&word);
    EXPECT_EQ(word & PENDING_CHORDS, 0);
    const double arc[5] = {-M_PI / 2, 0, 0, 1, 1};
    tool_arc_piece_section(arc, &first, &previous, &angle);
    pending_status_merge(&word);
    EXPECT_EQ(word & PENDING_CHORDS, PENDING_CHORDS);
    segment_buffer_get()->count = 0;
}

// The silhouette of a plain cylindrical tool lying along x, looked at from far above: its two
// generators at the tool radius, its top and bottom circles seen edge on.
TEST_F(ToolSymbols, TheSilhouetteShowsTheGeneratorsTheEyeSees) {
    eye_far_above(true);
    const double point[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
    // Diameter 10, no corner, length 20, a flat bottom.
    const double values[10] = {10, 0, 20, 0, M_PI, 0, 0, 0, 0, 0};
    double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::int32_t slot = 1, kind = 3;
    EXPECT_EQ(tool_silhouette_draw(point, axis, values, frame, &slot, &kind), 0);
    eye_far_above(false);
    const auto sent = drawn();
    EXPECT_TRUE(drawn_shapes::has_segment(sent, {0, 5}, {20, 5}));
    EXPECT_TRUE(drawn_shapes::has_segment(sent, {0, -5}, {20, -5}));
    EXPECT_EQ(recorded.size(), 2u);
    EXPECT_EQ(segment_buffer_get()->count, 0);
    // The end circles, seen edge on, span the tool's width at both ends.
    for (const double x : {0.0, 20.0}) {
        double low = 1e9, high = -1e9;
        for (const auto& stroke : sent)
            if (stroke.size() > 2)
                for (const auto& p : stroke)
                    if (std::abs(p.x - x) < 1e-6) {
                        low = std::min(low, p.y);
                        high = std::max(high, p.y);
                    }
        EXPECT_NEAR(low, -5.0, 1e-3) << x;
        EXPECT_NEAR(high, 5.0, 1e-3) << x;
    }
}

// A tapered side, seen across the tool from far above, shows as the two generators from the
// bottom's edge up to the side's top at height value 3: wider there for a side widening upward,
// narrower for one narrowing, and ending on the axis where a narrowing side reaches it first.
TEST_F(ToolSymbols, ATaperedSideShowsItsGeneratorsUpToTheTop) {
    eye_far_above(true);
    const struct {
        const char* what;
        double tangent;  // of the taper
        double top_x, top_y;
    } cases[] = {{"widening", 0.25, 20, 10}, {"narrowing", -0.1, 20, 3}, {"to the axis", -0.5, 10, 0}};
    const double point[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
    double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::int32_t slot = 1, kind = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        // Diameter 10, no corner, length 20, the taper, a flat bottom.
        const double values[10] = {10, 0, 20, std::atan(c.tangent), M_PI, 0, 0, 0, 0, 0};
        EXPECT_EQ(tool_silhouette_draw(point, axis, values, frame, &slot, &kind), 0);
        const auto sent = drawn();
        EXPECT_TRUE(drawn_shapes::has_segment(sent, {0, 5}, {c.top_x, c.top_y}));
        EXPECT_TRUE(drawn_shapes::has_segment(sent, {0, -5}, {c.top_x, -c.top_y}));
        EXPECT_TRUE(drawn_shapes::all_finite(device));
    }
    eye_far_above(false);
}

// The flat tools of kinds 3 to 5: their lines in one polyline, then the arc of the nose or tip
// only where its radius is not zero; every value sent is finite, also for flank angles of 0.
TEST_F(ToolSymbols, FlatToolsOfKinds3To5DrawTheirLinesAndTheirRoundedTips) {
    const double q = M_PI / 4;
    const struct {
        const char* what;
        std::int32_t kind, variant;
        double values[10];
        std::size_t segments;
        double arc_x, arc_radius;  // the rounded end's arc (radius 0: none)
    } cases[] = {
        {"nose", 3, 0, {2, 10, q, q, 0, 8, 0, 0, 0, 0}, 3, 0, 1},
        {"pointed nose", 3, 0, {0, 10, q, q, 0, 8, 0, 0, 0, 0}, 3, 0, 0},
        {"nose, flanks along the length", 3, 2, {2, 10, 0, 0, 0, 8, 1, 0, 0, 0}, 3, 0, 1},
        {"sharp tip", 5, 0, {5, 0, q, q, 1, 8, 0, 0, 0, 0}, 5, 0, 0},
        {"rounded tip", 5, 1, {5, 0, q, q, 1, 8, 0, 0, 0, 0}, 5, std::sqrt(2.0), 1},
        {"flat tip", 5, 2, {5, 0, q, q, 2, 8, 0, 0, 0, 0}, 6, 0, 0},
        {"tip with flat flanks", 5, 1, {5, 0, 0, 0, 1, 8, 0, 0, 0, 0}, 5, 0, 0},
        {"trapezoid", 4, 1, {4, 2, q, 0, q, 0, 0, 0, 0, 0}, 3, 0, 0},
        {"filleted", 4, 0, {4, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0},
    };
    const double point[3] = {0, 0, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        device.calls.clear();
        const std::int32_t words[5] = {c.kind, 1, 0, 2, 0};
        flat_tool_draw(words, c.values, point, identity, &c.variant);
        EXPECT_EQ(recorded.size(), c.segments);
        EXPECT_TRUE(drawn_shapes::all_finite(device));
        if (c.arc_radius > 0) {
            EXPECT_EQ(arcs_about(drawn(), c.arc_x, 0, c.arc_radius).size(), 1u);
        } else if (c.kind != 4) {
            EXPECT_TRUE(drawn_shapes::arcs(drawn()).empty());
        }
    }
}

// A flat tool of kind 4 drawn whole: the trapezoid's sides that stand straight rise to value 4
// and the lines at the offsets values 6 and 7 cross its base's width; the filleted outline's
// flanks leave the corner arcs and are closed at value 4 by a top line. Value 10 turns it all.
TEST_F(ToolSymbols, AFlatToolOfKind4CarriesItsSidesUpToTheirHeight) {
    using drawn_shapes::point;
    const struct {
        const char* what;
        std::int32_t variant;
        double values[10];
        std::vector<std::pair<point, point>> lines;
        std::size_t segments, arcs;
    } cases[] = {
        {"trapezoid",
         1,
         {4, 2, 0, 6, 0, 3, 5, 0, 0, 0},
         {{{2, 0}, {2, 6}}, {{-2, 0}, {-2, 6}}, {{2, 3}, {-2, 3}}, {{2, 5}, {-2, 5}}, {{2, 0}, {-2, 0}}},
         7,
         0},
        {"trapezoid without offsets",
         1,
         {4, 2, 0, 6, 0, 0, 0, 0, 0, 0},
         {{{2, 0}, {2, 6}}, {{-2, 0}, {-2, 6}}},
         5,
         0},
        {"trapezoid turned",
         1,
         {4, 2, 0, 6, 0, 3, 0, 0, 0, M_PI / 2},
         {{{0, -2}, {6, -2}}, {{3, -2}, {3, 2}}},
         6,
         0},
        {"filleted",
         0,
         {4, 0.5, 0.5, 6, 0, 0, 0, 0, 0, 0},
         {{{-2, 6}, {-2, 0.5}}, {{-1.5, 0}, {1.5, 0}}, {{2, 0.5}, {2, 6}}, {{2, 6}, {-2, 6}}},
         4,
         2},
        {"filleted below its corners", 0, {4, 0.5, 0.5, 0.2, 0, 0, 0, 0, 0, 0}, {}, 1, 2},
    };
    const double point_at[3] = {0, 0, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        device.calls.clear();
        const std::int32_t words[5] = {4, 1, 0, 2, 0};
        flat_tool_draw(words, c.values, point_at, identity, &c.variant);
        EXPECT_EQ(recorded.size(), c.segments);
        const auto sent = drawn();
        for (const auto& [a, b] : c.lines)
            EXPECT_TRUE(drawn_shapes::has_segment(sent, a, b))
                << a.x << "," << a.y << " - " << b.x << "," << b.y;
        EXPECT_EQ(arcs_about(sent, -1.5, 0.5, 0.5).size() + arcs_about(sent, 1.5, 0.5, 0.5).size(),
                  c.arcs);
        EXPECT_TRUE(drawn_shapes::all_finite(device));
    }
}

}  // namespace
