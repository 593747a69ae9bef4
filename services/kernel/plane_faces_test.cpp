// Plane faces of plain polygons made without classifying: each is the face the library's own
// face making gives for the same loop (its plane, the loop's sense, the tolerances), with each
// edge keeping its curve in the plane; any loop that is not a plain polygon is left to the
// library untouched.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "services/kernel/kernel_test_support.h"
#include "services/kernel/plane_inner.h"

namespace {

using kernel_testing::KernelTest;

// Compares faces from plane_face_of_polygon with those BRepBuilderAPI_MakeFace gives for the same
// points, and checks that loops it turns down keep their edges as they were. Polygons start as 2D
// corners in a frame, become 3D points through placed_corners and a closed wire through
// polygon_wire. The first test walks both faces side by side, down to the curve an edge holds in
// the plane. The second notes which edges hold a surface curve before the call and expects the
// same answer after it.
class KernelPlaneFaces : public KernelTest {};

using Corner = std::array<double, 2>;

// Corners are listed in running order and the first is not repeated at the end, because
// polygon_wire closes the loop itself. Their order sets the sense of the loop and so the side its
// normal points to.
struct Polygon {
    std::string name;
    gp_Ax3 frame;  // the plane the corners are given in
    std::vector<Corner> corners;
    double widened = 0;  // when set, every edge and vertex of the loop carries this tolerance
};

// A corner (u, v) becomes the frame's location plus u times its X direction plus v times its Y
// direction, so with the default frame (10, 0) lands at (10, 0, 0).
std::vector<gp_Pnt> placed_corners(const Polygon& polygon) {
    std::vector<gp_Pnt> points;
    for (const Corner& c : polygon.corners)
        points.push_back(ElSLib::PlaneValue(c[0], c[1], polygon.frame));
    return points;
}

// A closed wire of line edges through the points, each call a loop of its own.
TopoDS_Wire polygon_wire(const std::vector<gp_Pnt>& points, double widened = 0) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& point : points) polygon.Add(point);
    // Close adds the edge from the last point back to the first and marks the wire closed.
    // plane_face_of_polygon returns null for a wire without that mark.
    polygon.Close();
    const TopoDS_Wire wire = polygon.Wire();
    BRep_Builder builder;
    // Vertices are widened with the edges to keep edge tolerance <= vertex tolerance. A corner
    // belongs to two edges and is met twice, which is harmless as the value is the same. The
    // builder writes to the shared underlying shapes, so the wire returned carries the change.
    if (widened > 0)
        for (TopoDS_Iterator edge(wire); edge.More(); edge.Next()) {
            builder.UpdateEdge(TopoDS::Edge(edge.Value()), widened);
            for (TopoDS_Iterator vertex(edge.Value()); vertex.More(); vertex.Next())
                builder.UpdateVertex(TopoDS::Vertex(vertex.Value()), widened);
        }
    return wire;
}

// Both senses start at (radius, 0) and differ in the sign of the angle: with 6 sides and radius 8,
// corner 1 is (4, 6.93) counter-clockwise and (4, -6.93) clockwise.
std::vector<Corner> regular(int sides, double radius, bool clockwise) {
    std::vector<Corner> corners;
    for (int k = 0; k < sides; ++k) {
        const double angle = (clockwise ? -2 : 2) * M_PI * k / sides;
        corners.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return corners;
}

// Corners alternate between the two radii at half the angle between points. star(12, 9, 4, true)
// gives 24 corners 15 degrees apart: corner 0 is (9, 0), corner 1 lies at radius 4 and -15
// degrees.
std::vector<Corner> star(int points, double outer, double inner, bool clockwise) {
    std::vector<Corner> corners;
    for (int k = 0; k < 2 * points; ++k) {
        const double angle = (clockwise ? -1 : 1) * M_PI * k / points;
        const double r = k % 2 == 0 ? outer : inner;
        corners.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return corners;
}

// gp_Dir scales the normal to unit length, so (1, 2, 3) can be given as it is, but not a zero
// vector. gp_Ax3 picks the X direction by itself from the normal.
gp_Ax3 tilted(double x, double y, double z, double nx, double ny, double nz) {
    return gp_Ax3(gp_Pnt(x, y, z), gp_Dir(nx, ny, nz));
}

// Edges come in the order the wire stores them, with their orientation in the face. The first test
// relies on that order to pair edges of two faces by index.
std::vector<TopoDS_Edge> loop_edges(const TopoDS_Face& face) {
    std::vector<TopoDS_Edge> edges;
    for (TopoDS_Iterator wire(face); wire.More(); wire.Next())
        for (TopoDS_Iterator edge(wire.Value()); edge.More(); edge.Next())
            edges.push_back(TopoDS::Edge(edge.Value()));
    return edges;
}

// True when the edge holds a curve in some surface's parameters.
bool holds_surface_curve(const TopoDS_Edge& edge) {
    // The cast result is used unchecked, so the edge must not be null. IsCurveOnSurface without
    // arguments asks about a curve on whichever surface, not one given plane.
    const Handle(BRep_TEdge) held = Handle(BRep_TEdge)::DownCast(edge.TShape());
    for (BRep_ListIteratorOfListOfCurveRepresentation it(held->Curves()); it.More(); it.Next())
        if (it.Value()->IsCurveOnSurface()) return true;
    return false;
}

TEST_F(KernelPlaneFaces, APlainPolygonsFaceIsTheOneTheLibraryMakesWithItsCurvesKept) {
    // The cases cover both running senses, concave outlines, tilted and distant planes and raised
    // tolerances. For the clockwise square the cross products about the centre (5, 5) add up to
    // -200 along Z, twice the area, so its normal is -Z.
    const std::vector<Polygon> polygons = {
        {"hundred sides", gp_Ax3(), regular(100, 50, false)},
        {"square run clockwise", gp_Ax3(), {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
        {"L in a tilted plane", tilted(3, -2, 7, 1, 2, 3),
         {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}}},
        {"triangle far out", tilted(1000, 2000, -500, 0.3, -0.4, 0.866),
         {{0, 0}, {4, 1}, {1, 3}}},
        {"star clockwise upside down", tilted(-5, 4, 1, 0.2, 0.1, -1), star(12, 9, 4, true)},
        {"hexagon of wide tolerances", tilted(0, 0, 2, 0, 1, 1), regular(6, 8, false), 1e-4},
    };
    for (const Polygon& polygon : polygons) {
        SCOPED_TRACE(polygon.name);
        const std::vector<gp_Pnt> points = placed_corners(polygon);
        // The library gets a second wire of its own. plane_face_of_polygon writes curves into the
        // edges it is given, and on a shared wire the library would start from edges already
        // changed.
        const TopoDS_Face made = plane_face_of_polygon(polygon_wire(points, polygon.widened));
        const BRepBuilderAPI_MakeFace library(polygon_wire(points, polygon.widened),
                                              /*OnlyPlane=*/Standard_True);
        // These two stop the test, because the lines below read the surface of one face and ask
        // the builder for the other, which throws when it is not done.
        ASSERT_FALSE(made.IsNull());
        ASSERT_TRUE(library.IsDone());
        const TopoDS_Face& expected = library.Face();
        EXPECT_TRUE(BRepCheck_Analyzer(made).IsValid());
        // The same plane, placed and turned the same way.
        const gp_Pln plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(made))->Pln();
        const gp_Pln want = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(expected))->Pln();
        // The dot product of unit directions is 1 when they agree and -1 when one is flipped, so
        // this checks tilt and side together. A slack of 1e-12 allows about 1.4e-6 radians, the
        // 1e-9 below about 4.5e-5.
        EXPECT_NEAR(plane.Axis().Direction().Dot(want.Axis().Direction()), 1.0, 1e-12);
        EXPECT_NEAR(plane.XAxis().Direction().Dot(want.XAxis().Direction()), 1.0, 1e-9);
        EXPECT_LT(plane.Location().Distance(want.Location()), 1e-9);
        // The normal leaves the side where the loop runs counter-clockwise, as the library
        // turns it: the same area, bounded, on the same side.
        GProp_GProps area, want_area;
        BRepGProp::SurfaceProperties(made, area);
        BRepGProp::SurfaceProperties(expected, want_area);
        EXPECT_GT(area.Mass(), 0.0);
        // The slack grows with the area: the triangle of area 5.5 may differ by 5.5e-9, the square
        // of area 100 by 1e-7.
        EXPECT_NEAR(area.Mass(), want_area.Mass(), 1e-9 * want_area.Mass());
        EXPECT_EQ(made.Orientation(), expected.Orientation());
        // The face takes the larger of 1.2 times the farthest end's distance from the plane and
        // the loop's tolerance. For the widened hexagon the distance is mere rounding, so 1e-4 is
        // expected.
        EXPECT_DOUBLE_EQ(BRep_Tool::Tolerance(made), BRep_Tool::Tolerance(expected));
        const std::vector<TopoDS_Edge> edges = loop_edges(made), want_edges = loop_edges(expected);
        ASSERT_EQ(edges.size(), want_edges.size());
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const TopoDS_Edge &edge = edges[k], &want_edge = want_edges[k];
            EXPECT_EQ(edge.Orientation(), want_edge.Orientation()) << k;
            EXPECT_DOUBLE_EQ(BRep_Tool::Tolerance(edge), BRep_Tool::Tolerance(want_edge)) << k;
            // The flags state that the edge's curves agree at equal parameters; the samples below
            // measure whether they do.
            EXPECT_TRUE(BRep_Tool::SameParameter(edge) && BRep_Tool::SameRange(edge)) << k;
            const TopoDS_Vertex first = TopExp::FirstVertex(edge, Standard_True);
            const TopoDS_Vertex want_first = TopExp::FirstVertex(want_edge, Standard_True);
            EXPECT_LT(BRep_Tool::Pnt(first).Distance(BRep_Tool::Pnt(want_first)), 1e-12) << k;
            EXPECT_DOUBLE_EQ(BRep_Tool::Tolerance(first), BRep_Tool::Tolerance(want_first)) << k;
            // The edge keeps its curve in the plane, on the line's own parameter.
            bool stored = false;
            double from = 0, to = 0;
            // For a plane the library projects the edge when it holds no curve, so a result that
            // is not null proves nothing by itself. The stored flag tells a kept curve from a
            // projected one.
            const Handle(Geom2d_Curve) curve =
                BRep_Tool::CurveOnSurface(edge, made, from, to, &stored);
            ASSERT_FALSE(curve.IsNull()) << k;
            EXPECT_TRUE(stored) << k;
            double first_at = 0, last_at = 0;
            const Handle(Geom_Curve) line = BRep_Tool::Curve(edge, first_at, last_at);
            // Two ends would fix a straight line; the third sample, at t = 7 for a range from 0 to
            // 10, also catches a curve that bends or runs unevenly between them.
            for (const double t : {first_at, 0.3 * first_at + 0.7 * last_at, last_at}) {
                double u = 0, v = 0;
                ElSLib::Parameters(plane, line->Value(t), u, v);
                EXPECT_LT(curve->Value(t).Distance(gp_Pnt2d(u, v)), 1e-9) << k << " at " << t;
            }
        }
    }
}

TEST_F(KernelPlaneFaces, AnyOtherLoopIsLeftToTheLibraryUntouched) {
    // Raising one corner by 1e-3 leaves the ends off the fitted plane by far more than the edges'
    // tolerance of about 1e-7. The points are taken by value, and there must be at least three.
    const auto lifted = [](std::vector<gp_Pnt> points) {
        points[2].SetZ(points[2].Z() + 1e-3);
        return points;
    };
    const auto flat = [](const std::vector<Corner>& corners) {
        std::vector<gp_Pnt> points;
        for (const Corner& c : corners) points.emplace_back(c[0], c[1], 0);
        return points;
    };
    struct Case {
        std::string name;
        TopoDS_Wire wire;
    };
    // A half disc: a line and an arc.
    BRepBuilderAPI_MakeWire half_disc(
        BRepBuilderAPI_MakeEdge(gp_Pnt(-5, 0, 0), gp_Pnt(5, 0, 0)).Edge(),
        BRepBuilderAPI_MakeEdge(
            GC_MakeArcOfCircle(gp_Pnt(5, 0, 0), gp_Pnt(0, 5, 0), gp_Pnt(-5, 0, 0)).Value())
            .Edge());
    // A loop whose edges already lie on a face of their own.
    const TopoDS_Wire bound = polygon_wire(flat({{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
    // The wire shares its edges with this temporary face, so the curves written here stay in them
    // after the face is gone. plane_bare_line then refuses the loop at its first edge.
    plane_curves_keep(BRepBuilderAPI_MakeFace(bound, Standard_True).Face());
    BRepBuilderAPI_MakePolygon open;
    for (const gp_Pnt& point : flat({{0, 0}, {4, 0}, {4, 4}})) open.Add(point);
    // The loops fail at different steps. The bow tie's lobes run opposite ways and their signed
    // areas cancel, as they do for the collinear points; the spike has a non-zero signed area and
    // passes the plane fit, so a later check has to refuse it.
    const std::vector<Case> cases = {
        {"bow tie", polygon_wire(flat({{0, 0}, {4, 4}, {4, 0}, {0, 4}}))},
        {"spike folding back", polygon_wire(flat({{0, 0}, {4, 0}, {4, 4}, {2, 4}, {6, 4}, {0, 4}}))},
        {"corner off the plane", polygon_wire(lifted(flat(regular(8, 5, false))))},
        {"back and forth", polygon_wire(flat({{0, 0}, {4, 0}, {8, 0}}))},
        {"line and arc", half_disc.Wire()},
        {"edges bound to a face", bound},  // each keeps its curve in the face's plane
        {"open chain", open.Wire()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // plane_face_of_polygon returns null for a null wire too, so a case whose wire failed to
        // build would otherwise pass without testing anything.
        ASSERT_FALSE(c.wire.IsNull());
        std::vector<bool> held_before;
        for (TopoDS_Iterator edge(c.wire); edge.More(); edge.Next())
            held_before.push_back(holds_surface_curve(TopoDS::Edge(edge.Value())));
        // The states are compared with those noted before the call, not with false, because the
        // edges bound to a face hold a surface curve from the start.
        EXPECT_TRUE(plane_face_of_polygon(c.wire).IsNull());
        std::size_t k = 0;
        for (TopoDS_Iterator edge(c.wire); edge.More(); edge.Next(), ++k)
            EXPECT_EQ(holds_surface_curve(TopoDS::Edge(edge.Value())), held_before[k]) << k;
    }
}

}  // namespace
