// The batch path's segments on the recording device: the first segment after a reset opens a
// stroke at its target and draws nothing, the next ones continue it from the current position;
// a rapid segment is drawn in the rapid line style and clears the flag; a suppressed one moves
// the position only. And the depth of a cone angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/reader/reader.h"

namespace {

class MotionSegments : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        viewing_state v = viewing_state_get();
        v.xmin = v.ymin = -100;
        v.xmax = v.ymax = 100;
        viewing_state_set(v);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        motion_records_test::new_run(options_, geometry_);
        options_.at(OPTION_FEED_LINE_STYLE) = 1;
        options_.at(OPTION_PATH_COLOUR) = 7;
    }
    void segment_to(double x, double y, std::int32_t suppressed = 0) {
        const double to[3] = {x, y, 0};
        std::copy_n(to, 3, geometry_.point(GEOMETRY_TARGET));
        double scratch[9] = {};
        EXPECT_EQ(
            move_segment_draw(&options_, &geometry_, &rapid_, &stroke_open_, scratch, &suppressed),
            0);
    }
    // The strokes sent: the points of each, by x and y.
    std::vector<std::vector<std::pair<double, double>>> strokes() const {
        std::vector<std::vector<std::pair<double, double>>> out;
        for (const gdev_call& call : device.calls) {
            if (call.name == "stroke_start") out.emplace_back();
            if (call.name == "send_point" && !out.empty())
                out.back().push_back({call.values[0], call.values[1]});
        }
        return out;
    }
    motion_options options_{};
    motion_geometry geometry_{};
    std::int32_t rapid_ = 0;
    std::int32_t stroke_open_ = 0;
};

TEST_F(MotionSegments, TheFirstMoveOpensTheStrokeAndTheNextOnesDraw) {
    segment_to(1, 2);
    EXPECT_EQ(stroke_open_, 1);
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 1);
    EXPECT_EQ(geometry_.at(GEOMETRY_POSITION), 1.0);
    segment_to(5, 2);
    segment_to(5, 6, /*suppressed=*/1);
    segment_to(9, 6);
    using points = std::vector<std::pair<double, double>>;
    const auto sent = strokes();
    ASSERT_FALSE(sent.empty());
    // One stroke from the first target; the suppressed segment sends nothing, so the stroke runs
    // on from where the position has moved to.
    EXPECT_EQ(sent.front(), (points{{1, 2}, {5, 2}, {9, 6}}));
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 4);
}

TEST_F(MotionSegments, ARapidSegmentTakesTheRapidStyleOnce) {
    segment_to(0, 0);
    rapid_ = 1;
    segment_to(3, 0);
    EXPECT_EQ(rapid_, 0);
    EXPECT_EQ(motion_switches_get()->cached_line_style, RAPID_LINE_STYLE);
    EXPECT_EQ(motion_switches_get()->cached_colour, 7);
    segment_to(3, 3);
    EXPECT_EQ(motion_switches_get()->cached_line_style, 1);
}

TEST(MotionDepth, TheDepthOfAConeAngle) {
    constexpr double degree = 0.017453292519943295;
    const struct {
        double value, angle, depth;
    } cases[] = {{2.0, 45.0, 2.0 * degree},
                 {3.0, 60.0, 3.0 / std::sqrt(3.0) * degree},
                 {2.0, 0.0, 0.0},
                 {2.0, 90.0, 0.0},
                 {2.0, 180.0, 0.0}};
    for (const auto& c : cases) {
        double depth = -1.0;
        EXPECT_EQ(depth_from_angle(&c.value, &c.angle, &depth), 0);
        EXPECT_NEAR(depth, c.depth, 1e-12) << c.angle;
    }
}

// Markers: the run's first move draws none, the first after it one, a move in the same direction
// none, a move that turns one again; each arrow ends on its move's end.
TEST_F(MotionSegments, MarkersShowWhereTheDirectionTurns) {
    options_.at(OPTION_DIRECTION_MARKERS) = 1;
    const double up[3] = {0, 0, 1};
    std::copy_n(up, 3, geometry_.point(GEOMETRY_TOOL_AXIS));
    std::int32_t count = 0;
    const std::int32_t straight = MARKER_STRAIGHT_MOVE;
    const struct {
        double x, y;
        bool drawn;
    } moves[] = {{0, 0, false}, {10, 0, true}, {20, 0, false}, {20, 10, true}, {20, 20, false}};
    for (const auto& m : moves) {
        const std::size_t before = strokes().size();
        const double to[3] = {m.x, m.y, 0};
        std::copy_n(to, 3, geometry_.point(GEOMETRY_TARGET));
        stroke_open_ = 1;
        EXPECT_EQ(move_direction_marker(&count, &straight, &options_, &geometry_, &stroke_open_),
                  0);
        const auto sent = strokes();
        EXPECT_EQ(sent.size() > before, m.drawn) << m.x << "," << m.y;
        if (m.drawn) {
            ASSERT_EQ(sent.back().size(), 3u);
            EXPECT_EQ(sent.back().front(), (std::pair<double, double>{m.x, m.y}));
            EXPECT_EQ(stroke_open_, 0);
        }
        std::copy_n(to, 3, geometry_.point(GEOMETRY_POSITION));
    }
    EXPECT_EQ(count, 5);
    options_.at(OPTION_DIRECTION_MARKERS) = 0;
    EXPECT_EQ(move_direction_marker(&count, &straight, &options_, &geometry_, &stroke_open_), 0);
    EXPECT_EQ(count, 6) << "markers off still count the move";
}

// Modal moves on the batch path: the target (10, 0) with the tool axis along y, approach 5 and
// depth -3, so that the approach point is (10, 5); the strokes show each movement's end.
class MotionModalMoves : public MotionSegments {
protected:
    void SetUp() override {
        MotionSegments::SetUp();
        const double axis[3] = {0, 1, 0};
        std::copy_n(axis, 3, geometry_.point(GEOMETRY_TOOL_AXIS));
        motion_modal* modal = motion_modal_get();
        modal->slot_values[MODAL_SLOT_APPROACH - 1] = 5.0;
        modal->slot_values[MODAL_SLOT_DEPTH - 1] = -3.0;
    }
    // The modal move from (0, from_y) with the given retract slot; answers the points sent.
    std::vector<std::pair<double, double>> run(double from_y, double retract,
                                               std::int32_t path_kind = MOTION_BATCH_PATH) {
        const double from[3] = {0, from_y, 0}, to[3] = {10, 0, 0};
        std::copy_n(from, 3, geometry_.point(GEOMETRY_POSITION));
        std::copy_n(to, 3, geometry_.point(GEOMETRY_TARGET));
        options_.at(OPTION_POSITION_KNOWN) = 1;
        options_.at(OPTION_LABEL_DUE) = 1;
        motion_modal_get()->slot_values[MODAL_SLOT_RETRACT - 1] = retract;
        double marker_scratch[9] = {}, display_scratch[9] = {};
        EXPECT_EQ(move_curve_output(&stroke_open_, &options_, &geometry_, &count_, &rapid_,
                                    marker_scratch, &path_kind, display_scratch, previous_),
                  0);
        const auto sent = strokes();
        return sent.empty() ? std::vector<std::pair<double, double>>{} : sent.front();
    }
    // The next case: a new run on a cleared device.
    void fresh() {
        device.calls.clear();
        SetUp();
        count_ = rapid_ = stroke_open_ = 0;
    }
    double previous_[6] = {MOTION_UNSET, MOTION_UNSET, MOTION_UNSET, 0, 1, 0};
    std::int32_t count_ = 0;
};

TEST_F(MotionModalMoves, TheMovementsGoUpAcrossIntoDepthAndBack) {
    using points = std::vector<std::pair<double, double>>;
    constexpr double unset = MOTION_UNSET;
    const struct {
        const char* what;
        double from_y, retract;
        double previous[6];
        points sent;
        double previous_after[3];
    } cases[] = {
        {"on the approach plane: no first movement",
         5,
         unset,
         {unset, unset, unset, 0, 1, 0},
         {{0, 5}, {10, 5}, {10, -3}, {10, 5}},
         {unset, unset, unset}},
        {"below it: straight up first",
         2,
         unset,
         {unset, unset, unset, 0, 1, 0},
         {{0, 2}, {0, 5}, {10, 5}, {10, -3}, {10, 5}},
         {unset, unset, unset}},
        {"above it: across at the current height first",
         9,
         unset,
         {unset, unset, unset, 0, 1, 0},
         {{0, 9}, {10, 9}, {10, 5}, {10, -3}, {10, 5}},
         {unset, unset, unset}},
        {"a retract distance: back to it, and it is the previous move",
         5,
         4,
         {unset, unset, unset, 0, 1, 0},
         {{0, 5}, {10, 5}, {10, -3}, {10, 4}},
         {10, 4, 0}},
        {"no retract, the same axis: back to the previous plane",
         5,
         MODAL_NO_RETRACT,
         {0, 7, 0, 0, 1, 0},
         {{0, 5}, {10, 5}, {10, -3}, {10, 7}},
         {0, 7, 0}},
        {"no retract, no previous point: back to the approach point",
         5,
         MODAL_NO_RETRACT,
         {unset, unset, unset, 0, 1, 0},
         {{0, 5}, {10, 5}, {10, -3}, {10, 5}},
         {unset, unset, unset}},
        {"no retract after the axis changed: back to the approach point, the plane forgotten",
         5,
         MODAL_NO_RETRACT,
         {0, 7, 0, 1, 0, 0},
         {{0, 5}, {10, 5}, {10, -3}, {10, 5}},
         {unset, unset, unset}},
    };
    for (const auto& c : cases) {
        fresh();
        std::copy_n(c.previous, 6, previous_);
        EXPECT_EQ(run(c.from_y, c.retract), c.sent) << c.what;
        EXPECT_EQ(std::vector<double>(previous_, previous_ + 3),
                  std::vector<double>(c.previous_after, c.previous_after + 3))
            << c.what;
        // The last movement's end is the current position, in the path colour again.
        EXPECT_EQ(geometry_.at(GEOMETRY_POSITION + 1), c.sent.back().second) << c.what;
        EXPECT_EQ(options_.at(OPTION_PATH_COLOUR), 7) << c.what;
        EXPECT_EQ(count_, static_cast<std::int32_t>(c.sent.size()) - 1) << c.what;
    }
}

// The first movement is drawn as a rapid move and clears the label of the modal state; with the
// feed switch on, a new feed in slot 4 becomes the feed and asks for its label; the cone form of
// the depth goes down by the cone's depth.
TEST_F(MotionModalMoves, FeedLabelsAndTheConeDepth) {
    motion_modal* modal = motion_modal_get();
    modal->feed_switch = 1;
    modal->slot_values[MODAL_SLOT_FEED - 1] = 250.0;
    modal->cycle_flag = 1;
    modal->slot_values[MODAL_SLOT_CONE_VALUE - 1] = 2.0;
    modal->slot_values[MODAL_SLOT_CONE_ANGLE - 1] = 45.0;
    geometry_.at(GEOMETRY_FEED) = 100.0;
    const auto sent = run(2, MOTION_UNSET);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[1], (std::pair<double, double>{0, 5}));
    EXPECT_NEAR(sent[3].second, -2.0 * 0.017453292519943295, 1e-12);
    EXPECT_EQ(options_.at(OPTION_LABEL_DUE), 0);
    EXPECT_EQ(options_.at(OPTION_FEED_LABEL_DUE), 1);
    EXPECT_EQ(geometry_.at(GEOMETRY_FEED), 250.0);
    EXPECT_EQ(rapid_, 0);

    // The same feed again asks for no label; with the switch off slot 4 is not read.
    fresh();
    modal->feed_switch = 1;
    modal->slot_values[MODAL_SLOT_FEED - 1] = 250.0;
    geometry_.at(GEOMETRY_FEED) = 250.0;
    run(5, MOTION_UNSET);
    EXPECT_EQ(options_.at(OPTION_FEED_LABEL_DUE), 0);
    fresh();
    modal->slot_values[MODAL_SLOT_FEED - 1] = 250.0;
    geometry_.at(GEOMETRY_FEED) = 100.0;
    run(5, MOTION_UNSET);
    EXPECT_EQ(geometry_.at(GEOMETRY_FEED), 100.0);
}

// On the device path each movement still moves the current position, so that the return ends
// where the batch path's does, and each counts as a move.
TEST_F(MotionModalMoves, TheDevicePathEndsWhereTheBatchPathDoes) {
    const std::int32_t device_path = MOTION_BATCH_PATH + 1;
    std::int32_t view = 1;
    stroke_open_ = view;
    run(2, 4, device_path);
    EXPECT_EQ(geometry_.at(GEOMETRY_POSITION), 10.0);
    EXPECT_EQ(geometry_.at(GEOMETRY_POSITION + 1), 4.0);
    EXPECT_EQ(count_, 4);
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 1);
}

// The curve decision: a table of modal states, the kept state of element 8, the slots given and
// the rapid flag.
TEST(MotionCurveDecision, ModalStatesSlotsAndRapidMoves) {
    constexpr double unset = MOTION_UNSET;
    const struct {
        std::int32_t state, kept;
        double approach, depth, cone;
        std::int32_t rapid, curve;
    } cases[] = {
        {1, 0, 5, -3, unset, 0, 0},         {0, 0, 5, -3, unset, 0, 0},
        {14, 0, 5, -3, unset, 0, 0},        {4, 0, unset, unset, unset, 0, 1},
        {13, 0, unset, unset, unset, 0, 1}, {4, 0, 5, -3, unset, 1, 0},
        {3, 0, 5, unset, unset, 0, 0},      {3, 0, 5, unset, 2, 0, 1},
        {3, 0, 5, -3, unset, 0, 1},         {3, 0, unset, -3, 2, 0, 0},
        {2, 3, 5, -3, unset, 0, 1},         {2, 3, 5, unset, unset, 0, 0},
        {2, 7, unset, unset, unset, 0, 1},  {2, 14, 5, -3, unset, 0, 0},
        {2, 1, 5, -3, unset, 0, 0},
    };
    for (const auto& c : cases) {
        motion_options options{};
        motion_geometry geometry{};
        motion_records_test::new_run(options, geometry);
        options.at(OPTION_LAST_MODAL_STATE) = c.kept;
        motion_modal* modal = motion_modal_get();
        modal->modal_state = c.state;
        modal->slot_values[MODAL_SLOT_APPROACH - 1] = c.approach;
        modal->slot_values[MODAL_SLOT_DEPTH - 1] = c.depth;
        modal->slot_values[MODAL_SLOT_CONE_VALUE - 1] = c.cone;
        motion_switches_get()->rapid_move = c.rapid;
        EXPECT_EQ(move_curve_decide(&options), c.curve)
            << "state " << c.state << " kept " << c.kept << " rapid " << c.rapid;
    }
}

}  // namespace
