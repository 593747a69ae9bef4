// The table of kernel objects: slots by tag, pools of bodies, geometry, points, lists and
// transforms, the topology of a body in its fixed orders, and deletion with everything owned.
#include "services/kernel/table_inner.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>

#include <algorithm>
#include <cassert>

// The table itself; its lookups are inline in table_inner.h.
constinit TableState kernel_table;

namespace {

TableState& table = kernel_table;

// Tags count from one, so the first slot is tag 1 and a tag's slot lies at tag - 1. For a body or
// a pooled object the place is its position in its pool and the index is 0. For an entity below a
// body the place is the body's tag and the index its position in the body's list of that kind.
kernel_tag slot_add(kobj kind, std::int32_t place, std::int32_t index) {
    table.slots.push_back({kind, place, index});
    const auto tag = static_cast<kernel_tag>(table.slots.size());
    if (kind == kobj::body) table.live_bodies.push_back(tag);  // the newest tag: still ascending
    return tag;
}

// Where the body's tag is, or belongs, among the live bodies.
std::vector<kernel_tag>::iterator live_body_at(kernel_tag tag) {
    // The binary search relies on the live bodies being in ascending order. For a tag that is
    // absent it gives the place to insert at, which may be the end or a larger tag, so slot_clear
    // compares before it erases.
    return std::lower_bound(table.live_bodies.begin(), table.live_bodies.end(), tag);
}

}  // namespace

// Turns a tag into the body that holds the entity, the entity's kind and its place in the body's
// list of that kind. On failure only the code is written and the reference stays as it was; on
// success the code is left alone.
bool topo_of(kernel_tag tag, TopoRef* ref, std::int32_t* code) {
    const Slot* slot = slot_of(tag);
    if (slot == nullptr) {
        *code = KERNEL_BAD_TAG;
        return false;
    }
    if (!is_topology(slot->kind)) {
        *code = KERNEL_WRONG_KIND;
        return false;
    }
    if (slot->kind == kobj::body) {
        *ref = {&table.bodies.items[slot->place], kobj::body, 0};
        return true;
    }
    // Below a body the slot's place is a tag and not a pool position, hence the second step. An
    // edge slot with place 7 and index 2 reads slot 6 of the vector, the body's own, and that
    // slot's place finds the body whose edge 2 is meant.
    const Slot& body_slot = table.slots[slot->place - 1];
    *ref = {&table.bodies.items[body_slot.place], slot->kind, slot->index};
    return true;
}

// ---- Topology of a body ------------------------------------------------------------------------

namespace {

// A lone face becomes a sheet in a shell of its own, so that every face of a sheet has a shell.
TopoDS_Shape shape_normalise(const TopoDS_Shape& shape) {
    // Only a shape that is itself a face is wrapped. A null shape, a solid or a compound that
    // contains faces passes through unchanged.
    if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) return shape;
    TopoDS_Shell shell;
    BRep_Builder builder;
    builder.MakeShell(shell);
    builder.Add(shell, shape);
    return shell;
}

// 5601 for solids, 5602 for shells and faces (sheets), 5604 for anything else; a compound
// takes the type its members share.
std::int32_t body_type_of(const TopoDS_Shape& shape) {
    if (shape.IsNull()) return 5604;
    switch (shape.ShapeType()) {
        case TopAbs_SOLID:
        case TopAbs_COMPSOLID:
            return 5601;
        case TopAbs_SHELL:
        case TopAbs_FACE:
            return 5602;
        case TopAbs_COMPOUND: {
            // Zero means that no member has been seen yet. Two solids give 5601, a solid beside a
            // shell gives 5604 at the second member, and an empty compound leaves zero and answers
            // 5604. Nested compounds are settled by the recursion.
            std::int32_t shared = 0;
            for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
                const std::int32_t type = body_type_of(it.Value());
                if (shared != 0 && type != shared) return 5604;
                shared = type;
            }
            return shared == 0 ? 5604 : shared;
        }
        default:
            return 5604;
    }
}

// The shells, faces, edges and vertices of a shape, each once, in the order a traversal of the
// shape meets them first (the order of an explorer of each kind). One walk gathers all four; an
// entity met again holds nothing not met already, so the walk does not go into it twice.
void topology_gather(const TopoDS_Shape& shape, TopTools_IndexedMapOfShape* shells,
                     TopTools_IndexedMapOfShape* faces, TopTools_IndexedMapOfShape* edges,
                     TopTools_IndexedMapOfShape* vertices) {
    if (shape.IsNull()) return;
    switch (shape.ShapeType()) {
        case TopAbs_SHELL:
            // The maps compare shapes without their orientation. An edge shared by two faces is
            // therefore one entry, held in the orientation in which it was met first.
            if (shells->Contains(shape)) return;
            shells->Add(shape);
            break;
        case TopAbs_FACE:
            if (faces->Contains(shape)) return;
            faces->Add(shape);
            break;
        case TopAbs_EDGE:
            if (edges->Contains(shape)) return;
            edges->Add(shape);
            break;
        case TopAbs_VERTEX:
            vertices->Add(shape);
            return;
        // Compounds, solids and wires get no entry of their own, but the walk still goes into
        // them.
        default:
            break;
    }
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        topology_gather(it.Value(), shells, faces, edges, vertices);
}

}  // namespace

// Shells, faces, edges and vertices in the order of the body's own traversal (each once), loops
// face by face, coedges loop by loop.
void topology_list(Body& body) {
    // The lists are rebuilt from nothing, so tags, identifiers and geometry held in the items are
    // lost here. A caller must give them afterwards: body_register makes new ones, while
    // body_restructure copies the old items first and carries them over.
    for (auto& items : body.items) items.clear();
    for (auto& children : body.children) children.clear();
    body.coedge_edge.clear();
    TopTools_IndexedMapOfShape shells, faces, edges, vertices;
    topology_gather(body.shape, &shells, &faces, &edges, &vertices);

    auto& shell_items = body.items[topo_index(kobj::shell)];
    auto& face_items = body.items[topo_index(kobj::face)];
    auto& loop_items = body.items[topo_index(kobj::loop)];
    auto& coedge_items = body.items[topo_index(kobj::coedge)];
    auto& edge_items = body.items[topo_index(kobj::edge)];
    auto& vertex_items = body.items[topo_index(kobj::vertex)];
    auto& shell_faces = body.children[topo_index(kobj::shell)];
    auto& face_loops = body.children[topo_index(kobj::face)];
    auto& loop_coedges = body.children[topo_index(kobj::loop)];
    auto& coedge_edges = body.children[topo_index(kobj::coedge)];
    auto& edge_vertices = body.children[topo_index(kobj::edge)];

    // The maps count from 1 and the body's lists from 0. FindIndex less one is thus the position
    // in the list, and -1 when the shape is not in the map.
    for (int i = 1; i <= shells.Extent(); ++i) shell_items.push_back({shells(i)});
    shell_faces.resize(shell_items.size());
    for (int i = 1; i <= faces.Extent(); ++i) face_items.push_back({faces(i)});
    for (int s = 0; s < static_cast<int>(shell_items.size()); ++s)
        for (TopoDS_Iterator it(shell_items[s].shape); it.More(); it.Next()) {
            // The iterator composes the shell's location into each child, as the gathering walk
            // did, so the face is found in the map under the same location.
            const int f = faces.FindIndex(it.Value()) - 1;
            if (f < 0) continue;
            shell_faces[s].push_back(f);
            // A face that lies in two shells is listed under both, but its parent stays the first
            // of them.
            if (face_items[f].parent < 0) face_items[f].parent = s;
        }
    // Edges and vertices are stored forward because the sense in which a loop runs an edge is kept
    // by the coedge's shape. The edge entry stands for the edge itself, whichever use of it was
    // met first.
    for (int i = 1; i <= edges.Extent(); ++i)
        edge_items.push_back({edges(i).Oriented(TopAbs_FORWARD)});
    for (int i = 1; i <= vertices.Extent(); ++i)
        vertex_items.push_back({vertices(i).Oriented(TopAbs_FORWARD)});

    face_loops.resize(face_items.size());
    for (int f = 0; f < static_cast<int>(face_items.size()); ++f)
        for (TopoDS_Iterator wires(face_items[f].shape); wires.More(); wires.Next()) {
            if (wires.Value().ShapeType() != TopAbs_WIRE) continue;
            const int l = static_cast<int>(loop_items.size());
            // Loops are not looked up in a map: one is added for each wire of each face. Wires
            // outside faces make no loops, so the edges of a bare wire body have no coedges.
            loop_items.push_back({wires.Value(), 0, f});
            face_loops[f].push_back(l);
            // Grows together with the loop items, so that the loop's number is a valid index into
            // both.
            loop_coedges.emplace_back();
            for (TopoDS_Iterator it(wires.Value()); it.More(); it.Next()) {
                const int e = edges.FindIndex(it.Value()) - 1;
                if (e < 0) continue;
                loop_coedges[l].push_back(static_cast<std::int32_t>(coedge_items.size()));
                // One coedge is added for each use of an edge, with the orientation it has in the
                // wire. A seam, which a wire runs twice, gives two coedges with the same edge
                // number and opposite orientations.
                coedge_items.push_back({it.Value(), 0, l});
                // Added in the same step as the coedge item, after the only skip in this loop, so
                // that both lists run in parallel. The reverse listing at the end of this function
                // indexes one by the other's positions.
                body.coedge_edge.push_back(e);
                coedge_edges.push_back({e});
            }
        }

    edge_vertices.resize(edge_items.size());
    body.vertex_edges.assign(vertex_items.size(), {});
    for (int e = 0; e < static_cast<int>(edge_items.size()); ++e) {
        TopoDS_Vertex first, last;
        TopExp::Vertices(TopoDS::Edge(edge_items[e].shape), first, last);
        for (const TopoDS_Vertex& vertex : {first, last}) {
            if (vertex.IsNull()) continue;
            const int v = vertices.FindIndex(vertex) - 1;
            // An edge closed on one vertex has it at both ends. A full circle with vertex 0 lists
            // just {0}, and that vertex lists the edge once.
            if (v < 0 || (!edge_vertices[e].empty() && edge_vertices[e].back() == v)) continue;
            edge_vertices[e].push_back(v);
            body.vertex_edges[v].push_back(e);
        }
    }
    // This reverses the coedge to edge list. Coedges are visited in ascending order, so the uses
    // of an edge come out in loop order; an edge used by no loop keeps an empty entry.
    body.edge_coedges.assign(edge_items.size(), {});
    for (int c = 0; c < static_cast<int>(coedge_items.size()); ++c)
        body.edge_coedges[body.coedge_edge[c]].push_back(c);
}

// Extends the listing in place where topology_list would rebuild it, so existing entities keep
// their tags and positions. The grown shape may add only this edge and its vertices, and the edge
// must be new to the body: shells, faces, loops and coedges are not looked at again.
void body_edge_append(Body& body, const TopoDS_Shape& grown, const TopoDS_Shape& edge) {
    // The grown shape runs through the body's own entities first and the edge last, so the
    // full listing of it is the body's listing with the edge and its new vertices behind.
    change_note(KERNEL_CHANGE_MODIFIED, body.tag, 0);
    // Cleared whenever the body's shape is replaced, here as in body_restructure, so that it does
    // not outlive the shape it was held beside.
    body.sound.Nullify();
    body.shape = shape_normalise(grown);
    body.type = body_type_of(body.shape);
    auto& edge_items = body.items[topo_index(kobj::edge)];
    auto& vertex_items = body.items[topo_index(kobj::vertex)];
    auto& edge_vertices = body.children[topo_index(kobj::edge)];
    // Taken before the edge is pushed, so it is the position the edge is about to get. The slot's
    // index and both per-edge lists below use the same number.
    const auto e = static_cast<std::int32_t>(edge_items.size());
    edge_items.push_back({edge.Oriented(TopAbs_FORWARD)});
    edge_items.back().tag = slot_add(kobj::edge, body.tag, e);
    edge_items.back().identifier = identifier_new();
    change_note(KERNEL_CHANGE_CREATED, edge_items.back().tag, 0);
    // The new edge lies in no loop. The empty entry keeps this list as long as the edge list.
    body.edge_coedges.emplace_back();
    edge_vertices.emplace_back();
    // The place of a vertex among the body's (the newest are the likeliest), -1 for none.
    const auto vertex_place = [&](const TopoDS_Shape& vertex) {
        for (auto v = static_cast<std::int32_t>(vertex_items.size()) - 1; v >= 0; --v)
            if (vertex_items[v].shape.IsSame(vertex)) return v;
        return -1;
    };
    // New vertices in the order a walk of the edge meets them, as the full listing has them.
    for (TopoDS_Iterator it(edge); it.More(); it.Next()) {
        // Vertices the body already has are passed over, which is how a chain stays joined. The
        // lookup also sees vertices added earlier in this loop, so a closed edge adds its single
        // vertex once.
        if (it.Value().ShapeType() != TopAbs_VERTEX || vertex_place(it.Value()) >= 0) continue;
        const auto v = static_cast<std::int32_t>(vertex_items.size());
        vertex_items.push_back({it.Value().Oriented(TopAbs_FORWARD)});
        vertex_items.back().tag = slot_add(kobj::vertex, body.tag, v);
        vertex_items.back().identifier = identifier_new();
        change_note(KERNEL_CHANGE_CREATED, vertex_items.back().tag, 0);
        body.vertex_edges.emplace_back();
    }
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Edge(edge), first, last);
    for (const TopoDS_Vertex& vertex : {first, last}) {
        if (vertex.IsNull()) continue;
        const std::int32_t v = vertex_place(vertex);
        // The same rule as in topology_list, so both ways lead to the same lists. If edge 0 runs
        // between vertices 0 and 1 and the new edge goes on from 1, it adds vertex 2, its own list
        // is {1, 2} and vertex 1 now lists edges {0, 1}.
        if (v < 0 || (!edge_vertices[e].empty() && edge_vertices[e].back() == v)) continue;
        edge_vertices[e].push_back(v);
        body.vertex_edges[v].push_back(e);
    }
}

// The body gets its slot before its entities, since their slots name it by its tag. The entities
// then take the tags that follow, kind by kind and in list order. No change is noted here, unlike
// in body_edge_append and body_restructure.
kernel_tag body_register(const TopoDS_Shape& shape) {
    Body fresh;
    fresh.shape = shape_normalise(shape);
    fresh.type = body_type_of(fresh.shape);
    const std::int32_t place = table.bodies.add(std::move(fresh));
    const kernel_tag tag = slot_add(kobj::body, place, 0);
    // The reference holds through the loop below because slot_add touches the slots and the live
    // bodies but not the pool of bodies.
    Body& body = table.bodies.items[place];
    body.tag = tag;
    body.identifier = identifier_new();
    topology_list(body);
    for (int k = 0; k < TOPO_KINDS; ++k)
        for (std::size_t i = 0; i < body.items[k].size(); ++i) {
            TopoItem& item = body.items[k][i];
            item.tag = slot_add(topo_kind(k), tag, static_cast<std::int32_t>(i));
            item.identifier = identifier_new();
        }
    return tag;
}

std::int32_t identifier_new() {
    // One sequence serves bodies, their entities and identities. It runs apart from the tags, so
    // an identifier can't be used to find a slot.
    return ++table.identifiers;
}

// Puts a slot back under its former tag. The object must already lie in its pool at the slot's
// place, because nothing but the slot and the list of live bodies is restored here.
void slot_revive(kernel_tag tag, const Slot& slot) {
    assert(tag >= 1 && static_cast<std::size_t>(tag) <= table.slots.size() &&
           table.slots[tag - 1].kind == kobj::none && "only a dead tag comes back");
    table.slots[tag - 1] = slot;
    // A returning tag may be older than others that are live, so it can't be appended as in
    // slot_add. With 3 and 9 live, tag 5 goes between them and the order that live_body_at needs
    // is kept.
    if (slot.kind == kobj::body) table.live_bodies.insert(live_body_at(tag), tag);
}

// ---- Geometry ----------------------------------------------------------------------------------

Handle(Geom_Curve) curve_normalise(const Handle(Geom_Curve) & curve, std::int32_t* kind) {
    *kind = 0;
    // Kind 0 tells the caller that the curve can't be held; curve_register turns it into
    // KERNEL_KIND_UNSUPPORTED. A null curve ends up there too.
    if (curve.IsNull()) return curve;
    if (curve->IsKind(STANDARD_TYPE(Geom_Line))) {
        *kind = 3001;
    } else if (curve->IsKind(STANDARD_TYPE(Geom_Circle))) {
        *kind = 3002;
    } else if (curve->IsKind(STANDARD_TYPE(Geom_Ellipse))) {
        *kind = 3003;
    } else if (curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) {
        *kind = 3005;
    } else if (curve->IsKind(STANDARD_TYPE(Geom_BezierCurve))) {
        *kind = 3005;
        // Converted so that a curve of kind 3005 is held as a B-spline, whichever of the forms it
        // came in.
        return GeomConvert::CurveToBSplineCurve(curve);
    } else if (curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve))) {
        const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve);
        const Handle(Geom_Curve) basis = trimmed->BasisCurve();
        // A bounded parabola or hyperbola is carried as its rational B-spline.
        if (basis->IsKind(STANDARD_TYPE(Geom_Parabola)) ||
            basis->IsKind(STANDARD_TYPE(Geom_Hyperbola))) {
            *kind = 3005;
            // The trimmed curve is converted and not its basis, because the bounds are what make a
            // B-spline form possible.
            return GeomConvert::CurveToBSplineCurve(trimmed);
        }
        std::int32_t basis_kind = 0;
        // The basis is normalised only to learn whether its kind is supported, and the converted
        // form is dropped. A trimmed Bezier curve is returned as it came, with kind 3009 and its
        // Bezier basis inside.
        if (curve_normalise(basis, &basis_kind).IsNull() || basis_kind == 0) return curve;
        *kind = 3009;
    } else if (curve->IsKind(STANDARD_TYPE(Geom_Parabola)) ||
               curve->IsKind(STANDARD_TYPE(Geom_Hyperbola))) {
        *kind = 0;  // unbounded: no B-spline form
    } else {
        *kind = 3004;  // a curve with no defining data of its own (offset and the like)
    }
    return curve;
}

// Zero is for a null surface only; a type that is not listed answers 4011. A Bezier surface would
// fall there as well, which is why surface_register converts it before asking.
std::int32_t surface_kind(const Handle(Geom_Surface) & surface) {
    if (surface.IsNull()) return 0;
    if (surface->IsKind(STANDARD_TYPE(Geom_Plane))) return 4001;
    if (surface->IsKind(STANDARD_TYPE(Geom_CylindricalSurface))) return 4002;
    if (surface->IsKind(STANDARD_TYPE(Geom_ConicalSurface))) return 4003;
    if (surface->IsKind(STANDARD_TYPE(Geom_SphericalSurface))) return 4004;
    if (surface->IsKind(STANDARD_TYPE(Geom_ToroidalSurface))) return 4005;
    if (surface->IsKind(STANDARD_TYPE(Geom_BSplineSurface))) return 4006;
    if (surface->IsKind(STANDARD_TYPE(Geom_OffsetSurface))) return 4008;
    if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfLinearExtrusion))) return 4009;
    if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution))) return 4010;
    return 4011;
}

// An unsupported curve is turned away before anything is added to the pool or the slots: the
// answer is tag 0 with the code set. On success the code is not written. An owner other than 0
// makes object_delete refuse the curve.
kernel_tag curve_register(const Handle(Geom_Curve) & curve, kernel_tag owner, std::int32_t* code) {
    Curve held;
    held.curve = curve_normalise(curve, &held.kind);
    if (held.kind == 0) {
        *code = KERNEL_KIND_UNSUPPORTED;
        return 0;
    }
    held.owner = owner;
    return slot_add(kobj::curve, table.curves.add(std::move(held)), 0);
}

// A curve in the parameters of a surface means nothing without that surface, so both are held
// together. It is not normalised and has the kind 3006 whatever its type.
kernel_tag curve2d_register(const Handle(Geom2d_Curve) & curve,
                            const Handle(Geom_Surface) & surface, kernel_tag owner) {
    Curve held;
    held.curve2d = curve;
    held.surface = surface;
    held.kind = 3006;
    held.owner = owner;
    return slot_add(kobj::curve, table.curves.add(std::move(held)), 0);
}

// The surface must not be null, as its type is asked at once.
kernel_tag surface_register(const Handle(Geom_Surface) & surface, kernel_tag owner) {
    Surface held;
    held.surface = surface->IsKind(STANDARD_TYPE(Geom_BezierSurface))
                       ? GeomConvert::SurfaceToBSplineSurface(surface)
                       : surface;
    // Read from the converted surface, so one that came as Bezier is registered as 4006.
    held.kind = surface_kind(held.surface);
    held.owner = owner;
    return slot_add(kobj::surface, table.surfaces.add(std::move(held)), 0);
}

kernel_tag point_register(const gp_Pnt& position, kernel_tag owner) {
    return slot_add(kobj::point, table.points.add({position, owner}), 0);
}

kernel_tag list_register(std::int32_t kind) {
    return list_of_words(kind, {});
}

kernel_tag list_of_words(std::int32_t kind, const std::vector<std::int32_t>& words) {
    List list;
    list.kind = kind;
    list.words = words;
    return slot_add(kobj::list, table.lists.add(std::move(list)), 0);
}

// Reals have a field of their own beside the words, and the kind records which of the two a reader
// should take.
kernel_tag list_of_reals(const std::vector<double>& reals) {
    List list;
    list.kind = KERNEL_LIST_REALS;
    list.reals = reals;
    return slot_add(kobj::list, table.lists.add(std::move(list)), 0);
}

// Names are not compared with those already held, so registering a name twice makes two
// definitions. The separate list of tags needs no upkeep on deletion, because object_delete
// refuses definitions.
kernel_tag definition_register(const std::string& name) {
    const kernel_tag tag = slot_add(kobj::definition, table.definitions.add({name}), 0);
    table.definition_tags.push_back(tag);
    return tag;
}

namespace {

// Hangs an object at the end of its owner's chain; the owner's slot must be live.
void chain_append(kernel_tag owner, kernel_tag tag) {
    // The walk holds the address of the link and not the object, so an empty chain and a long one
    // end in the same assignment. If the owner points at 12 and 12 has no next, appending 15
    // writes the next of 12. Attributes and identities share one chain, and the slot's kind tells
    // which pool holds the next link.
    kernel_tag* link = &table.slots[owner - 1].attached;
    while (*link != 0) {
        const Slot& slot = table.slots[*link - 1];
        link = slot.kind == kobj::attribute ? &table.attributes.items[slot.place].next
                                            : &table.identities.items[slot.place].next;
    }
    *link = tag;
}

// The next object after one in its owner's chain.
kernel_tag chain_next(const Slot& slot) {
    return slot.kind == kobj::attribute ? table.attributes.items[slot.place].next
                                        : table.identities.items[slot.place].next;
}

// Takes an object out of its owner's chain (the owner may already be gone).
void chain_remove(kernel_tag owner, kernel_tag tag, kernel_tag next) {
    if (slot_of(owner) == nullptr) return;
    kernel_tag* link = &table.slots[owner - 1].attached;
    while (*link != 0 && *link != tag) {
        const Slot& slot = table.slots[*link - 1];
        link = slot.kind == kobj::attribute ? &table.attributes.items[slot.place].next
                                            : &table.identities.items[slot.place].next;
    }
    // In the chain 4, 8, 11, removing 8 stops with the link at the next of 4, which becomes 11.
    // The walk stops before it reads the slot of the removed tag, so that slot may already be
    // cleared, as it is in object_drop. A tag that is not in the chain changes nothing.
    if (*link == tag) *link = next;
}

}  // namespace

kernel_tag attribute_register(Attribute&& attribute) {
    // Read before the attribute is moved into the pool. The chain is extended only after the
    // attribute has its slot and place, since it is the new tag that gets linked.
    const kernel_tag owner = attribute.owner;
    attribute.next = 0;
    const kernel_tag tag = slot_add(kobj::attribute, table.attributes.add(std::move(attribute)), 0);
    chain_append(owner, tag);
    return tag;
}

kernel_tag identity_register(Identity&& identity) {
    const kernel_tag owner = identity.owner;
    identity.next = 0;
    // Zero asks for a fresh value or identifier, while a value given by the caller is kept as it
    // is and does not advance the counter.
    if (identity.value == 0) identity.value = ++table.identity_values;
    if (identity.identifier == 0) identity.identifier = identifier_new();
    const kernel_tag tag = slot_add(kobj::identity, table.identities.add(std::move(identity)), 0);
    chain_append(owner, tag);
    return tag;
}

// Gives a copy of the chain, oldest first, so that a caller can drop the objects while going
// through it even though each drop relinks the chain. A tag with no live slot gives an empty list.
std::vector<kernel_tag> attached_to(kernel_tag owner) {
    std::vector<kernel_tag> tags;
    const Slot* slot = slot_of(owner);
    for (kernel_tag tag = slot == nullptr ? 0 : slot->attached; tag != 0;
         tag = chain_next(table.slots[tag - 1]))
        tags.push_back(tag);
    return tags;
}

kernel_tag transform_register(const gp_Trsf& transform) {
    gp_Trsf held = transform;
    return slot_add(kobj::transform, table.transforms.add(std::move(held)), 0);
}

// ---- Deletion -----------------------------------------------------------------------------------

namespace {

void slot_clear(kernel_tag tag) {
    // The kind must be read before the slot is emptied. Only the slot goes here: what it held in a
    // pool is removed by the caller. The tag is not handed out again by slot_add, which appends,
    // and comes back only through slot_revive.
    if (table.slots[tag - 1].kind == kobj::body) {
        const auto at = live_body_at(tag);
        if (at != table.live_bodies.end() && *at == tag) table.live_bodies.erase(at);
    }
    table.slots[tag - 1] = {};
}

}  // namespace

// Everything in the object's chain goes first.
void object_drop(kernel_tag tag) {
    const Slot* slot = slot_of(tag);
    // Dropping a tag with no live slot does nothing, so the geometry, basis and surface tags below
    // are passed on without a check.
    if (slot == nullptr) return;
    for (const kernel_tag attached : attached_to(tag)) object_drop(attached);
    // A copy, because clearing the slot wipes the kind and place that the rest of the function
    // works from.
    const Slot held = table.slots[tag - 1];
    slot_clear(tag);
    switch (held.kind) {
        case kobj::body: {
            Body& body = table.bodies.items[held.place];
            for (const auto& items : body.items)
                for (const TopoItem& item : items) {
                    // Entities are taken apart by hand because they have no pool of their own and
                    // object_drop has no case for them. What hangs on the entity goes while its
                    // slot is still there to lead to the chain.
                    for (const kernel_tag attached : attached_to(item.tag)) object_drop(attached);
                    object_drop(item.geometry);
                    slot_clear(item.tag);
                }
            // Comes last, as the loops above read the items of this very body.
            table.bodies.remove(held.place);
            break;
        }
        case kobj::curve: {
            const Curve& curve = table.curves.items[held.place];
            object_drop(curve.basis);
            object_drop(curve.surface_tag);
            table.curves.remove(held.place);
            break;
        }
        case kobj::surface:
            object_drop(table.surfaces.items[held.place].base);
            table.surfaces.remove(held.place);
            break;
        case kobj::point:
            table.points.remove(held.place);
            break;
        case kobj::list:
            table.lists.remove(held.place);
            break;
        case kobj::transform:
            table.transforms.remove(held.place);
            break;
        case kobj::attribute: {
            const Attribute& attribute = table.attributes.items[held.place];
            // Unlinked before the pool entry goes, since the next tag is read from it and the
            // chain is joined over the gap.
            chain_remove(attribute.owner, tag, attribute.next);
            table.attributes.remove(held.place);
            break;
        }
        case kobj::identity: {
            const Identity& identity = table.identities.items[held.place];
            chain_remove(identity.owner, tag, identity.next);
            table.identities.remove(held.place);
            break;
        }
        default:
            assert(false && "topology below a body is dropped with its body; definitions stay");
    }
}

namespace {

// Attributes and identities answer 0 although they have an owner: that owner is the object they
// hang on, and it does not stop them from being deleted alone.
kernel_tag owner_of(const Slot& slot) {
    switch (slot.kind) {
        case kobj::curve:
            return table.curves.items[slot.place].owner;
        case kobj::surface:
            return table.surfaces.items[slot.place].owner;
        case kobj::point:
            return table.points.items[slot.place].owner;
        default:
            return 0;
    }
}

}  // namespace

// The check in front of object_drop. A loose curve, a list or a whole body is dropped, while a
// face, a definition or a curve registered with an owner answers KERNEL_OWNED and stays.
std::int32_t object_delete(kernel_tag tag) {
    const Slot* slot = slot_of(tag);
    if (slot == nullptr) return KERNEL_BAD_TAG;
    if ((is_topology(slot->kind) && slot->kind != kobj::body) || slot->kind == kobj::definition ||
        owner_of(*slot) != 0)
        return KERNEL_OWNED;
    object_drop(tag);
    return KERNEL_OK;
}

// ---- Bodies that change their structure ---------------------------------------------------------

namespace {

// The places of shapes in a list, each shape's in list order, so that a shape is found among
// hundreds without comparing it with each.
using RestructurePlaces = NCollection_DataMap<TopoDS_Shape, std::vector<int>, TopTools_ShapeMapHasher>;

RestructurePlaces restructure_places(const std::vector<TopoItem>& items) {
    RestructurePlaces places;
    for (std::size_t j = 0; j < items.size(); ++j) {
        // The key ignores orientation, so the two coedges of a seam share one entry, for example
        // {3, 5}. Positions are added in ascending order, which lets continued_from take the first
        // one that is free.
        if (std::vector<int>* held = places.ChangeSeek(items[j].shape)) {
            held->push_back(static_cast<int>(j));
            continue;
        }
        places.Bind(items[j].shape, {static_cast<int>(j)});
    }
    return places;
}

// The entity of the old list that a new shape continues: the same shape (for a coedge also the
// same orientation, as the two coedges of a seam differ only in it), or the old shape of the
// first carried pair whose new shape it is; -1 for none. Each old entity is continued once, the
// first of the list not yet taken.
int continued_from(const std::vector<TopoItem>& before, const RestructurePlaces& places,
                   const std::vector<bool>& taken, kobj kind, const TopoDS_Shape& shape,
                   const NCollection_DataMap<TopoDS_Shape, TopoDS_Shape, TopTools_ShapeMapHasher>&
                       carried_from) {
    auto find = [&](const TopoDS_Shape& wanted) {
        const std::vector<int>* same = places.Seek(wanted);
        if (same == nullptr) return -1;
        for (const int j : *same) {
            if (taken[j]) continue;
            if (kind == kobj::coedge && before[j].shape.Orientation() != wanted.Orientation())
                continue;
            return j;
        }
        return -1;
    };
    // An entity that is still there under its own shape comes before a carried pair, so a pair
    // matters only for shapes the old list can't supply.
    const int same = find(shape);
    if (same >= 0) return same;
    const TopoDS_Shape* old_shape = carried_from.Seek(shape);
    return old_shape == nullptr ? -1 : find(*old_shape);
}

}  // namespace

// Replaces the body's shape while the entities that live on keep their tags. Each kind is matched
// apart: a new entity takes over an old one or gets a new tag, and old ones left over are deleted
// with what they own.
void body_restructure(Body& body, const TopoDS_Shape& shape,
                      const std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>>& carried) {
    // Must be copied before topology_list runs, which empties the lists that hold the old tags,
    // geometry and identifiers.
    const std::array<std::vector<TopoItem>, TOPO_KINDS> before = body.items;
    // The body itself changes with any entity of it: noted first, so that the report reads from
    // the body down.
    change_note(KERNEL_CHANGE_MODIFIED, body.tag, 0);
    body.sound.Nullify();
    body.shape = shape_normalise(shape);
    body.type = body_type_of(body.shape);
    topology_list(body);
    // Each new shape of a carried pair answers for the old shape of the first pair it is in.
    NCollection_DataMap<TopoDS_Shape, TopoDS_Shape, TopTools_ShapeMapHasher> carried_from;
    // If A and B were both merged into X, the pairs (A, X) and (B, X) let X continue A. B is then
    // deleted unless its own shape is still in the body.
    for (const auto& [old_shape, new_shape] : carried)
        if (!carried_from.IsBound(new_shape)) carried_from.Bind(new_shape, old_shape);
    for (int k = 0; k < TOPO_KINDS; ++k) {
        const kobj kind = topo_kind(k);
        const RestructurePlaces places = restructure_places(before[k]);
        std::vector<bool> taken(before[k].size(), false);
        for (std::size_t i = 0; i < body.items[k].size(); ++i) {
            TopoItem& item = body.items[k][i];
            const int j = continued_from(before[k], places, taken, kind, item.shape, carried_from);
            const auto index = static_cast<std::int32_t>(i);
            if (j < 0) {
                item.tag = slot_add(kind, body.tag, index);
                item.identifier = identifier_new();
                change_note(KERNEL_CHANGE_CREATED, item.tag, 0);
                continue;
            }
            // An old entity is continued once. If A was split into X and Y, the one listed first
            // takes the tag of A, and the other finds A taken and gets a new tag.
            taken[j] = true;
            const TopoItem& old = before[k][j];
            // An entity that kept its very shape is not reported, even if its position in the list
            // has moved.
            if (!old.shape.IsSame(item.shape)) change_note(KERNEL_CHANGE_MODIFIED, old.tag, 0);
            // The parent is not copied from the old item, because topology_list has just set it
            // for the new structure.
            item.tag = old.tag;
            item.geometry = old.geometry;
            item.identifier = old.identifier;
            item.stored_tag = old.stored_tag;
            // The slot still names the same body, so only the position needs updating. Attributes
            // and identities stay attached, as their chain starts in this slot.
            table.slots[item.tag - 1].index = index;
        }
        for (std::size_t j = 0; j < before[k].size(); ++j) {
            if (taken[j]) continue;
            change_note(KERNEL_CHANGE_DELETED, before[k][j].tag, 0);
            // The chain and the geometry go before the slot, because attached_to finds the chain
            // through it.
            for (const kernel_tag attached : attached_to(before[k][j].tag)) object_drop(attached);
            object_drop(before[k][j].geometry);
            slot_clear(before[k][j].tag);
        }
    }
}
