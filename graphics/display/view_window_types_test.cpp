// The windows of a view slot by type: the display window during a pick, the window scale onto
// the display, the clip against the active slot and the choice of mapping and clip by type.
#include "graphics/display/view_window_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "graphics/display/device.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/view_windows.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/graphic_definitions.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

namespace {

using Window = std::array<double, 4>;
// A slot inside the table of 1 to 50, so that its flags, bits and code are really stored; the
// setters ignore other slots.
constexpr std::int32_t SLOT = 47;
constexpr double VIEWPORT[4] = {-100.0, 100.0, -50.0, 50.0};
// Twice as wide in proportion as the viewport, so the two axis scales differ and the choice of the
// smaller one can be seen.
constexpr double DISPLAY[4] = {0.0, 400.0, 0.0, 100.0};

class ViewWindowTypes : public ::testing::Test {
protected:
    // Device viewing is switched off because view_window_clip_active would otherwise return before
    // it touches the window.
    void SetUp() override {
        view_set_viewport(&SLOT, VIEWPORT);
        display_window_stored_get(saved_display.data());
        display_window_stored_set(DISPLAY);
        device_does_viewing_set(0);
    }
    // The view state outlives each test, so whatever a test may have switched on is put back here,
    // including the pick mode that would redirect display_window_get.
    void TearDown() override {
        display_window_stored_set(saved_display.data());
        view_display_switch_set(0);
        view_slot_shown_set(SLOT, 0);
        view_state_bits_set(SLOT, 0);
        view_state_code_set(SLOT, 0);
        const std::int32_t off = 0;
        pick_mode_word_set(&off);
        device_does_viewing_set(1);
    }
    Window saved_display{};
};

Window world(std::int32_t slot) {
    Window w{};
    view_window_world(slot, w.data());
    return w;
}

TEST_F(ViewWindowTypes, TheDisplayWindowIsThePickApertureOnlyWhileAPickRuns) {
    const double aperture[4] = {1.0, 3.0, 2.0, 6.0};
    // Setting the aperture alone changes nothing: the first check still finds the stored window,
    // as the pick mode word is 0.
    pick_aperture_window_set(aperture);
    Window out{};
    display_window_get(out.data());
    EXPECT_EQ(out, (Window{0.0, 400.0, 0.0, 100.0}));
    const std::int32_t on = 1;
    pick_mode_word_set(&on);
    display_window_get(out.data());
    double lower[3], upper[3];
    // The aperture's corners as points, (x0, y0) and (x1, y1), regrouped the way
    // display_window_get does it.
    const double a[3] = {1.0, 2.0, 0.0}, b[3] = {3.0, 6.0, 0.0};
    point_2d_unscale(a, lower);
    point_2d_unscale(b, upper);
    EXPECT_EQ(out, (Window{lower[0], upper[0], lower[1], upper[1]}));
}

TEST_F(ViewWindowTypes, TheWindowScaleFitsTheSlotOntoTheDisplayCentreOnCentre) {
    const Window v = world(SLOT);
    double scale[3];
    view_window_scale_get(SLOT, scale);
    const double sx = 400.0 / (v[1] - v[0]), sy = 100.0 / (v[3] - v[2]);
    EXPECT_DOUBLE_EQ(scale[0], sx < sy ? sx : sy);
    Window mapped{};
    view_window_mapped(SLOT, 1, mapped.data());
    // The mapped window has the slot's shape, inside the display, about the display's centre
    // scaled as the offsets are.
    EXPECT_NEAR((mapped[1] - mapped[0]) / (mapped[3] - mapped[2]), (v[1] - v[0]) / (v[3] - v[2]),
                1e-12);
    // Only one axis fills the display; the other may fall short, hence an upper bound with a
    // little room for rounding.
    EXPECT_LE(mapped[1] - mapped[0], 400.0 + 1e-9);
    EXPECT_LE(mapped[3] - mapped[2], 100.0 + 1e-9);
    view_window_mapped(SLOT, 0, mapped.data());
    EXPECT_EQ(mapped, v);

    // A display window without height takes the width's scale and divides by nothing.
    const double flat[4] = {0.0, 400.0, 5.0, 5.0};
    // The height ratio is now 0 / height = 0, which is replaced by the width's ratio, so the
    // result is sx even where sy was the smaller one before.
    display_window_stored_set(flat);
    view_window_scale_get(SLOT, scale);
    EXPECT_DOUBLE_EQ(scale[0], sx);
}

TEST_F(ViewWindowTypes, OnlyAShownSlotOutsideItsOwnDisplayIsClippedToTheActiveSlot) {
    std::int32_t current = 0;
    view_get_current(&current);
    // The slot has to differ from the current view, as the last part gives the two opposite roles.
    ASSERT_NE(current, SLOT);
    // Far wider than the clip on each side, so that a clip must move all four values.
    Window w{-1e6, 1e6, -1e6, 1e6};
    EXPECT_EQ(view_window_clip_active(SLOT, w.data()), 0);  // not shown
    EXPECT_EQ(w[0], -1e6);

    view_slot_shown_set(SLOT, 1);
    EXPECT_EQ(view_slot_needs_clip(SLOT), 1);
    device_does_viewing_set(1);
    EXPECT_EQ(view_window_clip_active(SLOT, w.data()), 1);
    // With device viewing the result is 1, yet the window must not have moved.
    EXPECT_EQ(w, (Window{-1e6, 1e6, -1e6, 1e6}));

    device_does_viewing_set(0);
    std::int32_t active = 0;
    active_view_slot_get(&active);
    EXPECT_EQ(view_window_clip_active(SLOT, w.data()), 1);
    const Window clip = world(active);
    // Exact equality holds because window_clip copies the clip's own values into the sides it
    // moves.
    EXPECT_EQ(w, clip);

    // The current slot shown in its own display is not clipped.
    view_slot_shown_set(current, 1);
    view_display_switch_set(1);
    EXPECT_EQ(view_slot_is_current_shown(current), 1);
    EXPECT_EQ(view_slot_needs_clip(current), 0);
    // TearDown clears the flag of SLOT only, so the current slot's flag is reset here.
    view_slot_shown_set(current, 0);
}

TEST_F(ViewWindowTypes, TheTypeChoosesMappingAndClip) {
    view_slot_shown_set(SLOT, 1);
    // The clipped window starts as a copy of the plain one, since the clip works in place.
    Window plain = world(SLOT), mapped{}, clipped = plain;
    view_window_mapped(SLOT, 1, mapped.data());
    (void)view_window_clip_active(SLOT, clipped.data());
    struct Case {
        std::int32_t type, bits, code;
        Window want;
    };
    // The pairs sit on the boundaries: type 1 with both bits and with one, type 2 with code 0 and
    // code 1.
    const Case cases[] = {
        {0, 0, 0, plain},
        {1, VIEW_STATE_CURRENT | VIEW_STATE_MAPPED, 0, mapped},
        {1, VIEW_STATE_CURRENT, 0, clipped},
        {2, 0, 0, clipped},
        {2, 0, 1, mapped},
        {-1, 0, 0, mapped},
        {3, 0, 0, clipped},
    };
    for (const Case& c : cases) {
        // Bits and code are written for each case, so nothing carries over from the one before.
        view_state_bits_set(SLOT, c.bits);
        view_state_code_set(SLOT, c.code);
        Window out{};
        view_window_get(SLOT, c.type, out.data());
        EXPECT_EQ(out, c.want) << c.type << " " << c.bits << " " << c.code;
    }
    Window three{};
    view_window_get_3(SLOT, three.data());
    EXPECT_EQ(three, clipped);
}

}  // namespace
