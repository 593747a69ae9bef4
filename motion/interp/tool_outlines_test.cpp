// The tool outlines on the recording device, read back as geometry: the band of a circular move
// (inner and outer arcs at the tool radius, a half circle at each end) and of a straight move,
// the flat tool's trapezoid and filleted outlines with the lines or arcs along which their
// outermost points travelled; the point pair advances also when nothing is drawn; a pick aperture
// on a drawn line hits and one beside it misses; a flank lying along the base and a move of no
// length send only finite values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion/interp/drawn_shapes_test_support.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/tool_outlines.h"
#include "motion/tool/tool.h"
#include "services/shared/pauses.h"

namespace {

using drawn_shapes::arcs_about;
using drawn_shapes::has_segment;

constexpr double FRAME[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};  // origin, then the matrix
constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::vector<std::int32_t> paused;
void pause_recorded(std::int32_t milliseconds) {
    paused.push_back(milliseconds);
}

class ToolOutlines : public drawn_shapes::Device {
protected:
    void TearDown() override {
        pause_replacement_set(nullptr);
        Device::TearDown();
    }
    // A circular move of the band about the origin (axis +z) from start to end.
    void circle(const std::vector<double>& start, const std::vector<double>& end, double radius,
                double tool_diameter, std::int32_t hidden = 0, std::int32_t pacing = 0) {
        std::copy(start.begin(), start.end(), points_);
        std::copy(end.begin(), end.end(), points_ + 3);
        const double scale = 1.0, centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        const std::int32_t colour = 4, transform = 0;
        circular_move_outline(FRAME, points_, &scale, &tool_diameter, centre, axis, &radius,
                              &colour, &known_, &transform, &hidden, &pacing);
    }
    void straight(const std::vector<double>& start, const std::vector<double>& end,
                  double tool_radius, const double axis[3]) {
        std::copy(start.begin(), start.end(), points_);
        std::copy(end.begin(), end.end(), points_ + 3);
        const std::int32_t colour = 4, transform = 0, hidden = 0;
        const std::int32_t selector[8] = {};
        linear_move_outline(FRAME, points_, axis, &tool_radius, &colour, &known_, &transform,
                            &hidden, codes_, selector, &shape_, FRAME);
    }
    double points_[6] = {};
    std::int32_t known_ = 1;
    std::int32_t codes_[5] = {4, 1, 0, 2, 0};  // flat tool, plain side, middle of the base
    tool_shape shape_{};
};

// The band of a circular move: the inner arc left out when the tool is wider than the circle, the
// outer arc and both caps kept; an arc crossing angle 0 and a full circle run over their sweeps.
TEST_F(ToolOutlines, ACircularMoveShowsTheBandOfTheTool) {
    const double s = std::sqrt(0.5);
    const struct {
        const char* what;
        std::vector<double> start, end;
        double radius, diameter;
        bool inner;
        double sweep;
    } cases[] = {
        {"quarter", {10, 0, 0}, {0, 10, 0}, 10, 4, true, M_PI / 2},
        {"tool wider than the circle", {1, 0, 0}, {0, 1, 0}, 1, 4, false, M_PI / 2},
        {"across angle 0", {10 * s, -10 * s, 0}, {10 * s, 10 * s, 0}, 10, 4, true, M_PI / 2},
        {"full circle", {10, 0, 0}, {10, 0, 0}, 10, 4, true, 2 * M_PI},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        known_ = 1;
        circle(c.start, c.end, c.radius, c.diameter);
        const auto sent = drawn();
        const double r_tool = c.diameter / 2;
        const auto inner = arcs_about(sent, 0, 0, c.radius - r_tool);
        ASSERT_EQ(inner.size(), c.inner ? 1u : 0u);
        const auto outer = arcs_about(sent, 0, 0, c.radius + r_tool);
        ASSERT_EQ(outer.size(), 1u);
        EXPECT_NEAR(outer[0].sweep, c.sweep, 1e-9);
        EXPECT_NEAR(outer[0].from, std::atan2(c.start[1], c.start[0]), 1e-9);
        if (c.inner) {
            EXPECT_NEAR(inner[0].sweep, c.sweep, 1e-9);
        }
        // A half circle of the tool radius at each end.
        for (const auto* at : {&c.end, &c.start}) {
            const auto cap = arcs_about(sent, (*at)[0], (*at)[1], r_tool);
            ASSERT_EQ(cap.size(), c.start == c.end ? 2u : 1u);
            EXPECT_NEAR(std::abs(cap[0].sweep), M_PI, 1e-9);
        }
        EXPECT_EQ(std::vector<double>(points_, points_ + 3), c.end);
        EXPECT_EQ(known_, 2);
    }
    // Across angle 0 the arcs keep to the side of positive x.
    device.calls.clear();
    circle({10 * s, -10 * s, 0}, {10 * s, 10 * s, 0}, 10, 4);
    for (const auto& a : arcs_about(drawn(), 0, 0, 12)) EXPECT_GT(a.middle.x, 11.0);
}

// Nothing is drawn before the position is known or while circles are hidden, a start on the axis
// draws nothing; the point pair advances in every case. Pacing pauses by the speed itself.
TEST_F(ToolOutlines, TheCirclesPointPairAdvancesAlsoWhenNothingIsDrawn) {
    const struct {
        const char* what;
        std::int32_t known, hidden;
        std::vector<double> start;
    } cases[] = {{"first move", 0, 0, {10, 0, 0}},
                 {"hidden", 3, 1, {10, 0, 0}},
                 {"start on the axis", 1, 0, {0, 0, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        known_ = c.known;
        circle(c.start, {0, 10, 0}, 10, 4, c.hidden);
        EXPECT_FALSE(anything_sent());
        EXPECT_EQ(std::vector<double>(points_, points_ + 3), (std::vector<double>{0, 10, 0}));
        EXPECT_EQ(known_, c.known + 1);
    }
    pause_replacement_set(pause_recorded);
    paused.clear();
    circle({10, 0, 0}, {0, 10, 0}, 10, 4, 0, 3);
    circle({10, 0, 0}, {0, 10, 0}, 10, 4, 0, 0);
    EXPECT_EQ(paused, (std::vector<std::int32_t>{3}));
}

// The band of a straight move: two side lines at the tool radius and a half circle behind the
// start and ahead of the end; a move along the tool axis or of no length draws nothing.
TEST_F(ToolOutlines, AStraightMoveShowsTheBandOfTheTool) {
    const double up[3] = {0, 0, 1};
    straight({0, 0, 0}, {10, 0, 0}, 2, up);
    const auto sent = drawn();
    EXPECT_TRUE(has_segment(sent, {0, 2}, {10, 2}));
    EXPECT_TRUE(has_segment(sent, {0, -2}, {10, -2}));
    const auto behind = arcs_about(sent, 0, 0, 2), ahead = arcs_about(sent, 10, 0, 2);
    ASSERT_EQ(behind.size(), 1u);
    ASSERT_EQ(ahead.size(), 1u);
    EXPECT_NEAR(std::abs(behind[0].sweep), M_PI, 1e-9);
    EXPECT_LT(behind[0].middle.x, -1.9);
    EXPECT_GT(ahead[0].middle.x, 11.9);
    EXPECT_EQ(std::vector<double>(points_, points_ + 3), (std::vector<double>{10, 0, 0}));

    for (const auto& end : {std::vector<double>{0, 0, 7}, std::vector<double>{0, 0, 0}}) {
        device.calls.clear();
        straight({0, 0, 0}, end, 2, up);
        EXPECT_FALSE(anything_sent());
        EXPECT_TRUE(drawn_shapes::all_finite(device));
        EXPECT_EQ(std::vector<double>(points_, points_ + 3), end);
    }
}

// The same outlines looked at through a small pick aperture: on a drawn line or arc the aperture
// sees something, beside it nothing.
TEST_F(ToolOutlines, AnApertureOnTheOutlineHitsAndOneBesideItMisses) {
    const double up[3] = {0, 0, 1};
    const double s = std::sqrt(0.5);
    const struct {
        const char* what;
        bool circular;
        double x, y;
        bool hit;
    } cases[] = {{"side line", false, 5, 2, true},
                 {"inside the band", false, 5, 1, false},
                 {"end cap", false, 12, 0, true},
                 {"outer arc", true, 12 * s, 12 * s, true},
                 {"on the move itself", true, 10 * s, 10 * s, false},
                 {"inner arc", true, 8 * s, 8 * s, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        aperture(c.x, c.y);
        known_ = 1;
        if (c.circular)
            circle({10, 0, 0}, {0, 10, 0}, 10, 4);
        else
            straight({0, 0, 0}, {10, 0, 0}, 2, up);
        EXPECT_EQ(anything_sent(), c.hit);
    }
}

// The flat tool's trapezoid: at the first move only the outline (sides 1-2, 2-3, 3-4) with its
// base centred on the end point; after it each side's line from the corner outermost across the
// move. A side whose angle is 0 rises straight and sends only finite values.
TEST_F(ToolOutlines, TheTrapezoidIsDrawnAtTheEndWithTheLinesOfItsOuterCorners) {
    shape_.variant = 1;
    shape_.parameters[0] = 4;  // base width
    shape_.parameters[1] = 2;  // top width
    shape_.parameters[2] = shape_.parameters[4] = M_PI / 4;
    double points[6] = {10, -10, 0, 10, 0, 0};
    std::int32_t known = 0;
    const std::int32_t transform = 0, hidden = 0;
    linear_move_outline_shaped(FRAME, points, &transform, &hidden, &known, codes_, nullptr,
                               &shape_, FRAME);
    auto sent = drawn();
    EXPECT_TRUE(has_segment(sent, {11, 1}, {12, 0}));
    EXPECT_TRUE(has_segment(sent, {12, 0}, {8, 0}));
    EXPECT_TRUE(has_segment(sent, {8, 0}, {9, 1}));
    EXPECT_FALSE(has_segment(sent, {12, -10}, {12, 0}));
    EXPECT_EQ(known, 1);
    EXPECT_EQ(points[0], 10.0);
    EXPECT_EQ(points[1], 0.0);

    // The next move up: the base corners are outermost on both sides.
    device.calls.clear();
    points[3] = 10;
    points[4] = 10;
    linear_move_outline_shaped(FRAME, points, &transform, &hidden, &known, codes_, nullptr,
                               &shape_, FRAME);
    sent = drawn();
    EXPECT_TRUE(has_segment(sent, {12, 0}, {12, 10}));
    EXPECT_TRUE(has_segment(sent, {8, 0}, {8, 10}));

    // A move to the right: the top corner is outermost on the first side.
    device.calls.clear();
    const double right[6] = {0, 10, 0, 10, 10, 0};
    const std::int32_t counter = 1;
    linear_move_outline_trapezoid(IDENTITY, right, &counter, codes_, &shape_);
    EXPECT_TRUE(has_segment(drawn(), {1, 11}, {11, 11}));

    for (const std::int32_t side : {2, 4}) {
        device.calls.clear();
        tool_shape flat = shape_;
        flat.parameters[side] = 0.0;
        linear_move_outline_trapezoid(IDENTITY, right, &counter, codes_, &flat);
        EXPECT_TRUE(anything_sent());
        EXPECT_TRUE(drawn_shapes::all_finite(device));
    }
    device.calls.clear();
    const double nowhere[6] = {10, 10, 0, 10, 10, 0};
    linear_move_outline_trapezoid(IDENTITY, nowhere, &counter, codes_, &shape_);
    EXPECT_TRUE(drawn_shapes::all_finite(device));
}

// The control point by the orientation words: the middle of the base, or one of its corners.
TEST_F(ToolOutlines, TheOrientationWordsChooseTheControlPoint) {
    shape_.variant = 1;
    shape_.parameters[0] = 4;
    shape_.parameters[1] = 2;
    shape_.parameters[2] = shape_.parameters[4] = M_PI / 4;
    const struct {
        std::int32_t side_word, corner_word;
        double base_from, base_to;
    } cases[] = {{1, 2, 2, -2}, {1, 1, 0, -4}, {1, 3, 4, 0}, {2, 3, 0, -4}, {2, 1, 4, 0}};
    const double at_origin[6] = {0, 0, 0, 0, 0, 0};
    const std::int32_t counter = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner_word);
        device.calls.clear();
        const std::int32_t codes[5] = {4, c.side_word, 0, c.corner_word, 0};
        linear_move_outline_trapezoid(IDENTITY, at_origin, &counter, codes, &shape_);
        EXPECT_TRUE(has_segment(drawn(), {c.base_from, 0}, {c.base_to, 0}));
    }
}

// The filleted outline: its base, the corner arcs, and the lines that touch the corners as they
// travel; with both radii at or below the minimum only the base and the two lines.
TEST_F(ToolOutlines, TheFilletedOutlineShowsItsCornersAndTheirTravel) {
    shape_.variant = 0;
    shape_.parameters[0] = 4;  // width
    shape_.parameters[1] = shape_.parameters[2] = 0.5;
    shape_.parameters[4] = 0.0;
    const double up[6] = {0, -10, 0, 0, 0, 0};
    const std::int32_t counter = 1;
    linear_move_outline_filleted(IDENTITY, up, &counter, codes_, &shape_);
    auto sent = drawn();
    EXPECT_TRUE(has_segment(sent, {-1.5, 0}, {1.5, 0}));
    const auto a = arcs_about(sent, -1.5, 0.5, 0.5), b = arcs_about(sent, 1.5, 0.5, 0.5);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(a[0].sweep, M_PI / 2, 1e-9);
    EXPECT_NEAR(b[0].sweep, M_PI / 2, 1e-9);
    EXPECT_TRUE(has_segment(sent, {-2, -9.5}, {-2, 0.5}));
    EXPECT_TRUE(has_segment(sent, {2, -9.5}, {2, 0.5}));

    device.calls.clear();
    shape_.parameters[1] = shape_.parameters[2] = 0.0;
    linear_move_outline_filleted(IDENTITY, up, &counter, codes_, &shape_);
    sent = drawn();
    EXPECT_TRUE(drawn_shapes::arcs(sent).empty());
    std::size_t pieces = 0;
    for (const auto& stroke : sent) pieces += stroke.size() - 1;
    EXPECT_EQ(pieces, 3u);
    EXPECT_TRUE(has_segment(sent, {-2, 0}, {2, 0}));
    EXPECT_TRUE(has_segment(sent, {-2, -10}, {-2, 0}));
    EXPECT_TRUE(has_segment(sent, {2, -10}, {2, 0}));
}

// The flat outlines along a circular move: the arcs of the outer corners about the centre
// shifted by their offsets, over the move's sweep; a full circle over the whole turn; the
// reversed axis keeps the arcs' centres and radius and swaps their angles.
TEST_F(ToolOutlines, FlatOutlinesTravelOnArcsAboutTheShiftedCentre) {
    shape_.variant = 1;
    shape_.parameters[0] = 4;
    shape_.parameters[1] = 2;
    shape_.parameters[2] = shape_.parameters[4] = M_PI / 4;
    const double centre[3] = {0, 0, 0};
    const struct {
        const char* what;
        double start_x, start_y, axis_z;
        std::int32_t corner_word;
        double first_x, second_x;  // the two arcs' centres (y = 1)
        double from, sweep;
    } cases[] = {
        {"quarter", 10, 0, 1, 2, 1, -1, 0, M_PI / 2},
        {"reversed", 10, 0, -1, 2, 1, -1, M_PI / 2, 3 * M_PI / 2},
        {"full circle", 0, 10, 1, 2, 1, -1, M_PI / 2, 2 * M_PI},
        {"first corner controls", 10, 0, 1, 1, -1, -3, 0, M_PI / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.calls.clear();
        const double points[6] = {c.start_x, c.start_y, 0, 0, 10, 0};
        const double axis[3] = {0, 0, c.axis_z};
        const std::int32_t codes[5] = {4, 1, 0, c.corner_word, 0};
        circular_move_outline_trapezoid(IDENTITY, points, centre, axis, codes, &shape_);
        const auto sent = drawn();
        for (const double x : {c.first_x, c.second_x}) {
            const auto travel = arcs_about(sent, x, 1, 10);
            ASSERT_EQ(travel.size(), 1u) << x;
            EXPECT_NEAR(travel[0].sweep, c.sweep, 1e-9);
            EXPECT_NEAR(std::remainder(travel[0].from - c.from, 2 * M_PI), 0.0, 1e-9);
        }
    }
    // The filleted outline's corners travel from the points where their arcs meet the sides.
    device.calls.clear();
    shape_.variant = 0;
    shape_.parameters[1] = shape_.parameters[2] = 0.5;
    shape_.parameters[4] = 0.0;
    const double points[6] = {10, 0, 0, 0, 10, 0};
    const double axis[3] = {0, 0, 1};
    circular_move_outline_filleted(IDENTITY, points, centre, axis, codes_, &shape_);
    const auto sent = drawn();
    for (const double x : {-2.0, 2.0}) {
        const auto travel = arcs_about(sent, x, 0.5, 10);
        ASSERT_EQ(travel.size(), 1u) << x;
        EXPECT_NEAR(travel[0].sweep, M_PI / 2, 1e-9);
    }
    EXPECT_EQ(arcs_about(sent, -1.5, 10.5, 0.5).size(), 1u);
    EXPECT_EQ(arcs_about(sent, 1.5, 10.5, 0.5).size(), 1u);
}

}  // namespace
