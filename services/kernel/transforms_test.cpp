// Transforms: made from matrices, rotations and translations, read back, composed, and applied
// to every kind of object the kernel holds, with a uniform scale as well as rigid motions.
#include <gtest/gtest.h>

#include <cmath>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::KernelTest;
using kernel_testing::related;

class KernelTransforms : public KernelTest {};

// Rotation by 90 degrees about z, scale 2, translation (1, 2, 3): p -> (1 - 2y, 2 + 2x, 3 + 2z).
constexpr double TURN_AND_GROW[16] = {0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};

// A failed creation is recorded without stopping the test, and the caller then goes on with tag 0.
kernel_tag transform_of_matrix(const double* matrix) {
    // The error starts at -1 so that a call that never writes it cannot pass for a success.
    std::int32_t transform = 0, error = -1;
    kernel_entry_050(matrix, &transform, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return transform;
}

// Registers a fresh point on each call, because the kernel moves points in place; repeated calls
// with one transform therefore do not add up.
std::array<double, 3> moved_point(kernel_tag transform, std::array<double, 3> xyz) {
    std::int32_t code = 0, error = -1;
    // Owner 0 makes the point free geometry; with an owner the move would be refused.
    const kernel_tag point = point_register(gp_Pnt(xyz[0], xyz[1], xyz[2]), 0);
    (void)code;
    kernel_entry_003(&point, &transform, &error);
    EXPECT_EQ(error, KERNEL_OK);
    std::array<double, 3> out{};
    kernel_entry_195(&point, nullptr, out.data(), &error);
    return out;
}

void expect_point(std::array<double, 3> got, std::array<double, 3> want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "coordinate " << i;
}

TEST_F(KernelTransforms, MatricesReadBackAsTheyWereGiven) {
    const kernel_tag transform = transform_of_matrix(TURN_AND_GROW);
    double frame[12] = {};
    std::int32_t error = -1;
    kernel_entry_196(&transform, frame, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // The 12 values of the frame are the first three rows of the 4x4 matrix in the same order, so
    // one index serves both.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(frame[i], TURN_AND_GROW[i], 1e-15) << i;
    // By the formula above, (1, 0, 0) goes to (1 - 0, 2 + 2, 3 + 0) = (1, 4, 3).
    expect_point(moved_point(transform, {1, 0, 0}), {1, 4, 3});

    // A last element other than 1 divides the matrix.
    double halved[16];
    // The entries are doubled, the last one to 2, and the kernel's division by that element halves
    // them again.
    for (int i = 0; i < 16; ++i) halved[i] = TURN_AND_GROW[i] * 2;
    expect_point(moved_point(transform_of_matrix(halved), {1, 0, 0}), {1, 4, 3});
}

TEST_F(KernelTransforms, MatricesThatAreNoMotionAreRefused) {
    struct Case {
        const char* what;
        double matrix[16];
    };
    // The shear fails on the dot product 0.5 of its first two columns, and the unequal scales on
    // squared lengths 1, 4, 1. The other three fail on the last row; the all-zero matrix is
    // stopped there too, by its last element, before its columns are looked at.
    const Case cases[] = {
        {"shear", {1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"scales differ", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"perspective", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.1, 0, 1}},
        {"last element 0", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"all zero", {}},
    };
    for (const Case& c : cases) {
        // The -7 is a marker: finding it afterwards shows that a refusal writes no tag.
        std::int32_t transform = -7, error = -1;
        kernel_entry_050(c.matrix, &transform, &error);
        EXPECT_EQ(error, KERNEL_BAD_ARGUMENT) << c.what;
        EXPECT_EQ(transform, -7) << c.what;
    }
}

// Applying b to a transform a gives the motion "a, then b".
TEST_F(KernelTransforms, ApplyingATransformToATransformComposes) {
    const double axis_point[3] = {0, 0, 0}, z[3] = {0, 0, 1}, quarter = M_PI / 2;
    const double x[3] = {1, 0, 0}, three = 3;
    std::int32_t rotate = 0, shift = 0, error = -1;
    kernel_entry_049(axis_point, z, &quarter, &rotate, &error);
    kernel_entry_051(x, &three, &shift, &error);
    // The first argument is the object that changes, so rotate now holds the composed motion and
    // shift stays as it was.
    kernel_entry_003(&rotate, &shift, &error);  // rotate, then shift
    ASSERT_EQ(error, KERNEL_OK);
    // The order shows in the result: turning (1, 0, 0) gives (0, 1, 0) and shifting gives (3, 1,
    // 0), while shifting first would give (4, 0, 0) and then (0, 4, 0).
    expect_point(moved_point(rotate, {1, 0, 0}), {3, 1, 0});
}

TEST_F(KernelTransforms, EveryKindOfObjectMoves) {
    const kernel_tag transform = transform_of_matrix(TURN_AND_GROW);
    std::int32_t error = -1;

    // A circle: centre moved, radius doubled, normal turned.
    const double centre[3] = {1, 0, 0}, normal[3] = {1, 0, 0}, radius = 1;
    std::int32_t circle = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    kernel_entry_003(&circle, &transform, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::int32_t kind = 0;
    std::array<double, 3> at{}, axis{}, unused{};
    double r = 0, r2 = 0;
    kernel_entry_193(&circle, &kind, at.data(), axis.data(), unused.data(), &r, &r2, &error);
    expect_point(at, {1, 4, 3});
    // A normal is a direction: it turns from x to y but takes neither the scale nor the
    // translation.
    expect_point(axis, {0, 1, 0});
    EXPECT_NEAR(r, 2, 1e-12);

    // A sphere: radius doubled.
    const double origin[3] = {0, 0, 0};
    std::int32_t sphere = 0;
    kernel_entry_076(origin, &radius, &sphere, &error);
    kernel_entry_003(&sphere, &transform, &error);
    ASSERT_EQ(error, KERNEL_OK);
    double first = 0, second = 0;
    std::int32_t orientation = 0;
    kernel_entry_199(&sphere, &kind, at.data(), axis.data(), &first, &second, &orientation, &error);
    // The centre was the origin, so what remains is the translation alone.
    expect_point(at, {1, 2, 3});
    EXPECT_NEAR(first, 2, 1e-12);

    // A box body: its box turned, doubled and moved; its faces keep their tags.
    const kernel_tag body = box_body(1, 2, 3);
    // Taken before the move, to be compared with the list read after it.
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    kernel_entry_003(&body, &transform, &error);
    ASSERT_EQ(error, KERNEL_OK);
    double box[6] = {};
    kernel_entry_094(&body, box, &error);
    // Lowest corner first, then the highest. The box spans 0 to 1, 0 to 2 and 0 to 3, so x = 1 -
    // 2y runs from -3 to 1, y = 2 + 2x from 2 to 4, and z = 3 + 2z from 3 to 9.
    const double expected[6] = {1 - 4, 2, 3, 1, 2 + 2, 3 + 6};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], expected[i], 1e-9) << i;
    // Compares the vectors whole, so the order of the faces must survive as well as their tags.
    EXPECT_EQ(related(body, KERNEL_FACE), faces);
}

TEST_F(KernelTransforms, WhatBelongsToABodyMovesOnlyWithIt) {
    const kernel_tag transform = transform_of_matrix(TURN_AND_GROW);
    const kernel_tag body = box_body();
    const kernel_tag face = related(body, KERNEL_FACE)[0];
    std::int32_t surface = 0, sense = 0, error = -1;
    // Fetches the tag of the surface under the face, which is refused through its owner field,
    // whereas the face is refused by its kind.
    kernel_entry_141(&face, &surface, &sense, &error);
    struct Case {
        const char* what;
        kernel_tag tag;
        std::int32_t expected;
    };
    std::int32_t list = 0;
    const std::int32_t ints = KERNEL_LIST_INTS;
    // A list has a valid tag but no geometry, which sets its answer apart from that of tag 0.
    kernel_entry_060(&ints, &list, &error);
    const Case cases[] = {{"face", face, KERNEL_OWNED},
                          {"its surface", surface, KERNEL_OWNED},
                          {"a list", list, KERNEL_WRONG_KIND},
                          {"nothing", 0, KERNEL_BAD_TAG}};
    // The transform is the same valid one each time, so the differing codes come from the tags
    // alone.
    for (const Case& c : cases) {
        kernel_entry_003(&c.tag, &transform, &error);
        EXPECT_EQ(error, c.expected) << c.what;
    }
    // Here the roles are swapped: the body could be moved, but the lookup of the transform fails
    // first and its code is returned before the body is reached.
    kernel_entry_003(&body, &list, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);  // a list is no transform
}

}  // namespace
