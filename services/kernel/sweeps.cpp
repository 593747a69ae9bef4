// A profile body turned into a solid: a plane bound to a closed profile makes its planar face
// (entry 5), a linear sweep carries the body along a vector (entry 240) and a rotational sweep
// turns it about an axis (entry 241), each lateral face coming from one edge of the profile. A
// swept face gives a solid, a swept open chain a sheet; a face of a solid swept makes the solid
// grow from it. A ring swept along a path makes a tube.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GProp_GProps.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <gp_Pln.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/plane_inner.h"
#include "services/kernel/sound_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The edges as one wire straight away when they already run head to tail in the order given,
// each as it stands and no corner met twice: the wire the library's join then walk gives them.
// Null for any other edges, which the library joins.
TopoDS_Wire profile_chain(const std::vector<TopoItem>& edges) {
    if (edges.empty()) return {};
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    TopTools_MapOfShape corners;
    TopoDS_Vertex start, previous;
    for (const TopoItem& item : edges) {
        if (item.shape.ShapeType() != TopAbs_EDGE) return {};
        const TopoDS_Edge& edge = TopoDS::Edge(item.shape);
        TopoDS_Vertex first, last;
        TopExp::Vertices(edge, first, last, /*CumOri=*/Standard_True);
        if (first.IsNull() || last.IsNull() || first.IsSame(last) || !corners.Add(first))
            return {};
        if (!previous.IsNull() && !previous.IsSame(first)) return {};
        if (start.IsNull()) start = first;
        previous = last;
        builder.Add(wire, edge);
    }
    const bool closed = previous.IsSame(start);
    if (!closed && !corners.Add(previous)) return {};
    wire.Closed(closed);
    return wire;
}

}  // namespace

TopoDS_Wire profile_wire(const Body& body) {
    const std::vector<TopoItem>& items = body.items[topo_index(kobj::edge)];
    if (const TopoDS_Wire chain = profile_chain(items); !chain.IsNull()) return chain;
    TopTools_ListOfShape edges;
    for (const TopoItem& item : items) edges.Append(item.shape);
    BRepBuilderAPI_MakeWire joined;
    joined.Add(edges);
    if (!joined.IsDone()) return TopoDS_Wire();
    // The wire made again edge by edge as it runs, so that its edges are held in walking order.
    BRepBuilderAPI_MakeWire walked;
    for (BRepTools_WireExplorer edge(joined.Wire()); edge.More(); edge.Next())
        walked.Add(edge.Current());
    return walked.IsDone() ? walked.Wire() : TopoDS_Wire();
}

namespace {

std::int32_t plane_bind(kernel_tag body_tag, kernel_tag surface_tag) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    Handle(Geom_Plane) plane;
    if (surface_tag != 0) {
        const Surface* surface = surface_of(surface_tag, &code);
        if (surface == nullptr) return code;
        plane = Handle(Geom_Plane)::DownCast(surface->surface);
        if (plane.IsNull()) return KERNEL_WRONG_KIND;
    }
    if (!body->items[topo_index(kobj::face)].empty()) return KERNEL_WRONG_KIND;  // bound before
    const TopoDS_Wire wire = profile_wire(*body);
    if (wire.IsNull()) return KERNEL_BAD_ARGUMENT;
    if (!BRep_Tool::IsClosed(wire)) return KERNEL_OK;  // an open chain stays a chain
    // A plain polygon's face is made straight on its own plane; anything else the library
    // makes, classifying the loop to tell which side is inside.
    TopoDS_Face made = plane.IsNull() ? plane_face_of_polygon(wire) : TopoDS_Face();
    if (made.IsNull() && plane.IsNull()) {
        BRepBuilderAPI_MakeFace face(wire, /*OnlyPlane=*/Standard_True);
        if (!face.IsDone()) return KERNEL_BAD_ARGUMENT;
        made = face.Face();
    } else if (made.IsNull()) {
        BRepBuilderAPI_MakeFace face(plane, wire, /*Inside=*/Standard_True);
        if (!face.IsDone()) return KERNEL_BAD_ARGUMENT;
        made = face.Face();
    }
    body_restructure(*body, made);
    return KERNEL_OK;
}

struct SweepResult {
    std::vector<kernel_tag> lateral_faces;  // one per profile edge, in the profile's edge order
    std::vector<kernel_tag> source_edges;
    std::vector<kernel_tag> end_faces;  // the faces at the far end of the sweep
};

// The face of the swept body that an edge of the profile made when the sweep does not say (a
// turn that closes on itself rebuilds the faces it made): the first face not yet taken that
// passes through the middle of the edge once turned by half the angle about the axis, 0 when none.
kernel_tag face_through(const Body& body, const TopoDS_Shape& edge, const gp_Trsf& half_turn,
                        const std::vector<kernel_tag>& taken) {
    const BRepAdaptor_Curve curve(TopoDS::Edge(edge));
    const gp_Pnt middle =
        curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter())).Transformed(half_turn);
    const TopoDS_Vertex probe = BRepBuilderAPI_MakeVertex(middle);
    for (const TopoItem& item : body.items[topo_index(kobj::face)]) {
        if (std::find(taken.begin(), taken.end(), item.tag) != taken.end()) continue;
        BRepExtrema_DistShapeShape distance(probe, item.shape);
        if (distance.IsDone() && distance.Value() <= 10 * KERNEL_LINEAR_RESOLUTION)
            return item.tag;
    }
    return 0;
}

// The lateral faces of a sweep, edge by edge, and the faces at its far end, once the body holds
// the swept shape.
template <typename Sweep>
std::int32_t sweep_record(Body& body, Sweep& sweep, const std::vector<TopoItem>& edges,
                          SweepResult* result, const gp_Trsf* half_turn = nullptr) {
    std::vector<TopoDS_Shape> lateral;
    for (const TopoItem& edge : edges) {
        const TopTools_ListOfShape& made = sweep.Generated(edge.shape);
        lateral.push_back(made.IsEmpty() ? TopoDS_Shape() : made.First());
    }
    std::vector<TopoDS_Shape> far_faces;
    const TopoDS_Shape last = half_turn == nullptr ? sweep.LastShape() : TopoDS_Shape();
    if (!last.IsNull())
        for (TopExp_Explorer face(last, TopAbs_FACE); face.More(); face.Next())
            far_faces.push_back(face.Current());
    body_restructure(body, sweep.Shape());
    const TopoRef whole{&body, kobj::body, 0};
    for (std::size_t k = 0; k < edges.size(); ++k) {
        // An edge on the axis of a turn makes no face: it keeps its place with no face.
        kernel_tag face = lateral[k].IsNull() ? 0 : body_entity_of(whole, lateral[k]);
        if (face == 0 && half_turn != nullptr)
            face = face_through(body, edges[k].shape, *half_turn, result->lateral_faces);
        result->lateral_faces.push_back(face);
        result->source_edges.push_back(edges[k].tag);
    }
    for (const TopoDS_Shape& face : far_faces)
        result->end_faces.push_back(body_entity_of(whole, face));
    return KERNEL_OK;
}

// A face of a solid swept: the face's own sweep (made by the routine from the face) is fused on at
// the face, so the solid grows from it. The solid's entities keep their tags through the fusion;
// the lateral faces are those the face's edges made, in the face's edge order, and the far end
// is where the face arrived.
template <typename MakeSweep>
std::int32_t face_sweep(const TopoRef& face, MakeSweep make, SweepResult* result) {
    Body& body = *face.body;
    if (body.type != KERNEL_SOLID) return KERNEL_WRONG_KIND;
    std::vector<TopoItem> edges;
    for (const kernel_tag tag : related_entities(face, kobj::edge)) {
        std::int32_t code = KERNEL_OK;
        TopoRef edge{};
        if (!topo_of(tag, &edge, &code)) return code;
        edges.push_back(edge.item());
    }
    if (edges.empty()) return KERNEL_WRONG_KIND;
    const TopoDS_Shape profile = face.item().shape;
    auto sweep = make(profile);
    if (!sweep.IsDone()) return KERNEL_BAD_ARGUMENT;
    std::vector<TopoDS_Shape> lateral;
    for (const TopoItem& edge : edges) {
        const TopTools_ListOfShape& made = sweep.Generated(edge.shape);
        lateral.push_back(made.IsEmpty() ? TopoDS_Shape() : made.First());
    }
    std::vector<TopoDS_Shape> far_faces;
    for (TopExp_Explorer far(sweep.LastShape(), TopAbs_FACE); far.More(); far.Next())
        far_faces.push_back(far.Current());
    BRepAlgoAPI_Fuse fuse(body.shape, sweep.Shape());
    if (!fuse.IsDone() || fuse.HasErrors()) return KERNEL_BAD_ARGUMENT;
    const auto image = [&](const TopoDS_Shape& shape) {
        if (shape.IsNull() || fuse.IsDeleted(shape)) return TopoDS_Shape();
        const TopTools_ListOfShape& pieces = fuse.Modified(shape);
        return pieces.IsEmpty() ? shape : pieces.First();
    };
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body.items[topo_index(kind)]) {
            const TopoDS_Shape made = image(item.shape);
            if (!made.IsNull() && !made.IsSame(item.shape)) carried.emplace_back(item.shape, made);
        }
    body_restructure(body, fuse.Shape(), carried);
    const TopoRef whole{&body, kobj::body, 0};
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const TopoDS_Shape made = image(lateral[k]);
        result->lateral_faces.push_back(made.IsNull() ? 0 : body_entity_of(whole, made));
        result->source_edges.push_back(edges[k].tag);
    }
    for (const TopoDS_Shape& far : far_faces) {
        const TopoDS_Shape made = image(far);
        if (!made.IsNull()) result->end_faces.push_back(body_entity_of(whole, made));
    }
    return KERNEL_OK;
}

std::int32_t linear_sweep(kernel_tag body_tag, const gp_Vec& along, SweepResult* result) {
    std::int32_t code = KERNEL_OK;
    if (along.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return KERNEL_BAD_ARGUMENT;
    TopoRef face{};
    if (tag_kind(body_tag) == kobj::face && topo_of(body_tag, &face, &code))
        return face_sweep(face, [&](const TopoDS_Shape& profile) {
            return BRepPrimAPI_MakePrism(profile, along, /*Copy=*/Standard_True,
                                         /*Canonize=*/Standard_True);
        }, result);
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    const std::vector<TopoItem> edges = body->items[topo_index(kobj::edge)];
    if (edges.empty()) return KERNEL_WRONG_KIND;
    // A plain polygon swept well out of its plane makes a sound solid: the final processing
    // need not check it again.
    const bool sound = sweep_keeps_sound(*body, along);
    BRepPrimAPI_MakePrism prism(body->shape, along, /*Copy=*/Standard_False,
                                /*Canonize=*/Standard_True);
    if (!prism.IsDone()) return KERNEL_BAD_ARGUMENT;
    for (const TopoItem& edge : edges)
        if (prism.Generated(edge.shape).IsEmpty()) return KERNEL_BAD_ARGUMENT;
    code = sweep_record(*body, prism, edges, result);
    if (code == KERNEL_OK && sound) body_mark_sound(*body);
    return code;
}

std::int32_t rotational_sweep(kernel_tag body_tag, const gp_Ax1& axis, double angle,
                              SweepResult* result) {
    std::int32_t code = KERNEL_OK;
    if (std::fabs(angle) <= KERNEL_ANGULAR_RESOLUTION || std::fabs(angle) > 2 * M_PI + 1e-9)
        return KERNEL_BAD_ARGUMENT;
    TopoRef face{};
    if (tag_kind(body_tag) == kobj::face && topo_of(body_tag, &face, &code)) {
        if (std::fabs(angle) >= 2 * M_PI - 1e-9) return KERNEL_BAD_ARGUMENT;
        return face_sweep(face, [&](const TopoDS_Shape& profile) {
            return BRepPrimAPI_MakeRevol(profile, axis, angle, /*Copy=*/Standard_True);
        }, result);
    }
    Body* body = body_of(body_tag, &code);
    if (body == nullptr) return code;
    const std::vector<TopoItem> edges = body->items[topo_index(kobj::edge)];
    if (edges.empty()) return KERNEL_WRONG_KIND;
    const double turn = std::fabs(std::fabs(angle) - 2 * M_PI) <= 1e-9
                            ? (angle < 0 ? -2 * M_PI : 2 * M_PI)
                            : angle;
    BRepPrimAPI_MakeRevol revol(body->shape, axis, turn, /*Copy=*/Standard_False);
    if (!revol.IsDone()) return KERNEL_BAD_ARGUMENT;
    const bool full = std::fabs(turn) >= 2 * M_PI;
    gp_Trsf half_turn;
    half_turn.SetRotation(axis, turn / 2);
    return sweep_record(*body, revol, edges, result, full ? &half_turn : nullptr);
}

void sweep_answer(const SweepResult& result, std::int32_t* faces, std::int32_t* sources,
                  std::int32_t* end_faces, std::int32_t* count) {
    *faces = list_of_words(KERNEL_LIST_TAGS, result.lateral_faces);
    *sources = list_of_words(KERNEL_LIST_TAGS, result.source_edges);
    *end_faces = list_of_words(KERNEL_LIST_TAGS, result.end_faces);
    *count = static_cast<std::int32_t>(result.lateral_faces.size());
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
        sweep_answer(result, faces, sources, end_faces, count);
        return KERNEL_OK;
    });
}

void kernel_entry_241(const std::int32_t* body, const double* point, const double* direction,
                      const double* angle, std::int32_t* faces, std::int32_t* sources,
                      std::int32_t* end_faces, std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_241", [&] {
        change_report_begin();
        const gp_Vec along(direction[0], direction[1], direction[2]);
        if (along.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return KERNEL_BAD_ARGUMENT;
        const gp_Ax1 axis(gp_Pnt(point[0], point[1], point[2]), gp_Dir(along));
        SweepResult result;
        const std::int32_t code = rotational_sweep(*body, axis, *angle, &result);
        if (code != KERNEL_OK) return code;
        sweep_answer(result, faces, sources, end_faces, count);
        return KERNEL_OK;
    });
}

namespace {

// The second form of entry 242: the solid a body sweeps out when moved by the work offset and
// then along the direction by the distance, as a new body. A solid sweeps out itself at both
// ends and what its faces pass through; a sheet or wire its prism. False when the library finds
// no solid.
bool tool_body_sweep(const Body& tool, const gp_Vec& offset, const gp_Vec& along,
                     TopoDS_Shape* swept) {
    gp_Trsf placed;
    placed.SetTranslation(offset);
    const TopoDS_Shape start = BRepBuilderAPI_Transform(tool.shape, placed, true).Shape();
    if (tool.type != KERNEL_SOLID) {
        BRepPrimAPI_MakePrism prism(start, along);
        if (!prism.IsDone()) return false;
        *swept = prism.Shape();
        return true;
    }
    // The solid at both ends and the prism of each face that faces along or against the
    // direction (a face the direction runs along sweeps out nothing).
    gp_Trsf moved;
    moved.SetTranslation(along);
    TopTools_ListOfShape arguments, tools;
    arguments.Append(start);
    tools.Append(BRepBuilderAPI_Transform(start, moved, true).Shape());
    const double reach = along.Magnitude();
    for (TopExp_Explorer face(start, TopAbs_FACE); face.More(); face.Next()) {
        BRepPrimAPI_MakePrism prism(face.Current(), along);
        if (!prism.IsDone()) return false;
        GProp_GProps properties;
        BRepGProp::VolumeProperties(prism.Shape(), properties);
        if (std::abs(properties.Mass()) <= KERNEL_LINEAR_RESOLUTION * reach) continue;
        tools.Append(prism.Shape());
    }
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(arguments);
    fuse.SetTools(tools);
    fuse.Build();
    if (!fuse.IsDone() || fuse.HasErrors()) return false;
    ShapeUpgrade_UnifySameDomain unify(fuse.Shape(), Standard_True, Standard_True, Standard_False);
    unify.Build();
    *swept = unify.Shape();
    return TopExp_Explorer(*swept, TopAbs_SOLID).More() == Standard_True &&
           BRepCheck_Analyzer(*swept).IsValid();
}

std::int32_t tool_body_sweep_entry(kernel_tag tool_tag, const double* direction,
                                   const double* work, double distance, std::int32_t* result,
                                   std::int32_t* count, std::int32_t* answer) {
    std::int32_t code = KERNEL_OK;
    const Body* tool = body_of(tool_tag, &code);
    if (tool == nullptr) return code;
    const gp_Vec toward(direction[0], direction[1], direction[2]);
    if (toward.Magnitude() <= KERNEL_LINEAR_RESOLUTION ||
        std::abs(distance) <= KERNEL_LINEAR_RESOLUTION)
        return KERNEL_BAD_ARGUMENT;
    TopoDS_Shape swept;
    if (!tool_body_sweep(*tool, gp_Vec(work[0], work[1], work[2]),
                         toward.Normalized() * distance, &swept)) {
        *result = 0;
        *count = 0;
        *answer = KERNEL_ANSWER_FAILED;
        return KERNEL_OK;
    }
    const kernel_tag made = body_register(swept);
    change_note_body_made(*body_of(made, &code));
    *result = made;
    *count = 1;
    *answer = KERNEL_ANSWER_OK;
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_242(const std::int32_t* faces, const double* point, const double* direction,
                      const double* angle, std::int32_t* piece, std::int32_t* out,
                      std::int32_t* status, std::int32_t* error) {
    *error = kernel_call("kernel_entry_242", [&] {
        change_report_begin();
        if (tag_kind(*faces) == kobj::body)
            return tool_body_sweep_entry(*faces, point, direction, *angle, piece, out, status);
        const gp_Vec pull(direction[0], direction[1], direction[2]);
        if (pull.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return KERNEL_BAD_ARGUMENT;
        std::int32_t code = KERNEL_OK;
        const List* list = list_of(*faces, &code);
        if (list == nullptr) return code;
        if (list->words.empty()) return KERNEL_BAD_ARGUMENT;
        Body* body = nullptr;
        std::vector<TopoDS_Shape> drafted;
        for (const kernel_tag tag : list->words) {
            TopoRef ref{};
            if (!topo_of(tag, &ref, &code)) return code;
            if (ref.kind != kobj::face) return KERNEL_WRONG_KIND;
            if (body != nullptr && ref.body != body) return KERNEL_BAD_ARGUMENT;
            body = ref.body;
            drafted.push_back(ref.item().shape);
        }
        const gp_Dir along(pull);
        const gp_Pln neutral(gp_Pnt(point[0], point[1], point[2]), along);
        BRepOffsetAPI_DraftAngle draft(body->shape);
        for (const TopoDS_Shape& face : drafted) {
            draft.Add(TopoDS::Face(face), along, *angle, neutral);
            if (!draft.AddDone()) return KERNEL_BAD_ARGUMENT;
        }
        draft.Build();
        if (!draft.IsDone()) return KERNEL_BAD_ARGUMENT;
        // Every entity keeps its tag and what hangs on it through the draft.
        std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
        for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
            for (const TopoItem& item : body->items[topo_index(kind)]) {
                const TopoDS_Shape made = draft.ModifiedShape(item.shape);
                if (!made.IsNull()) carried.emplace_back(item.shape, made);
            }
        body_restructure(*body, draft.Shape(), carried);
        *piece = 0;
        *out = 0;
        *status = KERNEL_ANSWER_OK;
        return KERNEL_OK;
    });
}

void kernel_tube_along(const std::int32_t* path, const double* radii, std::int32_t* body,
                       std::int32_t* faces, std::int32_t* error) {
    *error = kernel_call("kernel_tube_along", [&] {
        change_report_begin();
        std::int32_t code = KERNEL_OK;
        const Body* spine_body = body_of(*path, &code);
        if (spine_body == nullptr) return code;
        const double outer = radii[0], inner = radii[1];
        if (outer <= KERNEL_LINEAR_RESOLUTION || inner < 0 ||
            inner >= outer - KERNEL_LINEAR_RESOLUTION)
            return KERNEL_BAD_ARGUMENT;
        if (spine_body->items[topo_index(kobj::edge)].empty()) return KERNEL_WRONG_KIND;
        const TopoDS_Wire spine = profile_wire(*spine_body);
        if (spine.IsNull()) return KERNEL_BAD_ARGUMENT;
        // The ring across the start of the path, normal to its first tangent.
        BRepTools_WireExplorer first(spine);
        if (!first.More()) return KERNEL_BAD_ARGUMENT;
        const BRepAdaptor_Curve curve(first.Current());
        const bool forward = first.Current().Orientation() != TopAbs_REVERSED;
        const double t = forward ? curve.FirstParameter() : curve.LastParameter();
        gp_Pnt start;
        gp_Vec tangent;
        curve.D1(t, start, tangent);
        if (!forward) tangent.Reverse();
        if (tangent.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return KERNEL_BAD_ARGUMENT;
        const gp_Ax2 across(start, gp_Dir(tangent));
        const TopoDS_Wire rim = BRepBuilderAPI_MakeWire(
            BRepBuilderAPI_MakeEdge(gp_Circ(across, outer)).Edge()).Wire();
        BRepBuilderAPI_MakeFace ring(rim, /*OnlyPlane=*/Standard_True);
        if (inner > KERNEL_LINEAR_RESOLUTION) {
            TopoDS_Wire hole = BRepBuilderAPI_MakeWire(
                BRepBuilderAPI_MakeEdge(gp_Circ(across, inner)).Edge()).Wire();
            hole.Reverse();
            ring.Add(hole);
        }
        if (!ring.IsDone()) return KERNEL_BAD_ARGUMENT;
        BRepOffsetAPI_MakePipe pipe(spine, ring.Face());
        pipe.Build();
        if (!pipe.IsDone()) return KERNEL_BAD_ARGUMENT;
        const kernel_tag made = body_register(pipe.Shape());
        Body* tube = body_of(made, &code);
        change_note_body_made(*tube);
        std::vector<kernel_tag> tags;
        for (const TopoItem& face : tube->items[topo_index(kobj::face)]) tags.push_back(face.tag);
        *body = made;
        *faces = list_of_words(KERNEL_LIST_TAGS, tags);
        return KERNEL_OK;
    });
}

void kernel_body_volume(const std::int32_t* body_tag, double* volume, std::int32_t* error) {
    *error = kernel_call("kernel_body_volume", [&] {
        std::int32_t code = KERNEL_OK;
        const Body* body = body_of(*body_tag, &code);
        if (body == nullptr) return code;
        GProp_GProps properties;
        BRepGProp::VolumeProperties(body->shape, properties);
        *volume = std::fabs(properties.Mass());
        return KERNEL_OK;
    });
}
