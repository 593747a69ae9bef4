// Bodies built from geometry: an edge added to a body along a curve between two points of it
// (entry 223). The same entry cuts a face along two points with a cut that entry 38 places;
// this kernel places no cuts, so that form answers 1066.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

constexpr std::int32_t JOIN_OPTION = 18;  // set: a new edge takes the body's vertices at its ends

gp_Pnt point_of3(const double* xyz) {
    return gp_Pnt(xyz[0], xyz[1], xyz[2]);
}

// A vertex of the body at a point (within the vertex's own tolerance), a null one when none.
TopoDS_Vertex vertex_at(const Body& body, const gp_Pnt& point) {
    for (const TopoItem& item : body.items[topo_index(kobj::vertex)]) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(item.shape);
        const double reach = std::max(BRep_Tool::Tolerance(vertex), KERNEL_LINEAR_RESOLUTION);
        if (BRep_Tool::Pnt(vertex).Distance(point) <= reach) return vertex;
    }
    return {};
}

// The parameter of a curve at a point of it; false when the point lies off the curve.
bool parameter_on(const Curve& curve, const gp_Pnt& point, double* t) {
    double t0 = 0, t1 = 0;
    curve_range(curve, &t0, &t1);
    *t = curve_parameter_of(curve, point, t0, t1);
    gp_Pnt on;
    gp_Vec unused[3];
    curve_evaluate(curve, *t, 0, &on, unused);
    return on.Distance(point) <= KERNEL_LINEAR_RESOLUTION;
}

// The edge along a curve from the point start to the point end, running the curve's way: a
// periodic curve goes on past its seam to reach end, a closed one whose two points coincide
// gives the whole curve, an open one runs between the two parameters whichever comes first.
// With a body, its vertices at the two points become the edge's. An error word when a point
// lies off the curve or the two points bound no piece of it.
std::int32_t edge_along(const Curve& curve, const gp_Pnt& start, const gp_Pnt& end,
                        const Body* body, TopoDS_Edge* edge) {
    if (curve.kind == KERNEL_SPCURVE || curve.curve.IsNull()) return KERNEL_WRONG_KIND;
    double ts = 0, te = 0;
    if (!parameter_on(curve, start, &ts) || !parameter_on(curve, end, &te))
        return KERNEL_BAD_ARGUMENT;
    const bool coincide = start.Distance(end) <= KERNEL_LINEAR_RESOLUTION;
    if (coincide && curve_closure(curve) != 0) {
        curve_range(curve, &ts, &te);
    } else if (curve.curve->IsPeriodic() && te <= ts) {
        te += curve.curve->Period();
    } else if (te < ts) {
        std::swap(ts, te);
    }
    if (te - ts <= Precision::PConfusion() || Precision::IsInfinite(ts) ||
        Precision::IsInfinite(te))
        return KERNEL_BAD_ARGUMENT;

    const Handle(Geom_Curve) own = Handle(Geom_Curve)::DownCast(curve.curve->Copy());
    const gp_Pnt from = own->Value(ts), to = own->Value(te);
    TopoDS_Vertex first, last;
    if (body != nullptr && kernel_detail::option_state(JOIN_OPTION) != 0) {
        first = vertex_at(*body, from);
        last = vertex_at(*body, to);
    }
    if (first.IsNull()) first = BRepBuilderAPI_MakeVertex(from);
    if (coincide) last = first;  // a closed edge starts and ends at one vertex
    if (last.IsNull()) last = BRepBuilderAPI_MakeVertex(to);
    BRepBuilderAPI_MakeEdge made(own, first, last, ts, te);
    if (!made.IsDone()) return KERNEL_BAD_ARGUMENT;
    *edge = made.Edge();
    return KERNEL_OK;
}

// The body's shape with one more shape beside what it holds.
TopoDS_Shape shape_with(const TopoDS_Shape& held, const TopoDS_Shape& added) {
    TopoDS_Compound grown;
    BRep_Builder builder;
    builder.MakeCompound(grown);
    if (!held.IsNull() && held.ShapeType() == TopAbs_COMPOUND) {
        for (TopoDS_Iterator it(held); it.More(); it.Next()) builder.Add(grown, it.Value());
    } else if (!held.IsNull()) {
        builder.Add(grown, held);
    }
    builder.Add(grown, added);
    return grown;
}

// A count and a new tag list of tags where the caller asked for them; no list for none.
void tags_out(const std::vector<kernel_tag>& tags, std::int32_t* count, std::int32_t* list) {
    if (count != nullptr) *count = static_cast<std::int32_t>(tags.size());
    if (list != nullptr) *list = tags.empty() ? 0 : list_of_words(KERNEL_LIST_TAGS, tags);
}

// Entry 223 on a body (or 0): the edge made and added; *made_body is the body made for 0.
std::int32_t edge_add(kernel_tag target, kernel_tag geometry, const gp_Pnt& start,
                      const gp_Pnt& end, kernel_tag* edge_tag, kernel_tag* made_body) {
    std::int32_t code = KERNEL_OK;
    const Curve* curve = curve_or_edge_curve(geometry, &code);
    if (curve == nullptr) return code;
    Body* body = target == 0 ? nullptr : body_of(target, &code);
    if (target != 0 && body == nullptr) return code;
    TopoDS_Edge edge;
    code = edge_along(*curve, start, end, body, &edge);
    if (code != KERNEL_OK) return code;
    if (body == nullptr) {
        target = body_register(shape_with(TopoDS_Shape(), edge));
        *made_body = target;
        body = body_of(target, &code);
    } else {
        body_restructure(*body, shape_with(body->shape, edge));
    }
    *edge_tag = body_entity_of({body, kobj::body, 0}, edge);
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_223(const std::int32_t* target, const std::int32_t* geometry, const double* start,
                      const double* end, std::int32_t* count, std::int32_t* list,
                      std::int32_t* second_count, std::int32_t* second_list, std::int32_t* error) {
    *error = kernel_call("kernel_entry_223", [&] {
        const kobj kind = tag_kind(*target);
        if (kind == kobj::face) return KERNEL_NOT_AVAILABLE;  // a cut: none is ever placed here
        if (*target != 0 && kind != kobj::body)
            return kind == kobj::none ? KERNEL_BAD_TAG : KERNEL_WRONG_KIND;
        kernel_tag edge = 0, made_body = 0;
        const std::int32_t code =
            edge_add(*target, *geometry, point_of3(start), point_of3(end), &edge, &made_body);
        if (code != KERNEL_OK) return code;
        tags_out({edge}, count, list);
        tags_out(made_body == 0 ? std::vector<kernel_tag>{} : std::vector<kernel_tag>{made_body},
                 second_count, second_list);
        return KERNEL_OK;
    });
}
