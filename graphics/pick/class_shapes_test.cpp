// The shapes of classes 196, 141 and 140 drawn into the recording device: the axis segment with
// its surface as wireframe or mesh, the two segments with their reference curves and midpoint
// marks, and the loops of planar profiles closed by segments or arcs.
#include "graphics/pick/class_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/pick/curve_test_support.h"
#include "graphics/pick/surface_meshes.h"

namespace {

using pick_curve_test::distance;
using pick_curve_test::point;

std::int32_t mesh_batches = 0;
void count_batch(const surface_mesh_record&) {
    ++mesh_batches;
}

class ClassShapes : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        model = &pick_curve_test::shared_model();
    }
    // A profile at the origin (x, y, 0) whose loop list holds the vertices (x, y, kind) in loops
    // of the counts (one loop of all of them when none are given).
    entity_tag profile(const double origin[2], const std::vector<double>& vertices,
                       std::vector<std::int32_t> loops = {}) const {
        const entity_tag tag = entitydb_test::make(*model, CLASS_PROFILE.value);
        entitydb_test::append_reals(tag, access_keys::POINTS, {origin[0], origin[1], 0.0});
        if (loops.empty()) loops.push_back(static_cast<std::int32_t>(vertices.size() / 3));
        entitydb_test::append_ints(tag, PROFILE_LOOP_COUNTS, loops);
        entitydb_test::append_reals(tag, PROFILE_LOOP_VERTICES, vertices);
        return tag;
    }
    std::int32_t draw_profile(entity_tag tag, point* at = nullptr) {
        device.calls.clear();
        double out[3] = {};
        std::int32_t visible = -1;
        EXPECT_EQ(pick_test_planar_profile(&tag, out, &visible), 0);
        if (at != nullptr) *at = {out[0], out[1], out[2]};
        return visible;
    }
    const entitydb_test::Model* model = nullptr;
};

// A loop of outline points is drawn side by side and closed by a segment back to its first
// vertex, in the plane at the profile's origin; the point is the closing segment's end. A profile
// without a loop list draws nothing.
TEST_F(ClassShapes, AProfileLoopOfPointsIsClosedByASegment) {
    const double origin[2] = {1, 1};
    const entity_tag square = profile(origin, {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0});
    point at{};
    EXPECT_EQ(draw_profile(square, &at), 1);
    const std::vector<point> want = {{1, 1, 0}, {5, 1, 0}, {5, 1, 0}, {5, 5, 0},
                                     {5, 5, 0}, {1, 5, 0}, {1, 5, 0}, {1, 1, 0}};
    const std::vector<point> got = sent();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_LT(distance(got[i], want[i]), 1e-9) << i;
    EXPECT_LT(distance(at, {1, 1, 0}), 1e-9);

    const entity_tag bare = entitydb_test::make(*model, CLASS_PROFILE.value);
    entitydb_test::append_reals(bare, access_keys::POINTS, {0, 0, 0, 1, 0, 0, 1, 1, 0});
    EXPECT_EQ(draw_profile(bare), 0);
    EXPECT_TRUE(sent().empty());
}

// A loop ending on an arc centre is closed by an arc: (2, 0), centre, (0, 2), centre draws the
// quarter from (2, 0) to (0, 2) and the closing arc from (0, 2) round to (2, 0), nothing straight.
// A centre of kind 1 runs from the following vertex's angle to the preceding one's, the end raised
// by a full turn: three quarters from (0, 2) round to (2, 0), then the closing segment.
TEST_F(ClassShapes, ArcCentresTurnByTheirKindAndCloseALoopByAnArc) {
    const double origin[2] = {0, 0};
    const entity_tag closed_by_arc = profile(origin, {2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 2});
    EXPECT_EQ(draw_profile(closed_by_arc), 1);
    std::vector<point> got = sent();
    ASSERT_FALSE(got.empty());
    for (const point& p : got) EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-9);

    const entity_tag reversed = profile(origin, {2, 0, 0, 0, 0, 1, 0, 2, 0});
    EXPECT_EQ(draw_profile(reversed), 1);
    got = sent();
    bool through_third_quarter = false, inside_first_quarter = false;
    for (const point& p : got) {
        const double angle = std::atan2(p[1], p[0]);
        const double r = std::hypot(p[0], p[1]);
        if (std::fabs(r - 2.0) > 1e-9) continue;  // the closing segment
        if (angle < -0.5 && angle > -2.5) through_third_quarter = true;
        if (angle > 0.1 && angle < std::numbers::pi / 2 - 0.1) inside_first_quarter = true;
    }
    EXPECT_TRUE(through_third_quarter);
    EXPECT_FALSE(inside_first_quarter);
    EXPECT_LT(distance(got[got.size() - 2], {0, 2, 0}), 1e-9) << "closed by a segment";
    EXPECT_LT(distance(got.back(), {2, 0, 0}), 1e-9);
}

// Loops by their counts: a second loop is drawn after the first; a loop of fewer than two
// vertices ends the drawing, and so does a count reaching past the stored vertices.
TEST_F(ClassShapes, LoopCountsAreCheckedAgainstTheStoredVertices) {
    const double origin[2] = {0, 0};
    const std::vector<double> two_lines = {0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 2, 0};
    EXPECT_EQ(draw_profile(profile(origin, two_lines, {2, 2})), 1);
    EXPECT_EQ(sent().size(), 8u) << "two loops of a segment and its closing segment";
    for (const std::vector<std::int32_t>& loops :
         {std::vector<std::int32_t>{1, 3}, std::vector<std::int32_t>{2, 9}}) {
        const std::int32_t visible = draw_profile(profile(origin, two_lines, loops));
        if (loops[0] == 1) {
            EXPECT_EQ(visible, 0);
            EXPECT_TRUE(sent().empty());
        } else {
            EXPECT_EQ(sent().size(), 4u) << "the first loop only";
        }
    }
}

// The two segments: a reference that is not a curve the shape tests (a line) is passed over, so
// the first visible segment's end gives the point; a reference arc that hits gives it instead.
// Both segments are drawn; the midpoints asked for are marked.
TEST_F(ClassShapes, TwoSegmentsTakeTheirPointFromAHitCurveOrTheFirstSegment) {
    const double segments[TWO_SEGMENTS_DOUBLES] = {-2, 0, 0, 2, 0, 0, 9, 9, 9, 0, -2, 0, 0, 2, 0};
    const double ends[6] = {-5, 5, 0, 5, 5, 0};
    entity_tag a_line = 0;
    line_create_plain(ends, &a_line);
    const entity_tag owner = a_line, none = 0;
    const std::int32_t flags[2] = {1, 1};
    double out[3] = {};
    std::int32_t visible = -1;
    pick_test_two_segments(&owner, flags, segments, &a_line, &none, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_LT(distance({out[0], out[1], out[2]}, {2, 0, 0}), 1e-9);
    EXPECT_EQ(device.named("marker").size(), 2u) << "both midpoints";

    const double block[6] = {0, std::numbers::pi / 2, 0, 0, 0, 5};
    entity_tag arc = 0;
    arc_entity_create_plain(block, 0, &arc);
    device.calls.clear();
    const std::int32_t one_flag[2] = {0, 1};
    pick_test_two_segments(&owner, one_flag, segments, &none, &arc, out, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_NEAR(std::hypot(out[0], out[1]), 5.0, 1e-9) << "the arc's point";
    EXPECT_EQ(device.named("marker").size(), 1u);
}

// The axis shape: the axis segment and the cylinder about it as six meridians and two parallels;
// outside the window nothing shows. With a surface wanted, the device's mesh option and the
// depth-keeping mode on, the cylinder goes to the mesh hook and counts as drawn wherever it is.
TEST_F(ClassShapes, TheAxisShapeIsItsSegmentAndItsSurface) {
    const double profile_points[6] = {3, 0, 0, 3, 0, 2};
    const double direction[3] = {0, 0, 1}, axis_point[3] = {0, 0, 0}, axis_end[3] = {0, 0, 2};
    const std::int32_t no_surface = 0, surface = 1;
    std::int32_t visible = -1;
    pick_test_axis_shape(profile_points, direction, axis_point, axis_end, &no_surface, &visible);
    EXPECT_EQ(visible, 1);
    const std::vector<point> got = sent();
    ASSERT_GE(got.size(), 2u + 12u);
    EXPECT_LT(distance(got[0], {0, 0, 0}), 1e-9) << "the axis first";
    EXPECT_LT(distance(got[1], {0, 0, 2}), 1e-9);
    for (std::size_t i = 2; i < got.size(); ++i)
        EXPECT_NEAR(std::hypot(got[i][0], got[i][1]), 3.0, 1e-9) << i;

    const double far_profile[6] = {103, 0, 0, 103, 0, 2};
    const double far_point[3] = {100, 0, 0}, far_end[3] = {100, 0, 2};
    device.calls.clear();
    pick_test_axis_shape(far_profile, direction, far_point, far_end, &no_surface, &visible);
    EXPECT_EQ(visible, 0);

    const surface_mesh_hook_fn previous = surface_mesh_hook_set(count_batch);
    device_draws(GDEV_KEY_MESH_MODE);
    pick_depth_mode_set(1);
    mesh_batches = 0;
    pick_test_axis_shape(far_profile, direction, far_point, far_end, &surface, &visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(mesh_batches, 1);
    pick_depth_mode_set(0);
    (void)surface_mesh_hook_set(previous);
}

}  // namespace
