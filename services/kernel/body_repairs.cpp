// Work on a body as a whole: its sense turned (entry 156), faces that lie on one surface merged
// (entry 202), its curves and tolerances made again from its geometry (entry 91), its tolerances
// reset to what its geometry needs (entry 87), its check with the entities at fault (entry 17),
// and the one surface its faces lie on (entry 53). Every entity that lives on keeps its tag.
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepLib.hxx>
#include <BRepTools_History.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Pln.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <utility>
#include <vector>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// How far apart the normals of two planes may turn and still count as one plane.
constexpr double KERNEL_PLANES_ANGLE = 1e-9;

// A deep copy of a body's shape, so that work on it never reaches shapes that a checkpoint or
// another body still holds.
TopoDS_Shape shape_copy(const Body& body) {
    return BRepBuilderAPI_Copy(body.shape, /*copyGeom=*/true, /*copyMesh=*/false).Shape();
}

// A copy of a body's containers (solids, shells, compounds) holding the same faces, the one
// given turned the other way.
TopoDS_Shape with_face_turned(const TopoDS_Shape& shape, const TopoDS_Shape& face) {
    if (shape.IsSame(face)) return shape.Reversed();
    if (shape.ShapeType() > TopAbs_SHELL) return shape;
    BRep_Builder builder;
    TopoDS_Shape copy = shape.EmptyCopied();
    for (TopoDS_Iterator child(shape, /*cumOri=*/Standard_False); child.More(); child.Next())
        builder.Add(copy, with_face_turned(child.Value(), face));
    copy.Orientation(shape.Orientation());
    copy.Closed(shape.Closed());
    return copy;
}

std::int32_t sense_reverse(kernel_tag tag) {
    std::int32_t code = KERNEL_OK;
    TopoRef ref{};
    if (!topo_of(tag, &ref, &code)) return code;
    if (ref.kind == kobj::body) {
        change_report_begin();
        body_restructure(*ref.body, ref.body->shape.Reversed());
        return KERNEL_OK;
    }
    if (ref.kind != kobj::face) return KERNEL_WRONG_KIND;
    change_report_begin();
    body_restructure(*ref.body, with_face_turned(ref.body->shape, ref.item().shape));
    return KERNEL_OK;
}

// Whether two faces lie on one surface: one surface object in one place, or two planes that
// coincide.
bool same_surface(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    TopLoc_Location where_a, where_b;
    const Handle(Geom_Surface) surface_a = BRep_Tool::Surface(TopoDS::Face(a), where_a);
    const Handle(Geom_Surface) surface_b = BRep_Tool::Surface(TopoDS::Face(b), where_b);
    if (surface_a == surface_b && where_a.IsEqual(where_b)) return true;
    const Handle(Geom_Plane) plane_a = Handle(Geom_Plane)::DownCast(surface_a);
    const Handle(Geom_Plane) plane_b = Handle(Geom_Plane)::DownCast(surface_b);
    if (plane_a.IsNull() || plane_b.IsNull()) return false;
    const gp_Pln pa = plane_a->Pln().Transformed(where_a.Transformation());
    const gp_Pln pb = plane_b->Pln().Transformed(where_b.Transformation());
    return pa.Axis().IsParallel(pb.Axis(), KERNEL_PLANES_ANGLE) &&
           pa.Distance(pb.Location()) <= KERNEL_LINEAR_RESOLUTION;
}

// Faces merged where they lie on one surface: a face with its neighbours (the face keeps its
// tag), a body everywhere. Edges between merged faces go, and edges of the merged face that then
// run on along one curve join; nothing else changes.
std::int32_t faces_merge(kernel_tag tag) {
    std::int32_t code = KERNEL_OK;
    TopoRef ref{};
    if (!topo_of(tag, &ref, &code)) return code;
    if (ref.kind != kobj::body && ref.kind != kobj::face) return KERNEL_WRONG_KIND;
    Body& body = *ref.body;
    if (body.items[topo_index(kobj::face)].empty()) return KERNEL_WRONG_KIND;
    ShapeUpgrade_UnifySameDomain unify(body.shape, /*UnifyEdges=*/Standard_True,
                                       /*UnifyFaces=*/Standard_True,
                                       /*ConcatBSplines=*/Standard_False);
    TopoDS_Shape face;
    if (ref.kind == kobj::face) {
        // Only the edges of the face and of its neighbours on its surface may go, or join one
        // another along the merged face's boundary: every other edge is kept.
        face = ref.item().shape;
        TopTools_IndexedMapOfShape own;
        TopExp::MapShapes(face, TopAbs_EDGE, own);
        TopTools_IndexedMapOfShape merging;
        TopExp::MapShapes(face, TopAbs_EDGE, merging);
        for (const TopoItem& other : body.items[topo_index(kobj::face)]) {
            if (other.shape.IsSame(face) || !same_surface(face, other.shape)) continue;
            bool next_to = false;
            for (TopExp_Explorer edge(other.shape, TopAbs_EDGE); edge.More() && !next_to;
                 edge.Next())
                next_to = own.Contains(edge.Current());
            if (next_to) TopExp::MapShapes(other.shape, TopAbs_EDGE, merging);
        }
        TopTools_MapOfShape keep;
        for (const TopoItem& edge : body.items[topo_index(kobj::edge)])
            if (!merging.Contains(edge.shape)) keep.Add(edge.shape);
        unify.KeepShapes(keep);
    }
    unify.Build();
    const Handle(BRepTools_History) history = unify.History();
    // The face asked for first, so that the merged face continues it.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    if (!face.IsNull())
        for (const TopoDS_Shape& made : history->Modified(face)) carried.emplace_back(face, made);
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body.items[topo_index(kind)])
            for (const TopoDS_Shape& made : history->Modified(item.shape))
                carried.emplace_back(item.shape, made);
    change_report_begin();
    body_restructure(body, unify.Shape(), carried);
    return KERNEL_OK;
}

// The body's curves made again from its geometry: the 3D curves missing, the parameter-space
// curves agreeing with them, the tolerances as small as they allow.
std::int32_t body_recompute(kernel_tag tag) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(tag, &code);
    if (body == nullptr) return code;
    const TopoDS_Shape shape = shape_copy(*body);
    BRepLib::BuildCurves3d(shape);
    BRepLib::SameParameter(shape, KERNEL_LINEAR_RESOLUTION, /*forced=*/Standard_True);
    BRepLib::UpdateTolerances(shape, /*verifyFaceTolerance=*/Standard_False);
    change_report_begin();
    return body_reshape(*body, shape) ? KERNEL_OK : KERNEL_LIBRARY_FAILURE;
}

// The tolerance of a face, edge or vertex.
double tolerance_of(const TopoDS_Shape& shape) {
    switch (shape.ShapeType()) {
        case TopAbs_FACE: return BRep_Tool::Tolerance(TopoDS::Face(shape));
        case TopAbs_EDGE: return BRep_Tool::Tolerance(TopoDS::Edge(shape));
        default: return BRep_Tool::Tolerance(TopoDS::Vertex(shape));
    }
}

struct ResetResult {
    std::vector<kernel_tag> above;  // entities whose tolerance stays above the reset level
    double largest = 0.0;
};

// Every edge and vertex tolerance above the limit (all of them for limit 0) brought down to the
// linear resolution and grown again as far as the geometry needs.
std::int32_t tolerances_reset(kernel_tag tag, std::int32_t limit, ResetResult* result) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(tag, &code);
    if (body == nullptr) return code;
    if (limit < 0) return KERNEL_BAD_ARGUMENT;
    const TopoDS_Shape shape = shape_copy(*body);
    change_report_begin();
    if (!body_reshape(*body, shape)) return KERNEL_LIBRARY_FAILURE;
    const double above = limit * KERNEL_LINEAR_RESOLUTION;
    // A face's tolerance bounds its edges' from below, so faces come down with them.
    ShapeFix_ShapeTolerance fix;
    for (const kobj kind : {kobj::face, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body->items[topo_index(kind)])
            if (limit == 0 || tolerance_of(item.shape) > above)
                fix.SetTolerance(item.shape, KERNEL_LINEAR_RESOLUTION);
    BRepLib::UpdateTolerances(body->shape, /*verifyFaceTolerance=*/Standard_False);
    const double level = KERNEL_TOLERANCE_RESET_LEVEL * KERNEL_LINEAR_RESOLUTION;
    for (const kobj kind : {kobj::edge, kobj::vertex})
        for (const TopoItem& item : body->items[topo_index(kind)]) {
            const double tolerance = tolerance_of(item.shape);
            if (tolerance <= level) continue;
            result->above.push_back(item.tag);
            result->largest = std::max(result->largest, tolerance);
        }
    return KERNEL_OK;
}

// The fault code of a check status.
std::int32_t fault_code(BRepCheck_Status status) {
    switch (status) {
        case BRepCheck_SelfIntersectingWire:
        case BRepCheck_IntersectingWires:
            return KERNEL_FAULT_CROSSING;
        case BRepCheck_NotClosed:
        case BRepCheck_FreeEdge:
        case BRepCheck_InvalidMultiConnexity:
            return KERNEL_FAULT_OPEN;
        default:
            return KERNEL_FAULT_OTHER;
    }
}

struct Fault {
    std::int32_t code;
    kernel_tag entity;
    gp_Pnt where;
};

// The faults of a body: every entity whose check fails, with the code of its first failure and
// the middle of its box.
std::int32_t body_faults(kernel_tag tag, std::vector<Fault>* faults) {
    std::int32_t code = KERNEL_OK;
    Body* body = body_of(tag, &code);
    if (body == nullptr) return code;
    const BRepCheck_Analyzer analyzer(body->shape);
    if (analyzer.IsValid()) return KERNEL_OK;
    // Each entity's own faults and those found on it in the context of the entity holding it;
    // a loop's are its face's.
    auto note = [&](kernel_tag entity, const TopoDS_Shape& shape) {
        // The analyzer holds results only for what it reached; a lookup of anything else fails.
        Handle(BRepCheck_Result) checked;
        try {
            checked = analyzer.Result(shape);
        } catch (const Standard_Failure&) {
            return;
        }
        if (!checked.IsNull()) {
            std::vector<BRepCheck_Status> found;
            for (const BRepCheck_Status status : checked->Status()) found.push_back(status);
            for (checked->InitContextIterator(); checked->MoreShapeInContext();
                 checked->NextShapeInContext())
                for (const BRepCheck_Status status : checked->StatusOnShape())
                    found.push_back(status);
            for (const BRepCheck_Status status : found) {
                if (status == BRepCheck_NoError) continue;
                Bnd_Box box;
                BRepBndLib::Add(shape, box);
                gp_Pnt middle;
                if (!box.IsVoid())
                    middle = gp_Pnt((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2);
                faults->push_back({fault_code(status), entity, middle});
                return;
            }
        }
    };
    note(body->tag, body->shape);
    for (const kobj kind : {kobj::shell, kobj::face, kobj::loop, kobj::edge, kobj::vertex})
        for (const TopoItem& item : body->items[topo_index(kind)]) {
            const kernel_tag at_fault =
                kind == kobj::loop ? body->items[topo_index(kobj::face)][item.parent].tag
                                   : item.tag;
            note(at_fault, item.shape);
        }
    // A body the check refuses although no entity of it says why: the body is at fault.
    if (faults->empty()) faults->push_back({KERNEL_FAULT_OTHER, body->tag, gp_Pnt()});
    return KERNEL_OK;
}

struct SurfaceAnswer {
    kernel_tag surface = 0;
    std::int32_t kind = 0;
    std::int32_t status = KERNEL_ANSWER_OK;
};

// The one surface a body's faces (or a face) lie on: 13403 with no surface when they lie on more
// than one.
std::int32_t surface_common(kernel_tag tag, SurfaceAnswer* answer) {
    std::int32_t code = KERNEL_OK;
    TopoRef ref{};
    if (!topo_of(tag, &ref, &code)) return code;
    if (ref.kind != kobj::face && ref.kind != kobj::body) return KERNEL_WRONG_KIND;
    const auto& faces = ref.body->items[topo_index(kobj::face)];
    if (faces.empty()) return KERNEL_NO_FACE;
    const TopoRef first{ref.body, kobj::face, ref.kind == kobj::face ? ref.index : 0};
    TopLoc_Location first_where;
    const Handle(Geom_Surface) shared =
        BRep_Tool::Surface(TopoDS::Face(first.item().shape), first_where);
    if (ref.kind == kobj::body)
        for (const TopoItem& face : faces) {
            TopLoc_Location where;
            if (BRep_Tool::Surface(TopoDS::Face(face.shape), where) != shared ||
                !where.IsEqual(first_where)) {
                answer->status = KERNEL_ANSWER_FAILED;
                return KERNEL_OK;
            }
        }
    const kernel_tag surface = geometry_of(first, &code);
    if (surface == 0) return code;
    answer->surface = surface;
    answer->kind = surface_of(surface, &code)->kind;
    return KERNEL_OK;
}

}  // namespace

void kernel_entry_156(const std::int32_t* tag, std::int32_t* error) {
    *error = kernel_call("kernel_entry_156", [&] { return sense_reverse(*tag); });
}

void kernel_entry_202(const std::int32_t* tag, std::int32_t* error) {
    *error = kernel_call("kernel_entry_202", [&] { return faces_merge(*tag); });
}

void kernel_entry_091(const std::int32_t* body, std::int32_t* error) {
    *error = kernel_call("kernel_entry_091", [&] { return body_recompute(*body); });
}

void kernel_entry_087(const std::int32_t* body, const std::int32_t* limit, std::int32_t* kind,
                      std::int32_t* count, double* largest, std::int32_t* list,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_087", [&] {
        if (*kind != KERNEL_RESET_TOLERANCES) return KERNEL_BAD_ARGUMENT;
        ResetResult result;
        const std::int32_t code = tolerances_reset(*body, *limit, &result);
        if (code != KERNEL_OK) return code;
        *count = static_cast<std::int32_t>(result.above.size());
        *largest = result.largest;
        *list = result.above.empty() ? 0 : list_of_words(KERNEL_LIST_TAGS, result.above);
        return KERNEL_OK;
    });
}

void kernel_entry_017(const std::int32_t* body, const std::int32_t*, const std::int32_t*,
                      const std::int32_t*, std::int32_t* codes, std::int32_t* entities,
                      std::int32_t* places, std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_017", [&] {
        std::vector<Fault> faults;
        const std::int32_t code = body_faults(*body, &faults);
        if (code != KERNEL_OK) return code;
        *count = static_cast<std::int32_t>(faults.size());
        if (faults.empty()) {
            *codes = *entities = *places = 0;
            return KERNEL_OK;
        }
        std::vector<std::int32_t> fault_codes, tags;
        std::vector<double> points;
        for (const Fault& fault : faults) {
            fault_codes.push_back(fault.code);
            tags.push_back(fault.entity);
            points.insert(points.end(), {fault.where.X(), fault.where.Y(), fault.where.Z()});
        }
        *codes = list_of_words(KERNEL_LIST_INTS, fault_codes);
        *entities = list_of_words(KERNEL_LIST_TAGS, tags);
        *places = list_of_reals(points);
        return KERNEL_OK;
    });
}

void kernel_entry_053(const std::int32_t* body, std::int32_t* surface, std::int32_t* kind,
                      std::int32_t* status, std::int32_t* error) {
    *error = kernel_call("kernel_entry_053", [&] {
        SurfaceAnswer answer;
        const std::int32_t code = surface_common(*body, &answer);
        if (code != KERNEL_OK) return code;
        *surface = answer.surface;
        *kind = answer.kind;
        *status = answer.status;
        return KERNEL_OK;
    });
}
