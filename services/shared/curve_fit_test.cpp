// The curve fitted through points: the kernel's curve passes through every point in order, ends on
// the first and the last, follows a smooth path between dense points, meets points whatever their
// weights, and no curve is made of points that cannot give one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/heap.h"
#include "runtime/paged.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

struct FitPoint {
    double x, y, z, weight = 1.0;
};

class CurveFit : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        paged_files_init();
    }
    void TearDown() override { paged_files_shutdown(); }

    // The kernel tag of the curve fitted through the points, 0 when none was made.
    static std::int32_t fit(const std::vector<FitPoint>& points, std::int32_t degree) {
        const std::int32_t no_ints = 0, four_doubles = 4;
        std::int32_t unit = 0;
        paged_file_open("FITTST", &no_ints, &four_doubles, &unit);
        for (std::int32_t record = 1; record <= static_cast<std::int32_t>(points.size());
             ++record) {
            const FitPoint& p = points[static_cast<std::size_t>(record - 1)];
            const double values[4] = {p.x, p.y, p.z, p.weight};
            paged_file_write_record(&unit, &record, nullptr, values);
        }
        const auto count = static_cast<std::int32_t>(points.size());
        std::int32_t curve = -1;
        curve_fit_points(&unit, &count, &degree, &curve);
        paged_file_close(&unit);
        return curve;
    }

    // The parameter of the curve's point nearest to p, and its distance from p.
    static double foot(std::int32_t curve, const FitPoint& p, double* distance) {
        const double point[3] = {p.x, p.y, p.z};
        double tangent[3], at[3], parameter = 0.0;
        std::int32_t error = -1;
        kernel_entry_111(&curve, point, tangent, at, &parameter, distance, &error);
        EXPECT_EQ(error, 0);
        return parameter;
    }

    static void point_at(std::int32_t curve, double t, double out[3]) {
        const std::int32_t no_derivatives = 0;
        std::int32_t error = -1;
        kernel_curve_evaluate(&curve, &t, &no_derivatives, out, &error);
        ASSERT_EQ(error, 0);
    }

    // The curve passes through every point, meeting them in their order, and its ends are the
    // first and the last point.
    static void expect_through(std::int32_t curve, const std::vector<FitPoint>& points) {
        ASSERT_NE(curve, 0);
        double previous = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < points.size(); ++i) {
            double distance = 1.0;
            const double t = foot(curve, points[i], &distance);
            EXPECT_LT(distance, 1e-9) << "point " << i;
            EXPECT_GT(t, previous) << "point " << i << " is met after the one before";
            previous = t;
        }
        double t0 = 0.0, t1 = 0.0;
        std::int32_t closure = 0, closure_count = 0, error = -1;
        kernel_entry_097(&curve, &t0, &t1, &closure, &closure_count, &error);
        ASSERT_EQ(error, 0);
        if (closure != 0) kernel_delete_a(&closure, &error);
        double start[3], end[3];
        point_at(curve, t0, start);
        point_at(curve, t1, end);
        EXPECT_NEAR(start[0], points.front().x, 1e-12);
        EXPECT_NEAR(start[1], points.front().y, 1e-12);
        EXPECT_NEAR(end[0], points.back().x, 1e-12);
        EXPECT_NEAR(end[2], points.back().z, 1e-12);
    }
};

TEST_F(CurveFit, PassesThroughThePointsInOrder) {
    const std::vector<FitPoint> bent = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 2, 1}};
    // Uneven gaps, a turn back and points in space.
    const std::vector<FitPoint> uneven = {{0, 0, 0},  {0.1, 0, 0}, {5, 3, 0},  {5, 3.2, 1},
                                          {2, 4, -1}, {-3, 1, 2},  {-3, 0, 2}, {-2.9, -7, 0}};
    const struct {
        const std::vector<FitPoint>* points;
        std::size_t used;
        std::int32_t degree;
    } cases[] = {{&bent, 2, 1}, {&bent, 3, 2},   {&bent, 5, 3},  {&bent, 5, 1},
                 {&bent, 5, 4}, {&uneven, 8, 3}, {&uneven, 8, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.used << " points, degree " << c.degree);
        const std::vector<FitPoint> points(c.points->begin(),
                                           c.points->begin() + static_cast<long>(c.used));
        expect_through(fit(points, c.degree), points);
    }
}

TEST_F(CurveFit, DegreeOneIsThePolygon) {
    const std::vector<FitPoint> points = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}};
    const std::int32_t curve = fit(points, 1);
    expect_through(curve, points);
    // Halfway along the first side of the polygon lies on it.
    double distance = 1.0;
    const double t = foot(curve, {1, 0, 0}, &distance);
    EXPECT_LT(distance, 1e-12);
    double at[3];
    point_at(curve, t, at);
    EXPECT_NEAR(at[1], 0.0, 1e-12);
}

TEST_F(CurveFit, DensePointsGiveTheSmoothPathBetweenThem) {
    // 400 points along a helix: between them the cubic keeps to the helix; wrong knots or basis
    // functions still meet the points but swing away between them.
    const double pitch = 0.3;
    std::vector<FitPoint> points;
    for (int i = 0; i < 400; ++i) {
        const double a = i * 0.05;
        points.push_back({std::cos(a), std::sin(a), pitch * a});
    }
    const std::int32_t curve = fit(points, 3);
    expect_through(curve, points);
    for (int i = 0; i + 1 < 400; i += 37) {
        const double a = (i + 0.5) * 0.05;
        double distance = 1.0;
        foot(curve, {std::cos(a), std::sin(a), pitch * a}, &distance);
        EXPECT_LT(distance, 1e-6) << "between points " << i << " and " << i + 1;
    }
}

TEST_F(CurveFit, WeightedPointsAreMetToo) {
    std::vector<FitPoint> points = {
        {0, 0, 0, 1.0}, {1, 2, 0, 3.0}, {3, 2, 1, 0.5}, {4, 0, 1, 2.0}, {6, 1, 0, 1.0}};
    const std::int32_t weighted = fit(points, 3);
    expect_through(weighted, points);
    // The same curve as of the points without weights.
    for (FitPoint& p : points) p.weight = 1.0;
    const std::int32_t plain = fit(points, 3);
    for (const double t : {0.1, 0.35, 0.8}) {
        double a[3], b[3];
        point_at(weighted, t, a);
        point_at(plain, t, b);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12) << "at " << t;
    }
}

TEST_F(CurveFit, NoCurveOfPointsThatCannotGiveOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<FitPoint> three = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    std::vector<FitPoint> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back({static_cast<double>(i), i % 2 * 1.0, 0});
    const struct {
        const char* what;
        std::vector<FitPoint> points;
        std::int32_t degree;
    } cases[] = {
        {"no points", {}, 1},
        {"one point", {{1, 2, 3}}, 1},
        {"degree 0", three, 0},
        {"negative degree", three, -1},
        {"degree as high as the count", three, 3},
        {"a coordinate not a number", {{0, 0, 0}, {nan, 0, 0}, {2, 1, 0}}, 2},
        {"an infinite coordinate", {{0, 0, 0}, {1, inf, 0}, {2, 1, 0}}, 2},
        {"a weight of 0", {{0, 0, 0}, {1, 0, 0, 0.0}, {2, 1, 0}}, 2},
        {"a negative weight", {{0, 0, 0}, {1, 0, 0, -1.0}, {2, 1, 0}}, 2},
        {"two neighbours in one place", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}}, 2},
        {"all points in one place", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 1},
        {"a degree above the kernel's highest", thirty, 26},
    };
    for (const auto& c : cases) EXPECT_EQ(fit(c.points, c.degree), 0) << c.what;
}

}  // namespace
