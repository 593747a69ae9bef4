// Pen state: colour folding into the device's range, caching of equal values, the colour bypass,
// colours and widths through the device attribute table, width classes out of range, line styles
// that the device cannot draw becoming software dashes, and the curve bracket.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"

namespace {

class PenState : public display_test::RecordingDevice {};

pen_device_options options_with(std::int32_t table_mode, std::int32_t colour_count) {
    pen_device_options options = {};
    options.table_mode = table_mode;
    options.colour_count = colour_count;
    for (std::int32_t k = 0; k < DEVICE_ATTR_TABLE_SIZE; ++k) options.attr_table[k] = 100 + k;
    return options;
}

std::vector<double> sent_colours(const recording_device& device) {
    std::vector<double> colours;
    for (const gdev_call& call : device.named("colour_set")) colours.push_back(call.values[0]);
    return colours;
}

TEST_F(PenState, ColoursAboveTheDeviceRangeFold) {
    struct Case {
        std::int32_t colour_count, colour, folded;
    };
    const Case cases[] = {{16, 3, 3},   {16, 15, 15}, {16, 16, 1}, {16, 20, 5}, {16, 30, 15},
                          {16, 40, 15}, {8, 9, 2},    {8, 15, 7},  {1, 5, 0}};
    for (const Case& c : cases) {
        pen_device_options_set(options_with(0, c.colour_count));
        EXPECT_EQ(colour_index_fold(&c.colour), c.folded) << c.colour_count << " " << c.colour;
    }
}

TEST_F(PenState, CachingSendsAnEqualColourOnce) {
    open();
    const std::int32_t colour = 20, other = 3;
    pen_cache_set(0, 1, 0);
    pen_set_colour(&colour);
    pen_set_colour(&colour);
    pen_set_colour(&other);
    EXPECT_EQ(sent_colours(device), (std::vector<double>{5, 3}));
    EXPECT_EQ(pen_state_get().sent_colour, 3);
    device.calls.clear();
    pen_cache_off();
    pen_set_colour(&other);
    pen_set_colour(&other);
    EXPECT_EQ(sent_colours(device), (std::vector<double>{3, 3}));
    EXPECT_EQ(pen_state_get().colour_sent, 1);
}

TEST_F(PenState, ColourBypassSendsNoColour) {
    open();
    const std::int32_t colour = 4;
    pen_colour_bypass_on();
    pen_set_colour(&colour);
    EXPECT_TRUE(device.calls.empty());
    pen_colour_bypass_off();
    pen_set_colour(&colour);
    EXPECT_EQ(sent_colours(device), std::vector<double>{4});
    // Caching set up again clears the bypass.
    pen_colour_bypass_on();
    pen_cache_set(0, 1, 0);
    pen_set_colour(&colour);
    EXPECT_EQ(sent_colours(device), (std::vector<double>{4, 4}));
}

TEST_F(PenState, AttributeTableTakesColoursInModeTwoAndWidthsInModeOne) {
    open(1);
    const std::int32_t colour = 3;
    pen_device_options_set(options_with(2, 16));
    pen_set_colour(&colour);
    pen_device_options_set(options_with(0, 16));
    pen_set_colour(&colour);  // table mode 0: nothing at all
    pen_device_options_set(options_with(1, 16));
    for (std::int32_t width : {-1, 0, 2, 3}) pen_set_width(&width);
    pen_set_colour(&colour);  // table mode 1 takes no colours
    std::vector<double> words;
    for (const gdev_call& call : device.named("attr_from_table")) words.push_back(call.values[0]);
    // Colour 3 is word colour - 1; widths -1 and 3 become class 0.
    EXPECT_EQ(words, (std::vector<double>{102, 100, 100, 102, 100}));
    EXPECT_TRUE(sent_colours(device).empty());
}

TEST_F(PenState, WidthsOutsideTheClassesBecomeClassZero) {
    pen_device_options options = options_with(0, 16);
    options.notify_switch = 1;
    options.notify_bits = 1;
    pen_device_options_set(options);
    struct Case {
        std::int32_t width, sent;
    };
    for (const Case& c : {Case{2, 2}, Case{-1, 0}, Case{1, 1}, Case{3, 0}, Case{7, 0}}) {
        pen_set_width(&c.width);
        EXPECT_EQ(pen_state_get().sent_width, c.sent) << c.width;
    }
    // Without bit value 1 of the notify bits the width is not told at all.
    options.notify_bits = 2;
    pen_device_options_set(options);
    const std::int32_t width = 2;
    pen_set_width(&width);
    EXPECT_EQ(pen_state_get().sent_width, 0);
}

TEST_F(PenState, LineStylesTheDeviceCannotDrawAreDashedInSoftware) {
    struct Case {
        const char* what;
        std::int32_t style;
        std::int32_t device_answer;  // the device's pattern inquiry answer
        std::int32_t table_entry;    // the software-style table
        std::int32_t software_switch;
        std::int32_t current, sent;
        std::size_t inquiries;
    };
    const Case cases[] = {
        {"solid", 1, 0, 0, 0, 1, 1, 0},
        {"refused by the device", 3, 0, 0, 0, 3, 1, 1},
        {"drawn by the device", 3, 1, 0, 0, 1, 3, 1},
        {"always software", 4, 1, 1, 0, 4, 1, 0},
        {"software switch", 5, 1, 0, 1, 5, 1, 0},
    };
    for (const Case& c : cases) {
        device.calls.clear();
        device.style_answers[c.style] = c.device_answer;
        pen_device_options options = options_with(0, 16);
        options.software_styles[c.style] = c.table_entry;
        pen_device_options_set(options);
        pen_software_styles_set(c.software_switch);
        pen_set_line_style(&c.style);
        EXPECT_EQ(pen_state_get().current_style, c.current) << c.what;
        EXPECT_EQ(pen_state_get().sent_style, c.sent) << c.what;
        EXPECT_EQ(pen_state_get().requested_style, c.style) << c.what;
        EXPECT_EQ(device.named("style_query").size(), c.inquiries) << c.what;
    }
}

TEST_F(PenState, NoStyleIsToldWhileADeviceIsOpen) {
    const std::int32_t first = 2, second = 3;
    pen_set_line_style(&first);
    open();
    pen_set_line_style(&second);
    EXPECT_EQ(pen_state_get().sent_style, 1);  // from the first, told while no device was open
    EXPECT_EQ(pen_state_get().requested_style, 3);
}

TEST_F(PenState, CurveBracketDashesAHardwareStyleInSoftware) {
    device.style_answers[3] = 1;  // the device draws style 3 itself
    const std::int32_t style = 3;
    pen_set_line_style(&style);
    ASSERT_EQ(pen_state_get().current_style, 1);
    std::int32_t changed = 0;
    pen_style_check(&changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pen_state_get().current_style, 3);
    pen_style_reset(&changed);
    EXPECT_EQ(pen_state_get().current_style, 1);
    // Nothing to do for a solid style, a software style or a device that dashes curves itself.
    const std::int32_t solid = 1;
    pen_set_line_style(&solid);
    pen_style_check(&changed);
    EXPECT_EQ(changed, 0);
    device.style_answers[4] = 0;
    const std::int32_t refused = 4;
    pen_set_line_style(&refused);
    pen_style_check(&changed);
    EXPECT_EQ(changed, 0);
    pen_set_line_style(&style);
    device_capability_words_set({0, 0, 0, 1});
    pen_style_check(&changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(pen_state_get().current_style, 1);
}

}  // namespace
