// Topology of bodies: body types, the related entities of an entity, edge classes and loop
// kinds, the geometry that faces, edges, coedges and vertices carry, the classification of any
// object, copies and new bodies, and the refresh of a body whose shape was moved.
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/plane_inner.h"
#include "services/kernel/sound_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// Kind keys and the table's kinds, both ways.
struct KindCode {
    std::int32_t code;
    kobj kind;
};
// Searched from both sides by kind_of_code and code_of_kind, so a code or a kind may stand here
// just once. Kinds without a row, such as lists and transforms, come out as 0 from code_of_kind.
constexpr KindCode KIND_CODES[] = {
    {KERNEL_VERTEX, kobj::vertex}, {KERNEL_EDGE, kobj::edge},   {KERNEL_LOOP, kobj::loop},
    {KERNEL_FACE, kobj::face},     {KERNEL_SHELL, kobj::shell}, {KERNEL_BODY, kobj::body},
    {KERNEL_COEDGE, kobj::coedge},
};

// Stepping by one relies on kobj numbering the kinds without gaps from the top down: shell, face,
// loop, coedge, edge, vertex. Reordering that enum would break descend, ascend and the comparison
// in related_entities.
constexpr kobj kind_below(kobj kind) {
    return static_cast<kobj>(static_cast<int>(kind) + 1);
}
constexpr kobj kind_above(kobj kind) {
    return static_cast<kobj>(static_cast<int>(kind) - 1);
}

// The entities one step up from entity i of a kind (none above a shell: the body is reached
// directly).
std::vector<std::int32_t> parents(const Body& body, kobj kind, std::int32_t i) {
    // A vertex can have several edges and an edge several coedges, so those links are kept as
    // lists. A coedge, loop or face has at most one parent, kept in its item as an index into the
    // kind above.
    switch (kind) {
        case kobj::vertex:
            return body.vertex_edges[i];
        case kobj::edge:
            return body.edge_coedges[i];
        case kobj::coedge:
        case kobj::loop:
        case kobj::face: {
            const std::int32_t parent = body.items[topo_index(kind)][i].parent;
            // A negative index marks an entity with nothing above it; the climb ends there without
            // a result.
            if (parent < 0) return {};
            return {parent};
        }
        default:
            return {};
    }
}

// Walks the children depth first and appends each target entity once, in the order first met.
// Entry 139 answers with the first of them, so this order shows outside. From a face of a box to
// its vertices: 1 loop, 4 coedges, 4 edges and 8 visits to vertices, of which seen lets 4 through.
void descend(const Body& body, kobj kind, std::int32_t i, kobj target, std::vector<bool>& seen,
             std::vector<std::int32_t>& out) {
    if (kind == target) {
        // The flags are indexed by the target kind alone, so seen must be sized to the number of
        // target items; the levels in between are not marked.
        if (!seen[i]) {
            seen[i] = true;
            out.push_back(i);
        }
        return;
    }
    if (kind == kobj::vertex) return;
    for (const std::int32_t child : body.children[topo_index(kind)][i])
        descend(body, kind_below(kind), child, target, seen, out);
}

// Only marks what it reaches and leaves the collecting to the caller, who reads the flags in index
// order. Paths may meet again: a vertex of a box has 3 edges and 6 coedges, so each of its 3 faces
// is reached twice and still counted once.
void ascend(const Body& body, kobj kind, std::int32_t i, kobj target, std::vector<bool>& seen) {
    if (kind == target) {
        seen[i] = true;
        return;
    }
    for (const std::int32_t parent : parents(body, kind, i))
        ascend(body, kind_above(kind), parent, target, seen);
}

const TopoItem& item_at(const Body& body, kobj kind, std::int32_t i) {
    return body.items[topo_index(kind)][i];
}

// The face that holds a loop or coedge.
const TopoDS_Face& face_of_loop(const Body& body, std::int32_t loop) {
    // Goes from the loop to its face through the parent index, which is used unchecked, so the
    // loop must have a face above it. The reference points into the body's own items and lasts no
    // longer than they do.
    return TopoDS::Face(item_at(body, kobj::face, item_at(body, kobj::loop, loop).parent).shape);
}
const TopoDS_Face& face_of_coedge(const Body& body, std::int32_t coedge) {
    return face_of_loop(body, item_at(body, kobj::coedge, coedge).parent);
}

// Unwraps a trimmed surface of a face to the surface it trims; the face bounds it anyway.
Handle(Geom_Surface) face_surface(const TopoDS_Face& face) {
    // A face may carry no surface; the null handle then passes through, and the callers test for
    // it.
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    while (!surface.IsNull() && surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
        surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
    return surface;
}

// The curve of an edge in a face's parameter space over the edge's range, and the face's
// surface; a null curve when the edge has none there.
Handle(Geom2d_Curve) bounded_on_face(const TopoDS_Edge& edge, const TopoDS_Face& face,
                                     Handle(Geom_Surface) * surface) {
    double first = 0, last = 0;
    // For a seam, an edge with two curves on the same face, the orientation of the edge passed in
    // picks the curve. That is why the coedge's own shape, not the shared edge's, matters to the
    // answer.
    const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    *surface = face_surface(face);
    // Tested before trimming, since a trimmed curve cannot be built on a null one. The surface has
    // been written by then even though the curve is missing.
    if (curve.IsNull()) return curve;
    // The stored curve may run on past the edge, for instance as an endless line, so the range is
    // built into the result; otherwise the caller would lose it.
    return new Geom2d_TrimmedCurve(curve, first, last);
}

// What an entity of a body carries, found afresh from its shape.
struct Carried {
    // The fields that are set tell what was found: curve for a curve in space, curve2d together
    // with the surface it lies on, or surface alone.
    Handle(Geom_Curve) curve;
    Handle(Geom2d_Curve) curve2d;
    Handle(Geom_Surface) surface;
    gp_Pnt point;
    // Needed because gp_Pnt has no null state: without the flag, a vertex at the origin would look
    // like no point at all.
    bool is_point = false;
};

// The geometry of an entity: false when it has none (code 96) or when its kind carries none
// (code 22). An edge without a curve in space gives its curve on the first face that uses it.
bool carried_of(const TopoRef& ref, Carried* carried, std::int32_t* code) {
    // A break in the switch means that the kind can carry geometry but this entity has none, and
    // leads to KERNEL_NO_GEOMETRY at the end. Kinds that carry none return from the default case
    // with their own code.
    const Body& body = *ref.body;
    const TopoDS_Shape& shape = ref.item().shape;
    double first = 0, last = 0;
    switch (ref.kind) {
        case kobj::face:
            carried->surface = face_surface(TopoDS::Face(shape));
            if (carried->surface.IsNull()) break;
            return true;
        case kobj::edge: {
            const TopoDS_Edge& edge = TopoDS::Edge(shape);
            // A degenerated edge, such as the one at the pole of a sphere, has no curve in space
            // and counts as having no geometry. Its coedge is not tested for this and can still
            // give the curve in parameter space.
            if (BRep_Tool::Degenerated(edge)) break;
            carried->curve = BRep_Tool::Curve(edge, first, last);
            // The curve handed out is the one beneath any trimming, without the edge's range:
            // first and last are filled because the call asks for them and are not used
            // afterwards.
            while (!carried->curve.IsNull() &&
                   carried->curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
                carried->curve = Handle(Geom_TrimmedCurve)::DownCast(carried->curve)->BasisCurve();
            if (!carried->curve.IsNull()) return true;
            const std::vector<std::int32_t>& uses = body.edge_coedges[ref.index];
            // An edge that no coedge uses has no face in whose parameter space a curve could be
            // looked up.
            if (uses.empty()) break;
            const TopoDS_Face& face = face_of_coedge(body, uses.front());
            carried->curve2d = bounded_on_face(edge, face, &carried->surface);
            if (carried->curve2d.IsNull()) break;
            return true;
        }
        case kobj::coedge:
            carried->curve2d = bounded_on_face(TopoDS::Edge(shape), face_of_coedge(body, ref.index),
                                               &carried->surface);
            if (carried->curve2d.IsNull()) break;
            return true;
        case kobj::vertex:
            carried->point = BRep_Tool::Pnt(TopoDS::Vertex(shape));
            carried->is_point = true;
            return true;
        // Loops, shells and bodies end here.
        default:
            *code = KERNEL_NOT_APPLICABLE;
            return false;
    }
    *code = KERNEL_NO_GEOMETRY;
    return false;
}

// Puts freshly found geometry into the object already handed out for it.
void geometry_replace(kernel_tag tag, const Carried& carried) {
    // Changes the object behind the tag instead of registering a new one, so tags that callers
    // already hold show the new geometry. Each lookup that gives null passes on to the next kind,
    // and its code is dropped.
    std::int32_t code = KERNEL_OK;
    if (Point* point = point_of(tag, &code)) {
        point->position = carried.point;
    } else if (Surface* surface = surface_of(tag, &code)) {
        surface->surface = carried.surface;
    } else if (Curve* curve = curve_of(tag, &code)) {
        std::int32_t kind = 0;
        // The normalised curve is taken, but the kind found with it is not written back: the
        // object keeps the kind it was registered with.
        curve->curve = curve_normalise(carried.curve, &kind);
        curve->curve2d = carried.curve2d;
        curve->surface = carried.surface;
        // A curve in parameter space names its surface by a tag as well. That object has to
        // follow, or the surface read through its tag would differ from the one the curve lies on.
        if (Surface* on = surface_of(curve->surface_tag, &code)) on->surface = carried.surface;
    }
}

// Writes a new tag list of the given tags and their number.
std::int32_t tags_answer(const std::vector<kernel_tag>& tags, std::int32_t* list,
                         std::int32_t* count) {
    *list = list_of_words(KERNEL_LIST_TAGS, tags);
    *count = static_cast<std::int32_t>(tags.size());
    return KERNEL_OK;
}

// The entities of a kind key related to a tag, with the checks of entries 131, 137 and 139.
std::int32_t related_by_code(kernel_tag tag, std::int32_t key, std::vector<kernel_tag>* out) {
    TopoRef ref{};
    std::int32_t code = KERNEL_OK;
    // The tag is resolved before the key is looked at, so a bad tag together with a bad key
    // reports the tag's error.
    if (!topo_of(tag, &ref, &code)) return code;
    if (key == KERNEL_ALL_BELOW) {
        // Gathers the kinds below the entity one after another, without the entity itself. A face
        // of a box gives 1 loop, 4 coedges, 4 edges and 4 vertices, 13 tags in that order; a
        // vertex gives an empty list and still KERNEL_OK.
        for (int k = static_cast<int>(ref.kind) + 1; k <= static_cast<int>(kobj::vertex); ++k) {
            const std::vector<kernel_tag> some = related_entities(ref, static_cast<kobj>(k));
            out->insert(out->end(), some.begin(), some.end());
        }
        return KERNEL_OK;
    }
    const kobj target = kind_of_code(key);
    if (target == kobj::none) return KERNEL_BAD_ARGUMENT;
    *out = related_entities(ref, target);
    return KERNEL_OK;
}

// The topology entity a tag stands for: itself for topology (and for anything that is not
// geometry, which the callers then refuse), the entity that holds a curve, surface or point
// (through the curve or surface that holds it), 0 for geometry that stands free.
kernel_tag topology_holding(kernel_tag tag) {
    // Each round moves one owner up, so geometry held by other geometry takes more than one: a
    // surface held by a curve that a coedge holds reaches the coedge in two.
    for (;;) {
        const Slot* slot = slot_of(tag);
        // An unknown tag goes back unchanged rather than as 0, so that the lookup that follows
        // reports it as an error. A 0 would be taken for free geometry, which is a valid answer.
        if (slot == nullptr) return tag;
        kernel_tag owner = 0;
        switch (slot->kind) {
            case kobj::curve:
                owner = kernel_table.curves.items[slot->place].owner;
                break;
            case kobj::surface:
                owner = kernel_table.surfaces.items[slot->place].owner;
                break;
            case kobj::point:
                owner = kernel_table.points.items[slot->place].owner;
                break;
            default:
                return tag;
        }
        if (owner == 0) return 0;
        tag = owner;
    }
}

// The classification record of entry 102 for keys 3 and 5.
std::int32_t classification(kernel_tag tag, std::int32_t record[3]) {
    // The three words are the class (geometry or topology), the kind within it, and a finer type,
    // which is 0 where there is none. Entities of topology fall out of the switch and are resolved
    // below it.
    std::int32_t code = KERNEL_OK;
    switch (tag_kind(tag)) {
        case kobj::none:
            return KERNEL_BAD_TAG;
        case kobj::curve:
            record[0] = KERNEL_GEOMETRY;
            record[1] = KERNEL_CURVE;
            // The pointer is used without a test because tag_kind has just said that the tag is a
            // curve; the surface case below relies on the same.
            record[2] = curve_of(tag, &code)->kind;
            return KERNEL_OK;
        case kobj::surface:
            record[0] = KERNEL_GEOMETRY;
            record[1] = KERNEL_SURFACE;
            record[2] = surface_of(tag, &code)->kind;
            return KERNEL_OK;
        case kobj::point:
            record[0] = KERNEL_GEOMETRY;
            record[1] = KERNEL_POINT;
            record[2] = 0;
            return KERNEL_OK;
        // Lists and transforms are known tags but neither geometry nor topology, so the answer
        // differs from that for a bad tag.
        case kobj::list:
        case kobj::transform:
            return KERNEL_NOT_APPLICABLE;
        default:
            break;
    }
    TopoRef ref{};
    if (!topo_of(tag, &ref, &code)) return code;
    record[0] = KERNEL_TOPOLOGY;
    record[1] = code_of_kind(ref.kind);
    // Bodies, edges and loops have a finer type, worked out from the shape in the case of edges
    // and loops. Coedges, faces, shells and vertices get 0.
    record[2] = ref.kind == kobj::body   ? ref.body->type
                : ref.kind == kobj::edge ? edge_class(ref)
                : ref.kind == kobj::loop ? loop_kind(ref)
                                         : 0;
    return KERNEL_OK;
}

}  // namespace

// A key without a row gives kobj::none, which related_by_code turns into KERNEL_BAD_ARGUMENT.
kobj kind_of_code(std::int32_t code) {
    for (const KindCode& entry : KIND_CODES)
        if (entry.code == code) return entry.kind;
    return kobj::none;
}

std::int32_t code_of_kind(kobj kind) {
    for (const KindCode& entry : KIND_CODES)
        if (entry.kind == kind) return entry.code;
    return 0;
}

// Picks one of three routes: the whole list when starting from a body, descend when the target
// lies below the entity, ascend when it lies above. No tag comes twice. Results of descend stand
// in the order of the walk, the others in the order of the body's lists.
std::vector<kernel_tag> related_entities(const TopoRef& ref, kobj target) {
    const Body& body = *ref.body;
    // Answered directly because parents gives nothing above a shell, so ascend could not arrive at
    // the body.
    if (target == kobj::body) return {body.tag};
    if (target == ref.kind) return {ref.tag()};
    const auto& target_items = body.items[topo_index(target)];
    std::vector<std::int32_t> indices;
    if (ref.kind == kobj::body) {
        // Takes the list as it stands, without a walk, so that entities with no parent are part of
        // the answer too.
        for (std::size_t i = 0; i < target_items.size(); ++i)
            indices.push_back(static_cast<std::int32_t>(i));
    } else if (target > ref.kind) {
        std::vector<bool> seen(target_items.size());
        descend(body, ref.kind, ref.index, target, seen, indices);
    } else {
        std::vector<bool> seen(target_items.size());
        ascend(body, ref.kind, ref.index, target, seen);
        // The flags are read by index, so the order does not depend on the path by which ascend
        // came to an entity.
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i]) indices.push_back(static_cast<std::int32_t>(i));
    }
    std::vector<kernel_tag> tags;
    tags.reserve(indices.size());
    for (const std::int32_t i : indices) tags.push_back(target_items[i].tag);
    return tags;
}

std::int32_t edge_class(const TopoRef& ref) {
    const Body& body = *ref.body;
    const TopoDS_Edge& edge = TopoDS::Edge(ref.item().shape);
    // Has to come first: a degenerated edge begins and ends at one vertex and would otherwise be
    // taken for a closed one.
    if (BRep_Tool::Degenerated(edge)) return KERNEL_EDGE_DEGENERATE;
    // An edge is a seam when one of its faces has it on both sides. This comes before the test for
    // closed edges, so the circles along which a torus is joined to itself are seams although each
    // has one vertex. On a cylinder the straight line is the seam and the two end circles are
    // closed.
    for (const std::int32_t coedge : body.edge_coedges[ref.index])
        if (BRep_Tool::IsClosed(edge, face_of_coedge(body, coedge))) return KERNEL_EDGE_SEAM;
    if (body.children[topo_index(kobj::edge)][ref.index].size() == 1) return KERNEL_EDGE_CLOSED;
    return KERNEL_EDGE_OPEN;
}

std::int32_t loop_kind(const TopoRef& ref) {
    const TopoDS_Wire outer = BRepTools::OuterWire(face_of_loop(*ref.body, ref.index));
    // IsSame leaves orientation out of the comparison, so the outer wire is recognised even if the
    // loop's item holds it reversed.
    return outer.IsSame(ref.item().shape) ? KERNEL_LOOP_OUTER : KERNEL_LOOP_INNER;
}

// Answers 0 for a reversed face or coedge and 1 for everything else. An edge gives 1 even when its
// shape is reversed, as its direction of use is told by its coedges.
std::int32_t topology_sense(const TopoRef& ref) {
    if (ref.kind != kobj::face && ref.kind != kobj::coedge) return 1;
    return ref.item().shape.Orientation() == TopAbs_REVERSED ? 0 : 1;
}

// Registers the geometry of an entity when first asked and remembers the tag in the item, so that
// later calls give the same tag. A result of 0 means failure, with the reason in code. On success
// code may be left as it was, so callers must test the tag.
kernel_tag geometry_of(const TopoRef& ref, std::int32_t* code) {
    if (ref.kind == kobj::body) {
        *code = KERNEL_NOT_APPLICABLE;
        return 0;
    }
    TopoItem& item = ref.item();
    if (item.geometry != 0) return item.geometry;
    Carried carried;
    if (!carried_of(ref, &carried, code)) return 0;
    // The entity's tag goes in as owner, which is what topology_holding follows back later. The
    // order of the tests matters: a curve in parameter space comes with its surface, so curve2d
    // must be tried before the surface is taken as the answer.
    if (carried.is_point)
        item.geometry = point_register(carried.point, item.tag);
    else if (!carried.curve.IsNull())
        item.geometry = curve_register(carried.curve, item.tag, code);
    else if (!carried.curve2d.IsNull())
        item.geometry = curve2d_register(carried.curve2d, carried.surface, item.tag);
    else
        item.geometry = surface_register(carried.surface, item.tag);
    return item.geometry;
}

// Gives a body a new shape of the same structure while its tags stay. The new shape is first
// listed in a scratch body, and if any kind differs in number the function returns false with the
// old body unchanged. Items are then matched by index, so the shape must list its entities in the
// same order; equal counts are the one thing checked.
bool body_reshape(Body& body, const TopoDS_Shape& shape) {
    Body fresh;
    fresh.shape = shape;
    topology_list(fresh);
    for (int k = 0; k < TOPO_KINDS; ++k)
        if (fresh.items[k].size() != body.items[k].size()) return false;
    // The mark was earned by the old shape and says nothing of the new one, so the next check has
    // to look again.
    body.sound.Nullify();
    body.shape = shape;
    for (int k = 0; k < TOPO_KINDS; ++k)
        for (std::size_t i = 0; i < fresh.items[k].size(); ++i) {
            TopoItem& item = body.items[k][i];
            // Faces have to get their new shapes in an earlier round than coedges and edges,
            // because carried_of looks up the face of those in these same items. A stale face
            // would give a curve on the old surface.
            item.shape = fresh.items[k][i].shape;
            // Geometry that was not asked for yet needs no work: geometry_of will find it from the
            // new shape.
            if (item.geometry == 0) continue;
            Carried carried;
            std::int32_t code = KERNEL_OK;
            // If the new shape carries nothing here, the object that was handed out stays as it is
            // and the reshape goes on.
            if (carried_of({&body, topo_kind(k), static_cast<std::int32_t>(i)}, &carried, &code))
                geometry_replace(item.geometry, carried);
        }
    return true;
}

TopoDS_Shape entity_shape(const TopoRef& ref) {
    if (ref.kind == kobj::body) return ref.body->shape;
    // A coedge answers with the shape from the edge list, not with its own item, so its direction
    // of use is not part of the result.
    if (ref.kind == kobj::coedge)
        return item_at(*ref.body, kobj::edge, ref.body->coedge_edge[ref.index]).shape;
    return ref.item().shape;
}

namespace {

// Pairs the coedges of a loop with those of its copy, place by place.
void coedges_pair(const Body& from, std::size_t loop, const Body& to, std::size_t copied,
                  std::vector<std::pair<kernel_tag, kernel_tag>>* map) {
    // Place is used because shape cannot tell coedges apart: the two coedges of an edge shared by
    // two faces hold the same edge, and IsSame ignores their differing orientation. If the lists
    // differ in length, the surplus stays unpaired.
    const auto& olds = from.children[topo_index(kobj::loop)][loop];
    const auto& news = to.children[topo_index(kobj::loop)][copied];
    for (std::size_t j = 0; j < olds.size() && j < news.size(); ++j)
        map->push_back(
            {item_at(from, kobj::coedge, olds[j]).tag, item_at(to, kobj::coedge, news[j]).tag});
}

}  // namespace

// Copies the shape of an entity into a body of its own and returns that body's tag, even when the
// source is a single face or edge. It then pairs source entities with their copies, so that
// attachments can follow and partners be recorded.
kernel_tag body_copy_of(const TopoRef& source) {
    // The source's body may move when the copy is registered: keep where it is by tags.
    const kernel_tag source_body = source.body->tag;
    const kobj source_kind = source.kind;
    const TopoDS_Shape shape = entity_shape(source);
    // The geometry is copied too, so the new body shares no curves or surfaces with the source; a
    // mesh is left behind.
    BRepBuilderAPI_Copy copy(shape, /*copyGeom=*/true, /*copyMesh=*/false);
    const kernel_tag made = body_register(copy.Shape());

    std::int32_t code = KERNEL_OK;
    TopoRef from{}, to{};
    (void)topo_of(source_body, &from, &code);
    (void)topo_of(made, &to, &code);
    std::vector<std::pair<kernel_tag, kernel_tag>> map;
    // The bodies are paired only when a whole body was copied. For a part, the new body stands for
    // that part and not for the source body.
    if (source_kind == kobj::body) map.push_back({source_body, made});
    // Shells, faces, loops, edges and vertices by their copied shapes; coedges by their place in
    // loops that were matched.
    TopTools_IndexedMapOfShape inside;
    // The source body may hold far more than was copied, so this map limits the search: the copy
    // is asked for the counterpart of a shape only if that shape was in what it copied.
    TopExp::MapShapes(shape, inside);
    for (const kobj kind : {kobj::shell, kobj::face, kobj::loop, kobj::edge, kobj::vertex}) {
        const auto& sources = from.body->items[topo_index(kind)];
        const auto& targets = to.body->items[topo_index(kind)];
        TopTools_IndexedMapOfShape target_shapes;
        for (const TopoItem& item : targets) target_shapes.Add(item.shape);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (!inside.Contains(sources[i].shape)) continue;
            // The map numbers its shapes from 1 in the order they were added and gives 0 for one
            // it lacks. So found - 1 is the index in targets, provided no shape stands twice among
            // the items of a kind; a repeat would shift the numbers after it.
            const int found = target_shapes.FindIndex(copy.ModifiedShape(sources[i].shape));
            if (found == 0) continue;
            map.push_back({sources[i].tag, targets[found - 1].tag});
            if (kind == kobj::loop) coedges_pair(*from.body, i, *to.body, found - 1, &map);
        }
    }
    // Comes after the loops because it needs the finished map, with coedges included.
    attachments_follow(map);
    change_note_body_made(*to.body);
    // The arguments are turned round against the map: the copy comes first and the entity it was
    // made from second.
    for (const auto& [source_tag, copied] : map) change_partner_set(copied, source_tag);
    return made;
}

// Resolves an edge to its curve and registers that on first use. The kind of the tag is not
// tested: a coedge gives its curve in parameter space, while a face fails in curve_of because its
// geometry is a surface. On null, code holds the reason.
Curve* edge_curve(kernel_tag edge, std::int32_t* code) {
    TopoRef ref{};
    if (!topo_of(edge, &ref, code)) return nullptr;
    const kernel_tag curve = geometry_of(ref, code);
    return curve == 0 ? nullptr : curve_of(curve, code);
}

Surface* face_surface_of(kernel_tag face, std::int32_t* code) {
    TopoRef ref{};
    if (!topo_of(face, &ref, code)) return nullptr;
    const kernel_tag surface = geometry_of(ref, code);
    return surface == 0 ? nullptr : surface_of(surface, code);
}

// ---- Entries ------------------------------------------------------------------------------------

void kernel_entry_027(const std::int32_t* tag, std::int32_t* copy, std::int32_t* error) {
    *error = kernel_call("kernel_entry_027", [&] {
        // Begins the change report before anything is made, because body_copy_of adds the new body
        // to it in the topology case.
        change_report_begin();
        std::int32_t code = KERNEL_OK;
        kernel_tag made = 0;
        switch (tag_kind(*tag)) {
            case kobj::none:
                return KERNEL_BAD_TAG;
            case kobj::curve: {
                // A curve on a surface has its geometry in curve2d, any other in curve, so the
                // kind decides which handle is copied. The surface beneath a curve of the first
                // sort is passed on as the same handle, not copied.
                const Curve& curve = *curve_of(*tag, &code);
                made = curve.kind == KERNEL_SPCURVE
                           ? curve2d_register(Handle(Geom2d_Curve)::DownCast(curve.curve2d->Copy()),
                                              curve.surface, 0)
                           : curve_register(Handle(Geom_Curve)::DownCast(curve.curve->Copy()), 0,
                                            &code);
                break;
            }
            // Copied geometry is registered with owner 0, so it stands free even if the source
            // belongs to a face; entry 139 then finds no holder for it.
            case kobj::surface:
                made = surface_register(
                    Handle(Geom_Surface)::DownCast(surface_of(*tag, &code)->surface->Copy()), 0);
                break;
            case kobj::point:
                made = point_register(point_of(*tag, &code)->position, 0);
                break;
            case kobj::list: {
                const List& list = *list_of(*tag, &code);
                made = list.kind == KERNEL_LIST_REALS ? list_of_reals(list.reals)
                                                      : list_of_words(list.kind, list.words);
                break;
            }
            case kobj::transform:
                made = transform_register(*transform_of(*tag, &code));
                break;
            // A topology tag does not give a loose entity of its kind: the tag that comes back is
            // that of a new body holding the copy.
            default: {
                TopoRef ref{};
                if (!topo_of(*tag, &ref, &code)) return code;
                made = body_copy_of(ref);
            }
        }
        if (made == 0) return code;
        *copy = made;
        return KERNEL_OK;
    });
}

void kernel_entry_061(std::int32_t* body, std::int32_t* error) {
    *error = kernel_call("kernel_entry_061", [&] {
        // An empty compound gives the new body a shape that is not null but has nothing in it, so
        // there is something to add to later.
        TopoDS_Compound empty;
        BRep_Builder().MakeCompound(empty);
        *body = body_register(empty);
        return KERNEL_OK;
    });
}

void kernel_entry_069(const std::int32_t* tag, std::int32_t* body, std::int32_t* error) {
    *error = kernel_call("kernel_entry_069", [&] {
        change_report_begin();
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*tag, &ref, &code)) return code;
        *body = body_copy_of(ref);
        return KERNEL_OK;
    });
}

// Just checks that the code is one of two known values. It touches no table, so it does without
// kernel_call.
void kernel_entry_093(const std::int32_t* code, std::int32_t* error) {
    *error = *code == KERNEL_CLOSE_OPERATION || *code == KERNEL_CLOSE_CONVERSION
                 ? KERNEL_OK
                 : KERNEL_BAD_ARGUMENT;
}

// Accepts the tag of any entity and answers for the body that holds it: a face of a solid gives
// the type of the solid.
void kernel_entry_095(const std::int32_t* body, std::int32_t* type, std::int32_t* error) {
    *error = kernel_call("kernel_entry_095", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*body, &ref, &code)) return code;
        *type = ref.body->type;
        return KERNEL_OK;
    });
}

void kernel_entry_101(const std::int32_t* edge, std::int32_t* code_out, std::int32_t* error) {
    *error = kernel_call("kernel_entry_101", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*edge, &ref, &code)) return code;
        if (ref.kind != kobj::edge) return KERNEL_WRONG_KIND;
        *code_out = edge_class(ref);
        return KERNEL_OK;
    });
}

void kernel_entry_102(const std::int32_t* tag, const std::int32_t* key, std::int32_t* record,
                      std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_102", [&] {
        // The key is judged before the tag, so an unknown key is reported even when the tag is
        // bad. Keys 3 and 5 give the same record.
        if (*key != 3 && *key != 5 && *key != 6) return KERNEL_NOT_APPLICABLE;
        std::int32_t words[3] = {};
        const std::int32_t code = classification(*tag, words);
        if (code != KERNEL_OK) return code;
        // Key 6 leaves out the class for topology and moves the kind to the front: a face is
        // {KERNEL_TOPOLOGY, KERNEL_FACE, 0} under key 3 and {KERNEL_FACE, 0, 0} under key 6. The
        // kind must be moved before its old place is cleared. Geometry keeps its record.
        if (*key == 6 && words[0] == KERNEL_TOPOLOGY) {
            words[0] = words[1];
            words[1] = 0;
            words[2] = 0;
        }
        // The words were built in a local array, so the caller's record stays untouched when the
        // tag is refused.
        std::copy(words, words + 3, record);
        *count = 3;
        return KERNEL_OK;
    });
}

namespace {

// Whether the shape passes the check of its structure and geometry. A face without a surface (what
// damaged data can leave) fails it before the analyser is asked, which cannot look at such a face.
bool shape_checks_out(const TopoDS_Shape& shape) {
    // With no shape there is nothing to find wrong, so it passes; the explorer and the analyser
    // are not reached.
    if (shape.IsNull()) return true;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next())
        if (BRep_Tool::Surface(TopoDS::Face(faces.Current())).IsNull()) return false;
    return BRepCheck_Analyzer(shape).IsValid();
}

}  // namespace

void kernel_entry_105(const std::int32_t* tag, std::int32_t* result, const std::int32_t*,
                      const std::int32_t*, std::int32_t* error) {
    *error = kernel_call("kernel_entry_105", [&] {
        std::int32_t code = KERNEL_OK;
        const kobj kind = tag_kind(*tag);
        if (kind == kobj::none) return KERNEL_BAD_TAG;
        bool valid = true;
        // Geometry, lists and transforms count as valid once the tag is known. A shape that fails
        // the check is an answer of 0 here and not an error, unlike in entries 155 and 012.
        if (is_topology(kind)) {
            TopoRef ref{};
            if (!topo_of(*tag, &ref, &code)) return code;
            const TopoDS_Shape shape = entity_shape(ref);
            valid = shape_checks_out(shape);
        }
        *result = valid ? 1 : 0;
        return KERNEL_OK;
    });
}

void kernel_entry_155(const std::int32_t* tag, std::int32_t* error) {
    *error = kernel_call("kernel_entry_155", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*tag, &ref, &code)) return code;
        const TopoDS_Shape shape = entity_shape(ref);
        // In final form each edge of a plane face keeps its curve in the face's plane, so that
        // later work on the face (and the check below) does not project it again each time.
        plane_curves_keep(shape);
        // A whole body known sound as it stands is not checked again; one found sound is
        // marked so.
        const bool whole = ref.kind == kobj::body;
        // The mark belongs to the body as a whole, so a check of one face neither uses nor sets
        // it. The curves above are kept even for a body already marked.
        if (whole && body_marked_sound(*ref.body)) return KERNEL_OK;
        if (!shape_checks_out(shape)) return KERNEL_NOT_FINAL;
        if (whole) body_mark_sound(*ref.body);
        return KERNEL_OK;
    });
}

// The shape check of the body that holds the entity; a body found sound is marked so.
void kernel_entry_012(const std::int32_t* tag, std::int32_t* error) {
    *error = kernel_call("kernel_entry_012", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*tag, &ref, &code)) return code;
        // Whatever entity the tag names, the body around it is checked, so the mark can be used
        // and set without asking for the kind. Entry 155, by contrast, checks just the entity
        // named.
        Body& body = *ref.body;
        if (body_marked_sound(body)) return KERNEL_OK;
        if (!shape_checks_out(body.shape)) return KERNEL_NOT_FINAL;
        body_mark_sound(body);
        return KERNEL_OK;
    });
}

void kernel_entry_106(const std::int32_t* loop, std::int32_t* kind, std::int32_t* error) {
    *error = kernel_call("kernel_entry_106", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*loop, &ref, &code)) return code;
        if (ref.kind != kobj::loop) return KERNEL_WRONG_KIND;
        *kind = loop_kind(ref);
        return KERNEL_OK;
    });
}

void kernel_entry_131(const std::int32_t* tag, const std::int32_t* kind, std::int32_t* list,
                      std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_131", [&] {
        std::vector<kernel_tag> tags;
        const std::int32_t code = related_by_code(*tag, *kind, &tags);
        if (code != KERNEL_OK) return code;
        return tags_answer(tags, list, count);
    });
}

// Does the same search as entry 131 but creates no list object, so the caller has nothing to
// release.
void kernel_entry_137(const std::int32_t* tag, const std::int32_t* kind, std::int32_t* count,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_137", [&] {
        std::vector<kernel_tag> tags;
        const std::int32_t code = related_by_code(*tag, *kind, &tags);
        if (code != KERNEL_OK) return code;
        *count = static_cast<std::int32_t>(tags.size());
        return KERNEL_OK;
    });
}

void kernel_entry_139(const std::int32_t* tag, const std::int32_t* kind, std::int32_t* value,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_139", [&] {
        std::int32_t code = KERNEL_OK;
        // Handled apart because a surface is geometry and has no row in KIND_CODES:
        // related_by_code would refuse the key.
        if (*kind == KERNEL_SURFACE) {
            TopoRef ref{};
            if (!topo_of(*tag, &ref, &code)) return code;
            if (ref.kind != kobj::face) return KERNEL_NOT_APPLICABLE;
            const kernel_tag surface = geometry_of(ref, &code);
            // A face without a surface is a normal answer, given as 0 with KERNEL_OK; any other
            // failure is passed on.
            if (surface == 0 && code != KERNEL_NO_GEOMETRY) return code;
            *value = surface;
            return KERNEL_OK;
        }
        const kernel_tag holder = topology_holding(*tag);
        if (holder == 0) {  // geometry that no body holds
            *value = 0;
            return KERNEL_OK;
        }
        std::vector<kernel_tag> tags;
        // The tag given may be geometry: holder is then the entity that carries it, so asking with
        // an edge's curve for a face works as if the edge had been given. The first match is the
        // answer, or 0 when there is none.
        code = related_by_code(holder, *kind, &tags);
        if (code != KERNEL_OK) return code;
        *value = tags.empty() ? 0 : tags.front();
        return KERNEL_OK;
    });
}

void kernel_entry_141(const std::int32_t* tag, std::int32_t* geometry, std::int32_t* sense,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_141", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*tag, &ref, &code)) return code;
        const kernel_tag carried = geometry_of(ref, &code);
        // Both results are written after this test, so an entity without geometry leaves the
        // caller's values unchanged.
        if (carried == 0) return code;
        *geometry = carried;
        *sense = topology_sense(ref);
        return KERNEL_OK;
    });
}

void kernel_entry_002(const std::int32_t* edge, const double* point, std::int32_t* vertex,
                      std::int32_t* point_tag, std::int32_t* error) {
    *error = kernel_call("kernel_entry_002", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*edge, &ref, &code)) return code;
        if (ref.kind != kobj::edge) return KERNEL_WRONG_KIND;
        const gp_Pnt near(point[0], point[1], point[2]);
        // A negative index stands for no vertex yet, so the first one is taken whatever its
        // distance. For an edge from (0, 0, 0) to (4, 0, 0) and the point (1, 0, 0) the distances
        // are 1 and 3, and the first end wins. On a tie the earlier vertex stays.
        std::int32_t best = -1;
        double best_distance = 0;
        for (const std::int32_t v : ref.body->children[topo_index(kobj::edge)][ref.index]) {
            const double distance =
                BRep_Tool::Pnt(TopoDS::Vertex(item_at(*ref.body, kobj::vertex, v).shape))
                    .Distance(near);
            if (best < 0 || distance < best_distance) {
                best = v;
                best_distance = distance;
            }
        }
        // Reached with an edge that has no vertices in the lists.
        if (best < 0) return KERNEL_NOT_APPLICABLE;
        const TopoRef found{ref.body, kobj::vertex, best};
        const kernel_tag position = geometry_of(found, &code);
        if (position == 0) return code;
        *vertex = found.tag();
        *point_tag = position;
        return KERNEL_OK;
    });
}

std::int32_t kernel_entity_end_vertices(kernel_tag tag, kernel_tag* first, kernel_tag* second) {
    return kernel_call("kernel_entity_end_vertices", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(tag, &ref, &code)) return code;
        *first = 0;
        *second = 0;
        // An entity that is not an edge is no error: both ends are answered as 0.
        if (ref.kind != kobj::edge) return KERNEL_OK;
        const TopoDS_Edge& edge = TopoDS::Edge(ref.item().shape);
        TopoDS_Vertex start;
        TopoDS_Vertex end;
        // With the orientation taken into account, start and end follow the edge as it is used; a
        // reversed edge gives them swapped.
        TopExp::Vertices(edge, start, end, /*CumOri=*/Standard_True);
        // The edge's vertices are its children in the body's lists; the ends are found among them.
        for (const std::int32_t v : ref.body->children[topo_index(kobj::edge)][ref.index]) {
            const TopoItem& vertex = item_at(*ref.body, kobj::vertex, v);
            // Two separate tests, not an else, because on a closed edge start and end are one
            // vertex and both results must get its tag. An end that the edge lacks stays 0.
            if (!start.IsNull() && vertex.shape.IsSame(start)) *first = vertex.tag;
            if (!end.IsNull() && vertex.shape.IsSame(end)) *second = vertex.tag;
        }
        return KERNEL_OK;
    });
}

void kernel_entry_138(const std::int32_t* vertex, std::int32_t* point, std::int32_t* error) {
    *error = kernel_call("kernel_entry_138", [&] {
        TopoRef ref{};
        std::int32_t code = KERNEL_OK;
        if (!topo_of(*vertex, &ref, &code)) return code;
        if (ref.kind != kobj::vertex) return KERNEL_WRONG_KIND;
        const kernel_tag position = geometry_of(ref, &code);
        if (position == 0) return code;
        *point = position;
        return KERNEL_OK;
    });
}

void kernel_entry_195(const std::int32_t* point, const void*, double* coordinates,
                      std::int32_t* error) {
    *error = kernel_call("kernel_entry_195", [&] {
        std::int32_t code = KERNEL_OK;
        // Takes the tag of a point and not of a vertex; kernel_point_query accepts both.
        const Point* held = point_of(*point, &code);
        if (held == nullptr) return code;
        coordinates[0] = held->position.X();
        coordinates[1] = held->position.Y();
        coordinates[2] = held->position.Z();
        return KERNEL_OK;
    });
}

// ---- Points -------------------------------------------------------------------------------------

void kernel_point_query(kernel_tag tag, std::int32_t* status, kernel_point_record* record) {
    // Held outside the call so that the position is still there once kernel_call has returned, and
    // the record is written on success alone.
    gp_Pnt found;
    const std::int32_t code = kernel_call("kernel_point_query", [&] {
        std::int32_t answer = KERNEL_OK;
        kernel_tag point_tag = tag;
        // A vertex is first turned into the tag of its point, which is registered if nobody has
        // asked for it before. Any other tag goes straight to point_of, which refuses what is no
        // point.
        if (tag_kind(tag) == kobj::vertex) {
            TopoRef ref{};
            if (!topo_of(tag, &ref, &answer)) return answer;
            point_tag = geometry_of(ref, &answer);
        }
        const Point* point = point_of(point_tag, &answer);
        if (point == nullptr) return answer;
        found = point->position;
        return KERNEL_OK;
    });
    // Callers learn just that the query failed: whatever the code was, status becomes 1 and the
    // record is left as it was.
    if (code != KERNEL_OK) {
        *status = 1;
        return;
    }
    *record = {{found.X(), found.Y(), found.Z()}, 0.0, {0, 0, 0}};
    *status = 0;
}

void kernel_point_read(kernel_tag tag, std::int32_t* status, kernel_point_record* record) {
    kernel_point_query(tag, status, record);
}

// Works on the record alone, without the table, so it needs no kernel_call and reports nothing;
// xyz must have room for three numbers.
void kernel_point_copy(const kernel_point_record* record, double* xyz) {
    std::copy(record->position, record->position + 3, xyz);
}
