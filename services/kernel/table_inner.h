// The kernel's table of objects, shared by its own sources: every kernel tag names one slot;
// bodies keep their topology in fixed orders, and geometry, points, lists, transforms,
// attributes and identities live in pools of their own. A tag is never reused within a run, so
// a stale tag is always refused. Attributes and identities hang on the object they belong to
// (any object can carry them) in a chain that starts at the owner's slot.
#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "services/kernel/kernel.h"

// What a slot holds. The topology kinds run from the body down, in the order in which the
// relations of an entity are walked.
enum class kobj : std::uint8_t {
    none,  // deleted (or never made)
    body,
    shell,
    face,
    loop,
    coedge,
    edge,
    vertex,
    curve,
    surface,
    point,
    list,
    transform,
    definition,  // an attribute definition, known by name
    attribute,
    identity,
};

// Topology below a body, indexed as Body::items (kobj::shell .. kobj::vertex).
constexpr int TOPO_KINDS = 6;
constexpr int topo_index(kobj kind) {
    return static_cast<int>(kind) - static_cast<int>(kobj::shell);
}
constexpr kobj topo_kind(int index) {
    return static_cast<kobj>(index + static_cast<int>(kobj::shell));
}
constexpr bool is_topology(kobj kind) {
    return kind >= kobj::body && kind <= kobj::vertex;
}

// One entity of a body's topology: its shape (faces and coedges keep the orientation they have
// in the body, edges and vertices are kept forward), its tag, the entity of the next kind up
// that holds it (-1 for none; for a coedge its loop), and the tag of its geometry once asked.
struct TopoItem {
    TopoDS_Shape shape;
    kernel_tag tag = 0;
    std::int32_t parent = -1;
    kernel_tag geometry = 0;
    std::int32_t identifier = 0;  // long-lived, kept in stored bodies
    std::int32_t stored_tag = 0;  // the tag it had when its body was stored (0: not read)
};

struct Body {
    TopoDS_Shape shape;
    kernel_tag tag = 0;
    std::int32_t identifier = 0;
    std::int32_t stored_tag = 0;  // as TopoItem::stored_tag
    std::int32_t type = 0;        // 5601 solid, 5602 sheet, 5604 other
    std::array<std::vector<TopoItem>, TOPO_KINDS> items;
    std::vector<std::int32_t> coedge_edge;  // the edge (index) of each coedge
    // children[k][i]: indices of kind k + 1 held by entity i of kind k (shell -> faces,
    // face -> loops, loop -> coedges, coedge -> its edge, edge -> its vertices).
    std::array<std::vector<std::vector<std::int32_t>>, TOPO_KINDS - 1> children;
    // The reverse of children for the two many-to-one steps: the coedges of each edge and the
    // edges of each vertex.
    std::vector<std::vector<std::int32_t>> edge_coedges;
    std::vector<std::vector<std::int32_t>> vertex_edges;
    // The shape the body had when it was last known to pass the kernel's check (sound_inner.h):
    // it answers for the body only while the body still has that very shape.
    TopoDS_Shape sound;
};

// A curve: a 3D curve, or a curve in the parameter space of a surface (kind 3006).
struct Curve {
    Handle(Geom_Curve) curve;
    Handle(Geom2d_Curve) curve2d;
    Handle(Geom_Surface) surface;  // of a parameter-space curve
    std::int32_t kind = 0;         // 3001 .. 3009
    kernel_tag owner = 0;          // the topology or curve it belongs to; 0 for a free curve
    kernel_tag basis = 0;          // tag of the basis of a kind-3009 curve, once asked
    kernel_tag surface_tag = 0;    // tag of the surface of a parameter-space curve, once asked
};

struct Surface {
    Handle(Geom_Surface) surface;
    std::int32_t kind = 0;  // 4001 .. 4011
    kernel_tag owner = 0;
    kernel_tag base = 0;  // the base of a kind-4008 surface, or the basis curve of a
                          // kind-4009 or 4010 one, once asked
};

struct Point {
    gp_Pnt position;
    kernel_tag owner = 0;
};

struct Definition {
    std::string name;
};

// An attribute: integer and real fields under a definition, on an owner; members are further
// entities the attribute is attached to.
struct Attribute {
    kernel_tag definition = 0;
    kernel_tag owner = 0;
    kernel_tag next = 0;  // the next object in the owner's chain
    std::vector<std::int32_t> ints;
    std::vector<double> reals;
    std::vector<kernel_tag> members;
};

// An identity: a numbered object on an owner that gathers the entities standing for one named
// thing; its value is the number that names it, its identifier is kept like an entity's.
struct Identity {
    kernel_tag owner = 0;
    kernel_tag next = 0;
    std::int32_t value = 0;
    std::int32_t identifier = 0;
    std::vector<kernel_tag> items;
};

struct List {
    std::int32_t kind = 0;            // 10001 integers, 10002 reals, 10003 tags
    std::vector<std::int32_t> words;  // integers and tags
    std::vector<double> reals;
};

// ---- Slots ---------------------------------------------------------------------------------
// A slot: the kind of its object and where the object lives. Topology: the body's tag and the
// index in its list; everything else: the index in the pool of its kind.
struct Slot {
    kobj kind = kobj::none;
    std::int32_t place = 0;
    std::int32_t index = 0;
    kernel_tag attached = 0;  // the first attribute or identity on the object
};

// Objects of one kind; a freed place is used again by the next object (tags never are).
template <typename T>
struct Pool {
    std::vector<T> items;
    std::vector<std::int32_t> free;

    std::int32_t add(T&& item) {
        if (free.empty()) {
            items.push_back(std::move(item));
            return static_cast<std::int32_t>(items.size() - 1);
        }
        const std::int32_t place = free.back();
        free.pop_back();
        items[place] = std::move(item);
        return place;
    }
    void remove(std::int32_t place) {
        items[place] = T{};
        free.push_back(place);
    }
};

// A cut placed on a face (entry 38): the iso-parameter line at value, of u (in_u) or of v.
// Its handle is its place plus one; the cut is kept for every face cut with it (entry 223).
struct PlacedCut {
    bool in_u = false;
    double value = 0.0;
};

struct TableState {
    std::vector<Slot> slots;  // tag t is slots[t - 1]
    std::vector<PlacedCut> cuts;
    Pool<Body> bodies;
    Pool<Curve> curves;
    Pool<Surface> surfaces;
    Pool<Point> points;
    Pool<List> lists;
    Pool<gp_Trsf> transforms;
    Pool<Definition> definitions;
    Pool<Attribute> attributes;
    Pool<Identity> identities;
    std::vector<kernel_tag> definition_tags;  // every definition, in the order made
    // The live bodies' tags, ascending. Tags are never reused, so the slots only grow over a
    // run: what looks for every body (the checkpoints' snapshots) walks these instead.
    std::vector<kernel_tag> live_bodies;
    std::int32_t identifiers = 0;      // the last long-lived identifier given out
    std::int32_t identity_values = 0;  // the last identity value given out
};
// The kernel's one table, owned by table.cpp. Its lookups are inline here because every entry
// starts with one.
extern constinit TableState kernel_table;

// The slot of a live object, null for a tag that names nothing.
inline const Slot* slot_of(kernel_tag tag) {
    if (tag < 1 || static_cast<std::size_t>(tag) > kernel_table.slots.size()) return nullptr;
    const Slot& slot = kernel_table.slots[tag - 1];
    return slot.kind == kobj::none ? nullptr : &slot;
}

inline kobj tag_kind(kernel_tag tag) {  // kobj::none for a tag that names nothing
    const Slot* slot = slot_of(tag);
    return slot == nullptr ? kobj::none : slot->kind;
}

// The slot of a tag when it holds the given kind; null with *code set to 10 (no live object) or
// 11 (another kind).
inline const Slot* slot_of_kind(kernel_tag tag, kobj kind, std::int32_t* code) {
    const Slot* slot = slot_of(tag);
    if (slot == nullptr) {
        *code = KERNEL_BAD_TAG;
        return nullptr;
    }
    if (slot->kind != kind) {
        *code = KERNEL_WRONG_KIND;
        return nullptr;
    }
    return slot;
}

// The object behind a tag, or null with *code set as slot_of_kind sets it.
template <typename T>
T* pooled_of(kernel_tag tag, kobj kind, Pool<T>& pool, std::int32_t* code) {
    const Slot* slot = slot_of_kind(tag, kind, code);
    return slot == nullptr ? nullptr : &pool.items[slot->place];
}
inline Body* body_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::body, kernel_table.bodies, code);
}
inline Curve* curve_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::curve, kernel_table.curves, code);
}
inline Surface* surface_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::surface, kernel_table.surfaces, code);
}
inline Point* point_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::point, kernel_table.points, code);
}
inline List* list_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::list, kernel_table.lists, code);
}
// The words of a list that is not a list of reals; 10 or 11 when the tag names no list, 12 for a
// list of reals.
inline std::int32_t list_words_of(kernel_tag tag, std::vector<std::int32_t>* words) {
    std::int32_t code = KERNEL_OK;
    const List* list = list_of(tag, &code);
    if (list == nullptr) return code;
    if (list->kind == KERNEL_LIST_REALS) return KERNEL_BAD_ARGUMENT;
    words->assign(list->words.begin(), list->words.end());
    return KERNEL_OK;
}
inline gp_Trsf* transform_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::transform, kernel_table.transforms, code);
}
inline Definition* definition_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::definition, kernel_table.definitions, code);
}
inline Attribute* attribute_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::attribute, kernel_table.attributes, code);
}
inline Identity* identity_of(kernel_tag tag, std::int32_t* code) {
    return pooled_of(tag, kobj::identity, kernel_table.identities, code);
}

// A topology entity: its body and index; null with *code set as above for any other tag.
// For the body itself, kind is kobj::body and index 0.
struct TopoRef {
    Body* body;
    kobj kind;
    std::int32_t index;
    TopoItem& item() const { return body->items[topo_index(kind)][index]; }
    kernel_tag tag() const { return kind == kobj::body ? body->tag : item().tag; }
};
bool topo_of(kernel_tag tag, TopoRef* ref, std::int32_t* code);

// ---- Making and deleting
// ------------------------------------------------------------------------- A body over a shape:
// its topology is listed and every entity gets its tag. A lone face is put in a shell first.
kernel_tag body_register(const TopoDS_Shape& shape);
// Lists the entities of every kind of body.shape in their fixed orders, with their relations
// (tags are left to the caller).
void topology_list(Body& body);
// Gives a body a new shape made from its own (an edge added, say): the entities whose shapes it
// still holds keep their tags, identifiers and what hangs on them, and so do those the pairs
// (old shape, new shape) name as carried on; the rest of the new ones get new tags, and the
// entities it no longer holds die with their attachments and geometry.
void body_restructure(Body& body, const TopoDS_Shape& shape,
                      const std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>>& carried = {});

// Gives a body the shape grown from its own by one new edge added as the shape's last member
// (its vertices new or the body's own): the body's listing and tags stay, the edge and its new
// vertices are listed behind them with new tags. The same as body_restructure on the grown shape,
// without listing the whole body again for each edge of a profile.
void body_edge_append(Body& body, const TopoDS_Shape& grown, const TopoDS_Shape& edge);

// Geometry objects. The curve and surface kinds are found here; a parabola or hyperbola is
// carried as a rational B-spline (bounded ones only) and a Bezier form as a B-spline. Answers 0
// with *code set when the kernel cannot hold the curve.
kernel_tag curve_register(const Handle(Geom_Curve) & curve, kernel_tag owner, std::int32_t* code);
kernel_tag curve2d_register(const Handle(Geom2d_Curve) & curve,
                            const Handle(Geom_Surface) & surface, kernel_tag owner);
kernel_tag surface_register(const Handle(Geom_Surface) & surface, kernel_tag owner);
kernel_tag point_register(const gp_Pnt& position, kernel_tag owner);
kernel_tag list_register(std::int32_t kind);
kernel_tag transform_register(const gp_Trsf& transform);
kernel_tag definition_register(const std::string& name);
// An attribute or identity on an owner, at the end of the owner's chain.
kernel_tag attribute_register(Attribute&& attribute);
kernel_tag identity_register(Identity&& identity);
// The attributes and identities on an object, in the order they were made.
std::vector<kernel_tag> attached_to(kernel_tag owner);
// A new long-lived identifier.
std::int32_t identifier_new();
// Puts an object back under the tag it had (a rollback); the tag must be dead now.
void slot_revive(kernel_tag tag, const Slot& slot);
// Deletes an object and what it owns whatever owns it (a rollback replaces it whole).
void object_drop(kernel_tag tag);

// A new array of tags from the host's allocator for a by-value function's answer (library.cpp).
std::int32_t tags_array_answer(const std::vector<kernel_tag>& tags, std::int32_t* count,
                               kernel_tag** array);

// ---- Attributes (attributes.cpp) ---------------------------------------------------------------
// After a copy: for each pair (entity, its copy) the copy takes the entity's identifier and a
// copy of its attributes and identities, whose entity tags are mapped through the same pairs.
void attachments_follow(const std::vector<std::pair<kernel_tag, kernel_tag>>& map);

// Deletes an object and everything it owns (attributes and identities with it). 10 for a dead
// tag, 13 for an object that belongs to a body or curve. An attribute or identity is deleted
// alone, out of its owner's chain; a definition is never deleted (13).
std::int32_t object_delete(kernel_tag tag);

// The normalised form of a curve as the kernel keeps it, and its kind (0 when not held).
Handle(Geom_Curve) curve_normalise(const Handle(Geom_Curve) & curve, std::int32_t* kind);
std::int32_t surface_kind(const Handle(Geom_Surface) & surface);

// A new list holding the given words or reals.
kernel_tag list_of_words(std::int32_t kind, const std::vector<std::int32_t>& words);
kernel_tag list_of_reals(const std::vector<double>& reals);

// ---- The change report (changes.cpp) -----------------------------------------------------------
// A modelling operation begins a new report, then notes each change with a kind (14401 made,
// 14402 gone, 14403 changed) and a partner (the entity it came from, 0 when none).
void change_report_begin();
void change_note(std::int32_t kind, kernel_tag entity, std::int32_t partner);
// The partner of every change noted for the entity.
void change_partner_set(kernel_tag entity, std::int32_t partner);
// A body just made: the body and every entity of it, made.
void change_note_body_made(const Body& body);

// ---- Topology (topology.cpp) --------------------------------------------------------------------
kobj kind_of_code(std::int32_t code);  // kobj::none for a code that names no topology kind
std::int32_t code_of_kind(kobj kind);
// The entities of a kind related to an entity (entry 131).
std::vector<kernel_tag> related_entities(const TopoRef& ref, kobj target);
std::int32_t edge_class(const TopoRef& ref);
std::int32_t loop_kind(const TopoRef& ref);
// 1 when a face or coedge runs with its geometry, 0 against it; 1 for the other kinds.
std::int32_t topology_sense(const TopoRef& ref);
// The tag of the geometry an entity carries, made once and kept with the entity; 0 with *code
// set (96 none, 22 a kind that carries none).
kernel_tag geometry_of(const TopoRef& ref, std::int32_t* code);
// Replaces a body's shape by one of the same structure (moved or scaled): the entities take
// the new shapes in the same order and keep their tags, and geometry already handed out follows.
// False when the structure differs.
[[nodiscard]] bool body_reshape(Body& body, const TopoDS_Shape& shape);
// The shape of an entity standing alone: a body's shape, a face, loop (wire), edge or vertex;
// a coedge gives its edge.
TopoDS_Shape entity_shape(const TopoRef& ref);
// A new body made of a deep copy of an entity (a body: all of it) that keeps the identifiers,
// attributes and identities of every entity copied.
kernel_tag body_copy_of(const TopoRef& source);

// The curve of an edge, the surface of a face (made once); null with *code set.
Curve* edge_curve(kernel_tag edge, std::int32_t* code);
Surface* face_surface_of(kernel_tag face, std::int32_t* code);
// The curve behind a curve tag or an edge (its curve); null with *code set otherwise.
inline Curve* curve_or_edge_curve(kernel_tag tag, std::int32_t* code) {
    const Slot* slot = slot_of(tag);
    if (slot != nullptr && slot->kind == kobj::curve)
        return &kernel_table.curves.items[slot->place];
    if (slot != nullptr && slot->kind == kobj::edge) return edge_curve(tag, code);
    return curve_of(tag, code);
}
// The surface behind a surface tag or a face (its surface); null with *code set otherwise.
inline Surface* surface_or_face_surface(kernel_tag tag, std::int32_t* code) {
    const Slot* slot = slot_of(tag);
    if (slot != nullptr && slot->kind == kobj::surface)
        return &kernel_table.surfaces.items[slot->place];
    if (slot != nullptr && slot->kind == kobj::face) return face_surface_of(tag, code);
    return surface_of(tag, code);
}
