// The label a move leaves at the current position: its parts (the modal state's name, the tool
// line's number, the value, the program's text) each shown once, whole values without decimals
// and others with the decimals of the display settings, long numbers with every digit; the point
// placed through the working frame; nothing before the position is known or when no part is due.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "motion/interp/drivers.h"
#include "motion/interp/motion_records.h"
#include "motion/interp/motion_records_test_support.h"
#include "motion/interp/steering.h"
#include "services/shared/label_output.h"
#include "services/shared/label_values.h"

namespace {

struct sent_label {
    std::string text;
    double point[3];
};
std::vector<sent_label> labels;
void label_recorded(const char* text, std::int32_t length, std::uint32_t entity,
                    const double* position, std::int32_t style) {
    EXPECT_EQ(entity, 0u);
    EXPECT_EQ(style, LABEL_STYLE_AT_POSITION);
    ASSERT_NE(position, nullptr);
    labels.push_back({std::string(text, static_cast<std::size_t>(length)),
                      {position[0], position[1], position[2]}});
}
const label_output_recorder recorder{label_recorded};

class MotionLabels : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        label_output_recorder_set(&recorder);
        labels.clear();
        motion_records_test::new_run(options_, geometry_);
        options_.at(OPTION_POSITION_KNOWN) = 1;
        options_.at(OPTION_PATH_COLOUR) = 7;
        const double at[3] = {1, 2, 3};
        std::copy_n(at, 3, geometry_.point(GEOMETRY_POSITION));
        geometry_.at(GEOMETRY_LABEL_VALUE) = 0.0;
        motion_interpreter_get()->label_text[0] = '\0';
    }
    void TearDown() override {
        label_output_recorder_set(nullptr);
        RecordingDevice::TearDown();
    }
    // The texts sent by one label.
    std::vector<std::string> draw() {
        labels.clear();
        move_label_draw(&options_, &geometry_);
        std::vector<std::string> out;
        for (const sent_label& l : labels) out.push_back(l.text);
        return out;
    }
    motion_options options_{};
    motion_geometry geometry_{};
};

using texts = std::vector<std::string>;

TEST_F(MotionLabels, PartsAreShownOnceEach) {
    const struct {
        std::int32_t state_due, state, sequence, value_on;
        double number, value;
        const char* own_text;
        std::int32_t decimals;
        texts sent;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, "", 3, {}},                             // nothing due
        {1, 5, 0, 0, 0, 0, "", 3, {"CSINK"}},                      // the state's name
        {1, 3, 0, 0, 0, 0, "", 3, {}},                             // state 3 has no name
        {1, 16, 0, 0, 0, 0, "", 3, {"CBORE"}},                     // the last named state
        {0, 4, 1, 0, 12, 0, "", 3, {"N12"}},                       // the tool line's number
        {0, 0, 1, 0, 123456, 0, "", 3, {"N123456"}},               // every digit of a long one
        {0, 0, 0, 1, 0, 250, "", 3, {"F250"}},                     // a whole value
        {0, 0, 0, 1, 0, 12.0004, "", 3, {"F12"}},                  // whole within the decimals
        {0, 0, 0, 1, 0, 12.5, "", 2, {"F12.50"}},                  // with the decimals
        {0, 0, 0, 1, 0, -0.25, "", 3, {"F-0.250"}},                // a negative one
        {0, 0, 0, 1, 0, 9876543210.0, "", 3, {"F9876543210"}},     // beyond the integer range
        {0, 0, 0, 1, 0, 0, "", 3, {}},                             // no value: nothing
        {0, 0, 0, 0, 0, 0, "SPOT 1", 3, {"SPOT 1"}},               // the program's text
        {1, 4, 1, 1, 7, 100, "HOLE", 3, {"DRILL N7 F100 HOLE"}},  // all parts in order
    };
    for (const auto& c : cases) {
        options_.at(OPTION_LABEL_DUE) = c.state_due;
        options_.at(OPTION_LAST_MODAL_STATE) = c.state;
        options_.at(OPTION_LABEL_SEQUENCE) = c.sequence;
        options_.at(OPTION_LABEL_VALUE) = c.value_on;
        options_.at(OPTION_LABEL_TEXT) = c.own_text[0] != '\0' ? 1 : 0;
        geometry_.at(GEOMETRY_TOOL_LINE_NUMBER) = c.number;
        geometry_.at(GEOMETRY_LABEL_VALUE) = c.value;
        std::snprintf(motion_interpreter_get()->label_text, LABEL_TEXT_MAX + 1, "%s", c.own_text);
        label_value_decimals_set(c.decimals);
        EXPECT_EQ(draw(), c.sent) << c.number << " " << c.value << " " << c.own_text;
        // The number, the value (when one was shown) and the text are shown once.
        EXPECT_EQ(options_.at(OPTION_LABEL_SEQUENCE), 0);
        EXPECT_EQ(options_.at(OPTION_LABEL_VALUE), c.value == 0.0 ? c.value_on : 0);
        EXPECT_EQ(options_.at(OPTION_LABEL_TEXT), 0);
        if (c.state_due == 0 || c.state < 4) {
            options_.at(OPTION_LABEL_DUE) = 0;
            EXPECT_EQ(draw(), texts{}) << c.number << " " << c.value << " " << c.own_text;
        }
    }
}

// The label goes to the position placed through the working frame in the session colour; the
// pen keeps the path colour when nothing is shown, and nothing is shown before the position is
// known.
TEST_F(MotionLabels, TheLabelSitsAtThePositionInTheWorkingFrame) {
    motion_session_colour_set(5);
    const double origin[3] = {10, 0, 0};
    const double quarter_turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // by rows
    std::copy_n(origin, 3, geometry_.point(GEOMETRY_FRAME_ORIGIN));
    std::copy_n(quarter_turn, 9, geometry_.point(GEOMETRY_FRAME_MATRIX));
    motion_switches* switches = motion_switches_get();

    options_.at(OPTION_LABEL_TEXT) = 1;
    std::snprintf(motion_interpreter_get()->label_text, LABEL_TEXT_MAX + 1, "%s", "HERE");
    options_.at(OPTION_POSITION_KNOWN) = 0;
    EXPECT_EQ(draw(), texts{});
    EXPECT_EQ(options_.at(OPTION_LABEL_TEXT), 1);  // still due
    EXPECT_EQ(switches->cached_colour, 0);         // the pen untouched

    options_.at(OPTION_POSITION_KNOWN) = 1;
    ASSERT_EQ(draw(), texts{"HERE"});
    EXPECT_EQ(labels[0].point[0], 8.0);
    EXPECT_EQ(labels[0].point[1], 1.0);
    EXPECT_EQ(labels[0].point[2], 3.0);
    EXPECT_EQ(switches->cached_colour, 5);
    EXPECT_EQ(switches->cached_line_style, 1);

    EXPECT_EQ(draw(), texts{});
    EXPECT_EQ(switches->cached_colour, 7);
}

}  // namespace
