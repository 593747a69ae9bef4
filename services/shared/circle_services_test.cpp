#include <gtest/gtest.h>

#include <cmath>

#include "services/shared/circle_services.h"

namespace {

double side_of(const double* a, const double* b, const double* p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

// The touching point lies on the circle, the line from the point to it is perpendicular to the
// radius there, and it lies on the reference's side of the line to the centre.
TEST(CircleServices, TheTangentPointTouchesOnTheReferenceSide) {
    const struct {
        double point[2], reference[2], centre[2], radius;
    } cases[] = {
        {{0, 0}, {5, 0}, {4, 1}, 1},   // the bottom of a corner seen from the tip: (4, 0)
        {{0, 0}, {0, 5}, {4, 1}, 1},   // the other side
        {{5, 30}, {5, 0}, {4, 2}, 1},  // a side seen from above: (5, 2)
        {{-3, 7}, {10, 10}, {2, -1}, 2.5},
    };
    for (const auto& c : cases) {
        double out[2] = {0, 0};
        std::int32_t status = -1;
        circle_tangent_point(c.point, c.reference, c.centre, &c.radius, &status, out);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(std::hypot(out[0] - c.centre[0], out[1] - c.centre[1]), c.radius, 1e-12);
        EXPECT_NEAR((out[0] - c.point[0]) * (out[0] - c.centre[0]) +
                        (out[1] - c.point[1]) * (out[1] - c.centre[1]),
                    0.0, 1e-9);
        EXPECT_GT(side_of(c.point, c.centre, out) * side_of(c.point, c.centre, c.reference), 0.0);
    }
    const double centre[2] = {4, 1}, radius = 1, reference[2] = {5, 0};
    double out[2] = {0, 0};
    std::int32_t status = -1;
    circle_tangent_point(centre, reference, centre, &radius, &status, out);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out[0], 4.0);
    EXPECT_EQ(out[1], 1.0);
}

// Crossing circles give their two points left then right of the line between the centres;
// touching circles the touching point twice; circles apart or concentric a status of 1.
TEST(CircleServices, TwoCirclesCrossInAFixedOrder) {
    const struct {
        double c1[2], r1, c2[2], r2;
        std::int32_t status;
        double first[2], second[2];
    } cases[] = {
        {{0, 0}, 5, {8, 0}, 5, 0, {4, 3}, {4, -3}},
        {{8, 0}, 5, {0, 0}, 5, 0, {4, -3}, {4, 3}},
        {{2, 2},
         2,
         {4, 2},
         1,
         0,
         {3.75, 2 + std::sqrt(4 - 3.0625)},
         {3.75, 2 - std::sqrt(4 - 3.0625)}},
        {{0, 0}, 2, {5, 0}, 3, 0, {2, 0}, {2, 0}},
        {{0, 0}, 1, {5, 0}, 1, 1, {1, 0}, {1, 0}},
        {{1, 1}, 2, {1, 1}, 3, 1, {3, 1}, {3, 1}},
    };
    for (const auto& c : cases) {
        double first[2] = {0, 0}, second[2] = {0, 0};
        std::int32_t status = -1;
        circle_circle_points(c.c1, &c.r1, c.c2, &c.r2, &status, first, second);
        EXPECT_EQ(status, c.status);
        EXPECT_NEAR(first[0], c.first[0], 1e-12);
        EXPECT_NEAR(first[1], c.first[1], 1e-12);
        EXPECT_NEAR(second[0], c.second[0], 1e-12);
        EXPECT_NEAR(second[1], c.second[1], 1e-12);
        if (c.status == 0) {
            for (const double* p : {first, second}) {
                EXPECT_NEAR(std::hypot(p[0] - c.c1[0], p[1] - c.c1[1]), c.r1, 1e-12);
                EXPECT_NEAR(std::hypot(p[0] - c.c2[0], p[1] - c.c2[1]), c.r2, 1e-12);
            }
        }
    }
}

}  // namespace
