// The anchor marker of a text item: which justification codes have an anchor and where it lies
// on the text box, and the frame pen it is drawn in with the item's pen set again after it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/text_views/text_layout.h"

namespace {

// The device draws what it is sent, as it is; graphics output is live; colours are sent each time.
class TextMarker : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        open();
        device_does_viewing_set(1);
        graphics_enabled_set(1);
        display_mode_set(2);
        pen_device_options options = {};
        options.colour_count = 16;
        pen_device_options_set(options);
        pen_cache_off();
        text_layout_reset();
        text_layout_state& s = text_state();
        s.gcontext_ref[0] = static_cast<std::int32_t>(display_test::displayed_entity(25));
        s.pen[0] = 1.0;  // the text's position
        s.pen[1] = 2.0;
        s.dir_cos = 1.0;
        s.char_height = 1.0;
        s.item_colour = 5;
        s.item_width_class = 2;
        s.frame_colour = 4;
        s.frame_line_style = 2;
        s.frame_width_class = 3;
    }
    // The middle of the two strokes drawn, or nothing.
    std::vector<double> marker(std::int32_t justification) {
        text_state().justification = justification;
        device.calls.clear();
        const double box[3] = {4.0, 2.0, 1.5};  // width, height, top above the position
        text_anchor_marker_draw(box);
        const std::vector<gdev_call> points = device.named("send_point");
        if (points.empty()) return {};
        EXPECT_EQ(points.size(), 4U);
        return {(points[0].values[0] + points[1].values[0]) / 2,
                (points[2].values[1] + points[3].values[1]) / 2};
    }
};

TEST_F(TextMarker, JustificationCodesPickTheirAnchorOfTheBox) {
    struct Case {
        std::int32_t justification;
        std::vector<double> at;  // empty: no marker
    };
    const Case cases[] = {
        {7, {1.0, 3.5}},                       // anchor 1: the start of the top edge
        {11, {3.0, 2.5}},                      // anchor 5: the middle of the box
        {15, {5.0, 1.5}},                      // anchor 9: the end of the bottom edge
        {16, {1.0, 2.0}},                      // anchor 10: the position
        {19, {1.0, 3.5}},                      // 13 less 12: anchor 1 again
        {28, {1.0, 2.0}}, {6, {}},  {17, {}},  // the framed states have none
        {29, {}},         {42, {}}, {0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> at = marker(c.justification);
        ASSERT_EQ(at.size(), c.at.size()) << c.justification;
        for (std::size_t k = 0; k < at.size(); ++k)
            EXPECT_NEAR(at[k], c.at[k], 1e-12) << c.justification;
    }
}

TEST_F(TextMarker, DrawnInTheFramePenAndTheItemPenSetAgain) {
    marker(7);
    std::vector<double> colours;
    for (const gdev_call& call : device.named("colour_set")) colours.push_back(call.values[0]);
    EXPECT_EQ(colours, (std::vector<double>{4, 5}));
    EXPECT_EQ(pen_state_get().requested_style, 1);
    // A frame pen out of range becomes the item's colour, style 1 and the item's width class.
    text_state().frame_line_style = 8;
    marker(7);
    colours.clear();
    for (const gdev_call& call : device.named("colour_set")) colours.push_back(call.values[0]);
    EXPECT_EQ(colours, (std::vector<double>{5, 5}));
    EXPECT_EQ(text_state().frame_colour, 5);
    EXPECT_EQ(text_state().frame_line_style, 1);
    EXPECT_EQ(text_state().frame_width_class, 2);
    // A turned text turns its box: anchor 1 of a quarter turn lies 1.5 to the left.
    text_state().dir_cos = 0.0;
    text_state().dir_sin = 1.0;
    const std::vector<double> at = marker(7);
    ASSERT_EQ(at.size(), 2U);
    EXPECT_NEAR(at[0], 1.0 - 1.5, 1e-12);
    EXPECT_NEAR(at[1], 2.0, 1e-12);
}

}  // namespace
