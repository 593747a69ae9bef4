// The plane and corner services of profiles against closed forms: distances from a plane, the
// planes of arcs and line pairs, where lines and arcs meet (also beyond their ranges), and the
// two ways a corner is closed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "services/shared/profile_corners.h"

namespace {

class ProfileCorners : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("corners"); }
    static entity_tag line(double x0, double y0, double z0, double x1, double y1, double z1) {
        const double start[3] = {x0, y0, z0}, end[3] = {x1, y1, z1};
        entity_tag tag = 0;
        line_entity_create(start, end, &tag);
        return tag;
    }
    // An arc about the centre in its plane parallel to the world's x-y plane.
    static entity_tag arc(double from, double to, double cx, double cy, double cz, double radius) {
        const double block[6] = {from, to, cx, cy, cz, radius};
        entity_tag tag = 0;
        arc_entity_create_plain(block, 0, &tag);
        return tag;
    }
    entitydb_test::Model model;
};

TEST_F(ProfileCorners, DistancesFromAPlaneAreSignedByItsNormal) {
    const double normal[3] = {0, 0, 2}, plane_point[3] = {1, 1, 2};
    struct Case {
        double point[3];
        std::int32_t sign;
        double distance;
    } const cases[] = {{{7, -3, 5}, 1, 3.0}, {{0, 0, 0}, -1, -2.0}, {{4, 4, 2}, 1, 0.0}};
    for (const Case& c : cases) {
        std::int32_t sign = 0;
        double distance = 0.0;
        ASSERT_EQ(plane_point_distance(c.point, normal, plane_point, &sign, &distance), 0);
        EXPECT_EQ(sign, c.sign) << c.point[2];
        EXPECT_NEAR(distance, c.distance, 1e-12) << c.point[2];
    }
    const double none[3] = {0, 0, 0};
    std::int32_t sign = 7;
    double distance = 7.0;
    EXPECT_EQ(plane_point_distance(plane_point, none, plane_point, &sign, &distance), 1);
    EXPECT_EQ(sign, 7);
}

TEST_F(ProfileCorners, PlanesOfArcsCurvesAndLinePairs) {
    const entity_tag a = arc(0.0, std::numbers::pi / 2, 1, 2, 3, 4);
    double origin[3], axes[9];
    ASSERT_EQ(conic_plane_get(&a, origin, axes), 0);
    EXPECT_NEAR(origin[0], 1.0, 1e-12);
    EXPECT_NEAR(origin[1], 2.0, 1e-12);
    EXPECT_NEAR(origin[2], 3.0, 1e-12);
    EXPECT_NEAR(std::fabs(axes[8]), 1.0, 1e-12);
    const entity_tag l = line(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(conic_plane_get(&l, origin, axes), 1);

    std::int32_t kind = 0;
    double point[3], normal[3];
    EXPECT_EQ(curve_planarity_get(&a, &kind, point, normal), CURVE_PLANARITY_PLANAR);
    EXPECT_NEAR(point[2], 3.0, 1e-12);
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-9);
    EXPECT_EQ(curve_planarity_get(&l, &kind, point, normal), CURVE_PLANARITY_LINE);

    // Crossing lines and lines side by side span a plane; skew lines and one carrier do not.
    struct Case {
        entity_tag second;
        std::int32_t found;
    } const cases[] = {{line(5, -1, 2, 5, 3, 2), 1},
                       {line(0, 4, 2, 9, 4, 2), 1},
                       {line(5, -1, 7, 5, 3, 8), 0},
                       {line(12, 0, 2, 20, 0, 2), 0}};
    const entity_tag first = line(0, 0, 2, 10, 0, 2);
    for (const Case& c : cases) {
        std::int32_t found = -1;
        line_pair_plane(&first, &c.second, origin, axes, &found);
        EXPECT_EQ(found, c.found) << c.second;
        if (found != 1) continue;
        EXPECT_NEAR(origin[2], 2.0, 1e-12);
        EXPECT_NEAR(axes[0], 1.0, 1e-12);  // along the first line
        EXPECT_NEAR(std::fabs(axes[8]), 1.0, 1e-12);
    }
    EXPECT_EQ((line_pair_plane(&first, &a, origin, axes, &kind), kind), 0);
}

// Lines meet where their carriers cross, inside or beyond their ranges; a line meets an arc at
// the angle of the closed form; parallel lines do not meet.
TEST_F(ProfileCorners, CurvesMeetWhereTheClosedFormsCross) {
    const double third = std::numbers::pi / 3;
    struct Case {
        entity_tag a, b;
        std::int32_t status;
        double s, t, x, y;
    } const cases[] = {
        {line(0, 0, 0, 10, 0, 0), line(5, -5, 0, 5, 5, 0), 1, 0.5, 0.5, 5, 0},
        {line(0, 0, 0, 4, 0, 0), line(6, 1, 0, 6, 5, 0), 1, 1.5, -0.25, 6, 0},
        {arc(0, std::numbers::pi / 2, 0, 0, 0, 1), line(0.5, -1, 0, 0.5, 2, 0), 1, third,
         (std::sqrt(3.0) / 2 + 1) / 3, 0.5, std::sqrt(3.0) / 2},
        {line(0, 0, 0, 4, 0, 0), line(0, 1, 0, 4, 1, 0), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t status = -1;
        double parameters[2] = {}, points[6] = {};
        curve_pair_intersect(&c.a, &c.b, &status, parameters, points, nullptr);
        EXPECT_EQ(status, c.status) << c.a;
        if (status != 1) continue;
        EXPECT_NEAR(parameters[0], c.s, 1e-9) << c.a;
        EXPECT_NEAR(parameters[1], c.t, 1e-9) << c.a;
        EXPECT_NEAR(points[0], c.x, 1e-9);
        EXPECT_NEAR(points[1], c.y, 1e-9);
        EXPECT_NEAR(points[3], c.x, 1e-9);
        EXPECT_NEAR(points[4], c.y, 1e-9);
    }
}

TEST_F(ProfileCorners, ACornerClosesWhereTheCurvesMeetOrIsFittedToTheNextStart) {
    const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const entity_tag a = line(0, 0, 0, 4, 0, 0), b = line(6, 1, 0, 6, 5, 0);
    profile_corner corner{};
    profile_corner_begin(&a, &b, placement, &corner);
    std::int32_t mode = 0;
    profile_corner_mode_get(&corner, &mode);
    EXPECT_EQ(mode, PROFILE_CORNER_MEET);
    double range_a[2] = {0, 1}, range_b[2] = {0, 1};
    profile_corner_adjust_first(&corner, range_a);
    profile_corner_adjust_second(&corner, range_b);
    EXPECT_NEAR(range_a[1], 1.5, 1e-9);
    EXPECT_NEAR(range_b[0], -0.25, 1e-9);
    double end[2];
    ASSERT_EQ(curve_range_end_point(&a, range_a, 1, placement, end), 0);
    EXPECT_NEAR(end[0], 6.0, 1e-9);
    EXPECT_NEAR(end[1], 0.0, 1e-9);

    // Parallel lines: the first is fitted to end at its point nearest the second's start.
    const entity_tag c = line(0, 1, 0, 4, 1, 0);
    profile_corner_begin(&a, &c, placement, &corner);
    profile_corner_mode_get(&corner, &mode);
    EXPECT_EQ(mode, PROFILE_CORNER_FIT);
    const double target[3] = {3, 1, 0};
    double range[2] = {0, 1};
    ASSERT_EQ(profile_corner_fit(&a, range, target), 0);
    EXPECT_NEAR(range[1], 0.75, 1e-9);
    EXPECT_EQ(profile_corner_fit(&model.tag, range, target), 1);
}

}  // namespace
