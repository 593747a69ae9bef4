// The solid output settings file: values taken, refused with the message naming value, keyword,
// file, bounds and default, truncated, given twice; words that are no keyword and a missing file.
#include "export/convert/solid_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "testsupport/files.h"

namespace {

// Fixture for settings that are process-wide state: a test writes its text with read(), which
// loads it through solid_settings_read_file, then compares solid_settings_current() and the
// message lines gathered in fixture::routed(). SetUp and TearDown bracket each test so that
// neither values nor the output observer carry over.
class SolidSettings : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        fixture::routed().clear();
        output_route_observer_set(fixture::route_keep);
    }
    void TearDown() override {
        output_route_observer_set(nullptr);
        // A null name resets the settings to their defaults without opening a file, so values read
        // here do not reach later tests.
        solid_settings_read_file(nullptr);
    }
    // Reads the text as the settings file; answers the file's name.
    std::string read(const std::string& text) {
        const std::string name = dir.file("solid.set");
        testsupport::write_file(name, text);
        // Cleared before the read, so afterwards the routed lines belong to this text alone.
        fixture::routed().clear();
        solid_settings_read_file(name.c_str());
        return name;
    }
    testsupport::TempDir dir{"solidset."};
};

TEST_F(SolidSettings, ValuesOutsideTheirRangeAreReportedAndKeepTheDefault) {
    // The rows follow the reader's steps. "face_rounds 0.5" is truncated to 0 before the range
    // check, so the message shows 0, while 7.9 passes as 7. "face_linear_steps 7.5" stops the
    // integer parse at the point and yields NaN. A repeated keyword is stored each time, so 20
    // replaces 10.
    struct Case {
        const char* text;
        std::int32_t solid_settings::*field;
        std::int32_t expected;
        // A printf format whose single %s takes the settings file's name, known only once the text
        // is written.
        const char* message;  // null: none
    } const cases[] = {
        {"face_linear_steps 0", &solid_settings::face_linear_steps, 5,
         "The value 0 of face_linear_steps in %s lies outside 0 to 100; 5 is taken.\n"},
        {"face_linear_steps 101", &solid_settings::face_linear_steps, 5,
         "The value 101 of face_linear_steps in %s lies outside 0 to 100; 5 is taken.\n"},
        {"face_linear_steps 100", &solid_settings::face_linear_steps, 100, nullptr},
        {"face_rounds 7.9", &solid_settings::face_rounds, 7, nullptr},
        {"face_rounds 0.5", &solid_settings::face_rounds, 5,
         "The value 0 of face_rounds in %s lies outside 0 to 100; 5 is taken.\n"},
        {"facet_opt25_switch 2", &solid_settings::facet_opt25_switch, 0,
         "The value 2 of facet_opt25_switch in %s lies outside 0 to 1; 0 is taken.\n"},
        {"facet_opt26_value -1", &solid_settings::facet_opt26_value, -1, nullptr},
        {"facet_opt26_value 6", &solid_settings::facet_opt26_value, 0,
         "The value 6 of facet_opt26_value in %s lies outside 0 to 5; 0 is taken.\n"},
        // A whole number is asked for: the word must be one.
        {"face_linear_steps 7.5", &solid_settings::face_linear_steps, 5,
         "The value nan of face_linear_steps in %s lies outside 0 to 100; 5 is taken.\n"},
        {"face_linear_steps 10 face_linear_steps 20", &solid_settings::face_linear_steps, 20,
         nullptr},
        {"words before face_linear_steps 9 and after", &solid_settings::face_linear_steps, 9,
         nullptr},
    };
    for (const Case& c : cases) {
        const std::string name = read(c.text);
        EXPECT_EQ(solid_settings_current().*c.field, c.expected) << c.text;
        if (c.message == nullptr) {
            EXPECT_TRUE(fixture::routed().empty()) << c.text;
            continue;
        }
        // An assertion that ends the test, because element 0 is read below and must exist.
        ASSERT_EQ(fixture::routed().size(), 1u) << c.text;
        char expected[512];
        std::snprintf(expected, sizeof expected, c.message, name.c_str());
        EXPECT_EQ(fixture::routed()[0].line, expected);
    }
}

TEST_F(SolidSettings, RealsAreTakenInSinglePrecisionWithinTheirRanges) {
    // Expected values are compared exactly. An accepted 0.1 passes through float, so its row needs
    // 0.1f widened to double; a refused value leaves the default, which stays the plain double
    // 0.1. The -0 row matches 0.0 because the two compare equal.
    struct Case {
        const char* text;
        double solid_settings::*field;
        double expected;
        bool refused;
    } const cases[] = {
        {"face_log_factor 0", &solid_settings::face_log_factor, 5.0, true},
        {"face_log_factor 10", &solid_settings::face_log_factor, 10.0, false},
        {"face_spare_limit 20000", &solid_settings::face_spare_limit, 20000.0, false},
        {"face_spare_limit -0", &solid_settings::face_spare_limit, 0.0, false},
        {"face_spare_limit -1", &solid_settings::face_spare_limit, 1.0, true},
        {"facet_opt29_v1 1.5", &solid_settings::facet_opt29_v1, 0.0003, true},
        {"facet_opt29_v1 0.1", &solid_settings::facet_opt29_v1, static_cast<double>(0.1f), false},
        {"face_cap_4006 abc", &solid_settings::face_cap_4006, 0.1, true},
    };
    for (const Case& c : cases) {
        read(c.text);
        EXPECT_EQ(solid_settings_current().*c.field, c.expected) << c.text;
        EXPECT_EQ(fixture::routed().size(), c.refused ? 1u : 0u) << c.text;
    }
}

TEST_F(SolidSettings, EveryReadStartsFromTheDefaults) {
    // Both values differ from their defaults (0.001 and 5), so a later read that failed to reset
    // them would show.
    read("face_cap_4001 0.5 face_rounds 3");
    EXPECT_EQ(solid_settings_current().face_rounds, 3);
    // The file is never written: the reset comes before the open, so a failed open still leaves
    // the defaults.
    solid_settings_read_file(dir.file("missing.set").c_str());
    EXPECT_EQ(solid_settings_current().face_rounds, 5);
    EXPECT_EQ(solid_settings_current().face_cap_4001, 0.001);
    // The second read bypassed read() and cleared nothing, so this covers both reads.
    EXPECT_TRUE(fixture::routed().empty());
}

}  // namespace
