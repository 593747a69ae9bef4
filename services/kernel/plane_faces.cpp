// Plane faces made straight from a plain polygon, and the curves plane faces' edges keep in the
// plane's parameters (plane_inner.h).
#include "services/kernel/plane_inner.h"

#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_XYZ.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/kernel/sound_inner.h"

namespace {

// True when the edge holds a curve of its own in the face's surface parameters.
bool plane_curve_kept(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    TopLoc_Location at;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, at);
    const TopLoc_Location relative = at.Predivided(edge.Location());
    const Handle(BRep_TEdge) held = Handle(BRep_TEdge)::DownCast(edge.TShape());
    if (held.IsNull()) return false;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(held->Curves()); it.More(); it.Next())
        if (it.Value()->IsCurveOnSurface(surface, relative)) return true;
    return false;
}

// True when a placement moves without scaling or mirroring, so parameters stay as they are.
bool plane_rigid(const TopLoc_Location& at) {
    const gp_Trsf move = at.Transformation();
    return std::fabs(move.ScaleFactor() - 1.0) <= Precision::Confusion() * 1e-3 &&
           !move.IsNegative();
}

// The curve of a line edge lying in a plane, in the plane's parameters with the line's own
// parameter (the projection of the line, without projecting): null when the edge is no line
// lying in the plane, or either is placed with a scale or mirror.
Handle(Geom2d_Curve) plane_line_curve(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    TopLoc_Location curve_at, surface_at;
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, curve_at, first, last);
    const Handle(Geom_Plane) plane =
        Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, surface_at));
    if (curve.IsNull() || plane.IsNull() || !plane_rigid(curve_at) || !plane_rigid(surface_at))
        return {};
    if (const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve);
        !trimmed.IsNull())
        curve = trimmed->BasisCurve();
    const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve);
    if (line.IsNull()) return {};
    const gp_Lin lin = line->Lin().Transformed(curve_at.Transformation());
    const gp_Pln pln = plane->Pln().Transformed(surface_at.Transformation());
    const gp_Pnt origin = lin.Location();
    const gp_Dir along = lin.Direction();
    if (pln.Distance(origin) > Precision::Confusion() * 1e-3 ||
        std::fabs(along.Dot(pln.Axis().Direction())) > Precision::Angular() * 1e-3)
        return {};
    double u = 0, v = 0;
    ElSLib::Parameters(pln, origin, u, v);
    return new Geom2d_Line(gp_Pnt2d(u, v), gp_Dir2d(along.Dot(pln.XAxis().Direction()),
                                                    along.Dot(pln.YAxis().Direction())));
}


// The line an edge runs along, placed, with the ends of its range; null when the edge holds
// anything but its own 3D line (a curve in a surface's parameters too, or no line at all).
Handle(Geom_Curve) plane_bare_line(const TopoDS_Edge& edge, gp_Trsf* placed, double* first,
                                   double* last) {
    const Handle(BRep_TEdge) held = Handle(BRep_TEdge)::DownCast(edge.TShape());
    if (held.IsNull() || BRep_Tool::Degenerated(edge)) return {};
    for (BRep_ListIteratorOfListOfCurveRepresentation it(held->Curves()); it.More(); it.Next())
        if (!it.Value()->IsCurve3D()) return {};
    TopLoc_Location at;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, at, *first, *last);
    if (curve.IsNull() || !(*first < *last)) return {};
    const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve);
    if (!(trimmed.IsNull() ? curve : trimmed->BasisCurve())->IsKind(STANDARD_TYPE(Geom_Line)))
        return {};
    *placed = at.Transformation();
    return curve;
}

}  // namespace

// Each edge of a plane face of the shape keeps its curve in the face's plane.
void plane_curves_keep(const TopoDS_Shape& shape) {
    BRep_Builder builder;
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
        const TopoDS_Face& on = TopoDS::Face(face.Current());
        for (TopExp_Explorer edge(on, TopAbs_EDGE); edge.More(); edge.Next()) {
            const TopoDS_Edge& held = TopoDS::Edge(edge.Current());
            if (plane_curve_kept(held, on)) continue;
            const Handle(Geom2d_Curve) line = plane_line_curve(held, on);
            if (line.IsNull())
                BRepLib::BuildPCurveForEdgeOnPlane(held, on);
            else
                builder.UpdateEdge(held, line, on, BRep_Tool::Tolerance(held));
        }
    }
}

TopoDS_Face plane_face_of_polygon(const TopoDS_Wire& wire) {
    if (wire.IsNull() || !wire.Closed()) return {};
    // The ends of each edge, weighted by its length as the library's plane search weights its
    // samples, and the corners in the order the loop runs.
    std::vector<gp_Pnt> ends, corners;
    std::vector<TopoDS_Edge> edges;
    gp_XYZ weighted(0, 0, 0);
    double weight = 0.0, tolerance = BRepLib::Precision();
    for (TopoDS_Iterator walk(wire); walk.More(); walk.Next()) {
        if (walk.Value().ShapeType() != TopAbs_EDGE) return {};
        const TopoDS_Edge& edge = TopoDS::Edge(walk.Value());
        gp_Trsf placed;
        double first = 0, last = 0;
        const Handle(Geom_Curve) line = plane_bare_line(edge, &placed, &first, &last);
        if (line.IsNull()) return {};
        const gp_Pnt from = line->Value(first).Transformed(placed);
        const gp_Pnt to = line->Value(last).Transformed(placed);
        const double length = from.Distance(to);
        weighted += length * from.XYZ();
        weighted += length * to.XYZ();
        weight += 2 * length;
        ends.push_back(from);
        ends.push_back(to);
        tolerance = std::max(tolerance, BRep_Tool::Tolerance(edge));
        const TopoDS_Vertex corner = TopExp::FirstVertex(edge, /*CumOri=*/Standard_True);
        if (corner.IsNull()) return {};
        corners.push_back(BRep_Tool::Pnt(corner));
        edges.push_back(edge);
    }
    if (corners.size() < 3 || !(weight > 0)) return {};
    const gp_XYZ centre = weighted / weight;
    // The polygon's normal by its signed area (the sum of the cross products of its sides seen
    // from the centre): it points the way about which the loop runs counter-clockwise.
    gp_XYZ normal(0, 0, 0);
    for (std::size_t k = 0; k < corners.size(); ++k)
        normal += (corners[k].XYZ() - centre).Crossed(
            corners[(k + 1) % corners.size()].XYZ() - centre);
    if (normal.Modulus() <= gp::Resolution()) return {};
    const Handle(Geom_Plane) plane = new Geom_Plane(gp_Pnt(centre), gp_Dir(normal));
    const gp_Pln pln = plane->Pln();
    double reached = 0.0;
    for (const gp_Pnt& end : ends) reached = std::max(reached, pln.Distance(end));
    if (reached > tolerance) return {};
    // The face as the library makes it once it has its plane. Only a polygon plainly simple is
    // sure to bound the region the normal says; any other is left to the library's
    // classification, and then no edge of the loop has been touched.
    const double face_tolerance = std::max(1.2 * reached, tolerance);
    BRep_Builder builder;
    TopoDS_Face face;
    builder.MakeFace(face, plane, face_tolerance);
    builder.Add(face, wire);
    if (!sheet_plainly_sound(face)) return {};
    std::vector<Handle(Geom2d_Curve)> curves;
    for (const TopoDS_Edge& edge : edges) {
        curves.push_back(plane_line_curve(edge, face));
        if (curves.back().IsNull()) return {};
    }
    // Each edge keeps its curve in the plane, written from its line. The library's face making
    // then orders the tolerances and checks the edges' parameters; the plain polygon already
    // holds face <= edge <= vertex with each vertex on its edges, and curves written from the
    // lines are exact, so neither would change anything.
    for (std::size_t k = 0; k < edges.size(); ++k)
        builder.UpdateEdge(edges[k], curves[k], face, BRep_Tool::Tolerance(edges[k]));
    return face;
}
