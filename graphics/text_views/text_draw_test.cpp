// Drawing annotation text on a recording device: the frame shapes with their circles and rounded
// corners, and the line loop's end of a text. Each text is the text item of an annotation block of
// the entity database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_layout.h"
#include "graphics/text_views/text_views.h"
#include "services/gdevice/recording_device.h"
#include "testsupport/files.h"

namespace {

std::string le16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// A font of one glyph ("a", a single upright stroke), cell 8 units high.
std::string one_glyph_font() {
    std::string zero(8, '\0');
    return "MDDXFFNT" + le16(8) + le16(4) + le16(0) + le16(4) + le16(2) + le16(0) + le16(0) +
           le16(0) + zero + zero + le16(1) + le16('a' - 31) + le16(4) + le16(2) + le16(0x4000) +
           le16((8 << 7) | 4);
}

struct Point {
    double x, y;
};

// The device draws what it is sent, as it is; graphics output is live.
class TextDraw : public ::testing::Test {
protected:
    recording_device device;
    testsupport::TempDir fonts;

    void SetUp() override {
        text_layout_reset();
        testsupport::write_file(fonts.file("font01.mdf"), one_glyph_font());
        font_directory_set(fonts.path().c_str());
        gdevice_install(&device);
        device_is_open_set(2);
        device_does_viewing_set(1);
        graphics_enabled_set(1);
        display_mode_set(2);
    }
    void TearDown() override {
        gdevice_install(nullptr);
        device_is_open_set(0);
        device_does_viewing_set(0);
    }

    // Draws the one-line text as the item of a block with the text attribute record; answers the
    // points sent to the device.
    std::vector<Point> draw(const char* line, const display_test::TextAttrs& attrs = {}) {
        text_layout_reset();
        const entity_tag block = display_test::text_block({{line}}, attrs);
        EXPECT_EQ(text_entity_layout(&block), 0);
        device.calls.clear();
        EXPECT_EQ(text_item_setup(true, false, true), 0);
        text_clear_state();
        text_line_offset();
        text_draw_item();
        EXPECT_LE(text_state().text_error, 0) << line;
        std::vector<Point> points;
        for (const gdev_call& call : device.named("send_point"))
            points.push_back({call.values[0], call.values[1]});
        return points;
    }
};

TEST_F(TextDraw, FrameShapesAddTheirCircles) {
    // Shapes 1 and 3 to 6 share the box; 10 and 11 too. The circles add chords: one circle for
    // 3, 4 and 10, a half circle for 5 and 6, two circles for 11.
    const std::size_t box = draw("<#1>").size();
    ASSERT_GT(box, 0U);
    struct Case {
        const char* text;
        int circles;  // in half circles
    };
    const Case cases[] = {{"<#3>", 2}, {"<#4>", 2},  {"<#5>", 1},
                          {"<#6>", 1}, {"<#10>", 2}, {"<#11>", 4}};
    std::size_t one_circle = 0;
    for (const Case& c : cases) {
        const std::size_t extra = draw(c.text).size() - box;
        EXPECT_GT(extra, 0U) << c.text;
        if (std::strcmp(c.text, "<#4>") == 0) one_circle = extra;
        if (std::strcmp(c.text, "<#11>") == 0) {
            EXPECT_GT(extra, one_circle);
        }
    }
    // Without live graphics no circle is drawn.
    graphics_enabled_set(0);
    EXPECT_EQ(draw("<#4>").size(), box);
}

TEST_F(TextDraw, RoundedCornersOfShapes13And15) {
    display_test::TextAttrs rounded;
    rounded.corner_mode = 1;
    rounded.arc_tolerance = 0.01;
    const std::vector<Point> square = draw("<#13>");
    const std::vector<Point> round = draw("<#13>", rounded);
    ASSERT_GT(round.size(), square.size());
    // The stroke list is drawn first, then the corner: from the point on the upright leg (0, 0.5)
    // to the point on the lower leg (0.5, 0), inside the corner's triangle and bending towards
    // the corner at the origin.
    const std::vector<Point> corner(round.begin() + static_cast<std::ptrdiff_t>(square.size()),
                                    round.end());
    EXPECT_NEAR(corner.front().x, 0.0, 1e-12);
    EXPECT_NEAR(corner.front().y, 0.5, 1e-12);
    EXPECT_NEAR(corner.back().x, 0.5, 1e-12);
    EXPECT_NEAR(corner.back().y, 0.0, 1e-12);
    for (const Point& p : corner) {
        EXPECT_GE(p.x, -1e-12);
        EXPECT_GE(p.y, -1e-12);
        EXPECT_LE(p.x + p.y, 0.5 + 1e-12);
    }
    const Point middle = corner[corner.size() / 2];
    EXPECT_LT(middle.x + middle.y, 0.5 - 0.1);
    // Shape 15 rounds a second corner, half a height further along.
    const std::vector<Point> two = draw("<#15>", rounded);
    EXPECT_EQ(two.size() - square.size(), 2 * corner.size());
    EXPECT_NEAR(two.back().x, 1.0, 1e-12);
    // Corner mode off, or a corner whose legs are shorter than the tolerance: square corners.
    display_test::TextAttrs coarse;
    coarse.corner_mode = 1;
    coarse.arc_tolerance = 0.75;
    EXPECT_EQ(draw("<#13>", coarse).size(), square.size());
}

}  // namespace
