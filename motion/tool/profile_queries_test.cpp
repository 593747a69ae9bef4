#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "motion/tool/test_tool_shapes.h"
#include "motion/tool/tool.h"

namespace {

using tool_test::U;

class ProfileQueries : public tool_test::PooledTest {
protected:
    const tool_profile* build(tool_shape shape) {
        shapes.push_back(shape);
        return tool_profile_build(&shapes.back(), pool);
    }
    std::deque<tool_shape> shapes;
};

void expect_vector(const double* got, std::initializer_list<double> wanted, double tolerance) {
    int i = 0;
    for (double w : wanted) EXPECT_NEAR(got[i++], w, tolerance) << "component " << i;
}

// Radii against the defining dimensions: the straight side, a corner arc, the side arc of an
// arc-sided tool at its centre height, a ball, and the open top of a flat tool; heights below the
// tip or at and above a closed top are refused.
TEST_F(ProfileQueries, TheRadiusAtAHeightFollowsTheProfile) {
    const tool_profile* straight = build(tool_test::straight(10, U, U, 50, 20, 6));
    const tool_profile* cornered = build(tool_test::straight(10, 1, 2, 50, 20, 6));
    const tool_profile* arc_sided = build(tool_test::arc_sided(10, 20, 1, 1, 40, 20, 10, 6));
    const tool_profile* ball = build(tool_test::general(10, 5, 30, 0, 0));
    const tool_profile* flat = build(tool_test::general(10, 0, 30, 0, 0));
    const struct {
        const char* name;
        const tool_profile* profile;
        double z;
        std::int32_t result;
        double r;
    } cases[] = {
        {"straight side", straight, 10, 1, 5},
        {"below the tip", straight, -0.01, 0, 0},
        {"at the closed top", straight, 20, 0, 0},
        {"above the closed top", straight, 25, 0, 0},
        {"tip height", straight, 0, 1, 5},
        {"bottom corner", cornered, 0.5, 1, 4 + std::sqrt(1 - 0.25)},
        {"top corner", cornered, 19, 1, 3 + std::sqrt(4 - 1)},
        {"side arc at its centre", arc_sided, 10, 1, 5},
        {"side arc", arc_sided, 5, 1, -15 + std::sqrt(400 - 25)},
        {"ball", ball, 2, 1, std::sqrt(25 - 9)},
        {"open top far above", flat, 1000, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double r = -1;
        EXPECT_EQ(tool_radius_at_height(c.profile, c.z, &r), c.result);
        EXPECT_EQ(status_get(), c.result == 1 ? 0 : TOOL_HEIGHT_OUTSIDE);
        if (c.result == 1) {
            EXPECT_NEAR(r, c.r, 1e-12);
        }
    }
}

// Normals point from the surface into the tool: up on the bottom, inward on the side, toward the
// centre of a ball; on the axis always up; a given direction fixes the normal in the meridian
// plane and is turned upward in place.
TEST_F(ProfileQueries, SurfaceNormalsPointIntoTheTool) {
    const tool_profile* flat = build(tool_test::general(10, 0, 30, 0, 0));
    const tool_profile* ball = build(tool_test::general(10, 5, 30, 0, 0));
    double normal[3];
    const double on_axis[3] = {0, 0, 3};
    double direction[3] = {1, 0, -1};
    tool_surface_normal(flat, on_axis, direction, 0, normal);
    expect_vector(normal, {0, 0, 1}, 0);
    expect_vector(direction, {1, 0, -1}, 0);

    const double bottom[3] = {1.2, 1.6, 0};
    tool_surface_normal(flat, bottom, nullptr, 0, normal);
    expect_vector(normal, {0, 0, 1}, 1e-12);
    const double beside[3] = {3, 4, 10};
    tool_surface_normal(flat, beside, nullptr, 0, normal);
    expect_vector(normal, {-0.6, -0.8, 0}, 1e-12);
    // On the ball the normal runs to the centre (0, 0, 5); enlarged by t the ball keeps its centre.
    const double on_ball[3] = {3, 0, 1};
    tool_surface_normal(ball, on_ball, nullptr, 0, normal);
    expect_vector(normal, {-0.6, 0, 0.8}, 1e-12);
    const double on_enlarged[3] = {3.6, 0, 0.2};
    EXPECT_EQ(tool_surface_normal(ball, on_enlarged, nullptr, 1.0, normal), 1);
    expect_vector(normal, {-0.6, 0, 0.8}, 1e-12);

    tool_surface_normal(ball, on_ball, direction, 0, normal);
    expect_vector(direction, {-1, 0, 1}, 0);
    expect_vector(normal, {-std::sqrt(0.5), 0, -std::sqrt(0.5)}, 1e-12);
    EXPECT_NEAR(normal[0] * direction[0] + normal[2] * direction[2], 0.0, 1e-12);
}

// Contact points: the tip for a normal straight up, the top centre of a closed profile straight
// down (an open one answers the tip and counts a note), the zero-radius corner of a flat tool for
// a horizontal normal, the point of a ball where its normal is the given one.
TEST_F(ProfileQueries, ContactPointsLieWhereTheNormalTouches) {
    const tool_profile* straight = build(tool_test::straight(10, U, U, 50, 20, 6));
    const tool_profile* flat = build(tool_test::general(10, 0, 30, 0, 0));
    const tool_profile* ball = build(tool_test::general(10, 5, 30, 0, 0));
    double point[3];
    status_notes_take();
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, across[3] = {1, 0, 0};
    tool_contact_offset(straight, up, point);
    expect_vector(point, {0, 0, 0}, 0);
    tool_contact_offset(straight, down, point);
    expect_vector(point, {0, 0, 20}, 0);
    EXPECT_EQ(status_notes_take(), 0);
    tool_contact_offset(flat, down, point);
    expect_vector(point, {0, 0, 0}, 0);
    EXPECT_EQ(status_notes_take(), 1);

    for (const tool_profile* profile : {straight, flat}) {
        tool_contact_offset(profile, across, point);
        expect_vector(point, {-5, 0, 0}, 1e-12);
    }
    const double slanted[3] = {0.6, 0, 0.8};
    tool_contact_offset(ball, slanted, point);
    expect_vector(point, {-3, 0, 1}, 1e-12);
    EXPECT_NEAR(std::hypot(point[0], point[2] - 5), 5, 1e-12);
    // Below the open top's line the contact is taken from it, with a note.
    const double under[3] = {0.6, 0, -0.8};
    tool_contact_offset(flat, under, point);
    expect_vector(point, {-5, 0, 0}, 1e-12);
    EXPECT_EQ(status_notes_take(), 1);
}

// With the tool axis along the model's x axis (tool x -> model y, tool y -> model z, tool z ->
// model x) the model-frame answer is the tool-frame answer turned the same way.
TEST_F(ProfileQueries, TheAxisFormTurnsWithTheAxis) {
    const tool_profile* straight = build(tool_test::straight(10, 1, 2, 50, 20, 6));
    const tool_profile* ball = build(tool_test::general(10, 5, 30, 0, 0));
    const double axis[3] = {1, 0, 0};
    const double normals[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0.6, 0, 0.8}, {0, 0.6, 0.8}};
    for (const tool_profile* profile : {straight, ball}) {
        for (const auto& v : normals) {
            double in_tool[3], in_model[3];
            tool_contact_offset(profile, v, in_tool);
            const double turned[3] = {v[2], v[0], v[1]};
            tool_contact_offset_axis(profile, turned, axis, in_model);
            expect_vector(in_model, {in_tool[2], in_tool[0], in_tool[1]}, 1e-12);
        }
    }
}

}  // namespace
