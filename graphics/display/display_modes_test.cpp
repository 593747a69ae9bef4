// The display's mode words, host callbacks, display check, view title and code tables.
#include "graphics/display/display_modes.h"

#include <gtest/gtest.h>

#include <string>

#include "app/drawing_session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/view_title.h"

namespace {

// The setter answers the mode it was asked for, not the one it stored: asking for 2 returns 2
// while 4 is stored.
TEST(DisplayModes, TheGraphicsDisplayModeStoresItsThreeValuesAndReadsTheDeviceWithoutOne) {
    const struct {
        std::int32_t asked, stored;
    } sets[] = {{2, 4}, {1, 2}, {3, 2}, {7, 2}, {0, 0}, {-1, 0}};
    for (const auto& c : sets) {
        EXPECT_EQ(graphics_display_mode_set(c.asked), c.asked);
        EXPECT_EQ(graphics_display_mode_stored(), c.stored) << c.asked;
    }
    // A stored mode wins over the device: the row with 2 stored still reads 2 with the device open
    // and the second flag set. With 0 stored, the second flag counts only while a device is open,
    // so 0, 0, 1 reads 0 and 0, 1, 1 reads 5.
    const struct {
        std::int32_t stored, device_open, second_device, read;
    } gets[] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 3}, {0, 1, 1, 5}, {2, 1, 1, 2}, {4, 0, 0, 4}};
    for (const auto& c : gets) {
        // Stored raw, because the setter would turn the 2 of a row into 4.
        graphics_display_mode_store(c.stored);
        device_is_open_set(c.device_open);
        graphics_second_device_set(c.second_device);
        EXPECT_EQ(graphics_display_mode_get(), c.read)
            << c.stored << " " << c.device_open << " " << c.second_device;
    }
    device_is_open_set(0);
}

TEST(DisplayModes, ADisplayIsAllowedWithTheSwitchOnADeviceOptionAndARecentModel) {
    const struct {
        // The switch must be exactly 1, so 2 is refused like 0. The version matters for mode 1
        // only: 26 is refused and 27 allowed, while mode 2 passes with 26.
        std::int32_t display_switch, option_b, mode, version, reason;
    } cases[] = {
        {0, 1, 2, 30, 1}, {2, 1, 2, 30, 1}, {1, 0, 2, 30, 2},
        {1, 1, 1, 26, 3}, {1, 1, 1, 27, 0}, {1, 1, 2, 26, 0},
    };
    for (const auto& c : cases) {
        display_switch_set(c.display_switch);
        device_capability_words_set({0, 0, c.option_b, 0});
        drawing_session()->restored_version = c.version;
        display_allowed_record record{0, 0};
        EXPECT_EQ(display_allowed_check(&record, c.mode), c.reason)
            << c.display_switch << " " << c.option_b << " " << c.mode << " " << c.version;
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.status, c.reason == 0 ? DISPLAY_ALLOWED_STATUS : 0);
        // The allowed row of mode 1 answers true only because this context is not the current one;
        // mode 2 does not depend on the context.
        const std::int32_t context = 1, asked = c.mode;
        EXPECT_EQ(display_allowed_ref(&asked, &context), c.reason == 0);
    }
}

std::int32_t answer_seven(std::int32_t value) {
    return 7 * value;
}

TEST(DisplayModes, CallbacksAnswerAsInstalledAndWithTheirDefaultsWithout) {
    // The defaults have to be checked before anything is installed below.
    EXPECT_EQ(display_confirm(), 1);
    EXPECT_EQ(display_user_callback_b(), 1);
    EXPECT_EQ(display_user_callback_c(5), 0);
    EXPECT_EQ(display_update_callback_call(1, 3), 0) << "an empty slot";
    display_user_callbacks_set(
        {[] { return 0; }, [](const void*) { return 4; }, [](std::int32_t v) { return v + 1; }});
    EXPECT_EQ(display_confirm(), 0);
    EXPECT_EQ(display_confirm_b(), 0);
    EXPECT_EQ(display_user_callback_b2(nullptr), 4);
    EXPECT_EQ(display_user_callback_c(5), 6);
    // Filling slot 2 leaves slot 1 empty, which the call of kind 1 below confirms by answering 0.
    display_update_callback_set(2, answer_seven);
    display_update_callback_set(DISPLAY_UPDATE_KINDS + 1, answer_seven);  // no such kind
    EXPECT_EQ(display_update_callback_call(2, 3), 21);
    EXPECT_EQ(display_update_callback_call(1, 3), 0);
    EXPECT_EQ(display_update_callback_call(DISPLAY_UPDATE_KINDS + 1, 3), 0);
    EXPECT_EQ(display_update_callback_call(0, 3), 0);

    // Static, so that the lambda can count without a capture; a capturing lambda does not convert
    // to a plain function pointer.
    static std::int32_t active_calls = 0;
    display_active_callback_set([] { ++active_calls; });
    display_active_callback_call();
    EXPECT_EQ(active_calls, 0) << "no active view object";
}

TEST(DisplayModes, TheViewTitleIsUpperCasedWithPositiveScalesAndALockedViewKeepsIt) {
    view_title_record title{};
    const std::string text = "Plan a-z 9";
    // The copy adds no terminator; the length set next marks where the text ends.
    text.copy(title.text, text.size());
    title.length = static_cast<std::int32_t>(text.size());
    title.scales[0] = 0.0;
    title.scales[1] = 2.5;
    view_title_set(&title);
    const view_side_title& shown = view_side_title_get();
    EXPECT_EQ(std::string(shown.text, shown.length), "PLAN A-Z 9");
    EXPECT_EQ(shown.scales[0], 1.0);
    EXPECT_EQ(shown.scales[1], 2.5);
    title.scales[1] = -3.0;
    view_title_set(&title);
    EXPECT_EQ(view_side_title_get().scales[1], 1.0);

    const entity_tag first = 17, second = 18;
    view_title_refresh(&first);
    EXPECT_EQ(view_side_title_get().refreshed_for, first);
    view_lock_set(1);
    view_title_refresh(&second);  // reported; the run goes on
    EXPECT_EQ(view_side_title_get().refreshed_for, first);
    // The lock outlives the test body, so it is released for whatever runs next.
    view_lock_set(0);
}

TEST(DisplayModes, ACodeTableFindsTheFirstEntryOfTheCodeAndText) {
    // "07side" stands at 3 and 5, and the search must stop at 3. "7side" has no two-digit code,
    // "3" and the empty entry are shorter than a code, and "12" carries an empty text, so code 12
    // with "" finds entry 7.
    const char* const table[] = {"3", "07plan", "07side", "7side", "07side", "", "12"};
    const std::int32_t count = 7;
    const struct {
        std::int32_t code;
        const char* text;
        std::int32_t index;
    } cases[] = {
        {7, "side", 3}, {7, "plan", 2}, {7, "front", 0}, {12, "", 7},
        {3, "", 0},     {0, "", 0},     {-1, "", 0},     {100, "", 0},
    };
    for (const auto& c : cases) {
        const char* entry = nullptr;
        EXPECT_EQ(code_table_find(table, count, c.code, c.text, &entry), c.index)
            << c.code << " " << c.text;
        // Indexes count from 1, hence the minus one. Pointers are compared here, not characters:
        // the entry handed out is the table's own.
        EXPECT_EQ(entry, c.index == 0 ? nullptr : table[c.index - 1]);
    }
}

}  // namespace
