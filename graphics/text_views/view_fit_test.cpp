// The fit of a view's window into the device's extents and the display state of a slot: the
// fitted rectangle and offset, the reset, and the state table over the pipeline's words.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {

using Doubles = std::vector<double>;

TEST(ViewFit, WideWindowUsesTheXRatioAndIsCentredInTheExtents) {
    const double extents[4] = {0.0, 100.0, 0.0, 100.0};
    device_extents_set(extents);
    const double window[4] = {-10.0, 30.0, 5.0, 25.0};  // 40 wide, 20 high
    double rectangle[4], scale = 0.0, offset[2];
    view_fit_compute(0, window, rectangle, &scale, offset);
    EXPECT_EQ(scale, 2.5);
    EXPECT_EQ(Doubles(rectangle, rectangle + 4), (Doubles{0.0, 100.0, 25.0, 75.0}));
    // The window's centre (10, 15) lands on the extents' centre (50, 50).
    EXPECT_EQ(scale * 10.0 + offset[0], 50.0);
    EXPECT_EQ(scale * 15.0 + offset[1], 50.0);

    // A window of no height is fitted by its width; one empty both ways keeps scale 1.
    const double flat[4] = {0.0, 50.0, 7.0, 7.0}, point[4] = {3.0, 3.0, 7.0, 7.0};
    view_fit_compute(0, flat, rectangle, &scale, offset);
    EXPECT_EQ(scale, 2.0);
    view_fit_compute(0, point, rectangle, &scale, offset);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(Doubles(rectangle, rectangle + 4), (Doubles{50.0, 50.0, 50.0, 50.0}));
}

TEST(ViewFit, EnableFitsTheCurrentViewAndResetGivesTheIdentityFit) {
    const double extents[4] = {0.0, 10.0, 0.0, 10.0};
    device_extents_set(extents);
    std::int32_t slot = 2;
    // The slot's window in device terms is its viewport in unscaled units.
    const double window[4] = {0.0, 5.0, 0.0, 1.0};
    view_set_viewport(&slot, window);
    view_set_current(&slot);
    (void)graphics_enabled_set(0);
    display_pipeline_state().view_state = 1;  // shown as it stands: the fit applies
    view_fit_enable(1);
    double fit[3];
    view_fit_get(&slot, fit);
    EXPECT_EQ(Doubles(fit, fit + 3), (Doubles{2.0, 0.0, 4.0}));

    std::int32_t other = 3;
    view_fit_get(&other, fit);  // not the current view
    EXPECT_EQ(Doubles(fit, fit + 3), (Doubles{1.0, 0.0, 0.0}));

    view_fit_reset();
    for (std::int32_t s : {1, 2, 50}) {
        view_fit_get(&s, fit);
        EXPECT_EQ(Doubles(fit, fit + 3), (Doubles{1.0, 0.0, 0.0})) << s;
    }
}

TEST(ViewDisplayState, StatesFollowThePipelineWordsOnlyForTheCurrentView) {
    struct Case {
        std::int32_t graphics, device_viewing, fit, view_state, pending, second;
        std::int32_t state;  // of the current view
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 1, 0},  // graphics off: only the view-state word counts
        {0, 0, 0, 1, 0, 0, 1},
        {1, 0, 0, 1, 0, 0, 1},   // software viewing: as it stands
        {1, 0, 0, 1, 0, 1, -1},  // ... with a further reason
        {1, 0, 0, 0, 1, 0, -2},  // a redraw due
        {1, 0, 0, 0, 0, 1, 0},
        {1, 1, 1, 0, 0, 0, 1},   // device viewing: the fit shows as it stands
        {1, 1, 1, 0, 1, 0, -2},  // ... unless a redraw is due
        {1, 1, 0, 1, 1, 0, -2},
        {1, 1, 0, 1, 0, 1, 0},  // the second flag does not count with device viewing
    };
    std::int32_t current = 5, other = 6;
    view_set_current(&current);
    for (const Case& c : cases) {
        (void)graphics_enabled_set(c.graphics);
        device_does_viewing_set(c.device_viewing);
        (void)view_device_viewing_snapshot();
        (void)view_fit_enable_set(c.fit);
        display_pipeline_words& words = display_pipeline_state();
        words.view_state = c.view_state;
        words.pending_redraw = c.pending;
        words.second_flag = c.second;
        const std::int32_t row = static_cast<std::int32_t>(&c - cases);
        EXPECT_EQ(view_display_state(current), c.state) << row;
        EXPECT_EQ(view_display_state(-2), c.state) << row;
        EXPECT_EQ(view_display_state_ref(&other), 0) << row;
        EXPECT_EQ(view_display_state_current(), c.state != 0 ? 1 : 0) << row;
    }
}

}  // namespace
