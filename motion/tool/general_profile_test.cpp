#include <gtest/gtest.h>

#include <cmath>

#include "motion/tool/test_tool_shapes.h"
#include "motion/tool/tool.h"

namespace {

using tool_test::U;

constexpr std::int32_t LINE = TOOL_PIECE_LINE, ARC = TOOL_PIECE_ARC, END = TOOL_PIECE_END;

using GeneralProfile = tool_test::PooledTest;

// Flat, ball and corner-radius tools: the open vertical line ends each profile.
TEST_F(GeneralProfile, ToolsWithoutAnglesHaveTheirPieces) {
    const struct {
        const char* name;
        double corner;
        std::int32_t kind;
        std::vector<tool_test::expected_piece> pieces;
        double flat_bottom;
    } cases[] = {
        {"flat",
         0.0,
         TOOL_PROFILE_FLAT,
         {{LINE, 0, 0, 0, 0, 0}, {ARC, 5, 0, 5, 0, 0}, {LINE, 5, 0, 5, 0, 0}},
         5.0},
        {"ball", 5.0, TOOL_PROFILE_BALL, {{ARC, 0, 0, 0, 5, 5}, {LINE, 5, 5, 5, 5, 0}}, 0.0},
        {"corner radius",
         1.0,
         TOOL_PROFILE_CORNER,
         {{LINE, 0, 0, 0, 0, 0}, {ARC, 4, 0, 4, 1, 1}, {LINE, 5, 1, 5, 1, 0}},
         4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tool_shape shape = tool_test::general(10, c.corner, 30, 0, 0);
        const tool_profile* profile = tool_profile_build(&shape, pool);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(status_get(), 0);
        EXPECT_EQ(profile->kind, c.kind);
        tool_test::expect_pieces(profile, c.pieces);
        tool_test::expect_chain_sound(profile);
        tool_test::expect_joins_tangential(profile);
        EXPECT_EQ(profile->end_piece->kind, LINE);
        EXPECT_EQ(profile->end_piece->start_tangent[1], 1.0);
        EXPECT_EQ(profile->next_part, nullptr);
        EXPECT_NEAR(profile->flat_bottom_radius, c.flat_bottom, 1e-12);
        EXPECT_NEAR(profile->largest_radius, 5.0, 1e-12);
    }
}

// A tool with a side taper and a bottom cone: the corner arc touches the cone and the side, and
// the side line runs to the top of the side at rT = (H - zE) tan a + R.
TEST_F(GeneralProfile, AnAngledToolTouchesTheConeAndTheSide) {
    const double a = 0.1, b = 0.2, r1 = 1.0, outer = 5.0, height = 30.0;
    tool_shape shape = tool_test::general(10, r1, height, a, b);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    EXPECT_EQ(profile->kind, TOOL_PROFILE_ANGLED);
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);

    const auto pieces = tool_test::pieces_of(profile);
    // The tip corner, the cone line, the corner arc, the side line, the top corner, the open line.
    ASSERT_EQ(pieces.size(), 6u);
    const tool_profile_piece* arc = pieces[2];
    ASSERT_EQ(arc->kind, ARC);
    EXPECT_NEAR(arc->radius, r1, 1e-12);
    // The centre lies r1 from the cone line z = r tan b and from the side line through the cone's
    // outer edge along (sin a, cos a).
    const double edge_z = outer * std::tan(b);
    const double cr = arc->centre[0], cz = arc->centre[1];
    EXPECT_NEAR(cz * std::cos(b) - cr * std::sin(b), r1, 1e-12);
    EXPECT_NEAR((outer - cr) * std::cos(a) + (cz - edge_z) * std::sin(a), r1, 1e-12);
    const double top_r = (height - edge_z) * std::tan(a) + outer;
    EXPECT_NEAR(pieces[4]->start[0], top_r, 1e-12);
    EXPECT_NEAR(pieces[4]->start[1], height, 1e-12);
    EXPECT_NEAR(profile->largest_radius, top_r, 1e-12);
}

// A side that narrows upward and reaches the axis below the top ends there with an end piece,
// and the closing cylinder above has the smallest diameter.
TEST_F(GeneralProfile, ANegativeTaperReachingTheAxisClosesWithATinyCylinder) {
    const double a = -0.3;
    tool_shape shape = tool_test::general(10, 0, 30, a, 0);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    tool_test::expect_chain_sound(profile);
    const double apex = 5.0 / std::tan(-a);
    const tool_profile_piece* end = profile->end_piece;
    ASSERT_EQ(end->kind, END);
    EXPECT_NEAR(end->start[0], 0.0, 1e-12);
    EXPECT_NEAR(end->start[1], apex, 1e-12);
    // The side line runs from (R, 0) along (sin a, cos a) to the apex.
    const tool_profile_piece* side = tool_test::pieces_of(profile)[2];
    EXPECT_NEAR(side->start[0], 5.0, 1e-12);
    EXPECT_NEAR(side->start_tangent[0], std::sin(a), 1e-12);
    EXPECT_NEAR(side->next->start[1], apex, 1e-12);

    const tool_profile* closing = profile->next_part;
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->diameter, 1e-6);
    EXPECT_EQ(closing->first_piece->start[1], 30.0);
    EXPECT_EQ(closing->kind, TOOL_PROFILE_FLAT);
    tool_test::expect_chain_sound(closing);
}

// A side that narrows upward but stays off the axis: the closing cylinder has the radius of the
// top of the side.
TEST_F(GeneralProfile, TheClosingCylinderHasTheRadiusAtTheTopOfTheSide) {
    tool_shape shape = tool_test::general(10, 1, 10, -0.1, 0.05);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);
    const tool_profile_piece* top_line = profile->end_piece->previous;
    ASSERT_EQ(top_line->kind, LINE);
    ASSERT_NE(profile->next_part, nullptr);
    EXPECT_NEAR(profile->next_part->outer_radius, top_line->start[0], 1e-12);
    EXPECT_NEAR(top_line->start[1], 10.0, 1e-12);
}

// A given centre for the first corner gives the same profile as the corner radius it describes;
// a second corner of 0 is not given and is written back as unset.
TEST_F(GeneralProfile, AGivenCentreMatchesTheCornerItDescribes) {
    tool_shape plain = tool_test::general(10, 1, 30, 0, 0);
    tool_shape given =
        tool_test::shape_of(TOOL_SHAPE_GENERAL, {10, 1, 30, 0, 0, 4, 1, 0, 0, 0, 3, 4});
    const tool_profile* expected = tool_profile_build(&plain, pool);
    const tool_profile* profile = tool_profile_build(&given, pool);
    EXPECT_EQ(profile->kind, TOOL_PROFILE_FIRST_CENTRE);
    EXPECT_EQ(given.parameters[9], U);
    EXPECT_EQ(given.parameters[10], U);
    EXPECT_EQ(given.parameters[11], U);
    std::vector<tool_test::expected_piece> pieces;
    for (const tool_profile_piece* p : tool_test::pieces_of(expected))
        pieces.push_back(
            {p->kind, p->start[0], p->start[1], p->centre[0], p->centre[1], p->radius});
    tool_test::expect_pieces(profile, pieces, 1e-9);
    tool_test::expect_chain_sound(profile);
}

// Two corners with given centres that cross: the first arc touches the bottom, the second the
// side, and they meet at the crossing point between the two touching heights.
TEST_F(GeneralProfile, TwoGivenCornersMeetWhereTheirCirclesCross) {
    tool_shape shape =
        tool_test::shape_of(TOOL_SHAPE_GENERAL, {10, 2, 30, 0, 0, 2, 2, 0, 0, 1, 4, 2});
    const tool_profile* profile = tool_profile_build(&shape, pool);
    EXPECT_EQ(profile->kind, TOOL_PROFILE_SECOND_CENTRE);
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);
    const double meet_r = 3.75, meet_z = 2.0 - std::sqrt(4.0 - 1.75 * 1.75);
    tool_test::expect_pieces(profile,
                             {{LINE, 0, 0, 0, 0, 0},
                              {ARC, 2, 0, 2, 2, 2},
                              {ARC, meet_r, meet_z, meet_r, meet_z, 0},
                              {ARC, meet_r, meet_z, 4, 2, 1},
                              {LINE, 5, 2, 5, 2, 0}},
                             1e-9);
}

}  // namespace
