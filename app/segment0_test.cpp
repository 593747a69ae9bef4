// The segment-0 handler of the entity database on real models: the pass callbacks tell every
// loaded model that a pass starts and ends.
#include <gtest/gtest.h>

#include "app/app.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/session.h"
#include "services/shared/container_passes.h"
#include "testsupport/files.h"

namespace {

using entitydb_test::Model;

class Segment0 : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        first = entitydb_test::model(dir.file("first.mdl").c_str());
        second = entitydb_test::model(dir.file("second.mdl").c_str());
    }
    void TearDown() override {
        set_current_second_raw(0);
        archive_testing::session_models_unload();
    }

    testsupport::TempDir dir{"segment0."};
    Model first{}, second{};
};

// With a second current model every loaded model is told of the pass and of its end, nested
// passes included; with none the begin tells no model, and the end of a pass never begun leaves
// the models outside any pass.
TEST_F(Segment0, APassIsToldToEveryLoadedModelOnlyWhileASecondModelIsCurrent) {
    set_current_second_raw(second.id);
    segment0_pass_begin(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 1);
    EXPECT_EQ(container_pass_depth(second.id), 1);
    segment0_pass_begin(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 2) << "a nested pass";
    segment0_pass_end(nullptr);
    segment0_pass_end(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 0);
    EXPECT_EQ(container_pass_depth(second.id), 0);

    set_current_second_raw(0);
    segment0_pass_begin(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 0);
    EXPECT_EQ(container_pass_depth(second.id), 0);
    segment0_pass_end(nullptr);
    EXPECT_EQ(container_pass_depth(first.id), 0) << "an end without a begin is ignored";
}

}  // namespace
