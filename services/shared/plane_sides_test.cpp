// Sides of planes: a kernel body is measured by its own surfaces, a line by its ends, each placed
// when a placement is given; an entity the services cannot read has no side.
#include <gtest/gtest.h>

#include <cmath>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

class PlaneSides : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("sides"); }
    // The cylinder of radius 1 standing on the origin along z, 1 high, as a compound group.
    static entity_tag cylinder() {
        const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        std::int32_t body = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, 1.0, 1.0, &body), 0);
        entity_tag group = 0;
        class70_group_from_body(body, &group);
        return group;
    }
    entitydb_test::Model model;
};

// The plane x + y = 1.6 passes between the cylinder (whose farthest reach along the plane's
// normal is sqrt 2 / sqrt 2 = 1 from the origin) and the corner (1, 1) of its box: measured by a
// box the cylinder would meet the plane.
TEST_F(PlaneSides, ABodyIsMeasuredByItsSurfacesNotByItsBox) {
    const entity_tag body = cylinder();
    const double r = std::sqrt(0.5);
    const double plane[4] = {r, r, 0.0, -1.6 * r};
    double nearest = 0.0, farthest = 0.0;
    ASSERT_TRUE(entity_plane_distances(body, plane, nullptr, &nearest, &farthest));
    EXPECT_NEAR(farthest, 1.0 - 1.6 * r, 1e-6);
    EXPECT_NEAR(nearest, -1.0 - 1.6 * r, 1e-6);
    EXPECT_EQ(entity_plane_classify(body, plane, nullptr, 1e-6), PLANE_SIDE_BEHIND);
    // Turned to face the other way, the body lies in front of it.
    const double facing[4] = {-r, -r, 0.0, 1.6 * r};
    EXPECT_EQ(entity_plane_classify(body, facing, nullptr, 1e-6), PLANE_SIDE_FRONT);
    // A plane through the middle of the cylinder meets it.
    const double middle[4] = {0.0, 0.0, 1.0, -0.5};
    EXPECT_EQ(entity_plane_classify(body, middle, nullptr, 1e-6), PLANE_SIDE_MEETS);
    // Moved 1 up by a placement, the cylinder lies above the plane z = 1 ...
    const double up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    const double top[4] = {0.0, 0.0, 1.0, -1.0};
    EXPECT_EQ(entity_plane_classify(body, top, up, 1e-6), PLANE_SIDE_FRONT);
    // ... and turned a quarter about x (z goes to -y), it lies behind the plane y = 0.
    const double turned[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    const double side[4] = {0.0, 1.0, 0.0, 0.0};
    EXPECT_EQ(entity_plane_classify(body, side, turned, -1e-10), PLANE_SIDE_MEETS);
    EXPECT_EQ(entity_plane_classify(body, side, turned, 1e-6), PLANE_SIDE_BEHIND);
}

TEST_F(PlaneSides, ALineIsMeasuredByItsEndsAndAnUnreadEntityHasNoSide) {
    const double start[3] = {0, 0, 2}, end[3] = {4, 0, 3};
    entity_tag line = 0;
    line_entity_create(start, end, &line);
    const double plane[4] = {0.0, 0.0, 1.0, -1.0};
    double nearest = 0.0, farthest = 0.0;
    ASSERT_TRUE(entity_plane_distances(line, plane, nullptr, &nearest, &farthest));
    EXPECT_EQ(nearest, 1.0);
    EXPECT_EQ(farthest, 2.0);
    struct Case {
        double tolerance;
        std::int32_t side;
    } const cases[] = {{1e-6, PLANE_SIDE_FRONT},  // clear in front
                       {-1.0, PLANE_SIDE_MEETS},  // a clear side is more than 1 away
                       {-1.5, PLANE_SIDE_MEETS}};
    for (const Case& c : cases)
        EXPECT_EQ(entity_plane_classify(line, plane, nullptr, c.tolerance), c.side) << c.tolerance;
    const entity_tag group = entitydb_test::make(model, CLASS_NAMED_GROUP.value);
    EXPECT_EQ(entity_plane_classify(group, plane, nullptr, 0.0), PLANE_SIDE_NO_GEOMETRY);
    EXPECT_EQ(entity_plane_classify(0, plane, nullptr, 0.0), PLANE_SIDE_NO_GEOMETRY);
    double unit[4];
    EXPECT_FALSE(plane_through_origin(0.0, 0.0, 0.0, unit));
    ASSERT_TRUE(plane_through_origin(3.0, 0.0, 4.0, unit));
    EXPECT_DOUBLE_EQ(unit[0], 0.6);
    EXPECT_DOUBLE_EQ(unit[2], 0.8);
}

}  // namespace
