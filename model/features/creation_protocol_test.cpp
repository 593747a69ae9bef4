// The working-node test of the feature services on the real store: the node that the session
// holds as its working node is the only one that is not "not the working node".
#include <gtest/gtest.h>

#include "model/features/creation_protocol.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"
#include "services/features/creation_finish.h"

namespace {

class CreationProtocol : public nodes_test::CurrentModel {
protected:
    static void working_node_set(persistent_object* node) {
        object_word_set(session_record_get(), SESSION_CURRENT_NODE,
                        node == nullptr ? 0u : object_id(node));
    }
    static std::int32_t not_working(persistent_object* object) {
        std::int32_t out = -1;
        node_is_not_working_node(&object, &out);
        return out;
    }
    void TearDown() override { working_node_set(nullptr); }
};

TEST_F(CreationProtocol, OnlyTheSessionsWorkingNodeIsTheWorkingNode) {
    persistent_object* working = new_node();
    persistent_object* other = new_node();

    working_node_set(nullptr);
    EXPECT_EQ(not_working(working), 1) << "no working node: every node differs";
    EXPECT_EQ(not_working(nullptr), 0) << "no working node: null is the working node";

    working_node_set(working);
    EXPECT_EQ(not_working(working), 0);
    EXPECT_EQ(not_working(other), 1);
    EXPECT_EQ(not_working(nullptr), 1);

    working_node_set(other);
    EXPECT_EQ(not_working(working), 1);
    EXPECT_EQ(not_working(other), 0);
}

}  // namespace

namespace {

// The finishing services answer the entity handle the node keeps, so that the handler stores it
// back unchanged; a null node gives 0.
TEST_F(CreationProtocol, TheFinishingServicesAnswerTheNodesEntityHandle) {
    persistent_object* node = new_node();
    object_word_set(node, MODEL_NODE_ENTITY, 41);
    for (auto finish : {creation_handler_finish, creation_handler_finish_b}) {
        std::int32_t result = -1;
        std::int32_t status = -1;
        finish(node, &result, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(result, 41);
        finish(nullptr, &result, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
