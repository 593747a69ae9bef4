// The upgrade of a container's old parameter records, on a container record that the old layout
// writer gave an old table: texts of several lines from their first line, the first of two
// parameters of one name wins, names with '#' become unique, the old records go after the last
// stage in any order, and a round that cannot be repaired leaves the old records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive/format.h"
#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "model/nodes/expressions_test_support.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/old_layouts_testing.h"
#include "objdb/old_parameter_upgrade.h"
#include "testsupport/raised.h"

namespace {

using old_layout_testing::old_entity_list_write;
using old_layout_testing::old_holder_write;
using old_layout_testing::old_member_uses;
using old_layout_testing::old_owner_write;
using old_layout_testing::old_parameters_write;
using old_layout_testing::old_records_left;
using testsupport::raised_or_aborted;

class OldParameterUpgrade : public expressions_test::ExpressionTrees {
protected:
    void SetUp() override {
        ExpressionTrees::SetUp();
        container_new();
    }
    void container_new() {
        static int made = 0;
        const std::string name = "old_layout_" + std::to_string(++made);
        id = container_create(name.c_str(), nullptr);
        record = store_handle_object(container_record_create(id, nullptr));
    }
    double value_of(const char* name) const {
        persistent_object* item = item_find(record, name);
        return item != nullptr ? object_double(item, ITEM_VALUE) : -1.0;
    }
    std::uint32_t id = 0;
    persistent_object* record = nullptr;
};

TEST_F(OldParameterUpgrade, TheOldTableBecomesItemsFromTheFirstLineOfEachText) {
    old_parameters_write(record, {
                                     named("len", "len = 5\nlen = 99"),  // the first line counts
                                     named("len", "len = 8"),  // the same name again: dropped
                                     named("#w", "#w = len * 2"),
                                     real(2.5),  // no text and nothing uses it: skipped
                                 });
    container_items_upgrade(record);
    EXPECT_EQ(container_item_count(id), 2);
    EXPECT_DOUBLE_EQ(value_of("len"), 5.0);
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items(id, &count, &items);
    std::string unique;
    for (std::int32_t at = 0; at < count; ++at)
        if (std::strcmp(item_get_name(items[at]), "len") != 0) unique = item_get_name(items[at]);
    mem_free(items);
    EXPECT_FALSE(unique.empty());
    EXPECT_EQ(unique.find('#'), std::string::npos) << unique;
    EXPECT_DOUBLE_EQ(value_of(unique.c_str()), 10.0);
    // Only the stages remove the old records.
    EXPECT_EQ(old_records_left(record), 4);
}

// A container stored in the old format takes the old-format step after its items are defined:
// its items come out as those of a container of the current format.
TEST_F(OldParameterUpgrade, AnOldFormatContainerConvertsAsACurrentOne) {
    std::vector<std::pair<std::int32_t, double>> counted;
    for (const std::int32_t version : {ARCHIVE_VERSION_OLD_FORMAT - 1, ARCHIVE_VERSION_CURRENT}) {
        container_new();
        container_version_set(id, version);
        old_parameters_write(record, {named("len", "len = 6"), named("wide", "wide = len + 1")});
        container_items_upgrade(record);
        counted.emplace_back(container_item_count(id), value_of("wide"));
    }
    EXPECT_EQ(counted[0], counted[1]);
    EXPECT_EQ(counted[0], (std::pair<std::int32_t, double>{2, 7.0}));
}

// A record as models kept it before items existed: no sets, an old table. Reading it registers
// its items' uses, and first defines them from the table.
TEST_F(OldParameterUpgrade, ARecordReadWithoutItemsIsUpgraded) {
    for (const std::int32_t word :
         {CONTAINER_RECORD_ITEMS, CONTAINER_RECORD_EXTERNALS, CONTAINER_RECORD_VALUE_ITEMS}) {
        object_delete(object_at(object_word(record, word)));
        object_word_set(record, word, 0);
    }
    old_parameters_write(record, {named("len", "len = 6"), named("wide", "wide = len + 1")});
    container_items_unlink(record);
    EXPECT_DOUBLE_EQ(value_of("len"), 6.0);
    EXPECT_DOUBLE_EQ(value_of("wide"), 7.0);
    // Read again with its items: nothing is defined twice.
    container_items_unlink(record);
    EXPECT_EQ(container_item_count(id), 2);
}

TEST_F(OldParameterUpgrade, TheOldRecordsGoAfterTheLastStageInAnyOrder) {
    const std::array<std::array<std::int32_t, 3>, 4> orders = {{
        {UPGRADE_STAGE_MODEL, UPGRADE_STAGE_OWNER, UPGRADE_STAGE_ENTITIES},
        {UPGRADE_STAGE_ENTITIES, UPGRADE_STAGE_MODEL, UPGRADE_STAGE_OWNER},
        {UPGRADE_STAGE_OWNER, UPGRADE_STAGE_ENTITIES, UPGRADE_STAGE_MODEL},
        {UPGRADE_STAGE_ENTITIES, UPGRADE_STAGE_OWNER, UPGRADE_STAGE_MODEL},
    }};
    for (const auto& order : orders) {
        container_new();
        persistent_object* kept = named("kept", "kept = 3");
        persistent_object* marked = named("marked", "marked = 4", /*hash=*/1);
        const std::uint32_t kept_id = object_id(kept);
        const std::uint32_t marked_id = object_id(marked);
        old_parameters_write(record, {kept, marked});
        container_items_upgrade(record);
        const std::string shown = std::to_string(order[0]) + "," + std::to_string(order[1]) + "," +
                                  std::to_string(order[2]);
        for (std::size_t at = 0; at < order.size(); ++at) {
            container_upgrade_stage(record, order[at], /*remove=*/1);
            container_upgrade_stage(record, order[at], /*remove=*/1);  // a stage done again
            const bool last = at + 1 == order.size();
            EXPECT_EQ(old_records_left(record), last ? 0 : 2) << shown << " stage " << at;
            EXPECT_EQ(object_at_checked(kept_id) == nullptr, last) << shown << " stage " << at;
            EXPECT_EQ(object_word(record, CONTAINER_RECORD_OLD_TABLE) == 0u, last) << shown;
        }
        EXPECT_EQ(container_upgrade_stage(record), CONTAINER_UPGRADE_DONE) << shown;
        EXPECT_EQ(object_at_checked(marked_id), nullptr) << shown;
        // The marked item that nothing uses goes with the old records; the other stays.
        EXPECT_DOUBLE_EQ(value_of("kept"), 3.0) << shown;
        EXPECT_EQ(item_find(record, "marked"), nullptr) << shown;
    }
}

TEST_F(OldParameterUpgrade, ARoundWithoutProgressLeavesTheOldRecords) {
    old_parameters_write(record, {named("fine", "fine = 2"), named("broken", "broken = 1 +")});
    EXPECT_NE(raised_or_aborted([&] { container_items_upgrade(record); }), 0);
    EXPECT_EQ(container_item_count(id), 0);
    EXPECT_EQ(old_records_left(record), 2);
    EXPECT_NE(object_word(record, CONTAINER_RECORD_OLD_TABLE), 0u);
    EXPECT_EQ(container_upgrade_stage(record), 0);
}

TEST_F(OldParameterUpgrade, AConvertedParameterIsItsItemAndItsUsersFollow) {
    persistent_object* user = new_node();
    const std::uint32_t user_handle = object_to_handle(user);
    persistent_object* relation = named("len", "len = 5");
    attachment_add(user_handle, object_to_handle(relation));
    persistent_object* item = old_parameter_convert(user_handle, relation, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, item_find(record, "len"));
    EXPECT_DOUBLE_EQ(object_double(item, ITEM_VALUE), 5.0);
    EXPECT_EQ(attachment_has(user_handle, object_to_handle(relation)), 0);
    EXPECT_NE(attachment_has(user_handle, object_to_handle(item)), 0);
    // Converted again for another object: the same item.
    EXPECT_EQ(old_parameter_convert(object_to_handle(new_node()), relation, nullptr), item);
    EXPECT_EQ(container_item_count(id), 1);

    // A parameter without a text becomes a value item, once per parameter through the map.
    persistent_object* leaf = real(2.5);
    persistent_object* map = objmap_create(nullptr);
    persistent_object* value = old_parameter_convert(user_handle, leaf, map);
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(object_double(value, ITEM_VALUE), 2.5);
    EXPECT_NE(object_word(value, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM, 0u);
    EXPECT_EQ(old_parameter_convert(object_to_handle(new_node()), leaf, map), value);
    EXPECT_NE(old_parameter_convert(object_to_handle(new_node()), leaf, nullptr), value);
    object_delete(map);
}

TEST_F(OldParameterUpgrade, AParametersValueTextIsWhatFollowsItsAssignment) {
    struct {
        const char* text;
        const char* value;
    } const cases[] = {
        {"len = 5", "5"},                     // a number printed again
        {"len = 2.50[deg]", "2.5"},           // its bracketed suffix dropped with it
        {"len = w * 2[deg]", " w * 2[deg]"},  // an expression keeps its suffix
        {"a >= 3", "a >= 3"},                 // a comparison is no assignment
        {"b = a == 3", " a == 3"},
    };
    for (const auto& c : cases) {
        persistent_object* node = named("len", c.text);
        char buffer[PARAMETER_TEXT_LIMIT + 1] = {};
        std::int32_t status = -1;
        parameter_value_text(object_to_handle(node), buffer, &status);
        EXPECT_EQ(status, 0) << c.text;
        EXPECT_STREQ(buffer, c.value) << c.text;
    }
    persistent_object* leaf = integer(3);
    char buffer[PARAMETER_TEXT_LIMIT + 1] = "untouched";
    std::int32_t status = 0;
    parameter_value_text(object_to_handle(leaf), buffer, &status);
    EXPECT_NE(status, 0);
    EXPECT_STREQ(buffer, "untouched");
}

// Old parameters with their users in the old layout: two model objects, an owner's group member.
class OldParameterStages : public OldParameterUpgrade {
protected:
    void SetUp() override {
        OldParameterUpgrade::SetUp();
        length = named("len", "len = 5");
        leaf = real(2.5);
        old_parameters_write(record, {length, leaf});
        container_items_upgrade(record);
        own_model = model_record_of_handle(model_record_create(id, nullptr));
        session_current_model_set(own_model);
        first = old_holder_write({length, leaf});
        second = old_holder_write({leaf});
        member = old_owner_write(id, {length})[0];
        owner = container_owner_handle(id);
    }
    static attr_key key(const persistent_object* object, const char* name) {
        return old_layout_testing::old_key(object, name);
    }
    static std::vector<persistent_object*> used_by(const persistent_object* made) {
        return old_layout_testing::old_holder_uses(made);
    }
    persistent_object* length = nullptr;
    persistent_object* leaf = nullptr;
    persistent_object* own_model = nullptr;
    persistent_object* first = nullptr;
    persistent_object* second = nullptr;
    persistent_object* member = nullptr;
    std::uint32_t owner = 0;
};

TEST_F(OldParameterStages, TheModelsAndTheOwnersUsersTakeTheItemsAndTheOldRecordsGoLast) {
    persistent_object* item = item_find(record, "len");
    ASSERT_NE(item, nullptr);
    model_parameters_upgrade(object_to_handle(own_model));
    EXPECT_EQ(container_upgrade_stage(record), UPGRADE_STAGE_MODEL);
    const std::vector<persistent_object*> in_first = used_by(first);
    ASSERT_EQ(in_first.size(), 2u);
    EXPECT_EQ(in_first[0], item);
    // The parameter without a text is one value item for both of its users.
    persistent_object* value = in_first[1];
    EXPECT_NE(object_word(value, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM, 0u);
    EXPECT_DOUBLE_EQ(object_double(value, ITEM_VALUE), 2.5);
    EXPECT_EQ(used_by(second), std::vector<persistent_object*>{value});
    EXPECT_NE(attachment_has(object_to_handle(second), object_to_handle(value)), 0);
    EXPECT_EQ(attachment_has(object_to_handle(second), object_to_handle(leaf)), 0);
    // A stage done is not done again.
    model_parameters_upgrade(object_to_handle(own_model));
    EXPECT_EQ(used_by(second), std::vector<persistent_object*>{value});
    EXPECT_EQ(old_records_left(record), 2);

    owner_parameters_upgrade(owner);
    EXPECT_EQ(container_upgrade_stage(record), UPGRADE_STAGE_MODEL | UPGRADE_STAGE_OWNER);
    EXPECT_EQ(attr_handle_get(member, key(member, "old_parameter_member_parameter")),
              object_to_handle(item));
    EXPECT_EQ(old_records_left(record), 2);

    container_upgrade_stage(record, UPGRADE_STAGE_ENTITIES, /*remove=*/1);
    EXPECT_EQ(old_records_left(record), 0);
    EXPECT_EQ(used_by(first), in_first);
    EXPECT_NE(object_is_valid(value), 0);
}

TEST_F(OldParameterStages, TheCurrentContainersStagesRunFromItsModelAndOwner) {
    container_aux_handle_set(id, object_to_handle(own_model));
    set_current_container_raw(id);
    container_upgrade_current();
    EXPECT_EQ(container_upgrade_stage(record), UPGRADE_STAGE_MODEL | UPGRADE_STAGE_OWNER);
    EXPECT_EQ(used_by(first)[0], item_find(record, "len"));
    // Done again: nothing is defined twice.
    container_upgrade_current();
    EXPECT_EQ(container_item_count(id), 1);
}

TEST_F(OldParameterStages, AStageWithoutItsContainerRecordIsRefused) {
    persistent_object* stranger = model_record_of_handle(model_record_create(id + 1000, nullptr));
    EXPECT_EQ(raised_or_aborted([&] { model_parameters_upgrade(object_to_handle(stranger)); }),
              GENERIC_ERROR_CODE);
    persistent_object* nobody = object_create(old_parameter_owner_class());
    EXPECT_EQ(raised_or_aborted([&] { owner_parameters_upgrade(object_to_handle(nobody)); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(container_upgrade_stage(record), 0);
}

// The entity lists' stage runs on the current container's entity store.
TEST_F(OldParameterStages, TheMembersOfEntityListsNameTheItemsAndEveryStageMustRun) {
    const entitydb_test::Model in = entitydb_test::model("old_layout_entities");
    set_current_container_raw(in.id);
    persistent_object* own = store_handle_object(container_record_create(in.id, nullptr));
    persistent_object* wide = named("wide", "wide = 4");
    persistent_object* value = real(1.5);
    old_parameters_write(own, {wide, value});
    container_items_upgrade(own);
    const std::vector<entity_tag> members = old_entity_list_write(in, {wide, value});
    const entity_tag outside = old_entity_list_write(in, {real(8.0)})[0];

    container_entities_upgrade(in.id);
    EXPECT_EQ(container_upgrade_stage(own), UPGRADE_STAGE_ENTITIES);
    EXPECT_EQ(old_member_uses(members[0]), object_to_handle(item_find(own, "wide")));
    persistent_object* made = store_handle_object(old_member_uses(members[1]));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(object_word(made, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM, 0u);
    EXPECT_DOUBLE_EQ(object_double(made, ITEM_VALUE), 1.5);
    // A parameter of no table is converted all the same.
    EXPECT_NE(old_member_uses(outside), 0u);
    EXPECT_EQ(old_records_left(own), 2);
    // Done again: nothing changes; the stages still missing keep the old records.
    container_entities_upgrade(in.id);
    EXPECT_EQ(old_member_uses(members[0]), object_to_handle(item_find(own, "wide")));
    EXPECT_EQ(raised_or_aborted([&] { container_entities_upgrade(in.id + 1000); }),
              GENERIC_ERROR_CODE);
    container_upgrade_stage(own, UPGRADE_STAGE_MODEL | UPGRADE_STAGE_OWNER, /*remove=*/1);
    EXPECT_EQ(old_records_left(own), 0);
    // The value item a member uses stays with it.
    EXPECT_NE(object_is_valid(made), 0);
    EXPECT_NE(attachment_has(members[1], object_to_handle(made)), 0);
}

}  // namespace
