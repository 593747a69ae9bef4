// Curve evaluators: what each order writes, closure of arcs and conics, and every kind checked
// against the modelling kernel on the same curve at many parameters: lines, circles and
// rational B-splines directly, ellipses, parabolas and hyperbolas through their exact rational
// B-spline form; the kernel-curve kind with its capped order and unit factor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"
#include "services/kernel/kernel.h"

namespace {

using namespace curves_testing;

constexpr double PI = 3.141592653589793;
constexpr double SENTINEL = -123.0;

// A tilted right-handed frame: e1, e2, e3.
constexpr double TILTED[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0.0, 0.48, 0.64, 0.6};

curve_eval_result fresh() {
    curve_eval_result out;
    for (double& v : out.values) v = SENTINEL;
    return out;
}

template <typename Data>
curve_evaluator* evaluator_of(std::int32_t kind, const Data& value) {
    auto* data = static_cast<Data*>(guarded_malloc(sizeof(Data), "test curve data"));
    *data = value;
    return curve_evaluator_from_data(kind, data);
}

curve_evaluator* arc(double start, double end, double radius, const double* axes = TILTED) {
    const double block[6] = {start, end, 1.0, -2.0, 0.5, radius};
    curve_arc_data data{};
    arc_data_build(block, axes, &data);
    return evaluator_of(CLASS_ARC.value, data);
}

// Conic parameters: interval, plane offset, two unused points, centre, a, b, sin and cos of the
// axis angle.
curve_evaluator* conic(std::int32_t subkind, double t0, double t1, double a, double b) {
    const double angle = 0.3;
    const double params[CONIC_PARAMS] = {
        t0, t1, 0.7, 0, 0, 0, 0, 2.0, -1.0, a, b, std::sin(angle), std::cos(angle)};
    curve_conic_data data{};
    conic_data_build(subkind, params, TILTED, &data);
    return evaluator_of(CLASS_CONIC.value, data);
}

class Evaluators : public CurveEntities {};

TEST_F(Evaluators, EachOrderWritesItsDoublesAndNoMore) {
    curve_evaluator* point = evaluator_of(CLASS_POINT.value, curve_point_data{{1, 2, 3}});
    curve_eval_result out = fresh();
    curve_evaluate(point, 0, 0.5, &out);
    EXPECT_EQ(std::vector<double>(out.values, out.values + 4),
              (std::vector<double>{1, 2, 3, SENTINEL}));
    curve_evaluate(point, 3, 0.5, &out);
    for (int k = 3; k < 12; ++k) EXPECT_EQ(out.values[k], 0.0) << k;
    curve_evaluator* line = evaluator_of(CLASS_LINE.value, curve_line_data{{1, 1, 1}, {2, -4, 6}});
    EXPECT_EQ(line->start, 0.0);
    EXPECT_EQ(line->span, 1.0);
    out = fresh();
    curve_evaluate(line, 1, 1.0, &out);
    EXPECT_EQ(std::vector<double>(out.values, out.values + 7),
              (std::vector<double>{3, -3, 7, 2, -4, 6, SENTINEL}));
    curve_evaluate(line, 0, 0.0, &out);
    EXPECT_EQ(std::vector<double>(out.values, out.values + 3), (std::vector<double>{1, 1, 1}));
    curve_evaluator_free(point);
    curve_evaluator_free(line);
}

TEST_F(Evaluators, ClosureOfArcsAndConics) {
    struct Case {
        const char* what;
        curve_evaluator* evaluator;
        std::int32_t closed;
    };
    const Case cases[] = {
        {"arc of a full turn", arc(0.5, 0.5 + 2 * PI, 2.0), 1},
        {"arc of a half turn", arc(0.0, PI, 2.0), 0},
        {"ellipse of a full turn", conic(CONIC_ELLIPSE, 0.0, 2 * PI, 3.0, 1.0), 1},
        {"parabola", conic(CONIC_PARABOLA, -2 * PI, 0.0, 3.0, 1.0), 0},
        {"hyperbola", conic(CONIC_HYPERBOLA, -PI, PI, 3.0, 1.0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.evaluator->closed, c.closed) << c.what;
        curve_evaluator_free(c.evaluator);
    }
}

TEST_F(Evaluators, HyperbolaAtZeroLiesAtItsVertex) {
    curve_evaluator* hyperbola = conic(CONIC_HYPERBOLA, -1.0, 1.0, 3.0, 2.0);
    const auto* data = static_cast<const curve_conic_data*>(hyperbola->data);
    curve_eval_result out = fresh();
    curve_evaluate(hyperbola, 1, 0.0, &out);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(out.values[c], data->centre[c] + 3.0 * data->u[c], 1e-14);
        EXPECT_NEAR(out.values[3 + c], data->v[c], 1e-14);  // the tangent runs across the axis
    }
    curve_evaluator_free(hyperbola);
}

TEST_F(Evaluators, UnknownKindsAndClassesGiveNothing) {
    curve_evaluator* odd = evaluator_of(7, curve_point_data{{1, 2, 3}});
    curve_eval_result out = fresh();
    curve_evaluate(odd, 0, 0.0, &out);
    EXPECT_EQ(out.values[0], SENTINEL);
    curve_evaluator_free(odd);  // of an unknown kind: left alone
    guarded_free(odd->data, "test curve data");
    guarded_free(odd, "test evaluator");
    EXPECT_EQ(curve_evaluator_create(make(40)), nullptr);
    EXPECT_EQ(curve_evaluator_create(conic_entity(5, std::vector<double>(CONIC_PARAMS, 1.0))),
              nullptr);
}

TEST_F(Evaluators, ConicEntitiesReadTheirParameters) {
    // A hyperbola keeps its interval as angles: each end becomes b tan(angle).
    std::vector<double> params = {-0.5, 0.25, 0.0, 0, 0, 0, 0, 1.0, 2.0, 3.0, 2.0, 0.0, 1.0};
    const entity_tag tag = conic_entity(CONIC_HYPERBOLA, params);
    double read[CONIC_PARAMS];
    conic_params_get(&tag, read);
    EXPECT_DOUBLE_EQ(read[0], 2.0 * std::tan(-0.5));
    EXPECT_DOUBLE_EQ(read[1], 2.0 * std::tan(0.25));
    curve_evaluator* evaluator = curve_evaluator_create(tag);
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(evaluator->kind, CLASS_CONIC.value);
    EXPECT_DOUBLE_EQ(evaluator->start, read[0]);
    curve_eval_result out = fresh();
    curve_evaluate(evaluator, 0, 0.0, &out);
    EXPECT_EQ(std::vector<double>(out.values, out.values + 3),
              (std::vector<double>{4.0, 2.0, 0.0}));
    curve_evaluator_free(evaluator);
}

// ---- Against the kernel -------------------------------------------------------------------------

// Position and derivatives up to `order` of a kernel curve at s.
std::vector<double> kernel_at(std::int32_t curve, double s, std::int32_t order) {
    std::vector<double> out(12, 0.0);
    std::int32_t error = -1;
    kernel_entry_113(&curve, &s, &order, out.data(), &error);
    EXPECT_EQ(error, KERNEL_OK);
    return out;
}

// A kernel B-spline from a spline of the tests (dimension 4: x, y, z and the weight).
std::int32_t kernel_spline(const SplineData& s) {
    const std::int32_t dimension = 4, count = s.count(), periodic = 0, marker = 0;
    std::int32_t curve = 0, error = -1;
    kernel_entry_029(&dimension, &s.order, &count, s.points.data(), s.knots.data(), &periodic,
                     &marker, &curve, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return curve;
}

// The distance from the point to the kernel curve (through the parameter of its nearest point).
double off_kernel_curve(std::int32_t curve, const double* point) {
    double s = 0.0;
    std::int32_t error = -1;
    kernel_entry_107(&curve, point, &s, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return distance(kernel_at(curve, s, 0).data(), point);
}

void expect_levels(const curve_eval_result& ours, const std::vector<double>& kernel,
                   std::int32_t order, const double* scales, double t) {
    for (std::int32_t level = 0; level <= order; ++level)
        for (int c = 0; c < 3; ++c) {
            const double expected = kernel[3 * level + c] * scales[level];
            EXPECT_NEAR(ours.values[3 * level + c], expected, 1e-9 * (1 + std::fabs(expected)))
                << "t " << t << " level " << level << " coordinate " << c;
        }
}

TEST_F(Evaluators, LinesArcsAndSplinesAgreeWithTheKernel) {
    // A line: the kernel's parameter is the length from the start.
    const curve_line_data line_data = {{1, 2, 3}, {3, -4, 12}};
    curve_evaluator* line = evaluator_of(CLASS_LINE.value, line_data);
    const double length = 13.0;
    const double unit[3] = {3 / length, -4 / length, 12 / length};
    std::int32_t kernel_line = 0, error = -1;
    kernel_entry_059(line_data.start, unit, &kernel_line, &error);
    ASSERT_EQ(error, KERNEL_OK);
    // A circle, given to our arc in the frame the kernel reports for it.
    const double centre[3] = {1, -1, 2}, normal[3] = {0.48, 0.64, 0.6}, radius = 2.5;
    std::int32_t kernel_circle = 0;
    kernel_entry_034(centre, normal, &radius, &kernel_circle, &error);
    ASSERT_EQ(error, KERNEL_OK);
    std::int32_t kind = 0;
    double at[3], axis[3], zero_direction[3], first_length = 0, second_length = 0;
    kernel_entry_193(&kernel_circle, &kind, at, axis, zero_direction, &first_length, &second_length,
                     &error);
    const double axes[9] = {zero_direction[0],
                            zero_direction[1],
                            zero_direction[2],
                            axis[1] * zero_direction[2] - axis[2] * zero_direction[1],
                            axis[2] * zero_direction[0] - axis[0] * zero_direction[2],
                            axis[0] * zero_direction[1] - axis[1] * zero_direction[0],
                            axis[0],
                            axis[1],
                            axis[2]};
    double local[3];
    for (int a = 0; a < 3; ++a)
        local[a] =
            axes[3 * a] * centre[0] + axes[3 * a + 1] * centre[1] + axes[3 * a + 2] * centre[2];
    const double block[6] = {0.0, 2 * PI, local[0], local[1], local[2], radius};
    curve_arc_data arc_data{};
    arc_data_build(block, axes, &arc_data);
    curve_evaluator* circle = evaluator_of(CLASS_ARC.value, arc_data);
    // A rational cubic with a double knot.
    const SplineData cubic = rational_cubic();
    spline_record* record = record_of(cubic);
    SplineEvaluator spline(record);
    const std::int32_t kernel_cubic = kernel_spline(cubic);

    const double ones[4] = {1, 1, 1, 1}, by_length[4] = {1, length, length * length, 0};
    // Sixty-first parts miss the interior knots, where the kernel takes the right span's
    // derivatives and we the left span's.
    for (int step = 0; step <= 61; ++step) {
        const double t = step / 61.0;
        curve_eval_result ours = fresh();
        curve_evaluate(line, 3, t, &ours);
        expect_levels(ours, kernel_at(kernel_line, t * length, 3), 3, by_length, t);
        curve_evaluate(circle, 3, 2 * PI * t, &ours);
        expect_levels(ours, kernel_at(kernel_circle, 2 * PI * t, 3), 3, ones, t);
        expect_levels(spline.at(t, 3), kernel_at(kernel_cubic, t, 3), 3, ones, t);
    }
    curve_evaluator_free(line);
    curve_evaluator_free(circle);
    spline_record_free(record);
}

// The rational quadratic Bezier span from P0 to P2 with the tangents meeting at P1, of middle
// weight w, as a kernel curve.
std::int32_t kernel_conic_span(const double* p0, const double* p1, const double* p2, double w) {
    SplineData span;
    span.order = 3;
    span.knots = {0, 0, 0, 1, 1, 1};
    span.points = {p0[0], p0[1], p0[2], 1, p1[0], p1[1], p1[2], w, p2[0], p2[1], p2[2], 1};
    return kernel_spline(span);
}

TEST_F(Evaluators, ConicsLieOnTheirExactRationalFormsInTheKernel) {
    curve_eval_result a = fresh(), b = fresh(), m = fresh();
    // Parabola over [t0, t1]: a polynomial Bezier whose parameter is ours mapped onto [0, 1].
    const double t0 = -1.5, t1 = 2.0;
    curve_evaluator* parabola = conic(CONIC_PARABOLA, t0, t1, 2.0, 1.0);
    curve_evaluate(parabola, 1, t0, &a);
    curve_evaluate(parabola, 0, t1, &b);
    double p1[3];
    for (int c = 0; c < 3; ++c) p1[c] = a.values[c] + (t1 - t0) / 2 * a.values[3 + c];
    const std::int32_t kernel_parabola = kernel_conic_span(a.values, p1, b.values, 1.0);
    const double span = t1 - t0, scales[4] = {1, 1 / span, 1 / (span * span), 0};
    // Hyperbola over [-c, c]: the middle weight from where the vertex divides the way from the
    // chord's middle to the tangents' meeting point.
    const double c = 1.7;
    curve_evaluator* hyperbola = conic(CONIC_HYPERBOLA, -c, c, 3.0, 2.0);
    curve_evaluate(hyperbola, 0, -c, &a);
    curve_evaluate(hyperbola, 1, c, &b);
    curve_evaluate(hyperbola, 0, 0.0, &m);
    double meet[3], middle[3];
    for (int k = 0; k < 3; ++k) {
        meet[k] = b.values[k] - c * b.values[3 + k];
        middle[k] = (a.values[k] + b.values[k]) / 2;
    }
    const double lambda = distance(middle, m.values) / distance(middle, meet);
    const std::int32_t kernel_hyperbola =
        kernel_conic_span(a.values, meet, b.values, lambda / (1 - lambda));
    // Ellipse: four quarter spans through C +- U, C +- V.
    curve_evaluator* ellipse = conic(CONIC_ELLIPSE, 0.0, 2 * PI, 3.0, 1.25);
    const auto* e = static_cast<const curve_conic_data*>(ellipse->data);
    SplineData ring;
    ring.order = 3;
    ring.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    const double su[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, sv[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    for (int j = 0; j < 9; ++j) {
        for (int k = 0; k < 3; ++k)
            ring.points.push_back(e->centre[k] + su[j] * e->u[k] + sv[j] * e->v[k]);
        ring.points.push_back(j % 2 == 1 ? std::sqrt(0.5) : 1.0);
    }
    const std::int32_t kernel_ellipse = kernel_spline(ring);

    for (int step = 0; step <= 50; ++step) {
        const double u = step / 50.0;
        curve_eval_result ours = fresh();
        curve_evaluate(parabola, 2, t0 + span * u, &ours);
        expect_levels(ours, kernel_at(kernel_parabola, u, 2), 2, scales, u);
        curve_evaluate(hyperbola, 0, -c + 2 * c * u, &ours);
        EXPECT_LT(off_kernel_curve(kernel_hyperbola, ours.values), 1e-9) << u;
        curve_evaluate(ellipse, 0, 2 * PI * u, &ours);
        EXPECT_LT(off_kernel_curve(kernel_ellipse, ours.values), 1e-9) << u;
    }
    for (curve_evaluator* evaluator : {parabola, hyperbola, ellipse})
        curve_evaluator_free(evaluator);
}

TEST_F(Evaluators, KernelCurvesStopAtTheSecondDerivativeAndScaleByTheKernelFactor) {
    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1}, radius = 1.0;
    std::int32_t circle = 0, error = -1;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    unit_factors_set(1.0, 25.4);
    curve_evaluator* evaluator =
        evaluator_of(CURVE_KIND_KERNEL, curve_kernel_data{circle, {0.0, 2 * PI}, 1});
    curve_eval_result out = fresh();
    curve_evaluate(evaluator, 3, 0.5, &out);
    const std::vector<double> kernel = kernel_at(circle, 0.5, 2);
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(out.values[k], 25.4 * kernel[k]) << k;
    for (int k = 9; k < 12; ++k) EXPECT_EQ(out.values[k], SENTINEL) << k;
    // Freeing the evaluator deletes its kernel curve; a curve the kernel no longer knows
    // writes nothing.
    curve_evaluator_free(evaluator);
    evaluator = evaluator_of(CURVE_KIND_KERNEL, curve_kernel_data{0, {0.0, 1.0}, 0});
    curve_eval_result untouched = fresh();
    curve_evaluate(evaluator, 1, 0.5, &untouched);
    EXPECT_EQ(untouched.values[0], SENTINEL);
    curve_evaluator_free(evaluator);
    std::vector<double> gone(12);
    const std::int32_t none = 0;
    const double s = 0.5;
    kernel_entry_113(&circle, &s, &none, gone.data(), &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
}

}  // namespace
