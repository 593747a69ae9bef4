// The exporter's steps of the step driver: the names step's handling of the home variable.
#include "export/run/exporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/driver.h"
#include "testsupport/capture.h"

namespace {

using testsupport::StderrCapture;

// Counts newline characters, so a last line without one would not be counted.
std::size_t line_count(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

TEST(NamesStep, AHomeVariableThatCannotServeIsNamedAndRefused) {
    struct Case {
        const char* value;  // null: unset
        const char* printed;
    };
    // Any path the system takes works: /mddxf.drv just fits after the longest home.
    const std::string long_home = "/" + std::string(DRIVER_NAME_BUFFER_SIZE - 11, 'h');
    // The slash makes this DRIVER_NAME_BUFFER_SIZE - 11 characters; the 10 of /mddxf.drv bring it
    // to size - 1, leaving one for the terminating null. long_home is one character longer and
    // leaves none.
    const std::string longest_home = "/" + std::string(DRIVER_NAME_BUFFER_SIZE - 12, 'h');
    const Case cases[] = {
        {nullptr, "MDDXF_HOME is not set"},
        {"", "MDDXF_HOME is not set"},
        {long_home.c_str(), "MDDXF_HOME is too long"},
    };
    driver_callback_table table;
    driver_name_patterns patterns;
    driver_ops_init(&table, &patterns);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        if (c.value == nullptr)
            unsetenv("MDDXF_HOME");
        else
            setenv("MDDXF_HOME", c.value, 1);
        driver_args args = {1, nullptr, 0, nullptr, nullptr, &table, &patterns};
        // Made anew for each case, so the line count below covers one call of the step.
        StderrCapture capture;
        EXPECT_EQ(driver_step_names(&args), DRIVER_NO_HOME);
        const std::string text = capture.text();
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
        EXPECT_EQ(line_count(text), 1u);
        // A refusal leaves no home behind, yet the program name and the code are already kept by
        // then.
        EXPECT_EQ(driver_home_text(), nullptr);
        EXPECT_STREQ(driver_program_name(), "mddxf");
        EXPECT_STREQ(driver_kept_code(), "md");
    }
    // With a null buffer and size 0, snprintf writes nothing and returns the length without the
    // terminator.
    EXPECT_EQ(std::snprintf(nullptr, 0, patterns.fixed_name, longest_home.c_str(), "md", "dxf"),
              DRIVER_NAME_BUFFER_SIZE - 1);
    // The environment belongs to the whole process, so the last case's value would reach later
    // tests.
    unsetenv("MDDXF_HOME");
}
