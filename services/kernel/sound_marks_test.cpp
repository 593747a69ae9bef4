// Bodies known sound: a profile of lines made a sheet (entries 223 and 5) and swept (entry 240)
// is marked sound only when its polygon plainly is, and entry 155 answers exactly as the full
// check does for every profile; a body changed after its check is checked again, and a damaged
// body is never answered sound. The final form keeps each plane edge's curve in its plane.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf.hxx>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"
#include "services/kernel/sound_inner.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::KernelTest;

class KernelSoundMarks : public KernelTest {};

using Corner = std::array<double, 2>;

// Entry 223 for each side of the closed polygon (in the plane z = 0), the sides joined at their
// ends, then entry 5: the error of the first entry that failed, or 0.
std::int32_t profile_sheet(const std::vector<Corner>& corners, std::int32_t* body) {
    std::int32_t error = -1;
    kernel_entry_061(body, &error);
    if (error != KERNEL_OK) return error;
    const std::int32_t join = 18, on = 1, off = 0;
    const double no_value = 0.0;
    kernel_entry_226(&join, &on, &no_value, &error);
    for (std::size_t k = 0; k < corners.size() && error == KERNEL_OK; ++k) {
        const Corner& a = corners[k];
        const Corner& b = corners[(k + 1) % corners.size()];
        const double start[3] = {a[0], a[1], 0}, end[3] = {b[0], b[1], 0};
        const double along[3] = {b[0] - a[0], b[1] - a[1], 0};
        std::int32_t line = 0, count = 0, list = 0;
        kernel_entry_059(start, along, &line, &error);
        if (error != KERNEL_OK) break;
        kernel_entry_223(body, &line, start, end, &count, &list, nullptr, nullptr, &error);
    }
    std::int32_t reset = -1;
    kernel_entry_226(&join, &off, &no_value, &reset);
    if (error != KERNEL_OK) return error;
    const std::int32_t own_plane = 0, flag = 1;
    kernel_entry_005(body, &own_plane, &flag, &error);
    return error;
}

Body& body_at(kernel_tag tag) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(tag, &code);
    EXPECT_NE(body, nullptr);
    return *body;
}

std::int32_t final_processing(kernel_tag tag) {
    std::int32_t error = -1;
    kernel_entry_155(&tag, &error);
    return error;
}

std::vector<Corner> regular_polygon(int sides, double radius) {
    std::vector<Corner> corners;
    for (int k = 0; k < sides; ++k) {
        const double angle = 2 * M_PI * k / sides;
        corners.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return corners;
}

TEST_F(KernelSoundMarks, SweptProfilesAreMarkedOnlyWhenPlainAndAnsweredAsTheFullCheckAnswers) {
    struct Case {
        const char* what;
        std::vector<Corner> corners;
        std::array<double, 3> sweep;
        bool plain;  // marked sound by the sweep
    };
    const std::vector<Case> cases = {
        {"a hundred sides", regular_polygon(100, 50), {0, 0, 10}, true},
        {"a square run clockwise", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {0, 0, 1}, true},
        {"a triangle swept obliquely", {{0, 0}, {3, 0}, {0, 2}}, {1, 1, 4}, true},
        {"a bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {0, 0, 1}, false},
        {"a side folding back on its neighbour",
         {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 7}, {2, 5}, {0, 4}}, {0, 0, 1}, false},
        {"a slot narrower than the clearance",
         {{0, 0}, {4, 0}, {4, 4}, {2.00005, 4}, {2.00005, 1}, {2, 1}, {2, 4}, {0, 4}},
         {0, 0, 1}, false},
        {"a square swept barely out of its plane", {{0, 0}, {2, 0}, {2, 2}, {0, 2}},
         {1, 0, 1e-6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t body = 0;
        if (profile_sheet(c.corners, &body) != KERNEL_OK) {
            EXPECT_FALSE(c.plain) << "a plain profile makes its sheet";
            continue;
        }
        std::int32_t faces = 0, sources = 0, ends = 0, count = 0, error = -1;
        kernel_entry_240(&body, c.sweep.data(), &faces, &sources, &ends, &count, &error);
        if (error != KERNEL_OK) {
            EXPECT_FALSE(c.plain) << "a plain profile sweeps";
            continue;
        }
        EXPECT_EQ(body_marked_sound(body_at(body)), c.plain);
        const bool valid = BRepCheck_Analyzer(body_at(body).shape).IsValid();
        if (c.plain) {
            EXPECT_TRUE(valid) << "a plain profile sweeps into a sound solid";
        }
        EXPECT_EQ(final_processing(body), valid ? KERNEL_OK : KERNEL_NOT_FINAL);
        EXPECT_EQ(body_marked_sound(body_at(body)), valid) << "found sound, marked so";
        EXPECT_EQ(final_processing(body), valid ? KERNEL_OK : KERNEL_NOT_FINAL) << "again";
    }
}

// The quick test never calls a face plain that the full check refuses: faces made directly,
// including a loop run the wrong way round and a face with a hole.
TEST_F(KernelSoundMarks, APlainSheetAlwaysPassesTheFullCheck) {
    const auto polygon = [](const std::vector<Corner>& corners) {
        BRepBuilderAPI_MakePolygon made;
        for (const Corner& c : corners) made.Add(gp_Pnt(c[0], c[1], 0));
        made.Close();
        return made.Wire();
    };
    const TopoDS_Wire square = polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const TopoDS_Wire hole = polygon({{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}});
    BRepBuilderAPI_MakeFace holed(square, /*OnlyPlane=*/Standard_True);
    holed.Add(hole);
    struct Case {
        const char* what;
        TopoDS_Shape face;
        bool plain;
    };
    const Case cases[] = {
        {"a square", BRepBuilderAPI_MakeFace(square, Standard_True).Face(), true},
        {"a square the wrong way round",
         BRepBuilderAPI_MakeFace(gp_Pln(), TopoDS::Wire(square.Reversed()), Standard_False)
             .Face(),
         false},
        {"a square face reversed",
         BRepBuilderAPI_MakeFace(square, Standard_True).Face().Reversed(), true},
        {"a square with a hole", holed.Face(), false},
        {"a bow tie",
         BRepBuilderAPI_MakeFace(polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), Standard_True)
             .Face(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool plain = sheet_plainly_sound(c.face);
        EXPECT_EQ(plain, c.plain);
        if (plain) {
            EXPECT_TRUE(BRepCheck_Analyzer(c.face).IsValid());
        }
    }
}

TEST_F(KernelSoundMarks, AChangedBodyIsCheckedAgainAndADamagedOneNeverAnsweredSound) {
    const kernel_tag box = box_body(2, 2, 2);
    EXPECT_FALSE(body_marked_sound(body_at(box))) << "a new body is not marked";
    ASSERT_EQ(final_processing(box), KERNEL_OK);
    EXPECT_TRUE(body_marked_sound(body_at(box)));

    // An edge added by entry 223: the grown body is no longer the one checked.
    const double start[3] = {5, 0, 0}, end[3] = {6, 0, 0}, along[3] = {1, 0, 0};
    std::int32_t line = 0, count = 0, list = 0, error = -1;
    kernel_entry_059(start, along, &line, &error);
    kernel_entry_223(&box, &line, start, end, &count, &list, nullptr, nullptr, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_FALSE(body_marked_sound(body_at(box)));
    EXPECT_EQ(final_processing(box), KERNEL_OK);
    EXPECT_TRUE(body_marked_sound(body_at(box))) << "checked again and marked";

    // A sound body given a broken shape: the mark goes with the old shape and the check answers.
    const kernel_tag sheet = body_register(
        BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face());
    ASSERT_EQ(final_processing(sheet), KERNEL_OK);
    ASSERT_TRUE(body_marked_sound(body_at(sheet)));
    BRepBuilderAPI_MakePolygon tie;
    for (const Corner& c : std::vector<Corner>{{0, 0}, {2, 2}, {2, 0}, {0, 2}})
        tie.Add(gp_Pnt(c[0], c[1], 0));
    tie.Close();
    TopoDS_Shell broken;
    BRep_Builder builder;
    builder.MakeShell(broken);
    builder.Add(broken, BRepBuilderAPI_MakeFace(tie.Wire(), Standard_True).Face());
    ASSERT_FALSE(BRepCheck_Analyzer(broken).IsValid());
    for (const bool reshaped : {false, true}) {
        SCOPED_TRACE(reshaped ? "reshaped" : "restructured");
        ASSERT_EQ(final_processing(sheet), KERNEL_OK);
        ASSERT_TRUE(body_marked_sound(body_at(sheet)));
        const TopoDS_Shape good = body_at(sheet).shape;
        if (reshaped) {
            // Same counts of everything: the shape is replaced in place of the old.
            ASSERT_TRUE(body_reshape(body_at(sheet), broken));
        } else {
            body_restructure(body_at(sheet), broken);
        }
        EXPECT_FALSE(body_marked_sound(body_at(sheet)));
        EXPECT_EQ(final_processing(sheet), KERNEL_NOT_FINAL);
        EXPECT_FALSE(body_marked_sound(body_at(sheet)));
        body_restructure(body_at(sheet), good);
    }

    // A mark kept for another shape never answers for the body's own.
    body_at(sheet).sound = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    EXPECT_FALSE(body_marked_sound(body_at(sheet)));
}

// The final form keeps each edge of a plane face with its curve in the plane, the curve the
// projection of the edge gives at every parameter: caps of a sweep (the far one placed by a
// move), a sheet turned and moved, and a round edge (projected as it always was).
TEST_F(KernelSoundMarks, TheFinalFormKeepsEachPlaneEdgeWithItsProjection) {
    std::int32_t swept = 0;
    ASSERT_EQ(profile_sheet(regular_polygon(12, 5), &swept), KERNEL_OK);
    const double up[3] = {0, 0, 3};
    std::int32_t faces = 0, sources = 0, ends = 0, count = 0, error = -1;
    kernel_entry_240(&swept, up, &faces, &sources, &ends, &count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    gp_Trsf turn, shift;
    turn.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 1)), 0.7);
    shift.SetTranslation(gp_Vec(4, -5, 6));
    BRepBuilderAPI_MakePolygon triangle(gp_Pnt(0, 0, 0), gp_Pnt(3, 0, 0), gp_Pnt(0, 2, 0),
                                        /*Close=*/Standard_True);
    const kernel_tag moved =
        body_register(BRepBuilderAPI_MakeFace(triangle.Wire(), /*OnlyPlane=*/Standard_True)
                          .Face()
                          .Moved(TopLoc_Location(shift * turn)));
    const kernel_tag round = body_register(
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp_Pnt(0, 0, 1), gp_Dir(0, 1, 1))),
                                BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(
                                    gp_Circ(gp_Ax2(gp_Pnt(0, 0, 1), gp_Dir(0, 1, 1)), 2)))
                                    .Wire())
            .Face());
    struct Case {
        const char* what;
        kernel_tag body;
    };
    for (const Case& c : {Case{"swept", swept}, Case{"moved", moved}, Case{"round", round}}) {
        SCOPED_TRACE(c.what);
        struct Seen {
            TopoDS_Edge edge;
            TopoDS_Face face;
            std::vector<gp_Pnt2d> points;
        };
        std::vector<Seen> seen;
        for (TopExp_Explorer face(body_at(c.body).shape, TopAbs_FACE); face.More(); face.Next())
            for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next()) {
                Seen one{TopoDS::Edge(edge.Current()), TopoDS::Face(face.Current()), {}};
                double first = 0, last = 0;
                const Handle(Geom2d_Curve) curve =
                    BRep_Tool::CurveOnSurface(one.edge, one.face, first, last);
                ASSERT_FALSE(curve.IsNull());
                for (int k = 0; k <= 4; ++k)
                    one.points.push_back(curve->Value(first + (last - first) * k / 4));
                seen.push_back(one);
            }
        ASSERT_EQ(final_processing(c.body), KERNEL_OK);
        for (const Seen& one : seen) {
            double first = 0, last = 0;
            bool stored = false;
            const Handle(Geom2d_Curve) curve =
                BRep_Tool::CurveOnSurface(one.edge, one.face, first, last, &stored);
            ASSERT_FALSE(curve.IsNull());
            EXPECT_TRUE(stored) << "kept with the edge";
            for (int k = 0; k <= 4; ++k)
                EXPECT_LT(curve->Value(first + (last - first) * k / 4).Distance(one.points[k]),
                          1e-9);
        }
    }
}

}  // namespace
