// The upgrade steps of older node layouts on the real store: the feature words of pattern rows and
// tables cleared, the instances of patterns given their places, the group heads tied to the
// groups they head, and the bodies of the model given their numbered items.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "access/compound.h"
#include "entitydb/resolve.h"
#include "archive/format.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/upgrade_hooks.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/typed_accessors.h"
#include "occurrence/occurrence.h"
#include "model/rebuild/rebuild.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/features.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

class UpgradeHooks : public nodes_test::CurrentModel {
protected:
    static constexpr std::int32_t DEFINITION_WORDS_FILLED = 16;
    persistent_object* typed(fixed_text type) {
        persistent_object* made = new_node();
        node_type_name_set(made, type.text);
        persistent_object* definition = object_create(definition_class(1));
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        return made;
    }
    static persistent_object* definition_of(const persistent_object* node) {
        return object_ref(node, NODE_DEFINITION);
    }
    static persistent_object* count_value(double value) {
        persistent_object* parameter = object_create(param_value_class());
        object_double_set(parameter, NUMBERED_VALUE, value);
        return parameter;
    }
    // Instances appended to the pattern's instance list, positions unset (-1, -1).
    std::vector<persistent_object*> instances(persistent_object* pattern, std::int32_t count) {
        std::vector<persistent_object*> made;
        for (std::int32_t k = 0; k < count; ++k) {
            persistent_object* instance = typed(type_name_t8);
            node_t8_position_set(instance, -1, -1);
            object_list_append(instance, &object_words(pattern)[MODEL_NODE_INSTANCES]);
            made.push_back(instance);
        }
        return made;
    }
    static std::vector<std::pair<std::int32_t, std::int32_t>> places(
        const std::vector<persistent_object*>& nodes) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (persistent_object* node : nodes) {
            std::int32_t a = 0, b = 0;
            node_t8_position_get(node, &a, &b);
            out.emplace_back(a, b);
        }
        return out;
    }
};

TEST_F(UpgradeHooks, PatternRowsAndTablesLoseTheirFeatureWords) {
    struct Case {
        fixed_text type;
        std::int32_t first_cleared, last_cleared;  // 0, 0: none
    };
    const Case cases[] = {{type_name_t11, 2, 7}, {type_name_t13, 8, 14}, {type_name_t14, 0, 0}};
    std::vector<persistent_object*> nodes;
    for (const Case& c : cases) {
        nodes.push_back(typed(c.type));
        for (std::int32_t word = 1; word < DEFINITION_WORDS_FILLED; ++word)
            object_word_set(definition_of(nodes.back()), word,
                            100 + static_cast<std::uint32_t>(word));
    }
    upgrade_clear_feature_words(model);
    for (std::size_t k = 0; k < nodes.size(); ++k)
        for (std::int32_t word = 1; word < DEFINITION_WORDS_FILLED; ++word) {
            const bool cleared = word >= cases[k].first_cleared && word <= cases[k].last_cleared;
            EXPECT_EQ(object_word(definition_of(nodes[k]), word),
                      cleared ? 0u : 100 + static_cast<std::uint32_t>(word))
                << cases[k].type.text << " word " << word;
        }
}

// A member list numbers its instances down one column; a row pattern of 2 x 3 fills its rows in
// order, leaving out the first place when its reference is an instance; a table pattern of 3 rows
// goes down the first column; instances beyond the places keep what they had.
TEST_F(UpgradeHooks, InstancesTakeTheirPlacesInThePattern) {
    using places_t = std::vector<std::pair<std::int32_t, std::int32_t>>;
    persistent_object* members = typed(type_name_t14);
    const std::vector<persistent_object*> listed = instances(members, 3);

    persistent_object* rows = typed(type_name_t11);
    object_word_set(definition_of(rows), 1, object_id(count_value(2.7)));
    object_word_set(definition_of(rows), 2, object_id(count_value(3)));
    const std::vector<persistent_object*> in_rows = instances(rows, 7);

    persistent_object* after_instance = typed(type_name_t11);
    object_word_set(definition_of(after_instance), 1, object_id(count_value(2)));
    object_word_set(definition_of(after_instance), 2, object_id(count_value(2)));
    object_word_set(after_instance, MODEL_NODE_REFERENCE, object_id(typed(type_name_t8)));
    const std::vector<persistent_object*> skipped = instances(after_instance, 3);

    persistent_object* table = typed(type_name_t13);
    object_word_set(definition_of(table), 8, object_id(count_value(3)));
    const std::vector<persistent_object*> in_table = instances(table, 3);

    upgrade_renumber_items(model);
    EXPECT_EQ(places(listed), (places_t{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(places(in_rows),
              (places_t{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {-1, -1}}));
    EXPECT_EQ(places(skipped), (places_t{{0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(places(in_table), (places_t{{0, 0}, {1, 0}, {2, 0}}));
}

// A group head whose definition names no group finds it by its result word; each head joins the
// related set of its group, the group's members name it, and the newest group becomes current.
TEST_F(UpgradeHooks, GroupHeadsAreTiedToTheirGroups) {
    persistent_object* older = numbered_item_create_valued();
    persistent_object* newer = numbered_item_create_valued();
    object_word_set(older, NUMBERED_NUMBER, 41);
    object_word_set(newer, NUMBERED_NUMBER, 42);
    persistent_object* member = new_node();
    object_group_add(older, member);
    object_word_set(member, NODE_GROUP_OWNER, 0);

    persistent_object* by_result = typed(type_name_t4);
    object_word_set(by_result, MODEL_NODE_RESULT, 42);
    persistent_object* by_definition = typed(type_name_t4);
    node_definition_group_set(by_definition, older);

    upgrade_group_heads(model);
    persistent_object* found = nullptr;
    node_definition_group_get(by_result, &found);
    EXPECT_EQ(found, newer);
    node_definition_group_get(by_definition, &found);
    EXPECT_EQ(found, older);
    object_find_related_of_kind(newer, &found);
    EXPECT_EQ(found, by_result);
    object_find_related_of_kind(older, &found);
    EXPECT_EQ(found, by_definition);
    EXPECT_EQ(object_ref(member, NODE_GROUP_OWNER), older);
    EXPECT_EQ(object_ref(model, MODEL_RECORD_CURRENT_OBJECT), newer);
}

// The bodies of an upgraded model: a body entity whose kernel body names nodes gets a numbered item
// (the body as its number, the entity, the density recorded for it, the value item of the body's
// attribute 18, the nodes in its group) and loses the stale names older layouts left on it; a
// body that names no nodes gets none; a body that has its item keeps it; a group head's body is
// given an entity, held open, and the head names the body's new item as its group.
class UpgradeCompounds : public nodes_test::CurrentContainer {
protected:
    static kernel_tag block(double x) {
        const double corner[3] = {x, 0.0, 0.0}, size[3] = {1.0, 1.0, 1.0};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    static entity_tag group_of(kernel_tag body) {
        entity_tag group = 0;
        class70_create_default(body, COMPOUND_GROUP, &group);
        EXPECT_NE(group, 0u);
        EXPECT_NE(entity_is_complete(group), 0);
        return group;
    }
    static kernel_tag named_attribute(kernel_tag body, const char* name) {
        kernel_tag definition = 0, made = 0;
        EXPECT_EQ(kernel_attrib_def_find(name, &definition), KERNEL_OK);
        EXPECT_EQ(kernel_attrib_create(body, definition, &made), KERNEL_OK);
        return made;
    }
    static bool alive(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == KERNEL_OK && flag != 0;
    }
    static double value_of(const persistent_object* item) {
        std::uint32_t halves[2] = {};
        numbered_item_value_get(item, halves);
        double value = 0.0;
        std::memcpy(&value, halves, sizeof value);
        return value;
    }
    static std::vector<persistent_object*> members_of(persistent_object* item) {
        std::int32_t count = 0;
        persistent_object** array = nullptr;
        object_group_members(item, &count, &array);
        std::vector<persistent_object*> members(array, array + count);
        mem_free(array);
        return members;
    }
};

TEST_F(UpgradeCompounds, BodiesThatNameNodesGetTheirNumberedItems) {
    constexpr std::int32_t KILOGRAMS_PER_CUBIC_METRE = 4;
    const kernel_tag named = block(0.0), bare = block(2.0), itemed = block(4.0),
                     headed = block(6.0);
    const entity_tag named_entity = group_of(named);
    ASSERT_EQ(class70_group_value_set(named_entity, KILOGRAMS_PER_CUBIC_METRE, 7850.0, 1), 1);
    (void)group_of(bare);
    (void)group_of(itemed);
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    node_identity_tag_create(first, named, 1);
    node_identity_tag_create(second, named, 2);
    persistent_object* value_item = model_item_create(value_item_class());
    std::int32_t status = 0;
    const auto value_handle = static_cast<std::int32_t>(object_to_handle(value_item));
    node_attr_set_raw(named, node_attribute_definition(NODE_ATTRIBUTE_VALUE_ITEM), &value_handle, 1,
                      &status);
    ASSERT_EQ(status, 0);
    const kernel_tag stale = named_attribute(named, "OLD_UPGRADE_STALE_MARK");
    const kernel_tag kept = named_attribute(named, "finish");
    persistent_object* itemed_node = new_node();
    node_identity_tag_create(itemed_node, itemed, 3);
    persistent_object* had = model_item_create(numbered_item_class());
    object_set_link13(had, itemed);
    persistent_object* head = new_node();
    node_type_name_set(head, type_name_t4.text);
    object_word_set(head, NODE_DEFINITION, object_id(object_create(definition_class(1))));
    object_word_set(head, MODEL_NODE_RESULT, static_cast<std::uint32_t>(headed));
    std::uint32_t no_entity = 0;
    ASSERT_EQ(entity_of_kernel_tag(&headed, &no_entity), 0u);

    upgrade_compound_nodes(model);

    persistent_object* item = model_numbered_item_lookup(model, named);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(object_word(item, NUMBERED_ITEM_ENTITY), named_entity);
    EXPECT_EQ(value_of(item), 7850.0);
    EXPECT_EQ(numbered_item_companion_get(item), value_item);
    EXPECT_EQ(members_of(item), (std::vector<persistent_object*>{first, second}));
    EXPECT_FALSE(alive(stale)) << "a stale name is deleted";
    EXPECT_TRUE(alive(kept));

    EXPECT_EQ(model_numbered_item_lookup(model, bare), nullptr) << "a body naming no nodes";
    EXPECT_EQ(model_numbered_item_lookup(model, itemed), had) << "an item is not made twice";
    EXPECT_EQ(object_word(had, NUMBERED_MEMBER_SET), 0u) << "nothing joins a found item";

    std::uint32_t made = 0;
    ASSERT_NE(entity_of_kernel_tag(&headed, &made), 0u);
    EXPECT_NE(entity_is_open(made), 0) << "held open";
    persistent_object* headed_group = nullptr;
    node_definition_group_get(head, &headed_group);
    ASSERT_NE(headed_group, nullptr);
    EXPECT_EQ(headed_group, model_numbered_item_lookup(model, headed));
    EXPECT_EQ(object_word(headed_group, NUMBERED_ITEM_ENTITY), made);
}

// A numbered item that no group head relates takes back the nodes that the identities of its body
// name (once each); one that a head relates is left as it is.
TEST_F(UpgradeHooks, DetachedNumberedItemsRelateTheNodesOfTheirBodies) {
    auto block = [](double x) {
        const double corner[3] = {x, 0.0, 0.0}, size[3] = {1.0, 1.0, 1.0};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    };
    const kernel_tag loose = block(0.0), headed = block(2.0);
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    persistent_object* elsewhere = new_node();
    node_identity_tag_create(first, loose, 1);
    node_identity_tag_create(second, loose, 2);
    node_identity_tag_create(elsewhere, headed, 3);
    persistent_object* loose_item = model_item_create(numbered_item_class());
    object_set_link13(loose_item, loose);
    object_related_add(loose_item, first);
    persistent_object* headed_item = model_item_create(numbered_item_class());
    object_set_link13(headed_item, headed);
    persistent_object* head = new_node();
    node_type_name_set(head, type_name_t4.text);
    object_related_add(headed_item, head);
    auto related = [](persistent_object* item) {
        std::int32_t count = 0;
        persistent_object** array = nullptr;
        object_related_list(item, &count, &array);
        std::set<persistent_object*> out(array, array + count);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(count)) << "each node once";
        mem_free(array);
        return out;
    };

    model_numbered_references_fix(model);
    EXPECT_EQ(related(loose_item), (std::set<persistent_object*>{first, second}));
    EXPECT_EQ(related(headed_item), (std::set<persistent_object*>{head}));
}

// The two steps the restore runs for versions up to 20 do no upgrading of their own (the hooks
// run from the model upgrade's rows): they check that they were given a model record, and a model
// and a version of the old format's successors up to 20.
TEST_F(UpgradeHooks, TheStepsOfVersionsUpTo20CheckWhatTheyAreGiven) {
    const std::uint32_t record = model_handle_checked(model);
    persistent_object* other = new_node();
    const std::uint32_t not_a_record = object_to_handle(other);
    const struct RecordCase {
        std::uint32_t handle;
        std::int32_t raised;
    } records[] = {{record, 0}, {0, GENERIC_ERROR_CODE}, {not_a_record, OBJECT_WRONG_CLASS}};
    for (const RecordCase& c : records)
        EXPECT_EQ(testsupport::raised([&] { model_record_upgrade_20(c.handle); }), c.raised)
            << c.handle;
    const struct FeatureCase {
        std::uint32_t model;
        std::int32_t version;
        std::int32_t raised;
    } features[] = {{7, 20, 0},
                    {7, ARCHIVE_VERSION_OLD_FORMAT, 0},
                    {0, 20, GENERIC_ERROR_CODE},
                    {7, 21, GENERIC_ERROR_CODE},
                    {7, ARCHIVE_VERSION_OLD_FORMAT - 1, GENERIC_ERROR_CODE}};
    for (const FeatureCase& c : features)
        EXPECT_EQ(testsupport::raised([&] { feature_model_upgrade(c.model, c.version); }), c.raised)
            << c.model << " " << c.version;
}

}  // namespace
