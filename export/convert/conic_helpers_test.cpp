// The exporter's angle and conic helpers: parameter pairs into one turn, the implicit conic rows
// with their scale-up, the equalising of near values and the direction tests.
#include "export/convert/conic_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.141592653589793;

TEST(ConicHelpers, ParameterPairsComeIntoOneTurnKeepingTheirSpan) {
    struct Case {
        double start, end;
        double want_start, want_end;
    };
    const Case cases[] = {
        {-PI / 2, PI / 2, 3 * PI / 2, 5 * PI / 2},  // a negative start comes up one turn
        {0.0, 7.0, 0.0, 2 * PI},                    // a span above one turn is one turn
        {4 * PI + 1, 4 * PI + 2, 1.0, 2.0},         // whole turns taken off
        {-5 * PI, -4 * PI, PI, 2 * PI},             // several turns up
        {1e-10, 1.0, 0.0, 1.0 - 1e-10},             // a start within the angle tolerance is zero
        {2.0, 1.0, 2.0, 1.0},                       // a backward pair keeps its direction
    };
    for (const Case& c : cases) {
        double s = c.start, e = c.end;
        conic_params_convert(&s, &e);
        EXPECT_NEAR(s, c.want_start, 1e-12) << c.start << ", " << c.end;
        EXPECT_NEAR(e, c.want_end, 1e-12) << c.start << ", " << c.end;
    }
}

TEST(ConicHelpers, AStartOfHugeMagnitudeEndsWithinOneTurn) {
    // Adding one turn at a time to such a start would never change it.
    double s = -1e300, e = -1e300;
    conic_params_convert(&s, &e);
    EXPECT_GE(s, 0.0);
    EXPECT_LT(s, CONIC_FULL_TURN);
    EXPECT_EQ(e, s);
}

TEST(ConicHelpers, ImplicitRowsByConicKind) {
    struct Case {
        std::int32_t sub_kind;
        double a, b;
        std::vector<double> row;
    };
    const Case cases[] = {
        {2, 2.0, 1.0, {1, 0, 4, 0, 0, -4}},              // largest magnitude 4: left as it is
        {2, 0.5, 0.5, {1, 0, 1, 0, 0, -0.25}},           // (0.25, 0, 0.25, 0, 0, -0.0625) scaled up
        {3, 2.5, 9.0, {0, 0, 1, -2.5, 0, 0}},            // parabola y^2 = a x
        {4, 2.0, 3.0, {9, 0, -4, 0, 0, -36}},            // hyperbola
        {4, 0.5, 0.5, {0.25, 0, -0.25, 0, 0, -0.0625}},  // not scaled
    };
    for (const Case& c : cases) {
        double out[6] = {};
        EXPECT_EQ(conic_implicit_coeffs(c.sub_kind, c.a, c.b, out), 0) << c.sub_kind;
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_DOUBLE_EQ(out[k], c.row[k]) << "kind " << c.sub_kind << " coefficient " << k;
    }
    for (const std::int32_t kind : {0, 1, 5}) {
        double untouched[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(conic_implicit_coeffs(kind, 1.0, 1.0, untouched), CONIC_KIND_UNKNOWN);
        for (const double v : untouched) EXPECT_EQ(v, 7.0);
    }
}

TEST(ConicHelpers, SmallRowsScaleUpOthersStay) {
    double small[3] = {0.25, -0.5, 0.125};
    EXPECT_EQ(reals_normalize_small(3, small), 0.5);
    EXPECT_EQ(small[0], 0.5);
    EXPECT_EQ(small[1], -1.0);
    EXPECT_EQ(small[2], 0.25);
    double large[2] = {0.5, -1.0};
    EXPECT_EQ(reals_normalize_small(2, large), 0.0);
    EXPECT_EQ(large[1], -1.0);
    double zeros[2] = {0.0, 0.0};
    EXPECT_EQ(reals_normalize_small(2, zeros), 0.0);
    EXPECT_EQ(zeros[0], 0.0);
}

TEST(ConicHelpers, NearlyEqualValuesBecomeTheirMean) {
    const double t = REALS_EQUAL_TOLERANCE;
    double near[3] = {1.0, 1.0 + t / 2, 1.0 - t / 2};
    EXPECT_EQ(reals_equalize(3, near), 1);
    for (const double v : near) EXPECT_DOUBLE_EQ(v, 1.0);
    double apart[3] = {1.0, 1.0 + 3 * t, 1.0};  // 2t from the mean: strictly outside
    EXPECT_EQ(reals_equalize(3, apart), 0);
    EXPECT_EQ(apart[1], 1.0 + 3 * t);
    double none[1] = {5.0};
    EXPECT_EQ(reals_equalize(0, none), 1);
    EXPECT_EQ(none[0], 5.0);
}

TEST(ConicHelpers, PointsOnCirclesAndDistances) {
    const double centre[2] = {1.0, 2.0};
    double point[2];
    circle_point_2d(centre, 2.0, PI / 2, point);
    EXPECT_NEAR(point[0], 1.0, 1e-15);
    EXPECT_NEAR(point[1], 4.0, 1e-15);
    const double a[3] = {1, 2, 3}, b[3] = {4, 6, 3};
    EXPECT_DOUBLE_EQ(xgeo_point_distance(a, b), 5.0);
}

TEST(ConicHelpers, DirectionTestsAndTheAngleBetween) {
    const double tol = 1e-6;
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, minus_x[3] = {-1, 0, 0};
    const double diagonal[3] = {std::sqrt(0.5), std::sqrt(0.5), 0};
    const double almost_x[3] = {1, 1e-8, 0};
    struct Case {
        const double* p;
        const double* q;
        std::int32_t parallel, perpendicular;
        double angle;
    };
    const Case cases[] = {
        {x, almost_x, 1, 0, VECTORS_PARALLEL_ANGLE},
        {x, minus_x, 1, 0, VECTORS_PARALLEL_ANGLE},  // opposite directions lie along one line
        {x, y, 0, 1, VECTORS_PERPENDICULAR_ANGLE},
        {x, diagonal, 0, 0, PI / 4},
        {minus_x, diagonal, 0, 0, 3 * PI / 4},
    };
    for (const Case& c : cases) {
        double out = -1.0;
        EXPECT_EQ(vectors_parallel_test(c.p, c.q, tol, &out), c.parallel);
        if (c.parallel != 0) {
            EXPECT_EQ(out, 0.0);
        }
        EXPECT_EQ(vectors_dot_test(c.p, c.q, tol, &out), c.perpendicular);
        if (c.perpendicular != 0) {
            EXPECT_EQ(out, 0.0);
        }
        EXPECT_NEAR(vectors_angle(c.p, c.q, tol), c.angle, 1e-12);
    }
    // A failed test keeps the clamped value: a cross product longer than one counts as one.
    const double long_y[3] = {0, 3, 0};
    double out = 0.0;
    EXPECT_EQ(vectors_parallel_test(x, long_y, tol, &out), 0);
    EXPECT_EQ(out, 1.0);
    const double minus_long_x[3] = {-3, 0, 0};
    EXPECT_EQ(vectors_dot_test(x, minus_long_x, tol, &out), 0);
    EXPECT_EQ(out, -1.0);
}

}  // namespace
