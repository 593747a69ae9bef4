// Curve loops and nested regions on real line and arc entities of the entity database, the region
// lists read back from the kernel: a table of profiles (two lines closing a loop, a circle in a
// square, a third loop in the circle, a full circle, a closed line dropped, an open run of three in
// every order), the chain matches and merges, the containment test against the geometry, and a
// set of loops that does not nest (refused, nothing left behind).
#include "model/rebuild/curve_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "entitydb/entitydb_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_op.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "testsupport/pools.h"
#include "testsupport/raised.h"

namespace {

constexpr double TOL = 1.0e-6;
constexpr double PI = std::numbers::pi;
using Tags = std::vector<entity_tag>;

class CurveRegions : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("curve_regions"); }

    static entity_tag line(double x0, double y0, double x1, double y1) {
        const double from[3] = {x0, y0, 0}, to[3] = {x1, y1, 0};
        entity_tag made = 0;
        line_entity_create(from, to, &made);
        return made;
    }
    static entity_tag circle(double x, double y, double radius) {
        const double block[6] = {0, 2 * PI, x, y, 0, radius};
        entity_tag made = 0;
        arc_entity_create_plain(block, 0, &made);
        return made;
    }
    // The four sides of an axis-aligned rectangle, counter-clockwise from the bottom.
    static Tags rectangle(double x0, double y0, double x1, double y1) {
        return {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1),
                line(x0, y1, x0, y0)};
    }
    static Tags join(std::initializer_list<Tags> parts) {
        Tags all;
        for (const Tags& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    static Tags sorted(Tags tags) {
        std::sort(tags.begin(), tags.end());
        return tags;
    }
    // Regions as read back: each a list of loops, each the loop's curve tags in chain order.
    static std::vector<std::vector<Tags>> read_regions(std::int32_t regions) {
        std::vector<std::vector<Tags>> read;
        for (const std::int32_t region : rebuild_test::kernel_list_words(regions)) {
            std::vector<Tags> loops;
            for (const std::int32_t loop : rebuild_test::kernel_list_words(region)) {
                const std::vector<std::int32_t> words = rebuild_test::kernel_list_words(loop);
                loops.emplace_back(words.begin(), words.end());
            }
            read.push_back(loops);
        }
        return read;
    }

    entitydb_test::Model model;
};

// Each profile, as its loops and chains; regions compared as sets of curves per loop.
TEST_F(CurveRegions, ProfilesGiveTheirLoopsChainsAndRegions) {
    const Tags square = rectangle(0, 0, 10, 10);
    const entity_tag hole = circle(5, 5, 3);
    const entity_tag inner = circle(5, 5, 1);
    const entity_tag full = circle(20, 0, 2);
    const Tags two_lines = {line(0, 0, 4, 0), line(4, 0, 0, 0)};
    const entity_tag closed_line = line(1, 1, 1, 1);
    struct Case {
        const char* name;
        Tags curves;
        std::int32_t loops, chains;
        std::vector<std::vector<Tags>> regions;  // each loop sorted
    };
    const Case cases[] = {
        {"two lines meeting at both ends", two_lines, 1, 0, {{sorted(two_lines)}}},
        {"a circle inside a square", join({square, {hole}}), 2, 0, {{sorted(square), {hole}}}},
        {"a third loop inside the circle",
         join({{inner}, square, {hole}}),
         3,
         0,
         {{sorted(square), {hole}}, {{inner}}}},
        {"a full circle", {full}, 1, 0, {{{full}}}},
        {"a closed line dropped", {closed_line, full}, 1, 0, {{{full}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t loop_count = -1, chain_count = -1;
        curve_chain_record *loops = nullptr, *chains = nullptr;
        curve_chains_build(static_cast<std::int32_t>(c.curves.size()), c.curves.data(), TOL,
                           &loop_count, &chain_count, &loops, &chains);
        EXPECT_EQ(loop_count, c.loops);
        EXPECT_EQ(chain_count, c.chains);
        std::int32_t region_count = 0, regions = 0;
        pair_matrix_build(loop_count, chain_count, loops, chains, 0, &region_count, &regions);
        std::vector<std::vector<Tags>> read = read_regions(regions);
        for (auto& region : read)
            for (Tags& loop : region) loop = sorted(loop);
        EXPECT_EQ(region_count, static_cast<std::int32_t>(c.regions.size()));
        EXPECT_EQ(read, c.regions);
        curve_regions_delete(regions);
    }
}

// Three curves in a row give one open chain, in row order, whatever order they come in.
TEST_F(CurveRegions, ThreeCurvesInARowInAnyOrderAreOneOpenChain) {
    const Tags row = {line(0, 0, 1, 0), line(1, 0, 2, 1), line(2, 1, 2, 3)};
    std::vector<int> order = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        const Tags given = {row[order[0]], row[order[1]], row[order[2]]};
        std::int32_t loop_count = -1, chain_count = -1;
        curve_chain_record *loops = nullptr, *chains = nullptr;
        curve_chains_build(3, given.data(), TOL, &loop_count, &chain_count, &loops, &chains);
        ASSERT_EQ(loop_count, 0);
        ASSERT_EQ(chain_count, 1);
        Tags chained;
        for (const curve_chain_record* e = chains->first; e != nullptr; e = e->first)
            chained.push_back(e->tag);
        Tags forwards = chained;
        if (forwards.front() != row.front()) std::reverse(forwards.begin(), forwards.end());
        EXPECT_EQ(forwards, row);
        std::int32_t region_count = 0, regions = 0;
        pair_matrix_build(loop_count, chain_count, loops, chains, 0, &region_count, &regions);
        EXPECT_EQ(read_regions(regions), (std::vector<std::vector<Tags>>{{chained}}));
        curve_regions_delete(regions);
    } while (std::next_permutation(order.begin(), order.end()));
}

// The end matches as the table of ends gives them, and a merge joins the runs at the right ends.
TEST_F(CurveRegions, EndMatchesAndMergesFollowTheEnds) {
    auto record = [](std::vector<double> start, std::vector<double> end) {
        curve_chain_record r;
        std::copy(start.begin(), start.end(), r.start);
        std::copy(end.begin(), end.end(), r.end);
        return r;
    };
    const curve_chain_record b = record({0, 0, 0}, {1, 0, 0});
    struct Case {
        curve_chain_record a;
        std::int32_t match;
    } cases[] = {
        {record({5, 5, 0}, {6, 6, 0}), 0}, {record({0, 0, 0}, {0, 1, 0}), 1},
        {record({1, 0, 0}, {2, 0, 0}), 2}, {record({-1, 0, 0}, {0, 0, 0}), 3},
        {record({2, 0, 0}, {1, 0, 0}), 4}, {record({1, 0, 0}, {0, 0, 0}), 5},
        {record({1, 0, 0}, {1, 0, 0}), 6},
    };
    for (const Case& c : cases) EXPECT_EQ(chain_end_match(&c.a, &b, TOL), c.match) << c.match;

    // A record ending on the chain's start goes first, and the chain starts where it starts.
    curve_chain_record element = record({0, 0, 0}, {1, 0, 0});
    element.tag = 11;
    curve_chain_record chain = record({0, 0, 0}, {1, 0, 0});
    chain.first = chain.last = &element;
    curve_chain_record before = record({-1, 0, 0}, {0, 0, 0});
    before.tag = 10;
    chain_merge(3, &before, &chain);
    EXPECT_EQ(chain.first, &before);
    EXPECT_EQ(before.first, &element);
    EXPECT_EQ(chain.start[0], -1.0);
    chain_reverse(&chain);
    EXPECT_EQ(chain.first, &element);
    EXPECT_EQ(chain.last, &before);
    EXPECT_EQ(before.first, nullptr);
}

// Containment against the geometry: a small circle in a square lies inside it, the square not in
// the circle, and a circle beside the square in neither.
TEST_F(CurveRegions, ContainmentFollowsTheGeometry) {
    const Tags square = rectangle(0, 0, 10, 10);
    const Tags circles = {circle(3, 4, 1), circle(30, 4, 1)};
    std::int32_t loop_count = 0, chain_count = 0;
    curve_chain_record *loops = nullptr, *chains = nullptr;
    const Tags all = join({square, circles});
    curve_chains_build(6, all.data(), TOL, &loop_count, &chain_count, &loops, &chains);
    ASSERT_EQ(loop_count, 3);
    const curve_chain_record *box = nullptr, *in = nullptr, *out = nullptr;
    for (const curve_chain_record* loop = loops; loop != nullptr; loop = loop->next)
        (loop->first->tag == circles[0] ? in : loop->first->tag == circles[1] ? out : box) = loop;
    double point[3], plane[3];
    chain_plane_get(loops, point, plane);
    EXPECT_NEAR(std::abs(plane[2]), 1.0, 1e-12);
    EXPECT_EQ(loop_inside_test(plane, in, box), 1);
    EXPECT_EQ(loop_inside_test(plane, box, in), 0);
    EXPECT_EQ(loop_inside_test(plane, out, box), 0);
    EXPECT_EQ(loop_inside_test(plane, box, out), 0);
    chain_list_free(loops);
    chain_list_free(chains);
}

// Two overlapping squares with a circle in their overlap: the circle lies inside both, neither
// square inside the other. The set is refused and nothing made on the way is left behind.
TEST_F(CurveRegions, LoopsThatDoNotNestAreRefusedLeavingNothing) {
    const Tags curves =
        join({rectangle(0, 0, 4, 4), rectangle(3, 1, 7, 3), {circle(3.5, 2, 0.3)}});
    const std::int64_t blocks = testsupport::pool_blocks_in_use(0);
    const std::int64_t objects = kernel_live_objects();
    std::int32_t region_count = -1, regions = -1;
    EXPECT_EQ(testsupport::raised([&] {
                  curve_regions_make(static_cast<std::int32_t>(curves.size()), curves.data(),
                                     TOL, &region_count, &regions);
              }),
              SOLID_OP_PROFILE_KERNEL_FAILED);
    EXPECT_EQ(region_count, 0);
    EXPECT_EQ(testsupport::pool_blocks_in_use(0), blocks);
    EXPECT_EQ(kernel_live_objects(), objects);
}

}  // namespace
