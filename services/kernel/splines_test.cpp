// Spline data: B-spline curves made from data and read back, periodic knot vectors unwrapped
// into the same curve, approximations of circles, ellipses and conics within their tolerance,
// and the data of B-spline surfaces and parameter-space curves.
#include <GC_MakeArcOfHyperbola.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_OffsetCurve.hxx>
#include <gp_Hypr.hxx>
#include <gtest/gtest.h>

#include <cmath>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::bspline_sheet_body;
using kernel_testing::KernelTest;
using kernel_testing::list_reals;
using kernel_testing::list_tags;
using kernel_testing::related;

// Runs spline data through the kernel's numbered entry points and compares what comes back, by
// exact numbers or by distances between sampled points. A Spline holds the data on the test's
// side: make_curve turns it into a kernel curve, exact_data asks the kernel for it again, and
// read_back turns the returned list tags into vectors. Where two forms of a curve must agree in
// shape but not in data, the tests evaluate both with point_at and measure with gap, as deviation
// does after projecting. Refused calls are checked by their error code and by outputs that keep
// their starting value.
class KernelSplines : public KernelTest {};

// Controls are flat, with dimension numbers for each of count points. Open data need count + order
// knots with repeats written out, periodic data count + 1: five points take 9 knots at order 4
// when open, but 6 when periodic.
struct Spline {
    std::int32_t dimension = 0, order = 0, count = 0;
    std::vector<double> controls, knots;
    std::vector<std::int32_t> codes;
    // Without codes the data count as open; the empty check must come before the index.
    bool periodic() const { return !codes.empty() && codes[0] == KERNEL_PERIODIC; }
};

// Fills the three vectors and leaves dimension, order and count at zero, so callers have to supply
// those themselves.
Spline read_back(std::int32_t controls, std::int32_t knots, std::int32_t codes) {
    Spline spline;
    spline.controls = list_reals(controls);
    spline.knots = list_reals(knots);
    spline.codes = list_tags(codes);
    return spline;
}

Spline exact_data(kernel_tag curve) {
    std::int32_t controls = 0, knots = 0, codes = 0, code_count = 0, error = -1;
    Spline spline;
    kernel_entry_165(&curve, &controls, &spline.dimension, &spline.order, &spline.count, &knots,
                     &codes, &code_count, &error);
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
    // void.
    EXPECT_EQ(error, KERNEL_OK);
    // Copied vector by vector: assigning the whole Spline would overwrite the dimension, order and
    // count just received with zeros.
    const Spline lists = read_back(controls, knots, codes);
    spline.controls = lists.controls;
    spline.knots = lists.knots;
    spline.codes = lists.codes;
    return spline;
}

kernel_tag make_curve(const Spline& s) {
    std::int32_t curve = 0, error = -1;
    // Only the periodic choice is taken from codes. The second code is not passed on, so the round
    // trip tests that the kernel reports it from the data alone.
    const std::int32_t periodic = s.periodic() ? 1 : 0, marker = KERNEL_PERIODIC;
    kernel_entry_029(&s.dimension, &s.order, &s.count, s.controls.data(), s.knots.data(), &periodic,
                     &marker, &curve, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return curve;
}

std::array<double, 3> point_at(kernel_tag curve, double t) {
    std::array<double, 3> p{};
    const std::int32_t none = 0;
    std::int32_t error = -1;
    kernel_entry_113(&curve, &t, &none, p.data(), &error);
    return p;
}

double gap(std::array<double, 3> a, std::array<double, 3> b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST_F(KernelSplines, DataRoundTrips) {
    const Spline cases[] = {
        {3,
         4,
         5,
         {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 1, 0, 4, 0, 2},
         {0, 0, 0, 0, 0.4, 1, 1, 1, 1},
         {0, 0}},
        {4,
         3,
         4,
         {0, 0, 0, 1, 1, 1, 0, 0.5, 2, 0, 1, 2, 3, 0, 0, 1},
         {0, 0, 0, 0.5, 1, 1, 1},
         {0, 1}},
        {3,
         3,
         5,
         {1, 0, 0, 0, 1, 0, -1, 0, 0.5, 0, -1, 0, 0.5, -0.5, 0},
         {0, 1, 2, 3, 4, 5},
         {KERNEL_PERIODIC, 0}},
    };
    for (const Spline& s : cases) {
        const Spline back = exact_data(make_curve(s));
        EXPECT_EQ(back.dimension, s.dimension);
        EXPECT_EQ(back.order, s.order);
        EXPECT_EQ(back.count, s.count);
        // Vector equality allows no tolerance, so the kernel must return controls and knots as the
        // very same doubles, without rescaling either.
        EXPECT_EQ(back.controls, s.controls);
        EXPECT_EQ(back.knots, s.knots);
        EXPECT_EQ(back.codes, s.codes);
    }
    // A curve of another kind has no exact data.
    const double p[3] = {0, 0, 0}, d[3] = {1, 0, 0};
    // The outputs start at -7 so that the last check can tell an untouched value from one the
    // refused call wrote.
    std::int32_t line = 0, controls = -7, dimension = -7, order = -7, count = -7, knots = -7,
                 codes = -7, code_count = -7, error = -1;
    kernel_entry_059(p, d, &line, &error);
    kernel_entry_165(&line, &controls, &dimension, &order, &count, &knots, &codes, &code_count,
                     &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
    EXPECT_EQ(controls, -7);
}

// The knots of one period, continued, with the first control points repeated at the end make
// the same curve as an open B-spline.
TEST_F(KernelSplines, UnwrappedPeriodicKnotsMakeTheSameCurve) {
    Spline periodic{3,
                    4,
                    6,
                    {2, 0, 0, 1, 2, 0, -1, 2, 1, -2, 0, 0, -1, -2, -1, 1, -2, 0},
                    {0, 0.5, 1.5, 2, 3, 3.5, 4},
                    {KERNEL_PERIODIC, 0}};
    const kernel_tag closed = make_curve(periodic);
    const Spline data = exact_data(closed);
    ASSERT_EQ(data.knots.size(), static_cast<std::size_t>(data.count) + 1);

    // The unwrapping works in place, so the vector is made larger than its input: 6 + 2 * 4 + 1 =
    // 15 places, of which the 7 knots of the period fill the first.
    std::vector<double> knots(static_cast<std::size_t>(data.count + 2 * data.order + 1));
    std::copy(data.knots.begin(), data.knots.end(), knots.begin());
    std::int32_t knot_count = 0, extra = 0;
    kernel_knots_unwrap(data.order, data.count, knots.data(), &knot_count, &extra);
    // At order 4 three control points are repeated, giving 6 + 3 = 9 points and 9 + 4 = 13 knots.
    EXPECT_EQ(extra, data.order - 1);
    EXPECT_EQ(knot_count, data.count + extra + data.order);

    Spline open{3, data.order, data.count + extra, data.controls, knots, {0, 0}};
    // Three repeated points are 9 numbers, taking the controls from 18 to 27.
    open.controls.insert(open.controls.end(), data.controls.begin(),
                         data.controls.begin() + 3 * extra);
    // Drops the two spare places, 15 down to 13.
    open.knots.resize(static_cast<std::size_t>(knot_count));
    const kernel_tag unwrapped = make_curve(open);
    // An open spline is fully defined from knot order - 1 to knot count, here indices 3 and 9;
    // outside them too few basis functions overlap.
    const double t0 = knots[static_cast<std::size_t>(data.order - 1)];
    const double t1 = knots[static_cast<std::size_t>(data.count + data.order - 1)];
    EXPECT_DOUBLE_EQ(t0, 0.0);  // the periodic curve's own range
    EXPECT_DOUBLE_EQ(t1, 4.0);
    // Steps of 0.1 include both ends and every knot of the period, where the polynomial pieces
    // join.
    for (int i = 0; i <= 40; ++i) {
        const double t = t0 + (t1 - t0) * i / 40;
        EXPECT_LT(gap(point_at(closed, t), point_at(unwrapped, t)), 1e-12) << t;
    }
}

// The largest distance from points of the approximation to the curve, found by sampling the
// approximation and projecting each sample onto the curve with the kernel.
double deviation(kernel_tag curve, const Spline& approximation) {
    const kernel_tag made = make_curve(approximation);
    double first[2], second[2];
    std::int32_t error = -1;
    kernel_entry_109(&made, first, second, &error);
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
        // The 201 samples include both ends of the range that first holds.
        const std::array<double, 3> p = point_at(made, first[0] + (first[1] - first[0]) * i / 200);
        double t = 0;
        // Yields the parameter on the reference curve, which need not equal the sample's own, so
        // differing parametrisations do not count as error.
        kernel_entry_107(&curve, p.data(), &t, &error);
        worst = std::max(worst, gap(p, point_at(curve, t)));
    }
    return worst;
}

TEST_F(KernelSplines, ApproximationsStayWithinTheTolerance) {
    std::int32_t error = -1, code = 0;
    const double centre[3] = {1, 2, 0}, normal[3] = {0, 0, 1}, radius = 5;
    std::int32_t circle = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    const kernel_tag ellipse =
        curve_register(new Geom_Ellipse(gp_Ax2(gp::Origin(), gp::DZ()), 4, 1), 0, &code);
    const kernel_tag hyperbola = curve_register(
        GC_MakeArcOfHyperbola(gp_Hypr(gp_Ax2(), 3, 2), -1.0, 1.5, true).Value(), 0, &code);
    // The tightest radius of curvature of this ellipse is 2 * 2 / 3, about 1.33, so an offset of
    // 0.5 has no cusp. The trim at 6 stops short of a full turn of about 6.28, leaving the curve
    // open.
    const Handle(Geom_Curve) offset_base = new Geom_Ellipse(gp_Ax2(), 3, 2);
    const kernel_tag offset = curve_register(
        new Geom_TrimmedCurve(new Geom_OffsetCurve(offset_base, 0.5, gp::DZ()), 0, 6), 0, &code);

    struct Case {
        const char* what;
        kernel_tag curve;
        bool polynomial;
        double tolerance;
    };
    // A rational spline can represent a circle exactly, hence the tightest tolerance there; a
    // polynomial one can only approach it.
    const Case cases[] = {
        {"circle, exact", circle, false, 1e-8},
        {"circle, polynomial", circle, true, 1e-6},
        {"ellipse, polynomial", ellipse, true, 1e-7},
        {"hyperbola (carried as a B-spline)", hyperbola, true, 1e-7},
        {"offset of an ellipse", offset, false, 1e-5},
    };
    for (const Case& c : cases) {
        const std::int32_t options[2] = {KERNEL_APPROX_FORM, KERNEL_APPROX_POLYNOMIAL};
        // One option is a pair of numbers, the form key and its choice, so a count of 1 covers the
        // whole array and 0 leaves it unused.
        const std::int32_t option_count = c.polynomial ? 1 : 0;
        Spline s;
        std::int32_t controls = 0, knots = 0, codes = 0, code_count = 0;
        kernel_bcurve_approximate(&c.curve, &c.tolerance, &option_count, options, &controls,
                                  &s.dimension, &s.order, &s.count, &knots, &codes, &code_count,
                                  &error);
        // Stops here on failure, since the list tags read next would not be valid results.
        ASSERT_EQ(error, KERNEL_OK) << c.what;
        const Spline lists = read_back(controls, knots, codes);
        s.controls = lists.controls;
        s.knots = lists.knots;
        s.codes = lists.codes;
        // Polynomial data carry no weight, so each point has just three coordinates; the other
        // cases leave the dimension open.
        if (c.polynomial) {
            EXPECT_EQ(s.dimension, 3) << c.what;
        }
        EXPECT_LE(deviation(c.curve, s), c.tolerance) << c.what;
    }
    // A line without bounds has no B-spline; an impossible tolerance is refused.
    const double p[3] = {0, 0, 0}, d[3] = {1, 0, 0}, tolerance = 1e-6, tiny = 1e-30;
    std::int32_t line = 0, out = -7, dimension = -7, order, count, knots, codes, code_count;
    const std::int32_t none = 0;
    kernel_entry_059(p, d, &line, &error);
    kernel_entry_162(&line, &tolerance, &none, nullptr, &out, &dimension, &order, &count, &knots,
                     &codes, &code_count, &error);
    EXPECT_EQ(error, KERNEL_CANNOT_BOUND);
    // Doubles near 1 are about 2e-16 apart, so 1e-30 is beyond what computed points can show.
    kernel_entry_162(&offset, &tiny, &none, nullptr, &out, &dimension, &order, &count, &knots,
                     &codes, &code_count, &error);
    EXPECT_EQ(error, KERNEL_TOLERANCE_NOT_MET);
    // out is not reset between the two calls, so this covers both refusals.
    EXPECT_EQ(out, -7);
}

TEST_F(KernelSplines, SurfaceAndParameterSpaceData) {
    const kernel_tag sheet = bspline_sheet_body();
    const kernel_tag face = related(sheet, KERNEL_FACE)[0];
    std::int32_t controls = 0, dimension = 0, u_order = 0, v_order = 0, u_count = 0, v_count = 0,
                 u_knots = 0, v_knots = 0, codes = 0, code_count = 0, error = -1;
    kernel_bsurface_data(&face, &controls, &dimension, &u_order, &v_order, &u_count, &v_count,
                         &u_knots, &v_knots, &codes, &code_count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(dimension, 3);
    EXPECT_EQ(u_order, 4);
    EXPECT_EQ(v_count, 4);
    const std::vector<double> values = list_reals(controls);
    // Sixteen points of three coordinates; the size must hold before the values are indexed.
    ASSERT_EQ(values.size(), 48u);
    // Rows run along u: the second control point of the first row is (1, 0, sin 3 / 4).
    EXPECT_DOUBLE_EQ(values[3], 1.0);
    EXPECT_DOUBLE_EQ(values[4], 0.0);
    EXPECT_DOUBLE_EQ(values[5], std::sin(3.0) * 0.25);
    // Eight knots at order 4 leave 8 - 4 = 4 points along u, with no interior knot.
    EXPECT_EQ(list_reals(u_knots), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(list_tags(codes), (std::vector<std::int32_t>{0, 0}));
    (void)list_reals(v_knots);

    // The curve of a coedge lies in its face's parameter space: a straight piece of degree 1.
    const kernel_tag coedge = related(box_body(), KERNEL_COEDGE)[0];
    std::int32_t curve = 0, sense = 0;
    kernel_entry_141(&coedge, &curve, &sense, &error);
    std::int32_t record[3] = {}, count = 0;
    const std::int32_t key = 5;
    kernel_entry_102(&curve, &key, record, &count, &error);
    // The third number of the record is the kind, confirmed before the curve is read as a
    // parameter-space one.
    EXPECT_EQ(record[2], KERNEL_SPCURVE);
    std::int32_t order = 0, points = 0, knots = 0, periodic = -1;
    kernel_spcurve_data(&curve, &controls, &dimension, &order, &points, &knots, &periodic, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(dimension, 2);
    EXPECT_EQ(order, 2);
    EXPECT_EQ(points, 2);
    EXPECT_EQ(periodic, 0);
    // Two points of two coordinates make 4 numbers, and 2 points + order 2 make 4 knots.
    EXPECT_EQ(list_reals(controls).size(), 4u);
    EXPECT_EQ(list_reals(knots).size(), 4u);
}

}  // namespace
