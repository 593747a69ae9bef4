// The display settings entity of a model in the entity database, its older form brought up to
// date, and the named lists it leads to.
#include "graphics/display/display_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "graphics/display/projection.h"
#include "services/objstore/objstore_container.h"

namespace {

// Each test gets a new model, named as the second container because the settings functions look
// there. Nothing sets up the settings themselves: the first call that needs them makes them with
// their default rows, which the tests then change through the setters and read back. Row counts
// are checked directly as well, since the stored form matters to the upgrade. Named lists are
// built with a chosen name and number of rows, the two things that decide whether a list B is
// kept.
class DisplaySettings : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("display settings");
        set_current_second_raw(model.id);
    }
    // The count function takes both arguments by address; parameters taken by value let a test
    // pass a key constant directly.
    static std::int32_t rows(entity_tag tag, attribute_key key) {
        return attr_value_count(&tag, &key);
    }
    // Names a new entity, then adds one row for each new class-5 element, at a zero placement.
    // With list_rows 0 the list has a name but no rows, which is the case list B does not accept.
    entity_tag named(const char* name, std::int32_t list_rows) const {
        entity_tag list = 0;
        entity_create_fixed_a(&list);
        const std::int32_t length = static_cast<std::int32_t>(std::string(name).size());
        entity_name_set_ref(&list, name, &length);
        const double placement[3] = {};
        for (std::int32_t k = 0; k < list_rows; ++k) {
            const entity_tag element = entitydb_test::make(model, 5);
            entity_row_add_reals(&list, &element, placement);
        }
        return list;
    }
    entitydb_test::Model model;
};

TEST_F(DisplaySettings, TheFirstReadMakesTheSettingsWithTheirRowsAndLaterReadsFindThem) {
    std::int32_t created = 0;
    const entity_tag settings = display_settings_entity_get(&created);
    // The flag is what tells making from finding: 1 here, then 0 below for the same entity.
    EXPECT_EQ(created, 1);
    EXPECT_EQ(rows(settings, access_keys::INTS), DISPLAY_SETTINGS_INTS);
    EXPECT_EQ(rows(settings, access_keys::SETTINGS_REFS), 2);
    EXPECT_EQ(rows(settings, access_keys::FRAME), 1);
    EXPECT_EQ(display_settings_entity_get(&created), settings);
    EXPECT_EQ(created, 0);

    entity_tag list = 0;
    display_settings_list_find(&list);
    ASSERT_NE(list, 0u) << "made with the settings";
    std::int32_t found = 0;
    EXPECT_EQ(entity_name_text(list, &found), DISPLAY_LIST_NAME);

    std::int32_t value = 0;
    display_settings_int_get(&value);
    EXPECT_EQ(value, 1) << "the default set's first int";
    const std::int32_t two = 2, four[4] = {5, 6, 7, 8};
    display_settings_int_set(&two);
    display_settings_int_get(&value);
    EXPECT_EQ(value, 2);
    // The single int value is row 1 of these four, so this also overwrites the 2 stored just above
    // with 5.
    display_settings_ints4_set(four);
    std::int32_t back[4];
    display_settings_ints4_get(back);
    EXPECT_EQ(std::vector<std::int32_t>(back, back + 4), std::vector<std::int32_t>(four, four + 4));

    const entity_tag a = named("A", 0), b = named("B", 1);
    display_settings_ref_a_set(&a);
    display_settings_ref_b_set(&b);
    entity_tag refs[2];
    // The order is fixed: the display list's reference first, list B's second.
    display_settings_refs_get(refs);
    EXPECT_EQ(refs[0], a);
    EXPECT_EQ(refs[1], b);
}

TEST_F(DisplaySettings, WhatIsWrittenIsReadBack) {
    display_settings_values read{};
    display_settings_read(&read);
    EXPECT_EQ(read.flag, 1) << "the default set";
    // Read as three triples: the first axis (1, 0, 0), the second axis (0, 1, 0) and the position
    // (0, 0, 0).
    EXPECT_EQ(std::vector<double>(read.frame, read.frame + 9),
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 0}));
    entity_tag list = 0;
    display_settings_list_find(&list);
    EXPECT_EQ(read.list, list) << "no first reference: the display list";
    EXPECT_NE(read.list_b, 0u) << "made when missing";
    // Unlike list B, list C is not made by reading; it stays 0 until an entity of its name exists.
    EXPECT_EQ(read.list_c, 0u);

    // LB needs its one row, because a list B without rows is replaced when it is read and the
    // comparison would fail. List C is 0 here and not compared below, as writing does not store
    // it. The frame has the axes (0, 1, 0) and (-1, 0, 0) and the position (4, 5, 6), and every
    // int differs, so swapped rows would show.
    const display_settings_values written{
        named("L", 0), named("LB", 1), 0, {0, 1, 0, -1, 0, 0, 4, 5, 6}, 2, 3, 4, 5};
    display_settings_write(written);
    display_settings_read(&read);
    EXPECT_EQ(read.list, written.list);
    EXPECT_EQ(read.list_b, written.list_b);
    EXPECT_EQ(std::vector<double>(read.frame, read.frame + 9),
              std::vector<double>(written.frame, written.frame + 9));
    EXPECT_EQ((std::vector<std::int32_t>{read.flag, read.a, read.b, read.c}),
              (std::vector<std::int32_t>{2, 3, 4, 5}));
}

TEST_F(DisplaySettings, AnOlderSettingsEntityGetsItsFrameAndLosesIntRowsBeyondTheFourth) {
    std::int32_t created = 0;
    const entity_tag settings = display_settings_entity_get(&created);
    attribute_key frame_key = access_keys::FRAME;
    display_settings_upgrade();  // two reference rows: the present form, nothing to do
    EXPECT_EQ(rows(settings, frame_key), 1);

    // From here the entity is turned into the older form by hand: its frame goes, and a third
    // reference row and two further int rows are added.
    attr_remove(&settings, &frame_key);
    const attribute_key refs_key = access_keys::SETTINGS_REFS, ints_key = access_keys::INTS;
    const attribute_key inverse = attribute_key_inverse(refs_key);
    const std::int32_t one = 1, two = 2;
    const entity_tag none = 0;
    const std::int32_t extra[2] = {9, 9};
    std::int32_t first = 0;
    // The upgrade goes by the number of reference rows, so a third row holding 0 is enough: 2 + 1
    // = 3. The int rows become 4 + 2 = 6, of which the upgrade has to delete the last two.
    attr_append_refs(&settings, &refs_key, &inverse, &one, &none, &first);
    attr_append_ints(&settings, &ints_key, &two, extra, &first);
    ASSERT_EQ(rows(settings, refs_key), 3);
    ASSERT_EQ(rows(settings, ints_key), 6);
    display_settings_upgrade();
    EXPECT_EQ(rows(settings, ints_key), DISPLAY_SETTINGS_INTS);
    ASSERT_EQ(rows(settings, frame_key), 1);
    double frame[9];
    entity_frame_reals_get(&settings, frame);
    EXPECT_EQ(std::vector<double>(frame, frame + 9),
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 0}))
        << "the model's axes at the origin: the first row refers to nothing";
}

TEST_F(DisplaySettings, ListBIsKeptOnlyWhenItIsANamedListWithRowsAndListCNotInTheRefusedState) {
    // Each refused case breaks one rule only: "!B" has a row but starts with the refused mark, and
    // "EMPTY" has an acceptable name but no row. "PLAN" meets both rules.
    const struct {
        const char* name;
        std::int32_t list_rows;
        bool kept;
    } cases[] = {{"PLAN", 1, true}, {"!B", 1, false}, {"EMPTY", 0, false}};
    for (const auto& c : cases) {
        const entity_tag given = named(c.name, c.list_rows);
        display_settings_ref_b_set(&given);
        entity_tag list = 0;
        display_list_b_find(&list);
        EXPECT_EQ(list == given, c.kept) << c.name;
        // A replacement must also be stored as the second reference; otherwise the next find would
        // meet the refused list again and make yet another one.
        entity_tag refs[2];
        display_settings_refs_get(refs);
        EXPECT_EQ(refs[1], list) << c.name;
        std::int32_t found = 0;
        if (!c.kept) {
            EXPECT_EQ(entity_name_text(list, &found), DISPLAY_LIST_B_NAME) << c.name;
        }
    }
    // The last case left a replacement as list B. With the appended row it meets the row rule, so
    // the find below returns it with that row instead of a new empty list.
    const entity_tag element = named("E", 0);
    display_list_b_append(&element);
    entity_tag list = 0;
    display_list_b_find(&list);
    EXPECT_EQ(entity_list_count_b(&list), 1);

    entity_tag c_list = 0;
    display_list_c_find(&c_list);
    EXPECT_EQ(c_list, 0u) << "none of its name";
    // A list C without rows is still found, as the row rule holds for list B only.
    const entity_tag kept = named(DISPLAY_LIST_C_NAME, 0);
    display_list_c_find(&c_list);
    EXPECT_EQ(c_list, kept);
}

// The display list keeps the last entity recorded, also in a model opened read-only, which is
// read-only again afterwards.
TEST_F(DisplaySettings, TheDisplayListKeepsTheLastEntityRecordedAndTheWriteStateIsGivenBack) {
    std::int32_t created = 0;
    display_settings_entity_get(&created);
    entity_tag list = 0;
    display_settings_list_find(&list);
    ASSERT_NE(list, 0u);
    const std::int32_t rows_before = entity_list_count_b(&list);

    const entity_tag first = entitydb_test::make(model, 5), second = entitydb_test::make(model, 5);
    EXPECT_EQ(display_list_add_entity(&first), 0);
    container_read_only_set(model.id, 1);
    EXPECT_EQ(display_list_add_entity(&second), 0);
    EXPECT_NE(container_is_read_only(model.id), 0) << "read-only again";
    container_read_only_set(model.id, 0);

    // Two adds leave one row: the second entity takes the place of the first instead of following
    // it.
    ASSERT_EQ(entity_list_count_b(&list), 1) << "was " << rows_before;
    const std::int32_t row = 1;
    entity_tag held = 0;
    entity_list_ref_at_get_b(&list, &row, &held);
    EXPECT_EQ(held, second);
    // Keeps only the inverse count, the links back from entities that refer to this one. It shows
    // that replacing a row also removes the other end of its link: the first entity drops to 0 and
    // the second has the one from the list.
    const auto inverse_nodes = [](entity_tag tag) {
        std::int32_t forward = 0, inverse = 0, marked = 0, text = 0;
        entity_ref_counts(&tag, &forward, &inverse, &marked, &text);
        return inverse;
    };
    EXPECT_EQ(inverse_nodes(first), 0) << "the cleared row's link is gone";
    EXPECT_EQ(inverse_nodes(second), 1);
}

}  // namespace
