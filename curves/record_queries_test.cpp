// Record-form queries: tangents and second derivatives against differences of the record's own
// points, the weight of a conic's rational span, the point of greatest bending that sets a
// conic's chords, Bezier sub-segments, and the frames of a surface of revolution including the
// points on its axis.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "curves/curves.h"
#include "curves/curves_inner.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"

namespace {

constexpr double PI = 3.141592653589793;

// A record of the class with its geometry; frame rows from three axes (first, second, normal).
struct Record {
    // Zero-filled, so each builder sets just the entries its class needs and the rest read as 0.
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    void frame_at(int first, const double* e1, const double* e2, const double* e3) {
        // Each axis becomes a column of the row-stored matrix: e1 goes to first, first + 3 and
        // first + 6. A local vector (1, 0, 0) is thereby mapped to e1.
        for (int r = 0; r < 3; ++r) {
            geometry[first + 3 * r] = e1[r];
            geometry[first + 3 * r + 1] = e2[r];
            geometry[first + 3 * r + 2] = e3[r];
        }
    }
};

// A cyclic exchange of x, y and z. Its transpose is a different matrix, so code that mixed up rows
// and columns would fail here, while an identity frame would hide the mistake.
const double E1[3] = {0, 1, 0}, E2[3] = {0, 0, 1}, E3[3] = {1, 0, 0};  // a turned frame

Record line_record(const double* start, const double* end) {
    Record r;
    r.header[CURVE_HEADER_CLASS] = CLASS_LINE.value;
    // The range in entries 0 and 1 stays zero, because line evaluation reads only the two points.
    for (int c = 0; c < 3; ++c) {
        r.geometry[2 + c] = start[c];
        r.geometry[5 + c] = end[c];
    }
    return r;
}

Record conic_record(std::int32_t subkind, double a, double b, double t0, double t1) {
    Record r;
    r.header[CURVE_HEADER_CLASS] = CLASS_CONIC.value;
    r.header[16] = subkind;
    r.geometry[0] = t0;
    r.geometry[1] = t1;
    // The centre lies off the origin so that it shows in the points but must drop out of both
    // derivatives.
    r.geometry[2] = 1.0;  // centre in the conic's frame
    r.geometry[3] = -2.0;
    r.geometry[5] = a;
    r.geometry[6] = b;
    r.frame_at(7, E1, E2, E3);
    return r;
}

TEST(RecordQueries, TangentsAndSecondDerivativesAreThoseOfTheRecordsPoints) {
    const double start[3] = {1, 2, 3}, end[3] = {4, 0, 3};
    Record line = line_record(start, end);
    // Values below 0 and above 1 check that the line is extended and the parameter is not clamped.
    for (double t : {-1.0, 0.0, 0.3, 2.0}) {
        double point[3], tangent[3];
        curve_record_point_tangent_at(line.header, line.geometry, &t, point, tangent);
        // Exact comparison is fair here, since differences of small integers carry no rounding.
        EXPECT_EQ(tangent[0], 3.0);
        EXPECT_EQ(tangent[1], -2.0);
        EXPECT_EQ(tangent[2], 0.0);
        EXPECT_NEAR(point[0], 1.0 + 3.0 * t, 1e-15);
    }

    // A full-circle arc at angle 0: r times its second axis.
    Record arc;
    arc.header[CURVE_HEADER_CLASS] = CLASS_ARC.value;
    // The range is a full turn. At angle 0 the local tangent is (0, 2.5, 0), which the turned
    // frame maps to (0, 0, 2.5).
    arc.geometry[1] = 2 * PI;
    arc.geometry[5] = 2.5;
    arc.frame_at(6, E1, E2, E3);
    double point[3], tangent[3];
    const double zero = 0.0;
    curve_record_point_tangent_at(arc.header, arc.geometry, &zero, point, tangent);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(tangent[c], 2.5 * E2[c], 1e-15);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(point[c], 2.5 * E1[c], 1e-15);

    // Every conic: tangent and second derivative against central differences of its points.
    const Record conics[] = {conic_record(CONIC_ELLIPSE, 3.0, 2.0, 0.0, 2 * PI),
                             conic_record(CONIC_PARABOLA, 4.0, 0.0, -2.0, 2.0),
                             conic_record(CONIC_HYPERBOLA, 2.0, 1.5, -2.0, 2.0)};
    // A compromise between two errors. The central differences are off by terms in h * h, about
    // 1e-8, while rounding in the second difference is divided by h * h. A much smaller step would
    // drown the second derivative in rounding.
    const double h = 1e-4;
    for (const Record& conic : conics) {
        // -1.1 lies outside the ellipse's range of 0 to 2 pi. The derivative formulas do not read
        // the range, so they must hold there too, and t = 0 covers the vertex of the other two
        // conics.
        for (double t : {-1.1, 0.0, 0.4, 1.7}) {
            double before[3], at[3], after[3], tangent_at[3], second[3], only_tangent[3];
            const double tb = t - h, ta = t + h;
            conic_point_at(conic.header, conic.geometry, &tb, before);
            conic_point_at(conic.header, conic.geometry, &ta, after);
            conic_point_tangent_at(conic.header, conic.geometry, &t, at, tangent_at);
            conic_tangent_at(conic.header, conic.geometry, &t, only_tangent);
            conic_second_derivative_at(conic.header, conic.geometry, &t, second);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(tangent_at[c], (after[c] - before[c]) / (2 * h), 1e-7)
                    << "kind " << conic.header[16] << " t " << t;
                // Equal to the last bit, because the combined query obtains its tangent from the
                // same function.
                EXPECT_EQ(only_tangent[c], tangent_at[c]);
                EXPECT_NEAR(second[c], (after[c] - 2 * at[c] + before[c]) / (h * h), 1e-5)
                    << "kind " << conic.header[16] << " t " << t;
            }
        }
    }
}

TEST(RecordQueries, ConicSpanWeightReproducesTheConic) {
    // A span of an ellipse weighs the cosine of half its sweep, whatever a and b are. Relative to
    // the centre the ends are (3, 0) and (0, 2) and the tangents meet at (3, 2). Weight 0.7071
    // puts the middle at (3 + 6w) / (2 + 2w) = 2.1213, which is 3 cos(pi / 4).
    Record quarter = conic_record(CONIC_ELLIPSE, 3.0, 2.0, 0.0, PI / 2);
    double weight = 0.0;
    conic_segment_weight(quarter.header, quarter.geometry, &weight);
    EXPECT_NEAR(weight, std::cos(PI / 4), 1e-12);
    // A parabola is a plain quadratic Bezier curve, so its weight is 1 over any range. This range
    // is not centred on the vertex: the end tangents meet at (-0.75, 1), and (0.25 - 1.5 + 2.25) /
    // 4 gives 0.25, the first coordinate at t = 1.
    Record parabola = conic_record(CONIC_PARABOLA, 4.0, 0.0, -1.0, 3.0);
    conic_segment_weight(parabola.header, parabola.geometry, &weight);
    EXPECT_NEAR(weight, 1.0, 1e-12);
    Record hyperbola = conic_record(CONIC_HYPERBOLA, 2.0, 1.0, 0.0, 2.0);
    conic_segment_weight(hyperbola.header, hyperbola.geometry, &weight);
    // Only the inequality is checked. For this span the weight is sqrt((1 + sqrt(5)) / 2), about
    // 1.272.
    EXPECT_GT(weight, 1.0) << "a hyperbola's span weighs more than a parabola's";
}

TEST(RecordQueries, ConicChordsAreSetWhereTheConicBendsMost) {
    // Hyperbola a = 2, b = 1: second derivative a b / (t^2 + b^2)^(3/2), 2 at its vertex t = 0.
    struct Case {
        // The three ranges contain the vertex, lie to its right and lie to its left, so the
        // expected place is the vertex, the lower end and the upper end in turn.
        double t0, t1, bend_at;
    } cases[] = {{-1.0, 2.3, 0.0}, {0.5, 2.0, 0.5}, {-3.0, -1.5, -1.5}};
    const double scale = 10.0;
    for (const Case& c : cases) {
        Record hyperbola = conic_record(CONIC_HYPERBOLA, 2.0, 1.0, c.t0, c.t1);
        std::int32_t count = 0;
        conic_chord_count(hyperbola.header, hyperbola.geometry, &scale, &count);
        // The bounds are 2, about 1.431 and about 0.341. Taking the wrong end of the last range,
        // -3, would give about 0.063 and far fewer chords.
        const double bound = 2.0 / std::pow(c.bend_at * c.bend_at + 1.0, 1.5);
        // The expected count goes through the same rounding function, so this checks the place and
        // the size of the bend and does not pin down the chord constants.
        EXPECT_EQ(count, chord_count_of(std::sqrt(bound) * (c.t1 - c.t0), scale)) << c.t0;
    }
    // A parabola bends most at its vertex; a tiny one still gets a chord.
    Record parabola = conic_record(CONIC_PARABOLA, 1e12, 0.0, 0.0, 1e-9);
    // The second derivative is 2e-12 and the range 1e-9, so the size is about 1.4e-15. The count
    // then rests on the addend and the lower limit of one chord.
    std::int32_t count = 0;
    conic_chord_count(parabola.header, parabola.geometry, &scale, &count);
    EXPECT_EQ(count, 1);
}

TEST(RecordQueries, BezierSubSegmentsTraceTheirPartOfTheSegment) {
    // A cubic segment over [2, 4] (homogeneous points, one weight not 1).
    const double points[16] = {0, 0, 0, 1, 2, 4, 0, 2, 3, -1, 0, 1, 4, 2, 2, 1};
    // Extraction takes the number of points, splitting takes the degree, which is one less.
    const std::int32_t count = 4, degree = 3;
    const double full[2] = {2.0, 4.0};
    // The first point of the right part is the curve's point at u, so the split doubles as an
    // evaluator. Dividing by the weight gives a position that can be compared between different
    // sets of control points.
    auto point_of = [&](const double* control, double u) {
        double left[16], right[16];
        bezier_split_at(&degree, control, &u, left, right);
        return std::array<double, 3>{right[0] / right[3], right[1] / right[3], right[2] / right[3]};
    };
    // With equal ranges neither end is cut and the points are copied, so they must match exactly.
    double out[16];
    bezier_segment_extract(&count, full, full, points, out);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], points[k]) << "the whole segment is copied";

    struct Case {
        // Each range reaches a different branch: cut only at the far end, only at the near end,
        // and at both ends.
        double b0, b1;
    } cases[] = {{2.0, 3.0}, {3.0, 4.0}, {2.5, 3.5}};
    for (const Case& c : cases) {
        const double sub[2] = {c.b0, c.b1};
        bezier_segment_extract(&count, full, sub, points, out);
        for (double v : {0.0, 0.3, 1.0}) {
            const auto got = point_of(out, v);
            // The same place is addressed in two ways. For [2.5, 3.5] and v = 0.3 the parameter is
            // 2.8, which is the fraction 0.4 of the whole segment over [2, 4].
            const double t = c.b0 + v * (c.b1 - c.b0);
            const auto want = point_of(points, (t - 2.0) / 2.0);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << c.b0 << " " << v;
        }
    }
}

TEST(RecordQueries, FramesOfASurfaceOfRevolution) {
    struct Case {
        // The inputs come first, then the expected frame. Tangents are taken with respect to u and
        // are not unit vectors, while the normal has length 1. On the axis the direction around is
        // expected to be zero.
        double start[3], end[3], u, angle;
        double point[3], tangent[3], around[3], normal[3];
    } cases[] = {
        // A cylinder of radius 1 about z, a quarter turned.
        {{1, 0, 0}, {1, 0, 2}, 0.5, PI / 2, {0, 1, 1}, {0, 0, 2}, {-1, 0, 0}, {0, -1, 0}},
        // The profile starts on the axis and leaves it at 45 degrees.
        {{0, 0, 0},
         {1, 0, 1},
         0.0,
         0.0,
         {0, 0, 0},
         {1, 0, 1},
         {0, 0, 0},
         {-std::sqrt(0.5), 0, std::sqrt(0.5)}},
        // The profile runs along the axis: the normal is the axis.
        {{0, 0, 0}, {0, 0, 3}, 0.25, 1.0, {0, 0, 0.75}, {0, 0, 3}, {0, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The record of revolution points into this profile's arrays, so the profile must live as
        // long as the record is used.
        Record profile = line_record(c.start, c.end);
        revolution_record record{
            profile.header, profile.geometry, {0.0, 1.0}, {0, 0, 1}, {0, 0, 0}};
        // The first case takes the regular normal: (0, 0, 2) crossed with (-1, 0, 0) gives (0, -2,
        // 0), which is made a unit vector pointing at the axis. The other two have no direction
        // around and reach the two fallbacks.
        const double parameters[2] = {c.u, c.angle};
        double point[3], tangent[3], around[3], normal[3];
        revolved_frame_at(&record, parameters, point, tangent, around, normal);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(point[i], c.point[i], 1e-12) << "u " << c.u;
            EXPECT_NEAR(tangent[i], c.tangent[i], 1e-12) << "u " << c.u;
            EXPECT_NEAR(around[i], c.around[i], 1e-12) << "u " << c.u;
            EXPECT_NEAR(normal[i], c.normal[i], 1e-12) << "u " << c.u;
        }
        // The query for the point alone takes another path through the profile evaluator and must
        // land on the same point as the frame.
        double turned[3];
        revolved_point_at(curve_record_point_at, &record, parameters, turned);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], c.point[i], 1e-12);
    }
}

}  // namespace

namespace {

// Records loaded from curve entities of a model.
class RecordQueriesOnEntities : public curves_testing::CurveEntities {
protected:
    struct Loaded {
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    };
    // The header has to be loaded first, because loading the geometry takes the header as its
    // input.
    static void load(entity_tag tag, Loaded* out) {
        curve_header_load(&tag, out->header);
        curve_geometry_load(out->header, out->geometry);
    }
};

TEST_F(RecordQueriesOnEntities, SplineTangentsAreTheEvaluatorsDerivatives) {
    // A clamped cubic: nine knots are five points plus the order 4. The inner knot 0.4 makes two
    // spans, and one weight of 2 makes the spline rational, so the weight's derivative matters to
    // the tangent.
    const curves_testing::SplineData data{
        4, {0, 0, 0, 0, 0.4, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 2, 3, 2,
                                           1, 1, 4, 0, 0, 1, 5, 1, 0, 1}};
    const entity_tag tag = spline_entity(data);
    Loaded record;
    load(tag, &record);
    curve_evaluator* evaluator = curve_evaluator_create(tag);
    // Stops the test here if there is no evaluator, since the calls below would use the null
    // pointer.
    ASSERT_NE(evaluator, nullptr);
    // The values cover both ends, the inside of each span and the inner knot itself. Going from
    // 0.4 to 0.75 leaves the first span, so the window held in the record has to move.
    for (const double t : {0.0, 0.2, 0.4, 0.75, 1.0}) {
        double point[3], tangent[3], only_point[3];
        spline_point_tangent_at(record.header, record.geometry, &t, point, tangent);
        spline_record_point_at(record.header, record.geometry, &t, only_point);
        curve_eval_result at{};
        curve_evaluate(evaluator, 1, t, &at);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(point[c], only_point[c], 1e-12) << t;
            // One derivative was asked for. The point fills the first three values and the first
            // derivative the next three.
            EXPECT_NEAR(tangent[c], at.values[3 + c], 1e-9) << t;
        }
    }
    curve_evaluator_free(evaluator);
}

TEST_F(RecordQueriesOnEntities, PiecewiseSpansGiveTheirBendAndChords) {
    // Two spans of a quarter circle's Hermite form and a straight one.
    const std::vector<double> vertices = {0, 1,  0, 0, 0, 1,  0, 1, 0,  1,  0, -1, 0,  0,
                                          2, -1, 0, 0, 0, -1, 0, 3, -1, -1, 0, 0,  -1, 0};
    // Each vertex is seven numbers: parameter, point and tangent. The 28 numbers make four
    // vertices at parameters 0 to 3, hence three spans.
    const entity_tag tag = piecewise_entity(vertices);
    Loaded record;
    load(tag, &record);
    // Spans are counted from 1, so span 2 runs from parameter 1 to 2 and t = 1.5 is its middle.
    const std::int32_t second = 2;
    piecewise_span_select(record.header, record.geometry, &second);
    EXPECT_EQ(record.header[CURVE_HEADER_PIECEWISE_SPAN], 2);
    const double t = 1.5;
    double bend[3], want[3];
    piecewise_second_derivative_at(record.header, record.geometry, &t, bend);
    // The second and third vertices written out by hand. In the middle of a Hermite span of length
    // 1 the end points drop out of the second derivative, leaving d1 - d0 = (1, -1, 0).
    const double t0 = 1.0, t1 = 2.0, p0[3] = {0, 1, 0}, d0[3] = {-1, 0, 0}, p1[3] = {-1, 0, 0},
                 d1[3] = {0, -1, 0};
    hermite_second_derivative(&t0, p0, d0, &t1, p1, d1, &t, want);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(bend[c], want[c], 1e-12);
    // A number beyond the three spans clears the current span to 0, which no real span uses.
    const std::int32_t none = 9;
    piecewise_span_select(record.header, record.geometry, &none);
    EXPECT_EQ(record.header[CURVE_HEADER_PIECEWISE_SPAN], 0) << "no span is current";

    // The straight span still gets its chord; the bent ones more at a larger scale.
    std::int32_t coarse = 0, fine = 0;
    const double small = 1.0, large = 100.0;
    piecewise_chord_count(record.header, record.geometry, &small, &coarse);
    piecewise_chord_count(record.header, record.geometry, &large, &fine);
    // Three spans with at least one chord each.
    EXPECT_GE(coarse, 3);
    EXPECT_GT(fine, coarse);

    // The circle through three curves at the same fraction of their ranges: at their starts
    // (1, 0), (0, 1) and (-1, 0).
    const std::vector<double> a = {0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0};
    const std::vector<double> b = {0, 0, 1, 0, -1, 0, 0, 1, -1, 1, 0, 0, 1, 0};
    const std::vector<double> c = {0, -1, 0, 0, 0, -1, 0, 1, -1, -1, 0, 0, -1, 0};
    Loaded ra, rb, rc;
    load(piecewise_entity(a), &ra);
    load(piecewise_entity(b), &rb);
    load(piecewise_entity(c), &rc);
    // The query takes arrays of pointers, one entry per curve, in the order in which the circle
    // passes through their points.
    std::int32_t* headers[3] = {ra.header, rb.header, rc.header};
    double* geometries[3] = {ra.geometry, rb.geometry, rc.geometry};
    const double fraction = 0.0;
    double frame[9], sweep = 0.0, centre[3], radius = 0.0;
    piecewise_circle_three(headers, geometries, &fraction, frame, &sweep, centre, &radius);
    // The starts lie on the unit circle about the origin. From (1, 0) through (0, 1) to (-1, 0) is
    // half a turn, so the sweep is pi.
    EXPECT_NEAR(radius, 1.0, 1e-12);
    EXPECT_NEAR(centre[0], 0.0, 1e-12);
    EXPECT_NEAR(sweep, PI, 1e-12);
    // The last entry is the z component of the third axis, whether the frame is stored by rows or
    // by columns. A value of 1 means the normal points up and the arc runs anticlockwise.
    EXPECT_NEAR(frame[8], 1.0, 1e-12);
}

}  // namespace
