// The subtraction of a tool from a body: a tool across a block cuts it in place (the block keeps
// its tag), the faces the tool cuts in two give their attributes to both pieces and the faces of
// the cut take those of the tool faces they came from; a tool apart from the body changes
// nothing, and a body wholly inside the tool is refused.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "services/kernel/boolean_inner.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::related;

class KernelBooleans : public KernelTest {
protected:
    static kernel_tag box(double x0, double y0, double z0, double x1, double y1, double z1) {
        return body_register(BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape());
    }
    static void mark(kernel_tag owner, kernel_tag definition, std::int32_t value) {
        kernel_tag attribute = 0;
        ASSERT_EQ(kernel_attrib_create(owner, definition, &attribute), KERNEL_OK);
        ASSERT_EQ(kernel_attrib_int_set(attribute, 0, 1, &value), KERNEL_OK);
    }
    static std::int32_t mark_of(kernel_tag owner, kernel_tag definition) {
        kernel_tag attribute = 0;
        if (kernel_entity_attrib_find(owner, definition, &attribute) != KERNEL_OK || attribute == 0)
            return 0;
        std::int32_t value = 0;
        (void)kernel_attrib_int_get(attribute, 0, 0, &value);
        return value;
    }
    static std::vector<double> box_of(kernel_tag tag) {
        std::vector<double> extent(6);
        std::int32_t error = -1;
        kernel_entry_094(&tag, extent.data(), &error);
        return extent;
    }
};

TEST_F(KernelBooleans, ACutKeepsTheBodyAndCarriesAttributesToPiecesAndCutFaces) {
    kernel_tag definition = 0;
    ASSERT_EQ(kernel_attrib_def_find("boolean marks", &definition), KERNEL_OK);
    // A block 0..10 cubed; a slot 4..6 in x through its whole depth in y, down from z 5 to the
    // top: the top face is cut in two, the slot's three inner faces are the cut.
    const kernel_tag block = box(0, 0, 0, 10, 10, 10);
    const kernel_tag slot = box(4, -1, 5, 6, 11, 11);
    kernel_tag top = 0;
    for (const kernel_tag face : related(block, KERNEL_FACE))
        if (box_of(face)[2] > 9.99) top = face;
    ASSERT_NE(top, 0);
    mark(top, definition, 7);
    for (const kernel_tag face : related(slot, KERNEL_FACE)) mark(face, definition, 100 + face);

    std::int32_t result = -1, done = -1, error = -1;
    kernel_entry_239(&block, &slot, &result, &done, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(result, block) << "the block becomes the result";
    std::int32_t type = 0;
    kernel_body_type(&block, &type, &error);
    EXPECT_EQ(type, KERNEL_SOLID);

    std::int32_t top_pieces = 0, cut_faces = 0;
    for (const kernel_tag face : related(block, KERNEL_FACE)) {
        const std::vector<double> b = box_of(face);
        const std::int32_t value = mark_of(face, definition);
        if (b[2] > 9.99) {
            ++top_pieces;
            EXPECT_EQ(value, 7) << "each piece of the top keeps its mark";
        } else if (b[0] > 3.99 && b[3] < 6.01 && b[5] > 4.99 && b[2] > 4.99 - 1e-9) {
            ++cut_faces;
            EXPECT_GT(value, 100) << "a face of the cut is marked as its tool face";
        } else {
            EXPECT_EQ(value, 0);
        }
    }
    EXPECT_EQ(top_pieces, 2);
    EXPECT_EQ(cut_faces, 3);
    EXPECT_EQ(related(slot, KERNEL_FACE).size(), 6u) << "the tool is left as it was";
}

TEST_F(KernelBooleans, AToolApartChangesNothingAndABodyInsideTheToolIsRefused) {
    const kernel_tag block = box(0, 0, 0, 10, 10, 10);
    const std::vector<kernel_tag> faces = related(block, KERNEL_FACE);
    const kernel_tag apart = box(20, 20, 20, 30, 30, 30);
    std::int32_t result = -1, done = -1, error = -1;
    kernel_entry_239(&block, &apart, &result, &done, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(related(block, KERNEL_FACE), faces);

    const kernel_tag around = box(-1, -1, -1, 11, 11, 11);
    done = result = -1;
    kernel_entry_239(&block, &around, &result, &done, &error);
    EXPECT_EQ(error, KERNEL_BOOLEAN_NOTHING_LEFT);
    EXPECT_EQ(done, -1) << "a failed call leaves its outputs";
    EXPECT_EQ(related(block, KERNEL_FACE), faces) << "and the body";
}

// The check of a result looks at what the operation made and at the shells and solids, not at
// the faces it took unchanged from the body: a sound cut passes; a result holding a made face
// whose boundary does not close, or a shell of the body's own faces that is not closed, is
// refused.
TEST_F(KernelBooleans, OnlyWhatTheOperationMadeIsCheckedButABadResultIsRefused) {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape();
    const TopoDS_Shape slot = BRepPrimAPI_MakeBox(gp_Pnt(2, -1, 6), gp_Pnt(4, 11, 11)).Shape();
    const TopoDS_Shape cut = BRepAlgoAPI_Cut(block, slot).Shape();

    BRep_Builder builder;
    // A face on the plane z = 20 bounded by an open polyline.
    TopoDS_Face open_face;
    builder.MakeFace(open_face, new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 20), gp_Dir(0, 0, 1))), 1e-7);
    builder.Add(
        open_face,
        BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 20), gp_Pnt(1, 0, 20), gp_Pnt(1, 1, 20)).Wire());
    TopoDS_Compound with_bad_face;
    builder.MakeCompound(with_bad_face);
    builder.Add(with_bad_face, cut);
    builder.Add(with_bad_face, open_face);
    // The block's own faces but one, as a shell and a solid.
    TopoDS_Shell five;
    builder.MakeShell(five);
    int kept = 0;
    for (TopExp_Explorer faces(block, TopAbs_FACE); faces.More(); faces.Next())
        if (kept++ < 5) builder.Add(five, faces.Current());
    TopoDS_Solid open_solid;
    builder.MakeSolid(open_solid);
    builder.Add(open_solid, five);

    const struct {
        const char* what;
        TopoDS_Shape result;
        bool valid;
    } cases[] = {{"the cut", cut, true},
                 {"the block itself", block, true},
                 {"a made face that does not close", with_bad_face, false},
                 {"the body's faces in an open shell", open_solid, false}};
    for (const auto& c : cases) EXPECT_EQ(boolean_result_valid(c.result, block), c.valid) << c.what;
}

}  // namespace

namespace {

// Two solids united into a block: the overlap counted once, the block keeps its tag and its face
// away from the others keeps its tag, the faces the others bring carry their attributes, and the
// others are gone. What is no solid, the block itself and an empty list are refused and change
// nothing.
TEST_F(KernelBooleans, SolidsUnitedIntoABodyKeepItsTagAndCarryTheirAttributes) {
    const kernel_tag block = box(0, 0, 0, 2, 3, 4);
    const kernel_tag overlapping = box(1, 1, 0, 3, 4, 4), beside = box(2, 0, 0, 4, 1, 4);
    kernel_tag colour = 0;
    ASSERT_EQ(kernel_attrib_def_find("boolean marks", &colour), KERNEL_OK);
    // The face of the overlapping block at x = 3, away from everything else.
    kernel_tag far_face = 0;
    for (const kernel_tag face : related(overlapping, KERNEL_FACE)) {
        const std::vector<double> at = box_of(face);
        if (at[0] > 3 - 1e-9 && at[3] < 3 + 1e-9) far_face = face;
    }
    ASSERT_NE(far_face, 0);
    mark(far_face, colour, 7);
    kernel_tag left_face = 0;  // the block's face at x = 0
    for (const kernel_tag face : related(block, KERNEL_FACE))
        if (box_of(face)[3] < 1e-9) left_face = face;
    ASSERT_NE(left_face, 0);

    std::int32_t refused = -1, list = 0, count = -1, error = -1;
    const kernel_tag sheet = kernel_testing::bspline_sheet_body();
    const struct {
        const char* what;
        std::vector<kernel_tag> pieces;
        std::int32_t error;
    } refusals[] = {{"a sheet", {overlapping, sheet}, KERNEL_WRONG_KIND},
                    {"itself", {block}, KERNEL_BAD_ARGUMENT},
                    {"empty", {}, KERNEL_BAD_ARGUMENT}};
    for (const auto& c : refusals) {
        const kernel_tag pieces = list_of_words(KERNEL_LIST_TAGS, c.pieces);
        kernel_entry_248(&block, &pieces, &list, &count, &refused);
        EXPECT_EQ(refused, c.error) << c.what;
        EXPECT_EQ(related(block, KERNEL_FACE).size(), 6u) << c.what;
    }

    const kernel_tag pieces = list_of_words(KERNEL_LIST_TAGS, {overlapping, beside});
    kernel_entry_248(&block, &pieces, &list, &count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    double volume = 0;
    kernel_body_volume(&block, &volume, &error);
    EXPECT_NEAR(volume, 24 + 24 - 8 + 8, 1e-6);
    const std::vector<double> extent = box_of(block);
    EXPECT_NEAR(extent[3], 4, 1e-9);
    EXPECT_NEAR(extent[4], 4, 1e-9);
    std::int32_t live = 1;
    EXPECT_EQ(kernel_entity_is_valid(overlapping, &live), KERNEL_OK);
    EXPECT_EQ(live, 0);
    const std::vector<kernel_tag> faces = related(block, KERNEL_FACE);
    EXPECT_NE(std::find(faces.begin(), faces.end(), left_face), faces.end());
    ASSERT_GT(count, 0);
    bool coloured = false;
    for (const kernel_tag face : kernel_testing::list_tags(list))
        coloured = coloured || mark_of(face, colour) == 7;
    EXPECT_TRUE(coloured) << "the far face of the overlapping block keeps its attribute";
}

}  // namespace
