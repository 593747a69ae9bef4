// Kernel B-curves as class-2690 splines over curves made by the kernel (a B-curve's own data,
// a periodic rational one continued with its first poles and its weights unscaled, a bounded
// curve approximated within the curve tolerance with the solid's tolerance raised to it, kinds
// without a converter, kernel errors), and the tolerance search that relaxes a tolerance the
// kernel refuses: where it ends for each pattern of answers, and message 560 when it ran.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "export/convert/kernel_geometry.h"
#include "export/convert/kernel_sheet_testing.h"
#include "export/convert/tolerance_search.h"

namespace {

using neutral_fixture::class_of;
using neutral_fixture::get;
using neutral_fixture::list_of;

using kernel_sheet::companion;
using kernel_sheet::LIST;
using kernel_sheet::S;
using kernel_sheet::tolerance_of;

std::int32_t bspline(std::int32_t dimension, std::int32_t order,
                     const std::vector<double>& controls, const std::vector<double>& knots,
                     std::int32_t periodic) {
    const std::int32_t count = static_cast<std::int32_t>(controls.size()) / dimension;
    std::int32_t curve = 0, error = 0;
    const std::int32_t marker = 0;
    kernel_entry_029(&dimension, &order, &count, controls.data(), knots.data(), &periodic, &marker,
                     &curve, &error);
    EXPECT_EQ(error, 0);
    return curve;
}

// The lines of the catalogue messages printed since the last clear.
std::vector<std::string> printed() {
    std::vector<std::string> lines;
    for (const fixture::Routed& routed : fixture::routed()) lines.push_back(routed.line);
    return lines;
}

using KernelBCurve = kernel_sheet::Conversion;

TEST_F(KernelBCurve, ABCurveKeepsItsOwnDataWithKnotsOverTheUnitRange) {
    const std::int32_t open =
        bspline(3, 4, {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 1}, {2, 2, 2, 2, 6, 6, 6, 6}, 0);
    neutral_entity* made = nullptr;
    const std::int32_t edge = open + 1000;  // an item other than the curve: the kind is asked
    ASSERT_EQ(kernel_bcurve_convert(nullptr, edge, open, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2690);
    EXPECT_EQ(list_of(made), LIST);
    const auto curve = get<neutral_bcurve>(made, nattr_bcurve, 1);
    EXPECT_EQ(curve.dimension, 3);
    EXPECT_EQ(curve.order, 4);
    EXPECT_EQ(curve.count, 4);
    EXPECT_EQ(curve.periodic, 0);
    const std::vector<double> knots(curve.knots, curve.knots + 8);
    EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(curve.poles[3 * 3 + 0], 4.0 * S);
    EXPECT_EQ(curve.poles[3 * 3 + 2], 1.0 * S);
    EXPECT_TRUE(fixture::routed().empty()) << "no search for a curve's own data";
}

TEST_F(KernelBCurve, APeriodicRationalCurveRepeatsItsFirstPolesAndKeepsItsWeights) {
    // A closed quadratic of four weighted poles over one period.
    const std::int32_t closed =
        bspline(4, 3, {1, 0, 0, 1, 0, 1, 0, 2, -1, 0, 0, 1, 0, -1, 0, 0.5}, {0, 1, 2, 3, 4}, 1);
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bcurve_convert(nullptr, closed + 1000, closed, LIST, &made), 0);
    const auto curve = get<neutral_bcurve>(made, nattr_bcurve, 1);
    EXPECT_EQ(curve.periodic, 1);
    EXPECT_EQ(curve.dimension, 4);
    ASSERT_GT(curve.count, 4);
    const std::int32_t extra = curve.count - 4;
    const double weights[4] = {1, 2, 1, 0.5};
    for (std::int32_t j = 0; j < curve.count; ++j) {
        const double* pole = curve.poles + 4 * j;
        EXPECT_EQ(pole[3], weights[j % 4]) << "weight of pole " << j << " is not scaled";
    }
    EXPECT_EQ(curve.poles[4 * 1 + 1], 1.0 * 2.0 * S) << "y times weight times the factor";
    for (std::int32_t j = 0; j < extra; ++j)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(curve.poles[4 * (4 + j) + c], curve.poles[4 * j + c]) << j;
}

TEST_F(KernelBCurve, ABoundedCurveIsApproximatedAndTheSolidKeepsTheLargestTolerance) {
    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1}, radius = 1.0, t0 = 0.0, t1 = 2.0;
    std::int32_t circle = 0, arc = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    kernel_entry_081(&circle, &t0, &t1, &arc, &error);
    ASSERT_EQ(error, 0);

    neutral_entity* tight = companion(0.0);
    neutral_entity* loose = companion(0.5);
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bcurve_convert(tight, arc + 1000, arc, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2690);
    EXPECT_EQ(tolerance_of(tight), 1.01e-8) << "the curve tolerance's default";
    ASSERT_EQ(kernel_bcurve_convert(loose, arc + 1000, arc, LIST, &made), 0);
    EXPECT_EQ(tolerance_of(loose), 0.5) << "a larger tolerance stays";
    EXPECT_TRUE(fixture::routed().empty()) << "the kernel met the tolerance asked";

    // The same tag as item and curve is a curve without data of its own: approximated too.
    neutral_entity* fresh = companion(0.0);
    ASSERT_EQ(kernel_bcurve_convert(fresh, circle, circle, LIST, &made), 0);
    EXPECT_EQ(tolerance_of(fresh), 1.01e-8);
    const auto curve = get<neutral_bcurve>(made, nattr_bcurve, 1);
    EXPECT_EQ(curve.dimension, 4) << "the kernel keeps a circle's exact rational form";
}

TEST_F(KernelBCurve, OtherKindsMakeNothingAndErrorsAreReturned) {
    const double origin[3] = {0, 0, 0}, along[3] = {1, 0, 0};
    std::int32_t line = 0, error = 0;
    kernel_entry_059(origin, along, &line, &error);
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_bcurve_convert(nullptr, line + 1000, line, LIST, &made), 0);
    EXPECT_EQ(made, nullptr);

    made = reinterpret_cast<neutral_entity*>(0x1);
    EXPECT_EQ(kernel_bcurve_convert(nullptr, 5, 987654, LIST, &made), KERNEL_BAD_TAG);
    EXPECT_EQ(made, nullptr);
    EXPECT_FALSE(fixture::routed().empty()) << "the kernel failure is reported";
}

TEST_F(KernelBCurve, TheToleranceSearchEndsForEveryPatternOfAnswers) {
    // Each case: the factors of t0 the kernel accepts, the factors tried in order, and the
    // factor used (that of the last success, or of the last try when none succeeded).
    struct Case {
        const char* what;
        std::set<double> accepted;
        std::vector<double> tried;
        bool succeeds;
        double used;
    } const cases[] = {
        {"accepts t0", {1, 5, 10, 100}, {1}, true, 1},
        {"from 100 down to 10, then half", {10, 100, 10000}, {1, 100, 10, 5}, true, 10},
        {"the half step succeeds", {5, 10, 100}, {1, 100, 10, 5}, true, 5},
        {"fails at 10: tries 50", {50, 100}, {1, 100, 10, 50}, true, 50},
        {"fails at 10 and 50", {100}, {1, 100, 10, 50}, true, 100},
        {"never accepts", {}, {1, 100, 10000}, false, 10000},
        {"accepts 10000, refuses 1000",
         {10000, 100000},
         {1, 100, 10000, 1000, 100000},
         true,
         100000},
        {"accepts 10000 and 1000 only", {1000, 10000}, {1, 100, 10000, 1000}, true, 1000},
    };
    const double t0 = 1e-6;
    for (const Case& c : cases) {
        fixture::routed().clear();
        std::vector<double> tried;
        const tolerance_search_result result =
            tolerance_search("Tried", t0, [&](double tolerance) -> std::int32_t {
                const double factor = std::round(tolerance / t0);
                tried.push_back(factor);
                return c.accepted.count(factor) > 0 ? 0 : KERNEL_TOLERANCE_NOT_MET;
            });
        EXPECT_EQ(tried, c.tried) << c.what;
        EXPECT_LE(tried.size(), static_cast<std::size_t>(TOLERANCE_SEARCH_TRIES)) << c.what;
        EXPECT_EQ(result.status, c.succeeds ? 0 : KERNEL_TOLERANCE_NOT_MET) << c.what;
        EXPECT_DOUBLE_EQ(result.tolerance, c.used * t0) << c.what;
        if (c.tried.size() == 1) {
            EXPECT_TRUE(fixture::routed().empty()) << c.what;
        } else {
            ASSERT_EQ(printed().size(), 1u) << c.what;
            EXPECT_NE(printed()[0].find("Tried"), std::string::npos) << printed()[0];
        }
    }
}

}  // namespace
