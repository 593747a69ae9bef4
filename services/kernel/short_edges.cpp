// Short edges taken out of a body (entry 229): an edge shorter than the limit goes, and its two
// ends become one vertex at their middle whose tolerance reaches both, so that the edges before
// and after it in every loop now meet there. Sewing needs this where a sheet carries an edge
// shorter than the gap it sews within: such an edge would find no partner. Every other entity
// keeps its tag; the edge and the end that merged into the other are answered as gone.
#include <BRepAdaptor_Curve.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The fewest edges a loop must keep once one is taken out, to still bound a face.
constexpr int SHORT_EDGE_LOOP_LEAST = 3;

// Whether the edge bounds a face and every loop that holds it keeps enough edges once it goes.
// An edge of a wire body bounds nothing and stays.
bool short_edge_loops_keep(const TopoDS_Shape& shape, const TopoDS_Edge& edge) {
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
    const int face_at = faces.FindIndex(edge);
    if (face_at == 0 || faces(face_at).IsEmpty()) return false;
    TopTools_IndexedDataMapOfShapeListOfShape loops;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_WIRE, loops);
    const int at = loops.FindIndex(edge);
    if (at == 0) return false;
    for (const TopoDS_Shape& loop : loops(at)) {
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(loop, TopAbs_EDGE, edges);
        if (edges.Extent() - 1 < SHORT_EDGE_LOOP_LEAST) return false;
    }
    return true;
}

// Takes the edge out of its body when it is shorter than the limit; the tags of the entities
// that went in *gone. 1043 for an edge whose ends are one vertex, that bounds no face, or whose
// loop would be left with fewer than three edges.
std::int32_t short_edge_remove(kernel_tag tag, double limit, std::vector<kernel_tag>* gone) {
    std::int32_t code = KERNEL_OK;
    TopoRef ref{};
    if (!topo_of(tag, &ref, &code)) return code;
    if (ref.kind != kobj::edge) return KERNEL_WRONG_KIND;
    Body& body = *ref.body;
    const TopoDS_Edge edge = TopoDS::Edge(ref.item().shape);
    if (BRep_Tool::Degenerated(edge) ||
        !(GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge)) < limit))
        return KERNEL_OK;
    TopoDS_Vertex first, last;
    TopExp::Vertices(edge, first, last);
    if (first.IsNull() || last.IsNull() || first.IsSame(last) ||
        !short_edge_loops_keep(body.shape, edge))
        return KERNEL_EDGE_KEPT;

    const gp_Pnt a = BRep_Tool::Pnt(first), b = BRep_Tool::Pnt(last);
    const double reach = std::max(BRep_Tool::Tolerance(first), BRep_Tool::Tolerance(last)) +
                         a.Distance(b) / 2.0;
    TopoDS_Vertex merged;
    BRep_Builder builder;
    builder.MakeVertex(merged, gp_Pnt((a.XYZ() + b.XYZ()) / 2.0), reach);
    const Handle(ShapeBuild_ReShape) context = new ShapeBuild_ReShape;
    context->Replace(first.Oriented(TopAbs_FORWARD), merged);
    context->Replace(last.Oriented(TopAbs_FORWARD), merged);
    context->Remove(edge);
    const TopoDS_Shape changed = context->Apply(body.shape);
    if (changed.IsNull()) return KERNEL_LIBRARY_FAILURE;

    // The first end goes on as the merged vertex; the last end and the edge are gone. Every
    // other entity goes on as the shape the change rebuilt it into.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body.items[topo_index(kind)]) {
            if (item.shape.IsSame(edge) || item.shape.IsSame(last)) {
                gone->push_back(item.tag);
                continue;
            }
            const TopoDS_Shape now = context->Value(item.shape);
            if (now.IsNull()) {
                gone->push_back(item.tag);
            } else if (!now.IsSame(item.shape)) {
                if (now.ShapeType() == item.shape.ShapeType())
                    carried.emplace_back(item.shape, now);
                else
                    gone->push_back(item.tag);
            }
        }
    body_restructure(body, changed, carried);
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_229(const std::int32_t* edge, const double* length, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_229", [&] {
        change_report_begin();
        std::vector<kernel_tag> gone;
        const std::int32_t code = short_edge_remove(*edge, *length, &gone);
        if (code != KERNEL_OK) return code;
        *list = list_of_words(KERNEL_LIST_TAGS, gone);
        *count = static_cast<std::int32_t>(gone.size());
        return KERNEL_OK;
    });
}
