// Rigid motions of twelve doubles on points and directions.
#include <gtest/gtest.h>

#include <vector>

#include "services/shared/rigid_motion.h"

namespace {

using Values = std::vector<double>;

TEST(RigidMotion, PointsMoveAndDirectionsOnlyTurn) {
    // A quarter turn about z by rows, then a shift by (1, 2, 3); and a half turn about x alone.
    const double quarter[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 2, 3};
    const double half[12] = {1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
    const struct {
        const double* motion;
        Values in, point, direction;
    } cases[] = {
        {quarter, {1, 0, 0}, {1, 3, 3}, {0, 1, 0}},
        {quarter, {2, 5, -1}, {-4, 4, 2}, {-5, 2, -1}},
        {half, {1, 2, 3}, {1, -2, -3}, {1, -2, -3}},
    };
    for (const auto& c : cases) {
        double point[3], direction[3] = {c.in[0], c.in[1], c.in[2]};
        point_transform_rigid(c.motion, c.in.data(), point);
        vector_rotate(c.motion, direction, direction);  // in place
        EXPECT_EQ(Values(point, point + 3), c.point);
        EXPECT_EQ(Values(direction, direction + 3), c.direction);
    }
}

}  // namespace
