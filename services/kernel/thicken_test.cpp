// A sheet thickened into a solid: the wall between the two offsets has the volume of the sheet's
// area times the wall's thickness; each sheet face keeps its tag on its own side and faces its
// offset face across the wall; offsets that cancel and bodies that are no sheet are refused and
// change nothing.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

class KernelThicken : public KernelTest {
protected:
    // A 4 x 3 plane sheet in z = 0 facing +z.
    static kernel_tag plate() {
        return body_register(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 4, 0, 3).Face());
    }
    static std::vector<double> box(kernel_tag tag) {
        std::vector<double> corners(6);
        std::int32_t error = -1;
        kernel_entry_094(&tag, corners.data(), &error);
        return corners;
    }
};

TEST_F(KernelThicken, ASheetBecomesTheSolidBetweenItsTwoOffsets) {
    struct Case {
        std::string name;
        double first, second;  // the wall from -second to first along +z
        double z0, z1;
    };
    const Case cases[] = {
        {"one side", 1, 0, 0, 1},
        {"both sides", 1, 0.5, -0.5, 1},
        {"moved off", 2, -1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kernel_tag sheet = plate();
        const kernel_tag face = related(sheet, KERNEL_FACE)[0];
        const std::int32_t option = 0;
        const double gap = 1e-6;
        std::int32_t sources = 0, offsets = 0, problems = -1, status = 0, error = -1;
        kernel_entry_243(&sheet, &c.first, &c.second, &option, &gap, &option, &sources, &offsets,
                         &problems, &status, &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ(status, KERNEL_THICKEN_DONE);
        EXPECT_EQ(problems, 0);
        std::int32_t type = 0;
        kernel_entry_095(&sheet, &type, &error);
        EXPECT_EQ(type, KERNEL_SOLID);
        double volume = 0;
        kernel_body_volume(&sheet, &volume, &error);
        EXPECT_NEAR(volume, 12 * (c.z1 - c.z0), 1e-6);
        const std::vector<double> corners = box(sheet);
        EXPECT_NEAR(corners[2], c.z0, 1e-6);
        EXPECT_NEAR(corners[5], c.z1, 1e-6);
        EXPECT_EQ(related(sheet, KERNEL_FACE).size(), 6U);
        const std::vector<kernel_tag> from = list_tags(sources), to = list_tags(offsets);
        ASSERT_EQ(from, std::vector<kernel_tag>{face});
        ASSERT_EQ(to.size(), 1U);
        // The face lies at the near side, its offset at the far side.
        EXPECT_NEAR(box(face)[2], c.z0, 1e-6);
        EXPECT_NEAR(box(face)[5], c.z0, 1e-6);
        EXPECT_NEAR(box(to[0])[2], c.z1, 1e-6);
        EXPECT_NEAR(box(to[0])[5], c.z1, 1e-6);
    }
}

TEST_F(KernelThicken, OffsetsThatCancelAndBodiesThatAreNoSheetAreRefused) {
    struct Case {
        std::string name;
        kernel_tag body;
        double first, second;
        std::int32_t error;
    };
    const Case cases[] = {
        {"cancel", plate(), 2, -2, KERNEL_THICKEN_CANCELLED},
        {"solid", kernel_testing::box_body(), 1, 0, KERNEL_WRONG_KIND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<kernel_tag> faces = related(c.body, KERNEL_FACE);
        const std::int32_t option = 0;
        const double gap = 0;
        std::int32_t sources = -1, offsets = -1, problems = -1, status = -1, error = -1;
        kernel_entry_243(&c.body, &c.first, &c.second, &option, &gap, &option, &sources,
                         &offsets, &problems, &status, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(sources, -1);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(related(c.body, KERNEL_FACE), faces);
    }
}

}  // namespace
