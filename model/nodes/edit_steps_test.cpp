// The edit of a node in a batch run: nobody answers, so the walk ends at its first step keeping
// the work instead of waiting; the batch answers of the choice end their loops too.
#include <gtest/gtest.h>

#include "model/nodes/nodes.h"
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
