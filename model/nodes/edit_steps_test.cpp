// The edit of a node in a batch run: nobody answers, so the walk ends at its first step keeping
// the work instead of waiting; the batch answers of the choice end their loops too.
#include <gtest/gtest.h>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/checkpoints.h"
#include "objdb/objdb.h"
#include "services/features/features.h"
#include "startup/startup.h"

namespace {

TEST(NodeEdit, ABatchRunEndsTheStepsWithoutInput) {
    model_data_start();
    startup_object_services();
    EXPECT_EQ(node_edit_steps(), NODE_EDIT_ENDED);

    std::int32_t flag = -1, answer = -1;
    choice_mode_get(&flag);
    choice_default_get(&answer);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(answer == 2 || answer == 5);
    std::int32_t step = 0, done = 0;
    for (std::int32_t walked = 0; done == 0 && walked < 10; ++walked)
        node_edit_navigate(&step, &done);
    EXPECT_EQ(done, 1);
}

}  // namespace

namespace {

class NodeEditMark : public nodes_test::CurrentModel {};

// Step 1 takes a mark on first entry; each later entry returns the model to it: a node made after
// the mark is gone each time, and the mark stays for the next return.
TEST_F(NodeEditMark, EnteringStepOneAgainReturnsToItsMark) {
    std::int32_t mark = 0;
    checkpoint_toggle(&mark);
    ASSERT_NE(mark, 0);
    persistent_object* before = new_node();
    for (std::int32_t entry = 2; entry <= 3; ++entry) {
        SCOPED_TRACE(entry);
        persistent_object* made = new_node();
        const std::int32_t held = mark;
        checkpoint_toggle(&mark);
        EXPECT_EQ(mark, held);
        EXPECT_EQ(object_is_valid(made), 0);
    }
    EXPECT_EQ(object_is_valid(before), 0) << "made after the mark too";
    EXPECT_EQ(checkpoint_release(mark, nullptr), 0);
}

}  // namespace
