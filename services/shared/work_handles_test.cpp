// Work handles read model curves as the solid-feature steps read them: a line's ends, direction
// and length, an arc's centre, axes, radius and angles, the positions at two parameters; a handle
// closed is refused and its number given out again. The measure of two vectors is the length of
// their difference.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "access/access.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "services/shared/vector_measure.h"
#include "services/shared/work_handles.h"
#include "testsupport/files.h"

namespace {

// Opens work handles on a line and an arc made in a fresh model and compares what they report with
// values worked out by hand, then does the same for two vector helpers. The fixture prepares the
// session, model and current container for each handle test and unloads the models afterwards. The
// handle test is one sequence: the arc is opened while the line is still open, and the closing
// steps rely on both numbers. The vector tests are tables of cases and need no session.
constexpr double PI = std::numbers::pi;

class WorkHandles : public testing::Test {
protected:
    void SetUp() override {
        // The container is looked up from the model's tag, so the model must be made before its
        // container can become the current one.
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("handles.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    // The tolerance is absolute, so a coordinate expected to be 0 can be checked like the others.
    static void expect_point(const double* got, double x, double y, double z) {
        EXPECT_NEAR(got[0], x, 1e-12);
        EXPECT_NEAR(got[1], y, 1e-12);
        EXPECT_NEAR(got[2], z, 1e-12);
    }
    testsupport::TempDir dir{"handles."};
    entitydb_test::Model model;
};

TEST_F(WorkHandles, LinesAndArcsReadAsTheirRecords) {
    // The ends differ by (3, 4, 0), which gives length 5 and the unit direction (0.6, 0.8, 0).
    const double from[3] = {1, 2, 3}, to[3] = {4, 6, 3};
    entity_tag line = 0;
    line_entity_create(from, to, &line);
    std::int32_t handle = 0;
    ASSERT_EQ(work_handle_open(line, &handle), 0);
    work_line read{};
    ASSERT_TRUE(work_handle_line(handle, &read));
    expect_point(read.start, 1, 2, 3);
    expect_point(read.end, 4, 6, 3);
    expect_point(read.direction, 0.6, 0.8, 0);
    EXPECT_NEAR(read.length, 5, 1e-12);
    work_arc not_arc{};
    EXPECT_FALSE(work_handle_arc(handle, &not_arc));
    // The positions are asked for at the parameters the handle itself reports, so the test assumes
    // no particular parameter range.
    double first = -1, second = -1, a[3] = {}, b[3] = {};
    ASSERT_EQ(work_handle_read(handle, &first, &second), 0);
    ASSERT_EQ(work_handle_query(handle, WORK_QUERY_POSITIONS, first, second, a, b), 0);
    expect_point(a, 1, 2, 3);
    expect_point(b, 4, 6, 3);
    EXPECT_EQ(work_handle_query(handle, 1, first, second, a, b), -1);

    // A quarter turn from 90 to 180 degrees about (5, 0, 0), radius 2, opened beside the line.
    const double block[6] = {PI / 2, PI, 5, 0, 0, 2};
    entity_tag arc = 0;
    arc_entity_create_plain(block, 0, &arc);
    std::int32_t arc_handle = 0;
    ASSERT_EQ(work_handle_open(arc, &arc_handle), 0);
    // The line is still open, so its number must not be given out a second time.
    EXPECT_NE(arc_handle, handle);
    work_arc turn{};
    ASSERT_TRUE(work_handle_arc(arc_handle, &turn));
    expect_point(turn.centre, 5, 0, 0);
    EXPECT_NEAR(turn.radius, 2, 1e-12);
    EXPECT_NEAR(turn.start_angle, PI / 2, 1e-12);
    EXPECT_NEAR(turn.end_angle, PI, 1e-12);
    double axis_measure = -1;
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    vec3_measure(turn.first_axis, x, &axis_measure);
    EXPECT_NEAR(axis_measure, 0, 1e-12);
    vec3_measure(turn.second_axis, y, &axis_measure);
    EXPECT_NEAR(axis_measure, 0, 1e-12);
    ASSERT_EQ(work_handle_read(arc_handle, &first, &second), 0);
    ASSERT_EQ(work_handle_query(arc_handle, WORK_QUERY_POSITIONS, first, second, a, b), 0);
    // At 90 degrees the point is the centre plus 2 along the second axis, (5, 2, 0); at 180
    // degrees it is the centre minus 2 along the first, (3, 0, 0).
    expect_point(a, 5, 2, 0);
    expect_point(b, 3, 0, 0);
    work_line not_line{};
    EXPECT_FALSE(work_handle_line(arc_handle, &not_line));

    // Closed handles are refused and their numbers come back.
    work_handle_close(handle);
    EXPECT_EQ(work_handle_read(handle, &first, &second), -1);
    EXPECT_FALSE(work_handle_line(handle, &read));
    work_handle_close(handle);  // twice: nothing happens
    // The arc still holds its own number, so the number just closed is the one expected back.
    std::int32_t again = 0;
    ASSERT_EQ(work_handle_open(line, &again), 0);
    EXPECT_EQ(again, handle);
    work_handle_close(again);
    work_handle_close(arc_handle);
    // Numbers start at 1, so 0 is no handle, and 99 was not opened here.
    EXPECT_EQ(work_handle_read(0, &first, &second), -1);
    EXPECT_EQ(work_handle_read(99, &first, &second), -1);
}

TEST(VectorMeasure, IsTheLengthOfTheDifference) {
    struct Case {
        std::string name;
        double a[3], b[3], measure;
    };
    const Case cases[] = {
        {"same", {0, 0, 1}, {0, 0, 1}, 0},
        {"opposite", {0, 0, 1}, {0, 0, -1}, 2},
        {"square", {1, 0, 0}, {0, 1, 0}, std::sqrt(2.0)},
        {"points", {1, 2, 3}, {4, 6, 3}, 5},
    };
    for (const Case& c : cases) {
        // A length cannot be -1, so a helper that wrote nothing would be noticed.
        double measure = -1;
        vec3_measure(c.a, c.b, &measure);
        EXPECT_NEAR(measure, c.measure, 1e-15) << c.name;
    }
}

// The expected values are direction * (vector . direction) / (direction . direction). For "long
// and opposite" that is -10 / 4 = -2.5 times (0, 0, -2), so (0, 0, 5). A zero direction gives a
// zero component.
TEST(VectorMeasure, TheComponentAlongADirectionIgnoresItsLength) {
    struct Case {
        std::string name;
        double direction[3], vector[3], component[3];
    };
    const Case cases[] = {
        {"unit", {0, 0, 1}, {3, 4, 5}, {0, 0, 5}},
        {"long and opposite", {0, 0, -2}, {3, 4, 5}, {0, 0, 5}},
        {"slanted", {1, 1, 0}, {2, 0, 7}, {1, 1, 0}},
        {"across", {1, 0, 0}, {0, 4, 5}, {0, 0, 0}},
        {"no direction", {0, 0, 0}, {3, 4, 5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        double component[3] = {-1, -1, -1};
        vec3_component_along(c.direction, c.vector, component);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(component[k], c.component[k], 1e-15) << c.name;
    }
}

}  // namespace
