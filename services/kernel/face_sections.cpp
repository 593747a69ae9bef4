// Plane sections of faces: the curves in which a plane cuts one face of a body, each connected run
// of the cut as one free curve (a line, circle or other curve bounded to the cut, or one B-spline
// joining a run that crosses several pieces of the face's surface).
#include <BRepAlgoAPI_Section.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <gp_Pln.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include <vector>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// Ends of two pieces of one run closer than this are joined.
constexpr double SECTION_JOIN_TOLERANCE = 1e-7;

// The curve of an edge bounded to the edge, in the edge's own direction.
Handle(Geom_Curve) section_edge_curve(const TopoDS_Edge& edge) {
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return nullptr;
    Handle(Geom_Curve) bounded = new Geom_TrimmedCurve(curve, first, last);
    if (edge.Orientation() == TopAbs_REVERSED) bounded = bounded->Reversed();
    return bounded;
}

// One run of the cut as one curve: its only piece as it is, several joined into a B-spline.
Handle(Geom_Curve) section_run_curve(const TopoDS_Wire& run) {
    std::vector<TopoDS_Edge> edges;
    for (BRepTools_WireExplorer walk(run); walk.More(); walk.Next()) edges.push_back(walk.Current());
    if (edges.empty())
        for (TopExp_Explorer all(run, TopAbs_EDGE); all.More(); all.Next())
            edges.push_back(TopoDS::Edge(all.Current()));
    if (edges.size() == 1) return section_edge_curve(edges.front());
    GeomConvert_CompCurveToBSplineCurve joined;
    for (const TopoDS_Edge& edge : edges) {
        const Handle(Geom_Curve) piece = section_edge_curve(edge);
        if (piece.IsNull()) return nullptr;
        const Handle(Geom_BSplineCurve) spline = GeomConvert::CurveToBSplineCurve(piece);
        if (!joined.Add(spline, SECTION_JOIN_TOLERANCE)) return nullptr;
    }
    return joined.BSplineCurve();
}

}  // namespace

std::int32_t kernel_face_plane_section(kernel_tag face, kernel_tag plane, std::int32_t* count,
                                       kernel_tag* list) {
    return kernel_call("kernel_face_plane_section", [&]() -> std::int32_t {
        std::int32_t code = KERNEL_OK;
        TopoRef ref{};
        if (!topo_of(face, &ref, &code)) return code;
        if (ref.kind != kobj::face) return KERNEL_WRONG_KIND;
        const Surface* surface = surface_of(plane, &code);
        if (surface == nullptr) return code;
        const Handle(Geom_Plane) cutting = Handle(Geom_Plane)::DownCast(surface->surface);
        if (cutting.IsNull()) return KERNEL_WRONG_KIND;

        BRepAlgoAPI_Section section(ref.item().shape, cutting->Pln(), false);
        section.Approximation(true);
        section.ComputePCurveOn1(false);
        section.Build();
        if (!section.IsDone()) return KERNEL_LIBRARY_FAILURE;

        // The pieces of the cut joined into runs where their ends meet.
        Handle(TopTools_HSequenceOfShape) pieces = new TopTools_HSequenceOfShape;
        for (TopExp_Explorer all(section.Shape(), TopAbs_EDGE); all.More(); all.Next())
            pieces->Append(all.Current());
        Handle(TopTools_HSequenceOfShape) runs = new TopTools_HSequenceOfShape;
        if (!pieces->IsEmpty())
            ShapeAnalysis_FreeBounds::ConnectEdgesToWires(pieces, SECTION_JOIN_TOLERANCE, false,
                                                          runs);
        std::vector<kernel_tag> curves;
        for (int k = 1; k <= runs->Length(); ++k) {
            const Handle(Geom_Curve) curve = section_run_curve(TopoDS::Wire(runs->Value(k)));
            if (curve.IsNull()) continue;
            const kernel_tag made = curve_register(curve, 0, &code);
            if (made == 0) {
                for (const kernel_tag tag : curves) (void)object_delete(tag);
                return code;
            }
            curves.push_back(made);
        }
        *list = list_of_words(KERNEL_LIST_TAGS, curves);
        *count = static_cast<std::int32_t>(curves.size());
        return KERNEL_OK;
    });
}
