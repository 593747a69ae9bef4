// The group step on the real store, checkpoints and kernel with the class-module double: a group
// without a result deletes nothing, a retry rolls the first pass back and runs at most twice, and
// a group whose first node is regenerated alone loses its combined result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/classes/classes_testing.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"

namespace {

using classes_testing::state;

class GroupStep : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        group_ = model_item_create(numbered_item_class());
    }
    persistent_object* member(std::int32_t key) {
        static const class_id cls = classes_testing::feature_class("group_member", {});
        persistent_object* node = new_node();
        classes_testing::node_classify(node, cls);
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        node_chain_flag_set(node, 1);
        object_group_add(group_, node);
        object_list_append(node, &work_);
        return node;
    }
    static bool valid(kernel_tag tag) {
        std::int32_t flag = 0;
        return tag != 0 && kernel_entity_is_valid(tag, &flag) == 0 && flag == 1;
    }
    std::int32_t evaluations_of(const persistent_object* node) const {
        std::int32_t count = 0;
        for (const std::string& entry : state.log)
            if (entry == "evaluate " + std::to_string(object_id(node))) ++count;
        return count;
    }
    // A group result made before the step, and a member whose identity stands for it.
    kernel_tag combined_result_with(persistent_object* node) {
        const double corner[3] = {0.0, 0.0, 5.0};
        const double size[3] = {1.0, 1.0, 1.0};
        kernel_tag combined = 0;
        kernel_tag carrier = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &combined), 0);
        EXPECT_EQ(kernel_block_make(corner, size, &carrier), 0);
        object_set_link13(group_, combined);
        node_identity_tag_create(node, carrier, 0);
        return combined;
    }
    persistent_object* group_ = nullptr;
    std::uint32_t work_ = 0;
};

TEST_F(GroupStep, AGroupWithoutAResultDeletesNothingAndTakesTheLastBody) {
    persistent_object* a = member(1);
    persistent_object* b = member(2);
    std::int32_t step[1] = {0};
    group_regenerate(group_, &work_, 0, 0, step);
    EXPECT_EQ(step[0], 1);
    ASSERT_EQ(state.bodies.size(), 2u);
    for (const kernel_tag body : state.bodies) EXPECT_TRUE(valid(body));
    EXPECT_EQ(static_cast<kernel_tag>(object_get_link13(group_)), state.bodies[1]);
    EXPECT_EQ(node_chain_flag_is_clear(a), 1);
    EXPECT_EQ(node_chain_flag_is_clear(b), 1);
}

// A member left without a body asks for a second pass: the first pass's result is rolled back
// through the checkpoint taken before it was built, the nodes' bodies made before the checkpoint
// stay as they were, and a second request is not honoured.
TEST_F(GroupStep, ARetryRollsBackOnceAndPassesTwiceAtMost) {
    persistent_object* a = member(1);
    persistent_object* b = member(2);
    state.plans[object_id(b)].empty_times = -1;
    std::int32_t step[1] = {0};
    group_regenerate(group_, &work_, 0, 0, step);
    EXPECT_EQ(evaluations_of(a), 2);
    EXPECT_EQ(evaluations_of(b), 2);
    ASSERT_EQ(state.bodies.size(), 2u);
    EXPECT_TRUE(valid(state.bodies[0]));
    EXPECT_TRUE(valid(state.bodies[1]));
    EXPECT_EQ(static_cast<kernel_tag>(object_word(a, MODEL_NODE_RESULT)), state.bodies[1]);
    EXPECT_EQ(static_cast<kernel_tag>(object_get_link13(group_)), state.bodies[1]);
}

TEST_F(GroupStep, AGroupWhoseFirstNodeIsRegeneratedLosesItsResult) {
    persistent_object* a = member(1);
    const kernel_tag combined = combined_result_with(a);
    node_chain_flag_set(a, 0);  // the identity's object is not the step's to delete
    std::int32_t step[1] = {0};
    group_regenerate(group_, &work_, 0, 0, step);
    EXPECT_EQ(step[0], 1);
    EXPECT_FALSE(valid(combined));
    EXPECT_EQ(object_get_link13(group_), 0);
    EXPECT_TRUE(valid(static_cast<kernel_tag>(object_word(a, MODEL_NODE_RESULT))));
}

// While a batch rebuilds the group (its key is marked under rebuild), the group step keeps the
// combined result the batch itself replaces; once the batch's set is freed, the same step drops it.
TEST_F(GroupStep, AGroupUnderRebuildKeepsItsResultUntilTheBatchEnds) {
    persistent_object* a = member(1);
    const kernel_tag combined = combined_result_with(a);
    node_chain_flag_set(a, 0);
    const auto key = static_cast<std::int32_t>(combined);
    rebuild_number_mark(key);
    rebuild_number_mark(key);  // a second mark of one key is one member
    EXPECT_EQ(node_in_global_set(key), 1);
    EXPECT_EQ(node_in_global_set(key + 1), 0);
    EXPECT_EQ(node_in_global_set(0), 0);
    std::int32_t step[1] = {0};
    group_regenerate(group_, &work_, 0, 0, step);
    EXPECT_TRUE(valid(combined));
    EXPECT_EQ(object_get_link13(group_), key);
    rebuild_numbers_free();
    EXPECT_EQ(node_in_global_set(key), 0);
    node_chain_flag_set(a, 0);
    group_regenerate(group_, &work_, 0, 0, step);
    EXPECT_FALSE(valid(combined));
    EXPECT_EQ(object_get_link13(group_), 0);
}

// A pass in which a member fails: what the failing member made in the kernel is rolled back, the
// members before it keep their new bodies, and the body made before the pass is as it was.
TEST_F(GroupStep, AFailedPassLeavesTheBodiesAsTheyWere) {
    persistent_object* a = member(1);
    persistent_object* b = member(2);
    state.plans[object_id(b)] = {670501, -1};
    const double corner[3] = {0.0, 0.0, 5.0};
    const double size[3] = {1.0, 1.0, 1.0};
    kernel_tag combined = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &combined), 0);
    object_set_link13(group_, combined);
    std::int32_t step[1] = {0};
    group_regenerate(group_, &work_, 0, 0, step);
    ASSERT_EQ(state.bodies.size(), 2u);
    EXPECT_TRUE(valid(combined)) << "the combined result made before the pass";
    EXPECT_TRUE(valid(state.bodies[0])) << "the member regenerated before the failure";
    EXPECT_EQ(static_cast<kernel_tag>(object_word(a, MODEL_NODE_RESULT)), state.bodies[0]);
    EXPECT_FALSE(valid(state.bodies[1])) << "the failing member's body is rolled back";
    EXPECT_EQ(object_word(b, MODEL_NODE_RESULT), 0u);
    EXPECT_EQ(evaluations_of(b), 1);
    EXPECT_EQ(node_chain_flag_is_clear(b), 0) << "the failing member stays to regenerate";
}

}  // namespace
