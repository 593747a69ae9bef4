// Marked points of evaluated curves: inflections of plane curves in the frame's plane, curvature
// peaks, the plane normal, and the searched part of the parameter range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/curves_testing.h"
#include "runtime/heap.h"
#include "services/shared/curve_markers.h"
#include "services/shared/curve_queries.h"

namespace {

using curves_testing::SplineData;
using curves_testing::SplineEvaluator;

// Cubic and quadratic Bezier arcs as splines over [0, 1].
SplineData bezier(std::vector<double> points) {
    SplineData s;
    const std::int32_t n = static_cast<std::int32_t>(points.size() / 4);
    s.order = n;
    s.knots.assign(n, 0.0);
    s.knots.insert(s.knots.end(), n, 1.0);
    s.points = std::move(points);
    return s;
}
// An S in the plane z = 2 with its inflection at t = 0.5, point (1.5, 0, 2).
const SplineData kS = bezier({0, 0, 2, 1, 1, 1, 2, 1, 2, -1, 2, 1, 3, 0, 2, 1});
// The parabola y = 2x - x^2 for x in [0, 2]: curvature 2 at its vertex (1, 1), t = 0.5.
const SplineData kArch = bezier({0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1});
// A twisted cubic: in no plane.
const SplineData kTwisted = bezier({0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1});

struct Markers {
    std::int32_t count = 0;
    double* items = nullptr;
    ~Markers() {
        if (items != nullptr) mem_free(items);
    }
};

spline_record* record(const SplineData& s) {
    return curves_testing::record_of(s);
}

// The fixture starts the heap and a model, as the curve layer needs.
class CurveMarkers : public curves_testing::CurveEntities {};

TEST_F(CurveMarkers, InflectionsLieWhereThePlaneCurveChangesItsBend) {
    spline_record* s = record(kS);
    SplineEvaluator curve(s);
    struct Case {
        const char* name;
        std::vector<double> frame;  // empty: no frame
        double from, to;
        std::int32_t count;
    };
    const Case cases[] = {
        {"the xy plane by default", {}, 0.0, 100.0, 1},
        {"the frame of the plane, axes swapped", {0, 1, 0, 1, 0, 0}, 0.0, 100.0, 1},
        {"a part before the inflection", {}, 0.0, 40.0, 0},
        {"a part around it", {}, 40.0, 60.0, 1},
        {"an empty part", {}, 60.0, 40.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Markers m;
        const std::int32_t n = curve_marker_points_a(
            curve.get(), c.frame.empty() ? nullptr : c.frame.data(), c.from, c.to, &m.count,
            &m.items);
        EXPECT_EQ(n, c.count);
        ASSERT_EQ(m.count, c.count);
        if (c.count == 0) {
            EXPECT_EQ(m.items, nullptr);
            continue;
        }
        EXPECT_NEAR(m.items[0], 0.5, 1e-9);
        const std::vector<double> at = curve.point(m.items[0]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.items[1 + k], at[k], 1e-12);
        EXPECT_NEAR(m.items[1], 1.5, 1e-9);
        EXPECT_NEAR(m.items[2], 0.0, 1e-9);
        EXPECT_DOUBLE_EQ(m.items[3], 2.0);
    }
    Markers none;
    EXPECT_EQ(curve_marker_points_a(nullptr, nullptr, 0.0, 100.0, &none.count, &none.items), 0);
    spline_record_free(s);
}

TEST_F(CurveMarkers, CurvaturePeaksAreInsideThePartOnly) {
    spline_record* arch = record(kArch);
    spline_record* s = record(kS);
    SplineEvaluator parabola(arch), bend(s);
    Markers m;
    ASSERT_EQ(curve_marker_points_b(parabola.get(), nullptr, 0.0, 100.0, &m.count, &m.items), 1);
    EXPECT_NEAR(m.items[0], 0.5, 1e-7);
    EXPECT_NEAR(m.items[1], 1.0, 1e-7);
    EXPECT_NEAR(m.items[2], 1.0, 1e-7);
    EXPECT_NEAR(m.items[4], 2.0, 1e-9);
    // The peak at an end of the searched part is no peak inside it.
    Markers half;
    EXPECT_EQ(curve_marker_points_b(parabola.get(), nullptr, 50.0, 100.0, &half.count,
                                    &half.items),
              0);
    // The S bends most once on either side of its inflection, each a true local maximum.
    Markers two;
    ASSERT_EQ(curve_marker_points_b(bend.get(), nullptr, 0.0, 100.0, &two.count, &two.items), 2);
    for (int i = 0; i < 2; ++i) {
        const double* item = two.items + CURVE_PEAK_ITEM * i;
        const double t = item[0], h = 1e-3;
        EXPECT_GT(item[4], 0.0);
        const double step = item[4];
        for (double other : {t - h, t + h}) {
            curve_eval_result r = bend.at(other, 2);
            const double* d1 = r.values + 3;
            const double* d2 = r.values + 6;
            const double cross = d1[0] * d2[1] - d1[1] * d2[0];
            const double speed = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
            EXPECT_LT(std::fabs(cross) / (speed * speed * speed), step);
        }
    }
    spline_record_free(arch);
    spline_record_free(s);
}

TEST_F(CurveMarkers, ThePlaneNormalOfPlaneCurvesOnly) {
    struct Case {
        const char* name;
        const SplineData* data;
        std::int32_t kind;
        double z_of_normal;  // its magnitude
    };
    const Case cases[] = {
        {"the S in z = 2", &kS, CURVE_SHAPE_PLANAR, 1.0},
        {"the parabola", &kArch, CURVE_SHAPE_PLANAR, 1.0},
        {"a twisted cubic", &kTwisted, CURVE_SHAPE_NOT_PLANAR, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spline_record* s = record(*c.data);
        SplineEvaluator curve(s);
        double normal[3] = {9, 9, 9}, point[3] = {};
        EXPECT_EQ(curve_plane_normal_get(curve.get(), normal, point), c.kind);
        EXPECT_NEAR(std::fabs(normal[2]), c.z_of_normal, 1e-12);
        EXPECT_NEAR(normal[0], 0.0, 1e-12);
        EXPECT_NEAR(normal[1], 0.0, 1e-12);
        const std::vector<double> first = curve.point(0.0);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(point[k], first[k]);
        spline_record_free(s);
    }
    double normal[3], point[3];
    EXPECT_EQ(curve_plane_normal_get(nullptr, normal, point), CURVE_SHAPE_NONE);
}

}  // namespace
