/*
 * Checks that file_status_report prints for negative statuses alone, by capturing both output
 * streams and comparing the end of the output with a line built from file_status_text, which the
 * report uses too.
 */
#include "app/file_status.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/fileunit.h"

namespace {

std::string status_text(std::int32_t status) {
    counted_string text{};
    file_status_text(&status, &text);
    return std::string(text.text, static_cast<std::size_t>(text.length));
}

TEST(FileStatusReport, ANegativeStatusIsNamedWithItsContextAndOthersPrintNothing) {
    const struct {
        std::int32_t status;
        bool printed;
    } cases[] = {{0, false}, {5, false}, {-1, true}, {-17, true}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        file_status_report("statement file PART7.TXT", c.status);
        // Joined so that the check holds whichever of the two streams the report is written to.
        const std::string printed =
            testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (!c.printed) {
            EXPECT_EQ(printed, "") << c.status;
            continue;
        }
        // The message stream may first say once where its diagnostics go; the report is the line
        // that ends the output.
        const std::string line = "statement file PART7.TXT: " + status_text(c.status) + "\n";
        // Stops the test on output that is too short, where the unsigned subtraction below would
        // wrap.
        ASSERT_GE(printed.size(), line.size()) << c.status;
        EXPECT_EQ(printed.substr(printed.size() - line.size()), line) << c.status;
        EXPECT_FALSE(status_text(c.status).empty()) << c.status;
    }
}

}  // namespace
