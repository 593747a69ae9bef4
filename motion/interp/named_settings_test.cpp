// The named settings of the motion interpreter against the real settings store: every generated
// getter reads its own setting with the table's kind and context, a length follows the unit
// system of the model opened from an archive, and the companions write exactly their slot.
#include <gtest/gtest.h>

#include <cstring>
#include "app/drawing_session.h"
#include <string>

#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "archive/unit_system.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_if.h"
#include "motion/interp/interp.h"
#include "services/objstore/objstore.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

const named_setting* setting_named(const std::string& name) {
    for (const named_setting& setting : motion_named_settings)
        if (name == setting.name) return &setting;
    return nullptr;
}

double getter_value(const named_setting& setting) {
    return setting.integer_getter != nullptr ? setting.integer_getter() : setting.real_getter();
}

// A value for row `at` that no other row is given, in the store's form of the setting's kind.
struct StoredValue {
    std::int32_t integer;
    std::uint8_t flag;
    double real;
    double expected;
    const void* address(std::int32_t kind) const {
        if (kind == SETTING_INT) return &integer;
        if (kind == SETTING_BYTE) return &flag;
        return &real;
    }
};
StoredValue stored_value(std::int32_t at, std::int32_t kind) {
    StoredValue value{1000 + at, static_cast<std::uint8_t>(at + 1), at + 0.25, 0.0};
    value.expected = kind == SETTING_INT    ? value.integer
                     : kind == SETTING_BYTE ? value.flag
                                            : value.real;
    return value;
}

// The table's families: the store's kind and the unit-system context of each, counted, and a few
// rows that the session state and the tool records read, with their defaults.
TEST(NamedSettings, TheTableGivesEachFamilyItsKindAndContext) {
    entitydb_test::model_current("settings");
    struct Family {
        std::int32_t kind;
        bool per_unit_system;
        bool integer;
        std::int32_t count;
    };
    const Family families[] = {{SETTING_INT, false, true, 23},
                               {SETTING_BYTE, false, true, 7},
                               {SETTING_DOUBLE, false, false, 26},
                               {SETTING_DOUBLE, true, false, 95},
                               {SETTING_REAL, false, false, 1}};
    for (const Family& family : families) {
        std::int32_t count = 0;
        for (const named_setting& setting : motion_named_settings) {
            if (setting.kind != family.kind || setting.per_unit_system != family.per_unit_system)
                continue;
            ++count;
            EXPECT_EQ(setting.integer_getter != nullptr, family.integer) << setting.name;
            EXPECT_EQ(setting.real_getter != nullptr, !family.integer) << setting.name;
        }
        EXPECT_EQ(count, family.count) << "kind " << family.kind;
    }

    struct Case {
        const char* name;
        std::int32_t kind;
        bool per_unit_system;
        double default_value;
    };
    const Case cases[] = {
        {"motion.setting_session_choice", SETTING_INT, false, 1},
        {"motion.setting_session_int", SETTING_INT, false, 1},
        {"motion.setting_session_flag_b", SETTING_BYTE, false, 0},
        {"motion.setting_tool_factor", SETTING_DOUBLE, false, 1.0},
        {"motion.setting_session_scale_a", SETTING_DOUBLE, true, 1.0},
        {"motion.setting_tool_size_3", SETTING_DOUBLE, true, 50.0},
        {"motion.setting_kind7_real", SETTING_REAL, false, 0.0},
    };
    for (const Case& c : cases) {
        const named_setting* setting = setting_named(c.name);
        ASSERT_NE(setting, nullptr) << c.name;
        EXPECT_EQ(setting->kind, c.kind) << c.name;
        EXPECT_EQ(setting->per_unit_system, c.per_unit_system) << c.name;
        EXPECT_EQ(setting->default_value, c.default_value) << c.name;
        EXPECT_EQ(getter_value(*setting), c.default_value) << c.name;
    }
}

// Every getter answers its registered default, then the value stored under its own name: a getter
// wired to another row, or reading with another kind, answers another row's value.
TEST(NamedSettings, EveryGetterReadsItsOwnSettingBackFromTheStore) {
    entitydb_test::model_current("settings");
    for (std::int32_t at = 0; at < MOTION_NAMED_SETTING_COUNT; ++at) {
        const named_setting& setting = motion_named_settings[at];
        EXPECT_EQ(getter_value(setting), setting.default_value) << setting.name;
        const StoredValue value = stored_value(at, setting.kind);
        ASSERT_EQ(setting_set(setting.name, 0, value.address(setting.kind)), 1) << setting.name;
    }
    for (std::int32_t at = 0; at < MOTION_NAMED_SETTING_COUNT; ++at) {
        const named_setting& setting = motion_named_settings[at];
        EXPECT_EQ(getter_value(setting), stored_value(at, setting.kind).expected) << setting.name;
    }
}

// A flag is kept in a byte and answered as a whole word, without sign; with nothing registered
// (the library not started) every getter answers 0, not what its slot held before the lookup.
TEST(NamedSettings, FlagsAreWholeWordsAndUnknownSettingsAreZero) {
    EXPECT_EQ(setting_session_flag_a(), 0);
    EXPECT_EQ(setting_int_23(), 0);
    EXPECT_EQ(setting_length_95(), 0.0);
    EXPECT_EQ(setting_kind7_real(), 0.0);

    entitydb_test::model_current("settings");
    const std::uint8_t high = 200;
    ASSERT_EQ(setting_set("motion.setting_session_flag_a", 0, &high), 1);
    EXPECT_EQ(setting_session_flag_a(), 200);
}

// Companions write the getter's value into the slot and nothing around it: 8 bytes for a real,
// 4 for an integer.
TEST(NamedSettings, CompanionsWriteExactlyTheirSlot) {
    entitydb_test::model_current("settings");
    const std::int32_t item_word = -5;
    const double factor = 2.75;
    ASSERT_EQ(setting_set("motion.setting_item_word", 0, &item_word), 1);
    ASSERT_EQ(setting_set("motion.setting_tool_factor", 0, &factor), 1);

    constexpr unsigned char GUARD = 0xA5;
    alignas(8) unsigned char bytes[24];
    const auto guards_intact = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = 0; at < sizeof bytes; ++at)
            if ((at < from || at >= to) && bytes[at] != GUARD) return false;
        return true;
    };

    std::memset(bytes, GUARD, sizeof bytes);
    setting_tool_factor_by_address(reinterpret_cast<double*>(bytes + 8));
    double real = 0.0;
    std::memcpy(&real, bytes + 8, 8);
    EXPECT_EQ(real, factor);
    EXPECT_TRUE(guards_intact(8, 16));

    std::memset(bytes, GUARD, sizeof bytes);
    setting_item_word_by_address(reinterpret_cast<std::int32_t*>(bytes + 8));
    std::int32_t integer = 0;
    std::memcpy(&integer, bytes + 8, 4);
    EXPECT_EQ(integer, item_word);
    EXPECT_TRUE(guards_intact(8, 12));

    // The other companions answer their getters.
    struct RealCase {
        void (*companion)(double*);
        double (*getter)();
    };
    const RealCase reals[] = {
        {setting_kind7_real_by_address, setting_kind7_real},
        {setting_session_scale_a_by_address, setting_session_scale_a},
        {setting_session_scale_b_by_address, setting_session_scale_b},
        {setting_length_04_by_address, setting_length_04},
        {setting_length_05_by_address, setting_length_05},
        {setting_length_06_by_address, setting_length_06},
        {setting_tool_size_1_by_address, setting_tool_size_1},
        {setting_tool_size_2_by_address, setting_tool_size_2},
        {setting_tool_size_3_by_address, setting_tool_size_3},
    };
    for (const RealCase& c : reals) {
        double slot = -1.0;
        c.companion(&slot);
        EXPECT_EQ(slot, c.getter());
    }
    std::int32_t slot = -1;
    setting_int_01_by_address(&slot);
    EXPECT_EQ(slot, setting_int_01());
    setting_session_int_by_address(&slot);
    EXPECT_EQ(slot, setting_session_int());
}

// A length getter reads under the unit system of the model current at the call. A model opened
// from its archive gives the session the unit word of its settings: millimetres here, since the
// save path keeps no unit kind of its own yet; the session's unit word of a model in inches then
// turns the same getter to the inch value, and back.
TEST(NamedSettings, ALengthFollowsTheUnitSystemOfTheOpenedModel) {
    archive_testing::session_test_start();
    const double inches = 0.5, millimetres = 12.7;
    ASSERT_EQ(setting_set("motion.setting_tool_size_1", UNIT_SYSTEM_INCHES, &inches), 1);
    ASSERT_EQ(setting_set("motion.setting_tool_size_1", UNIT_SYSTEM_MILLIMETRES, &millimetres), 1);
    drawing_session()->unit_word = 1;
    EXPECT_EQ(setting_tool_size_1(), inches);

    testsupport::TempDir dir("motion.");
    const entitydb_test::Model model = entitydb_test::model(dir.file("drawing.mdl").c_str());
    set_current_container_raw(model.id);
    entitydb_test::make(model, 5);
    // A model with a drawing: its unit word is read when it is opened.
    persistent_object* file = model_file_record_of(model.id);
    if (file == nullptr) file = model_file_record_create(model.id);
    std::int16_t header[MODEL_FILE_HEADER_UNITS] = {};
    (void)model_file_header_write(file, header);
    header[ARCHIVE_AT_MODEL_KIND / 2] = 2;
    model_file_header_set(file, header, MODEL_FILE_HEADER_UNITS);
    archive_result_list list = {};
    std::uint32_t restored = 0;
    ASSERT_EQ(testsupport::raised([&] {
                  restored =
                      archive_testing::saved_copy_restored(model.id, dir, RESTORE_FULL, &list);
              }),
              0);
    ASSERT_NE(restored, 0u) << (list.count > 0 ? list.codes[0] : 0);
    archive_result_clear(&list);
    EXPECT_EQ(drawing_session()->unit_word, 0);
    EXPECT_EQ(setting_tool_size_1(), millimetres);

    drawing_session()->unit_word = 1;
    EXPECT_EQ(setting_tool_size_1(), inches);
    drawing_session()->unit_word = 0;
    EXPECT_EQ(setting_tool_size_1(), millimetres);
    archive_testing::session_models_unload();
}

}  // namespace
