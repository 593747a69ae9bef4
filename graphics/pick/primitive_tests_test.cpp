// The primitive drawing tests of picking through the software viewing pipeline into the recording
// device: a marked point, a segment in the current line style, a stroke-coded symbol and an arc
// under a placement, against a window of [-10, 10] square under the identity view, with point
// capture.
#include "graphics/pick/primitive_tests.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "services/shared/point_capture.h"

namespace {

using point = std::array<double, 3>;

// A stroke word: pen up or down, and the three signed offsets.
std::int32_t stroke(bool pen_up, std::int32_t dx, std::int32_t dy, std::int32_t dz = 0) {
    std::uint32_t word = pen_up ? 1u << STROKE_PEN_UP_BIT : 0u;
    const std::int32_t offsets[3] = {dx, dy, dz};
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        const std::int32_t first = STROKE_FIELD_FIRST + axis * (STROKE_FIELD_WIDTH + 1);
        word |= static_cast<std::uint32_t>(std::abs(offsets[axis])) << first;
        if (offsets[axis] < 0) word |= 1u << (first + STROKE_FIELD_WIDTH);
    }
    return static_cast<std::int32_t>(word);
}

class PrimitiveTests : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -10;
        v.xmax = v.ymax = 10;
        v.near_clip = v.far_clip = v.perspective = 0;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
    }
    void TearDown() override {
        (void)pick_capture_stop();
        RecordingDevice::TearDown();
    }
    // The points the device received, in order.
    std::vector<point> sent() const {
        std::vector<point> points;
        for (const gdev_call& call : device.named("send_point"))
            points.push_back({call.values[0], call.values[1], call.values[2]});
        return points;
    }
};

// The strokes land at origin + frame * offset * size / 64 (the frame by columns turns x into y):
// moves and lines reach the device in order, the last visible point is reported, and while
// capture collects each visible stroke's point is handed over for a positive tag.
TEST_F(PrimitiveTests, AStrokeSymbolIsDrawnInItsFrameAndCaptured) {
    const double origin[3] = {1, 2, 0};
    const double quarter_turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // columns: x -> y, y -> -x
    const double size = 64.0 / 2.0;                               // an offset of 1 is half a unit
    const std::int32_t strokes[] = {3, stroke(true, 0, 0), stroke(false, 4, 0),
                                    stroke(false, 4, -6)};
    const std::int32_t tag = 17;
    pick_capture_start();
    double out[3] = {};
    std::int32_t visible = 0;
    pick_test_stroke_symbol(&tag, strokes, origin, quarter_turn, &size, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(sent(), (std::vector<point>{{1, 2, 0}, {1, 4, 0}, {4, 4, 0}}));
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{1, 4, 0})) << "the last line's visible start";
    const std::vector<captured_point> captured = pick_capture_stop();
    ASSERT_EQ(captured.size(), 3u);
    for (const captured_point& c : captured) {
        EXPECT_EQ(c.tag, tag);
        EXPECT_EQ(c.piece, 0);
    }
    EXPECT_EQ((point{captured[1].first[0], captured[1].first[1], captured[1].first[2]}),
              (point{1, 2, 0}));

    // Tag 0 reports nothing; a size of 0 draws nothing; a symbol wholly outside is not visible.
    const std::int32_t untagged = 0;
    pick_capture_start();
    pick_test_stroke_symbol(&untagged, strokes, origin, quarter_turn, &size, out, &visible);
    EXPECT_TRUE(pick_capture_stop().empty());
    device.calls.clear();
    const double nothing = 0.0;
    visible = 7;
    pick_test_stroke_symbol(&tag, strokes, origin, quarter_turn, &nothing, out, &visible);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(visible, 7);
    const double far[3] = {50, 50, 0};
    pick_test_stroke_symbol(&tag, strokes, far, quarter_turn, &size, out, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(sent().empty());

    // A list of no strokes draws an empty polyline.
    device.calls.clear();
    const std::int32_t empty[] = {0};
    pick_test_stroke_symbol(&tag, empty, origin, quarter_turn, &size, out, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(sent().empty());
}

// A point in the window is projected, one outside keeps the fallback; a segment gives the middle of
// its visible piece; only a visible point with a tag goes to capture. Nothing is drawn.
TEST_F(PrimitiveTests, ProjectedPointsAndMidpointsOfVisiblePieces) {
    display_matrix_set({{2, 0, 0, 0, 2, 0, 0, 0, 1}, {1, 0, 0}});  // x -> 2x + 1, y -> 2y
    struct Case {
        std::int32_t tag, kind;
        double geometry[6];
        point out;
        std::int32_t visible;
    } const cases[] = {
        {5, 0, {1, 2, 0}, {3, 4, 0}, 1},
        {5, 0, {9, 0, 0}, {7, 7, 7}, 0},                 // x 19: outside
        {5, 1, {-2, 1, 0, 2, 1, 0}, {1, 2, 0}, 1},       // (-3, 2) to (5, 2)
        {6, 1, {0, -1, 0, 20, -1, 0}, {5.5, -2, 0}, 1},  // (1, -2) to (41, -2): clipped at x 10
        {0, 1, {1, 1, 0, 2, 2, 0}, {4, 3, 0}, 1},        // no tag: not captured
        {5, 1, {20, 20, 0, 30, 20, 0}, {7, 7, 7}, 0},
    };
    const double fallback[3] = {7, 7, 7};
    pick_capture_start();
    for (const Case& c : cases) {
        double out[3] = {};
        std::int32_t visible = -1;
        pick_test_projected(&c.tag, &c.kind, c.geometry, fallback, out, &visible);
        EXPECT_EQ((point{out[0], out[1], out[2]}), c.out) << c.kind << " " << c.geometry[0];
        EXPECT_EQ(visible, c.visible) << c.kind << " " << c.geometry[0];
    }
    const std::vector<captured_point> captured = pick_capture_stop();
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ((std::vector<std::int32_t>{captured[0].tag, captured[1].tag, captured[2].tag}),
              (std::vector<std::int32_t>{5, 5, 6}));
    EXPECT_EQ((point{captured[2].first[0], captured[2].first[1], captured[2].first[2]}),
              (point{5.5, -2, 0}));
    EXPECT_TRUE(device.calls.empty());
}

// An arc drawn under a placement lies where the placement puts it, the placement is taken off
// afterwards, and its end is the end of its visible part.
TEST_F(PrimitiveTests, AnArcIsDrawnUnderItsPlacementAndThePlacementIsTakenOff) {
    const double swap_xy[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    const double arc[6] = {0.0, std::numbers::pi / 2, 2, 0, 0, 3};  // centre (2, 0), radius 3
    double out[3] = {};
    std::int32_t visible = 0;
    pick_test_with_transform(arc, swap_xy, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(display_matrix_depth(), 0);
    const std::vector<point> points = sent();
    ASSERT_GE(points.size(), 2u);
    for (const point& p : points)  // the swapped circle: centre (0, 2), radius 3
        EXPECT_NEAR(std::hypot(p[0], p[1] - 2), 3.0, 1e-9) << p[0] << " " << p[1];
    EXPECT_NEAR(points.front()[0], 0.0, 1e-9);  // the start (5, 0) swapped
    EXPECT_NEAR(points.front()[1], 5.0, 1e-9);
    EXPECT_NEAR(out[0], 3.0, 1e-9);  // the end (2, 3) swapped
    EXPECT_NEAR(out[1], 2.0, 1e-9);
    const display_matrix after = display_matrix_get();
    EXPECT_EQ(after.m[1], 0.0) << "the placement is taken off";
}

// A point is marked only where it shows: projected into the window it is visible and goes to the
// device as the marker of its kind; outside it sends nothing. With the device applying viewing it
// is always visible and sent as it stands, through a placement in force.
TEST_F(PrimitiveTests, APointIsMarkedWhereItShowsAndAlwaysWithDeviceViewing) {
    display_matrix_set({{2, 0, 0, 0, 2, 0, 0, 0, 1}, {1, 0, 0}});  // x -> 2x + 1, y -> 2y
    const std::int32_t cross = PICK_POINT_CROSS, unknown = 99;
    const double inside[3] = {1, 2, 0}, outside[3] = {30, 0, 0};
    double out[3] = {};
    std::int32_t visible = -1;
    pick_test_point(&cross, inside, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{3, 4, 0}));
    ASSERT_EQ(device.named("marker").size(), 1u);
    EXPECT_EQ(device.named("marker")[0].values, (std::vector<double>{PICK_MARKER_SIZE, 3, 4, 0}));
    EXPECT_EQ(device.named("marker_kind")[0].values,
              (std::vector<double>{PICK_MARKER_WORDS[PICK_POINT_CROSS - 1]}));
    device.calls.clear();
    pick_test_point(&cross, outside, out, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(device.calls.empty());

    device_does_viewing_set(1);
    pick_test_point(&unknown, outside, out, &visible);
    EXPECT_EQ(visible, 1) << "the device decides";
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{30, 0, 0})) << "sent as it stands";
    EXPECT_EQ(device.named("marker_kind")[0].values,
              (std::vector<double>{PICK_MARKER_WORDS[PICK_POINT_DOT - 1]}))
        << "an unknown kind is a dot";
    const double swap_xy[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    display_matrix_push(swap_xy);
    pick_test_point(&cross, outside, out, &visible);
    double back[3] = {};
    display_matrix_pop(back);
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{1, 60, 0})) << "through the placement";
    device_does_viewing_set(0);
}

// A solid segment crossing the window reports its clipped window ends; one outside is not
// visible; the caller's segment is left as it was.
TEST_F(PrimitiveTests, ASegmentReportsTheWindowEndsOfItsVisiblePiece) {
    const std::int32_t solid = 1;
    pen_set_line_style(&solid);
    const double crossing[6] = {-20, 0, 0, 5, 0, 0};
    const double kept[6] = {-20, 0, 0, 5, 0, 0};
    double out[6] = {};
    std::int32_t visible = -1;
    pick_test_segment(crossing, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ((std::vector<double>(out, out + 6)), (std::vector<double>{-10, 0, 0, 5, 0, 0}));
    EXPECT_EQ((std::vector<double>(crossing, crossing + 6)), (std::vector<double>(kept, kept + 6)));
    EXPECT_EQ(sent(), (std::vector<point>{{-10, 0, 0}, {5, 0, 0}}));
    device.calls.clear();
    const double away[6] = {20, 20, 0, 30, 20, 0};
    pick_test_segment(away, out, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(sent().empty());
}

// A dashed segment draws its dashes and still reports the window ends of the whole segment's
// visible piece; its visible flag follows the dashes.
TEST_F(PrimitiveTests, ADashedSegmentReportsTheWholeVisiblePieceAndFollowsItsDashes) {
    const std::int32_t dashed = 2;
    const double lengths[2] = {1.0, 1.0};
    const std::int32_t kinds[2] = {DASH_UNIT_FIRST, DASH_UNIT_FIRST};
    dash_style_pattern_set(dashed, 2, lengths, kinds);
    pen_software_styles_set(1);
    pen_set_line_style(&dashed);
    const double crossing[6] = {-20, 0, 0, 8, 0, 0};
    double out[6] = {};
    std::int32_t visible = -1;
    pick_test_segment(crossing, out, &visible);
    pen_software_styles_set(0);
    const std::int32_t solid = 1;
    pen_set_line_style(&solid);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ((std::vector<double>(out, out + 6)), (std::vector<double>{-10, 0, 0, 8, 0, 0}));
    EXPECT_GT(sent().size(), 4u) << "drawn in dashes";
}

}  // namespace
