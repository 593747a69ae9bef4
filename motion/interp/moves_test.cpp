// The linear move steps: the target and tool axis a move gives, what a move keeps while output is
// suppressed, the accumulated transform, the label a tool change asks for, the world point of the
// working frame, and the records' element numbers checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "motion/interp/motion_records.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/reader/program_test_support.h"
#include "motion/reader/reader.h"
#include "services/shared/motion_services.h"
#include "testsupport/raised.h"

namespace {

class MotionMoves : public ::testing::Test {
protected:
    void SetUp() override { motion_records_test::new_run(options_, geometry_); }
    static void statement(std::int32_t cls, std::initializer_list<double> values) {
        motion_statement* current = motion_statement_get();
        current->statement_class = cls;
        std::fill(std::begin(current->values), std::end(current->values), 0.0);
        std::copy(values.begin(), values.end(), current->values);
    }
    std::int32_t apply() {
        std::int32_t hit = -1, output = 0, units[2] = {};
        EXPECT_EQ(move_apply(buffer_.data(), &hit, &options_, &geometry_, &output, units), 0);
        return hit;
    }
    std::array<double, 3> target() {
        const double* p = geometry_.point(GEOMETRY_TARGET);
        return {p[0], p[1], p[2]};
    }
    motion_options options_{};
    motion_geometry geometry_{};
    std::array<double, STATEMENT_VALUE_COUNT> buffer_{};
};

// A move to a point sets the target, a move with an axis the tool axis as well; option 3 tells
// which one came last.
TEST_F(MotionMoves, AMoveSetsItsTargetAndItsAxis) {
    statement(STATEMENT_MOVE_AXIS, {1, 2, 3, 0, 1, 0});
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(target(), (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(geometry_.at(GEOMETRY_TOOL_AXIS + 1), 1.0);
    EXPECT_EQ(options_.at(OPTION_MOVE_HAS_AXIS), 1);
    EXPECT_EQ(motion_move_state_get()->last_kind, 2);

    statement(STATEMENT_MOVE, {4, 5, 6});
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(target(), (std::array<double, 3>{4, 5, 6}));
    EXPECT_EQ(geometry_.at(GEOMETRY_TOOL_AXIS + 1), 1.0) << "a plain move keeps the axis";
    EXPECT_EQ(options_.at(OPTION_MOVE_HAS_AXIS), 0);
    EXPECT_EQ(motion_move_state_get()->last_kind, 1);
    EXPECT_EQ(buffer_[2], 6.0);
}

// While output is suppressed a move is no hit and leaves the target, but the buffer, the
// last-move values and the move-seen flag follow it.
TEST_F(MotionMoves, ASuppressedMoveKeepsItsValuesOnly) {
    motion_switches_get()->output_suppressed = 1;
    statement(STATEMENT_MOVE, {7, 8, 9});
    EXPECT_EQ(apply(), 0);
    EXPECT_EQ(target(), (std::array<double, 3>{MOTION_UNSET, MOTION_UNSET, MOTION_UNSET}));
    EXPECT_EQ(buffer_[0], 7.0);
    EXPECT_EQ(motion_move_state_get()->last_values[1], 8.0);
    EXPECT_EQ(motion_move_state_get()->move_seen, 1);
}

// The accumulated transform (by rows, the translation in the fourth column) maps the target; a
// pending tool change whose display is due asks for the sequence label once, with the tool line's
// number.
TEST_F(MotionMoves, TheAccumulatedTransformAndAToolChangeApplyToTheMove) {
    motion_move_state* moves = motion_move_state_get();
    const double quarter_turn_moved[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    std::copy_n(quarter_turn_moved, 16, moves->accumulated_transform);
    moves->transform_active = 1;
    moves->tool_change_pending = 1;
    moves->tool_display_due = 1;
    moves->tool_line_number = 12.0;
    statement(STATEMENT_MOVE, {1, 2, 3});
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(target(), (std::array<double, 3>{8, 21, 33}));
    EXPECT_EQ(moves->last_values[0], 1.0) << "the last-move values stay untransformed";
    EXPECT_EQ(options_.at(OPTION_LABEL_SEQUENCE), 1);
    EXPECT_EQ(geometry_.at(GEOMETRY_TOOL_LINE_NUMBER), 12.0);
    EXPECT_EQ(moves->tool_change_pending, 0);
}

TEST_F(MotionMoves, WorldPointsComeThroughTheWorkingFrame) {
    const double origin[3] = {1, 1, 1}, turned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const double point[3] = {2, 0, 5};
    double out[3] = {};
    EXPECT_EQ(point_to_world(origin, turned, point, out), 0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 3.0);
    EXPECT_EQ(out[2], 6.0);
}

// Elements count from 1 to the record's size; any other number is refused, not read.
TEST_F(MotionMoves, RecordElementsOutsideTheirNumbersAreRefused) {
    EXPECT_EQ(testsupport::raised([&] { (void)options_.at(MOTION_OPTIONS_COUNT); }), 0);
    EXPECT_EQ(testsupport::raised([&] { (void)geometry_.at(1); }), 0);
    for (const std::int32_t k : {0, -1, MOTION_OPTIONS_COUNT + 1})
        EXPECT_NE(testsupport::raised([&] { (void)options_.at(k); }), 0) << k;
    EXPECT_NE(testsupport::raised([&] { (void)geometry_.at(MOTION_GEOMETRY_COUNT + 1); }), 0);
    EXPECT_NE(testsupport::raised([&] { (void)geometry_.point(MOTION_GEOMETRY_COUNT - 1); }), 0);
}

// Circles read the move that ends them from the program that follows the circle statement.
class MotionCircles : public MotionMoves {
protected:
    void SetUp() override {
        MotionMoves::SetUp();
        setenv("MDDXF_HOME", MDDXF_BINARY_DIR "/home", 1);
        unsetenv("MDDXF_WORDS0");
        reader_errors_reset(READER_ERROR_LIMIT);
        name_store_layout(200);
        reader_interpreter_mode_set(2);
        statement_reader_get()->source_kind = SOURCE_STATEMENTS;
        statement_stop_position_set(-1.0);
        const double up[3] = {0, 0, 1};
        std::copy_n(up, 3, geometry_.point(GEOMETRY_TOOL_AXIS));
    }
    // The circle about (0, 0, 0) with the axis (0, 0, 1), followed by the rows.
    void circle_then(const std::vector<std::string>& rows, std::int32_t output = 0) {
        motion_reader_test::program_rows_set(rows);
        statement_reader_get()->in_memory_position[0] = 1;
        motion_statement_get()->statement_number = 0.0;
        statement(STATEMENT_CIRCLE, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
        std::int32_t units[2] = {};
        EXPECT_EQ(move_circle_apply(buffer_.data(), &options_, &geometry_, &output, units), 0);
    }
    static std::vector<std::int32_t> errors() {
        const reader_error_list* list = reader_errors_get();
        return {list->error_numbers, list->error_numbers + list->error_count};
    }
    std::array<double, 3> centre() {
        const double* p = geometry_.point(GEOMETRY_CIRCLE_CENTRE);
        return {p[0], p[1], p[2]};
    }
    // A move to (1, 0, 0) made before the circle.
    void started() {
        statement(STATEMENT_MOVE, {1, 0, 0});
        EXPECT_EQ(apply(), 1);
        std::copy_n(geometry_.point(GEOMETRY_TARGET), 3, geometry_.point(GEOMETRY_POSITION));
    }
};

// The move after a circle ends it: centre, axis, the radius from the previous move's point, the
// target; no error.
TEST_F(MotionCircles, TheFollowingMoveEndsTheCircle) {
    started();
    circle_then({"GOTO/0,1,0"});
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(centre(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(geometry_.at(GEOMETRY_CIRCLE_AXIS + 2), 1.0);
    EXPECT_NEAR(geometry_.at(GEOMETRY_CIRCLE_RADIUS), 1.0, 1e-12);
    EXPECT_EQ(target(), (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(buffer_[1], 1.0);
}

// With output on, the circle goes to the circle item: its start point and tool values 1 and 2;
// with output off the item is not touched.
TEST_F(MotionCircles, WithOutputOnTheCircleIsRecordedInTheCircleItem) {
    geometry_.at(GEOMETRY_TOOL_VALUES) = 6.0;
    geometry_.at(GEOMETRY_TOOL_VALUES + 1) = 0.5;
    started();
    circle_then({"GOTO/0,1,0"});
    EXPECT_EQ(circle_item_get()->pair_handle, 0);
    started();
    circle_then({"GOTO/0,1,0"}, 1);
    const motion_move_item* item = circle_item_get();
    EXPECT_GT(item->pair_handle, 0);
    EXPECT_EQ(item->words[7], 6.0);  // words 8 and 9: the tool values
    EXPECT_EQ(item->words[8], 0.5);
    EXPECT_EQ(std::vector<double>(item->words + 11, item->words + 14), (std::vector<double>{1, 0, 0}));
}

// A word statement after a circle records the error and is not run; a circle before any move
// records it and applies its move as a plain one; a tool axis that turns on the circle is
// recorded and the circle goes on.
TEST_F(MotionCircles, CirclesWithoutTheirMoveAreRecorded) {
    started();
    circle_then({"DRAW/CYAN"});
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_CIRCLE_WITHOUT_MOVE});
    EXPECT_EQ(motion_statement_get()->statement_class, STATEMENT_WORD);
    EXPECT_EQ(target(), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(centre(), (std::array<double, 3>{MOTION_UNSET, MOTION_UNSET, MOTION_UNSET}));

    reader_errors_reset(READER_ERROR_LIMIT);
    motion_moves_reset();
    circle_then({"GOTO/4,5,6"});
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_CIRCLE_WITHOUT_MOVE});
    EXPECT_EQ(target(), (std::array<double, 3>{4, 5, 6}));
    EXPECT_EQ(centre(), (std::array<double, 3>{MOTION_UNSET, MOTION_UNSET, MOTION_UNSET}));
    EXPECT_EQ(motion_move_state_get()->move_seen, 1);

    reader_errors_reset(READER_ERROR_LIMIT);
    circle_then({"GOTO/0,1,0,1,0,0"});
    EXPECT_EQ(errors(), std::vector<std::int32_t>{READER_ERROR_CIRCLE_AXIS_CHANGES});
    EXPECT_EQ(target(), (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(geometry_.at(GEOMETRY_TOOL_AXIS), 1.0);
}

// A rapid circle clears the rapid flag and the feed line style; a suppressed circle changes no
// geometry but keeps its move's values.
TEST_F(MotionCircles, RapidAndSuppressedCircles) {
    started();
    options_.at(OPTION_FEED_LINE_STYLE) = 2;
    motion_switches_get()->rapid_move = 1;
    circle_then({"GOTO/0,1,0"});
    EXPECT_EQ(motion_switches_get()->rapid_move, 0);
    EXPECT_EQ(options_.at(OPTION_FEED_LINE_STYLE), 0);

    motion_switches_get()->output_suppressed = 1;
    const std::vector<double> before(geometry_.elements,
                                     geometry_.elements + MOTION_GEOMETRY_COUNT);
    circle_then({"GOTO/-1,0,0"});
    EXPECT_EQ(std::vector<double>(geometry_.elements, geometry_.elements + MOTION_GEOMETRY_COUNT),
              before);
    EXPECT_EQ(motion_move_state_get()->last_values[0], -1.0);
    EXPECT_TRUE(errors().empty());
}

// The arc's angles about its centre: an end below the start gets a full turn, so that the arc runs
// up from the start; an end on the start runs the whole turn; a start or end on the centre draws
// nothing.
TEST(MotionArcs, AnglesRunUpFromTheStart) {
    constexpr double pi = 3.141592653589793;
    const struct {
        std::array<double, 2> start, end;
        bool drawn;
        std::array<double, 2> angles;
    } cases[] = {
        {{1, 0}, {0, 1}, true, {0, pi / 2}},
        {{0, 1}, {1, 0}, true, {pi / 2, 2 * pi}},
        {{-1, 0}, {0, -1}, true, {pi, 3 * pi / 2}},
        {{0, -1}, {-1, 0}, true, {3 * pi / 2, 3 * pi}},
        {{1, 0}, {1, 0}, true, {0, 2 * pi}},
        {{0, -1}, {0, -1}, true, {3 * pi / 2, 7 * pi / 2}},
        {{1, 0}, {1, 0.01}, true, {0, 0.009999666686665238}},
        {{0, 0}, {1, 0}, false, {}},
        {{1, 0}, {0, 0}, false, {}},
    };
    const double centre[2] = {0, 0};
    for (const auto& c : cases) {
        double angles[2] = {};
        ASSERT_EQ(arc_angles_get(c.start.data(), c.end.data(), centre, angles), c.drawn)
            << c.start[0] << "," << c.start[1];
        if (!c.drawn) continue;
        EXPECT_NEAR(angles[0], c.angles[0], 1e-12);
        EXPECT_NEAR(angles[1], c.angles[1], 1e-12);
    }
}

// After an arc, drawn or not, its target is the current position; a drawn one gives the pen the
// path colour and the feed line style.
TEST_F(MotionCircles, TheArcEndsAtItsTarget) {
    started();
    circle_then({"GOTO/0,1,0"});
    options_.at(OPTION_NO_CIRCLES) = 1;
    options_.at(OPTION_PATH_COLOUR) = 7;
    EXPECT_EQ(move_arc_output(&options_, &geometry_), 0);
    EXPECT_EQ(options_.at(OPTION_POSITION_KNOWN), 1);
    const double* position = geometry_.point(GEOMETRY_POSITION);
    EXPECT_EQ((std::array<double, 3>{position[0], position[1], position[2]}), target());
    EXPECT_EQ(motion_switches_get()->cached_colour, 0) << "nothing drawn";

    statement(STATEMENT_MOVE, {1, 0, 0});
    EXPECT_EQ(apply(), 1);
    std::copy_n(geometry_.point(GEOMETRY_TARGET), 3, geometry_.point(GEOMETRY_POSITION));
    circle_then({"GOTO/0,1,0"});
    options_.at(OPTION_NO_CIRCLES) = 0;
    options_.at(OPTION_FEED_LINE_STYLE) = 2;
    EXPECT_EQ(move_arc_output(&options_, &geometry_), 0);
    EXPECT_EQ(motion_switches_get()->cached_colour, 7);
    EXPECT_EQ(motion_switches_get()->cached_line_style, 2);
    EXPECT_EQ(geometry_.at(GEOMETRY_POSITION + 1), 1.0);
}

}  // namespace
