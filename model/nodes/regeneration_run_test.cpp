// A whole regeneration of the current model from the session's start list, on the real store,
// checkpoints and kernel with the class-module double: which nodes are regenerated, that their
// identity tags are cleared, and that a failing node ends it with status -1.
#include <gtest/gtest.h>

#include <vector>

#include "model/classes/classes_testing.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"
#include "services/model_data/model_open_regeneration.h"

namespace {

using classes_testing::state;

class ModelRegenerate : public nodes_test::CurrentModel {
protected:
    // Chained nodes of the class with order keys 1, 2, ... in one group, identity tags set.
    std::vector<persistent_object*> grouped(std::int32_t count, class_id cls) {
        persistent_object* group = model_item_create(numbered_item_class());
        std::vector<persistent_object*> nodes;
        for (std::int32_t k = 1; k <= count; ++k) {
            persistent_object* node = new_node();
            classes_testing::node_classify(node, cls);
            object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(k));
            object_word_set(node, MODEL_NODE_IDENTITY_TAG, 99);
            node_chain_flag_set(node, 1);
            object_group_add(group, node);
            nodes.push_back(node);
        }
        return nodes;
    }
    static void start(persistent_object* node) {
        object_list_append(node, &object_words(session_record_get())[SESSION_START_LIST]);
    }
    static bool has_valid_body(const persistent_object* node) {
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        std::int32_t valid = 0;
        return body != 0 && kernel_entity_is_valid(body, &valid) == 0 && valid == 1;
    }
};

TEST_F(ModelRegenerate, AnEmptyStartListDoesNothing) {
    std::int32_t status = -1;
    model_regenerate(0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(state.log.empty());
}

// The start node stands for a change already made: the later members of its group are
// regenerated, each gets its body and loses its identity tag.
TEST_F(ModelRegenerate, TheNodesAfterTheStartNodeAreRegenerated) {
    const class_id cls = classes_testing::feature_class("whole_plain", {});
    const std::vector<persistent_object*> nodes = grouped(4, cls);
    start(nodes[1]);
    std::int32_t status = -1;
    model_regenerate(1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(has_valid_body(nodes[0]));
    EXPECT_FALSE(has_valid_body(nodes[1]));
    EXPECT_TRUE(has_valid_body(nodes[2]));
    EXPECT_TRUE(has_valid_body(nodes[3]));
    EXPECT_EQ(object_word(nodes[0], MODEL_NODE_IDENTITY_TAG), 99u) << "not in the graph";
    for (std::size_t k = 1; k < nodes.size(); ++k)
        EXPECT_EQ(object_word(nodes[k], MODEL_NODE_IDENTITY_TAG), 0u) << k;
    EXPECT_EQ(object_word(session_record_get(), SESSION_REGENERATED_LIST), 0u);
}

TEST_F(ModelRegenerate, AFailingNodeEndsItWithStatusMinusOneAndNothingUnwinds) {
    const class_id cls = classes_testing::feature_class("whole_failing", {});
    const std::vector<persistent_object*> nodes = grouped(4, cls);
    state.plans[object_id(nodes[2])] = {670501, -1};
    start(nodes[0]);
    std::int32_t status = 0;
    model_regenerate(1, &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(last_error_code(), REGENERATION_ENDED);
    EXPECT_FALSE(has_valid_body(nodes[2])) << "rolled back";
    EXPECT_FALSE(has_valid_body(nodes[3])) << "never reached";
    EXPECT_EQ(object_word(session_record_get(), SESSION_REGENERATED_LIST), 0u);
}

// The start list's own run: every node from the start node on is regenerated unless the skip
// set holds it, and the trace level is what it was before.
TEST_F(ModelRegenerate, TheStartListRunRegeneratesFromTheStartNodeAndSkipsTheSkipSet) {
    const class_id cls = classes_testing::feature_class("start_plain", {});
    for (const bool skip_start : {false, true}) {
        SCOPED_TRACE(skip_start);
        const std::vector<persistent_object*> nodes = grouped(3, cls);
        object_list_delete_all(&object_words(session_record_get())[SESSION_START_LIST]);
        start(nodes[1]);
        persistent_object* set = objset_create(nullptr);
        if (skip_start) (void)objset_insert(set, nodes[1]);
        const std::int32_t trace = 1;
        trace_level_set(&trace);
        std::int32_t status = -1;
        regeneration_run_start_list(set, 3, &status);
        object_delete(set);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(trace_level_get(), trace);
        EXPECT_FALSE(has_valid_body(nodes[0]));
        EXPECT_EQ(has_valid_body(nodes[1]), !skip_start);
        EXPECT_TRUE(has_valid_body(nodes[2]));
        EXPECT_EQ(object_word(session_record_get(), SESSION_REGENERATED_LIST), 0u);
        const std::int32_t off = 0;
        trace_level_set(&off);
    }
}

// Outside the guard of the whole-model entry a failing node's own error goes on unwinding, and
// the run leaves no regenerated list behind.
TEST_F(ModelRegenerate, TheStartListRunLetsAFailureUnwindAndLeavesNoList) {
    const class_id cls = classes_testing::feature_class("start_failing", {});
    const std::vector<persistent_object*> nodes = grouped(3, cls);
    constexpr message_code own_code = 670502;
    state.plans[object_id(nodes[1])] = {own_code, -1};
    start(nodes[0]);
    std::int32_t status = 0;
    EXPECT_FALSE(guard_jump([&] { regeneration_run_start_list(nullptr, 3, &status); }));
    EXPECT_EQ(last_error_code(), own_code);
    error_mark_handled();
    EXPECT_EQ(object_word(session_record_get(), SESSION_REGENERATED_LIST), 0u);
    EXPECT_FALSE(has_valid_body(nodes[1])) << "rolled back";
}

// Opening a model: the nodes without a body or with their chain set are regenerated, themselves
// included, when their class module rebuilds them; a node read whole and a node of a class that
// only inherits the default operations keep what was read.
TEST_F(ModelRegenerate, OpeningRegeneratesWhatItsClassesRebuildAndLeavesTheRestAsRead) {
    const class_id cls = classes_testing::feature_class("open_feature", {});
    const class_id plain = class_define("open_plain", definition_root_class(), 12);
    const std::vector<persistent_object*> nodes = grouped(3, cls);
    node_chain_flag_set(nodes[0], 0);
    object_word_set(nodes[0], MODEL_NODE_RESULT, 77);
    persistent_object* inherited = new_node();
    classes_testing::node_classify(inherited, plain);
    object_word_set(inherited, NODE_ORDER_KEY, 4);
    node_chain_flag_set(inherited, 1);
    EXPECT_EQ(model_open_regenerate(), 0);
    EXPECT_EQ(object_word(nodes[0], MODEL_NODE_RESULT), 77u) << "read whole";
    EXPECT_TRUE(has_valid_body(nodes[1]));
    EXPECT_TRUE(has_valid_body(nodes[2]));
    EXPECT_EQ(object_word(inherited, MODEL_NODE_RESULT), 0u) << "no class module rebuilds it";
    EXPECT_EQ(object_word(session_record_get(), SESSION_START_LIST), 0u);
    EXPECT_EQ(object_word(session_record_get(), SESSION_REGENERATED_LIST), 0u);
}

TEST_F(ModelRegenerate, OpeningAModelWhoseNodeFailsAnswersTheEndOfTheRegeneration) {
    const class_id cls = classes_testing::feature_class("open_failing", {});
    const std::vector<persistent_object*> nodes = grouped(3, cls);
    state.plans[object_id(nodes[1])] = {670503, -1};
    EXPECT_EQ(model_open_regenerate(), REGENERATION_ENDED);
    EXPECT_FALSE(has_valid_body(nodes[1])) << "rolled back";
    EXPECT_EQ(object_word(session_record_get(), SESSION_START_LIST), 0u);
    EXPECT_EQ(object_word(session_record_get(), SESSION_REGENERATED_LIST), 0u);
}

}  // namespace
