// Spline knot reduction: a knot of multiplicity above the degree goes with a repeated control
// point, leaving the curve as it was; without the repeated points nothing changes; a surface
// loses a knot of one direction only where the points repeat in every row.
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_curves.h"
#include "runtime/heap.h"

namespace {

using curve_test::Point;
using curve_test::spline_make;
using curve_test::spline_point;

class KnotReduction : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mem_init(mem_error_report)); }
};

// A cubic of two pieces meeting at 0.5 with a knot of multiplicity 4 there; with `joined` the
// pieces share their meeting point (points 3 and 4 coincide, so a knot and a point can go).
std::vector<double> two_pieces(bool joined) {
    return {0, 0, 0, 1, 2, 0, 2, 2, 1, 3, 0, 1, 3, 0, joined ? 1.0 : 1.5,
            4, 1, 0, 5, 3, 0, 6, 0, 0};
}
const std::vector<double> TWO_PIECE_KNOTS = {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1};

TEST_F(KnotReduction, ARepeatedPointAtAFourfoldKnotGoesWithOneKnot) {
    struct Case {
        const char* what;
        bool joined;
        std::int32_t changed, count;
    };
    const Case cases[] = {{"joined", true, 1, 7}, {"apart", false, 0, 8}};
    for (const Case& k : cases) {
        spline_record* before = spline_make(4, TWO_PIECE_KNOTS, two_pieces(k.joined));
        spline_record* after = spline_make(4, TWO_PIECE_KNOTS, two_pieces(k.joined));
        std::int32_t changed = -1;
        spline_knots_reduce(after, &changed);
        EXPECT_EQ(changed, k.changed) << k.what;
        EXPECT_EQ(after->count, k.count) << k.what;
        EXPECT_EQ(after->knots[after->count + after->order - 1], 1.0) << k.what;
        std::int32_t at_half = 0;
        for (std::int32_t j = 0; j < after->count + after->order; ++j)
            at_half += after->knots[j] == 0.5 ? 1 : 0;
        EXPECT_EQ(at_half, k.joined ? 3 : 4) << k.what;
        for (double u = 0.0; u <= 1.0; u += 0.125) {
            const Point a = spline_point(*before, u), b = spline_point(*after, u);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-12) << k.what << " at " << u;
        }
        spline_record_free(before);
        spline_record_free(after);
    }
}

TEST_F(KnotReduction, SurfaceDirectionsReduceOnlyWhereEveryRowRepeats) {
    // Four rows along u, each the joined two-piece cubic (u reduces in every case). Across, v is
    // of degree 1 with the inner knot 0.5 doubled: rows 1 and 2 coincide everywhere (v reduces
    // too) or in all columns but one (v stays).
    const std::vector<double> row = two_pieces(true);
    const std::vector<double> v_knots = {0, 0, 0.5, 0.5, 1, 1};
    struct Case {
        const char* what;
        bool rows_meet;
        std::int32_t v_count;
    };
    const Case cases[] = {{"rows 1 and 2 meet", true, 3}, {"one column apart", false, 4}};
    for (const Case& k : cases) {
        spline_surface_record surface{};
        surface.order[0] = 4;
        surface.order[1] = 2;
        surface.count[0] = 8;
        surface.count[1] = 4;
        surface.knots[0] = static_cast<double*>(guarded_malloc(12 * sizeof(double), "knots"));
        surface.knots[1] = static_cast<double*>(guarded_malloc(6 * sizeof(double), "knots"));
        std::copy(TWO_PIECE_KNOTS.begin(), TWO_PIECE_KNOTS.end(), surface.knots[0]);
        std::copy(v_knots.begin(), v_knots.end(), surface.knots[1]);
        surface.net = static_cast<double*>(guarded_malloc(4 * 8 * 4 * sizeof(double), "net"));
        surface.rows = static_cast<double**>(guarded_malloc(4 * sizeof(double*), "rows"));
        const double heights[4] = {0.0, 1.0, 1.0, 2.0};
        for (std::int32_t v = 0; v < 4; ++v) {
            surface.rows[v] = surface.net + 32 * v;
            for (std::int32_t u = 0; u < 8; ++u) {
                double* p = surface.rows[v] + 4 * u;
                const bool moved = !k.rows_meet && v == 2 && u == 6;
                p[0] = row[3 * u];
                p[1] = row[3 * u + 1] + (moved ? 0.5 : 0.0);
                p[2] = row[3 * u + 2] + heights[v];
                p[3] = 1.0;
            }
        }
        std::int32_t changed = 0;
        spline_surface_knots_reduce(&surface, &changed);
        EXPECT_EQ(changed, 1) << k.what;
        EXPECT_EQ(surface.count[0], 7) << k.what;
        EXPECT_EQ(surface.count[1], k.v_count) << k.what;
        // The last point of the last row is the row's last point, two up.
        const double* last = surface.rows[surface.count[1] - 1] + 4 * (surface.count[0] - 1);
        EXPECT_EQ(last[0], 6.0) << k.what;
        EXPECT_EQ(last[2], 2.0) << k.what;
        for (std::int32_t d = 0; d < 2; ++d) guarded_free(surface.knots[d], "knots");
        guarded_free(surface.net, "net");
        guarded_free(surface.rows, "rows");
    }
}

}  // namespace
