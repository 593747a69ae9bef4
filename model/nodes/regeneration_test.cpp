// The evaluation phase of a regeneration on the real store, checkpoints and kernel, with class
// operations from the shared double of the class modules: where checkpoints are taken, what a
// failing node's action does, and that a rollback takes back what the failing node made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/classes/classes_testing.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {

using classes_testing::state;

// A checkpoint participant that takes nothing but notes in the double's log that a checkpoint
// was taken, so that the log shows which node each checkpoint came before.
std::int32_t note_checkpoint(std::int32_t* cell) {
    state.log.push_back("checkpoint");
    *cell = 1;
    return 0;
}

class Regeneration : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        checkpoint_callbacks callbacks;
        callbacks.snapshot = note_checkpoint;
        std::int32_t index = 0;
        ASSERT_EQ(checkpoint_participant_register(callbacks, CHECKPOINT_ROLE_ORDINARY, 0, &index),
                  0);
    }
    // Nodes of the class with order keys 1, 2, ..., on the session's regenerated list and in one
    // step of no group.
    std::vector<persistent_object*> regenerated(std::int32_t count, class_id cls) {
        std::vector<persistent_object*> nodes;
        step_ = regeneration_step_create(&steps_);
        std::uint32_t* list = &object_words(session_record_get())[SESSION_REGENERATED_LIST];
        for (std::int32_t k = 1; k <= count; ++k) {
            persistent_object* node = new_node();
            classes_testing::node_classify(node, cls);
            object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(k));
            object_list_append(node, list);
            object_list_append(node, &step_->nodes);
            nodes.push_back(node);
        }
        return nodes;
    }
    // The positions (from 1) of the nodes before which a checkpoint was taken, from the log.
    std::vector<std::int32_t> checkpoint_positions(const std::vector<persistent_object*>& nodes) {
        std::vector<std::int32_t> positions;
        bool pending = false;
        for (const std::string& entry : state.log) {
            if (entry == "checkpoint") {
                pending = true;
                continue;
            }
            for (std::size_t k = 0; k < nodes.size(); ++k)
                if (pending && entry == "evaluate " + std::to_string(object_id(nodes[k])))
                    positions.push_back(static_cast<std::int32_t>(k) + 1);
            pending = false;
        }
        return positions;
    }
    static bool marked(const persistent_object* node) {
        return (object_word(node, MODEL_NODE_FLAGS) & 0xFFu) != 0;
    }
    static bool body_valid(const persistent_object* node) {
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        std::int32_t valid = 0;
        return body != 0 && kernel_entity_is_valid(body, &valid) == 0 && valid == 1;
    }
    // Runs the loop under a guard: 0 when it finished, else the code that ended it.
    message_code evaluate() {
        message_code ended = 0;
        if (!guard_jump([&] { regeneration_evaluate_nodes(2, steps_, nullptr); })) {
            ended = last_error_code();
            error_mark_handled();
        }
        return ended;
    }
    void TearDown() override { regeneration_steps_free(steps_); }
    regeneration_step* steps_ = nullptr;
    regeneration_step* step_ = nullptr;
};

std::vector<std::int32_t> odd_positions(std::int32_t last) {
    std::vector<std::int32_t> positions;
    for (std::int32_t k = 1; k <= last; k += 2) positions.push_back(k);
    return positions;
}

TEST_F(Regeneration, CheckpointsComeAboutEveryTenthOfTheListAndNeverBeforeAMarkedNode) {
    const class_id cls = classes_testing::feature_class("regen_plain", {});
    const struct {
        std::int32_t count;
        std::int32_t marked;  // position of a node marked beforehand, 0 for none
        std::vector<std::int32_t> expected;
    } cases[] = {
        {25, 0, odd_positions(25)},  // interval 2
        {5, 0, {1, 2, 3, 4, 5}},     // interval 1
        {5, 3, {1, 2, 4, 5}},        // the marked node takes none
        {1, 0, {1}},
    };
    for (const auto& c : cases) {
        state.log.clear();
        regeneration_steps_free(steps_);
        steps_ = nullptr;
        object_list_delete_all(&object_words(session_record_get())[SESSION_REGENERATED_LIST]);
        const std::vector<persistent_object*> nodes = regenerated(c.count, cls);
        if (c.marked != 0) object_word_set(nodes[c.marked - 1], MODEL_NODE_FLAGS, 1);
        ASSERT_EQ(evaluate(), 0) << c.count;
        EXPECT_EQ(checkpoint_positions(nodes), c.expected) << c.count << " nodes";
        for (persistent_object* node : nodes) EXPECT_TRUE(body_valid(node));
    }
}

TEST_F(Regeneration, AnEmptyListEvaluatesNothing) {
    ASSERT_EQ(evaluate(), 0);
    EXPECT_TRUE(state.log.empty());
}

// A node that fails while the message flag is set ends the regeneration with 670024; what it
// made is rolled back with the kernel's snapshot.
TEST_F(Regeneration, AFailingNodeEndsTheRegenerationWhenTheMessageFlagIsSet) {
    const class_id cls = classes_testing::feature_class("regen_failing", {});
    const std::vector<persistent_object*> nodes = regenerated(4, cls);
    state.plans[object_id(nodes[2])] = {GENERIC_ERROR_CODE, -1};
    regeneration_message_flag_set(1);
    EXPECT_EQ(evaluate(), REGENERATION_ENDED);
    EXPECT_TRUE(body_valid(nodes[1]));
    EXPECT_EQ(object_word(nodes[2], MODEL_NODE_RESULT), 0u) << "rolled back";
    EXPECT_EQ(state.bodies_made, 3);
    // The kernel is back where it was before the failing node: the body it made is gone, the
    // bodies of the nodes before it are as they were.
    ASSERT_EQ(state.bodies.size(), 3u);
    auto live = [](kernel_tag body) {
        std::int32_t valid = 0;
        return kernel_entity_is_valid(body, &valid) == 0 && valid == 1;
    };
    EXPECT_TRUE(live(state.bodies[0]));
    EXPECT_TRUE(live(state.bodies[1]));
    EXPECT_FALSE(live(state.bodies[2]));
}

// Without the message flag and without a suppressible class no action is allowed: the node's own
// code unwinds.
TEST_F(Regeneration, WithNoActionAllowedTheNodesOwnCodeUnwinds) {
    const class_id cls = classes_testing::feature_class("regen_unallowed", {});
    const std::vector<persistent_object*> nodes = regenerated(2, cls);
    constexpr message_code own_code = 670500;
    state.plans[object_id(nodes[0])] = {own_code, -1};
    EXPECT_EQ(evaluate(), own_code);
}

// A suppressible node that fails is rolled back, marked, and the later nodes still run; after
// the failure a checkpoint comes before every node until one succeeds.
TEST_F(Regeneration, ASuppressibleFailingNodeIsMarkedAndLaterNodesRun) {
    const class_id cls =
        classes_testing::feature_class("regen_suppressible", {PROPERTY_SUPPRESSIBLE});
    const std::vector<persistent_object*> nodes = regenerated(25, cls);
    state.plans[object_id(nodes[3])] = {GENERIC_ERROR_CODE, -1};
    ASSERT_EQ(evaluate(), 0);
    EXPECT_TRUE(marked(nodes[3]));
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (k != 3) {
            EXPECT_FALSE(marked(nodes[k])) << k;
        }
        EXPECT_TRUE(body_valid(nodes[k])) << k;
    }
    // Positions 1 and 3 as usual; node 4 fails and rolls back to the checkpoint before node 3,
    // which puts the walk back at node 3: a checkpoint before it (the failure), node 3 succeeds,
    // the now marked node 4 takes none, and the count goes on from node 5.
    std::vector<std::int32_t> expected = {1, 3, 3};
    for (std::int32_t k = 5; k <= 25; k += 2) expected.push_back(k);
    EXPECT_EQ(checkpoint_positions(nodes), expected);
}

// A failing node whose class allows suppression but which can never be suppressed (a node that
// is never live): before the mend it was rolled back and evaluated again without end; now the
// regeneration ends with 670024.
TEST_F(Regeneration, ANodeThatStaysUnsuppressedEndsTheRegeneration) {
    const class_id cls = classes_testing::feature_class(
        "regen_never_live", {PROPERTY_SUPPRESSIBLE, PROPERTY_IDENTITY_FROM_RESULT});
    const std::vector<persistent_object*> nodes = regenerated(3, cls);
    state.plans[object_id(nodes[1])] = {GENERIC_ERROR_CODE, -1};
    EXPECT_EQ(evaluate(), REGENERATION_ENDED);
    EXPECT_FALSE(marked(nodes[1]));
}

// One node's step: a node of the skip set is left alone; another gets operation 9's body, or the
// operation's answer comes back as the status.
TEST_F(Regeneration, NodeEvaluationStepSkipsTheSkipSetAndStoresTheBody) {
    const class_id cls = classes_testing::feature_class("regen_step", {});
    const std::vector<persistent_object*> nodes = regenerated(2, cls);
    persistent_object* skip = objset_create(nullptr);
    objset_insert(skip, nodes[0]);
    std::int32_t flag = 0;
    std::int32_t status = -1;
    node_evaluate_step(nodes[0], 2, 0, &flag, skip, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(state.log.empty());
    EXPECT_EQ(object_word(nodes[0], MODEL_NODE_RESULT), 0u);
    node_evaluate_step(nodes[1], 2, 0, &flag, skip, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(body_valid(nodes[1]));
    state.plans[object_id(nodes[1])] = {670501, 1};
    node_evaluate_step(nodes[1], 2, 0, &flag, nullptr, &status);
    EXPECT_EQ(status, 670501);
}

}  // namespace
