// Topology of kernel bodies: fixed orders (the explorer's order of each kind), relations both
// ways, classes and kinds, the geometry entities carry, copies and deletion, and the arrays
// handed to callers.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "runtime/heap.h"
#include "services/kernel/kernel_testing.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"
#include "services/kernel/table_inner.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::KernelTest;
using kernel_testing::related;

class KernelTopology : public KernelTest {};

// Kind and tag come in by value so that constants such as KERNEL_FACE have an address to pass on.
// The count starts at -1, which no expected count equals, so a call that writes nothing cannot
// pass as an empty list.
std::int32_t count_of(kernel_tag tag, std::int32_t kind) {
    std::int32_t count = -1, error = -1;
    kernel_entry_137(&tag, &kind, &count, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return count;
}

// A failed call is recorded as a test failure here, but the code is still returned, so the loops
// that gather classes run on to their end.
std::int32_t edge_class_of(kernel_tag edge) {
    std::int32_t code = 0, error = -1;
    kernel_entry_101(&edge, &code, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return code;
}

// A square sheet with a round hole: one face, an outer and an inner loop.
kernel_tag holed_sheet() {
    // The plane z = 0 trimmed to a 4 by 4 square gives the outer loop four edges; the circle of
    // radius 0.5 adds a fifth.
    BRepBuilderAPI_MakeFace face(gp_Pln(), -2, 2, -2, 2);
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 0.5)).Edge();
    TopoDS_Wire hole = BRepBuilderAPI_MakeWire(circle).Wire();
    // The circle runs the same way round the plane's normal as the outer loop. A hole has to run
    // the other way, so that the face's material lies outside the circle.
    hole.Reverse();
    face.Add(hole);
    return body_register(face.Face());
}

// Each row lists only the kinds it wants compared; a kind left out, such as the cylinder's shell,
// is not checked.
TEST_F(KernelTopology, CountsOfEveryKind) {
    struct Case {
        const char* what;
        kernel_tag body;
        std::int32_t type;
        std::map<std::int32_t, std::int32_t> counts;
    };
    // The box has one loop per face and four coedges per loop, 6 * 4 = 24, which is also two for
    // each of its 12 edges. The cylinder has two circles and a seam: its side loop runs both
    // circles and the seam twice, 4 coedges, and each cap adds one, 6 in all.
    const Case cases[] = {
        {"box",
         box_body(),
         KERNEL_SOLID,
         {{KERNEL_SHELL, 1},
          {KERNEL_FACE, 6},
          {KERNEL_LOOP, 6},
          {KERNEL_COEDGE, 24},
          {KERNEL_EDGE, 12},
          {KERNEL_VERTEX, 8}}},
        {"cylinder",
         cylinder_body(),
         KERNEL_SOLID,
         {{KERNEL_FACE, 3},
          {KERNEL_LOOP, 3},
          {KERNEL_COEDGE, 6},
          {KERNEL_EDGE, 3},
          {KERNEL_VERTEX, 2}}},
        {"holed sheet",
         holed_sheet(),
         KERNEL_SHEET,
         {{KERNEL_SHELL, 1}, {KERNEL_FACE, 1}, {KERNEL_LOOP, 2}, {KERNEL_EDGE, 5}}},
    };
    for (const Case& c : cases) {
        std::int32_t type = 0, error = -1;
        kernel_entry_095(&c.body, &type, &error);
        EXPECT_EQ(type, c.type) << c.what;
        for (const auto& [kind, count] : c.counts)
            EXPECT_EQ(count_of(c.body, kind), count) << c.what << " kind " << kind;
        // Asked for its body, a body answers with itself, exactly once.
        EXPECT_EQ(related(c.body, KERNEL_BODY), std::vector<kernel_tag>{c.body}) << c.what;
        // A face and an edge answer for the body that holds them.
        for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE}) {
            // The bounds-checked at() throws on an empty list, so a body that lists no face or
            // edge fails the test instead of being read past its end.
            const kernel_tag item = related(c.body, kind).at(0);
            // Cleared so that the answer for the body, still in the variable, cannot pass for the
            // answer for its face or edge.
            type = 0;
            kernel_entry_095(&item, &type, &error);
            EXPECT_EQ(type, c.type) << c.what << " kind " << kind;
        }
    }
    // A body created with nothing in it is neither solid nor sheet. Counting its faces still
    // succeeds, since count_of also expects KERNEL_OK, and gives 0.
    std::int32_t empty = 0, type = 0, error = -1;
    kernel_entry_061(&empty, &error);
    kernel_entry_095(&empty, &type, &error);
    EXPECT_EQ(type, KERNEL_OTHER_BODY);
    EXPECT_EQ(count_of(empty, KERNEL_FACE), 0);
}

// The same body always lists its entities in the same order, a copy lists the same structure in
// the same order, and a moved body keeps its tags.
// The listing holds the shells, faces, edges and vertices of a shape in the order an explorer
// of each kind meets them first: shared entities, the same entity placed twice, free edges and
// vertices beside solids, and a sheet with a hole.
TEST_F(KernelTopology, TheListingFollowsTheExplorerOrderOfEachKind) {
    BRep_Builder builder;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(5, 0, 0));
    // By kind the compound holds 2 shells, 12 faces, 25 edges (1 + 12 + 12) and 19 vertices (2 + 8
    // + 8 + 1).
    TopoDS_Compound mixed;
    builder.MakeCompound(mixed);
    // The free edge goes in before the solids and the free vertex after them, so a listing that
    // took the solids first, or the loose entities first, would differ from the explorer's order.
    builder.Add(mixed, BRepBuilderAPI_MakeEdge(gp_Pnt(9, 9, 9), gp_Pnt(9, 9, 10)).Edge());
    builder.Add(mixed, box);
    // The second box shares its underlying shapes with the first and differs only in location.
    // IsSame compares both, so its entities count as separate ones.
    builder.Add(mixed, box.Moved(TopLoc_Location(shift)));
    builder.Add(mixed, BRepBuilderAPI_MakeVertex(gp_Pnt(7, 7, 7)).Vertex());
    // The explorer stands on the first face as soon as it is built. That face is already listed
    // through the box, so adding it again must not lengthen the list.
    TopExp_Explorer first_face(box, TopAbs_FACE);
    builder.Add(mixed, first_face.Current());  // a face of the box again
    BRepBuilderAPI_MakeFace holed(gp_Pln(), -2, 2, -2, 2);
    TopoDS_Wire hole = BRepBuilderAPI_MakeWire(
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 0.5)).Edge()).Wire();
    hole.Reverse();
    holed.Add(hole);
    struct Case {
        const char* what;
        TopoDS_Shape shape;
    };
    const Case cases[] = {
        {"a box", box},
        {"a sphere", BRepPrimAPI_MakeSphere(2).Shape()},
        {"a mixed compound", mixed},
        {"a sheet with a hole", holed.Face()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body is filled by hand and never registered, so topology_list is tested alone,
        // working from nothing but the shape.
        Body listed;
        listed.shape = c.shape;
        topology_list(listed);
        // Only these four kinds are compared with an explorer; loops and coedges are left out of
        // this check.
        for (const kobj kind : {kobj::shell, kobj::face, kobj::edge, kobj::vertex}) {
            const auto type = kind == kobj::shell  ? TopAbs_SHELL
                              : kind == kobj::face ? TopAbs_FACE
                              : kind == kobj::edge ? TopAbs_EDGE
                                                   : TopAbs_VERTEX;
            // MapShapes walks the shape with an explorer of the given type and skips a shape it
            // already holds, so the map's order is the order of first meeting.
            TopTools_IndexedMapOfShape explored;
            TopExp::MapShapes(c.shape, type, explored);
            const auto& items = listed.items[topo_index(kind)];
            // The sizes must agree before the loop below, which indexes the items by the map's
            // extent.
            ASSERT_EQ(items.size(), static_cast<std::size_t>(explored.Extent()));
            // The map counts from 1 and the items from 0. IsSame ignores orientation, so an edge
            // first met reversed still matches.
            for (int i = 1; i <= explored.Extent(); ++i)
                EXPECT_TRUE(items[i - 1].shape.IsSame(explored(i))) << "place " << i;
        }
    }
}

// A body given a new shape keeps the tag of each entity the new shape continues: the same
// entity (each old one continued once, the first of its list not yet taken, so that two loops
// running one edge the same way keep their coedges apart), or the old shape of the first carried
// pair that names the new one; anything else is new.
TEST_F(KernelTopology, ARestructuredBodyKeepsTheTagsOfWhatItContinuesInOrder) {
    BRep_Builder builder;
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    // Two faces of one plane bounded by the one loop, run the same way by both.
    const TopoDS_Wire square = BRepBuilderAPI_MakeWire(
        BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge(),
        BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)).Edge(),
        BRepBuilderAPI_MakeEdge(gp_Pnt(1, 1, 0), gp_Pnt(0, 0, 0)).Edge()).Wire();
    // Both faces are built on the same wire, so each of its three edges is run twice in the same
    // direction. The shape and orientation of such a coedge are not enough to tell which face it
    // belongs to.
    TopoDS_Compound twins;
    builder.MakeCompound(twins);
    builder.Add(twins, BRepBuilderAPI_MakeFace(gp_Pln(), square).Face());
    builder.Add(twins, BRepBuilderAPI_MakeFace(gp_Pln(), square).Face());
    gp_Trsf shift;
    shift.SetTranslation(gp_Vec(0, 0, 7));
    // The new location makes each face, edge and vertex of the moved box differ from the old one
    // under IsSame, so a tag can be kept only through a carried pair.
    const TopoDS_Shape moved = box.Moved(TopLoc_Location(shift));
    // Moving changes the location but not the structure, so place i in both maps is the same face
    // before and after.
    TopTools_IndexedMapOfShape faces, moved_faces;
    TopExp::MapShapes(box, TopAbs_FACE, faces);
    TopExp::MapShapes(moved, TopAbs_FACE, moved_faces);
    // Each face carried to its moved self; a later pair naming the first moved face again is
    // not the one that counts.
    std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
    for (int i = 1; i <= faces.Extent(); ++i) carried.emplace_back(faces(i), moved_faces(i));
    // If the last pair won, moved face 1 would take the tag of old face 2, and the place by place
    // check would fail at place 0.
    carried.emplace_back(faces(2), moved_faces(1));
    struct Case {
        const char* what;
        TopoDS_Shape before, after;
        std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> carried;
        // A kind named in neither list is not checked: for the moved box these are the shells,
        // loops and coedges.
        std::vector<kobj> kept, renewed;  // kinds whose tags stay place by place; all new
    };
    // All six kinds, for the cases where the new shape is the old one and every tag has to stay.
    const std::vector<kobj> all = {kobj::shell,  kobj::face, kobj::loop,
                                   kobj::coedge, kobj::edge, kobj::vertex};
    const Case cases[] = {
        {"a box as it was", box, box, {}, all, {}},
        {"two faces on one loop", twins, twins, {}, all, {}},
        {"a box moved, its faces carried", box, moved, carried, {kobj::face},
         {kobj::edge, kobj::vertex}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t code = KERNEL_OK;
        Body* body = body_of(body_register(c.before), &code);
        ASSERT_NE(body, nullptr);
        // A copy, not a reference: the restructuring rewrites the body's items, and the old tags
        // are needed afterwards for comparison.
        const auto before = body->items;
        body_restructure(*body, c.after, c.carried);
        for (const kobj kind : c.kept) {
            const auto& items = body->items[topo_index(kind)];
            const auto& old = before[topo_index(kind)];
            ASSERT_EQ(items.size(), old.size()) << topo_index(kind);
            for (std::size_t i = 0; i < items.size(); ++i)
                EXPECT_EQ(items[i].tag, old[i].tag) << topo_index(kind) << " place " << i;
        }
        // Each new tag is compared with every old tag of its kind, not just the one at its place,
        // so an old tag that turned up at another place would be caught too.
        for (const kobj kind : c.renewed)
            for (const TopoItem& item : body->items[topo_index(kind)])
                for (const TopoItem& old : before[topo_index(kind)])
                    EXPECT_NE(item.tag, old.tag) << topo_index(kind);
    }
}

// Tags are compared directly where the body stays the same one. For the copy, whose entities have
// tags of their own, the faces are matched by their bounds instead.
TEST_F(KernelTopology, OrdersAreFixedAndFollowCopiesAndMoves) {
    const kernel_tag body = box_body(1, 2, 3);
    const std::vector<kernel_tag> faces = related(body, KERNEL_FACE);
    const std::vector<kernel_tag> edges = related(body, KERNEL_EDGE);
    EXPECT_EQ(related(body, KERNEL_FACE), faces);
    EXPECT_EQ(related(body, KERNEL_EDGE), edges);

    std::int32_t copy = 0, error = -1;
    kernel_entry_027(&body, &copy, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> copied = related(copy, KERNEL_FACE);
    ASSERT_EQ(copied.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        double a[6], b[6];
        // The six faces of a box have six different sets of bounds, so two faces swapped in the
        // copy's order would show here.
        kernel_entry_094(&faces[i], a, &error);
        kernel_entry_094(&copied[i], b, &error);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-9) << "face " << i;
    }

    std::int32_t surface = 0, sense = 0;
    // The surface's tag is taken before the move on purpose; the last check of this test asks that
    // same tag again.
    kernel_entry_141(&faces[0], &surface, &sense, &error);
    // The translation is given as a direction and a length, here 5 along x.
    const double shift[3] = {1, 0, 0}, distance = 5;
    std::int32_t move = 0;
    kernel_entry_051(shift, &distance, &move, &error);
    kernel_entry_003(&body, &move, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(related(body, KERNEL_FACE), faces);
    EXPECT_EQ(related(body, KERNEL_EDGE), edges);
    double moved[6], original[6];
    kernel_entry_094(&faces[0], moved, &error);
    // The copy was made before the move and does not follow it, so its first face still gives the
    // original position.
    kernel_entry_094(&copied[0], original, &error);
    EXPECT_NEAR(moved[0], original[0] + 5, 1e-9);
    // The surface handed out before the move follows its face.
    double origin[3], axis[3], first = 0, second = 0;
    std::int32_t kind = 0, orientation = 0;
    // The plane's origin had x = 0 before the move, so 5 shows that the old tag reads the current
    // geometry, not values kept from when it was handed out.
    kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &orientation, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_NEAR(origin[0], 5, 1e-9);
}

// Relations are followed down and then back up on a box, where the numbers are known: an edge has
// two faces, two vertices and two coedges, and a corner joins three edges.
TEST_F(KernelTopology, RelationsAgreeBothWays) {
    const kernel_tag body = box_body();
    for (const kernel_tag edge : related(body, KERNEL_EDGE)) {
        const std::vector<kernel_tag> faces = related(edge, KERNEL_FACE);
        ASSERT_EQ(faces.size(), 2u) << "a box edge lies between two faces";
        for (const kernel_tag face : faces) {
            // The way back: an edge that names a face must be found among that face's own edges.
            const std::vector<kernel_tag> face_edges = related(face, KERNEL_EDGE);
            EXPECT_NE(std::find(face_edges.begin(), face_edges.end(), edge), face_edges.end());
        }
        EXPECT_EQ(related(edge, KERNEL_VERTEX).size(), 2u);
        EXPECT_EQ(related(edge, KERNEL_COEDGE).size(), 2u);
        EXPECT_EQ(related(edge, KERNEL_BODY), std::vector<kernel_tag>{body});
    }
    for (const kernel_tag vertex : related(body, KERNEL_VERTEX))
        EXPECT_EQ(related(vertex, KERNEL_EDGE).size(), 3u);
    for (const kernel_tag face : related(body, KERNEL_FACE)) {
        const std::vector<kernel_tag> loops = related(face, KERNEL_LOOP);
        ASSERT_EQ(loops.size(), 1u);
        // A loop's coedges run through its edges in order, each edge once.
        const std::vector<kernel_tag> coedges = related(loops[0], KERNEL_COEDGE);
        ASSERT_EQ(coedges.size(), 4u);
        std::vector<kernel_tag> through;
        for (const kernel_tag coedge : coedges) {
            std::int32_t edge = 0, error = -1;
            const std::int32_t kind = KERNEL_EDGE;
            // This entry gives a single related entity rather than a list, which suits a coedge,
            // since it runs along one edge.
            kernel_entry_139(&coedge, &kind, &edge, &error);
            through.push_back(edge);
        }
        // Whole vectors are compared, so the order round the loop must agree as well as the set of
        // edges.
        EXPECT_EQ(through, related(loops[0], KERNEL_EDGE));
        std::int32_t owner = 0, error = -1;
        const std::int32_t kind = KERNEL_FACE;
        // The same entry also goes upwards, from a loop to the face it bounds.
        kernel_entry_139(&loops[0], &kind, &owner, &error);
        EXPECT_EQ(owner, face);
    }
    // Everything below the body, kind by kind from the top.
    EXPECT_EQ(related(body, KERNEL_ALL_BELOW).size(), 1u + 6 + 6 + 24 + 12 + 8);
}

TEST_F(KernelTopology, EdgeClassesAndLoopKinds) {
    const kernel_tag cylinder = cylinder_body();
    std::vector<std::int32_t> classes;
    for (const kernel_tag edge : related(cylinder, KERNEL_EDGE))
        classes.push_back(edge_class_of(edge));
    // The test is about which classes occur, not their order in the body. The expected list is
    // therefore written in ascending order of the codes, with the seam first.
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<std::int32_t>{KERNEL_EDGE_SEAM, KERNEL_EDGE_CLOSED,
                                                  KERNEL_EDGE_CLOSED}));
    for (const kernel_tag edge : related(box_body(), KERNEL_EDGE))
        EXPECT_EQ(edge_class_of(edge), KERNEL_EDGE_OPEN);
    const kernel_tag sphere = body_register(BRepPrimAPI_MakeSphere(1).Shape());
    // The comparison adds 0 or 1 per edge. A sphere also has a seam running from pole to pole,
    // which is not degenerate and must not be counted.
    std::int32_t degenerate = 0;
    for (const kernel_tag edge : related(sphere, KERNEL_EDGE))
        degenerate += edge_class_of(edge) == KERNEL_EDGE_DEGENERATE;
    EXPECT_EQ(degenerate, 2);  // the poles

    std::vector<std::int32_t> kinds;
    for (const kernel_tag loop : related(holed_sheet(), KERNEL_LOOP)) {
        std::int32_t kind = 0, error = -1;
        kernel_entry_106(&loop, &kind, &error);
        kinds.push_back(kind);
    }
    // Sorted for the same reason as the classes above: either loop may be listed first.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{KERNEL_LOOP_OUTER, KERNEL_LOOP_INNER}));
}

// The key chooses the form of the record. For the face, key 3 gives topology and then face, while
// key 6 puts the face in the first field; for the surface, keys 5 and 6 give the same three
// fields.
TEST_F(KernelTopology, ClassificationRecords) {
    const kernel_tag body = box_body();
    const kernel_tag face = related(body, KERNEL_FACE)[0];
    const kernel_tag edge = related(body, KERNEL_EDGE)[0];
    std::int32_t surface = 0, sense = 0, error = -1;
    kernel_entry_141(&face, &surface, &sense, &error);
    struct Case {
        kernel_tag tag;
        std::int32_t key;
        std::array<std::int32_t, 3> record;
    };
    const Case cases[] = {
        {body, 5, {KERNEL_TOPOLOGY, KERNEL_BODY, KERNEL_SOLID}},
        {face, 3, {KERNEL_TOPOLOGY, KERNEL_FACE, 0}},
        {edge, 5, {KERNEL_TOPOLOGY, KERNEL_EDGE, KERNEL_EDGE_OPEN}},
        {surface, 5, {KERNEL_GEOMETRY, KERNEL_SURFACE, KERNEL_PLANE}},
        {surface, 6, {KERNEL_GEOMETRY, KERNEL_SURFACE, KERNEL_PLANE}},
        {face, 6, {KERNEL_FACE, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<std::int32_t, 3> record{};
        std::int32_t count = 0;
        kernel_entry_102(&c.tag, &c.key, record.data(), &count, &error);
        EXPECT_EQ(error, KERNEL_OK);
        EXPECT_EQ(record, c.record) << "tag " << c.tag << " key " << c.key;
        // The count is 3 even where the last fields are 0, so it does not tell how many fields
        // carry a meaning.
        EXPECT_EQ(count, 3);
    }
    // The variables are shared by both refused keys and checked once after the loop; a write by
    // either call would have replaced the -7.
    std::int32_t record[3] = {-7, -7, -7}, count = -7;
    for (const std::int32_t key : {4, 10}) {
        kernel_entry_102(&face, &key, record, &count, &error);
        EXPECT_EQ(error, KERNEL_NOT_APPLICABLE) << key;
    }
    EXPECT_EQ(record[0], -7);
    EXPECT_EQ(count, -7);
}

// A sphere is used because it has edges with and without a curve, which shows two different
// refusals: KERNEL_NOT_APPLICABLE for a loop or a body, and KERNEL_NO_GEOMETRY for an edge shrunk
// to a pole.
TEST_F(KernelTopology, GeometryCarriedByEntities) {
    const kernel_tag sphere = body_register(BRepPrimAPI_MakeSphere(1).Shape());
    const kernel_tag face = related(sphere, KERNEL_FACE)[0];
    struct Case {
        const char* what;
        kernel_tag tag;
        std::int32_t expected;
    };
    std::vector<Case> cases = {{"face", face, KERNEL_OK},
                               {"loop", related(sphere, KERNEL_LOOP)[0], KERNEL_NOT_APPLICABLE},
                               {"body", sphere, KERNEL_NOT_APPLICABLE},
                               {"vertex", related(sphere, KERNEL_VERTEX)[0], KERNEL_OK},
                               {"coedge", related(sphere, KERNEL_COEDGE)[0], KERNEL_OK}};
    for (const kernel_tag edge : related(sphere, KERNEL_EDGE))
        cases.push_back(
            {"edge", edge,
             edge_class_of(edge) == KERNEL_EDGE_DEGENERATE ? KERNEL_NO_GEOMETRY : KERNEL_OK});
    for (const Case& c : cases) {
        std::int32_t geometry = -7, sense = -7, error = -1;
        kernel_entry_141(&c.tag, &geometry, &sense, &error);
        EXPECT_EQ(error, c.expected) << c.what;
        // A refused call must leave its output alone, and there is no tag to ask for again, so the
        // rest of the loop is skipped.
        if (c.expected != KERNEL_OK) {
            EXPECT_EQ(geometry, -7) << c.what;
            continue;
        }
        EXPECT_GT(geometry, 0) << c.what;
        std::int32_t again = 0;
        kernel_entry_141(&c.tag, &again, &sense, &error);
        EXPECT_EQ(again, geometry) << c.what << ": one geometry tag per entity";
    }
    // The face's surface is also reached through the relation entry, with KERNEL_SURFACE as the
    // kind asked for.
    std::int32_t surface = -7, error = -1;
    const std::int32_t key = KERNEL_SURFACE;
    kernel_entry_139(&face, &key, &surface, &error);
    EXPECT_EQ(error, KERNEL_OK);
    std::int32_t record[3] = {}, count = 0;
    // Key 5 puts the particular kind of surface in the third field, which is the one checked
    // below.
    const std::int32_t classify = 5;
    kernel_entry_102(&surface, &classify, record, &count, &error);
    EXPECT_EQ(record[2], KERNEL_SPHERE);
}

// The order matters: the face and its surface are refused while the body lives, and deleting the
// body then ends all three tags at once.
TEST_F(KernelTopology, DeletionOfBodiesAndWhatBelongsToThem) {
    const kernel_tag body = box_body();
    const kernel_tag face = related(body, KERNEL_FACE)[0];
    std::int32_t surface = 0, sense = 0, error = -1;
    kernel_entry_141(&face, &surface, &sense, &error);
    kernel_entry_086(&face, &error);
    EXPECT_EQ(error, KERNEL_OWNED);
    kernel_entry_086(&surface, &error);
    EXPECT_EQ(error, KERNEL_OWNED);
    kernel_entry_086(&body, &error);
    EXPECT_EQ(error, KERNEL_OK);
    for (const kernel_tag gone : {body, face, surface}) {
        double box_out[6] = {};
        kernel_entry_094(&gone, box_out, &error);
        EXPECT_EQ(error, KERNEL_BAD_TAG) << gone;
    }
}

TEST_F(KernelTopology, ItemArraysComeFromTheHostAllocator) {
    const kernel_tag body = box_body();
    const kernel_tag edge = related(body, KERNEL_EDGE)[0];
    std::int32_t count = 0;
    kernel_tag* faces = nullptr;
    // The assertion stops the test on failure, since the next lines read the array through the
    // pointer and count.
    ASSERT_EQ(kernel_entity_items_d(edge, &count, &faces), KERNEL_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::vector<kernel_tag>(faces, faces + count), related(edge, KERNEL_FACE));
    // The array belongs to the caller, who gives it back with mem_free.
    mem_free(faces);
    kernel_tag* all = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &count, &all), KERNEL_OK);
    EXPECT_EQ(count, 6);
    mem_free(all);
}

// The host's allocator raises out of memory while the kernel makes an array: its own guard's
// handler runs, the call answers 1065 with nothing written, and the caller re-raises.
TEST_F(KernelTopology, UnwindingAllocatorEndsTheCallWith1065) {
    // Static because the member functions of a local struct cannot use the automatic variables of
    // the function around it.
    static std::int32_t handler_runs = 0;
    struct Host {
        static void stop(message_code, void*) {
            ++handler_runs;
            (void)kernel_error_recover();
        }
        // The report raises the error under the guard just pushed, so control goes to stop; the
        // pop and the null return are reached only if the report comes back.
        static void* allocate(std::int32_t size) {
            const std::int32_t id = guard_push_jump(stop, nullptr);
            report_error_code(__FILE__, __LINE__, MEM_NO_MEMORY, "refused %d bytes", size);
            guard_pop(id);
            return nullptr;
        }
    };
    const kernel_tag body = box_body();
    // Set after the box is made, so that the refusing allocator is first met by the array call
    // under test and not while the body is being built.
    kernel_memory_callbacks_set(Host::allocate, mem_free);
    std::int32_t answered = -1, count = -7;
    kernel_tag* faces = nullptr;
    // The guard's body ends by re-raising, so guard_jump returns false. The answer is stored in a
    // variable outside the lambda and can still be read afterwards.
    const bool finished = guard_jump([&] {
        answered = kernel_entity_items_b(body, &count, &faces);
        if (answered == KERNEL_CALLBACK_UNWOUND) error_reraise();
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(answered, KERNEL_CALLBACK_UNWOUND);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(faces, nullptr);
    // The code seen after the re-raise is still the allocator's own, not one put in its place by
    // the kernel call.
    EXPECT_EQ(last_error_code(), MEM_NO_MEMORY);
}

TEST_F(KernelTopology, VerticesAndTheirPoints) {
    const kernel_tag body = box_body(1, 2, 3);
    const kernel_tag edge = related(body, KERNEL_EDGE)[0];
    const std::vector<kernel_tag> ends = related(edge, KERNEL_VERTEX);
    ASSERT_EQ(ends.size(), 2u);
    std::int32_t error = -1;
    for (const kernel_tag vertex : ends) {
        std::int32_t point = 0;
        kernel_entry_138(&vertex, &point, &error);
        ASSERT_EQ(error, KERNEL_OK);
        double xyz[3] = {};
        // The null pointer stands for an output this test does not want; only the coordinates are
        // read.
        kernel_entry_195(&point, nullptr, xyz, &error);
        // The vertex nearest to its own point is itself, with the same point.
        std::int32_t found = 0, found_point = 0;
        // The search is limited to the vertices of the given edge and returns both the vertex and
        // its point, so both tags can be compared with those already known.
        kernel_entry_002(&edge, xyz, &found, &found_point, &error);
        EXPECT_EQ(found, vertex);
        EXPECT_EQ(found_point, point);
        kernel_point_record record{};
        std::int32_t status = -1;
        // The same position is read a second way: the query fills a record from the vertex, and
        // the copy takes the coordinates out of it.
        kernel_point_query(vertex, &status, &record);
        EXPECT_EQ(status, 0);
        double copied[3] = {};
        kernel_point_copy(&record, copied);
        // Compared exactly, without a tolerance, because both ways must hand out the same stored
        // numbers.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(copied[i], xyz[i]);
    }
    kernel_point_record untouched{{-7, -7, -7}, -7, {-7, -7, -7}};
    std::int32_t status = -1;
    kernel_point_read(edge, &status, &untouched);
    EXPECT_EQ(status, 1);  // an edge has no point of its own
    EXPECT_EQ(untouched.position[0], -7);
    std::int32_t point = -7;
    // For the same edge this entry answers KERNEL_WRONG_KIND, where the record call above answers
    // with status 1; neither writes its output.
    kernel_entry_138(&edge, &point, &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
    EXPECT_EQ(point, -7);
}

TEST_F(KernelTopology, BodiesMadeOfOneEntity) {
    const kernel_tag body = box_body(1, 2, 3);
    struct Case {
        const char* what;
        kernel_tag entity;
        std::int32_t type, faces, edges;
    };
    // A face alone becomes a sheet with its four edges; an edge alone becomes a body without
    // faces, which is neither solid nor sheet.
    const Case cases[] = {
        {"a body", body, KERNEL_SOLID, 6, 12},
        {"a face", related(body, KERNEL_FACE)[0], KERNEL_SHEET, 1, 4},
        {"an edge", related(body, KERNEL_EDGE)[0], KERNEL_OTHER_BODY, 0, 1},
    };
    for (const Case& c : cases) {
        std::int32_t made = 0, type = 0, result = -1, error = -1;
        kernel_entry_069(&c.entity, &made, &error);
        ASSERT_EQ(error, KERNEL_OK) << c.what;
        // Even when the entity is a whole body, the result is a new body and not the same tag
        // again.
        EXPECT_NE(made, body) << c.what;
        kernel_entry_095(&made, &type, &error);
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(count_of(made, KERNEL_FACE), c.faces) << c.what;
        EXPECT_EQ(count_of(made, KERNEL_EDGE), c.edges) << c.what;
        kernel_entry_105(&made, &result, nullptr, nullptr, &error);
        EXPECT_EQ(result, 1) << c.what << " passes the check";
        // This is asked of the entity the new body was made from, not of the new body, so it also
        // shows that the source was left in order.
        kernel_entry_155(&c.entity, &error);
        EXPECT_EQ(error, KERNEL_OK) << c.what << " is final as it stands";
    }
    // Final processing asks for a live entity of a body.
    const std::int32_t stale = 999999;
    std::int32_t error = 0;
    kernel_entry_155(&stale, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
}

// The shape check of an entity's body answers for the whole body, from any of its entities; a body
// with a face that lost its surface fails it, as it fails the other checks (the analyser is not
// asked to look at such a face).
TEST_F(KernelTopology, TheShapeCheckAnswersForTheEntitysBody) {
    const kernel_tag sound = box_body();
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    // The helper builds a block in which a face has no surface; a tag of 0 would mean there is
    // nothing to test.
    const kernel_tag damaged = kernel_testing_block_bare_face(corner, size);
    ASSERT_NE(damaged, 0);
    const struct {
        const char* what;
        kernel_tag tag;
        std::int32_t error;
    } cases[] = {
        {"a sound body", sound, KERNEL_OK},
        {"an edge of a sound body", related(sound, KERNEL_EDGE)[0], KERNEL_OK},
        {"a body with a face without surface", damaged, KERNEL_NOT_FINAL},
        {"an edge of that body", related(damaged, KERNEL_EDGE)[0], KERNEL_NOT_FINAL},
        {"a stale tag", 999999, KERNEL_BAD_TAG},
    };
    for (const auto& c : cases) {
        std::int32_t error = -1;
        kernel_entry_012(&c.tag, &error);
        EXPECT_EQ(error, c.error) << c.what;
    }
    // Final processing and the validity query answer for the damaged body too, without the
    // analyser (which fails inside on a face without surface).
    std::int32_t error = -1, valid = -1;
    kernel_entry_155(&damaged, &error);
    EXPECT_EQ(error, KERNEL_NOT_FINAL);
    // The query itself succeeds and gives its verdict in valid, so an unsound body is told apart
    // from a call that failed.
    kernel_entry_105(&damaged, &valid, nullptr, nullptr, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(valid, 0);
}

// These functions take the tag by value and return the error code, unlike the numbered entries,
// which take addresses and write the code through the last argument.
TEST_F(KernelTopology, RelationsByValue) {
    const kernel_tag body = box_body();
    const kernel_tag face = related(body, KERNEL_FACE)[0];
    const kernel_tag loop = related(face, KERNEL_LOOP)[0];
    // Each entity is picked from the one above it, so the expected owners in the table are known
    // without another query.
    const kernel_tag edge = related(loop, KERNEL_EDGE)[0];
    const kernel_tag shell = related(body, KERNEL_SHELL)[0];
    std::int32_t surface = 0, curve = 0, face_sense = -1, edge_sense = -1, error = -1;
    kernel_entry_141(&face, &surface, &face_sense, &error);
    kernel_entry_141(&edge, &curve, &edge_sense, &error);
    struct Case {
        kernel_tag tag;
        kernel_tag up, body;
        std::int32_t entity_class;
    };
    // One step up from a shell is its body and from a surface its face. An edge goes straight to
    // the body, since several loops share it, and a body has nothing above it, so it gives 0.
    const Case cases[] = {
        {face, shell, body, KERNEL_FACE},      {loop, face, body, KERNEL_LOOP},
        {shell, body, body, KERNEL_SHELL},     {body, 0, body, KERNEL_BODY},
        {surface, face, body, KERNEL_SURFACE}, {curve, edge, body, KERNEL_CURVE},
        {edge, body, body, KERNEL_EDGE},
    };
    for (const Case& c : cases) {
        // Starting at -7 rather than 0 shows that the 0 expected above a body was really written.
        kernel_tag up = -7, owner = -7;
        std::int32_t entity_class = 0;
        EXPECT_EQ(kernel_entity_ref_a(c.tag, &up), KERNEL_OK);
        EXPECT_EQ(kernel_entity_ref_b(c.tag, &owner), KERNEL_OK);
        EXPECT_EQ(kernel_entity_class(c.tag, &entity_class), KERNEL_OK);
        EXPECT_EQ(up, c.up) << c.tag;
        EXPECT_EQ(owner, c.body) << c.tag;
        EXPECT_EQ(entity_class, c.entity_class) << c.tag;
    }
    EXPECT_EQ(kernel_class_is_kind(face, KERNEL_TOPOLOGY), 1);
    EXPECT_EQ(kernel_class_is_kind(surface, KERNEL_TOPOLOGY), 0);
    EXPECT_EQ(kernel_class_is_kind(surface, KERNEL_GEOMETRY), 1);

    kernel_tag geometry = 0, edge_curve = 0, owner = 0;
    EXPECT_EQ(kernel_entity_geometry_get(face, &geometry), KERNEL_OK);
    EXPECT_EQ(geometry, surface);
    EXPECT_EQ(kernel_entity_curve_get(face, &edge_curve), KERNEL_OK);
    EXPECT_EQ(edge_curve, 0);  // a face carries no curve
    // A loop carries no geometry, yet this call succeeds and writes 0 over the surface left from
    // before, whereas kernel_entry_141 refuses a loop.
    EXPECT_EQ(kernel_entity_geometry_get(loop, &geometry), KERNEL_OK);
    EXPECT_EQ(geometry, 0);
    EXPECT_EQ(kernel_curve_owner_get(curve, &owner), KERNEL_OK);
    EXPECT_EQ(owner, edge);
    kernel_tag carried = 0;
    std::uint8_t orientation = 9;
    EXPECT_EQ(kernel_entity_sense(face, &carried, &orientation), KERNEL_OK);
    EXPECT_EQ(carried, surface);
    EXPECT_EQ(orientation, face_sense);
    std::int32_t count = 0;
    kernel_tag* loops = nullptr;
    // For a face the array holds its loops, here just the one, and the caller frees it.
    ASSERT_EQ(kernel_entity_pair_get(face, &count, &loops), KERNEL_OK);
    EXPECT_EQ(std::vector<kernel_tag>(loops, loops + count), std::vector<kernel_tag>{loop});
    mem_free(loops);

    std::int32_t valid = -1;
    EXPECT_EQ(kernel_entity_is_valid(face, &valid), 0);
    EXPECT_EQ(valid, 1);
    kernel_entry_086(&body, &error);
    // The validity call still returns 0 for a tag that is gone and puts the answer in valid; the
    // owner call below reports KERNEL_BAD_TAG for the same tag and leaves its output alone.
    EXPECT_EQ(kernel_entity_is_valid(face, &valid), 0);
    EXPECT_EQ(valid, 0);
    kernel_tag untouched = -7;
    EXPECT_EQ(kernel_entity_ref_b(face, &untouched), KERNEL_BAD_TAG);
    EXPECT_EQ(untouched, -7);
}

// The two named codes are accepted, and 7 stands for a value that is neither of them and must be
// refused.
TEST_F(KernelTopology, ClosingCodes) {
    for (const std::int32_t code : {KERNEL_CLOSE_OPERATION, KERNEL_CLOSE_CONVERSION, 7}) {
        std::int32_t error = -1;
        kernel_entry_093(&code, &error);
        EXPECT_EQ(error, code == 7 ? KERNEL_BAD_ARGUMENT : KERNEL_OK);
    }
}

}  // namespace
