#include <gtest/gtest.h>

#include <cmath>

#include "motion/tool/test_tool_shapes.h"
#include "motion/tool/tool.h"
#include "testsupport/pools.h"

namespace {

using tool_test::expected_piece;
using tool_test::U;

constexpr std::int32_t LINE = TOOL_PIECE_LINE, ARC = TOOL_PIECE_ARC, END = TOOL_PIECE_END;

using ToolProfiles = tool_test::PooledTest;

// Without corners the joins at (R, z0) and (R, z0 + cut) get corners of radius 0.
TEST_F(ToolProfiles, AStraightToolWithoutCornersGetsZeroRadiusCorners) {
    tool_shape shape = tool_test::straight(10, U, U, 50, 20, 6);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(status_get(), 0);
    tool_test::expect_pieces(profile, {{LINE, 0, 0, 0, 0, 0},
                                       {ARC, 5, 0, 5, 0, 0},
                                       {LINE, 5, 0, 5, 0, 0},
                                       {ARC, 5, 20, 5, 20, 0},
                                       {LINE, 5, 20, 5, 20, 0},
                                       {END, 0, 20, 0, 20, 0}});
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);
    EXPECT_EQ(profile->kind, TOOL_PROFILE_STRAIGHT);
    EXPECT_EQ(profile->largest_radius, 5.0);
    EXPECT_EQ(profile->outer_radius, 5.0);
    EXPECT_EQ(profile->top_height, 50.0);
    EXPECT_EQ(profile->flat_bottom_radius, 5.0);
}

// With both corners every join is tangential, so nothing is inserted; the corner arcs touch the
// bottom, the side and the top at the points their radii give.
TEST_F(ToolProfiles, AStraightToolWithCornersHasSixTangentialPieces) {
    tool_shape shape = tool_test::straight(10, 1, 2, 50, 20, 6);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    tool_test::expect_pieces(profile, {{LINE, 0, 0, 0, 0, 0},
                                       {ARC, 4, 0, 4, 1, 1},
                                       {LINE, 5, 1, 5, 1, 0},
                                       {ARC, 5, 18, 3, 18, 2},
                                       {LINE, 3, 20, 3, 20, 0},
                                       {END, 0, 20, 0, 20, 0}});
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);
    EXPECT_EQ(profile->flat_bottom_radius, 4.0);
    EXPECT_EQ(profile->largest_radius, 5.0);
}

// A negative corner radius is a given corner of radius 0, not an omitted one: the arc stands at
// (R, z0) with the turn from the bottom to the side.
TEST_F(ToolProfiles, ANegativeCornerIsACornerOfRadiusZero) {
    tool_shape shape = tool_test::straight(10, -1, 2, 50, 20, 6);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    const auto pieces = tool_test::pieces_of(profile);
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[1]->kind, ARC);
    EXPECT_EQ(pieces[1]->radius, 0.0);
    EXPECT_EQ(pieces[1]->start[0], 5.0);
    EXPECT_EQ(pieces[1]->start_tangent[0], 1.0);
    EXPECT_EQ(pieces[1]->end_tangent[1], 1.0);
    EXPECT_EQ(profile->corner_radius, 0.0);
    tool_test::expect_chain_sound(profile);
}

// The shank stands on the cutting height and reaches the overall length, with its own diameter
// and no corner arcs of its own.
TEST_F(ToolProfiles, TheShankRunsFromTheCuttingHeightToTheOverallLength) {
    tool_shape shape = tool_test::straight(10, 1, 1, 50, 20, 6);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    const tool_profile* shank = profile->next_part;
    ASSERT_NE(shank, nullptr);
    EXPECT_EQ(shank->next_part, nullptr);
    EXPECT_EQ(shank->outer_radius, 3.0);
    EXPECT_EQ(shank->top_height, 50.0);
    tool_test::expect_pieces(shank, {{LINE, 0, 20, 0, 20, 0},
                                     {ARC, 3, 20, 3, 20, 0},
                                     {LINE, 3, 20, 3, 20, 0},
                                     {ARC, 3, 50, 3, 50, 0},
                                     {LINE, 3, 50, 3, 50, 0},
                                     {END, 0, 50, 0, 50, 0}});
    tool_test::expect_chain_sound(shank);
}

// The arc-sided tool: a side arc of radius 20 about (-15, 10), a bottom corner of radius 1 and no
// top corner. The corner touches the bottom line and the side arc; the side ends on the top height
// at x2 = c + sqrt(Rs^2 - (ztop - zs)^2), where a corner of radius 0 turns it to the top line.
TEST_F(ToolProfiles, AnArcSidedToolWithoutTopCornerGetsACornerAtTheTopOuterPoint) {
    tool_shape shape = tool_test::arc_sided(10, 20, 1, U, 40, 20, 10, 6);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    ASSERT_NE(profile, nullptr);
    const double x1 = -15 + std::sqrt(19.0 * 19.0 - 9.0 * 9.0);
    const double x2 = -15 + std::sqrt(20.0 * 20.0 - 10.0 * 10.0);
    const double meet_r = -15 + 20 * (x1 + 15) / 19, meet_z = 10 + 20 * (-9.0 / 19);
    tool_test::expect_pieces(profile, {{LINE, 0, 0, 0, 0, 0},
                                       {ARC, x1, 0, x1, 1, 1},
                                       {ARC, meet_r, meet_z, -15, 10, 20},
                                       {ARC, x2, 20, x2, 20, 0},
                                       {LINE, x2, 20, x2, 20, 0},
                                       {END, 0, 20, 0, 20, 0}});
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);
    // The side arc passes its widest point at the height of its centre.
    EXPECT_NEAR(profile->largest_radius, 5.0, 1e-12);
    EXPECT_NEAR(tool_test::pieces_of(profile)[2]->widest_point[1], 10.0, 1e-12);
    EXPECT_EQ(profile->kind, TOOL_PROFILE_ARC_SIDED);
}

// With a top corner as well the chain is tangential throughout; each corner centre lies Rs - r
// from the side arc's centre and r from the bottom or top line.
TEST_F(ToolProfiles, AnArcSidedToolWithBothCornersIsTangential) {
    tool_shape shape = tool_test::arc_sided(10, 20, 1, 1.5, 40, 20, 10, 6);
    const tool_profile* profile = tool_profile_build(&shape, pool);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(tool_test::pieces_of(profile).size(), 6u);
    tool_test::expect_chain_sound(profile);
    tool_test::expect_joins_tangential(profile);
    const double* bottom = profile->bottom_corner_centre;
    const double* top = profile->top_corner_centre;
    EXPECT_NEAR(std::hypot(bottom[0] + 15, bottom[1] - 10), 19.0, 1e-12);
    EXPECT_NEAR(bottom[1], 1.0, 1e-12);
    EXPECT_NEAR(std::hypot(top[0] + 15, top[1] - 10), 18.5, 1e-12);
    EXPECT_NEAR(top[1], 18.5, 1e-12);
    ASSERT_NE(profile->next_part, nullptr);
    EXPECT_EQ(profile->next_part->top_height, 40.0);
}

// Shapes whose corners cannot fit the side arc used to give the square root of a negative number
// for a corner centre, and NaN reached every piece after it. They are refused, with no profile
// and nothing taken from the pool.
TEST_F(ToolProfiles, CornersThatDoNotFitTheSideArcAreRefused) {
    const struct {
        const char* name;
        tool_shape shape;
    } cases[] = {
        {"bottom corner larger than the side arc",
         tool_test::arc_sided(10, 20, 25, U, 40, 20, 10, 6)},
        {"side centre far above the bottom", tool_test::arc_sided(10, 20, 1, U, 40, 20, 40, 6)},
        {"top far above the side centre", tool_test::arc_sided(10, 20, 1, U, 60, 45, 10, 6)},
        {"top corner as large as the side arc", tool_test::arc_sided(10, 20, 1, 20, 40, 20, 10, 6)},
        {"no side arc", tool_test::arc_sided(10, 0, 1, U, 40, 20, 10, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = testsupport::pool_blocks_in_use(pool->pool_index);
        tool_shape shape = c.shape;
        EXPECT_EQ(tool_profile_build(&shape, pool), nullptr);
        EXPECT_EQ(status_get(), TOOL_SIZE_NOT_POSITIVE);
        EXPECT_EQ(tool_profile_arc_sided(&shape, 0.0, pool), nullptr);
        EXPECT_EQ(testsupport::pool_blocks_in_use(pool->pool_index), before);
    }
}

// A thousand profiles of every kind built in one pool and their pieces freed one by one leave the
// profile records alone in the pool; deleting the pool leaves the heap as it was before it.
TEST(ToolProfilePool, AThousandProfilesLeaveNothingBehind) {
    const std::int64_t pool1_before = testsupport::pool_blocks_in_use(1);
    node_pool* pool = node_pool_create(8, "thousand", __LINE__, __FILE__);
    const std::int64_t empty = testsupport::pool_blocks_in_use(pool->pool_index);
    std::int64_t records = 0;
    for (int i = 0; i < 1000; ++i) {
        tool_shape shape = i % 3 == 0   ? tool_test::straight(10 + i % 7, 1, U, 50, 20, 6)
                           : i % 3 == 1 ? tool_test::arc_sided(10, 20, 1, 1, 40, 20, 10, 6)
                                        : tool_test::general(10, 1, 30, -0.2, 0.1);
        tool_profile* profile = tool_profile_build(&shape, pool);
        ASSERT_NE(profile, nullptr);
        for (tool_profile* part = profile; part != nullptr; part = part->next_part) {
            for (const tool_profile_piece* p = part->first_piece; p != nullptr; p = p->next)
                ASSERT_TRUE(tool_test::finite_piece(p));
            EXPECT_EQ(tool_profile_pieces_free(part), 1);
            ++records;
        }
    }
    EXPECT_EQ(testsupport::pool_blocks_in_use(pool->pool_index), empty + records);
    EXPECT_EQ(node_pool_delete(pool, __LINE__, __FILE__), 1);
    EXPECT_EQ(testsupport::pool_blocks_in_use(1), pool1_before);
}

}  // namespace
