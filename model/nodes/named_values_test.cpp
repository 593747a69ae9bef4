// Named values in a definition's list, the relating of a node to an object, an object leaving its
// model's handle list, and the choice prompt as a batch run answers it, on the real object store
// and entity database.
#include <gtest/gtest.h>

#include "entitydb/attachments.h"
#include "entitydb/entitydb_test_support.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class NamedValues : public nodes_test::CurrentModel {};

TEST_F(NamedValues, ItemsInADefinitionsListAndTheirDeletion) {
    persistent_object* node = new_node();
    persistent_object* definition = object_create(definition_class(2));
    object_word_set(node, NODE_DEFINITION, object_id(definition));
    persistent_object* first_value = new_node();
    persistent_object* second_value = new_node();
    std::int32_t status = -1;
    named_value_item_add("depth", first_value, node, &status);
    EXPECT_EQ(status, 0);
    named_value_item_add("width", second_value, node, &status);
    persistent_object* list = object_at(object_word(definition, 1));
    persistent_object* first = object_list_at(list, 0);
    persistent_object* second = object_list_at(list, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(named_value_name(first), "depth");
    EXPECT_EQ(named_value_object(first), first_value);
    EXPECT_STREQ(named_value_name(second), "width");
    EXPECT_EQ(named_value_object(second), second_value);

    named_value_items_delete(node, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_word(definition, 1), 0u);
    EXPECT_EQ(object_is_valid(first), 0);
    EXPECT_EQ(object_is_valid(second), 0);
    EXPECT_EQ(object_is_valid(first_value), 1) << "the values stay";
}

TEST_F(NamedValues, ANodeIsRelatedToTheObjectItOwns) {
    persistent_object* node = new_node();
    persistent_object* owned = new_node();
    node_relate_owner(node, owned);
    EXPECT_EQ(attachment_has(object_to_handle(node), object_to_handle(owned)), 1);
}

TEST_F(NamedValues, AnObjectLeavesTheHandleListOfItsContainersModel) {
    // An object of no container, and one whose container no model stands for: nothing happens.
    EXPECT_EQ(model_object_unregister(new_node()), 0);
    const entitydb_test::Model container = entitydb_test::model("unregister");
    persistent_object* object = entitydb_test::record_of(entitydb_test::make(container, 3));
    EXPECT_EQ(model_object_unregister(object), 0);

    persistent_object* other = model_record_of_handle(model_record_create(next_number++, nullptr));
    session_current_model_set(other);
    container_aux_handle_set(container.id, object_to_handle(model));
    std::uint32_t* handles = &object_words(model)[13];
    handle_list_append(object_to_handle(object), handles);
    EXPECT_EQ(model_object_unregister(object), 0);
    EXPECT_EQ(*handles, 0u);
    EXPECT_EQ(session_current_model_get(), other) << "the current model is given back";
}

TEST_F(NamedValues, TheChoicePromptEndsInABatchRun) {
    // No choice can be made: the answer is 5, which gives choice 0 (choice 1 in mode 2).
    const struct {
        std::int32_t mode;
        std::int32_t choice;
    } cases[] = {{1, 0}, {2, 1}, {3, 0}, {4, 0}};
    for (const auto& c : cases) {
        std::int32_t choice = 3, status = 0;
        choice_prompt(c.mode, &choice, &status);
        EXPECT_EQ(status, 5) << c.mode;
        EXPECT_EQ(choice, c.choice) << c.mode;
    }
    std::int32_t choice = 0, status = 0;
    EXPECT_EQ(raised([&] { choice_prompt(5, &choice, &status); }), GENERIC_ERROR_CODE);
}

}  // namespace
