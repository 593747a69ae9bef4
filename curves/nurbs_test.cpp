// Rational B-splines: the span cache against de Boor's algorithm, the polynomial path against
// the rational one, loading from an entity with the range brought to [0, 1], closed curves, the
// span chosen at a kink, and the knot operations that keep the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/curves.h"
#include "curves/curves_testing.h"

namespace {

using namespace curves_testing;

// Checks spline loading, evaluation and knot operations against results reached another way. A
// test starts from SplineData (order, knots, control points, flags), turns it into a record with
// record_of, or stores it with spline_entity and reads it back with spline_record_load. The
// reference is de_boor_point, a second evaluator, a difference quotient or numbers that follow
// from the data. Records are plain allocations, so a test ends by freeing those it made or
// received. Curves cut or brought to a new range are compared by mapping the new parameter u back
// to the old one.
class Splines : public CurveEntities {};

// The 41 parameters include both ends and the knots 0.25 and 0.5 (steps 10 and 20), where the
// choice of span matters. The second half gives one curve to both evaluation paths, so a
// difference can only come from the path.
TEST_F(Splines, SpanCacheAgreesWithDeBoorAndThePolynomialPathWithTheRationalOne) {
    const SplineData rational = rational_cubic();
    spline_record* record = record_of(rational);
    ASSERT_NE(record, nullptr);
    // Guards the premise: if the weights were all 1.0 the record would be polynomial and the loop
    // below would not reach the rational path.
    EXPECT_EQ(record->polynomial, 0);
    SplineEvaluator evaluator(record);
    for (int step = 0; step <= 40; ++step) {
        const double t = step / 40.0;
        EXPECT_LT(distance(evaluator.point(t), de_boor_point(record, t)), 1e-12) << "t " << t;
    }
    // The same curve with every weight 1.0, once as it is (polynomial) and once with the flag
    // cleared, so that it goes through the quotient rule.
    SplineData unit = rational;
    // A control point is four doubles with the weight last, so the weights are at 3, 7, 11 and so
    // on, up to 27 for seven points.
    for (std::size_t j = 3; j < unit.points.size(); j += 4) unit.points[j] = 1.0;
    spline_record* polynomial = record_of(unit);
    spline_record* as_rational = record_of(unit);
    // The flag must come from record_of itself, which has to notice the unit weights. The other
    // record has its flag cleared before its evaluator is made.
    ASSERT_EQ(polynomial->polynomial, 1);
    as_rational->polynomial = 0;
    SplineEvaluator a(polynomial), b(as_rational);
    // Runs from -0.1 to 1.1, so the two paths must also agree outside the valid range.
    for (int step = -4; step <= 44; ++step) {
        const double t = step / 40.0;
        const curve_eval_result pa = a.at(t, 3), pb = b.at(t, 3);
        // Twelve values are the point and three derivatives, three doubles each. The tolerance
        // grows with the value, since third derivatives can be large: about 1e-9 for a value of
        // 1000.
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(pa.values[k], pb.values[k], 1e-12 * (1 + std::fabs(pa.values[k])))
                << "t " << t << " value " << k;
    }
    spline_record_free(record);
    spline_record_free(polynomial);
    spline_record_free(as_rational);
}

// A central difference of one level approximates the next, so each derivative is checked without a
// second derivative formula.
TEST_F(Splines, DerivativesMatchDifferencesOfTheLevelBelow) {
    spline_record* record = record_of(rational_cubic());
    SplineEvaluator evaluator(record);
    constexpr double h = 1e-6;
    // None of these is at the knots 0.25 or 0.5. A cubic's third derivative may jump at a single
    // knot, and a difference taken across it would mix two spans.
    for (const double t : {0.1, 0.3, 0.45, 0.7, 0.93}) {
        const curve_eval_result at = evaluator.at(t, 3);
        const curve_eval_result before = evaluator.at(t - h, 3), after = evaluator.at(t + h, 3);
        for (int level = 1; level <= 3; ++level)
            for (int c = 0; c < 3; ++c) {
                // Level k starts at values[3 * k]. Level 1 (values 3 to 5) is therefore compared
                // with the difference of the points in values 0 to 2.
                const double difference =
                    (after.values[3 * (level - 1) + c] - before.values[3 * (level - 1) + c]) /
                    (2 * h);
                EXPECT_NEAR(at.values[3 * level + c], difference,
                            1e-4 * (1 + std::fabs(difference)))
                    << "t " << t << " level " << level;
            }
    }
    spline_record_free(record);
}

TEST_F(Splines, OrderWritesItsLevelsAndAQuadraticHasNoThirdDerivative) {
    // Polynomial: a rational quadratic has a third derivative through the quotient rule.
    SplineData quadratic = {
        3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 1, 1, 3, 1, 0, 1}, 0};
    spline_record* record = record_of(quadratic);
    SplineEvaluator evaluator(record);
    curve_eval_result out;
    // 99.0 marks values that were not written, so an untouched level can be told from one written
    // as zero.
    for (double& v : out.values) v = 99.0;
    curve_evaluate(evaluator.get(), 0, 0.3, &out);
    // Order 0 writes the point alone; the nine values after it belong to the caller and must stay
    // as they were.
    for (int k = 3; k < 12; ++k) EXPECT_EQ(out.values[k], 99.0) << k;
    curve_evaluate(evaluator.get(), 3, 0.3, &out);
    // The third derivative was asked for, so it must be written as exact zeros and not left at
    // 99.0 because the degree is only 2.
    for (int k = 9; k < 12; ++k) EXPECT_EQ(out.values[k], 0.0) << k;
    spline_record_free(record);
}

// A prepared span remembers how many derivative levels it holds. The test follows that number
// through a first request, a higher one and a lower one.
TEST_F(Splines, HigherOrderPreparesTheSpanAgainAndALowerOneKeepsIt) {
    spline_record* record = record_of(rational_cubic());
    SplineEvaluator evaluator(record);
    // Looks into the evaluator's own data, because the cache state cannot be seen in the evaluated
    // values.
    auto* data = static_cast<curve_spline_data*>(evaluator.get()->data);
    const std::int32_t span = 4;  // [0.25, 0.5]
    evaluator.at(0.3, 1);
    ASSERT_NE(data->span_table[span], nullptr);
    EXPECT_EQ(data->span_table[span]->levels, 1);
    // The span holds one level and two are asked for, so it has to be prepared again.
    evaluator.at(0.3, 2);
    EXPECT_EQ(data->span_table[span]->levels, 2);
    // Another parameter in the same span with a lower order: the two levels already there are
    // enough and must not shrink to one.
    evaluator.at(0.35, 1);
    EXPECT_EQ(data->span_table[span]->levels, 2);
    EXPECT_EQ(data->span_table[3], nullptr);  // a span never asked for is never prepared
    spline_record_free(record);
}

// A quadratic with a double knot at 0.5 has a kink there: the derivative at the knot is the
// left span's.
TEST_F(Splines, AtAKinkTheLeftSpanIsTaken) {
    // Five points of order 3 need eight knots. The double knot puts the curve on the third point
    // (2, 0). The left derivative there is 2 * ((2, 0) - (1, 1)) / 0.5 = (4, -4), and the right
    // one is 2 * ((3, 3) - (2, 0)) / 0.5 = (4, 12).
    SplineData kinked = {3,
                         {0, 0, 0, 0.5, 0.5, 1, 1, 1},
                         {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 3, 0, 1, 4, 0, 0, 1},
                         0};
    spline_record* record = record_of(kinked);
    SplineEvaluator evaluator(record);
    // The offset of 1e-9 is enough to choose a side, yet moves the derivative by far less than the
    // 1e-6 allowed below.
    const curve_eval_result at = evaluator.at(0.5, 1), left = evaluator.at(0.5 - 1e-9, 1),
                            right = evaluator.at(0.5 + 1e-9, 1);
    EXPECT_NEAR(at.values[3], left.values[3], 1e-6);
    EXPECT_NEAR(at.values[4], left.values[4], 1e-6);
    // Only y tells the sides apart, -4 against 12; x is 4 on both.
    EXPECT_GT(std::fabs(at.values[4] - right.values[4]), 1.0);
    spline_record_free(record);
}

TEST_F(Splines, ClosedCurveIsPeriodicAndSnapsToItsSeam) {
    spline_record* record = record_of(closed_uniform_cubic());
    SplineEvaluator evaluator(record);
    EXPECT_EQ(evaluator.get()->closed, 1);
    const std::vector<double> p = evaluator.point(0.25);
    // With period 1, both 1.25 and -0.75 come back to 0.25, which covers wrapping from above and
    // from below.
    EXPECT_LT(distance(evaluator.point(1.25), p), 1e-12);
    EXPECT_LT(distance(evaluator.point(-0.75), p), 1e-12);
    // Compared for equality, not closeness: a parameter within rounding of the seam must be
    // evaluated as the seam itself.
    EXPECT_EQ(evaluator.point(1.0 - 1e-15), evaluator.point(0.0));
    // This one is a real step of 1e-6 before the seam, and shows that the curve does close there.
    EXPECT_LT(distance(evaluator.point(0.999999), evaluator.point(0.0)), 1e-4);
    spline_record_free(record);
}

TEST_F(Splines, LoadingBringsTheRangeToZeroOneAndCutsToTheStoredEnds) {
    // Knots from -1 to 3; the curve between its stored parameters 0 and 1 is what is loaded.
    SplineData wide = {3,
                       {-1, -1, -1, 0.5, 2, 3, 3, 3},
                       {0, 0, 0, 1, 1, 3, 0, 1, 3, 3, 1, 2, 5, 0, 0, 1, 6, 2, 1, 1},
                       0};
    spline_record* stored = record_of(wide);
    const entity_tag tag = spline_entity(wide);
    spline_record* loaded = spline_record_load(tag);
    ASSERT_NE(loaded, nullptr);
    // The valid range runs from knots[order - 1] to knots[count]; these two must become 0 and 1
    // after the cut.
    EXPECT_EQ(loaded->knots[loaded->order - 1], 0.0);
    EXPECT_DOUBLE_EQ(loaded->knots[loaded->count], 1.0);
    for (int step = 0; step <= 10; ++step) {
        const double u = step / 10.0;
        // The same u is used on both sides, because the cut is made at 0 and 1 and the parameters
        // between them keep their values.
        EXPECT_LT(distance(de_boor_point(loaded, u), de_boor_point(stored, u)), 1e-12) << u;
    }
    // Already on [0, 1]: loaded as stored.
    const SplineData unit = rational_cubic();
    spline_record* same = spline_record_load(spline_entity(unit));
    ASSERT_NE(same, nullptr);
    // Eleven knots are seven points plus order 4. They are compared exactly, so rescaling that
    // only nearly restores them would fail.
    EXPECT_EQ(std::vector<double>(same->knots, same->knots + 11), unit.knots);
    EXPECT_EQ(same->count, 7);
    spline_record_free(stored);
    spline_record_free(loaded);
    spline_record_free(same);
}

// A spline whose valid range does not hold the stored parameters 0 and 1 has no part between
// them: it is loaded whole, its valid range brought to [0, 1]. The order-4 spline of knots 0 to 9
// (valid from knot 3 to knot 6) was loaded as its first span extrapolated back to the stored
// parameters, far from any point of the curve; so was a closed one, round its period.
TEST_F(Splines, AValidRangeWithoutTheStoredEndsIsLoadedWhole) {
    const std::vector<double> points = {0,  0, 0, 1, 10, 20, 0, 1, 30, 20, 0, 1,
                                        40, 0, 0, 1, 50, 10, 0, 2, 60, 0,  0, 1};
    const std::vector<double> knots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The second round sets the closed flag on the same knots and points; the expected result is
    // the same for both.
    for (const std::int32_t flags : {0, 1}) {
        SCOPED_TRACE(flags);
        const SplineData unclamped = {4, knots, points, flags};
        spline_record* stored = record_of(unclamped);
        spline_record* loaded = spline_record_load(spline_entity(unclamped));
        ASSERT_NE(loaded, nullptr);
        // Order 4 and six points make knots[3] and knots[6] the ends of the valid range, stored as
        // 3 and 6.
        EXPECT_EQ(loaded->knots[3], 0.0);
        EXPECT_EQ(loaded->knots[6], 1.0);
        for (int step = 0; step <= 10; ++step) {
            const double u = step / 10.0;
            // The loaded range of length 1 stands for a stored one of length 3, so u = 0.5 is
            // compared with the stored parameter 4.5.
            EXPECT_LT(distance(de_boor_point(loaded, u), de_boor_point(stored, 3 + 3 * u)), 1e-12)
                << u;
        }
        spline_record_free(stored);
        spline_record_free(loaded);
    }
}

TEST_F(Splines, HeadersAndKnotsThatMakeNoCurveAreRefused) {
    SplineData few = rational_cubic();
    few.points.resize(4 * 3);  // fewer points than the order
    // Seven knots suit three points of order 4, so the knot count is consistent and the number of
    // points is the only reason to refuse.
    few.knots.resize(7);
    SplineData decreasing = rational_cubic();
    // The knot before it is 0.25, so 0.1 makes the vector go down.
    decreasing.knots[5] = 0.1;
    for (const SplineData& bad : {few, decreasing}) {
        const entity_tag tag = spline_entity(bad);
        // Both ways in must refuse with null, and there is then nothing to free.
        EXPECT_EQ(spline_record_load(tag), nullptr);
        EXPECT_EQ(curve_evaluator_create(tag), nullptr);
    }
}

TEST_F(Splines, EntityEvaluatorsAreFiledUnderIdsThatAreGivenBack) {
    const entity_tag tag = spline_entity(rational_cubic());
    // Starts the numbering afresh, as the ids expected below are absolute.
    curve_evaluator_ids_init();
    // Declarators are initialised from left to right, so a, b and c receive their ids in that
    // order.
    const std::int32_t a = curve_evaluator_register(&tag), b = curve_evaluator_register(&tag),
                       c = curve_evaluator_register(&tag);
    EXPECT_EQ((std::vector<std::int32_t>{a, b, c}), (std::vector<std::int32_t>{1, 2, 3}));
    curve_eval_result out{}, direct{};
    const std::int32_t order = 1;
    const double t = 0.4;
    curve_evaluate_by_id(&b, &order, &t, &out);
    spline_record* record = record_of(rational_cubic());
    SplineEvaluator evaluator(record);
    direct = evaluator.at(t, 1);
    // Order 1 fills six values. The evaluator filed under id 2 must give what one made directly
    // from the same spline gives.
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(out.values[k], direct.values[k]);
    curve_evaluator_release(&b);  // not the last: waits for reuse
    EXPECT_EQ(curve_evaluator_register(&tag), 2);
    curve_evaluator_release(&c);  // the last: taken back at once
    EXPECT_EQ(curve_evaluator_register(&tag), 3);
    // Id 0 is held by no evaluator: evaluating it must leave the output at 7.0, and releasing it
    // must do no harm.
    const std::int32_t none = 0;
    for (double& v : out.values) v = 7.0;
    curve_evaluate_by_id(&none, &order, &t, &out);
    curve_evaluator_release(&none);
    EXPECT_EQ(out.values[0], 7.0);
    // Gives back every id, including the two registered again, so that no evaluator stays filed
    // after the test.
    for (const std::int32_t id : {1, 2, 3}) curve_evaluator_release(&id);
    spline_record_free(record);
}

// ---- Knot operations ----------------------------------------------------------------------------

class KnotOperations : public CurveEntities {};

TEST_F(KnotOperations, ExtractingARangeKeepsTheCurveBetweenItsEnds) {
    spline_record* record = record_of(rational_cubic());
    const double whole[2] = {0.0, 1.0};
    spline_record* copy = spline_extract_range(record, whole);
    ASSERT_NE(copy, nullptr);
    // Even the whole range yields arrays of its own, so the record and the copy can both be freed.
    EXPECT_NE(copy->knots, record->knots);
    EXPECT_EQ(std::vector<double>(copy->points, copy->points + 28),
              std::vector<double>(record->points, record->points + 28));
    const double middle[2] = {0.25, 0.75};
    spline_record* part = spline_extract_range(record, middle);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->knots[part->order - 1], 0.0);
    EXPECT_DOUBLE_EQ(part->knots[part->count], 1.0);
    for (int step = 0; step <= 8; ++step) {
        const double u = step / 8.0;
        // The part's u covers half of the record's range: u = 0.5 is the record's 0.5, and u = 1
        // is 0.75.
        EXPECT_LT(distance(de_boor_point(part, u), de_boor_point(record, 0.25 + 0.5 * u)), 1e-12)
            << u;
    }
    spline_record_free(record);
    spline_record_free(copy);
    spline_record_free(part);
}

TEST_F(KnotOperations, ClosedRangesCrossTheSeamOrGoOnceRound) {
    spline_record* ring = record_of(closed_uniform_cubic());
    SplineEvaluator original(ring);
    struct Case {
        double a, b;    // the range asked
        double length;  // of the part, in the ring's parameter
    };
    // The first range runs over the seam, from 0.75 through 1 to 0.25. Equal ends mean one full
    // turn, not an empty part. The last is an ordinary range inside the ring.
    for (const Case c : {Case{0.75, 0.25, 0.5}, Case{0.3, 0.3, 1.0}, Case{0.1, 0.6, 0.5}}) {
        const double range[2] = {c.a, c.b};
        spline_record* part = spline_extract_range(ring, range);
        ASSERT_NE(part, nullptr) << c.a;
        SplineEvaluator cut(part);
        for (int step = 0; step <= 8; ++step) {
            const double u = step / 8.0;
            // The parameter can pass 1, as in 0.75 + 0.5 * 1 = 1.25; the closed evaluator wraps it
            // to 0.25.
            EXPECT_LT(distance(cut.point(u), original.point(c.a + c.length * u)), 1e-10)
                << c.a << " " << c.b << " u " << u;
        }
        spline_record_free(part);
    }
    spline_record_free(ring);
}

TEST_F(KnotOperations, RestartAddsAPointBetweenKnotsAndNoneAtAKnot) {
    // 0.5 is already a knot of the ring, so the curve can start there without a new point; 0.3
    // lies between knots and needs one.
    for (const auto& [t, added] : {std::pair{0.3, 1}, std::pair{0.5, 0}}) {
        spline_record* ring = record_of(closed_uniform_cubic());
        // Made before the restart, since the call takes the address of ring and may put another
        // record there. It is still read afterwards as the reference.
        SplineEvaluator original(ring);
        double at = t;
        std::int32_t flag = 0;
        spline_restart_at(&ring, &at, &flag);
        ASSERT_EQ(flag, 1);
        EXPECT_EQ(ring->count, 9 + added) << t;
        EXPECT_EQ(ring->closed, 1);
        SplineEvaluator restarted(ring);
        for (int step = 0; step <= 12; ++step) {
            // The new parameter 0 is the old t, so u = 1 reads the original at t + 1, one full
            // turn later.
            const double u = step / 12.0;
            EXPECT_LT(distance(restarted.point(u), original.point(t + u)), 1e-10) << t << " " << u;
        }
        spline_record_free(ring);
    }
}

TEST_F(KnotOperations, SplitNearAKnotUsesTheKnot) {
    spline_record* record = record_of(rational_cubic());
    spline_record *left = nullptr, *right = nullptr;
    // 1e-12 beside the knot must count as the knot. Taken literally, it would leave a span of
    // almost no length.
    ASSERT_EQ(spline_split(record, 0.25 + 1e-12, &left, &right), 0);
    // At the knot 0.25 (single, cubic) two more copies make the split: the left part keeps the
    // points before it and the shared one.
    EXPECT_EQ(left->count, 4);
    // Seven points and two inserted make nine; the left part has four, and the shared point is
    // counted again on the right, which gives six.
    EXPECT_EQ(right->count, 7 + 2 - 4 + 1);
    EXPECT_LT(distance(de_boor_point(left, 1.0), de_boor_point(right, 0.0)), 1e-12);
    EXPECT_LT(distance(de_boor_point(left, 0.5), de_boor_point(record, 0.125)), 1e-12);
    // The right part covers 0.25 to 1, so its middle is 0.25 + 0.75 / 2 = 0.625.
    EXPECT_LT(distance(de_boor_point(right, 0.5), de_boor_point(record, 0.625)), 1e-12);
    spline_record_free(left);
    spline_record_free(right);
    spline_record_free(record);
}

TEST(KnotAnalysis, MultiplicitiesOfAKnotVector) {
    const double knots[] = {0, 0, 0, 0.2, 0.4, 0.4, 0.7, 1, 1, 1};
    std::int32_t leading = 0, smallest = 0, uniform = 0;
    // Three equal knots lead. Of the inner knots 0.2 and 0.7 are single and 0.4 is double, so the
    // smallest multiplicity is 1; the steps 0.2 and 0.3 make the vector not uniform.
    spline_knots_analyse(10, knots, &leading, &smallest, &uniform);
    EXPECT_EQ((std::vector<std::int32_t>{leading, smallest, uniform}),
              (std::vector<std::int32_t>{3, 1, 0}));
    const double bare[] = {0, 0, 1, 1};
    spline_knots_analyse(4, bare, &leading, &smallest, &uniform);
    // With no inner knot there is no multiplicity to take, and the result is the largest order.
    EXPECT_EQ(smallest, SPLINE_MAX_ORDER);
    double t = 0.4 + 1e-12;
    std::int32_t index = 0, multiplicity = 0;
    // t is passed by address because it is moved onto the knot it matches, exactly 0.4 here.
    spline_knot_locate(&t, 10, knots, &index, &multiplicity);
    EXPECT_EQ(t, 0.4);
    EXPECT_EQ(multiplicity, 2);
    EXPECT_EQ(index, 5);
}

}  // namespace
