// The display start-up of a model in the entity database: what it shows by the shared services'
// setting, the owner's name, the settings' int value and the host's confirmation, and the
// containers it holds and makes current for a while.
#include "graphics/display/display_session.h"

#include <gtest/gtest.h>

#include <cstring>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "app/drawing_session.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/later_services.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "runtime/hooks.h"
#include "services/shared/model_services.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "testsupport/raised.h"

namespace {

// Drives display_session_start, display_defaults_set and display_words_forward on a model of the
// test database and reads the outcome back from the settings, the session state and the
// containers. The fixture installs a host callback that answers with confirm_answer, so a test
// steers the start-up by writing that variable, the setting answer, the owner and the settings'
// values before the call. These inputs are shared state outside the fixture, which is why they are
// set again for each table row and partly cleared after each test.
std::int32_t confirm_answer = 1;

class DisplaySession : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("display session");
        // The settings entity is looked for in the second container, so the model has to be that
        // one as well as the current one.
        set_current_second_raw(model.id);
        display_switch_set(1);
        device_capability_words_set({0, 0, 1, 0});
        drawing_session()->restored_version = 27;
        // The callback reads confirm_answer when it is called, so a new value counts for the next
        // start-up without installing the callback again.
        display_user_callbacks_set({[] { return confirm_answer; }, nullptr, nullptr});
        // One row is asked for because list_b_usable refuses a list that counts less than one; the
        // table test uses this entity as list B.
        list_c = named_entity(DISPLAY_LIST_C_NAME, 1);
    }
    // Callbacks, setting answer, owner and capability words live outside the fixture and would
    // reach the next test if they stayed set.
    void TearDown() override {
        display_user_callbacks_set({nullptr, nullptr, nullptr});
        display_setting_answer_set(0, 0);
        display_owner_set(0);
        device_capability_words_set({0, 0, 0, 0});
    }
    entity_tag named_entity(const char* name, std::int32_t rows) const {
        return display_test::named_list_entity(model, name, rows);
    }
    entitydb_test::Model model;
    entity_tag list_c = 0;
};

TEST_F(DisplaySession, WhatTheStartUpShowsFollowsTheSettingTheOwnersNameTheValueAndTheHost) {
    const entity_tag sheet_owner = named_entity("SHEET 1", 0);
    // One row is one start-up: answer and type_word form the shared services' setting, named puts
    // the "SHEET 1" entity in as owner, value is the settings' first int and confirm is the host's
    // reply. A result of -1 is no outcome but asks for the expectation to be worked out after the
    // call.
    const struct {
        std::int32_t answer, type_word;
        bool named;
        std::int32_t value, confirm, result;
    } cases[] = {
        {0, DISPLAY_TYPE_SHEET, false, 1, 1, DISPLAY_START_NOTHING},   // nothing asked for
        {1, DISPLAY_TYPE_SHEET, false, 1, 1, DISPLAY_START_VIEW_SET},  // confirmed: view set
        {1, DISPLAY_TYPE_SHEET, false, 1, 0, DISPLAY_START_SHOWN},     // owner displayed
        {1, DISPLAY_TYPE_PLAIN, false, 1, 1, DISPLAY_START_NOTHING},   // no sheet: released
        {0, DISPLAY_TYPE_SHEET, true, 1, 1, DISPLAY_START_VIEW_SET},   // brought up, confirmed
        {1, DISPLAY_TYPE_PLAIN, true, 1, 0, DISPLAY_START_SHOWN},      // brought up, displayed
        {1, DISPLAY_TYPE_SHEET, true, 1, 1, DISPLAY_START_NOTHING},    // a sheet type: released
        {1, DISPLAY_TYPE_SHEET, false, 3, 1, DISPLAY_START_SHOWN},     // the sheet refreshed
        {1, DISPLAY_TYPE_SHEET, true, 3, 1, -1},  // the sheet's batch display: a first one?
    };
    for (const auto& c : cases) {
        display_settings_ref_b_set(&list_c);
        display_settings_int_set(&c.value);
        // An earlier row may have left list_c as the owner, so the owner is written for every row,
        // with 0 for an unnamed one.
        display_owner_set(c.named ? sheet_owner : 0);
        display_setting_answer_set(c.answer, c.type_word);
        confirm_answer = c.confirm;
        // The refresh row needs something on the display list before the start-up runs.
        if (c.value == 3 && !c.named) display_list_add_entity(&list_c);
        // No row expects -1, so a start-up that leaves the result unwritten fails the comparison
        // below.
        std::int32_t result = -1;
        display_session_start(&result);
        // For the row marked -1 the secondary mode decides: 1 gives DISPLAY_START_SHOWN, any other
        // mode DISPLAY_START_NOTHING. It is read after the start-up, not before.
        const std::int32_t expected =
            c.result >= 0 ? c.result : (secondary_mode_get() == 1 ? 1 : 0);
        EXPECT_EQ(result, expected)
            << c.answer << " " << c.type_word << " " << c.named << " " << c.confirm;
        // The owner was 0 before the call, so finding list_c here shows that the start-up took it
        // from the settings' second reference.
        if (c.result == DISPLAY_START_VIEW_SET && !c.named) {
            EXPECT_EQ(display_owner(), list_c);
            std::int32_t current = 0;
            view_get_current(&current);
            EXPECT_EQ(current, DISPLAY_STORED_VIEW);
        }
        // The 3 written before the call must have been replaced by 2, the mark of a refreshed
        // sheet.
        if (c.value == 3 && !c.named) {
            entity_tag list = 0;
            display_settings_list_find(&list);
            std::int32_t value = 0;
            display_settings_int_get(&value);
            EXPECT_EQ(value, DISPLAY_VALUE_REFRESHED) << "refreshed";
        }
        // Both rows with value 3 end inside a batch display: the settings stay saved and the
        // display bit stays set, so the checks for a finished start-up are skipped.
        if (c.value == 3) {
            EXPECT_EQ(display_session_state_get().settings_mode, DISPLAY_SETTINGS_MODE_SAVED);
            EXPECT_EQ(display_session_state_get().display_bit, 1);
            continue;
        }
        // With neither an answer nor a named owner nothing is asked for, and the settings mode is
        // left unchecked.
        if (c.answer != 0 || c.named) {
            EXPECT_EQ(display_session_state_get().settings_mode, DISPLAY_SETTINGS_MODE_APPLIED);
        }
        EXPECT_EQ(display_session_state_get().display_bit, 0);
        EXPECT_EQ(current_container(), model.id);
        EXPECT_EQ(container_is_acquired(model.id), 0);
    }
    // TearDown does not touch this variable, so the default answer is put back here for later
    // tests.
    confirm_answer = 1;
}

TEST_F(DisplaySession, TheContainersHeldOnEntryAreHeldOnExitAndThePreviousOneIsCurrentAgain) {
    const entitydb_test::Model other = entitydb_test::model("other model");
    // The current container now differs from the second one, which SetUp made the model, so a
    // start-up that fails to switch back is noticed.
    set_current_container_raw(other.id);
    // An answer of 0 means the container was taken by this call, which makes the release at the
    // end of the test its counterpart.
    ASSERT_EQ(container_acquire(other.id), 0);
    display_setting_answer_set(1, DISPLAY_TYPE_SHEET);
    const std::int32_t value = 1;
    display_settings_int_set(&value);
    std::int32_t result = -1;
    // A raised error becomes a test failure with its place and text, and the container checks
    // below still run.
    if (testsupport::raised([&] { display_session_start(&result); }) != 0) {
        char file[256], text[4096];
        std::int32_t line = 0;
        last_error_get(file, &line, text);
        ADD_FAILURE() << file << ":" << line << " " << text;
    }
    EXPECT_EQ(current_container(), other.id);
    EXPECT_NE(container_is_acquired(other.id), 0) << "held on entry, held on exit";
    EXPECT_EQ(container_is_acquired(model.id), 0) << "taken here, released";
    container_release(other.id);
}

TEST_F(DisplaySession, ANewEntityTakesTheSettingsDefaultsAndForwardedWordsBecomeItsIntRows) {
    display_settings_values settings{};
    // Reading first fills the lists and the ints b and c, so the write below puts them back
    // unchanged.
    display_settings_read(&settings);
    // The nine values run from 0.5 to 4.5, all different, so a swapped position shows; they are
    // exact in binary, so plain equality is enough.
    for (int k = 0; k < DISPLAY_SETTINGS_FRAME_DOUBLES; ++k) settings.frame[k] = 0.5 * (k + 1);
    settings.flag = 3;
    settings.a = 7;
    display_settings_write(settings);

    const entity_tag fresh = entitydb_test::make(model, 5);
    display_defaults_set(&fresh);
    const std::int32_t one = 1;
    double frame[DISPLAY_SETTINGS_FRAME_DOUBLES] = {};
    attr_get_doubles(&fresh, &access_keys::FRAME, &one, &one, &DISPLAY_SETTINGS_FRAME_DOUBLES,
                     frame);
    for (int k = 0; k < DISPLAY_SETTINGS_FRAME_DOUBLES; ++k) EXPECT_EQ(frame[k], 0.5 * (k + 1));
    ASSERT_EQ(attr_value_count(&fresh, &access_keys::INTS), DISPLAY_SETTINGS_INTS);
    const std::int32_t expected[DISPLAY_SETTINGS_INTS] = {3, 7, settings.b, settings.c};
    // Rows count from 1 and the array from 0: row 2 is compared with expected[1], the 7 written as
    // a.
    for (std::int32_t row = 1; row <= DISPLAY_SETTINGS_INTS; ++row) {
        std::int32_t value = -1;
        attr_get_ints(&fresh, &access_keys::INTS, &row, &one, &one, &value);
        EXPECT_EQ(value, expected[row - 1]) << row;
    }
    // An entity with a frame of its own keeps it.
    const double own[DISPLAY_SETTINGS_FRAME_DOUBLES] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    const entity_tag kept = entitydb_test::make(model, 5);
    std::int32_t first_row = 0;
    // The entity gets its frame of nines before the defaults are applied; the row count of 1
    // checked below shows that no second frame was added.
    attr_append_doubles(&kept, &access_keys::FRAME, &one, own, &first_row);
    display_defaults_set(&kept);
    attr_get_doubles(&kept, &access_keys::FRAME, &one, &one, &DISPLAY_SETTINGS_FRAME_DOUBLES,
                     frame);
    EXPECT_EQ(frame[0], 9.0);
    EXPECT_EQ(attr_value_count(&kept, &access_keys::FRAME), 1);

    // Forwarded words: the row of five older display values, written and then overwritten.
    const std::int32_t words[DISPLAY_FORWARD_WORDS] = {11, 12, 13, 14};
    display_words_forward(fresh, 10, words);
    const std::int32_t later[DISPLAY_FORWARD_WORDS] = {21, 22, 23, 24};
    // The second call must overwrite the row: the count stays 1 and the row reads 20 to 24, the
    // value first and the four words after it.
    display_words_forward(fresh, 20, later);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_VALUES_OLD);
    EXPECT_EQ(attr_value_count(&fresh, &key), 1);
    std::int32_t stored[OLDER_DISPLAY_VALUE_COUNT] = {};
    older_display_values_read(fresh, stored);
    const std::int32_t expected_row[OLDER_DISPLAY_VALUE_COUNT] = {20, 21, 22, 23, 24};
    for (int k = 0; k < OLDER_DISPLAY_VALUE_COUNT; ++k) EXPECT_EQ(stored[k], expected_row[k]) << k;
}

}  // namespace
