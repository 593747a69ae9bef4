// The small entry points of the model files: unit factors and the kernel-busy guard.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include "runtime/report.h"

namespace {

TEST(UnitFactors, OneUntilAModelSetsThem) {
    double first = 0.0, second = 0.0;
    EXPECT_EQ(unit_factors_get(&first, &second), 0);
    EXPECT_EQ(first, 1.0);
    EXPECT_EQ(second, 1.0);
    unit_factors_set(25.4, 0.001);
    EXPECT_EQ(unit_factors_get(&first, &second), 0);
    EXPECT_EQ(first, 25.4);
    EXPECT_EQ(second, 0.001);
}

TEST(KernelBusy, LeaveClearsTheByteAndPopsTheGuard) {
    const std::int32_t depth = guard_depth();
    const std::int32_t id = kernel_busy_enter();
    EXPECT_EQ(kernel_busy_get(), 1);
    EXPECT_EQ(guard_depth(), depth + 1);
    EXPECT_EQ(id, depth + 1);
    kernel_busy_leave(id);
    EXPECT_EQ(kernel_busy_get(), 0);
    EXPECT_EQ(guard_depth(), depth);
}

// An error inside the kernel call unwinds through the busy guard: the byte is cleared and the
// unwind reaches the caller's jump guard.
TEST(KernelBusy, AnErrorUnwindingThroughTheGuardClearsTheByte) {
    const std::int32_t depth = guard_depth();
    const bool finished = guard_jump([] {
        kernel_busy_enter();
        report_error_code(__FILE__, __LINE__, 641001, "inside the kernel call");
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(last_error_code(), 641001);
    EXPECT_EQ(kernel_busy_get(), 0);
    EXPECT_EQ(guard_depth(), depth);
}

}  // namespace
