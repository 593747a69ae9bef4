// Piecewise cubic curves and the record form: the evaluator through its vertices and beyond its
// ends, the record form against the evaluators of both kinds, empty spans, chord counts, header
// words, end points, closure and the row accessors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "access/accessors.h"
#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"

namespace {

using namespace curves_testing;

// Three vertices: (t, point, tangent).
const std::vector<double> VERTICES = {0.0, 0, 0, 0, 1, 0, 0,  //
                                      2.0, 2, 1, 0, 0, 1, 0,  //
                                      3.0, 3, 0, 1, 1, 0, 1};

class Piecewise : public CurveEntities {};

// Evaluates at each vertex's own parameter and expects the stored point and tangent back, then
// steps outside the curve and compares derivatives within one span.
TEST_F(Piecewise, PassesThroughItsVerticesAndGoesOnAlongTheEndTangents) {
    curve_evaluator* evaluator = curve_evaluator_create(piecewise_entity(VERTICES));
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->start, 0.0);
    EXPECT_EQ(evaluator->span, 3.0);
    curve_eval_result out{};
    // The middle vertex, at 2.0, is shared by two cubics, so its point and tangent must come out
    // right whichever span the evaluator picks.
    for (int v = 0; v < 3; ++v) {
        const double* vertex = &VERTICES[7 * v];
        curve_evaluate(evaluator, 1, vertex[0], &out);
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(out.values[c], vertex[1 + c], 1e-14) << v << " " << c;
    }
    // One unit before the start: the point (0, 0, 0) less the tangent (1, 0, 0) is (-1, 0, 0). The
    // tangent stays the same and the second derivative is zero, so the continuation is a straight
    // line.
    curve_evaluate(evaluator, 2, -1.0, &out);
    EXPECT_EQ(std::vector<double>(out.values, out.values + 9),
              (std::vector<double>{-1, 0, 0, 1, 0, 0, 0, 0, 0}));
    // Order 3 gives the span's constant 6 a3, and the second derivative its difference.
    curve_eval_result a{}, b{};
    // Both parameters lie in the first span, 0 to 2, and are exactly 1 apart. The second
    // derivative of a cubic is linear, so its change over that distance equals the third
    // derivative.
    curve_evaluate(evaluator, 3, 0.5, &a);
    curve_evaluate(evaluator, 3, 1.5, &b);
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(a.values[9 + c], b.values[9 + c]);
        EXPECT_NEAR(b.values[6 + c] - a.values[6 + c], a.values[9 + c], 1e-12);
    }
    curve_evaluator_free(evaluator);
}

// The first and last vertices share point and tangent and the closure code is 2, so the curve has
// the period 3.0 - 1.0 = 2.
TEST_F(Piecewise, ClosedCurveRepeatsWithItsPeriod) {
    const std::vector<double> loop = {1.0, 1,  0, 0, 0, 1,  0,  //
                                      2.0, -1, 0, 0, 0, -1, 0,  //
                                      3.0, 1,  0, 0, 0, 1,  0};
    curve_evaluator* evaluator = curve_evaluator_create(piecewise_entity(loop, 2));
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->closed, 1);
    curve_eval_result at{}, later{}, earlier{};
    // 1.3 + 2.0 is one period later and 1.3 - 4.0 is two periods earlier, so folding is tried in
    // both directions and over more than one period.
    curve_evaluate(evaluator, 1, 1.3, &at);
    curve_evaluate(evaluator, 1, 1.3 + 2.0, &later);
    curve_evaluate(evaluator, 1, 1.3 - 4.0, &earlier);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(later.values[k], at.values[k], 1e-12);
        EXPECT_NEAR(earlier.values[k], at.values[k], 1e-12);
    }
    curve_evaluator_free(evaluator);
}

// The record form and the evaluator compute the same curve by separate routes and must agree in
// point and tangent. A second curve then tests a span of no length.
TEST_F(Piecewise, RecordFormAgreesWithTheEvaluator) {
    const entity_tag tag = piecewise_entity(VERTICES);
    curve_evaluator* evaluator = curve_evaluator_create(tag);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    curve_header_load(&tag, header);
    curve_geometry_load(header, geometry);
    EXPECT_EQ(header[CURVE_HEADER_PIECEWISE_COUNT], 3);
    // Loading locates no span; the first evaluation below has to find one.
    EXPECT_EQ(header[CURVE_HEADER_PIECEWISE_SPAN], -1);
    // The values lie before the start, at vertices, inside both spans and past the end. The step
    // from 2.9 back to 1.1 makes the search leave the second span for the first, since header and
    // geometry keep the current span between calls.
    for (const double t : {-0.5, 0.0, 0.7, 2.0, 2.9, 1.1, 3.4}) {
        double point[3], tangent[3];
        piecewise_hermite_evaluate(header, geometry, &t, point, tangent);
        curve_eval_result out{};
        curve_evaluate(evaluator, 1, t, &out);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(point[c], out.values[c], 1e-12) << t;
            EXPECT_NEAR(tangent[c], out.values[3 + c], 1e-12) << t;
        }
    }
    curve_evaluator_free(evaluator);
    // Two vertices at one parameter: the record form gives the first vertex's point there.
    const std::vector<double> doubled = {0.0, 0, 0, 0, 1, 0, 0,  //
                                         1.0, 1, 1, 1, 0, 1, 0,  //
                                         1.0, 5, 5, 5, 0, 1, 0};
    // The second and third vertices both lie at 1.0 but hold different points, so the second span
    // has zero length and dividing by it would give no usable number.
    const entity_tag twin = piecewise_entity(doubled);
    curve_header_load(&twin, header);
    curve_geometry_load(header, geometry);
    const double one = 1.0, half = 0.5;
    double point[3];
    piecewise_point_at(header, geometry, &half, point);  // the first span is current
    // Vertices 2 and 3 are put into places A and B by hand and span 2 is marked current, which
    // starts the next evaluation inside the empty span and not in the span that a search might
    // choose.
    const std::int32_t span = 2;
    piecewise_vertex_get(&twin, &span, geometry + 2);
    const std::int32_t third = 3;
    piecewise_vertex_get(&twin, &third, geometry + 9);
    header[CURVE_HEADER_PIECEWISE_SPAN] = 2;
    piecewise_point_at(header, geometry, &one, point);
    // Expects the point of vertex 2; the point of vertex 3, (5, 5, 5), would mean the later vertex
    // had been taken.
    EXPECT_EQ(std::vector<double>(point, point + 3), (std::vector<double>{1, 1, 1}));
}

// No evaluator is made for a curve of fewer than two vertices, nor for one whose closure code is
// neither open (1) nor closed (2): a code of 0 was once read as closed.
TEST_F(Piecewise, FewerThanTwoVerticesOrAnUnknownClosureMakeNoEvaluator) {
    // Seven numbers make a single vertex, which has no span to evaluate.
    EXPECT_EQ(curve_evaluator_create(piecewise_entity({0.0, 1, 2, 3, 1, 0, 0})), nullptr);
    // Two valid vertices, so the closure code alone decides whether an evaluator is made in the
    // loops below.
    const std::vector<double> two = {0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0};
    for (const std::int32_t closure : {0, 3, -1})
        EXPECT_EQ(curve_evaluator_create(piecewise_entity(two, closure)), nullptr) << closure;
    for (const std::int32_t closure : {PIECEWISE_OPEN, PIECEWISE_CLOSED}) {
        curve_evaluator* evaluator = curve_evaluator_create(piecewise_entity(two, closure));
        ASSERT_NE(evaluator, nullptr) << closure;
        // The evaluator keeps closure as 0 or 1, unlike the entity's codes 1 and 2.
        EXPECT_EQ(evaluator->closed, closure == PIECEWISE_CLOSED ? 1 : 0);
        curve_evaluator_free(evaluator);
    }
}

// ---- Spline record form -------------------------------------------------------------------------

class SplineRecordForm : public CurveEntities {
protected:
    // The header goes first, because the geometry loader reads class and tag from it.
    void load(entity_tag tag) {
        curve_header_load(&tag, header);
        curve_geometry_load(header, geometry);
    }
    // Evaluates on the fixture's own header and geometry, so the span found by one call is the
    // starting place of the next and the order of calls in a test matters.
    std::vector<double> point_at(double t) {
        double out[3];
        curve_record_point_at(header, geometry, &t, out);
        return {out[0], out[1], out[2]};
    }
    // Kept as members so that the current span lasts from one point_at call to the next.
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
};

// Compares the record form, which reads the stored entity, with an evaluator built on a separate
// record of the same data.
TEST_F(SplineRecordForm, PointsAgreeWithTheEvaluatorAlsoBeyondTheEnds) {
    const SplineData cubic = rational_cubic();
    const entity_tag tag = spline_entity(cubic);
    load(tag);
    EXPECT_EQ(header[CURVE_HEADER_SPLINE_SIZE], 71);  // 4 x order + 55
    EXPECT_EQ(header[CURVE_HEADER_SPLINE_DEGREE], 3);
    spline_record* record = record_of(cubic);
    SplineEvaluator evaluator(record);
    // Forward, backward and beyond the ends, so that spans are found again from the current one.
    for (const double t : {0.1, 0.3, 0.6, 0.95, 0.2, 0.5, 0.0, 1.0, -0.1, 1.1, 0.45}) {
        EXPECT_LT(distance(point_at(t), evaluator.point(t)), 1e-12) << t;
    }
    // Released after the loop because the evaluator was built on this record.
    spline_record_free(record);
}

TEST_F(SplineRecordForm, ClosedSplineGivesOnePointAtTAndTPlusOne) {
    load(spline_entity(closed_uniform_cubic()));
    for (const double t : {0.1, 0.55, 0.9})
        EXPECT_LT(distance(point_at(t), point_at(t + 1.0)), 1e-12);
}

TEST_F(SplineRecordForm, EmptySpansGetNoChordsAndAreNeverLocated) {
    // A double interior knot at 0.5 makes span 6 (knots 5 and 6) empty.
    const SplineData kinked = {3,
                               {0, 0, 0, 0.5, 0.5, 1, 1, 1},
                               {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 3, 0, 1, 4, 0, 0, 1},
                               0};
    // Five control points of four numbers each, at order 3, go with 5 + 3 = 8 knots. The same
    // order and knot count are handed to the search below.
    const entity_tag tag = spline_entity(kinked);
    load(tag);
    double interval[2];
    std::int32_t found = -1;
    const std::int32_t empty = 5;
    // The found flag starts at -1, so the 0 expected next must have been written by the call and
    // was not simply left there.
    spline_span_interval_get(header, geometry, &empty, interval, &found);
    EXPECT_EQ(found, 0);
    // The double knot itself and values close to it on either side: the search has to settle on
    // one of the neighbouring spans that have length.
    for (const double t : {0.5, 0.5 + 1e-12, 0.49}) {
        const std::int32_t order = 3, knots = 8;
        std::int32_t span = 0;
        spline_span_search(&tag, &order, &knots, &t, &span);
        EXPECT_NE(span, empty) << t;
    }
    // Chords: the two straight-ish spans only, each at least 2; a zero scale gives the least.
    std::int32_t chords = 0;
    const double no_scale = 0.0;
    spline_chord_count(header, geometry, &no_scale, &chords);
    EXPECT_EQ(chords, 4);
    // The first span bends, its control points being (0, 0), (1, 1) and (2, 0), so a large scale
    // must raise the total above the least count.
    const double scale = 100.0;
    spline_chord_count(header, geometry, &scale, &chords);
    EXPECT_GT(chords, 4);
}

// Checks the chord count of single spans against known results, then that repeated halving of a
// Bezier gives pieces that fit together.
TEST_F(SplineRecordForm, ChordCountsOfSpansAndSubdivision) {
    // Points are stored as four numbers, the last being the weight, here 1 throughout.
    const double line[8] = {0, 0, 0, 1, 1, 1, 1, 1};
    const double straight[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const double bent[16] = {0, 0, 0, 1, 1, 2, 0, 1, 2, -2, 0, 1, 3, 0, 0, 1};
    struct Case {
        const char* what;
        std::int32_t points;
        const double* data;
        double scale;
        std::int32_t chords;
    };
    // bent: second differences (2, -6) and (2, 6); bound 6 sqrt(40).
    const std::int32_t bent_chords =
        static_cast<std::int32_t>(std::sqrt(6 * std::sqrt(40.0)) * 10.0 / std::sqrt(8.0) + 1.0);
    // The two straight cases get the least count of 2 in spite of a scale of 1000. For the bent
    // one the root of 6 x 6.325 is about 6.16, times 10 / 2.828 gives 21.78, and adding 1 and
    // cutting off gives 22. The huge scale of the last case is held at 32000.
    for (const Case c :
         {Case{"degree 1", 2, line, 1000.0, 2}, Case{"straight cubic", 4, straight, 1000.0, 2},
          Case{"bent cubic", 4, bent, 10.0, bent_chords},
          Case{"beyond the limit", 4, bent, 1e9, 32000}}) {
        std::int32_t chords = 0;
        spline_span_chord_count(&c.points, c.data, &c.scale, &chords);
        EXPECT_EQ(chords, c.chords) << c.what;
    }
    // Eight segments of a degree-6 Bezier meet end to end and keep its end points.
    double bezier[28];
    // Seven points make degree 6. The weights alternate between 1 and 2, so the fourth number has
    // to be subdivided along with the other three for the checks to hold.
    for (int j = 0; j < 7; ++j) {
        const double p[4] = {static_cast<double>(j), static_cast<double>(j * j % 5), 0.0,
                             1.0 + j % 2};
        for (int c = 0; c < 4; ++c) bezier[4 * j + c] = p[c];
    }
    std::vector<double> segments(8 * 4 * BEZIER_MAX_POINTS);
    // Three levels of halving give 2 x 2 x 2 = 8 segments.
    const std::int32_t count = 7, levels = 3;
    bezier_subdivide(&count, bezier, &levels, segments.data());
    // Segments begin 100 doubles apart whatever their degree. Seven points fill the first 28 of
    // them, so a segment's last point starts at 24. The very first point must come back exactly,
    // while the others may carry rounding.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(segments[c], bezier[c]);
        EXPECT_NEAR(segments[7 * 100 + 24 + c], bezier[24 + c], 1e-12);
        // The last point of segment j is compared with the first point of segment j + 1, which
        // covers the seven joints between eight segments.
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR(segments[j * 100 + 24 + c], segments[(j + 1) * 100 + c], 1e-12);
    }
}

// ---- End points, closure and interval ---------------------------------------------------------

class CurveQueries : public CurveEntities {};

// Runs the end point, closure and interval queries over splines, conics, piecewise curves and a
// point, with preset outputs that show which classes leave them alone.
TEST_F(CurveQueries, EndPointsAndClosureByClass) {
    const SplineData ring = closed_uniform_cubic();
    SplineData ring_meeting = ring;
    // The two rings differ in this flag alone. It makes curve_end_points_get copy the start to the
    // end and not evaluate at 1.
    ring_meeting.flags |= SPLINE_FLAG_END_AT_START;
    const entity_tag closed = spline_entity(ring), meeting = spline_entity(ring_meeting);
    double start[3], end[3];
    curve_end_points_get(&closed, start, end);
    spline_record* record = record_of(ring);
    // Without the flag both ends are evaluated, so they are compared with the de Boor points at 0
    // and 1 within a tolerance.
    EXPECT_LT(distance(std::vector<double>(start, start + 3), de_boor_point(record, 0.0)), 1e-12);
    EXPECT_LT(distance(std::vector<double>(end, end + 3), de_boor_point(record, 1.0)), 1e-12);
    double meet_start[3], meet_end[3];
    curve_end_points_get(&meeting, meet_start, meet_end);
    // Exact equality is right here because the end is a copy of the start.
    EXPECT_EQ(std::vector<double>(meet_start, meet_start + 3),
              std::vector<double>(meet_end, meet_end + 3));
    spline_record_free(record);
    // Conics: a full ellipse ends where it starts; a half one at the opposite end.
    const auto ellipse = [&](double sweep) {
        // Places 0 and 1 hold the interval, 7 and 8 the centre (1, 1), 9 and 10 the lengths 2 and
        // 1, 11 and 12 the sine 0 and cosine 1 of the axis direction.
        return conic_entity(CONIC_ELLIPSE,
                            {0.0, sweep, 0.0, 0, 0, 0, 0, 1.0, 1.0, 2.0, 1.0, 0.0, 1.0});
    };
    const entity_tag full = ellipse(6.283185307179586), half = ellipse(3.141592653589793);
    curve_end_points_get(&full, start, end);
    // A full turn copies the start, so no tolerance is needed; evaluating at the rounded
    // 6.283185307179586 could differ in the last bits.
    EXPECT_EQ(std::vector<double>(start, start + 3), std::vector<double>(end, end + 3));
    curve_end_points_get(&half, start, end);
    // The centre's x is 1 and the first length 2: 1 + 2 cos 0 = 3 at the start and 1 + 2 cos
    // 3.14159 = -1 at the end.
    EXPECT_NEAR(start[0], 3.0, 1e-12);
    EXPECT_NEAR(end[0], -1.0, 1e-12);
    const entity_tag parabola =
        conic_entity(CONIC_PARABOLA, {-1.0, 1.0, 0.0, 0, 0, 0, 0, 0.0, 0.0, 2.0, 1.0, 0.0, 1.0});
    struct Case {
        entity_tag tag;
        std::int32_t closure;
    };
    // The piecewise case reports 2 although its first and last points differ, because closure is
    // read from the subtype and not from the geometry.
    for (const Case c : {Case{closed, 2}, Case{spline_entity(rational_cubic()), 1}, Case{full, 2},
                         Case{half, 1}, Case{parabola, 1}, Case{piecewise_entity(VERTICES, 2), 2},
                         Case{make(CLASS_POINT.value), 77}}) {
        // 77 is no closure code. The point entity must still show it afterwards, which proves that
        // its class leaves the output untouched.
        std::int32_t closure = 77;
        curve_closure_get(&c.tag, &closure);
        EXPECT_EQ(closure, c.closure) << "entity " << c.tag;
    }
    // Values that neither curve has as a limit, so an interval left unwritten would fail the
    // comparison.
    double interval[2] = {-5, -5};
    const entity_tag piecewise = piecewise_entity(VERTICES);
    curve_param_interval_get(&piecewise, interval);
    EXPECT_EQ(std::vector<double>(interval, interval + 2), (std::vector<double>{0.0, 3.0}));
    // A spline's interval is 0 to 1 whether or not it is closed.
    curve_param_interval_get(&closed, interval);
    EXPECT_EQ(std::vector<double>(interval, interval + 2), (std::vector<double>{0.0, 1.0}));
}

// The header is filled by hand and names no entity: the line branch needs just the class word and
// the geometry. Halfway from (1, 2, 3) to (5, 6, 7) is (3, 4, 5).
TEST_F(CurveQueries, LineRecordAtHalfIsItsMiddle) {
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    header[CURVE_HEADER_CLASS] = CLASS_LINE.value;
    double geometry[CURVE_GEOMETRY_DOUBLES] = {0.0, 1.0, 1, 2, 3, 5, 6, 7};
    const double half = 0.5;
    double point[3];
    curve_record_point_at(header, geometry, &half, point);
    EXPECT_EQ(std::vector<double>(point, point + 3), (std::vector<double>{3, 4, 5}));
}

// ---- Row accessors ------------------------------------------------------------------------------

class CurveRows : public CurveEntities {};

// Three rows are put at 0 and three more at 1, so the second call replaces rows 1 and 2 and adds
// row 3. Afterwards a class with fixed geometry must be refused by both accessors.
TEST_F(CurveRows, RowsAreOverwrittenThenAppendedAndFixedGeometryIsRefused) {
    const entity_tag tag = make(CLASS_SPLINE.value);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    curve_header_load(&tag, header);
    const double first_values[3] = {1, 2, 3}, more[3] = {20, 30, 40};
    std::int32_t first = 0, count = 3;
    curve_rows_put(header, &first, &count, first_values);
    first = 1;
    curve_rows_put(header, &first, &count, more);
    double read[4] = {};
    // Rows are counted from 0. Reading four shows that row 0 kept its 1 while 20, 30 and 40 follow
    // it.
    first = 0;
    count = 4;
    curve_rows_get(header, &first, &count, read);
    EXPECT_EQ(std::vector<double>(read, read + 4), (std::vector<double>{1, 20, 30, 40}));
    // A class with fixed geometry that no accessor reads: reported with the tag and the class.
    entity_type_flag_word_set(41, entity_type_flag_word(41) | 8);
    const entity_tag fixed = make(41);
    // The header is reloaded because the accessors take the entity and its class from it; the old
    // one still describes the spline.
    curve_header_load(&fixed, header);
    // guard_jump gives false when the call inside is left by an error jump and does not return
    // normally, which is how the refusal shows.
    EXPECT_FALSE(guard_jump([&] { curve_rows_get(header, &first, &count, read); }));
    EXPECT_FALSE(guard_jump([&] { curve_rows_put(header, &first, &count, read); }));
    const attribute_key rows = curve_keys::curve_rows();
    // The refused put must not have stored any row before it gave up.
    EXPECT_EQ(attr_value_count(&fixed, &rows), 0);
}

// The column holds pairs whose first numbers are 0, 2, 0, 3 and 1; they add up to 6, and the nines
// beside them must not be counted.
TEST_F(CurveRows, SummedColumnsCountTheRowsThatReachTheTarget) {
    const entity_tag tag = make(CLASS_SPLINE.value);
    append_ints(tag, curve_keys::int_column(), {0, 9, 2, 9, 0, 9, 3, 9, 1, 9});
    EXPECT_EQ(entity_int_column_sum(&tag), 6);
    struct Case {
        std::int32_t target, matches;
    };
    // The running sums are 0, 2, 2, 5 and 6. Target 2 is met twice because the third row adds
    // nothing, and 4 is passed over between 2 and 5, so it has no match.
    for (const Case c : {Case{0, 1}, Case{2, 2}, Case{5, 1}, Case{4, 0}, Case{6, 1}}) {
        EXPECT_EQ(entity_int_sum_matches(&tag, &c.target), c.matches) << c.target;
    }
    EXPECT_EQ(view_list_key(), 0x28010181);
}

}  // namespace
