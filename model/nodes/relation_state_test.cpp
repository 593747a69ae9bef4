// The relation state read from its setting, and placeholder parameters renamed to unique names
// in every text of the model.
#include <gtest/gtest.h>

#include <string>

#include "model/nodes/expressions_test_support.h"
#include "services/objstore/objstore_service.h"

namespace {

using RelationState = expressions_test::ExpressionTrees;

TEST_F(RelationState, TheSettingGivesTheStateWhenItIsOneOfTheThree) {
    const std::int32_t none = 0;
    // Starting from 1 shows that reading a setting that is not registered replaces the state and
    // does not just leave it alone.
    relation_state_set(1);
    relation_state_read();  // not registered: 0
    EXPECT_EQ(relation_state_get(), 0);
    setting_register(relation_state_setting, SETTING_INT, &none);
    // The order matters: 3 comes straight after 2, so the expected 0 cannot be mistaken for a
    // state that was simply kept.
    for (const auto& [setting, state] :
         {std::pair{2, 2}, std::pair{3, 0}, std::pair{-1, 0}, std::pair{1, 1}, std::pair{0, 0}}) {
        ASSERT_EQ(setting_set(relation_state_setting, 0, &setting), 1);
        relation_state_read();
        EXPECT_EQ(relation_state_get(), state) << setting;
    }
    relation_state_set(3);
    EXPECT_EQ(relation_state_get(), 0);
}

// A null text becomes an empty string, so a node without a text fails the comparison and is not
// dereferenced.
std::string relation_text(const persistent_object* node) {
    std::int32_t error = 0;
    const char* text = parameter_text_get(node, &error);
    return text != nullptr ? text : "";
}

TEST_F(RelationState, PlaceholdersGetUniqueNamesInEveryText) {
    persistent_object* first = named("#1", "#1 = 4");
    persistent_object* taken = named("p1", "p1 = 2");
    // This text uses both placeholders and stands in the list before "#width" is defined, so the
    // rename has to reach references on either side of the definition.
    persistent_object* user = named("area", "area = #1 * p1 + #width");
    persistent_object* second = named("#width", "#width = 3");
    for (persistent_object* node : {first, taken, user, second}) named_expression_append(node);
    parameter_placeholders_rename();
    // "#1" loses its '#', gains a letter to become "p1", finds that name taken and ends as "p1_1";
    // "width" is free and needs no number.
    EXPECT_EQ(relation_text(first), "p1_1 = 4");
    EXPECT_EQ(relation_text(taken), "p1 = 2");
    EXPECT_EQ(relation_text(second), "width = 3");
    EXPECT_EQ(relation_text(user), "area = p1_1 * p1 + width");
    // The lookup by name must follow the rename as well, not just the texts.
    EXPECT_NE(relation_find_by_name("p1_1"), nullptr);
    EXPECT_EQ(relation_find_by_name("#1"), nullptr);
}

}  // namespace
