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
#include "motion/lists/profiles.h"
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

}  // namespace
