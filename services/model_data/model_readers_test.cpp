// The readers of the program's model-data service over what the entity database keeps for a
// restored model: the member lists of compound groups and the group a compound member derives
// from, the model's frame entity, and the model's name table of placed models.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "archive/archive_save.h"
#include "entitydb/attr_values.h"
#include "kernel_if/curve_test_support.h"
#include "occurrence/occurrence.h"
#include "services/objstore/objstore_container.h"
#include "testsupport/occurrence_double.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_groups.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

std::vector<entity_tag> list_items(std::int32_t list) {
    std::int32_t count = 0;
    model_list_count(list, &count);
    std::vector<entity_tag> items;
    for (std::int32_t k = 0; k < count; ++k) {
        entity_tag item = 0;
        model_list_item(list, k, &item);
        items.push_back(item);
    }
    return items;
}

class ModelReaders : public testing::Test {
protected:
    void SetUp() override { model_data_start(); }
    void TearDown() override { input_model_close(); }

    std::int32_t opened(const char* description) {
        handle = model_data_test::built_model_open(description, dir.file("m.mdl"));
        return handle;
    }
    testsupport::TempDir dir{"readers."};
    std::int32_t handle = 0;
};

// A compound group of a box hands out its face and edge members in list A until a member's first
// hold moves it to list B; a face member is tested as its group.
TEST_F(ModelReaders, ACompoundGroupHandsOutItsTwoMemberLists) {
    ASSERT_NE(opened("point 1 1  0 0 0\n"), 0);
    const std::int32_t box = curve_test::stored_bodies()[0];
    entity_tag group = 0;
    class70_group_from_body(box, &group);
    ASSERT_NE(group, 0u);

    std::int32_t first = 0, second = 0;
    member_list_first(&group, &first);
    member_list_second(&group, &second);
    const std::vector<entity_tag> members = list_items(first);
    ASSERT_EQ(members.size(), 18u) << "six faces and twelve edges";
    EXPECT_EQ(second, 0) << "an empty list is no list";
    model_list_free(first);
    EXPECT_TRUE(list_items(first).empty()) << "a freed list holds nothing";

    class70_member_list_switch(members[3], 1);
    member_list_first(&group, &first);
    member_list_second(&group, &second);
    EXPECT_EQ(list_items(first).size(), 17u);
    EXPECT_EQ(list_items(second), std::vector<entity_tag>{members[3]});
    model_list_free(first);
    model_list_free(second);

    std::int32_t faces = 0;
    for (const entity_tag member : members) {
        entity_tag derived = 0;
        const std::int32_t status = derived_entity(&member, &derived);
        if (class70_is_class_member(member)) {
            ++faces;
            EXPECT_EQ(status, 0);
            EXPECT_EQ(derived, group);
        } else {
            EXPECT_NE(status, 0);
            EXPECT_EQ(derived, 0u);
        }
    }
    EXPECT_EQ(faces, 6);
    entity_tag derived = 0;
    EXPECT_NE(derived_entity(&group, &derived), 0) << "a group derives nothing";
    member_list_first(&members[0], &first);
    EXPECT_EQ(first, 0) << "a member has no member lists";
}

// The model's frame entity is the frame of the world axes that its arcs share.
TEST_F(ModelReaders, TheModelsFrameEntityIsItsWorldFrame) {
    ASSERT_NE(opened("point 1 1  0 0 0\n"), 0);
    entity_tag frame = 5;
    model_frame_entity(&frame);
    EXPECT_EQ(frame, 0u) << "a model without framed entities has no frame";
    input_model_close();

    ASSERT_NE(opened("arc 1 1  0 0 0  1  0 90\ncircle 1 2  5 5 0  2\n"), 0);
    model_frame_entity(&frame);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(entity_class_code(&frame), 55);
    entity_tag arc_frame = 0;
    std::vector<entity_tag> arcs =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 5);
    ASSERT_FALSE(arcs.empty());
    entity_frame_handle_get_ref(&arcs[0], &arc_frame);
    EXPECT_EQ(arc_frame, frame);
}

// The model's names are those of its placed models: each identified by its placed model, with
// its members' names as sub-names and their number as its item count.
TEST_F(ModelReaders, TheNameTableIsThatOfThePlacedModels) {
    ASSERT_NE(opened("point 1 1  0 0 0\n"), 0);
    const entity_tag base = model_data_test::entity_made(62, "base");
    for (const char* member : {"first", "second"}) {
        const auto length = static_cast<std::int32_t>(std::strlen(member));
        attr_append_text(&base, &MODEL_KEY_PLACED_NAMES, &length, member);
    }
    (void)model_data_test::entity_made(62, "");  // an unnamed placed model has no name
    (void)model_data_test::entity_made(62, "a placed model of a long name, cut");
    (void)model_data_test::entity_made(2, "not placed");
    model_data_test::saved_and_reopened(&handle, dir.file("saved.mdl"));

    std::vector<std::string> names;
    char name[MODEL_ENUM_NAME_LENGTH + 1];
    std::int32_t cursor = 0;
    while (name_enum_next(&cursor, name) == 0) names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"base", "a placed model of a long nam"}));

    entity_tag id = 0;
    ASSERT_EQ(named_item_id("base", 4, &id), 0);
    EXPECT_EQ(entity_class_code(&id), 62);
    EXPECT_NE(named_item_id("not placed", 10, &id), 0);
    EXPECT_EQ(id, 0u);

    std::vector<std::string> subs;
    char sub[MODEL_ITEM_NAME_LENGTH + 1];
    cursor = 0;
    while (sub_name_next("base", &cursor, sub) == 0) subs.emplace_back(sub);
    EXPECT_EQ(subs, (std::vector<std::string>{"first", "second"}));
    cursor = 0;
    EXPECT_NE(sub_name_next("nothing", &cursor, sub), 0);
    EXPECT_EQ(name_item_count("base"), 2);
    EXPECT_EQ(name_item_count("nothing"), 0);
}

// A model entity is no reference to another model's entity, and only a placement record has a
// link target; named items and pending items are none.
TEST_F(ModelReaders, AnEntityOfTheModelIsNoReferenceAndNoLink) {
    ASSERT_NE(opened("point 1 1  0 0 0\n"), 0);
    const entity_tag point =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 2)[0];
    EXPECT_FALSE(entity_reference_test(&point));
    EXPECT_EQ(reference_target(&point), 0u);
    EXPECT_EQ(reference_model(&point), 0);
    EXPECT_EQ(entity_link_target(0, &point), 0u);
    std::int32_t count = 5, list = 5;
    named_items_count(&point, &count);
    EXPECT_EQ(count, 0);
    model_pending_items(handle, &list, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, 0);
}

// A placement record of the model is converted as the instance that realises it.
TEST_F(ModelReaders, APlacementRecordLinksToTheInstanceThatRealisesIt) {
    const std::string placed_path = dir.file("placed.mdl");
    const std::int32_t placed_model =
        model_data_test::built_model_open("point 1 1  3 4 0\n", placed_path);
    ASSERT_NE(placed_model, 0);
    ASSERT_NE(opened("point 1 1  0 0 0\n"), 0);
    std::uint32_t definitions[2] = {};
    const std::uint32_t models[2] = {static_cast<std::uint32_t>(handle),
                                     static_cast<std::uint32_t>(placed_model)};
    for (std::int32_t k = 0; k < 2; ++k) {
        definitions[k] = container_owner_handle(models[k]);
        if (definitions[k] == 0 || definition_of_container(models[k]) == nullptr) {
            definitions[k] = container_definition_create_handle(models[k]);
            container_owner_handle_set(models[k], definitions[k]);
        }
    }
    const placement_matrix shifted = occurrence_double::placement(0, {10.0, 0.0, 0.0}, 1.0);
    const entity_tag record =
        placement_record_create({definitions[0], definitions[1], &shifted, 0, "placed", 0, 3});
    ASSERT_EQ(entity_class_code(&record), 68);
    const entity_tag instance = entity_link_target(0, &record);
    ASSERT_NE(instance, 0u);
    EXPECT_EQ(is_instance_handle(instance), 1);
    EXPECT_EQ(path_key_of(instance), record);
    EXPECT_FALSE(entity_reference_test(&instance)) << "an instance is no reference";
}

}  // namespace
