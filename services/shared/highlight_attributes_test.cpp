// The highlight pen: its colour follows the display's refresh settings as they change, and the
// session's line style (not drawn included) and width class plus one read back as set.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/display/view_refresh.h"
#include "services/shared/model_services.h"

namespace {

TEST(HighlightAttributes, TheColourIsTheDisplaysAndTheStyleAndWidthTheSessions) {
    const display_refresh_settings saved = display_refresh_settings_get();
    struct Case {
        std::int32_t display_colour, style, width_plus_one;
    };
    const Case cases[] = {
        {5, 0, 0},                    // the pen's own style and width
        {7, HIGHLIGHT_NOT_DRAWN, 0},  // highlighted entities are left out
        {0, 2, 4},                    // no highlight colour: the pen's colour stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display_colour);
        display_refresh_settings settings = saved;
        settings.highlight_colour = c.display_colour;
        display_refresh_settings_set(settings);
        highlight_style_width_set(c.style, c.width_plus_one);
        std::int32_t colour = -9, style = -9, width = -9;
        highlight_attributes_get(&colour, &style, &width);
        EXPECT_EQ(colour, c.display_colour);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(width, c.width_plus_one);
    }
    highlight_style_width_set(0, 0);
    display_refresh_settings_set(saved);
}

}  // namespace
