// The kernel status report through the program's message catalogue, and the parameter ranges of
// curve entities of a built model.
#include "export/convert/kernel_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_items.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

// Messages are caught by an observer on the output route, so the report is checked as the lines it
// prints. The defaults are read first, and status 0 must leave the caught list empty.
TEST(KernelReports, ANonzeroStatusPrintsTheKernelFailureOnce) {
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    EXPECT_EQ(api_status_text(0), 0);
    EXPECT_TRUE(fixture::routed().empty());

    // One status of each sign, since the report words them differently: 5003 stands alone in the
    // first line, while -2 is followed by "of the kernel interface". Both reports run to three
    // lines, of which only the first is compared.
    struct Case {
        std::int32_t status;
        const char* first_line;
    } const cases[] = {
        {5003, "The modelling kernel failed: status 5003\n"},
        {-2, "The modelling kernel failed: status -2 of the kernel interface\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of three covers this status alone.
        fixture::routed().clear();
        EXPECT_EQ(api_status_text(c.status), 1);
        ASSERT_EQ(fixture::routed().size(), 3u) << c.status;
        EXPECT_EQ(fixture::routed()[0].line, c.first_line);
    }
    // The observer outlives the test body unless it is removed here.
    output_route_observer_set(nullptr);
}

TEST(KernelReports, CurveParameterRangesByClass) {
    model_data_start();
    testsupport::TempDir dir{"range."};
    // The arc runs from 270 to 90 degrees, so its end lies below its start and the full-turn rule
    // applies.
    const std::int32_t handle = model_data_test::built_model_open(
        "arc 1 1  0 0 0  1  270 90\nline 1 1  0 0 0  1 0 0\n", dir.file("range.mdl"));
    ASSERT_NE(handle, 0);
    const auto model = static_cast<std::uint32_t>(handle);

    double start = -1.0, end = -1.0;
    ASSERT_EQ(curve_param_range_get(model_data_test::entities_of_class(model, 5)[0], &start, &end),
              1);
    // 270 degrees is 1.5 pi; 90 degrees is 0.5 pi, which is below that and so becomes 2.5 pi. The
    // comparison allows for rounding in the angles, whereas the line's 0 and 1 below must be
    // exact.
    EXPECT_DOUBLE_EQ(start, 1.5 * M_PI);
    EXPECT_DOUBLE_EQ(end, 0.5 * M_PI + KERNEL_FULL_TURN);
    ASSERT_EQ(curve_param_range_get(model_data_test::entities_of_class(model, 3)[0], &start, &end),
              1);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 1.0);
    // No successful range above gives -1, so a start still at -1 shows that entity 0 wrote nothing
    // there.
    start = end = -1.0;
    EXPECT_EQ(curve_param_range_get(0, &start, &end), 0);
    EXPECT_EQ(start, -1.0);
    input_model_close();
}

// The model settings record starts from zeros and the front end's names, and takes what the
// model's settings entity keeps.
TEST(KernelReports, TheModelSettingsComeFromTheModelsSettingsEntity) {
    model_data_start();
    testsupport::TempDir dir{"settings."};
    ASSERT_NE(model_data_test::built_model_open("point 1 1  0 0 0\n", dir.file("s.mdl")), 0);
    std::int16_t values[MODEL_SETTINGS_VALUES];
    double reals[MODEL_SETTINGS_REALS];
    char first[MODEL_SETTINGS_TEXT_LENGTH + 1] = "FRONT1";
    char second[MODEL_SETTINGS_TEXT_LENGTH + 1] = "FRONT2";
    // Filled with 5 so that the zeros expected below must have been written by the call.
    std::fill(values, values + MODEL_SETTINGS_VALUES, std::int16_t{5});
    std::fill(reals, reals + MODEL_SETTINGS_REALS, 5.0);
    model_settings_data(values, reals, first, second);
    EXPECT_EQ(values[89], 0);
    EXPECT_EQ(reals[48], 0.0);
    EXPECT_STREQ(first, "FRONT1");
    EXPECT_STREQ(second, "FRONT2");

    // The model now gets a settings entity of its own, with values that differ from both the zeros
    // and the 5s.
    std::int32_t class_code = CLASS_MODEL_RECORD.value, subtype = 0;
    entity_tag settings = 0;
    entity_create_in_context(&class_code, &subtype, &settings);
    std::fill(values, values + MODEL_SETTINGS_VALUES, std::int16_t{3});
    std::fill(reals, reals + MODEL_SETTINGS_REALS, 0.5);
    drawing_settings_set(settings, values, reals, "MODEL", "M2");
    // Overwritten again, so that a 3 read back can only come from the entity and not from this
    // array's earlier contents.
    std::fill(values, values + MODEL_SETTINGS_VALUES, std::int16_t{5});
    model_settings_data(values, reals, first, second);
    EXPECT_EQ(values[89], 3);
    EXPECT_EQ(reals[0], 0.5);
    EXPECT_STREQ(first, "MODEL");
    EXPECT_STREQ(second, "M2");
    input_model_close();
}

}  // namespace
