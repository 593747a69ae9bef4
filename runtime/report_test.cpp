// Reporters and guards: the kinds of unwinding.
#include "runtime/report.h"

#include <gtest/gtest.h>

TEST(GuardSection, ErrorUnwindsToInnermostJumpGuard) {
    int reached = 0;
    const bool finished = guard_jump([&] {
        reached = 1;
        report_error_code(__FILE__, __LINE__, 630005, "bad key %d", 7);
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(last_error_code(), 630005);
    EXPECT_EQ(guard_depth(), 0);
}

TEST(GuardSection, AbortPassesJumpGuardsToCleanupGuard) {
    bool inner_returned = true;
    const bool finished = guard_cleanup([&] {
        inner_returned = guard_jump([] { report_abort_code(__FILE__, __LINE__, 31012, "abort"); });
    });
    EXPECT_FALSE(finished);
    EXPECT_TRUE(inner_returned);  // never assigned: the jump guard was passed by
}
