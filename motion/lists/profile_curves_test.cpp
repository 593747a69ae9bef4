// The curve operations of profile pieces on the edges of a kernel sheet (a half cylinder of radius
// 10 about the z axis through (1, 2, 3)): line and circle edges are evaluated themselves, points
// and ends lie on the cylinder, a point's parameter is found again, a piece's ends land in the
// profile's plane, and a temporary curve made from an edge is released leaving the model's
// entities as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "access/access.h"
#include "motion/lists/profiles.h"
#include "services/kernel/kernel.h"
#include "services/shared/profile_curves.h"

namespace {

class ProfileCurves : public kernel_entity_test::Carriers {
protected:
    // The curve classes carry display properties, as the models' classes do.
    void SetUp() override {
        for (const std::int32_t type : {CLASS_LINE.value, CLASS_ARC.value, CLASS_CONIC.value,
                                        CLASS_PIECEWISE.value, CLASS_SPLINE.value})
            entity_type_flag_word_set(type, TYPE_FLAG_PROPERTY_CLASS);
        Carriers::SetUp();
    }
    static double from_axis(const double p[3]) { return std::hypot(p[0] - 1.0, p[1] - 2.0); }
    static std::int32_t entities() {
        std::int32_t count = 0, status = 0;
        entity_tag tag = 0;
        for (container_first_entity_status(&tag, &status); tag != 0;
             container_first_entity_status(&tag, &status))
            ++count;
        return count;
    }
};

TEST_F(ProfileCurves, EdgesAreEvaluatedOnTheirCurves) {
    const std::int32_t sheet = curve_test::cylinder_sheet();
    const entity_tag circle = indexed(3, edge_of_kind(sheet, KERNEL_CIRCLE));
    const entity_tag line = indexed(3, edge_of_kind(sheet, KERNEL_LINE));
    EXPECT_EQ(curve_temporary_get(circle), 0u);
    EXPECT_EQ(curve_temporary_get(line), 0u);
    EXPECT_EQ(curve_temporary_get(0), 0u);

    double parameters[2], start[3], end[3];
    ASSERT_EQ(curve_end_points_params(circle, parameters, start, end), 1);
    EXPECT_NEAR(from_axis(start), 10.0, 1e-9);
    EXPECT_NEAR(from_axis(end), 10.0, 1e-9);
    const double middle = 0.5 * (parameters[0] + parameters[1]);
    double point[3];
    ASSERT_EQ(profile_curve_point_at(circle, middle, point), 1);
    EXPECT_NEAR(from_axis(point), 10.0, 1e-9);
    double found = 0.0;
    ASSERT_EQ(curve_point_project(circle, point, &found), 1);
    EXPECT_NEAR(found, middle, 1e-7);

    // Entity 0 is refused with status 1.
    EXPECT_EQ(profile_curve_point_at(0, 0.0, point), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(curve_end_points_params(0, parameters, start, end), 0);
    status_clear();

    // A piece of the circle in a profile lying in the circle's plane: its ends are the curve's
    // ends, taken along the plane's axes from the plane's origin.
    node_pool* pool = node_pool_create(8, "curves", __LINE__, __FILE__);
    const double placement[12] = {0, 0, start[2], 1, 0, 0, 0, 1, 0, 0, 0, 1};
    profile* p = profile_create(pool, 0, 1, placement);
    node_list_node* node = profile_piece_append(p, circle, parameters);
    piece_points_update(p, piece_of(node));
    double in_plane[2];
    piece_start_point_get(piece_of(node), in_plane);
    EXPECT_NEAR(in_plane[0], start[0], 1e-9);
    EXPECT_NEAR(in_plane[1], start[1], 1e-9);
    piece_end_point_get(piece_of(node), in_plane);
    EXPECT_NEAR(in_plane[0], end[0], 1e-9);
    EXPECT_NEAR(in_plane[1], end[1], 1e-9);
    node_list_destroy(p);
    node_pool_delete(pool, __LINE__, __FILE__);
}

// A temporary curve made from a kernel edge traces the edge and is released without a trace (the
// shared frame entity of arcs, made by the first one, stays).
TEST_F(ProfileCurves, ATemporaryCurveIsReleased) {
    const std::int32_t sheet = curve_test::cylinder_sheet();
    const entity_tag circle = indexed(3, edge_of_kind(sheet, KERNEL_CIRCLE));
    auto make = [&] {
        entity_tag curve = 0;
        std::int32_t status = -1;
        kernel_edge_curve_make(&circle, &curve, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(curve, 0u);
        return curve;
    };
    curve_temporary_release(make());
    const std::int32_t before = entities();
    const entity_tag curve = make();
    EXPECT_EQ(entities(), before + 1);
    double start[3], end[3], t0 = 0, t1 = 0;
    ASSERT_EQ(curve_ends_get(&curve, start, &t0, end, &t1), 0);
    EXPECT_NEAR(from_axis(start), 10.0, 1e-6);
    curve_temporary_release(curve);
    EXPECT_EQ(entities(), before);
}

// A free-form kernel edge (a cubic B-spline) is evaluated through a temporary curve: its points
// are the kernel's, and after each operation the model holds the entities it held before.
TEST_F(ProfileCurves, AFreeFormEdgeIsEvaluatedThroughAReleasedTemporaryCurve) {
    const double controls[12] = {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 0, 0};
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const std::int32_t dimension = 3, order = 4, count = 4, periodic = 0, marker = 0;
    std::int32_t curve = 0, error = -1;
    kernel_entry_029(&dimension, &order, &count, controls, knots, &periodic, &marker, &curve,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    const double from[3] = {0, 0, 0}, to[3] = {3, 0, 0};
    const std::int32_t no_body = 0;
    std::int32_t edges = 0, list = 0, bodies = 0, body_list = 0;
    kernel_entry_223(&no_body, &curve, from, to, &edges, &list, &bodies, &body_list, &error);
    ASSERT_EQ(error, KERNEL_OK);
    ASSERT_EQ(edges, 1);
    std::int32_t edge_tag = 0;
    const std::int32_t first_tag = 1, one_tag = 1;
    kernel_list_tags_get(&list, &first_tag, &one_tag, &edge_tag, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const entity_tag edge = indexed(3, edge_tag);

    const std::int32_t before = entities();
    const entity_tag temporary = curve_temporary_get(edge);
    ASSERT_NE(temporary, 0u);
    EXPECT_EQ(entities(), before + 1);
    curve_temporary_release(temporary);
    EXPECT_EQ(entities(), before);

    double parameters[2], start[3], end[3];
    ASSERT_EQ(curve_end_points_params(edge, parameters, start, end), 1);
    EXPECT_EQ(entities(), before);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(start[k], from[k], 1e-6) << k;
        EXPECT_NEAR(end[k], to[k], 1e-6) << k;
    }
    const std::int32_t no_derivative = 0;
    for (const double share : {0.25, 0.5, 0.8}) {
        const double t = parameters[0] + share * (parameters[1] - parameters[0]);
        double point[3], kernel_point[3];
        ASSERT_EQ(profile_curve_point_at(edge, t, point), 1);
        kernel_entry_113(&edge_tag, &t, &no_derivative, kernel_point, &error);
        ASSERT_EQ(error, KERNEL_OK);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(point[k], kernel_point[k], 1e-6) << share;
    }
    EXPECT_EQ(entities(), before);
}

// The circle of a circular kernel edge and of an arc in a turned frame: every point of the curve
// lies at the radius from the centre given; any other entity is refused.
TEST_F(ProfileCurves, CircleDataOfEdgesAndArcs) {
    const std::int32_t sheet = curve_test::cylinder_sheet();
    const entity_tag circle = indexed(3, edge_of_kind(sheet, KERNEL_CIRCLE));
    double centre[3], second[3];
    ASSERT_EQ(curve_circle_data(circle, centre, second), 1);
    EXPECT_NEAR(second[0], 10.0, 1e-9);
    EXPECT_EQ(second[1], 0.0);
    double parameters[2], start[3], end[3];
    ASSERT_EQ(curve_end_points_params(circle, parameters, start, end), 1);
    for (const double* p : {start, end})
        EXPECT_NEAR(std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]), 10.0, 1e-9);

    // An arc in a frame turned a quarter about z: its centre comes out of the frame.
    const double axes[6] = {0, 1, 0, -1, 0, 0};
    const entity_tag frame = frame_entity_create(model.id, axes);
    const double block[6] = {0.0, 1.5, 4.0, 1.0, 2.0, 3.0};  // angles, centre in the frame, radius
    entity_tag arc = 0;
    arc_entity_create(block, &frame, &arc);
    ASSERT_EQ(curve_circle_data(arc, centre, second), 1);
    EXPECT_NEAR(second[0], 3.0, 1e-12);
    double model_block[6];
    arc_block_model_get(arc, model_block);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], model_block[2 + k], 1e-12) << k;
    ASSERT_EQ(profile_curve_point_at(arc, 0.7, start), 1);
    EXPECT_NEAR(std::hypot(start[0] - centre[0], start[1] - centre[1], start[2] - centre[2]), 3.0,
                1e-9);

    const entity_tag line = indexed(3, edge_of_kind(sheet, KERNEL_LINE));
    EXPECT_EQ(curve_circle_data(line, centre, second), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_EQ(curve_circle_data(0, centre, second), 0);
    status_clear();
}

}  // namespace
