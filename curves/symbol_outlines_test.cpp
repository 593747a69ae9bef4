// Point symbol outlines: the segments and arcs of every symbol kind, where their vertices lie for
// the symbol's angle, and the slot's half circles along its turned axis.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"

namespace {

constexpr double PI = 3.141592653589793;

struct Built {
    std::int32_t segments = -1, arcs = -1;
    double points[2 * SYMBOL_OUTLINE_POINTS] = {};
    double records[5 * SYMBOL_OUTLINE_ARCS] = {};
};

Built build(std::int32_t kind, double angle, double slot_length = 0.0) {
    Built b;
    const double size = 2.0, centre[2] = {10.0, 20.0};
    symbol_outline_build(&kind, &size, centre, &angle, &slot_length, &b.segments, b.points, &b.arcs,
                         b.records);
    return b;
}

TEST(SymbolOutlines, SegmentAndArcCountsByKind) {
    struct Case {
        std::int32_t kind, segments, arcs;
    };
    const Case cases[] = {{1, 0, 1}, {2, 1, 1}, {3, 4, 0}, {4, 5, 0}, {5, 6, 0},
                          {6, 7, 0}, {7, 3, 0}, {8, 3, 0}, {9, 2, 1}, {10, 2, 2}};
    for (const Case& c : cases) {
        const Built b = build(c.kind, 0.3, 3.0);
        EXPECT_EQ(b.segments, c.segments) << "kind " << c.kind;
        EXPECT_EQ(b.arcs, c.arcs) << "kind " << c.kind;
    }
}

TEST(SymbolOutlines, VerticesFollowTheSymbolAngle) {
    // The square at angle 0 has its corners on the diagonals, so its sides are parallel to the
    // axes and it closes on its first corner.
    const Built square = build(3, 0.0);
    const double r = std::sqrt(0.5);
    EXPECT_NEAR(square.points[0], 10.0 + r, 1e-12);
    EXPECT_NEAR(square.points[1], 20.0 + r, 1e-12);
    for (std::int32_t k = 0; k < 4; ++k) {
        const double* s = square.points + 4 * k;
        EXPECT_TRUE(std::fabs(s[0] - s[2]) < 1e-12 || std::fabs(s[1] - s[3]) < 1e-12) << k;
    }
    EXPECT_NEAR(square.points[14], square.points[0], 1e-12);
    EXPECT_NEAR(square.points[15], square.points[1], 1e-12);
    // The middle line of the lined square runs from mid-side to mid-side.
    const Built lined = build(4, 0.0);
    EXPECT_NEAR(lined.points[16], 10.0 + r, 1e-12);
    EXPECT_NEAR(lined.points[18], 10.0 - r, 1e-12);
    // The hexagon at angle 0 has a vertex on the positive x axis; its diagonal joins the
    // vertices at 0 and pi.
    const Built hexagon = build(6, 0.0);
    EXPECT_NEAR(hexagon.points[0], 11.0, 1e-12);
    EXPECT_NEAR(hexagon.points[1], 20.0, 1e-12);
    EXPECT_NEAR(hexagon.points[24], 11.0, 1e-12);
    EXPECT_NEAR(hexagon.points[26], 9.0, 1e-12);
    // The first triangle's first vertex at -30 degrees.
    const Built triangle = build(7, 0.0);
    EXPECT_NEAR(triangle.points[0], 10.0 + std::cos(-PI / 6), 1e-12);
    EXPECT_NEAR(triangle.points[1], 20.0 + std::sin(-PI / 6), 1e-12);
    // The circle is one full turn from the symbol's angle.
    const Built circle = build(1, 0.5);
    EXPECT_EQ((std::vector<double>(circle.records, circle.records + 5)),
              (std::vector<double>{10.0, 20.0, 1.0, 0.5, 0.5 + 2 * PI}));
}

TEST(SymbolOutlines, SlotHalfCirclesLieAlongTheTurnedAxis) {
    // Turned a quarter: the centres of the half circles lie L - s = 2 above and below the centre.
    const Built slot = build(10, PI / 2, 3.0);
    EXPECT_NEAR(slot.records[0], 10.0, 1e-12);
    EXPECT_NEAR(slot.records[1], 22.0, 1e-12);
    EXPECT_EQ(slot.records[2], 3.0);
    EXPECT_NEAR(slot.records[5], 10.0, 1e-12);
    EXPECT_NEAR(slot.records[6], 18.0, 1e-12);
    // The sides join the half circles' ends: both run parallel to the axis, 3 either side.
    EXPECT_NEAR(slot.points[0], 7.0, 1e-12);
    EXPECT_NEAR(slot.points[2], 7.0, 1e-12);
    EXPECT_NEAR(slot.points[4], 13.0, 1e-12);
    EXPECT_NEAR(slot.points[6], 13.0, 1e-12);
}

// ---- Leader end points --------------------------------------------------------------------------

class LeaderEndPoints : public curves_testing::CurveEntities {
protected:
    // A block whose kind-1 items have the codes (style bits above them) and whose second item
    // names a list of the leader rows (four doubles each: two 2D points).
    entity_tag block_with(std::vector<std::int32_t> words, const std::vector<double>& rows) {
        const entity_tag block = make(CLASS_NOTE.value, 1);
        append_ints(block, annotation_keys::item_ints('d'), std::move(words));
        const entity_tag leaders = make(41);
        append_reals(leaders, annotation_keys::leader_rows(), rows);
        const attribute_key key = annotation_keys::item_list_b();
        const attribute_key inverse = attribute_key_inverse(key);
        const entity_tag targets[2] = {0, leaders};
        const std::int32_t n = 2;
        std::int32_t first = 0;
        attr_append_refs(&block, &key, &inverse, &n, targets, &first);
        return block;
    }
};

TEST_F(LeaderEndPoints, TheEndsOfTheLastTwoRowsOfTheLeaderItem) {
    struct Case {
        const char* what;
        std::vector<double> rows;
        std::vector<double> a, b;
    };
    const Case cases[] = {
        {"three rows: the second points of the last two",
         {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6},
         {3, 3, 0},
         {5, 6, 0}},
        {"one row: its two points", {7, 8, 9, 10}, {7, 8, 0}, {9, 10, 0}},
    };
    // Item 1 has another code; item 2 is the leader, its style bits beside its code.
    for (const Case& c : cases) {
        const entity_tag block = block_with({5, 0, 0, 0, (3 << 16) | 9, 0, 0, 0}, c.rows);
        double a[3] = {-1, -1, -1}, b[3] = {-1, -1, -1};
        annotation_leader_end_points(&block, a, b);
        EXPECT_EQ(std::vector<double>(a, a + 3), c.a) << c.what;
        EXPECT_EQ(std::vector<double>(b, b + 3), c.b) << c.what;
    }
    // Without an item of the leader code nothing is written.
    const entity_tag none = block_with({5, 0, 0, 0, 6, 0, 0, 0}, {1, 2, 3, 4});
    double a[3] = {-1, -1, -1}, b[3] = {-1, -1, -1};
    annotation_leader_end_points(&none, a, b);
    EXPECT_EQ(a[0], -1.0);
    EXPECT_EQ(b[2], -1.0);
}

}  // namespace
