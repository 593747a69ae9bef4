// Assemblies: the box of bodies under their placements, taken without moving any body; a
// placement is kept by value; deleting an assembly leaves its bodies; wrong kinds and tags are
// refused.
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>
#include <gtest/gtest.h>

#include <vector>

#include "services/kernel/assemblies.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;

class KernelAssemblies : public KernelTest {
protected:
    static std::vector<double> box_of(kernel_tag tag) {
        std::vector<double> extent(6, -1.0);
        std::int32_t error = -1;
        kernel_entry_094(&tag, extent.data(), &error);
        EXPECT_EQ(error, KERNEL_OK);
        return extent;
    }
    static void expect_box(const std::vector<double>& found, const std::vector<double>& expected) {
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 1e-7) << "value " << i;
    }
    // A quarter turn about z (x goes to y) followed by a move of +100 in x.
    static kernel_tag quarter_turn_and_move() {
        const double matrix[16] = {0, -1, 0, 100, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::int32_t transform = 0, error = -1;
        kernel_entry_050(matrix, &transform, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return transform;
    }
};

TEST_F(KernelAssemblies, TheBoxHoldsEveryMemberWherePlacedAndNoBodyMoves) {
    const kernel_tag block =
        body_register(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 8, 6)).Shape());
    // A cylinder of radius 2 along z from (-5, -5, -1) to height 3.
    const kernel_tag cylinder = body_register(
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-5, -5, -1), gp_Dir(0, 0, 1)), 2, 3).Shape());
    const std::int64_t before = kernel_live_objects();

    std::int32_t kind = KERNEL_ASSEMBLY, assembly = 0, error = -1;
    kernel_assembly_new(&kind, &assembly, &error);
    ASSERT_EQ(error, KERNEL_OK);
    kind = KERNEL_ASSEMBLY_MEMBER;
    kernel_tag transform = quarter_turn_and_move();
    kernel_assembly_member_add(&assembly, &kind, &block, &transform, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // The placement was taken by value: the transform can go at once.
    kernel_entry_086(&transform, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::int32_t unplaced = 0;
    kernel_assembly_member_add(&assembly, &kind, &cylinder, &unplaced, &error);
    ASSERT_EQ(error, KERNEL_OK);

    std::vector<double> box(6, 0.0);
    kernel_assembly_box(&assembly, box.data(), &error);
    ASSERT_EQ(error, KERNEL_OK);
    // The block turned covers x 92..100, y 0..10, z 0..6; the cylinder x -7..-3, y -7..-3, z -1..2.
    expect_box(box, {-7, -7, -1, 100, 10, 6});
    expect_box(box_of(block), {0, 0, 0, 10, 8, 6});

    kernel_entry_086(&assembly, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(kernel_live_objects(), before);
    expect_box(box_of(cylinder), {-7, -7, -1, -3, -3, 2});
}

TEST_F(KernelAssemblies, WrongKindsAndTagsAreRefused) {
    const kernel_tag block =
        body_register(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 1)).Shape());
    std::int32_t kind = KERNEL_ASSEMBLY, assembly = 0, error = -1;
    kernel_assembly_new(&kind, &assembly, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::int32_t list_kind = KERNEL_LIST_TAGS, list = 0;
    kernel_entry_060(&list_kind, &list, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::int32_t none = 0, gone = 999999;
    struct Case {
        const char* what;
        std::int32_t target, member_kind, body, expected;
    };
    const Case cases[] = {
        {"a member of another kind", assembly, KERNEL_ASSEMBLY, block, KERNEL_BAD_ARGUMENT},
        {"a plain list as the assembly", list, KERNEL_ASSEMBLY_MEMBER, block, KERNEL_WRONG_KIND},
        {"a list as the member", assembly, KERNEL_ASSEMBLY_MEMBER, list, KERNEL_WRONG_KIND},
        {"a tag that names nothing", assembly, KERNEL_ASSEMBLY_MEMBER, gone, KERNEL_BAD_TAG},
    };
    for (const Case& c : cases) {
        kernel_assembly_member_add(&c.target, &c.member_kind, &c.body, &none, &error);
        EXPECT_EQ(error, c.expected) << c.what;
    }
    std::vector<double> box(6, 0.0);
    kernel_assembly_box(&assembly, box.data(), &error);
    EXPECT_EQ(error, KERNEL_NOT_APPLICABLE) << "no member was added";
    kind = KERNEL_ASSEMBLY_MEMBER;
    std::int32_t other = 0;
    kernel_assembly_new(&kind, &other, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(other, 0);
    // A member deleted before the box is asked is reported, not read.
    kernel_assembly_member_add(&assembly, &kind, &block, &none, &error);
    ASSERT_EQ(error, KERNEL_OK);
    kernel_entry_086(&block, &error);
    ASSERT_EQ(error, KERNEL_OK);
    kernel_assembly_box(&assembly, box.data(), &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
    kernel_entry_086(&assembly, &error);
    kernel_entry_086(&list, &error);
}

}  // namespace
