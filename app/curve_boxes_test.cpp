// Oriented boxes of curves against the curves' own evaluation: every point sampled between the
// range's ends lies in the box, and where the box is exact (lines, arcs, conics) the curve
// reaches each face of the box. Arcs switch from the half-chord axis to the radius-wide one past
// half a circle; splines and piecewise curves report the dimension of their box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/curve_boxes.h"
#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"

namespace {

constexpr double PI = 3.141592653589793;
// One bound serves two measures: how far a coordinate may pass 1, in units of the half axis, and
// how far a point may lie off the box's axes, in model length.
constexpr double EXACT = 1e-9;
// Counts steps, not points: the loops run from 0 to SAMPLES inclusive, so both ends of the range
// are among the 401 samples.
constexpr int SAMPLES = 400;

using Curve = std::function<void(double t, double* out)>;

double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The coordinate of a point along a half axis, -1 to 1 inside the box.
double coordinate(const double* box, int axis, const double* p) {
    // The centre takes reals 0 to 2, so the half axes start at 3, 6 and 9.
    const double* a = box + 3 + 3 * axis;
    const double d[3] = {p[0] - box[0], p[1] - box[1], p[2] - box[2]};
    // Dividing by the squared length gives the answer in half axes rather than in length: for d =
    // (1, 0, 0) and a = (2, 0, 0) it is 2 / 4 = 0.5. The axis must not be zero, so callers skip
    // zero axes first.
    return dot3(d, a) / dot3(a, a);
}

// Checks that every sampled point lies in the box and, with tight, that the curve reaches both
// faces of every half axis (extremes refined between neighbouring samples).
void expect_box_holds(const double* box, const Curve& curve, double t0, double t1, bool tight) {
    std::vector<double> ts;
    for (int k = 0; k <= SAMPLES; ++k) ts.push_back(t0 + (t1 - t0) * k / SAMPLES);
    for (const double t : ts) {
        double p[3];
        curve(t, p);
        // Starts as the offset from the centre and loses its part along each half axis in turn.
        // This leaves the true remainder only when the axes are perpendicular to each other, so a
        // skewed box fails as well.
        double rest[3] = {p[0] - box[0], p[1] - box[1], p[2] - box[2]};
        for (int axis = 0; axis < 3; ++axis) {
            const double* a = box + 3 + 3 * axis;
            // A zero half axis has no coordinate and would divide by zero. The limit is on the
            // squared length, so it stands for a length of 1e-12.
            if (dot3(a, a) < 1e-24) continue;
            const double c = coordinate(box, axis, p);
            EXPECT_LE(std::fabs(c), 1.0 + EXACT) << "t " << t << " axis " << axis;
            for (int i = 0; i < 3; ++i) rest[i] -= c * a[i];
        }
        // For a flat or straight box this is the check that matters: a point that leaves the plane
        // or the line has no coordinate along a zero axis and shows up only in the remainder.
        EXPECT_LT(std::sqrt(dot3(rest, rest)), EXACT) << "t " << t << " off the box's axes";
    }
    if (!tight) return;
    for (int axis = 0; axis < 3; ++axis) {
        const double* a = box + 3 + 3 * axis;
        if (dot3(a, a) < 1e-24) continue;
        // The sign turns the search for the lowest coordinate into a search for the highest, so
        // one maximiser serves both faces.
        for (const double sense : {1.0, -1.0}) {
            const auto value = [&](double t) {
                double p[3];
                curve(t, p);
                return sense * coordinate(box, axis, p);
            };
            std::size_t best = 0;
            for (std::size_t k = 0; k < ts.size(); ++k)
                if (value(ts[k]) > value(ts[best])) best = k;
            // The true extreme lies between the neighbours of the best sample. At an end of the
            // range the bracket has one side only, and the search can then close in on the end
            // itself.
            double lo = ts[best > 0 ? best - 1 : 0], hi = ts[std::min(best + 1, ts.size() - 1)];
            // A ternary search: every step drops the third next to the smaller value. Two hundred
            // steps shrink the bracket by (2/3)^200, about 6e-36, which is beyond what a double
            // can resolve. It relies on a single peak inside the bracket.
            for (int step = 0; step < 200; ++step) {
                const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                (value(m1) < value(m2) ? lo : hi) = value(m1) < value(m2) ? m1 : m2;
            }
            // A value of 1 means that the curve touches the face. Together with the containment
            // check above, the box can be neither too small nor too large along this axis.
            EXPECT_NEAR(value((lo + hi) / 2), 1.0, EXACT) << "axis " << axis << " sense " << sense;
        }
    }
}

double axis_length(const double* box, int axis) {
    const double* a = box + 3 + 3 * axis;
    return std::sqrt(dot3(a, a));
}

// A curve record as the library's loaders fill it, starting out all zero. The tests fill one by
// hand or load it from an entity.
struct Record {
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
};

// A turned frame (rows of the record's matrix) and an offset centre, so that the mapping counts.
void turned_frame(double* matrix) {
    const double c = std::cos(0.7), s = std::sin(0.7);
    // A turn about the y axis by 0.7 radians. The rows are unit vectors at right angles, so radii
    // and half axes keep their lengths when mapped.
    const double rows[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    std::copy(rows, rows + 9, matrix);
}

// Arc layout: the two end angles at 0 and 1, the centre at 2 to 4, the radius at 5 and the frame
// from 6.
Record arc_record(double r, double t0, double t1) {
    Record arc;
    arc.header[CURVE_HEADER_CLASS] = CLASS_ARC.value;
    arc.geometry[0] = t0;
    arc.geometry[1] = t1;
    arc.geometry[2] = 1.5;
    arc.geometry[3] = -2.0;
    arc.geometry[4] = 0.5;
    arc.geometry[5] = r;
    turned_frame(arc.geometry + 6);
    return arc;
}

// The conic's subkind sits in header word 16. Its two sizes are at 5 and 6 and its frame starts at
// 7, one place later than an arc's; real 4 stays zero.
Record conic_record(std::int32_t subkind, double a, double b, double t0, double t1) {
    Record conic;
    conic.header[CURVE_HEADER_CLASS] = CLASS_CONIC.value;
    conic.header[16] = subkind;
    conic.geometry[0] = t0;
    conic.geometry[1] = t1;
    conic.geometry[2] = 1.0;
    conic.geometry[3] = -2.0;
    conic.geometry[5] = a;
    conic.geometry[6] = b;
    turned_frame(conic.geometry + 7);
    return conic;
}

// The function keeps the pointer and not a copy, so the record must outlive it.
Curve record_curve(Record* r) {
    return [r](double t, double* out) { curve_record_point_at(r->header, r->geometry, &t, out); };
}

// The geometry is passed a second time as the range, because a record's first two reals are its
// own parameter limits. Status starts at -1, so a call that never writes it is noticed.
std::int32_t box_of(Record* r, double* box) {
    std::int32_t status = -1;
    EXPECT_EQ(curve_box_evaluate(r->header, r->geometry, r->geometry, box, &status), 0);
    return status;
}

TEST(CurveBoxes, LinesArcsAndConicsGetExactPlanarBoxes) {
    struct Case {
        const char* name;
        Record record;
        std::int32_t status;
    };
    Record line;
    line.header[CURVE_HEADER_CLASS] = CLASS_LINE.value;
    const double ends[6] = {1, 2, 3, 4, -2, 7};
    std::copy(ends, ends + 6, line.geometry + 2);
    // A range strictly inside 0 to 1, so the box has to follow the range given and not the two end
    // points stored in the record.
    line.geometry[0] = 0.2;
    line.geometry[1] = 0.9;
    const Case cases[] = {
        {"line", line, 1},
        {"quarter arc", arc_record(2.0, 0.3, 0.3 + PI / 2), 2},
        {"arc across angle 0", arc_record(2.0, -1.0, 1.5), 2},
        {"three quarters", arc_record(2.0, 1.0, 1.0 + 1.5 * PI), 2},
        {"full circle", arc_record(2.0, 0.4, 0.4 + 2 * PI), 2},
        {"ellipse arc", conic_record(CONIC_ELLIPSE, 3.0, 1.5, 0.2, 1.4), 2},
        {"ellipse arc past an extreme", conic_record(CONIC_ELLIPSE, 3.0, 1.5, -0.5, 2.5), 2},
        {"ellipse, most of it", conic_record(CONIC_ELLIPSE, 3.0, 1.5, 0.5, 5.5), 2},
        {"full ellipse", conic_record(CONIC_ELLIPSE, 3.0, 1.5, 1.0, 1.0 + 2 * PI), 2},
        {"parabola, one side", conic_record(CONIC_PARABOLA, 2.0, 0.0, 0.5, 2.0), 2},
        {"parabola across its vertex", conic_record(CONIC_PARABOLA, 2.0, 0.0, -1.0, 3.0), 2},
        {"hyperbola", conic_record(CONIC_HYPERBOLA, 2.0, 1.0, -1.0, 2.5), 2},
        {"hyperbola, one side", conic_record(CONIC_HYPERBOLA, 2.0, 1.0, 0.5, 3.0), 2},
    };
    // Each case is copied because the evaluators take the record through non-const pointers.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        double box[CURVE_BOX_REALS];
        EXPECT_EQ(box_of(&c.record, box), c.status);
        // Compared with exactly zero: a planar box must leave its third half axis unset, not
        // merely tiny.
        EXPECT_EQ(axis_length(box, 2), 0.0);
        expect_box_holds(box, record_curve(&c.record), c.record.geometry[0], c.record.geometry[1],
                         /*tight=*/true);
    }
}

TEST(CurveBoxes, AnArcKeepsItsHalfChordAxisUpToHalfACircle) {
    // One arc of exactly half a circle and one just past it, to hit both sides of the switch
    // between the two axis rules.
    for (const double past : {0.0, 1e-3}) {
        Record arc = arc_record(2.0, 0.5, 0.5 + PI + past);
        double box[CURVE_BOX_REALS];
        box_of(&arc, box);
        double a[3], b[3];
        arc_point_at(arc.header, arc.geometry, &arc.geometry[0], a);
        arc_point_at(arc.header, arc.geometry, &arc.geometry[1], b);
        const double half_chord =
            std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                      (b[2] - a[2]) * (b[2] - a[2])) /
            2;
        // At half a circle the half chord is the radius; past it the chord shrinks, the axis not.
        EXPECT_NEAR(axis_length(box, 0), past == 0.0 ? half_chord : 2.0, 1e-12);
        // With radius 2 and 1e-3 radians past half a circle, the half chord is 2 cos(0.0005),
        // about 2 - 2.5e-7. That clears the 1e-7 asked for here and is far more than the 1e-12
        // allowed above, so the two axis rules cannot be confused.
        if (past > 0.0) {
            EXPECT_LT(half_chord, 2.0 - 1e-7);
        }
        expect_box_holds(box, record_curve(&arc), arc.geometry[0], arc.geometry[1], true);
    }
}

class CurveBoxEntities : public curves_testing::CurveEntities {
protected:
    // The header must be loaded first, since the geometry loader reads it.
    Record load(entity_tag tag) {
        Record r;
        curve_header_load(&tag, r.header);
        curve_geometry_load(r.header, r.geometry);
        return r;
    }
};

TEST_F(CurveBoxEntities, SplineBoxesHoldTheCurveAndTellItsDimension) {
    using curves_testing::SplineData;
    // Nine knots less order 4 give five points of four reals, the fourth being the weight. Every
    // point has x = y = z, so the curve stays on one line although the second weight is 2.
    const SplineData straight{4,
                              {0, 0, 0, 0, 0.4, 1, 1, 1, 1},
                              {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 1, 3, 3, 3, 1, 5, 5, 5, 1},
                              0};
    SplineData planar = curves_testing::rational_cubic();
    // Clears z in each group of four, which puts all control points, and so the curve, in the
    // plane z = 0.
    for (std::size_t j = 2; j < planar.points.size(); j += 4) planar.points[j] = 0.0;
    SplineData high = straight;  // order 9: four pieces a span
    high.order = 9;
    // Nine zeros and nine ones: 18 knots, matching nine points plus order 9, with a single span
    // between them.
    high.knots = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    high.points.clear();
    for (int j = 0; j < 9; ++j)
        high.points.insert(high.points.end(), {std::cos(j * 0.4), std::sin(j * 0.7), 0.1 * j, 1.0});
    struct Case {
        const char* name;
        SplineData data;
        double t0, t1;
        std::int32_t status;
    };
    // The ranges start at a knot, inside a span, at a double knot and, for the closed curve, run
    // past parameter 1 over the seam.
    const Case cases[] = {
        {"straight", straight, 0, 1, 1},
        {"planar", planar, 0, 1, 2},
        {"space", curves_testing::rational_cubic(), 0, 1, 3},
        {"from a knot", curves_testing::rational_cubic(), 0.25, 0.9, 3},
        {"from a double knot to the end", curves_testing::rational_cubic(), 0.5, 1, 3},
        {"within one span", curves_testing::rational_cubic(), 0.3, 0.45, 3},
        {"order nine", high, 0, 1, 3},
        {"closed", curves_testing::closed_uniform_cubic(), 0, 1, 3},
        {"closed, across its seam", curves_testing::closed_uniform_cubic(), 0.7, 1.4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = load(spline_entity(c.data));
        const double range[2] = {c.t0, c.t1};
        double box[CURVE_BOX_REALS];
        std::int32_t status = -1;
        curve_box_evaluate(r.header, r.geometry, range, box, &status);
        EXPECT_EQ(status, c.status);
        // Only the straight spline is asked to reach its faces; for the others the box need only
        // enclose the curve.
        expect_box_holds(
            box,
            [&](double t, double* out) { spline_record_point_at(r.header, r.geometry, &t, out); },
            c.t0, c.t1, /*tight=*/c.status == 1);
        // Largest half axis first.
        EXPECT_GE(axis_length(box, 0), axis_length(box, 1));
        EXPECT_GE(axis_length(box, 1), axis_length(box, 2));
    }
}

// A closed spline's ends coincide: its box is turned to the chord from the start to the middle.
TEST_F(CurveBoxEntities, AClosedSplineTakesItsChordToTheMiddleParameter) {
    Record r = load(spline_entity(curves_testing::closed_uniform_cubic()));
    const double range[2] = {0, 1}, middle = 0.5, start = 0.0;
    double box[CURVE_BOX_REALS], s[3], m[3];
    std::int32_t status = 0;
    curve_box_evaluate(r.header, r.geometry, range, box, &status);
    spline_record_point_at(r.header, r.geometry, &start, s);
    spline_record_point_at(r.header, r.geometry, &middle, m);
    const double chord[3] = {m[0] - s[0], m[1] - s[1], m[2] - s[2]};
    // The half axes are sorted by length, so the one along the chord may stand at any position.
    // The largest absolute cosine over the three finds it whichever way it points.
    double best = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        best = std::max(best, std::fabs(dot3(chord, box + 3 + 3 * axis)) /
                                  (axis_length(box, axis) * std::sqrt(dot3(chord, chord))));
    EXPECT_NEAR(best, 1.0, 1e-12) << "one half axis lies along the chord";
}

TEST_F(CurveBoxEntities, PiecewiseBoxesHoldTheCurveWhereverItLies) {
    // Vertices: t, point, tangent.
    const std::vector<double> bent = {0, 0, 0, 0, 1, 1,  0, 1, 1, 2, 0, 1, 0, 1,
                                      2, 3, 1, 1, 1, -1, 0, 3, 4, 2, 0, 0, 0, 1};
    std::vector<double> far = bent;  // the same curve far beyond 99999 from the origin
    // Only the points move, x by 250000 and y by -180000. The tangents are directions and stay as
    // they are.
    for (std::size_t v = 0; v < far.size(); v += 7) far[v + 1] += 250000.0, far[v + 2] -= 180000.0;
    std::vector<double> flat = bent;
    // The z of the tangents must go to zero along with that of the points; a tangent such as (1,
    // 0, 1) would still lift the curve out of the plane between two vertices.
    for (std::size_t v = 0; v < flat.size(); v += 7) flat[v + 3] = flat[v + 6] = 0.0;
    struct Case {
        const char* name;
        std::vector<double> vertices;
        double t0, t1;
        std::int32_t status;
    };
    const Case cases[] = {{"bent", bent, 0, 3, 3},
                          {"part of it", bent, 0.5, 2.2, 3},
                          {"far from the origin", far, 0, 3, 3},
                          {"planar", flat, 0, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = load(piecewise_entity(c.vertices));
        const double range[2] = {c.t0, c.t1};
        double box[CURVE_BOX_REALS];
        std::int32_t status = -1;
        curve_box_evaluate(r.header, r.geometry, range, box, &status);
        EXPECT_EQ(status, c.status);
        expect_box_holds(
            box, [&](double t, double* out) { piecewise_point_at(r.header, r.geometry, &t, out); },
            c.t0, c.t1, /*tight=*/false);
    }

    // A curve that stays at one point: the first axis falls back to x, the box is the point.
    const std::vector<double> point = {0, 5, 6, 7, 0, 0, 0, 1, 5, 6, 7, 0, 0, 0};
    Record r = load(piecewise_entity(point));
    const double range[2] = {0, 1};
    double origin[3], axis[3], box[CURVE_BOX_REALS];
    piecewise_box_first_axis(r.header, r.geometry, range, origin, axis);
    EXPECT_EQ(axis[0], 1.0);
    EXPECT_EQ(axis[1], 0.0);
    EXPECT_EQ(axis[2], 0.0);
    std::int32_t status = -1;
    curve_box_evaluate(r.header, r.geometry, range, box, &status);
    // The fallback axis (1, 0, 0) is a direction only. No point of the curve extends along it, so
    // no half axis has any length and the dimension is 0.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(box[0], 5.0);
    EXPECT_EQ(box[1], 6.0);
    EXPECT_EQ(box[2], 7.0);
}

// Classes without geometry leave the box alone with status 2.
TEST(CurveBoxes, ClassesWithoutGeometryLeaveTheBox) {
    for (const std::int32_t kind : {1, 2, 4, 7}) {
        Record r;
        r.header[CURVE_HEADER_CLASS] = kind;
        double box[CURVE_BOX_REALS];
        // A marker value shows whether the box was touched; an untouched box still holds 42.
        std::fill(box, box + CURVE_BOX_REALS, 42.0);
        EXPECT_EQ(box_of(&r, box), 2) << kind;
        EXPECT_EQ(box[0], 42.0) << kind;
    }
}

}  // namespace
