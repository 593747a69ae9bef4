// The timing of kernel operations: which timers run in each mode and what the detailed mode
// prints when an operation ends.
#include <gtest/gtest.h>

#include <string>

#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "runtime/timers.h"
#include "testsupport/capture.h"

namespace {

using testsupport::StderrCapture;

// The timers are the first three of the table: whole operation, display part, detail.
constexpr std::int32_t WHOLE = 0, DISPLAY = 1, DETAIL = 2;

// Spends CPU time until the process's clock has moved on.
void spend_cpu() {
    const double start = cpu_seconds();
    volatile double sink = 0;
    while (cpu_seconds() == start) sink = sink + 1;  // exact: waits for the next tick
}

class KernelTiming : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

TEST_F(KernelTiming, OffMakesTheTimersOnFirstStartButRunsNone) {
    double reading[4] = {1, 1, 1, 1};
    kernel_timing_read(reading);
    for (const double value : reading) EXPECT_EQ(value, 0.0);
    EXPECT_EQ(kernel_timing_mode_get(), 0);
    kernel_timing_start(7);
    for (const std::int32_t timer : {WHOLE, DISPLAY, DETAIL}) EXPECT_EQ(timer_is_running(timer), 0);
    EXPECT_EQ(timer_new(0), 3);  // the three are made
    StderrCapture capture;
    kernel_timing_stop();
    EXPECT_EQ(capture.text(), "");
}

TEST_F(KernelTiming, SimpleModeTimesTheWholeOperationQuietly) {
    EXPECT_EQ(kernel_timing_mode_set(2), 2);
    kernel_timing_start(7);
    EXPECT_EQ(timer_is_running(WHOLE), 1);
    EXPECT_EQ(timer_is_running(DETAIL), 0);
    spend_cpu();
    StderrCapture capture;
    kernel_timing_stop();
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(timer_is_running(WHOLE), 0);
    double reading[4] = {};
    kernel_timing_read(reading);
    EXPECT_GT(reading[0], 0.0);
    EXPECT_EQ(reading[2], 0.0);
    // Stop without a running operation changes nothing; the next operation starts afresh.
    kernel_timing_stop();
    kernel_timing_start(8);
    EXPECT_EQ(timer_is_running(WHOLE), 1);
    kernel_timing_reset();
    kernel_timing_read(reading);
    EXPECT_LT(reading[0], 0.5);
}

TEST_F(KernelTiming, DetailedModePrintsEachOperationWithItsDisplayPartWhenThereIsOne) {
    kernel_timing_mode_set(1);
    kernel_timing_start(41);
    EXPECT_EQ(timer_is_running(WHOLE), 1);
    EXPECT_EQ(timer_is_running(DETAIL), 1);
    StderrCapture first;
    kernel_timing_stop();
    const std::string without_display = first.text();
    EXPECT_NE(without_display.find("Kernel operation 41: detail "), std::string::npos)
        << without_display;
    EXPECT_EQ(without_display.find("display"), std::string::npos) << without_display;
    EXPECT_EQ(timer_is_running(WHOLE), 0);
    EXPECT_EQ(timer_is_running(DETAIL), 0);

    kernel_timing_start(42);
    kernel_timing_display_start();
    spend_cpu();
    kernel_timing_display_stop();
    StderrCapture second;
    kernel_timing_stop();
    const std::string with_display = second.text();
    EXPECT_NE(with_display.find("Kernel operation 42: detail "), std::string::npos) << with_display;
    EXPECT_NE(with_display.find(", display "), std::string::npos) << with_display;
    // The display part is counted afresh for the next operation.
    double reading[4] = {};
    kernel_timing_read(reading);
    EXPECT_EQ(reading[2], 0.0);
}

TEST_F(KernelTiming, TheDisplayBracketBeforeAnyOperationHasItsTimer) {
    kernel_timing_display_start();
    EXPECT_EQ(timer_is_running(DISPLAY), 1);
    kernel_timing_display_stop();
    EXPECT_EQ(timer_is_running(DISPLAY), 0);
}

}  // namespace
