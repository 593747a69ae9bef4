// A profile body turned into a solid: a plane bound to a closed profile makes its planar face
// (entry 5), and a linear sweep carries the body along a vector (entry 240), each lateral face
// coming from one edge of the profile. A swept face gives a solid, a swept open chain a sheet.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The profile's edges joined end to end into a wire; a null wire when they do not join.
TopoDS_Wire profile_wire(const Body& body) {
    BRepBuilderAPI_MakeWire wire;
    for (const TopoItem& item : body.items[topo_index(kobj::edge)])
        wire.Add(TopoDS::Edge(item.shape));
    return wire.IsDone() ? wire.Wire() : TopoDS_Wire();
}

std::int32_t plane_bind(kernel_tag body_tag, kernel_tag surface_tag) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    const Surface* surface = surface_of(surface_tag, &code);
    if (surface == nullptr) return code;
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface->surface);
    if (plane.IsNull()) return KERNEL_WRONG_KIND;
    if (!body->items[topo_index(kobj::face)].empty()) return KERNEL_WRONG_KIND;  // bound before
    const TopoDS_Wire wire = profile_wire(*body);
    if (wire.IsNull()) return KERNEL_BAD_ARGUMENT;
    if (!BRep_Tool::IsClosed(wire)) return KERNEL_OK;  // an open chain stays a chain
    BRepBuilderAPI_MakeFace face(plane, wire, /*Inside=*/Standard_True);
    if (!face.IsDone()) return KERNEL_BAD_ARGUMENT;
    body_restructure(*body, face.Face());
    return KERNEL_OK;
}

struct SweepResult {
    std::vector<kernel_tag> lateral_faces;  // one per profile edge, in the profile's edge order
    std::vector<kernel_tag> source_edges;
    std::vector<kernel_tag> end_faces;  // the faces at the far end of the sweep
};

std::int32_t linear_sweep(kernel_tag body_tag, const gp_Vec& along, SweepResult* result) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    if (along.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return KERNEL_BAD_ARGUMENT;
    const std::vector<TopoItem> edges = body->items[topo_index(kobj::edge)];
    if (edges.empty()) return KERNEL_WRONG_KIND;
    BRepPrimAPI_MakePrism prism(body->shape, along, /*Copy=*/Standard_False,
                                /*Canonize=*/Standard_True);
    if (!prism.IsDone()) return KERNEL_BAD_ARGUMENT;
    std::vector<TopoDS_Shape> lateral;
    for (const TopoItem& edge : edges) {
        const TopTools_ListOfShape& made = prism.Generated(edge.shape);
        if (made.IsEmpty()) return KERNEL_BAD_ARGUMENT;
        lateral.push_back(made.First());
    }
    std::vector<TopoDS_Shape> far_faces;
    for (TopExp_Explorer face(prism.LastShape(), TopAbs_FACE); face.More(); face.Next())
        far_faces.push_back(face.Current());
    body_restructure(*body, prism.Shape());
    const TopoRef whole{body, kobj::body, 0};
    for (std::size_t k = 0; k < edges.size(); ++k) {
        result->lateral_faces.push_back(body_entity_of(whole, lateral[k]));
        result->source_edges.push_back(body_entity_of(whole, edges[k].shape));
    }
    for (const TopoDS_Shape& face : far_faces)
        result->end_faces.push_back(body_entity_of(whole, face));
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_005(const std::int32_t* body, const std::int32_t* surface, const std::int32_t*,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_005", [&] {
        change_report_begin();
        return plane_bind(*body, *surface);
    });
}

void kernel_entry_240(const std::int32_t* body, const double* vector, std::int32_t* faces,
                      std::int32_t* sources, std::int32_t* end_faces, std::int32_t* count,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_240", [&] {
        change_report_begin();
        SweepResult result;
        const std::int32_t code =
            linear_sweep(*body, gp_Vec(vector[0], vector[1], vector[2]), &result);
        if (code != KERNEL_OK) return code;
        *faces = list_of_words(KERNEL_LIST_TAGS, result.lateral_faces);
        *sources = list_of_words(KERNEL_LIST_TAGS, result.source_edges);
        *end_faces = list_of_words(KERNEL_LIST_TAGS, result.end_faces);
        *count = static_cast<std::int32_t>(result.lateral_faces.size());
        return KERNEL_OK;
    });
}
