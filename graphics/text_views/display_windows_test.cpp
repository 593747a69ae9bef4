// Display window records: the reset, the snapshot of a slot, the rezoom by the ratio, the
// window-to-viewport mapping, the rescale about the window centre, the depth limits of a mode-2
// slot, and the refusals of a bad slot and of an empty window.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

using Doubles = std::vector<double>;

// Gives the running warning count; the tests compare a before and after value because warnings
// raised by earlier tests are still in it.
std::int32_t warnings_now() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}

// Writes the view slot itself, not the display window record, so a test that reads the record
// calls display_window_fill afterwards. The window needs four values: x low, x high, y low, y
// high.
void set_window(std::int32_t slot, Doubles window, double scale) {
    view_set_window(&slot, window.data());
    view_set_scale(&slot, &scale);
}

TEST(DisplayWindows, ResetGivesTheStandardRecordAndBadSlotsWarn) {
    // Slot 4 is made to differ from the standard record first, so the reset has something to undo
    // there.
    set_window(4, {0, 1, 0, 1}, 5);
    display_window_fill(4);
    views_reset(-1);
    for (std::int32_t slot : {1, 4, 50}) {
        display_window r;
        display_window_copy(slot, &r);
        EXPECT_EQ(Doubles(r.rotation, r.rotation + 9), (Doubles{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        EXPECT_EQ(Doubles(r.window, r.window + 4), (Doubles{-3, 3, -2, 2}));
        EXPECT_EQ(r.scale, 1.0);
        EXPECT_EQ(r.ratio, 1.0);
        EXPECT_EQ(r.slot, 0);
    }
    // The four warnings expected are those of the two bad resets, the checked fill of slot 51 and
    // the flag set on slot 0.
    const std::int32_t before = warnings_now();
    for (std::int32_t bad : {51, -2}) views_reset(bad);
    display_window_fill_checked(51);
    display_window_set_flag(0, 1);
    views_reset(0);  // nothing, no warning
    EXPECT_EQ(warnings_now() - before, 4);
}

// Unlike the checked calls, which only warn, these must raise an error; raised gives a nonzero
// code when that happens.
TEST(DisplayWindows, UncheckedOperationsRefuseASlotOutsideTheTable) {
    device_does_viewing_set(1);
    graphics_enabled_set(1);
    double window[4] = {}, ratio = 0;
    for (std::int32_t bad : {51, -1}) {
        EXPECT_NE(testsupport::raised([&] { display_window_fill(bad); }), 0) << bad;
        EXPECT_NE(testsupport::raised([&] { display_window_ratio_update(bad); }), 0) << bad;
        EXPECT_NE(
            testsupport::raised([&] { display_window_get_window_ratio(bad, window, &ratio); }), 0)
            << bad;
    }
    // Slot 50 is accepted where 51 is refused, which pins the upper bound of the table.
    EXPECT_EQ(testsupport::raised([&] { display_window_get_window_ratio(50, window, &ratio); }), 0);
}

// With -t = (-1, -2, -3), the columns of r give x = 1 * -2 = -2, y = -1 * -1 = 1 and z = -3. The
// asymmetric rotation matters: using R instead of its transpose would give another point.
TEST(DisplayWindows, FillTakesTheSlotAndItsEyePoint) {
    const std::int32_t slot = 6;
    const double r[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, t[3] = {1, 2, 3}, row4[3] = {0, 0.6, 0.8};
    const std::int32_t full = 1;
    view_set_rotation(&slot, r);
    view_set_translation(&slot, t);
    view_set_row4(&slot, row4);
    set_window(slot, {-1, 1, -2, 2}, 4);
    display_window_fill(slot);
    display_window got;
    display_window_copy(slot, &got);
    EXPECT_EQ(got.slot, slot);
    EXPECT_EQ(got.perspective, 0);
    EXPECT_EQ(got.row4_length, 0.0) << "row four is taken only for a perspective view";
    // Parallel: the eye point is R^T (-t).
    EXPECT_EQ(Doubles(got.eye, got.eye + 3), (Doubles{-2, 1, -3}));

    // The same slot is filled again with only the flag changed, so the new length comes from the
    // flag: the root of 0.36 + 0.64 is 1.
    view_set_full_matrix_flag(&slot, &full);
    display_window_fill(slot);
    display_window_copy(slot, &got);
    EXPECT_EQ(got.perspective, 1);
    EXPECT_DOUBLE_EQ(got.row4_length, 1.0);
}

// The centre is (3, 3) with half sizes 2 and 1. The ratio 8 / 4 = 2 doubles them to 4 and 2,
// giving -1 to 7 and 1 to 5.
TEST(DisplayWindows, RezoomScalesTheWindowAboutItsCentreFromTheOldValues) {
    const std::int32_t slot = 2;
    set_window(slot, {1, 5, 2, 4}, 8);
    display_window_fill(slot);
    device_does_viewing_set(1);
    graphics_enabled_set(1);
    display_window_set_scale(slot, 4);  // the slot's 8 over 4
    double ratio = 0;
    display_window_get_ratio(slot, &ratio);
    ASSERT_EQ(ratio, 2.0);
    // Window and scale change here, after set_scale has merely stored a ratio that is still
    // readable on its own.
    display_window_rezoom(slot);
    double window[4], scale = 0;
    display_window_get_window(slot, window);
    display_window_get_scale(slot, &scale);
    EXPECT_EQ(Doubles(window, window + 4), (Doubles{-1, 7, 1, 5}));
    EXPECT_EQ(scale, 4.0);
}

TEST(DisplayWindows, RezoomWithoutARatioOnlyResetsIt) {
    const std::int32_t slot = 2;
    set_window(slot, {1, 5, 2, 4}, 8);
    display_window_fill(slot);
    display_window r;
    display_window_copy(slot, &r);
    // No new scale was set since the fill, so the window and the scale of 8 must come through
    // unchanged.
    display_window_rezoom(slot);
    display_window after;
    display_window_copy(slot, &after);
    EXPECT_EQ(Doubles(after.window, after.window + 4), (Doubles{1, 5, 2, 4}));
    EXPECT_EQ(after.scale, 8.0);
    EXPECT_EQ(after.ratio, 1.0);
}

// A negative scale is not stored: the floor of 1.0e-8 takes its place, with one warning.
TEST(DisplayWindows, TooSmallAScaleIsReplaced) {
    const std::int32_t before = warnings_now();
    display_window_set_scale(3, -2.0);
    double scale = 0;
    display_window_get_scale(3, &scale);
    EXPECT_EQ(scale, 1.0e-8);
    EXPECT_EQ(warnings_now() - before, 1);
}

TEST(DisplayWindows, WindowToViewportCentresTheWindow) {
    // The pipeline's least viewport is (-3, 3, -2, 2); the window (-3, 3, -2, 2) on it has scale 1;
    // a window of half the size has scale 2 and stays centred.
    struct Case {
        // Block order is x scale, x offset, y scale, y offset. The second window is 3 wide on a
        // viewport 6 wide, so its scale is 2. The third has its centre at (3, 2), which offsets of
        // -3 and -2 bring to the origin.
        Doubles window, block_a;
    } cases[] = {
        {{-3, 3, -2, 2}, {1, 0, 1, 0}},
        {{-1.5, 1.5, -1, 1}, {2, 0, 2, 0}},
        {{0, 6, 0, 4}, {1, -3, 1, -2}},
    };
    const std::int32_t slot = 7;
    for (const Case& c : cases) {
        set_window(slot, c.window, 1);
        EXPECT_EQ(view_window_to_viewport(&slot), 0);
        double a[6], b[6];
        view_get_block_a(&slot, a);
        view_get_block_b(&slot, b);
        EXPECT_EQ(Doubles(a, a + 4), c.block_a) << c.window[0];
        // Without a common block the unscaled map is the same.
        EXPECT_EQ(Doubles(b, b + 4), c.block_a) << c.window[0];
        // The fifth value of block b repeats the x scale.
        EXPECT_EQ(b[4], b[0]);
    }
}

TEST(DisplayWindows, EmptyWindowIsRefusedWithAWarning) {
    const std::int32_t slot = 8;
    // Low and high x are both 2, so the width is zero and no scale can be formed from it.
    set_window(slot, {2, 2, 0, 1}, 1);
    // The nines are a marker: finding 9 afterwards shows that the refused mapping wrote nothing to
    // the block.
    const double untouched[6] = {9, 9, 9, 9, 9, 9};
    view_set_block_a(&slot, untouched);
    const std::int32_t before = warnings_now();
    view_window_to_viewport(&slot);
    const double new_scale = 2;
    view_rescale_about_centre(&slot, &new_scale);
    // One warning comes from the mapping and one from the rescale.
    EXPECT_EQ(warnings_now() - before, 2);
    double a[6];
    view_get_block_a(&slot, a);
    EXPECT_EQ(a[0], 9.0);
}

// The centre is (2, 1) and both half sizes are 2. Going from scale 2 to 4 halves them to 1, which
// gives 1 to 3 and 0 to 2. The nonzero translation must not shift the result.
TEST(DisplayWindows, RescaleAboutTheCentreKeepsTheCentre) {
    const std::int32_t slot = 9;
    const double t[3] = {1, 1, 0};
    view_set_translation(&slot, t);
    set_window(slot, {0, 4, -1, 3}, 2);
    const double new_scale = 4;
    view_rescale_about_centre(&slot, &new_scale);
    double window[4], scale = 0;
    view_get_window(&slot, window);
    view_get_scale(&slot, &scale);
    EXPECT_EQ(scale, 4.0);
    EXPECT_EQ(Doubles(window, window + 4), (Doubles{1, 3, 0, 2}));
}

TEST(DisplayWindows, DepthLimitsAreSettledOnlyWhereMissing) {
    view_slot_count_set(3);
    const std::int32_t slot = 2, set = 1;
    // A word of 0 counts as missing and is settled to 2, while a word of 1 is kept as it is.
    struct Case {
        std::int32_t word_a, word_b, mode;
        std::int32_t want_a, want_b;
    } cases[] = {
        {1, 1, 2, 1, 1},  // both set: only the mode changes
        {0, 1, 2, 2, 1},  // a settled from the contents
        {0, 0, 2, 2, 2},
        {0, 0, 3, 0, 0},  // not mode 2: nothing
    };
    for (const Case& c : cases) {
        // Both words and the mode are written again for each case, because settling changes them
        // in the slot.
        view_set_word_a(&slot, &c.word_a);
        view_set_word_b(&slot, &c.word_b);
        view_set_mode(&slot, &c.mode);
        view_depth_limits_settle(&slot);
        // Starting from -1, a value no case expects, shows up a getter that writes nothing.
        std::int32_t a = -1, b = -1, mode = -1;
        view_get_word_a(&slot, &a);
        view_get_word_b(&slot, &b);
        view_get_mode(&slot, &mode);
        EXPECT_EQ(a, c.want_a);
        EXPECT_EQ(b, c.want_b);
        // Settling turns mode 2 into mode 1; another mode stays as it was.
        EXPECT_EQ(mode, c.mode == 2 ? set : c.mode);
    }
}

}  // namespace
