// The upgrade steps of older node layouts on the real store: the feature words of pattern rows and
// tables cleared, the instances of patterns given their places, and the group heads tied to the
// groups they head.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "objdb/typed_accessors.h"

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

}  // namespace
