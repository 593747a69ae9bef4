// Profiles and their pieces in a pool of their own: the open flag stored as 0 or 1, the placement
// given or taken from the interpreter's frame with the origin at the plane point nearest the world
// origin, the refusal of a null pool, recycled piece nodes reused with their records, and the
// records released with the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/interp/interp.h"
#include "motion/lists/profiles.h"
#include "testsupport/pools.h"

namespace {

class Profiles : public ::testing::Test {
protected:
    void SetUp() override { pool_ = node_pool_create(8, "profiles", __LINE__, __FILE__); }
    void TearDown() override {
        item_frame_reset();
        node_pool_delete(pool_, __LINE__, __FILE__);
    }
    node_pool* pool_ = nullptr;
};

TEST_F(Profiles, TheOpenFlagIsStoredAsZeroOrOne) {
    const double placement[12] = {0, 0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        std::int32_t given, stored;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {5, 1}, {-2, 1}}) {
        profile* p = profile_create(pool_, 0, c.given, placement);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(profile_open_flag_get(p), c.stored) << c.given;
        EXPECT_EQ(profile_is_open(p), c.stored == 1);
        EXPECT_EQ(profile_plane_flag_get(p), 0);
        EXPECT_EQ(profile_piece_count(p), 0);
        node_list_destroy(p);
    }
    status_set(42, "before", __LINE__, __FILE__);
    EXPECT_EQ(profile_create(nullptr, 0, 0, placement), nullptr);
    EXPECT_EQ(status_get(), 1);
    status_set(42, "before", __LINE__, __FILE__);
    profile* kept = profile_create(pool_, 0, 0, placement);
    EXPECT_EQ(status_get(), 42);  // creation leaves the status word as it was
    node_list_destroy(kept);
    status_clear();
}

// Without a placement the profile lies in the item frame, its origin moved along the normal to
// the plane point nearest the world origin.
TEST_F(Profiles, WithoutPlacementTheFrameGivesThePlane) {
    const double s = std::sqrt(0.5);
    const double frame[ITEM_FRAME_VALUES] = {3, 4, 7, 1, 0, 0, 0, s, s, 0, -s, s};
    item_frame_set(frame);
    session_unit_value_set(1, 2.5);
    profile* p = profile_create(pool_, 17, 0, nullptr);
    EXPECT_EQ(profile_plane_flag_get(p), 1);
    EXPECT_EQ(profile_source_entity_get(p), 17u);
    double origin[3], axes[9], units[2];
    profile_placement_get(p, origin, axes);
    // The plane: n . x = n . (3, 4, 7) = 3 s; its point nearest the origin is 3 s n.
    const double expected[3] = {0, -1.5, 1.5};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(origin[k], expected[k], 1e-9);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(axes[k], frame[3 + k]);
    profile_unit_values_get(p, units);
    EXPECT_EQ(units[0], 2.5);
    node_list_destroy(p);
}

// An append on a profile whose free chain holds a recycled node takes that node and its piece
// record and overwrites every field.
TEST_F(Profiles, AppendingReusesARecycledNodeAndItsRecord) {
    const double placement[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    profile* p = profile_create(pool_, 0, 1, placement);
    const double range_a[2] = {0, 1}, range_b[2] = {2, 3}, a[2] = {1, 2}, b[2] = {3, 4};
    node_list_node* first = profile_piece_append_full(p, 11, range_a, a, b);
    piece_state_set(piece_of(first), 2);
    node_list_node* second = profile_piece_append(p, 12, range_b);
    EXPECT_EQ(profile_piece_count(p), 2);
    EXPECT_EQ(p->first, first);
    EXPECT_EQ(piece_state_get(piece_of(second)), 1);
    profile_piece* record = piece_of(second);
    node_list_recycle(p, second);
    const std::int64_t blocks = testsupport::pool_blocks_in_use(pool_->pool_index);

    const double range_c[2] = {PROFILE_PARAMETER_UNSET, 9};
    node_list_node* again = profile_piece_append(p, 13, range_c);
    EXPECT_EQ(again, second);
    EXPECT_EQ(piece_of(again), record);
    EXPECT_EQ(testsupport::pool_blocks_in_use(pool_->pool_index), blocks);
    entity_tag entity = 0;
    std::int32_t state = 0;
    double range[2], start[2], end[2];
    piece_get_all(piece_of(again), &entity, &state, range, start, end);
    EXPECT_EQ(entity, 13u);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(std::vector<double>(range, range + 2), std::vector<double>(range_c, range_c + 2));
    EXPECT_EQ(std::vector<double>(end, end + 2), std::vector<double>({0, 0}));

    // Inserting in front of the first piece, and the records released with the profile.
    node_list_node* front = profile_piece_insert_before(p, first);
    EXPECT_EQ(p->first, front);
    EXPECT_NE(piece_of(front), nullptr);
    EXPECT_EQ(piece_entity_get(piece_of(front)), 0u);
    node_list_destroy(p);
}

}  // namespace
