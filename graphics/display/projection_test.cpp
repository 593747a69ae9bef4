// Projection and scale services: the inside test at the window's border, the depth limits and
// the perspective divide, device viewing, the perspective set-up of a view slot, lengths at a
// point, and dash lengths by unit kind.
#include "graphics/display/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/device.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

// A window of (-10, 10) x (-5, 5), identity viewing, no depth limits.
viewing_state plain_view() {
    viewing_state v{};
    v.xmin = -10;
    v.xmax = 10;
    v.ymin = -5;
    v.ymax = 5;
    v.eye_distance = 1e10;
    v.perspective_constant = 1;
    v.view_scale = 1;
    v.modelling_scale = 1;
    return v;
}

class Projection : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        device_does_viewing_set(0);
        display_matrix_set({{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}});
        viewing_state_set(plain_view());
    }
};

TEST_F(Projection, PointsAreInsideUpToTheWindowBorderAndWithinTheDepthLimits) {
    struct Case {
        const char* what;
        double point[3];
        std::int32_t near_clip, far_clip, perspective;
        double out[3];
        std::int32_t inside;
    };
    // Perspective with E = 10 and K = 1: a point at depth 5 is divided by 0.5.
    const Case cases[] = {
        {"on the right border", {10, 0, 3}, 0, 0, 0, {10, 0, 3}, 1},
        {"on the lower border", {0, -5, 0}, 0, 0, 0, {0, -5, 0}, 1},
        {"just past it", {10.000001, 0, 0}, 0, 0, 0, {10.000001, 0, 0}, 0},
        {"nearer than the near limit", {0, 0, 2.5}, 1, 0, 0, {0, 0, 2.5}, 0},
        {"at the near limit", {0, 0, 2}, 1, 0, 0, {0, 0, 2}, 1},
        {"farther than the far limit", {0, 0, -3}, 0, 1, 0, {0, 0, -3}, 0},
        {"divided for perspective, depth 0", {2, 1, 5}, 0, 0, 1, {4, 2, 0}, 1},
        {"divided out of the window", {6, 0, 5}, 0, 0, 1, {12, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewing_state v = plain_view();
        v.near_clip = c.near_clip;
        v.near_depth = 2;
        v.far_clip = c.far_clip;
        v.far_depth = -2;
        if (c.perspective != 0) {
            v.perspective = 1;
            v.eye_distance = 10;
        }
        viewing_state_set(v);
        double out[3];
        std::int32_t inside = -1;
        EXPECT_EQ(display_project_point(c.point, out, &inside), 0);
        EXPECT_EQ(inside, c.inside);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(out[k], c.out[k]) << k;
    }
}

TEST_F(Projection, DeviceViewingCopiesThePoint) {
    device_does_viewing_set(1);
    display_matrix_set({{2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 1, 1}});
    const double point[3] = {100, 200, 300};
    double out[3];
    std::int32_t inside = 0;
    (void)display_project_point(point, out, &inside);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[2], 300);
}

// Regression: a point in the eye's plane (depth equal to K times E) divided by zero and came out
// as infinities "inside" nothing; found by projecting a point at depth 10 with E = 10, K = 1. Its
// length at that point was scaled by E / 0 likewise.
TEST_F(Projection, APointInTheEyesPlaneIsOutsideAndItsLengthUnscaled) {
    viewing_state v = plain_view();
    v.perspective = 1;
    v.eye_distance = 10;
    v.view_scale = 2;
    viewing_state_set(v);
    const double eye_plane[3] = {1, 1, 10};
    double out[3];
    std::int32_t inside = 1;
    (void)display_project_point(eye_plane, out, &inside);
    EXPECT_EQ(inside, 0);
    EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]));
    const double length = 3;
    double shown = 0;
    (void)model_to_display_length(&length, eye_plane, &shown);
    EXPECT_DOUBLE_EQ(shown, 6.0);
    // Nearer the eye a length grows by E / (E - z).
    const double nearer[3] = {0, 0, 5};
    (void)model_to_display_length(&length, nearer, &shown);
    EXPECT_DOUBLE_EQ(shown, 12.0);
}

TEST_F(Projection, ASlotWithoutTheFullMatrixFlagHasNoPerspective) {
    const std::int32_t slot = 3;
    const double window[4] = {0, 4, 0, 2};
    view_set_window(&slot, window);
    const double row4[3] = {0, 0, 0.25};
    view_set_row4(&slot, row4);
    const double translation[3] = {5, 6, 7};
    view_set_translation(&slot, translation);
    for (const std::int32_t full : {0, 1}) {
        SCOPED_TRACE(full);
        view_set_full_matrix_flag(&slot, &full);
        view_perspective_setup_ref(&slot);
        const viewing_state v = viewing_state_get();
        const double* kernel = render_batch_transform().matrix;  // by columns
        if (full == 0) {
            EXPECT_EQ(v.perspective, 0);
            EXPECT_EQ(v.eye_distance, 1e10);
            EXPECT_EQ(kernel[3], 0.0);
            EXPECT_EQ(kernel[7], 0.0);
            EXPECT_EQ(kernel[11], 0.0);
            EXPECT_EQ(kernel[15], 1.0);
            EXPECT_EQ(kernel[12], 5.0);  // the translation, unchanged
        } else {
            // Eye distance 1 / |row four|; with no device open the window's centre (2, 1) leaves
            // the translation.
            EXPECT_EQ(v.perspective, 1);
            EXPECT_DOUBLE_EQ(v.eye_distance, 4.0);
            EXPECT_DOUBLE_EQ(kernel[12], 3.0);
            EXPECT_DOUBLE_EQ(kernel[13], 5.0);
            EXPECT_DOUBLE_EQ(kernel[14], 7.0);
        }
    }
    // With the device open the centre stays.
    device_is_open_set(2);
    const std::int32_t full = 1;
    view_set_full_matrix_flag(&slot, &full);
    view_perspective_setup(slot);
    EXPECT_DOUBLE_EQ(render_batch_transform().matrix[12], 5.0);
    device_is_open_set(0);
}

TEST_F(Projection, DashLengthsFollowEachElementsUnitKind) {
    // One element per unit kind, lengths 1, 2, 3 and 4.
    const double lengths[4] = {1, 2, 3, 4};
    const std::int32_t kinds[4] = {DASH_UNIT_SECOND, DASH_UNIT_FIRST, DASH_UNIT_DEVICE,
                                   DASH_UNIT_THIRD};
    dash_style_pattern_set(2, 4, lengths, kinds);
    const double* f = display_constants.line_factors;
    const double width_factor = display_constants.width_factors[0];
    struct Case {
        double scale;
        double expected[4];
    };
    const Case cases[] = {
        {1.0, {1 * f[1], 2 * f[0], 3 * width_factor, f[2]}},
        {4.0, {f[1] / 4, 2 * f[0] / 4, 3 * width_factor, f[2] / 4}},
        // A scale of 0 is the display's default scale.
        {0.0, {f[1], 2 * f[0], 3 * width_factor, f[2] / display_constants.default_scale}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::int32_t style = 2;
        std::int32_t count = 0;
        double total = 0, elements[DASH_ELEMENTS_MAX];
        dash_pattern_lengths(&style, &c.scale, &count, &total, elements);
        ASSERT_EQ(count, 4);
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(elements[k], c.expected[k]) << k;
            sum += c.expected[k];
        }
        EXPECT_DOUBLE_EQ(total, sum);
    }
    // Under the unit switch the fourth kind takes its length times the third candidate.
    dash_unit_switch_set(1);
    const std::int32_t style = 2;
    const double scale = 2;
    std::int32_t count = 0;
    double total = 0, elements[DASH_ELEMENTS_MAX];
    dash_pattern_lengths(&style, &scale, &count, &total, elements);
    EXPECT_DOUBLE_EQ(elements[3], 4 * f[2] / 2);
}

// Regression: a pattern longer than the 132 elements a style holds wrote past its table; found by
// setting a pattern of 133 elements.
TEST_F(Projection, APatternOfMoreThan132ElementsIsRefused) {
    std::vector<double> lengths(DASH_ELEMENTS_MAX + 1, 1.0);
    std::vector<std::int32_t> kinds(DASH_ELEMENTS_MAX + 1, DASH_UNIT_FIRST);
    EXPECT_EQ(testsupport::raised([&] {
                  dash_style_pattern_set(1, DASH_ELEMENTS_MAX, lengths.data(), kinds.data());
              }),
              0);
    EXPECT_NE(testsupport::raised([&] {
                  dash_style_pattern_set(1, DASH_ELEMENTS_MAX + 1, lengths.data(), kinds.data());
              }),
              0);
    const std::int32_t style = 1;
    const double scale = 1;
    std::int32_t count = 0;
    double total = 0, elements[DASH_ELEMENTS_MAX];
    dash_pattern_lengths(&style, &scale, &count, &total, elements);
    EXPECT_EQ(count, DASH_ELEMENTS_MAX);  // the pattern that was accepted stays
}

TEST_F(Projection, ViewportScaleNearZeroIsTheDefault) {
    const std::int32_t slot = 2;
    const double block[6] = {1, 7, 1, 8, 1, 0};
    view_set_block_a(&slot, block);
    for (const double scale : {0.0, 3.0}) {
        view_set_scale(&slot, &scale);
        double out[4];
        EXPECT_EQ(view_viewport_scale_get(&slot, out), 0);
        EXPECT_EQ(out[0], scale == 0.0 ? display_constants.default_scale : scale);
        EXPECT_EQ(out[1], 7.0);
        EXPECT_EQ(out[2], 8.0);
    }
}

// The active view is written into its view entity: binding word, translation, scale and window,
// each overwriting what the entity kept; with no view object active nothing is written.
TEST_F(Projection, TheActiveViewIsStoredIntoItsViewEntity) {
    (void)entitydb_test::model_current("stored views");
    entity_tag view = 0;
    view_entity_make(&view);
    const std::int32_t slot = 3;
    const auto row = [&](attribute_key key, std::int32_t width) {
        std::vector<double> values(static_cast<std::size_t>(width));
        const std::int32_t first = 1, count = 1;
        if (attr_value_count(&view, &key) == 1)
            attr_get_double_rows(&view, &key, &first, &count, values.data());
        return values;
    };
    const auto binding_row = [&] {
        std::int32_t binding = -1;
        const std::int32_t first = 1, count = 1;
        const attribute_key key = access_keys::VIEW_STORED_BINDING;
        if (attr_value_count(&view, &key) == 1)
            attr_get_int_rows(&view, &key, &first, &count, &binding);
        return binding;
    };
    active_view_set(slot, 0);
    EXPECT_EQ(view_store_into_entity(), 0);
    EXPECT_EQ(binding_row(), -1) << "no view object: nothing stored";
    for (const double scale : {2.5, 4.0}) {
        const double translation[3] = {1, 2, scale}, window[4] = {-4, 4, -scale, scale};
        view_set_translation(&slot, translation);
        view_set_scale(&slot, &scale);
        view_set_window(&slot, window);
        view_binding_word_set(slot, static_cast<std::int32_t>(10 * scale));
        active_view_set(slot, view);
        EXPECT_EQ(view_store_into_entity(), 0);
        EXPECT_EQ(binding_row(), static_cast<std::int32_t>(10 * scale));
        EXPECT_EQ(row(access_keys::VIEW_STORED_TRANSLATION, 3),
                  std::vector<double>(translation, translation + 3));
        EXPECT_EQ(row(access_keys::VIEW_STORED_SCALE, 1), std::vector<double>{scale});
        EXPECT_EQ(row(access_keys::VIEW_STORED_WINDOW, 4), std::vector<double>(window, window + 4));
    }
    active_view_set(0, 0);
}

}  // namespace
