// Short edges taken out of a sheet: the face keeps its area and stays sound, its loop closes
// through the merged vertex, the entities that stay keep their tags and the change report names
// what went; edges that are not short, or whose loop could not lose them, stay; a sheet that could
// not be sewn for its short edge sews once the edge is gone.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::change_report_read;
using kernel_testing::KernelTest;
using kernel_testing::list_tags;
using kernel_testing::related;

struct Corner {
    double x, y;
};

class KernelShortEdges : public KernelTest {
protected:
    // A plane sheet bounded by the polygon of the corners, in z = 0.
    static kernel_tag polygon_sheet(const std::vector<Corner>& corners) {
        BRepBuilderAPI_MakePolygon polygon;
        for (const Corner& corner : corners) polygon.Add(gp_Pnt(corner.x, corner.y, 0));
        polygon.Close();
        return body_register(BRepBuilderAPI_MakeFace(polygon.Wire(), true).Face());
    }
    // The edge of the body whose two ends lie at the corners (either way round).
    static kernel_tag edge_between(kernel_tag body, Corner a, Corner b) {
        for (const kernel_tag edge : related(body, KERNEL_EDGE)) {
            std::int32_t code = 0;
            TopoRef ref{};
            if (!topo_of(edge, &ref, &code)) continue;
            const TopoDS_Edge shape = TopoDS::Edge(ref.item().shape);
            const gp_Pnt p = BRep_Tool::Pnt(TopExp::FirstVertex(shape));
            const gp_Pnt q = BRep_Tool::Pnt(TopExp::LastVertex(shape));
            const gp_Pnt pa(a.x, a.y, 0), pb(b.x, b.y, 0);
            if ((p.Distance(pa) < 1e-9 && q.Distance(pb) < 1e-9) ||
                (p.Distance(pb) < 1e-9 && q.Distance(pa) < 1e-9))
                return edge;
        }
        return 0;
    }
    static TopoDS_Shape shape_of(kernel_tag body) {
        std::int32_t code = 0;
        return body_of(body, &code)->shape;
    }
    static double area(kernel_tag body) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(shape_of(body), props);
        return props.Mass();
    }
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == KERNEL_OK && flag != 0;
    }
};

// A 2 x 2 square with its corner at (0, 2) cut off by an edge about 0.0014 long.
const std::vector<Corner> CUT_SQUARE = {{0, 0}, {2, 0}, {2, 2}, {0.001, 2}, {0, 1.999}};

TEST_F(KernelShortEdges, AnEdgeShorterThanTheLimitGoesAndItsNeighboursMeet) {
    struct Case {
        std::string name;
        std::vector<Corner> corners;
        Corner a, b;  // the ends of the edge asked about
        double limit;
        std::int32_t error;
        std::size_t gone, edges_after;
    };
    const Case cases[] = {
        {"short edge taken out", CUT_SQUARE, {0.001, 2}, {0, 1.999}, 0.01, KERNEL_OK, 2, 4},
        {"as long as the limit: stays", CUT_SQUARE, {0.001, 2}, {0, 1.999}, 0.0014142, KERNEL_OK,
         0, 5},
        {"a long edge stays", CUT_SQUARE, {0, 0}, {2, 0}, 0.01, KERNEL_OK, 0, 5},
        {"a triangle's loop cannot lose one", {{0, 0}, {1, 0}, {0, 0.001}}, {1, 0}, {0, 0.001},
         2.0, KERNEL_EDGE_KEPT, 0, 3},
    };
    for (const Case& c : cases) {
        const kernel_tag sheet = polygon_sheet(c.corners);
        const double before = area(sheet);
        const kernel_tag edge = edge_between(sheet, c.a, c.b);
        ASSERT_NE(edge, 0) << c.name;
        const std::vector<kernel_tag> edges = related(sheet, KERNEL_EDGE);
        std::int32_t list = 0, count = -1, error = -1;
        kernel_entry_229(&edge, &c.limit, &list, &count, &error);
        EXPECT_EQ(error, c.error) << c.name;
        if (error == KERNEL_OK) {
            EXPECT_EQ(count, static_cast<std::int32_t>(c.gone)) << c.name;
            EXPECT_EQ(list_tags(list).size(), c.gone) << c.name;
        }
        EXPECT_EQ(related(sheet, KERNEL_EDGE).size(), c.edges_after) << c.name;
        EXPECT_EQ(related(sheet, KERNEL_VERTEX).size(), c.edges_after) << c.name;
        // The face is as large as before (the cut corner is a triangle of 5e-7) and sound.
        EXPECT_NEAR(area(sheet), before, 1e-6) << c.name;
        EXPECT_TRUE(BRepCheck_Analyzer(shape_of(sheet)).IsValid()) << c.name;
        for (const kernel_tag other : edges) {
            if (other != edge || c.gone == 0) {
                EXPECT_TRUE(live(other)) << c.name;
            }
        }
        EXPECT_EQ(live(edge), c.gone == 0) << c.name;
    }
}

TEST_F(KernelShortEdges, TheMergedVertexKeepsTheFirstEndsTagAndReachesBothEnds) {
    const kernel_tag sheet = polygon_sheet(CUT_SQUARE);
    const kernel_tag edge = edge_between(sheet, {0.001, 2}, {0, 1.999});
    const std::vector<kernel_tag> ends = related(edge, KERNEL_VERTEX);
    ASSERT_EQ(ends.size(), 2u);
    const double limit = 0.01;
    std::int32_t list = 0, count = -1, error = -1;
    kernel_entry_229(&edge, &limit, &list, &count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<kernel_tag> gone = list_tags(list);
    EXPECT_NE(std::find(gone.begin(), gone.end(), edge), gone.end());
    // One end lives on as the merged vertex, the other is gone.
    const bool first_lives = live(ends[0]), last_lives = live(ends[1]);
    EXPECT_NE(first_lives, last_lives);
    const kernel_tag merged = first_lives ? ends[0] : ends[1];
    std::int32_t code = 0;
    TopoRef ref{};
    ASSERT_TRUE(topo_of(merged, &ref, &code));
    const TopoDS_Vertex vertex = TopoDS::Vertex(ref.item().shape);
    const gp_Pnt at = BRep_Tool::Pnt(vertex);
    EXPECT_NEAR(at.X(), 0.0005, 1e-12);
    EXPECT_NEAR(at.Y(), 1.9995, 1e-12);
    for (const gp_Pnt end : {gp_Pnt(0.001, 2, 0), gp_Pnt(0, 1.999, 0)})
        EXPECT_LE(at.Distance(end), BRep_Tool::Tolerance(vertex));
    // The merged vertex now joins the top edge and the left edge.
    EXPECT_EQ(related(merged, KERNEL_EDGE).size(), 2u);
    // The change report names the edge and the merged-away end as gone.
    std::vector<kernel_tag> deleted;
    for (const kernel_testing::Change& change : change_report_read())
        if (change.kind == KERNEL_CHANGE_DELETED) deleted.push_back(change.entity);
    for (const kernel_tag tag : gone)
        EXPECT_NE(std::find(deleted.begin(), deleted.end(), tag), deleted.end()) << tag;
}

TEST_F(KernelShortEdges, OnlyEdgesAreTakenOut) {
    const kernel_tag sheet = polygon_sheet(CUT_SQUARE);
    const double limit = 1.0;
    std::int32_t list = 0, count = -1, error = -1;
    for (const kernel_tag other : {sheet, related(sheet, KERNEL_FACE).front(),
                                   related(sheet, KERNEL_VERTEX).front()}) {
        kernel_entry_229(&other, &limit, &list, &count, &error);
        EXPECT_EQ(error, KERNEL_WRONG_KIND) << other;
    }
    EXPECT_EQ(related(sheet, KERNEL_EDGE).size(), 5u);
}

// Two squares side by side, the right one with its corner at the joint cut off by an edge
// 7e-5 long: its side along the joint falls short of the left square's by 5e-5 and the sewing
// joins nothing. Once the short edge is taken out, the side reaches the merged corner and the
// squares sew along the joint into one sheet of two faces with seven edges.
TEST_F(KernelShortEdges, ASheetSewsOnceItsShortEdgeIsTakenOut) {
    const struct {
        const char* what;
        bool treated;
        std::int32_t error, pairs;
        std::size_t edges;
    } cases[] = {{"as it is", false, KERNEL_SEWING_NOTHING_JOINED, 0, 0},
                 {"short edge taken out", true, KERNEL_OK, 1, 7}};
    for (const auto& c : cases) {
        const kernel_tag left = polygon_sheet({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
        const kernel_tag right =
            polygon_sheet({{2, 0}, {4, 0}, {4, 2}, {2.00005, 2}, {2, 1.99995}});
        if (c.treated) {
            const kernel_tag edge = edge_between(right, {2.00005, 2}, {2, 1.99995});
            const double limit = 1e-3;
            std::int32_t list = 0, count = -1, error = -1;
            kernel_entry_229(&edge, &limit, &list, &count, &error);
            ASSERT_EQ(error, KERNEL_OK) << c.what;
            EXPECT_EQ(count, 2) << c.what;
        }
        const kernel_tag sheets = list_of_words(KERNEL_LIST_TAGS, {left, right});
        std::int32_t a = 0, b = 0, pairs = 0, turn = 0, turns = 0, lefts = 0, left_count = 0;
        std::int32_t error = -1;
        kernel_entry_057(&sheets, &a, &b, &pairs, &turn, &turns, &lefts, &left_count, &error);
        EXPECT_EQ(error, c.error) << c.what;
        if (error != KERNEL_OK) continue;
        EXPECT_EQ(list_tags(a).size(), static_cast<std::size_t>(c.pairs)) << c.what;
        std::int32_t answer = KERNEL_SEWN_OPEN, status = 0, open = 0, open_count = 0;
        const std::int32_t none = 0;
        kernel_entry_151(&answer, &left, &a, &b, &none, &status, &open, &open_count, &error);
        ASSERT_EQ(error, KERNEL_OK) << c.what;
        EXPECT_EQ(related(left, KERNEL_FACE).size(), 2u) << c.what;
        EXPECT_EQ(related(left, KERNEL_EDGE).size(), c.edges) << c.what;
        EXPECT_NEAR(area(left), 8.0, 1e-6) << c.what;
        EXPECT_TRUE(BRepCheck_Analyzer(shape_of(left)).IsValid()) << c.what;
    }
}

}  // namespace
