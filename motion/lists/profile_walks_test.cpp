// Keeping profiles consistent on line pieces in the plane z = 0: a single piece oriented by where
// it starts, corners closed where the lines meet (also beyond their ends), appending with
// trimming, walks from the last piece to the first, closing with gap pieces, removal with repair,
// the nearest piece, placements within tolerance and the free end of a range.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/entitydb_test_support.h"
#include "motion/interp/interp.h"
#include "motion/lists/profiles.h"

namespace {

constexpr double PLANE[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

class ProfileWalks : public testing::Test {
protected:
    void SetUp() override {
        model_ = entitydb_test::model_current("walks");
        pool_ = node_pool_create(8, "walks", __LINE__, __FILE__);
        p_ = profile_create(pool_, 0, 1, PLANE);
    }
    void TearDown() override {
        item_frame_reset();
        node_pool_delete(pool_, __LINE__, __FILE__);
    }
    static entity_tag line(double x0, double y0, double x1, double y1) {
        const double start[3] = {x0, y0, 0}, end[3] = {x1, y1, 0};
        entity_tag tag = 0;
        line_entity_create(start, end, &tag);
        return tag;
    }
    static std::vector<double> ends(const node_list_node* node) {
        const profile_piece* piece = piece_of(node);
        return {piece->start_point[0], piece->start_point[1], piece->end_point[0],
                piece->end_point[1]};
    }
    static void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
    }
    entitydb_test::Model model_;
    node_pool* pool_ = nullptr;
    profile* p_ = nullptr;
};

// A single piece runs forward unless it starts beyond the middle of its curve.
TEST_F(ProfileWalks, ASinglePieceRunsAlongItsCurveFromTheEndItStartsNear) {
    struct Case {
        double start, end;
        std::vector<double> range, points;
    } const cases[] = {{0.8, 0.2, {1, 0}, {10, 0, 0, 0}},
                       {0.2, 0.9, {0, 1}, {0, 0, 10, 0}},
                       {0.5, 0.1, {0, 1}, {0, 0, 10, 0}}};
    const entity_tag l = line(0, 0, 10, 0);
    for (const Case& c : cases) {
        profile* p = profile_create(pool_, 0, 1, PLANE);
        const double range[2] = {c.start, c.end};
        node_list_node* node = profile_piece_append(p, l, range);
        ASSERT_EQ(profile_update(p, nullptr, nullptr, nullptr), 1);
        expect_near({piece_of(node)->parameters[0], piece_of(node)->parameters[1]}, c.range);
        expect_near(ends(node), c.points);
        node_list_destroy(p);
    }
    profile* empty = profile_create(pool_, 0, 1, PLANE);
    EXPECT_EQ(profile_update(empty, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(status_get(), 1);
    status_clear();
}

// Appending trims the last piece to where the lines meet and leaves the new end unset; the
// refresh closes the corner beyond both lines' ends and puts the free ends at the far ends.
TEST_F(ProfileWalks, AppendedLinesMeetAtTheirCornerAndTheFreeEndsGoToTheFarEnds) {
    node_list_node* a = profile_curve_append(p_, line(0, 0, 4, 0), nullptr, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    const entity_tag b_line = line(6, 1, 6, 5);
    node_list_node* b = profile_curve_append(p_, b_line, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(piece_of(a)->parameters[1], 1.5, 1e-9);  // (6, 0) on the first line
    EXPECT_NEAR(piece_of(b)->parameters[0], -0.25, 1e-9);
    EXPECT_EQ(piece_of(b)->parameters[1], PROFILE_PARAMETER_UNSET);
    EXPECT_EQ(piece_of(a)->state, 2);
    EXPECT_EQ(piece_of(b)->state, 1);

    // The same curve again is refused and nothing is appended.
    EXPECT_EQ(profile_curve_append(p_, b_line, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(profile_piece_count(p_), 2);

    ASSERT_EQ(profile_update(p_, nullptr, nullptr, nullptr), 1);
    expect_near(ends(a), {0, 0, 6, 0});
    expect_near(ends(b), {6, 0, 6, 5});
    EXPECT_NEAR(piece_of(a)->parameters[0], 0.0, 1e-12);
    EXPECT_NEAR(piece_of(b)->parameters[1], 1.0, 1e-12);

    // The piece nearest a point above the plane, measured in the plane.
    const double point[3] = {5.8, 3.0, 7.0};
    double parameter = 0.0, distance = 0.0;
    EXPECT_EQ(profile_piece_nearest(p_, point, &parameter, &distance), b);
    EXPECT_NEAR(distance, 0.2, 1e-9);
    EXPECT_NEAR(parameter, 0.5, 1e-9);
}

// A closed four-sided profile: its last corner is closed too; removing the short side joins the
// bottom and the slanted top where their carriers cross, at (20, 0).
TEST_F(ProfileWalks, AClosedProfileClosesEveryCornerAndRemovalRepairsOne) {
    profile_curve_append(p_, line(0, 0, 10, 0), nullptr, nullptr, nullptr);
    node_list_node* side = profile_curve_append(p_, line(10, 0, 10, 5), nullptr, nullptr, nullptr);
    node_list_node* top = profile_curve_append(p_, line(10, 5, 0, 10), nullptr, nullptr, nullptr);
    node_list_node* back = profile_curve_append(p_, line(0, 10, 0, 0), nullptr, nullptr, nullptr);
    const std::int32_t closed = 0;
    ASSERT_EQ(profile_update(p_, &closed, nullptr, nullptr), 1);
    expect_near(ends(p_->first), {0, 0, 10, 0});
    expect_near(ends(side), {10, 0, 10, 5});
    expect_near(ends(top), {10, 5, 0, 10});
    expect_near(ends(back), {0, 10, 0, 0});

    // The walks wrap both ways and leave the list open.
    EXPECT_EQ(profile_piece_next(p_, back), p_->first);
    EXPECT_EQ(profile_piece_previous(p_, p_->first), back);
    EXPECT_EQ(profile_piece_next(p_, nullptr), p_->first);
    EXPECT_EQ(p_->last->next, nullptr);
    EXPECT_EQ(p_->first->prev, nullptr);

    ASSERT_EQ(profile_piece_remove(p_, side), 1);
    EXPECT_EQ(profile_piece_count(p_), 3);
    expect_near(ends(p_->first), {0, 0, 20, 0});
    expect_near(ends(top), {20, 0, 0, 10});
    EXPECT_NEAR(piece_of(top)->parameters[0], -1.0, 1e-9);
    EXPECT_EQ(profile_piece_remove(p_, side), 0);  // no longer in the profile
    EXPECT_EQ(status_get(), 1);
    status_clear();
}

TEST_F(ProfileWalks, ClosingWithAGapAtAnEndNeedsConsent) {
    const double range[2] = {0, 1};
    profile_piece_append(p_, line(0, 0, 10, 0), range);
    profile_piece_append(p_, 0, range);  // a gap
    EXPECT_EQ(profile_open_set(p_, 0, nullptr, nullptr), 0);
    EXPECT_EQ(status_get(), 1);
    EXPECT_TRUE(profile_is_open(p_));
    const profile_close_fn refuse = [](profile*, void*) { return 0; };
    EXPECT_EQ(profile_open_set(p_, 0, refuse, nullptr), 0);
    const profile_close_fn agree = [](profile*, void*) { return 1; };
    EXPECT_EQ(profile_open_set(p_, 0, agree, nullptr), 1);
    EXPECT_FALSE(profile_is_open(p_));
    EXPECT_EQ(profile_piece_count(p_), 1);
    EXPECT_EQ(status_get(), 0);
}

// A placement that moves no value by more than the tolerance leaves the end points alone; one
// that moves the plane recomputes them.
TEST_F(ProfileWalks, APlacementWithinToleranceLeavesTheEndPoints) {
    const double range[2] = {0, 1};
    node_list_node* node = profile_piece_append(p_, line(2, 3, 8, 3), range);
    const double marked[2] = {99, 99};
    piece_start_point_set(piece_of(node), marked);
    std::int32_t flag = 0;
    double near[12];
    std::copy_n(PLANE, 12, near);
    near[3] += 1e-12;
    profile_placement_set(p_, &flag, near);
    EXPECT_EQ(flag, 0);
    expect_near(ends(node), {99, 99, 0, 0});
    double turned[12] = {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    profile_placement_set(p_, &flag, turned);
    expect_near(ends(node), {3, -2, 3, -8});
}

TEST_F(ProfileWalks, AFreeEndGoesTowardTheRangeEndAwayFromItsStart) {
    struct Case {
        double r0, r1, x, y, end;
    } const cases[] = {{0, 10, 5, 3, 10}, {0, 10, 5, 5, 0},  {0, 10, 5, 7, 0},
                       {0, 10, 5, 0, 10}, {0, 10, 5, 10, 0}, {0, 10, 4, 4, 10},
                       {10, 0, 5, 3, 10}, {10, 0, 5, 7, 0},  {10, 0, 5, 5, 10},
                       {10, 0, 5, 10, 0}};
    for (const Case& c : cases) {
        const double range[2] = {c.r0, c.r1};
        double end = -1.0;
        range_end_toward(range, c.x, c.y, &end);
        EXPECT_EQ(end, c.end) << c.r0 << " " << c.r1 << " " << c.x << " " << c.y;
    }
}

TEST_F(ProfileWalks, FreeingAllCallsBackPerPieceAndClearsThePointer) {
    const double range[2] = {0, 1};
    profile_piece_append(p_, line(0, 0, 1, 0), range);
    profile_piece_append(p_, line(1, 0, 1, 1), range);
    std::int32_t calls = 0;
    const profile_piece_fn count = [](profile*, node_list_node*, void* n) {
        ++*static_cast<std::int32_t*>(n);
    };
    ASSERT_EQ(profile_free_all(&p_, count, &calls), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(p_, nullptr);
    EXPECT_EQ(profile_free_all(&p_, nullptr, nullptr), 0);
    status_clear();
}

}  // namespace
