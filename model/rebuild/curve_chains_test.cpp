// Chains of curves on real line, arc and spline entities of the entity database, checked against
// the curves' own evaluation: chain ends and open flags as a table (a full circle, a line, two
// curves meeting at both ends, an open run of three with a turned first curve), the joint sense
// of two curves and the senses along a chain, tangent continuity, best planes and planarity
// (parallel lines, skew lines, an arc), the shapes of splines and a line running into one, the
// nearest approach of a chain to a target, order alignment as a table, the section entries of a
// chain in traversal order, the engine's split into chains and the merging of a role's chains.
#include "model/rebuild/curve_chains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "access/access.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild_test_support.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_queries.h"
#include "testsupport/raised.h"

namespace {

constexpr double TOL = 1.0e-6;
constexpr double PI = std::numbers::pi;

class CurveChains : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("curve_chains"); }

    static entity_tag line(std::vector<double> from, std::vector<double> to) {
        entity_tag made = 0;
        line_entity_create(from.data(), to.data(), &made);
        return made;
    }
    // An arc about the centre in the plane z = centre z, from angle a0 to a1.
    static entity_tag arc(double a0, double a1, std::vector<double> centre, double radius) {
        const double block[6] = {a0, a1, centre[0], centre[1], centre[2], radius};
        entity_tag made = 0;
        arc_entity_create_plain(block, 0, &made);
        return made;
    }
    // A cubic Bezier curve (a spline of order 4 with weights 1) through its four control points.
    entity_tag bezier(const std::vector<double>& points) const {
        const entity_tag tag = entitydb_test::make(model, CLASS_SPLINE.value);
        entitydb_test::append_ints(tag, curve_keys::spline_header(), {4, 4, 0});
        entitydb_test::append_reals(tag, curve_keys::spline_knots(), {0, 0, 0, 0, 1, 1, 1, 1});
        std::vector<double> weighted;
        for (std::size_t k = 0; k < points.size(); k += 3)
            weighted.insert(weighted.end(), {points[k], points[k + 1], points[k + 2], 1.0});
        entitydb_test::append_reals(tag, curve_keys::spline_points(), weighted);
        return tag;
    }
    // The curve's point at its start (end = false) or end, by its own evaluator.
    static std::vector<double> evaluated(entity_tag curve, bool end) {
        curve_evaluator* evaluator = curve_evaluator_create(curve);
        EXPECT_NE(evaluator, nullptr);
        curve_eval_result out{};
        curve_evaluate(evaluator, 0, evaluator->start + (end ? evaluator->span : 0.0), &out);
        curve_evaluator_free(evaluator);
        return {out.values[0], out.values[1], out.values[2]};
    }
    static chain_record chain_of(std::vector<entity_tag>& curves) {
        chain_record chain;
        chain.count = static_cast<std::int32_t>(curves.size());
        chain.curves = curves.data();
        chain.open = -1;
        return chain;
    }
    static void expect_point(const double* got, const std::vector<double>& want, const char* what) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], TOL) << what << " [" << c << "]";
    }
    static std::int32_t ints_list(const std::vector<std::int32_t>& values) {
        return rebuild_test::kernel_list_of(KERNEL_LIST_INTS, values);
    }

    entitydb_test::Model model;
};

TEST_F(CurveChains, TheEndsOfAChainMeetTheCurvesOwnEnds) {
    struct Case {
        const char* name;
        std::vector<entity_tag> curves;
        std::int32_t open;
        // The chain's start and end as (curve index, end of that curve) of the evaluation.
        std::pair<int, bool> start, end;
    };
    const std::vector<Case> cases = {
        {"a full circle", {arc(0, 2 * PI, {1, 1, 0}, 2)}, 0, {0, false}, {0, true}},
        {"a line", {line({0, 0, 0}, {3, 4, 0})}, 1, {0, false}, {0, true}},
        {"two curves meeting at both ends",
         {line({-1, 0, 0}, {1, 0, 0}), arc(0, PI, {0, 0, 0}, 1)},
         0,
         {0, false},
         {0, false}},
        {"two curves end to start",
         {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 2, 0})},
         1,
         {0, false},
         {1, true}},
        {"two curves start to start",
         {line({1, 0, 0}, {0, 0, 0}), line({1, 0, 0}, {1, 2, 0})},
         1,
         {0, true},
         {1, true}},
        {"three curves, the first turned round",
         {line({1, 0, 0}, {0, 0, 0}), line({1, 0, 0}, {1, 1, 0}), arc(-PI / 2, 0, {1, 2, 0}, 1)},
         1,
         {0, true},
         {2, true}},
        {"three curves, the last turned round",
         {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 1, 0}), line({5, 5, 0}, {1, 1, 0})},
         1,
         {0, false},
         {2, false}},
        {"three curves closing a triangle",
         {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {0, 1, 0}), line({0, 1, 0}, {0, 0, 0})},
         0,
         {0, false},
         {0, false}},
    };
    for (Case c : cases) {
        chain_record chain = chain_of(c.curves);
        ASSERT_EQ(chain_ends_compute(TOL, &chain), 0) << c.name;
        EXPECT_EQ(chain.open, c.open) << c.name;
        expect_point(chain.start, evaluated(c.curves[c.start.first], c.start.second), c.name);
        expect_point(chain.end, evaluated(c.curves[c.end.first], c.end.second), c.name);
    }
    // No curves: nothing changes. A closing curve closes a chain whose ends are apart.
    chain_record empty;
    empty.open = 7;
    EXPECT_EQ(chain_ends_compute(TOL, &empty), 1);
    EXPECT_EQ(empty.open, 7);
    std::vector<entity_tag> one = {line({0, 0, 0}, {1, 0, 0})};
    chain_record closed = chain_of(one);
    closed.closing_count = 1;
    ASSERT_EQ(chain_ends_compute(TOL, &closed), 0);
    EXPECT_EQ(closed.open, 0);
}

TEST_F(CurveChains, TheJointSenseAndTheTangentsFollowTheCurves) {
    const entity_tag a = line({0, 0, 0}, {1, 0, 0});
    const entity_tag b = arc(-PI / 2, 0, {1, 1, 0}, 1);  // starts at (1, 0), tangent +x there
    const entity_tag c = line({0, 0, 0}, {0, 1, 0});
    std::int32_t sense = 0;
    EXPECT_TRUE(curve_pair_joint_sense(TOL, a, b, &sense));
    EXPECT_EQ(sense, 1) << "a's end meets b's start";
    sense = 1;
    EXPECT_TRUE(curve_pair_joint_sense(TOL, c, a, &sense));
    EXPECT_EQ(sense, 1) << "c's start meets a's start";
    sense = 0;
    EXPECT_TRUE(curve_pair_joint_sense(TOL, b, line({5, 5, 5}, {2, 1, 0}), &sense));
    EXPECT_EQ(sense, 2) << "b's end meets the other's end";
    sense = 0;
    EXPECT_FALSE(curve_pair_joint_sense(TOL, a, c, &sense));
    EXPECT_EQ(sense, 0);

    // Senses along a chain: forwards, back, forwards, and a curve that meets nothing.
    const std::vector<entity_tag> run = {a, line({1, 1, 0}, {1, 0, 0}), line({1, 1, 0}, {2, 2, 0}),
                                         line({7, 7, 7}, {8, 8, 8})};
    std::int32_t* senses = nullptr;
    testing::internal::CaptureStdout();
    chain_senses_compute(1, 4, run.data(), false, TOL, &senses);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(senses, nullptr);
    EXPECT_EQ(std::vector<std::int32_t>(senses, senses + 4),
              (std::vector<std::int32_t>{1, -1, 1, 0}));
    mem_free(senses);
    EXPECT_NE(printed.find("curve 4"), std::string::npos) << printed;
    chain_senses_compute(0, 2, run.data(), true, TOL, &senses);
    EXPECT_EQ(std::vector<std::int32_t>(senses, senses + 2), (std::vector<std::int32_t>{-1, 0}))
        << "reversed, the free end is the first curve's start";
    mem_free(senses);

    curve_end_record start{}, end{};
    ASSERT_TRUE(curve_ends_with_tangents(b, &start, &end));
    expect_point(start.position, evaluated(b, false), "arc start");
    expect_point(end.position, evaluated(b, true), "arc end");
    expect_point(start.tangent, {1, 0, 0}, "unit tangent at the start");
    expect_point(end.tangent, {0, 1, 0}, "unit tangent at the end");

    const tolerance_pair tolerances = {TOL, 1.0e-4};
    const entity_tag ab[2] = {a, b}, ac[2] = {a, c}, single[1] = {c};
    EXPECT_TRUE(chain_tangent_continuous(2, ab, tolerances)) << "the arc leaves along the line";
    EXPECT_FALSE(chain_tangent_continuous(2, ac, tolerances)) << "a corner";
    EXPECT_TRUE(chain_tangent_continuous(1, single, tolerances));

    const double x[3] = {1, 0, 0}, minus_x[3] = {-1, 0, 0},
                 slanted[3] = {std::cos(0.01), std::sin(0.01), 0};
    EXPECT_TRUE(vectors_parallel_tol(x, minus_x, 1.0e-4)) << "opposite directions";
    EXPECT_FALSE(vectors_parallel_tol(x, slanted, 1.0e-4));
    EXPECT_TRUE(vectors_parallel_tol(x, slanted, 0.011));
    const double p[3] = {1, 2, 3}, q[3] = {1.0005, 2, 9};
    EXPECT_TRUE(point2_equal_tol(p, q, 0.001));
    EXPECT_FALSE(point3_equal_tol(p, q, 0.001));
}

TEST_F(CurveChains, TheBestPlaneAndPlanarity) {
    // Two parallel lines: the normal comes from the segment between them (across x and y).
    const entity_tag parallel[2] = {line({0, 0, 0}, {1, 0, 0}), line({0, 1, 0}, {1, 1, 0})};
    double normal[3], point[3];
    ASSERT_TRUE(entities_plane_fit(2, parallel, normal, point));
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, TOL);
    EXPECT_NEAR(point[2], 0.0, TOL);
    EXPECT_TRUE(curve_chain_is_planar(2, parallel));
    EXPECT_EQ(curve_chain_kind(2, parallel), CURVE_SHAPE_PLANAR);
    // Two skew lines have a normal but the second line leaves its plane.
    const entity_tag skew[2] = {line({0, 0, 0}, {1, 0, 0}), line({0, 0, 1}, {0, 1, 1})};
    EXPECT_TRUE(entities_plane_fit(2, skew, normal, point));
    EXPECT_FALSE(curve_chain_is_planar(2, skew));
    EXPECT_EQ(curve_chain_kind(2, skew), CURVE_SHAPE_NOT_PLANAR);
    // An arc in a plane z = 2 with a line in that plane; a line off it.
    const entity_tag in_plane[2] = {arc(0, PI, {0, 0, 2}, 1), line({-1, 0, 2}, {4, 4, 2})};
    ASSERT_TRUE(entities_plane_fit(2, in_plane, normal, point));
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, TOL);
    EXPECT_NEAR(point[2], 2.0, TOL);
    EXPECT_TRUE(curve_chain_is_planar(2, in_plane));
    const entity_tag off_plane[2] = {in_plane[0], line({-1, 0, 2}, {4, 4, 3})};
    EXPECT_FALSE(curve_chain_is_planar(2, off_plane));
    // One line: a normal across it by its largest component, through the line's start.
    const entity_tag one_line[1] = {line({1, 2, 3}, {1, 5, 3})};
    ASSERT_TRUE(entities_plane_fit(1, one_line, normal, point));
    expect_point(normal, {-0.0, 0.0, 3.0}, "across (0, 3, 0)");
    expect_point(point, {1, 2, 3}, "the line's start");
    EXPECT_EQ(curve_chain_kind(1, one_line), CURVE_SHAPE_LINEAR);
    const entity_tag circle[1] = {arc(0, 2 * PI, {0, 0, 0}, 1)};
    EXPECT_EQ(curve_chain_kind(1, circle), CURVE_SHAPE_PLANAR);
    EXPECT_EQ(curve_chain_kind(0, nullptr), CURVE_SHAPE_NONE);
}

TEST_F(CurveChains, SplinesAreShapedAndChainedLikeTheOtherCurves) {
    const struct {
        const char* name;
        std::vector<double> points;
        std::int32_t kind;
    } shapes[] = {
        {"control points on a line", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, CURVE_SHAPE_LINEAR},
        {"control points in a plane", {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0}, CURVE_SHAPE_PLANAR},
        {"a space curve", {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 3}, CURVE_SHAPE_NOT_PLANAR},
    };
    for (const auto& c : shapes) {
        const entity_tag spline = bezier(c.points);
        EXPECT_EQ(curve_chain_kind(1, &spline), c.kind) << c.name;
        EXPECT_FALSE(curve_kind_is_none(spline)) << c.name;
    }
    // A line running into a spline that leaves along it: tangent continuous, planar, an open
    // chain from the line's start to the spline's end.
    std::vector<entity_tag> run = {line({-1, 0, 0}, {0, 0, 0}),
                                   bezier({0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 3, 0})};
    const tolerance_pair tolerances = {TOL, 1.0e-4};
    EXPECT_TRUE(chain_tangent_continuous(2, run.data(), tolerances));
    EXPECT_TRUE(curve_chain_is_planar(2, run.data()));
    chain_record chain = chain_of(run);
    ASSERT_EQ(chain_ends_compute(TOL, &chain), 0);
    EXPECT_EQ(chain.open, 1);
    expect_point(chain.start, evaluated(run[0], false), "the line's start");
    expect_point(chain.end, evaluated(run[1], true), "the spline's end");
    expect_point(chain.end, {3, 3, 0}, "the last control point");
    // A spline leaving at an angle is not tangent continuous.
    const std::vector<entity_tag> corner = {run[0], bezier({0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0})};
    EXPECT_FALSE(chain_tangent_continuous(2, corner.data(), tolerances));
}

TEST_F(CurveChains, TheNearestApproachIsTheChainEndNearestATarget) {
    const std::vector<entity_tag> chain = {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 3, 0})};
    // The arc passes 0.5 above (1, 3): the second curve's end is nearest, at the arc's top.
    const std::vector<entity_tag> targets = {line({10, 10, 10}, {11, 10, 10}),
                                             arc(0, PI, {1, 2.5, 0}, 1)};
    std::int32_t curve = -1, target = -1, end = -1;
    chain_nearest_approach(TOL, 2, chain.data(), 2, targets.data(), &curve, &target, &end);
    EXPECT_EQ(curve, 1);
    EXPECT_EQ(target, 1);
    EXPECT_EQ(end, 2);
    // The nearest point of the arc to the chain's end, checked against the arc's own evaluation.
    const double at[3] = {1, 3, 0}, settings[3] = {1.0e-12, 50, 64};
    double nearest[3], parameter = 0.0;
    std::int32_t status = 1;
    geometry_query_eight(at, &targets[1], &settings[0], &settings[1], &settings[2], nearest,
                         &parameter, &status);
    ASSERT_EQ(status, 0);
    expect_point(nearest, {1, 3.5, 0}, "the arc's top");
    EXPECT_NEAR(parameter, PI / 2, 1.0e-6);
    // A target that is no curve ends the search with nothing found.
    const entity_tag none[1] = {0};
    chain_nearest_approach(TOL, 2, chain.data(), 1, none, &curve, &target, &end);
    EXPECT_EQ(curve, 0);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(end, 1);
}

TEST_F(CurveChains, AnOrderIsAlignedWithItsReference) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> order;
        std::int32_t mode;
        std::vector<std::int32_t> reference;
        bool matched;
        std::vector<std::int32_t> after;
        std::int32_t changed;
    };
    const std::vector<std::int32_t> ref4 = {10, 20, 30, 40};
    const std::vector<Case> cases = {
        {"exactly reversed counts as matching", {40, 30, 20, 10}, 0, ref4, true, ref4, 0},
        {"the same order", {10, 20, 30, 40}, 0, ref4, true, ref4, 0},
        {"two entries always match", {20, 10}, 0, {10, 20}, true, {10, 20}, 0},
        {"a closed order turned round counts as matching",
         {30, 40, 10, 20},
         0,
         ref4,
         true,
         ref4,
         0},
        {"a run against the reference is reversed", {30, 20, 10}, 0, ref4, false, {10, 20, 30}, 1},
        {"a shorter run with the reference is kept", {10, 20, 30}, 0, ref4, false, {10, 20, 30}, 0},
        {"a run starting elsewhere is turned to the reference's first",
         {20, 10, 30},
         0,
         ref4,
         false,
         {10, 30, 20},
         1},
        {"mode 1 turns nothing", {20, 10, 30}, 1, ref4, false, {20, 10, 30}, 0},
        {"reversed, then its tail turned to run down",
         {30, 40, 10},
         0,
         ref4,
         false,
         {10, 30, 40},
         1},
        {"reversed only in mode 1", {30, 40, 10}, 1, ref4, false, {10, 40, 30}, 1},
    };
    for (Case c : cases) {
        std::int32_t changed = 0;
        const auto count = static_cast<std::int32_t>(c.order.size());
        EXPECT_EQ(chain_order_match(count, c.order.data(), count, c.mode,
                                    static_cast<std::int32_t>(c.reference.size()),
                                    c.reference.data(), &changed),
                  c.matched)
            << c.name;
        EXPECT_EQ(c.order, c.after) << c.name;
        EXPECT_EQ(changed, c.changed) << c.name;
    }
    std::int32_t run[4] = {3, 4, 5, 6}, gap[3] = {1, 2, 4};
    EXPECT_TRUE(int_array_consecutive(4, run));
    EXPECT_FALSE(int_array_consecutive(3, gap));
    int_array_reverse(4, run);
    EXPECT_EQ(std::vector<std::int32_t>(run, run + 4), (std::vector<std::int32_t>{6, 5, 4, 3}));
}

TEST_F(CurveChains, ASectionsEntriesFollowTheChainsTraversal) {
    // A square of four lines, the section list naming them in another order.
    const entity_tag a = line({0, 0, 0}, {1, 0, 0}), b = line({1, 0, 0}, {1, 1, 0}),
                     c = line({1, 1, 0}, {0, 1, 0}), d = line({0, 1, 0}, {0, 0, 0});
    const auto tag = [](entity_tag t) { return static_cast<std::int32_t>(t); };
    chain_section_lookup_set(ints_list({tag(d), tag(c), tag(b), tag(a)}));
    const std::int32_t source = ints_list({400, 300, 200, 100});  // d c b a
    const std::vector<entity_tag> curves = {a, b, c, d};
    const double at_b_end[3] = {1, 1, 0}, far[3] = {9, 9, 9};
    struct Case {
        const char* name;
        bool oriented;
        std::int32_t start;
        bool reversed;
        const double* reference;
        std::int32_t closing;
        std::vector<std::int32_t> entries;
    };
    const std::vector<Case> cases = {
        {"not oriented: from index 0", false, 2, false, far, 0, {100, 200, 300, 400}},
        {"oriented from the second curve", true, 1, false, far, 0, {200, 300, 400, 100}},
        {"the reference meets the next curve: mirrored",
         true,
         0,
         false,
         at_b_end,
         0,
         {100, 400, 300, 200}},
        {"reversed from the last curve", true, 3, true, far, 0, {400, 300, 200, 100}},
        {"the closing curve comes last", true, 1, false, far, 1, {200, 300, 100, 400}},
    };
    for (const Case& k : cases) {
        const std::int32_t target = ints_list({});
        const chain_into_list_args args = {TOL,         k.oriented, 4,          curves.data(),
                                           k.reference, k.start,    k.reversed, k.closing,
                                           source,      target};
        EXPECT_EQ(chain_order_into_list(args), 0) << k.name;
        EXPECT_EQ(rebuild_test::kernel_list_words(target), k.entries) << k.name;
    }
}

TEST_F(CurveChains, ASplitHandsOutEachChainAndMergingJoinsARolesChains) {
    // A triangle given out of order with a separate line beside it.
    const entity_tag t1 = line({0, 0, 0}, {1, 0, 0}), t2 = line({0, 1, 0}, {0, 0, 0}),
                     t3 = line({1, 0, 0}, {0, 1, 0}), apart = line({5, 0, 0}, {6, 0, 0});
    const entity_tag curves[4] = {t1, apart, t2, t3};
    chain_split_args split{};
    split.count = 4;
    split.curves = curves;
    split.tolerances = {TOL, 1.0e-4};
    ASSERT_EQ(chain_split_step(CHAIN_SPLIT_START, &split), 0);
    ASSERT_EQ(split.chain_count, 2);
    std::vector<std::vector<entity_tag>> handed;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(chain_split_step(CHAIN_SPLIT_NEXT, &split), 0);
        handed.emplace_back(split.chain_curves, split.chain_curves + split.curve_count);
        EXPECT_EQ(split.closing_count, 0);
        mem_free(split.chain_curves);
    }
    EXPECT_EQ(handed[2], handed[0]) << "the cursor wraps round";
    ASSERT_EQ(handed[1], std::vector<entity_tag>{apart});
    ASSERT_EQ(handed[0].size(), 3u);
    // The triangle's chain runs end to end, as its curves' evaluation says, and closes.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<double> joint = evaluated(handed[0][i], true);
        const std::vector<double> next_start = evaluated(handed[0][(i + 1) % 3], false);
        const std::vector<double> next_end = evaluated(handed[0][(i + 1) % 3], true);
        const auto gap = [&](const std::vector<double>& p) {
            return std::hypot(p[0] - joint[0], p[1] - joint[1], p[2] - joint[2]);
        };
        EXPECT_LT(std::min(gap(next_start), gap(next_end)), TOL) << "joint " << i;
    }
    EXPECT_EQ(chain_split_step(CHAIN_SPLIT_END, &split), 0);
    EXPECT_NE(testsupport::raised([&] { (void)chain_split_step(7, &split); }), 0);

    // Role 21: an open chain whose end touches another chain is merged with it; another role
    // is not merged.
    const auto chain_with = [](std::vector<entity_tag> tags) {
        chain_record chain;
        chain.count = static_cast<std::int32_t>(tags.size());
        chain.curves = static_cast<entity_tag*>(
            mem_alloc(chain.count * static_cast<std::int32_t>(sizeof(entity_tag))));
        std::copy(tags.begin(), tags.end(), chain.curves);
        return chain;
    };
    const entity_tag crossing = line({0.5, -1, 0}, {0.5, 1, 0});
    chain_record chains[2] = {chain_with({t1}), chain_with({crossing})};
    chains_merge_args other_role = {1, TOL, 2, chains};
    EXPECT_FALSE(chains_merge_if_touching(&other_role));
    chains_merge_args merge = {CHAIN_MERGE_ROLE, TOL, 2, chains};
    ASSERT_TRUE(chains_merge_if_touching(&merge));
    EXPECT_EQ(merge.chain_count, 1);
    EXPECT_EQ(std::vector<entity_tag>(chains[0].curves, chains[0].curves + chains[0].count),
              (std::vector<entity_tag>{t1, crossing}));
    EXPECT_EQ(chains[0].open, 0);
    EXPECT_NE(chains[0].section_list, 0);
    mem_free(chains[0].curves);
    // Chains far apart stay apart.
    chain_record apart_chains[2] = {chain_with({t1}), chain_with({apart})};
    chains_merge_args no_touch = {CHAIN_MERGE_ROLE, TOL, 2, apart_chains};
    EXPECT_FALSE(chains_merge_if_touching(&no_touch));
    for (chain_record& chain : apart_chains) mem_free(chain.curves);
    // A closed loop that is not planar merges with a chain far from it; a planar one does not,
    // even where another chain touches it.
    const std::vector<entity_tag> bent = {line({0, 0, 0}, {1, 0, 0}), line({1, 0, 0}, {1, 1, 1}),
                                          line({1, 1, 1}, {0, 1, 0}), line({0, 1, 0}, {0, 0, 0})};
    chain_record with_bent[2] = {chain_with({apart}), chain_with(bent)};
    chains_merge_args bent_loop = {CHAIN_MERGE_ROLE, TOL, 2, with_bent};
    ASSERT_TRUE(chains_merge_if_touching(&bent_loop));
    EXPECT_EQ(with_bent[0].count, 5);
    mem_free(with_bent[0].curves);
    chain_record with_triangle[2] = {chain_with({t1, t3, t2}), chain_with({crossing})};
    chains_merge_args flat_loop = {CHAIN_MERGE_ROLE, TOL, 2, with_triangle};
    EXPECT_FALSE(chains_merge_if_touching(&flat_loop));
    for (chain_record& chain : with_triangle) mem_free(chain.curves);
}

}  // namespace
