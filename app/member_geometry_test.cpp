// Member strokes fitted where they meet, on real line entities: which end of each line moves to
// the crossing, ties taking the end point, and parallel lines left alone.
#include "app/member_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/member_runs.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "runtime/heap.h"
#include "testsupport/files.h"

namespace {

using Line = std::array<double, 4>;  // x0, y0, x1, y1

class MemberGeometry : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("members.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
    }
    void TearDown() override { archive_testing::session_models_unload(); }
    static entity_tag line(const Line& l) {
        const double a[3] = {l[0], l[1], 0}, b[3] = {l[2], l[3], 0};
        entity_tag out = 0;
        line_entity_create(a, b, &out);
        return out;
    }
    static void expect_line(entity_tag tag, const Line& want) {
        double ends[6];
        (void)line_endpoints_get(&tag, ends);
        const double got[4] = {ends[0], ends[1], ends[3], ends[4]};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], want[static_cast<std::size_t>(k)], 1e-12) << k;
    }
    testsupport::TempDir dir{"members."};
    entitydb_test::Model model{};
};

TEST_F(MemberGeometry, TwoLinesMeetAtTheirCrossing) {
    struct Case {
        const char* what;
        Line first, second, first_after, second_after;
    };
    const Case cases[] = {
        {"the upper end of line 2 and the near end of line 1",
         {0, 0, 4, 0},
         {5, -1, 5, 3},
         {0, 0, 5, 0},
         {5, -1, 5, 0}},
        {"line 2 level: its end point moves",
         {0, 0, 0, 4},
         {2, 1, 6, 1},
         {0, 1, 0, 4},
         {2, 1, 0, 1}},
        {"parallel lines stay", {0, 0, 4, 0}, {0, 2, 4, 2}, {0, 0, 4, 0}, {0, 2, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag first = line(c.first), second = line(c.second);
        two_lines_meet(&first, &second);
        expect_line(first, c.first_after);
        expect_line(second, c.second_after);
    }
}

// Two uprights and a slanted line between: y = 2 + (x - 1) / 3 crosses x 0 at 5/3 and x 6 at
// 11/3.
TEST_F(MemberGeometry, ACornerFitRunsTheMiddleLineBetweenItsCrossings) {
    struct Case {
        const char* what;
        std::array<double, 3> axis;
        Line first, last, first_after, last_after;
    };
    const double low = 5.0 / 3, high = 11.0 / 3;
    const Case cases[] = {
        {"along x, ties: the end points",
         {1, 0, 0},
         {0, 0, 0, 5},
         {6, 0, 6, 5},
         {0, 0, 0, low},
         {6, 0, 6, high}},
        {"along y: the higher end of line 1, the lower of line 3",
         {0, 1, 0},
         {0, 5, 0, 0},
         {6, 0, 6, 5},
         {0, low, 0, 0},
         {6, high, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_tag first = line(c.first), middle = line({1, 2, 4, 3}), last = line(c.last);
        corner_fit(&first, &middle, &last, c.axis.data());
        expect_line(first, c.first_after);
        expect_line(last, c.last_after);
        expect_line(middle, {0, low, 6, high});
    }
    // A middle line parallel to line 1 changes nothing.
    const entity_tag first = line({0, 0, 4, 0}), middle = line({0, 2, 4, 2}),
                     last = line({6, 0, 6, 5});
    const double axis[3] = {1, 0, 0};
    corner_fit(&first, &middle, &last, axis);
    expect_line(first, {0, 0, 4, 0});
    expect_line(middle, {0, 2, 4, 2});
    expect_line(last, {6, 0, 6, 5});
}

}  // namespace

namespace {

// The frame axes follow the direction while the y axis points along the reference direction
// (0, 1, 0), and are turned round otherwise; the normal is the edit state's (0, 0, 1).
TEST_F(MemberGeometry, TheFrameAxesTurnTowardTheReferenceDirection) {
    const entity_tag annotation =
        entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
    param_record_create(annotation);
    const double reference[3] = {0, 1, 0};
    (void)set_param_field(PARAM_REFERENCE_DIRECTION, annotation, reference);
    const std::int32_t kind = CUT_FORM_LOW_PLANE;
    edit_state_reset(&kind);
    edit_state().annotation = annotation;
    const double up[3] = {0, 0, 1};
    std::copy(up, up + 3, edit_state().normal);
    struct Case {
        std::array<double, 3> direction, x_axis, y_axis;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}},  // y along -x: at right angles, so turned round
        {{0.6, -0.8, 0}, {0.6, -0.8, 0}, {0.8, 0.6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction[0]);
        frame_axes_from_direction(c.direction.data());
        double* x = param_field_reals(PARAM_FRAME_X_AXIS, annotation);
        double* y = param_field_reals(PARAM_FRAME_Y_AXIS, annotation);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(x[k], c.x_axis[static_cast<std::size_t>(k)], 1e-12) << k;
            EXPECT_NEAR(y[k], c.y_axis[static_cast<std::size_t>(k)], 1e-12) << k;
        }
        mem_free(x);
        mem_free(y);
    }
}

}  // namespace
