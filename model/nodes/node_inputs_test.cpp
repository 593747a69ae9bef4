// The replacement of a node's input on the real store: a replacement takes the old input's place,
// and each refusal (not an input, already an input, not before the node) leaves the inputs and
// the order keys as they were.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/node_inputs.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"

namespace {

class NodeInputs : public nodes_test::CurrentContainer {
protected:
    persistent_object* keyed(std::int32_t key) {
        persistent_object* node = new_node();
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        return node;
    }
    std::vector<std::uint32_t> inputs_of(const persistent_object* node) {
        const persistent_object* block =
            object_ref(object_ref(node, NODE_DEFINITION), DEFINITION_INPUTS);
        const std::uint32_t* values = value_block_elements(block);
        return {values, values + value_block_count(block)};
    }
};

TEST_F(NodeInputs, ReplacementAndItsRefusals) {
    static const class_id definition_class = [] {
        const class_id cls = class_define("node_inputs_test_definition", CLASS_NONE, 1);
        class_word_kinds_set(cls, DEFINITION_INPUTS, 1, WORD_OWNED);
        return cls;
    }();
    persistent_object* node = keyed(10);
    std::vector<persistent_object*> nodes;
    std::vector<std::uint32_t> handles;
    for (const std::int32_t key : {3, 5, 4, 10, 12, 2}) {
        nodes.push_back(keyed(key));
        handles.push_back(object_to_handle(nodes.back()));
    }
    persistent_object* definition = object_create(definition_class);
    object_ref_set(definition, DEFINITION_INPUTS, block_of({handles[0], handles[1]}));
    object_ref_set(node, NODE_DEFINITION, definition);
    // The node is related to its inputs as a new node is.
    node_relate_owner(node, nodes[0]);
    node_relate_owner(node, nodes[1]);

    struct refusal {
        const char* what;
        std::uint32_t old_input;
        std::uint32_t new_input;
        message_code expected;
    };
    const std::vector<refusal> refusals = {
        {"old is no input", handles[2], handles[5], NODE_INPUT_NOT_FOUND},
        {"replaced by itself", handles[0], handles[0], NODE_INPUT_ALREADY},
        {"new is already an input", handles[0], handles[1], NODE_INPUT_ALREADY},
        {"new has the node's key", handles[0], handles[3], NODE_INPUT_NOT_BEFORE},
        {"new comes after the node", handles[1], handles[4], NODE_INPUT_NOT_BEFORE},
    };
    const std::vector<std::uint32_t> before = inputs_of(node);
    for (const refusal& r : refusals) {
        EXPECT_EQ(node_input_replace(node, r.old_input, r.new_input), r.expected) << r.what;
        EXPECT_EQ(inputs_of(node), before) << r.what;
        EXPECT_EQ(object_word(node, NODE_ORDER_KEY), 10u) << r.what;
        for (std::size_t k = 0; k < nodes.size(); ++k)
            EXPECT_EQ(static_cast<std::int32_t>(object_word(nodes[k], NODE_ORDER_KEY)),
                      std::vector<std::int32_t>({3, 5, 4, 10, 12, 2})[k])
                << r.what;
    }
    EXPECT_EQ(node_input_replace(node, handles[1], handles[2]), 0);
    EXPECT_EQ(inputs_of(node), (std::vector<std::uint32_t>{handles[0], handles[2]}));
}

// Regenerating one node sets the session's regeneration list aside and puts the same list back:
// its nodes are there afterwards and the one-node list made for the run is gone.
TEST_F(NodeInputs, RegeneratingANodeAloneKeepsTheSessionsList) {
    persistent_object* session = session_record_get();
    persistent_object* waiting = new_node();
    std::uint32_t list = 0;
    object_list_append(waiting, &list);
    object_word_set(session, SESSION_REGENERATED_LIST, list);
    persistent_object* alone = new_node();
    node_regenerate_alone(alone);
    EXPECT_EQ(object_word(session, SESSION_REGENERATED_LIST), list);
    persistent_object* head = object_at(list);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(object_word(head, LIST_HEAD_COUNT), 1u);
    EXPECT_EQ(object_list_at(head, 0), waiting);
    EXPECT_EQ(object_list_index_of(alone, head), -1);
}

}  // namespace
