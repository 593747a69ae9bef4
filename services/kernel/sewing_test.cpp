// Sheets sewn into one body and finished closed or open, and the work on whole bodies: turned,
// faces on one surface merged, curves and tolerances made again, checked, asked for their one
// surface. Results are held against closed forms (volumes, counts of entities) and against the
// tags and attributes that must live on.
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

// The faces of a 2 x 3 x 4 block, each a sheet of its own.
enum Side { BOTTOM, TOP, FRONT, BACK, LEFT, RIGHT };

class KernelSewing : public KernelTest {
protected:
    static kernel_tag side_sheet(Side side) {
        BRepPrimAPI_MakeBox box(2, 3, 4);
        switch (side) {
            case BOTTOM: return body_register(box.BottomFace());
            case TOP: return body_register(box.TopFace());
            case FRONT: return body_register(box.FrontFace());
            case BACK: return body_register(box.BackFace());
            case LEFT: return body_register(box.LeftFace());
            case RIGHT: return body_register(box.RightFace());
        }
        return 0;
    }
    struct Sewn {
        std::int32_t error = -1;
        std::int32_t pairs = -1, turn_count = -1, left_count = -1;
        std::vector<kernel_tag> a, b, left;
    };
    static Sewn sew(const std::vector<kernel_tag>& sheets) {
        Sewn sewn;
        const kernel_tag list = list_of_words(KERNEL_LIST_TAGS, sheets);
        std::int32_t a = 0, b = 0, turn = 0, left = 0;
        kernel_entry_057(&list, &a, &b, &sewn.pairs, &turn, &sewn.turn_count, &left,
                         &sewn.left_count, &sewn.error);
        if (sewn.error != KERNEL_OK) return sewn;
        sewn.a = list_tags(a);
        sewn.b = list_tags(b);
        if (left != 0) sewn.left = list_tags(left);
        return sewn;
    }
    struct Finished {
        std::int32_t error = -1, status = 0, open_count = -1;
        std::vector<kernel_tag> open;
    };
    static Finished finish(kernel_tag body, std::int32_t answer) {
        Finished done;
        const std::int32_t none = 0;
        std::int32_t open = 0;
        kernel_entry_151(&answer, &body, &none, &none, &none, &done.status, &open,
                         &done.open_count, &done.error);
        if (done.error == KERNEL_OK && open != 0) done.open = list_tags(open);
        return done;
    }
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == KERNEL_OK && flag != 0;
    }
    static double signed_volume(kernel_tag body) {
        std::int32_t code = 0;
        GProp_GProps props;
        BRepGProp::VolumeProperties(body_of(body, &code)->shape, props);
        return props.Mass();
    }
    static std::int32_t body_type(kernel_tag body) {
        std::int32_t type = 0, error = -1;
        kernel_entry_095(&body, &type, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return type;
    }
    // A sheet of the sides sewn and left open.
    static kernel_tag sewn_sides(const std::vector<Side>& sides) {
        std::vector<kernel_tag> sheets;
        for (const Side side : sides) sheets.push_back(side_sheet(side));
        EXPECT_EQ(sew(sheets).error, KERNEL_OK);
        EXPECT_EQ(finish(sheets[0], KERNEL_SEWN_OPEN).status, KERNEL_SEWN_OPEN);
        return sheets[0];
    }
};

// Two half blocks sewn close into the block; a half block and two more sides stay open with the
// four edges round the missing side free.
TEST_F(KernelSewing, HalfBlocksSewIntoTheBlockAndAnOpenPairStaysASheet) {
    struct Case {
        std::string name;
        std::vector<Side> first, second;  // the second half's sides, sewn first on their own
        std::int32_t pairs, status, free_edges;
        double volume;  // of the solid made
    };
    const Case cases[] = {
        {"closed", {BOTTOM, FRONT, LEFT}, {TOP, BACK, RIGHT}, 6, KERNEL_SEWN_CLOSED, 0, 24.0},
        {"open", {BOTTOM, FRONT, LEFT}, {TOP, BACK}, 4, KERNEL_SEWN_OPEN, 4, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kernel_tag first = sewn_sides(c.first);
        EXPECT_EQ(related(first, KERNEL_FACE).size(), 3U);
        EXPECT_EQ(finish(first, KERNEL_SEWN_CLOSED).open_count, 6);  // a corner: 6 free edges
        const kernel_tag second = sewn_sides(c.second);
        const std::vector<kernel_tag> first_faces = related(first, KERNEL_FACE);
        std::int32_t second_face_id = 0;
        ASSERT_EQ(kernel_entity_identifier(related(second, KERNEL_FACE)[0], &second_face_id),
                  KERNEL_OK);

        const Sewn sewn = sew({first, second});
        ASSERT_EQ(sewn.error, KERNEL_OK);
        EXPECT_EQ(sewn.pairs, c.pairs);
        EXPECT_EQ(sewn.a.size(), static_cast<std::size_t>(c.pairs));
        EXPECT_EQ(sewn.b.size(), static_cast<std::size_t>(c.pairs));
        EXPECT_EQ(sewn.left_count, 0);
        EXPECT_FALSE(live(second));
        // The first half's faces keep their tags; the second's come along with their identifiers.
        const std::vector<kernel_tag> faces = related(first, KERNEL_FACE);
        EXPECT_EQ(faces.size(), c.first.size() + c.second.size());
        for (const kernel_tag face : first_faces)
            EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end());
        bool identifier_found = false;
        for (const kernel_tag face : faces) {
            std::int32_t identifier = 0;
            ASSERT_EQ(kernel_entity_identifier(face, &identifier), KERNEL_OK);
            identifier_found = identifier_found || identifier == second_face_id;
        }
        EXPECT_TRUE(identifier_found);

        const Finished done = finish(first, KERNEL_SEWN_CLOSED);
        ASSERT_EQ(done.error, KERNEL_OK);
        EXPECT_EQ(done.status, c.status);
        EXPECT_EQ(done.open_count, c.free_edges);
        EXPECT_EQ(done.open.size(), static_cast<std::size_t>(c.free_edges));
        EXPECT_EQ(body_type(first),
                  c.status == KERNEL_SEWN_CLOSED ? KERNEL_SOLID : KERNEL_SHEET);
        for (const kernel_tag face : first_faces)
            EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end());
        if (c.status == KERNEL_SEWN_CLOSED) {
            EXPECT_NEAR(signed_volume(first), c.volume, 1e-6);
            EXPECT_EQ(related(first, KERNEL_EDGE).size(), 12U);
            EXPECT_EQ(related(first, KERNEL_VERTEX).size(), 8U);
            std::int32_t codes = 0, entities = 0, places = 0, count = -1, error = -1;
            const std::int32_t option = 0;
            kernel_entry_017(&first, &option, &option, &option, &codes, &entities, &places,
                             &count, &error);
            EXPECT_EQ(error, KERNEL_OK);
            EXPECT_EQ(count, 0);
        }
    }
}

// Sewing refuses what is no sheet and lists with nothing to join; a sheet that joins none of the
// first one's piece is left out and stays as it was.
TEST_F(KernelSewing, WhatCannotBeSewnIsRefusedOrLeftOut) {
    const kernel_tag far = body_register(BRepBuilderAPI_MakeFace(
        gp_Pln(gp_Pnt(0, 0, 50), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face());
    struct Case {
        std::string name;
        std::vector<kernel_tag> sheets;
        std::int32_t error;
    };
    const kernel_tag bottom = side_sheet(BOTTOM);
    const Case cases[] = {
        {"a solid", {bottom, kernel_testing::box_body()}, KERNEL_WRONG_KIND},
        {"one sheet", {bottom}, KERNEL_SEWING_NOTHING_JOINED},
        {"apart", {bottom, far}, KERNEL_SEWING_NOTHING_JOINED},
        {"named twice", {bottom, bottom}, KERNEL_BAD_ARGUMENT},
        {"empty", {}, KERNEL_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sew(c.sheets).error, c.error);
        EXPECT_TRUE(live(bottom));
        EXPECT_EQ(related(bottom, KERNEL_FACE).size(), 1U);
    }

    const kernel_tag front = side_sheet(FRONT);
    const std::vector<kernel_tag> far_faces = related(far, KERNEL_FACE);
    const Sewn sewn = sew({bottom, far, front});
    ASSERT_EQ(sewn.error, KERNEL_OK);
    EXPECT_EQ(sewn.pairs, 1);
    EXPECT_EQ(sewn.left_count, 1);
    EXPECT_EQ(sewn.left, std::vector<kernel_tag>{far});
    EXPECT_EQ(related(far, KERNEL_FACE), far_faces);
    EXPECT_EQ(related(bottom, KERNEL_FACE).size(), 2U);
    EXPECT_FALSE(live(front));

    const std::int32_t wrong = 15203;
    const std::int32_t none = 0;
    std::int32_t status = 0, open = 0, count = 0, error = -1;
    kernel_entry_151(&wrong, &bottom, &none, &none, &none, &status, &open, &count, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
}

// Turning a body's sense turns its volume inside out and back; every entity keeps its tag. A face
// turned alone keeps its tag too.
TEST_F(KernelSewing, TurnedBodiesKeepTheirEntities) {
    const kernel_tag box = kernel_testing::box_body(2, 3, 4);
    const std::vector<kernel_tag> faces = related(box, KERNEL_FACE);
    const std::vector<kernel_tag> edges = related(box, KERNEL_EDGE);
    std::int32_t error = -1;
    kernel_entry_156(&box, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_NEAR(signed_volume(box), -24.0, 1e-6);
    EXPECT_EQ(related(box, KERNEL_FACE), faces);
    EXPECT_EQ(related(box, KERNEL_EDGE), edges);
    kernel_entry_156(&box, &error);
    EXPECT_NEAR(signed_volume(box), 24.0, 1e-6);

    const kernel_tag sheet = side_sheet(TOP);
    const kernel_tag face = related(sheet, KERNEL_FACE)[0];
    std::int32_t sense = -1, geometry = 0;
    kernel_entry_141(&face, &geometry, &sense, &error);
    const std::int32_t before = sense;
    kernel_entry_156(&face, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(sheet, KERNEL_FACE), std::vector<kernel_tag>{face});
    kernel_entry_141(&face, &geometry, &sense, &error);
    EXPECT_NE(sense, before);

    const kernel_tag edge = edges[0];
    kernel_entry_156(&edge, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
}

// Two blocks fused side by side hold their top, bottom, front and back split in two: a face
// merged takes its neighbour on the same plane in, the whole body comes back to six faces, and
// the volume never changes.
TEST_F(KernelSewing, FacesOnOneSurfaceMerge) {
    const TopoDS_Shape fused =
        BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 1, 1, 1).Shape(),
                         BRepPrimAPI_MakeBox(gp_Pnt(1, 0, 0), 1, 1, 1).Shape())
            .Shape();
    const kernel_tag body = body_register(fused);
    ASSERT_EQ(related(body, KERNEL_FACE).size(), 10U);
    // A half of the top face (z = 1 all over).
    kernel_tag face = 0;
    for (const kernel_tag candidate : related(body, KERNEL_FACE)) {
        double box[6] = {};
        std::int32_t error = -1;
        kernel_entry_094(&candidate, box, &error);
        if (std::fabs(box[2] - 1) < 1e-9 && std::fabs(box[5] - 1) < 1e-9) face = candidate;
    }
    ASSERT_NE(face, 0);
    std::int32_t error = -1;
    kernel_entry_202(&face, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    EXPECT_EQ(faces.size(), 9U);
    EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end());
    EXPECT_NEAR(signed_volume(body), 2.0, 1e-9);

    kernel_entry_202(&body, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 6U);
    EXPECT_EQ(related(body, KERNEL_EDGE).size(), 12U);
    EXPECT_NEAR(signed_volume(body), 2.0, 1e-9);
    kernel_entry_202(&body, &error);  // nothing left to merge
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE).size(), 6U);
}

// The surface of a body's faces: one plane for a sheet of one face, none for a block, the
// cylinder of a cylinder's side face.
TEST_F(KernelSewing, TheSurfaceOfABodyIsFoundOnlyWhenItsFacesShareOne) {
    const kernel_tag cylinder = kernel_testing::cylinder_body();
    struct Case {
        std::string name;
        kernel_tag tag;
        std::int32_t status, kind;
    };
    const Case cases[] = {
        {"one face", side_sheet(LEFT), KERNEL_ANSWER_OK, KERNEL_PLANE},
        {"block", kernel_testing::box_body(), KERNEL_ANSWER_FAILED, 0},
        {"side face", kernel_testing::face_of_kind(cylinder, KERNEL_CYLINDER), KERNEL_ANSWER_OK,
         KERNEL_CYLINDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t surface = -1, kind = -1, status = -1, error = -1;
        kernel_entry_053(&c.tag, &surface, &kind, &status, &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(surface != 0, c.status == KERNEL_ANSWER_OK);
    }
    std::int32_t empty = 0, surface = 0, kind = 0, status = 0, error = -1;
    kernel_entry_061(&empty, &error);
    kernel_entry_053(&empty, &surface, &kind, &status, &error);
    EXPECT_EQ(error, KERNEL_NO_FACE);
}

// The check names each entity at fault: a face whose boundary crosses itself.
TEST_F(KernelSewing, TheCheckNamesTheFaceWhoseBoundaryCrossesItself) {
    BRepBuilderAPI_MakePolygon bow(gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(1, 0, 0),
                                   gp_Pnt(0, 1, 0), /*Close=*/Standard_True);
    const kernel_tag sheet =
        body_register(BRepBuilderAPI_MakeFace(gp_Pln(), bow.Wire(), Standard_True).Face());
    const kernel_tag face = related(sheet, KERNEL_FACE)[0];
    std::int32_t codes = 0, entities = 0, places = 0, count = -1, error = -1;
    const std::int32_t option = 0;
    kernel_entry_017(&sheet, &option, &option, &option, &codes, &entities, &places, &count,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    ASSERT_GT(count, 0);
    const std::vector<kernel_tag> at_fault = list_tags(entities);
    std::vector<std::int32_t> fault_codes(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    kernel_entry_123(&codes, &first, &count, fault_codes.data(), &error);
    bool crossing = false;
    for (std::size_t k = 0; k < at_fault.size(); ++k)
        crossing = crossing || (at_fault[k] == face && fault_codes[k] == KERNEL_FAULT_CROSSING);
    EXPECT_TRUE(crossing);
    EXPECT_EQ(kernel_testing::list_reals(places).size(), 3U * static_cast<std::size_t>(count));
}

// Tolerances grown past what the geometry needs come down again when reset, and the curves made
// again leave the body as it was; both keep every tag.
TEST_F(KernelSewing, TolerancesResetAndCurvesMadeAgainKeepTheBody) {
    TopoDS_Shape block = BRepPrimAPI_MakeBox(2, 3, 4).Shape();
    ShapeFix_ShapeTolerance().SetTolerance(block, 1e-3);
    const kernel_tag body = body_register(block);
    const std::vector<kernel_tag> edges = related(body, KERNEL_EDGE);
    double tolerance = 0.0;
    std::int32_t error = -1;
    kernel_entry_194(&edges[0], &tolerance, &error);
    EXPECT_NEAR(tolerance, 1e-3, 1e-9);

    const std::int32_t limit = 0;
    std::int32_t kind = KERNEL_RESET_TOLERANCES, count = -1, list = -1;
    double largest = -1.0;
    kernel_entry_087(&body, &limit, &kind, &count, &largest, &list, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, 0);
    kernel_entry_194(&edges[0], &tolerance, &error);
    EXPECT_LT(tolerance, 1e-5);
    EXPECT_EQ(related(body, KERNEL_EDGE), edges);

    kernel_entry_091(&body, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_EDGE), edges);
    EXPECT_NEAR(signed_volume(body), 24.0, 1e-6);

    kind = 13305;
    kernel_entry_087(&body, &limit, &kind, &count, &largest, &list, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
}

}  // namespace
