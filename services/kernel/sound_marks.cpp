// Marks of bodies known sound (sound_inner.h), and the plain cases where soundness is certain
// without the full check: a plane face bounded by one simple polygon, and its linear sweep.
#include "services/kernel/sound_inner.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopLoc_Location.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// How far above the largest tolerance the polygon's parts must stay apart, and the sweep leave
// the plane, for soundness to be certain.
constexpr double SOUND_CLEARANCE_FACTOR = 100.0;

// The one face of a sheet (a shell of one face, or the face itself); null for anything else.
TopoDS_Face sound_lone_face(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return {};
    if (shape.ShapeType() == TopAbs_FACE) return TopoDS::Face(shape);
    if (shape.ShapeType() != TopAbs_SHELL) return {};
    TopoDS_Iterator it(shape);
    if (!it.More() || it.Value().ShapeType() != TopAbs_FACE) return {};
    const TopoDS_Face face = TopoDS::Face(it.Value());
    it.Next();
    return it.More() ? TopoDS_Face() : face;
}

// The plane of a face; false when its surface is no plane.
bool sound_plane_of(const TopoDS_Face& face, gp_Pln* plane) {
    const BRepAdaptor_Surface surface(face, /*useBoundaries=*/Standard_False);
    if (surface.GetType() != GeomAbs_Plane) return false;
    *plane = surface.Plane();
    return true;
}

// The largest tolerance of the face, its edges and vertices, at least the linear resolution.
double sound_largest_tolerance(const TopoDS_Face& face) {
    double largest = std::max(BRep_Tool::Tolerance(face), KERNEL_LINEAR_RESOLUTION);
    for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next())
        largest = std::max(largest, BRep_Tool::Tolerance(TopoDS::Edge(edge.Current())));
    for (TopExp_Explorer vertex(face, TopAbs_VERTEX); vertex.More(); vertex.Next())
        largest = std::max(largest, BRep_Tool::Tolerance(TopoDS::Vertex(vertex.Current())));
    return largest;
}

// The distance between the segments ab and cd of the plane.
double sound_segment_gap(const gp_Pnt2d& a, const gp_Pnt2d& b, const gp_Pnt2d& c,
                         const gp_Pnt2d& d) {
    const auto point_gap = [](const gp_Pnt2d& p, const gp_Pnt2d& from, const gp_Pnt2d& to) {
        const gp_XY along = to.XY() - from.XY();
        const double length2 = along.SquareModulus();
        double t = length2 > 0 ? (p.XY() - from.XY()).Dot(along) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        return (p.XY() - (from.XY() + t * along)).Modulus();
    };
    const auto side = [](const gp_Pnt2d& p, const gp_Pnt2d& q, const gp_Pnt2d& r) {
        return (q.XY() - p.XY()).Crossed(r.XY() - p.XY());
    };
    // Crossing segments touch: no gap.
    const double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
    if (((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0)))
        return 0.0;
    return std::min({point_gap(a, c, d), point_gap(b, c, d), point_gap(c, a, b),
                     point_gap(d, a, b)});
}

// The loop's corners in the plane's parameters, in the order the face runs its loop; false when
// the loop is not one closed walk of distinct line edges, held in walking order, whose vertices
// lie on their edges and the plane well within their tolerances.
bool sound_corners(const TopoDS_Face& face, const gp_Pln& plane, std::vector<gp_Pnt2d>* corners) {
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    TopoDS_Iterator wires(forward);
    if (!wires.More() || wires.Value().ShapeType() != TopAbs_WIRE) return false;
    const TopoDS_Wire wire = TopoDS::Wire(wires.Value());
    wires.Next();
    if (wires.More()) return false;  // a hole or anything else beside the loop
    TopTools_IndexedMapOfShape edges, vertices;
    TopExp::MapShapes(wire, TopAbs_EDGE, edges);
    TopExp::MapShapes(wire, TopAbs_VERTEX, vertices);
    const double face_tolerance = BRep_Tool::Tolerance(face);
    TopoDS_Vertex start, previous;
    std::size_t walked = 0;
    // The loop as it is held must already run edge after edge.
    for (TopoDS_Iterator walk(wire); walk.More(); walk.Next(), ++walked) {
        if (walk.Value().ShapeType() != TopAbs_EDGE) return false;
        const TopoDS_Edge& edge = TopoDS::Edge(walk.Value());
        if (BRep_Tool::Degenerated(edge) || !BRep_Tool::SameParameter(edge) ||
            !BRep_Tool::SameRange(edge))
            return false;
        TopLoc_Location placed;
        double from = 0, to = 0;
        const Handle(Geom_Curve) held = BRep_Tool::Curve(edge, placed, from, to);
        if (held.IsNull() || !(from < to)) return false;
        const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(held);
        if (!(trimmed.IsNull() ? held : trimmed->BasisCurve())->IsKind(STANDARD_TYPE(Geom_Line)))
            return false;
        const gp_Trsf move = placed.Transformation();
        const auto curve_at = [&](double t) { return held->Value(t).Transformed(move); };
        const double edge_tolerance = BRep_Tool::Tolerance(edge);
        if (edge_tolerance < face_tolerance) return false;
        const TopoDS_Vertex first = TopExp::FirstVertex(edge, /*CumOri=*/Standard_True);
        const TopoDS_Vertex last = TopExp::LastVertex(edge, /*CumOri=*/Standard_True);
        if (first.IsNull() || last.IsNull() || first.IsSame(last)) return false;
        if (!previous.IsNull() && !previous.IsSame(first)) return false;
        for (const TopoDS_Vertex& vertex : {first, last}) {
            const double tolerance = BRep_Tool::Tolerance(vertex);
            const gp_Pnt at = BRep_Tool::Pnt(vertex);
            const gp_Pnt on = curve_at(BRep_Tool::Parameter(vertex, edge));
            if (tolerance < edge_tolerance ||
                at.Distance(on) + plane.Distance(on) > 0.5 * tolerance ||
                plane.Distance(on) > 0.5 * edge_tolerance)
                return false;
        }
        if (start.IsNull()) start = first;
        previous = last;
        double u = 0, v = 0;
        ElSLib::Parameters(plane, BRep_Tool::Pnt(first), u, v);
        corners->emplace_back(u, v);
    }
    // Every edge walked once, the walk closed, and each corner a vertex of its own.
    return walked >= 3 && walked == static_cast<std::size_t>(edges.Extent()) &&
           walked == static_cast<std::size_t>(vertices.Extent()) && previous.IsSame(start);
}

// True when the closed polygon is simple with the clearance: sides apart from all but their
// neighbours, no side folding back along its neighbour, and running counter-clockwise in the
// plane's parameters (so that the face is the bounded region inside it).
bool sound_polygon(const std::vector<gp_Pnt2d>& corners, double clearance) {
    const std::size_t n = corners.size();
    const auto at = [&](std::size_t k) -> const gp_Pnt2d& { return corners[k % n]; };
    double twice_area = 0.0, perimeter = 0.0;
    std::vector<double> low_u(n), high_u(n), low_v(n), high_v(n);
    for (std::size_t k = 0; k < n; ++k) {
        const gp_Pnt2d &a = at(k), &b = at(k + 1);
        twice_area += a.X() * b.Y() - b.X() * a.Y();
        perimeter += a.Distance(b);
        low_u[k] = std::min(a.X(), b.X()) - clearance;
        high_u[k] = std::max(a.X(), b.X()) + clearance;
        low_v[k] = std::min(a.Y(), b.Y()) - clearance;
        high_v[k] = std::max(a.Y(), b.Y()) + clearance;
    }
    if (!(twice_area > 2 * clearance * perimeter)) return false;
    for (std::size_t k = 0; k < n; ++k) {
        // The side after this one leaves its common corner: neither end comes back near the
        // other side.
        if (sound_segment_gap(at(k), at(k), at(k + 1), at(k + 2)) <= clearance ||
            sound_segment_gap(at(k + 2), at(k + 2), at(k), at(k + 1)) <= clearance)
            return false;
        for (std::size_t j = k + 2; j < n; ++j) {
            if (k == 0 && j == n - 1) continue;  // neighbours across the start
            if (low_u[j] > high_u[k] || low_u[k] > high_u[j] || low_v[j] > high_v[k] ||
                low_v[k] > high_v[j])
                continue;
            if (sound_segment_gap(at(k), at(k + 1), at(j), at(j + 1)) <= clearance) return false;
        }
    }
    return true;
}

}  // namespace

void body_mark_sound(Body& body) {
    body.sound = body.shape;
}

bool body_marked_sound(const Body& body) {
    return !body.sound.IsNull() && body.sound.IsEqual(body.shape);
}

bool sheet_plainly_sound(const TopoDS_Shape& shape) {
    const TopoDS_Face face = sound_lone_face(shape);
    gp_Pln plane;
    if (face.IsNull() || !sound_plane_of(face, &plane)) return false;
    std::vector<gp_Pnt2d> corners;
    if (!sound_corners(face, plane, &corners)) return false;
    return sound_polygon(corners, SOUND_CLEARANCE_FACTOR * sound_largest_tolerance(face));
}

bool sweep_keeps_sound(const Body& body, const gp_Vec& along) {
    if (!sheet_plainly_sound(body.shape)) return false;
    const TopoDS_Face face = sound_lone_face(body.shape);
    gp_Pln plane;
    if (face.IsNull() || !sound_plane_of(face, &plane)) return false;
    const double rise = std::fabs(along.Dot(gp_Vec(plane.Axis().Direction())));
    return rise > SOUND_CLEARANCE_FACTOR * sound_largest_tolerance(face);
}
