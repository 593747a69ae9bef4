// Blends and chamfers of block edges, measured on the result's own surfaces and volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::related;

// The edge of a body whose two ends are the points given (either way round).
kernel_tag edge_between(kernel_tag body, const double a[3], const double b[3]) {
    // The order in which an edge reports its ends is not relied on, so both pairings are tried and
    // the first edge that fits is returned.
    for (const kernel_tag edge : related(body, KERNEL_EDGE)) {
        std::int32_t curve = 0, kind = 0, sense = 0, error = -1;
        const std::int32_t flag = 0;
        double start[3], end[3], t0 = 0, t1 = 0;
        kernel_entry_175(&edge, &flag, &curve, &kind, start, &t0, end, &t1, &sense, &error);
        // The three coordinate differences are summed, so their total, not each one, must stay
        // under 1e-9.
        const auto same = [](const double* p, const double* q) {
            return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]) < 1e-9;
        };
        if ((same(start, a) && same(end, b)) || (same(start, b) && same(end, a))) return edge;
    }
    // ADD_FAILURE marks the test failed but does not stop it, so the caller carries on with tag 0.
    ADD_FAILURE() << "no such edge";
    return 0;
}

// A failed query is recorded without ending the test, so the comparison made by the caller still
// runs.
double volume_of(kernel_tag body) {
    double volume = 0.0;
    std::int32_t error = -1;
    kernel_body_volume(&body, &volume, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return volume;
}

// The radius of the first cylindrical face of the body, 0 when it has none.
double cylinder_radius(kernel_tag body) {
    // Faces on other kinds of surface are passed over. The search stops at the first cylinder, so
    // a body with several blends reports only one radius.
    for (const kernel_tag face : related(body, KERNEL_FACE)) {
        std::int32_t surface = 0, sense = 0, error = -1, kind = 0, orientation = 0;
        kernel_entry_141(&face, &surface, &sense, &error);
        double origin[3], axis[3], first = 0, second = 0;
        kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
        if (error == KERNEL_OK && kind == KERNEL_CYLINDER) return first;
    }
    return 0.0;
}

constexpr double ORIGIN[3] = {0, 0, 0};
constexpr double UP[3] = {0, 0, 10};  // the vertical edge of the 10 x 10 x 10 block at the origin

TEST_F(KernelTest, ConstantBlendAddsCylinderOfTheRadiusAndKeepsTags) {
    const kernel_tag body = kernel_testing::box_body(10, 10, 10);
    const std::vector<kernel_tag> faces_before = related(body, KERNEL_FACE);
    const kernel_tag edge = edge_between(body, ORIGIN, UP);
    const double radius = 2.0;
    // With a count of 0 the option loop never runs, which is why null code and value arrays may be
    // passed.
    const std::int32_t none = 0;
    std::int32_t error = -1;
    kernel_blend_constant(&edge, &radius, &radius, &none, nullptr, nullptr, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    // The six faces of the block and the one new blend face.
    EXPECT_EQ(faces.size(), 7u);
    // The two faces beside the edge are trimmed, yet must still be found under their old tags,
    // because blend_result_take pairs each changed shape with what it became.
    for (const kernel_tag face : faces_before)
        EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end()) << "face kept its tag";
    EXPECT_NEAR(cylinder_radius(body), radius, 1e-9);
    // A quarter of the 2 x 2 corner square less a quarter disc, over the height.
    EXPECT_NEAR(volume_of(body), 1000.0 - (4.0 - M_PI) * 10.0, 1e-6);
}

TEST_F(KernelTest, BlendOfAnEdgeListRoundsEveryEdge) {
    const kernel_tag body = kernel_testing::box_body(10, 10, 10);
    const double x_far[3] = {10, 0, 0}, x_up[3] = {10, 0, 10};
    // Both edges are vertical and 10 apart, so two blends of radius 1 cannot meet.
    const kernel_tag edges[2] = {edge_between(body, ORIGIN, UP), edge_between(body, x_far, x_up)};
    std::int32_t list = 0, error = -1;
    const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_206(&list, &at_end, &two, edges, &error);
    const double radius = 1.0;
    // The list's tag goes in the edge argument, and this option makes blend_edges_read unpack it.
    // The option's value is not read.
    const std::int32_t count = 1, codes[1] = {KERNEL_BLEND_EDGE_LIST}, values[1] = {0};
    kernel_blend_constant(&list, &radius, &radius, &count, codes, values, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 8u);
    // Each edge loses (1 - pi/4) * 10, about 2.146, so about 995.708 is left.
    EXPECT_NEAR(volume_of(body), 1000.0 - 2 * (1.0 - M_PI / 4) * 10.0, 1e-6);
}

TEST_F(KernelTest, BlendTooLargeLeavesTheBodyAsItWas) {
    const kernel_tag body = kernel_testing::box_body(10, 10, 10);
    const std::vector<kernel_tag> faces_before = related(body, KERNEL_FACE);
    const kernel_tag edge = edge_between(body, ORIGIN, UP);
    // The radius is finite and positive, so it passes the argument checks. The refusal has to come
    // from the build, which gives KERNEL_BLEND_FAILED and not KERNEL_BAD_ARGUMENT.
    const double radius = 20.0;
    const std::int32_t none = 0;
    std::int32_t error = -1;
    kernel_blend_constant(&edge, &radius, &radius, &none, nullptr, nullptr, &error);
    EXPECT_EQ(error, KERNEL_BLEND_FAILED);
    // Comparing the whole vectors checks the tags and their order as well as the count. A failed
    // build returns before body_restructure is reached.
    EXPECT_EQ(related(body, KERNEL_FACE), faces_before);
    EXPECT_NEAR(volume_of(body), 1000.0, 1e-6);
}

TEST_F(KernelTest, VariableBlendRunsFromOneVertexRadiusToTheOther) {
    const kernel_tag body = kernel_testing::box_body(10, 10, 10);
    const kernel_tag edge = edge_between(body, ORIGIN, UP);
    const std::vector<kernel_tag> vertices = related(edge, KERNEL_VERTEX);
    ASSERT_EQ(vertices.size(), 2u);
    // Each record takes six integers with the vertex tag first, and three reals of which only the
    // first is read. Here vertices[0] gets radius 1 and vertices[1] gets radius 3.
    std::int32_t records[12] = {vertices[0], 0, 0, 0, 0, 0, vertices[1], 0, 0, 0, 0, 0};
    const double radii[6] = {1.0, 1.0, 0.0, 3.0, 3.0, 0.0};
    const std::int32_t count = 2, options = 1, codes[1] = {KERNEL_BLEND_BY_VERTICES},
                       values[1] = {0};
    std::int32_t error = -1;
    kernel_blend_variable(&edge, &count, records, radii, &options, codes, values, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 7u);
    EXPECT_EQ(cylinder_radius(body), 0.0) << "a radius that changes makes no cylinder";
    // The removed corner lies between the constant blends of the two end radii.
    const double removed = 1000.0 - volume_of(body);
    // The section lost grows with the square of the radius: radius 1 all along would remove about
    // 2.146, and radius 3 about 19.314.
    EXPECT_GT(removed, (1.0 - M_PI / 4) * 10.0);
    EXPECT_LT(removed, (9.0 - 9.0 * M_PI / 4) * 10.0);
    // A vertex that has no record at all is refused.
    records[6] = records[0];
    // A fresh block is needed because the edge of the first one has already been blended away.
    const kernel_tag other = kernel_testing::box_body(10, 10, 10);
    const kernel_tag other_edge = edge_between(other, ORIGIN, UP);
    const std::vector<kernel_tag> own = related(other_edge, KERNEL_VERTEX);
    // Both records now name the same end. Its radius is set to 1 and then overwritten by 3, while
    // the other end stays at 0 and causes the refusal.
    records[0] = own[0];
    records[6] = own[0];
    kernel_blend_variable(&other_edge, &count, records, radii, &options, codes, values, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
}

TEST_F(KernelTest, ChamferTakesTheFirstDistanceAlongTheFirstFace) {
    const kernel_tag body = kernel_testing::box_body(10, 10, 10);
    const kernel_tag edge = edge_between(body, ORIGIN, UP);
    // Read before the chamfer, while the edge still exists. The kernel measures the first distance
    // on the front face of its own list of the edge's faces, so faces[0] is expected to be that
    // face.
    const std::vector<kernel_tag> faces = related(edge, KERNEL_FACE);
    ASSERT_EQ(faces.size(), 2u);
    // The first face's normal: the first distance is cut from the other face's extent along it.
    std::int32_t surface = 0, sense = 0, error = -1, kind = 0, orientation = 0;
    kernel_entry_141(&faces[0], &surface, &sense, &error);
    double origin[3], axis[3], first = 0, second = 0;
    kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
    // The distances differ so that swapping them would show in the vertex check at the end.
    const double one = 1.0, three = 3.0;
    const std::int32_t form = KERNEL_CHAMFER_TWO_DISTANCES, none = 0;
    kernel_chamfer(&edge, &form, &one, &three, &none, nullptr, nullptr, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 7u);
    // The cut is a triangular prism of volume 15, leaving 985. Swapped distances would give the
    // same volume, so this check alone cannot tell which face took which.
    EXPECT_NEAR(volume_of(body), 1000.0 - 0.5 * 1.0 * 3.0 * 10.0, 1e-6);
    // The first face (x = 0 or y = 0) lost 1 along the edge: its corner is now 1 from the edge.
    const std::vector<kernel_tag> after = related(faces[0], KERNEL_VERTEX);
    // Larger than any vertex distance on this block, which is at most about 14.14.
    double nearest = 100.0;
    for (const kernel_tag vertex : after) {
        std::int32_t status = 1;
        kernel_point_record point{};
        kernel_point_query(vertex, &status, &point);
        // The removed edge lay on the z axis, so the hypotenuse of x and y is the distance from
        // it. The face's untouched corners are at 10, and the cut ones should be at 1.
        nearest = std::min(nearest, std::hypot(point.position[0], point.position[1]));
    }
    EXPECT_NEAR(nearest, 1.0, 1e-9);
}

TEST_F(KernelTest, BlendAndChamferRefuseBadArguments) {
    const kernel_tag body = kernel_testing::box_body(10, 10, 10);
    const kernel_tag edge = edge_between(body, ORIGIN, UP);
    const kernel_tag face = related(body, KERNEL_FACE).front();
    const std::int32_t none = 0, one = 1, unknown[1] = {16999}, values[1] = {0};
    const double good = 1.0, zero = 0.0, huge = INFINITY;
    // Each row drives both a blend and a chamfer, which must give the same answer.
    struct Case {
        kernel_tag tag;
        double radius;
        std::int32_t option_count;
        const std::int32_t* codes;
        std::int32_t answer;
    };
    // Each row has a single fault, so the order of the checks does not affect the answer. Infinity
    // passes the lower bound and is caught only by the isfinite test.
    const Case cases[] = {
        {edge, zero, none, nullptr, KERNEL_BAD_ARGUMENT},
        {edge, huge, none, nullptr, KERNEL_BAD_ARGUMENT},
        {edge, good, one, unknown, KERNEL_BAD_ARGUMENT},
        {face, good, none, nullptr, KERNEL_WRONG_KIND},
        {9999999, good, none, nullptr, KERNEL_BAD_TAG},
    };
    for (const Case& c : cases) {
        std::int32_t error = -1;
        kernel_blend_constant(&c.tag, &c.radius, &c.radius, &c.option_count, c.codes, values,
                              &error);
        EXPECT_EQ(error, c.answer) << "blend of " << c.tag << " by " << c.radius;
        const std::int32_t form = KERNEL_CHAMFER_TWO_DISTANCES;
        // The second distance stays valid, so a refusal over size comes from the first.
        kernel_chamfer(&c.tag, &form, &c.radius, &good, &c.option_count, c.codes, values, &error);
        EXPECT_EQ(error, c.answer) << "chamfer of " << c.tag << " by " << c.radius;
    }
    // None of the refused calls may have changed the block they all share.
    EXPECT_NEAR(volume_of(body), 1000.0, 1e-9);
}

}  // namespace
