// The answers of a curve feature's rebuild that depend on its old body, on the real kernel, and
// the message codes of failed curve builds.
#include <gtest/gtest.h>

#include <vector>

#include "model/features/curve_creation.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/curve_features.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"

namespace {

class CurveRebuildChecks : public nodes_test::CurrentModel {};

// A solid's open profile is a change of its kind, a sheet's is accepted, and a sheet whose profile
// closes would become a solid; any other answer passes unchanged.
TEST_F(CurveRebuildChecks, TheProfileAnswerIsSettledByTheOldBodysKind) {
    kernel_tag solid = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&solid);
    ASSERT_FALSE(faces.empty());
    std::int32_t sheet = 0, error = 0;
    kernel_entry_069(&faces[0], &sheet, &error);
    ASSERT_EQ(error, 0);
    const struct {
        kernel_tag body;
        std::int32_t answer;
        std::int32_t settled;
    } cases[] = {
        {solid, CURVE_PROFILE_OPEN, CURVE_BODY_SOLID_TO_SHEET},
        {solid, 0, 0},
        {sheet, CURVE_PROFILE_OPEN, 0},
        {sheet, 0, CURVE_BODY_SHEET_TO_SOLID},
        {sheet, CURVE_BUILD_FAILED, CURVE_BUILD_FAILED},
        {solid, CURVE_BUILD_FAILED, CURVE_BUILD_FAILED},
    };
    for (const auto& c : cases) {
        std::int32_t status = c.answer;
        body_type_status_adjust(c.body, &status);
        EXPECT_EQ(status, c.settled) << "body " << c.body << " answer " << c.answer;
    }
}

TEST_F(CurveRebuildChecks, KernelFailuresOfACurveBuildAreToldAsMessageCodes) {
    const struct {
        std::int32_t kernel;
        std::int32_t message;
    } cases[] = {
        {KERNEL_SWEEP_NO_BODY, CURVE_BUILD_NOT_CONSTRUCTED},
        {KERNEL_ANSWER_FAILED, CURVE_BUILD_NOT_CONSTRUCTED},
        {KERNEL_BOOLEAN_NOT_SOLID, KERNEL_OUTCOME_REFUSED},
        {KERNEL_SWEEP_NOT_CLOSED, CURVE_BUILD_NOT_CLOSED},
        {KERNEL_NO_FOOT, CURVE_BUILD_SELF_CROSSING},
        {KERNEL_BOOLEAN_FAILED, CURVE_BUILD_FAILED},
        {1, CURVE_BUILD_FAILED},
    };
    for (const auto& c : cases) {
        std::int32_t code = c.kernel;
        curve_kernel_code_map(&code);
        EXPECT_EQ(code, c.message) << c.kernel;
    }
}

}  // namespace
