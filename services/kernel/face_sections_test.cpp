// Plane sections of faces against closed forms: a block's side cut across gives the segment
// between its two vertical edges, a cylinder's side cut across gives the whole circle of its
// radius, a plane beyond a face gives nothing, and tags that name no face or no plane are refused.
// The answers are free curves the caller deletes: nothing is left behind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

using Point = std::array<double, 3>;

class KernelFaceSections : public KernelTest {
protected:
    static kernel_tag plane_at(double z) {
        const double point[3] = {0, 0, z}, normal[3] = {0, 0, 1};
        std::int32_t plane = 0, error = -1;
        kernel_entry_063(point, normal, &plane, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return plane;
    }
    // The face whose box is the given one within 1e-9.
    static kernel_tag face_with_box(kernel_tag body, const std::array<double, 6>& wanted) {
        for (const kernel_tag face : related(body, KERNEL_FACE)) {
            std::array<double, 6> box{};
            std::int32_t error = -1;
            kernel_entry_094(&face, box.data(), &error);
            bool same = error == KERNEL_OK;
            for (int k = 0; k < 6; ++k) same = same && std::fabs(box[k] - wanted[k]) < 1e-6;
            if (same) return face;
        }
        ADD_FAILURE() << "no face with the box";
        return 0;
    }
    static Point point_at(kernel_tag curve, double t) {
        Point p{};
        const std::int32_t none = 0;
        std::int32_t error = -1;
        kernel_entry_113(&curve, &t, &none, p.data(), &error);
        EXPECT_EQ(error, KERNEL_OK);
        return p;
    }
    static void range_of(kernel_tag curve, double* t0, double* t1) {
        std::int32_t codes = 0, count = 0, error = -1;
        kernel_entry_097(&curve, t0, t1, &codes, &count, &error);
        EXPECT_EQ(error, KERNEL_OK);
        kernel_entry_086(&codes, &error);
    }
    static void drop(std::vector<kernel_tag> tags) {
        std::int32_t error = 0;
        for (kernel_tag tag : tags) kernel_entry_086(&tag, &error);
    }
};

TEST_F(KernelFaceSections, SectionsOfABlockAndACylinderSideAreTheirClosedForms) {
    const kernel_tag block = kernel_testing::box_body(2, 3, 4);
    const kernel_tag cylinder = kernel_testing::cylinder_body(1.5, 2);
    const kernel_tag side = face_with_box(block, {0, 0, 0, 0, 3, 4});
    kernel_tag round = 0;
    for (const kernel_tag face : related(cylinder, KERNEL_FACE)) {
        std::array<double, 6> box{};
        std::int32_t error = -1;
        kernel_entry_094(&face, box.data(), &error);
        if (box[5] - box[2] > 1.0) round = face;
    }
    ASSERT_NE(round, 0);
    const std::int64_t before = kernel_live_objects();

    // The block's side x = 0 cut at z = 1.25: the segment from y = 0 to y = 3.
    const kernel_tag across_block = plane_at(1.25);
    std::int32_t count = -1;
    kernel_tag list = 0;
    ASSERT_EQ(kernel_face_plane_section(side, across_block, &count, &list), KERNEL_OK);
    ASSERT_EQ(count, 1);
    const std::vector<kernel_tag> segment = list_tags(list);
    drop({list});
    double t0 = 0, t1 = 0;
    range_of(segment[0], &t0, &t1);
    const Point a = point_at(segment[0], t0), b = point_at(segment[0], t1);
    EXPECT_NEAR(a[0], 0.0, 1e-9);
    EXPECT_NEAR(b[0], 0.0, 1e-9);
    EXPECT_NEAR(a[2], 1.25, 1e-9);
    EXPECT_NEAR(b[2], 1.25, 1e-9);
    EXPECT_NEAR(std::fabs(a[1] - b[1]), 3.0, 1e-9);
    EXPECT_NEAR(std::min(a[1], b[1]), 0.0, 1e-9);

    // The cylinder's side cut at z = 0.5: the circle of radius 1.5 about the axis, whole.
    const kernel_tag across_cylinder = plane_at(0.5);
    ASSERT_EQ(kernel_face_plane_section(round, across_cylinder, &count, &list), KERNEL_OK);
    ASSERT_EQ(count, 1);
    const std::vector<kernel_tag> circle = list_tags(list);
    drop({list});
    range_of(circle[0], &t0, &t1);
    for (int k = 0; k <= 8; ++k) {
        const Point p = point_at(circle[0], t0 + (t1 - t0) * k / 8.0);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.5, 1e-7) << "at step " << k;
        EXPECT_NEAR(p[2], 0.5, 1e-9);
    }
    const Point start = point_at(circle[0], t0), end = point_at(circle[0], t1);
    EXPECT_NEAR(std::hypot(start[0] - end[0], start[1] - end[1]), 0.0, 1e-7) << "closed";
    EXPECT_NEAR(std::hypot(point_at(circle[0], 0.5 * (t0 + t1))[0] - start[0],
                           point_at(circle[0], 0.5 * (t0 + t1))[1] - start[1]),
                3.0, 1e-6)
        << "half way round lies across the circle";

    // A plane above the block misses its side: no curve and no error.
    const kernel_tag above = plane_at(10.0);
    ASSERT_EQ(kernel_face_plane_section(side, above, &count, &list), KERNEL_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(list_tags(list).empty());
    drop({list});

    drop({segment[0], circle[0]});
    EXPECT_EQ(kernel_live_objects(), before + 3) << "only the three planes stay";
    drop({across_block, across_cylinder, above});
}

TEST_F(KernelFaceSections, TagsThatNameNoFaceOrNoPlaneAreRefused) {
    const kernel_tag block = kernel_testing::box_body(1, 1, 1);
    const kernel_tag face = related(block, KERNEL_FACE).front();
    const kernel_tag edge = related(block, KERNEL_EDGE).front();
    const kernel_tag plane = plane_at(0.5);
    std::int32_t count = -7;
    kernel_tag list = -7;
    const struct {
        kernel_tag face, plane;
        std::int32_t error;
    } cases[] = {
        {edge, plane, KERNEL_WRONG_KIND},
        {block, plane, KERNEL_WRONG_KIND},
        {face, face, KERNEL_WRONG_KIND},
        {face, 0, KERNEL_BAD_TAG},
        {0, plane, KERNEL_BAD_TAG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernel_face_plane_section(c.face, c.plane, &count, &list), c.error)
            << c.face << " " << c.plane;
        EXPECT_EQ(count, -7) << "outputs left";
        EXPECT_EQ(list, -7);
    }
}

}  // namespace
