// Display values of entities: value 7 kept with its offset, the index checks, rows made, reset
// and copied, the defaults with their saved copy and named settings, and each upgrade step turning
// a small fixture of older display data into the current row.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "services/objstore/objstore.h"
#include "testsupport/raised.h"

namespace {

using Row = std::vector<std::int32_t>;
using testsupport::raised;

// The fixture gives each test its own current model and one view entity that starts without a
// display row. Its two static helpers read and write the stored attribute directly, so a test can
// compare what is kept in the entity with what the getters answer.
class DisplayValues : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("display values");
        entity = make_view();
    }
    entity_tag make_view() { return entitydb_test::make(model, CLASS_VIEW.value); }
    // Answers the row as it is stored, so value 7 still carries its ten. An empty Row means that
    // the attribute is absent, which lets a test expect "no row" by comparing with Row{}. The
    // width comes from the key, so the same helper also reads the slot of the older form.
    static Row stored(entity_tag tag, std::int32_t slot = KEY_SLOT_DISPLAY_VALUES) {
        const attribute_key key = attribute_key_of_slot(slot);
        if (attr_value_count(&tag, &key) == 0) return {};
        Row row(static_cast<std::size_t>(attribute_key_width(key)));
        const std::int32_t first = 1, one = 1;
        attr_get_int_rows(&tag, &key, &first, &one, row.data());
        return row;
    }
    // Bypasses the setters and their offset: a caller that wants value 7 to read as 1 must pass 11
    // at that position.
    static void store(entity_tag tag, const Row& row, std::int32_t slot = KEY_SLOT_DISPLAY_VALUES) {
        entitydb_test::append_ints(tag, attribute_key_of_slot(slot), row);
    }
    entitydb_test::Model model;
    entity_tag entity = 0;
};

TEST_F(DisplayValues, ValueSevenIsKeptPlusTenAndReadWithoutIt) {
    // No default is set in this test before the row is made, so the zeros expected below are the
    // defaults as the test finds them.
    entity_display_attrs_create(entity);
    entity_display_attr_set(entity, 7, 3);
    entity_display_attr_set(entity, 2, -4);
    // Only position 7 is shifted: 3 is kept as 13, while the -4 at position 2 is stored unchanged.
    EXPECT_EQ(stored(entity), (Row{0, 0, -4, 0, 0, 0, 0, 13, 0}));
    EXPECT_EQ(entity_display_attr_get(entity, 7), 3);
    const std::int32_t seven = 7;
    EXPECT_EQ(entity_display_attr_get_ref(&entity, &seven), 3);
    // The stored 13 is not below 10, so the step takes it as already carrying the offset. Judging
    // by the read value 3 instead would wrongly replace it.
    display_attr7_upgrade(entity);
    EXPECT_EQ(entity_display_attr_get(entity, 7), 3) << "a current row is left";
    // Outside 0 to 8 every getter and setter is an internal error.
    for (const std::int32_t index : {-1, 9}) {
        SCOPED_TRACE(index);
        EXPECT_NE(raised([&] { (void)entity_display_attr_get(entity, index); }), 0);
        EXPECT_NE(raised([&] { entity_display_attr_set(entity, index, 1); }), 0);
        EXPECT_NE(raised([&] { (void)display_attr_default_get(index); }), 0);
        EXPECT_NE(raised([&] { display_attr_default_set(index, 1); }), 0);
    }
}

TEST_F(DisplayValues, RowsAreMadeFromTheDefaultsResetAndCopied) {
    // Each default equals its own index, so a value that lands in the wrong position shows up in
    // the comparisons below.
    for (std::int32_t k = 0; k < DISPLAY_VALUE_COUNT; ++k) display_attr_default_set(k, k);
    // Without a row the defaults are read; setting a value makes the row first.
    EXPECT_EQ(entity_display_attr_get(entity, 7), 7);
    // The new row is filled from the defaults, with 7 stored as 17, and only then does 40 replace
    // the 4 at position 4.
    entity_display_attr_set(entity, 4, 40);
    EXPECT_EQ(stored(entity), (Row{0, 1, 2, 3, 40, 5, 6, 17, 8}));
    EXPECT_NE(raised([&] { entity_display_attrs_create(entity); }), 0) << "has a row";
    // Unlike create, reset needs the existing row. The 40 goes back to the default 4, and position
    // 7 is 17 again, so the ten is added to the default and not to the stored value.
    entity_display_attrs_reset(entity);
    EXPECT_EQ(stored(entity), (Row{0, 1, 2, 3, 4, 5, 6, 17, 8}));
    const entity_tag copy = make_view();
    // The target comes first, the source second. The stored form is copied as it is, so 17 stays
    // 17. The repeated call below raises because the target has its row by then.
    entity_display_attrs_copy(copy, entity);
    EXPECT_EQ(stored(copy), stored(entity));
    EXPECT_NE(raised([&] { entity_display_attrs_copy(copy, entity); }), 0) << "has a row";
}

// Value 0 of an entity that refers to a cut annotation whose record kind is 3 reads and is stored
// as 0; under another kind, or without the reference, it is the stored value.
TEST_F(DisplayValues, ValueZeroIsHeldAtZeroUnderARecordOfKindThree) {
    struct Case {
        const char* what;
        std::int32_t record_kind;  // 0: the entity refers to no annotation
        // The value read from the stored 5 before the set, and the value stored after setting 6.
        std::int32_t read, stored_after_set;
    } const cases[] = {
        {"no annotation", 0, 5, 6},
        {"record kind 1", 1, 5, 6},
        {"record kind 3", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag tag = make_view();
        store(tag, {5, 1, 1, 1, 0, 0, -1, 11, 0});
        if (c.record_kind != 0) {
            entity_tag annotation = entitydb_test::make(model, CLASS_PARAMETRIC_CURVE.value);
            param_record_create(annotation);
            (void)set_param_field(PARAM_CUT_FORM, annotation, &c.record_kind);
            const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
            const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
            const std::int32_t one = 1;
            std::int32_t first = 0;
            attr_append_refs(&tag, &link, &users, &one, &annotation, &first);
            entity_tag linked = 0;
            entity_int_attr_get_opt(&tag, &linked);
            // Confirms that the reference is in place. The record kind 1 case expects the same
            // numbers as the case without an annotation, so a link that was not found would
            // otherwise go unnoticed there.
            EXPECT_EQ(linked, annotation);
        }
        EXPECT_EQ(entity_display_attr_get(tag, 0), c.read);
        EXPECT_EQ(entity_display_attr_get(tag, 1), 1) << "other values are not held";
        entity_display_attr_set(tag, 0, 6);
        EXPECT_EQ(stored(tag)[0], c.stored_after_set);
    }
}

// The defaults loaded from an entity are its row as stored, offset included; values 0 to 7 are
// saved and restored around the load, value 8 is not.
TEST_F(DisplayValues, DefaultsLoadFromAnEntityAndComeBackFromTheSavedCopy) {
    for (std::int32_t k = 0; k < DISPLAY_VALUE_COUNT; ++k) display_attr_default_set(k, 1);
    display_defaults_save();
    store(entity, {9, 9, 9, 9, 9, 9, 9, 13, 9});
    display_defaults_load(entity);
    // The getter of a default does not take the ten off: the loaded 13 is answered as 13, where
    // the entity's getter would give 3.
    EXPECT_EQ(display_attr_default_get(7), 13);
    const std::int32_t eight = 8;
    EXPECT_EQ(display_attr_default_get_ref(&eight), 9);
    display_defaults_restore();
    EXPECT_EQ(display_attr_default_get(7), 1);
    EXPECT_EQ(display_attr_default_get(8), 9) << "value 8 is not kept in the saved copy";
    display_defaults_load(make_view());  // no row: the defaults stay
    EXPECT_EQ(display_attr_default_get(0), 1);
}

TEST_F(DisplayValues, NamedSettingsGiveTheirDefaults) {
    const std::uint8_t five = 5, two = 2;
    setting_register("display_default_7", SETTING_BYTE, &five);
    setting_register("display_default_0", SETTING_BYTE, &two);
    // This test registers no setting for index 3, so the 8 put here must survive the reading of
    // the settings.
    display_attr_default_set(3, 8);
    display_attr_defaults_read_settings();
    EXPECT_EQ(display_attr_default_get(7), 5);
    EXPECT_EQ(display_attr_default_get(0), 2);
    EXPECT_EQ(display_attr_default_get(3), 8) << "a setting not found leaves its value";
}

// Each upgrade step on a small fixture of older display data: the row it leaves (empty: none)
// and the packed display word (a, b, level) before and after.
enum class Step { value7, value2, whole, whole_level4 };
// The second argument of the whole upgrade can end up as the level of the display word: in the
// cases below, 4 turns level 2 into 4, while with 0 level 3 becomes 1.
void run(Step step, entity_tag tag) {
    switch (step) {
        case Step::value7:
            return display_attr7_upgrade(tag);
        case Step::value2:
            return display_attr2_upgrade(tag);
        case Step::whole:
            return display_attrs_upgrade(tag, 0);
        case Step::whole_level4:
            return display_attrs_upgrade(tag, 4);
    }
}

TEST_F(DisplayValues, EachUpgradeStepTurnsOlderRowsIntoTheCurrentRow) {
    struct Case {
        const char* what;
        Step step;
        // An empty row is not stored at all. The five older values 5, 6, 7, 8, 9 go to positions
        // 0, 1, 4, 5 and 6; positions 2 and 3 become 1, position 7 becomes 10 (a value of 0) and
        // position 8 becomes 0.
        Row row, old_row;
        std::int32_t kind;  // the entity's kind word, 0 for none
        Row word, expected, word_after;
    } const cases[] = {
        // clang-format off
        {"value 7 below 10 becomes 1", Step::value7, {1, 0, 0, 1, 0, 2, -1, 3, 0}, {}, 0,
         {1, 1, 1}, {1, 0, 0, 1, 0, 2, -1, 11, 0}, {1, 1, 1}},
        {"value 2 becomes 1", Step::value2, {1, 0, 0, 1, 0, 2, -1, 10, 0}, {}, 0,
         {1, 1, 1}, {1, 0, 1, 1, 0, 2, -1, 10, 0}, {1, 1, 1}},
        {"value 1 keeps value 2", Step::value2, {1, 1, 0, 1, 0, 2, -1, 10, 0}, {}, 0,
         {1, 1, 1}, {1, 1, 0, 1, 0, 2, -1, 10, 0}, {1, 1, 1}},
        {"a current row drops the older one", Step::whole, {1, 1, 1, 1, 0, 0, -1, 11, 0},
         {4, 4, 4, 4, 4}, 0, {1, 1, 1}, {1, 1, 1, 1, 0, 0, -1, 11, 0}, {1, 1, 1}},
        {"the older five values", Step::whole, {}, {5, 6, 7, 8, 9}, 0,
         {1, 1, 1}, {5, 6, 1, 1, 7, 8, 9, 10, 0}, {1, 1, 1}},
        {"level 3 of a kind-3 entity", Step::whole, {}, {}, 3,
         {2, 2, 3}, {1, 1, 0, 1, 0, 2, -1, 11, 0}, {1, 2, 1}},
        {"level 2 with a level byte", Step::whole_level4, {}, {}, 6,
         {1, 1, 2}, {1, 1, 1, 1, 0, 0, -1, 11, 0}, {1, 1, 4}},
        {"level 1", Step::whole, {}, {}, 2,
         {1, 2, 1}, {1, 0, 1, 1, 0, 2, -1, 10, 0}, {1, 2, 1}},
        {"a kind outside 2 to 6 is left", Step::whole, {}, {}, 7,
         {2, 2, 3}, {}, {2, 2, 3}},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag tag = make_view();
        if (!c.row.empty()) store(tag, c.row);
        if (!c.old_row.empty()) store(tag, c.old_row, KEY_SLOT_DISPLAY_VALUES_OLD);
        if (c.kind != 0) entitydb_test::append_ints(tag, access_keys::INTS, {c.kind});
        // The word must be set before the step runs, because with neither row present the whole
        // upgrade chooses the new row by the word and the kind.
        display_attrs_set({tag, c.word[0], c.word[1], c.word[2]});
        run(c.step, tag);
        EXPECT_EQ(stored(tag), c.expected);
        EXPECT_EQ(stored(tag, KEY_SLOT_DISPLAY_VALUES_OLD), Row{}) << "the older form goes";
        std::int32_t a = 0, b = 0, level = 0;
        display_attrs_get({tag, &a, &b, &level});
        EXPECT_EQ((Row{a, b, level}), c.word_after);
    }
}

TEST_F(DisplayValues, TheWholeModelIsUpgradedViewByView) {
    const entity_tag second = make_view();
    store(entity, {1, 0, 0, 1, 0, 2, -1, 2, 0});
    store(second, {1, 0, 0, 1, 0, 2, -1, 12, 0});
    // The 2 is below 10 and becomes 11, while the 12 stays. The next step then sets value 2 to 1
    // in both rows, since their value 1 is 0.
    display_attr7_upgrade_all();
    display_attr2_upgrade_all();
    EXPECT_EQ(stored(entity), (Row{1, 0, 1, 1, 0, 2, -1, 11, 0}));
    EXPECT_EQ(stored(second), (Row{1, 0, 1, 1, 0, 2, -1, 12, 0}));
    const entity_tag old = make_view();
    store(old, {3, 3, 3, 3, 3}, KEY_SLOT_DISPLAY_VALUES_OLD);
    display_attrs_upgrade_all(0);
    EXPECT_EQ(stored(old), (Row{3, 3, 1, 1, 3, 3, 3, 10, 0}));
}

}  // namespace
