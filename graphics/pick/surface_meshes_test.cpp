// Surfaces of revolution picked as wireframes through the recording device and as meshes through
// the device's mesh hook: the parallels and meridians where the surface lies, the batches of at
// most 18 rows sharing their border rows, the first row repeated for a surface closed in v, the
// strips sharing their border column, and the hit of the mesh path whatever the window.
#include "graphics/pick/surface_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "entitydb/entity_classes.h"
#include "graphics/display/view_mapping.h"
#include "graphics/pick/curve_test_support.h"

namespace {

using pick_curve_test::point;

struct Batch {
    std::int32_t row_length = 0;
    std::vector<std::vector<point>> rows, normals;
};
std::vector<Batch> batches;
void record_batch(const surface_mesh_record& mesh) {
    Batch b;
    b.row_length = mesh.row_length;
    for (std::int32_t r = 0; r < mesh.row_count; ++r) {
        std::vector<point> row, normal;
        for (std::int32_t i = 0; i < mesh.row_length; ++i) {
            const std::int32_t at = 3 * (r * mesh.row_length + i);
            row.push_back({mesh.vertices[at], mesh.vertices[at + 1], mesh.vertices[at + 2]});
            normal.push_back({mesh.normals[at], mesh.normals[at + 1], mesh.normals[at + 2]});
        }
        b.rows.push_back(row);
        b.normals.push_back(normal);
    }
    batches.push_back(b);
}

// A cylinder of radius 3 about the z axis: the straight profile from (3, 0, 0) to (3, 0, 2)
// turned over the v range.
class SurfaceMeshes : public pick_curve_test::CurveDrawing {
protected:
    void SetUp() override {
        CurveDrawing::SetUp();
        batches.clear();
        previous = surface_mesh_hook_set(record_batch);
        saved_factor = view_mapping_edit().dash_units[1];
        view_mapping_edit().dash_units[1] = 0.0;  // rows from the header's counts alone
        header[SURFACE_WORD_SORT] = CLASS_REVOLVED_SURFACE.value;
        header[SURFACE_WORD_CLOSURE] = SURFACE_CLOSURE_UNASKED;
        header[SURFACE_WORD_PROFILE_SORT] = CLASS_STRAIGHT_PROFILE.value;
        header[SURFACE_WORD_PROFILE + CURVE_HEADER_CLASS] = CLASS_STRAIGHT_PROFILE.value;
        const double values[] = {0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 3, 0, 0, 3, 0, 2};
        std::copy(std::begin(values), std::end(values), geometry);
    }
    void TearDown() override {
        (void)surface_mesh_hook_set(previous);
        view_mapping_edit().dash_units[1] = saved_factor;
        mesh_strip_limit_set(MESH_STRIP_LIMIT_DEFAULT);
        CurveDrawing::TearDown();
    }
    void counts(std::int32_t parallels, std::int32_t meridians, double v_end) {
        header[SURFACE_WORD_PARALLELS] = parallels;
        header[SURFACE_WORD_MERIDIANS] = meridians;
        geometry[SURFACE_AT_V_RANGE + 1] = v_end;
    }
    // Each vertex on the cylinder with its unit normal, the cross product of the directions along
    // u and v: the profile runs up the axis, so the normal points at the axis.
    static void expect_on_cylinder(const Batch& b) {
        for (std::size_t r = 0; r < b.rows.size(); ++r)
            for (std::size_t i = 0; i < b.rows[r].size(); ++i) {
                const point& p = b.rows[r][i];
                const point& n = b.normals[r][i];
                EXPECT_NEAR(std::hypot(p[0], p[1]), 3.0, 1e-5);
                EXPECT_NEAR(n[0], -p[0] / 3.0, 1e-5);
                EXPECT_NEAR(n[1], -p[1] / 3.0, 1e-5);
                EXPECT_NEAR(n[2], 0.0, 1e-6);
            }
    }
    static double angle_of(const point& p) { return std::atan2(p[1], p[0]); }

    std::int32_t header[SURFACE_HEADER_WORDS] = {};
    double geometry[SURFACE_GEOMETRY_DOUBLES] = {};
    surface_mesh_hook_fn previous = nullptr;
    double saved_factor = 0.0;
};

// M = N = 0 draws nothing and does not hit; a straight profile with M = 0 still draws its two
// parallels (the circles at both ends) and the meridians at the quarter turns of a full v turn,
// every point on the cylinder.
TEST_F(SurfaceMeshes, AWireframeDrawsParallelsAndMeridiansOnTheSurface) {
    double out[3];
    std::int32_t hit = -1;
    counts(0, 0, 2 * std::numbers::pi);
    pick_test_revolved_surface(header, geometry, straight_profile_point_at, out, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(sent().empty());

    counts(0, 4, 2 * std::numbers::pi);
    pick_test_revolved_surface(header, geometry, straight_profile_point_at, out, &hit);
    EXPECT_EQ(hit, 1);
    std::int32_t off_quarter[2] = {};
    for (const point& p : sent()) {
        EXPECT_NEAR(std::hypot(p[0], p[1]), 3.0, 1e-9);
        ASSERT_TRUE(std::fabs(p[2]) < 1e-9 || std::fabs(p[2] - 2.0) < 1e-9) << p[2];
        const double quarters = angle_of(p) / (std::numbers::pi / 2);
        if (std::fabs(quarters - std::round(quarters)) > 1e-6) ++off_quarter[p[2] > 1.0 ? 1 : 0];
    }
    EXPECT_GT(off_quarter[0], 0) << "the parallel at the profile's start";
    EXPECT_GT(off_quarter[1], 0) << "the parallel at its end";
}

// 40 rows (N = 38) go in batches of 18, 18 and 6 rows: each batch starts with the last row of the
// one before, so that 40 distinct rows are sent in order up the v range.
TEST_F(SurfaceMeshes, RowsGoInBatchesOfEighteenSharingTheirBorderRows) {
    counts(0, 38, 1.0);
    EXPECT_EQ(surface_mesh_send(header, geometry), 1);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].rows.size(), 18u);
    EXPECT_EQ(batches[1].rows.size(), 18u);
    EXPECT_EQ(batches[2].rows.size(), 6u);
    std::vector<double> angles;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        expect_on_cylinder(batches[b]);
        EXPECT_EQ(batches[b].row_length, 2);
        if (b > 0) {
            EXPECT_EQ(batches[b].rows.front(), batches[b - 1].rows.back()) << b;
        }
        for (std::size_t r = b > 0 ? 1 : 0; r < batches[b].rows.size(); ++r)
            angles.push_back(angle_of(batches[b].rows[r][0]));
    }
    ASSERT_EQ(angles.size(), 40u);
    for (std::size_t k = 0; k < angles.size(); ++k)
        EXPECT_NEAR(angles[k], static_cast<double>(k) / 39.0, 1e-6) << k;
}

// A full v turn with N = 6 gives 8 rows: 7 distinct rows a seventh of a turn apart and the first
// repeated at the end.
TEST_F(SurfaceMeshes, ASurfaceClosedInVRepeatsItsFirstRow) {
    counts(0, 6, 2 * std::numbers::pi);
    EXPECT_EQ(surface_mesh_send(header, geometry), 1);
    ASSERT_EQ(batches.size(), 1u);
    const Batch& b = batches[0];
    ASSERT_EQ(b.rows.size(), 8u);
    expect_on_cylinder(b);
    EXPECT_EQ(b.rows.back(), b.rows.front());
    for (std::size_t r = 0; r < 7; ++r) {
        const double want = std::remainder(2 * std::numbers::pi * r / 7.0, 2 * std::numbers::pi);
        EXPECT_NEAR(angle_of(b.rows[r][0]), want, 1e-6) << r;
    }
}

// A mesh built row by row through the second entry points, as a caller of another room builds
// one: 20 rows of two points closed by the first row go as a batch of 18 and one of the last
// three rows after the 18th, ending with the first row, kept through the flush between them.
TEST_F(SurfaceMeshes, TheSecondEntriesBuildTheSameBatchesAndKeepTheFirstRowThroughAFlush) {
    mesh_begin_alt();
    for (int row = 0; row < 20; ++row) {
        mesh_row_begin_alt();
        for (int i = 0; i < 2; ++i) {
            const double p[3] = {static_cast<double>(i), static_cast<double>(row), 0.0};
            const double up[3] = {0.0, 0.0, 1.0};
            mesh_normal_set_alt(up);
            std::int32_t status = 0, visible = 0;
            mesh_vertex_add_alt(p, &status, &visible);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(visible, 1);
        }
        mesh_row_end_alt();
    }
    mesh_row_repeat_first_alt();
    mesh_emit_alt();
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].rows.size(), 18u);
    std::vector<float> second_rows;
    for (const auto& row : batches[1].rows) second_rows.push_back(static_cast<float>(row[0][1]));
    EXPECT_EQ(second_rows, (std::vector<float>{17, 18, 19, 0}));
    EXPECT_EQ(batches[1].normals.back().back(), (point{0, 0, 1}));
}

// Ten points along u with at most four a strip: three strips of four, five and five points, each
// strip after the first starting at the last column of the one before, the last at the profile's
// end; each strip its own mesh of two rows.
TEST_F(SurfaceMeshes, StripsShareTheirBorderColumn) {
    counts(8, 0, 1.0);
    mesh_strip_limit_set(4);
    std::int32_t nu = 0, nv = 0, strips = 0, length = 0;
    surface_mesh_density(header, geometry, &nu, &nv, &strips, &length);
    EXPECT_EQ(nu, 12);
    EXPECT_EQ(nv, 2);
    EXPECT_EQ(strips, 3);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(surface_mesh_send(header, geometry), 1);
    ASSERT_EQ(batches.size(), 3u);
    const std::int32_t lengths[] = {4, 5, 5};
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(batches[s].row_length, lengths[s]);
        ASSERT_EQ(batches[s].rows.size(), 2u);
        if (s > 0) {
            EXPECT_NEAR(batches[s].rows[0].front()[2], batches[s - 1].rows[0].back()[2], 1e-6);
        }
    }
    EXPECT_NEAR(batches[0].rows[0][1][2], 2.0 / 11.0, 1e-6) << "eleven steps over the profile";
    EXPECT_NEAR(batches[2].rows[0].back()[2], 2.0, 1e-5);
}

// A surface of one radius takes its counts from the square root of the radius times the spans
// (1.5 points a unit, one more), at least the header's parallels and meridians + 2; a radius that
// is not a number counts nothing and falls back to those floors.
TEST_F(SurfaceMeshes, ASurfaceOfOneRadiusCountsByTheRootOfItsRadius) {
    header[SURFACE_WORD_SORT] = CLASS_RADIUS_SURFACE.value;
    view_mapping_edit().dash_units[1] = 2.0;
    struct Case {
        double radius, u_span, v_span;
        std::int32_t parallels, meridians;
        std::int32_t nu, nv, strips, length;
    };
    const Case cases[] = {
        {4.0, 3.0, 6.28, 0, 0, 19, 38, 1, 19},
        {100.0, 5.0, 0.5, 0, 0, 153, 16, 3, 51},
        {4.0, 3.0, 6.28, 30, 50, 32, 52, 1, 32},
        {std::nan(""), 1.0, 1.0, 3, 4, 5, 6, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius * 100 + c.parallels);
        geometry[SURFACE_AT_RADIUS] = c.radius;
        geometry[SURFACE_AT_U_RANGE + 1] = c.u_span;
        counts(c.parallels, c.meridians, c.v_span);
        std::int32_t nu = 0, nv = 0, strips = 0, length = 0;
        surface_mesh_density(header, geometry, &nu, &nv, &strips, &length);
        EXPECT_EQ(nu, c.nu);
        EXPECT_EQ(nv, c.nv);
        EXPECT_EQ(strips, c.strips);
        EXPECT_EQ(length, c.length);
    }
}

// Surfaces bounded by curves count their rows by their boundary curves at the second chord
// factor (2 here; an arc of radius r and sweep s has int(sqrt(r) s 2 1.5) + 1 points, a line 2):
// between two curves the larger count along u and 2 along v (a ruled surface whose first curve
// contributes no span one less along u); a patch of four curves curves 1 and 3 along u and 2 and 4
// along v; a spanned patch curves 1 and 2 and curves 3 and 4, each scaled by the share of its span
// it contributes; a rolling surface its radius and sweep along v and curves 2 and 3 along u; a
// derived surface as the one it derives from; a control-net surface whose rows are not splines
// only its floors.
TEST_F(SurfaceMeshes, SurfacesOfBoundaryCurvesCountByTheirCurves) {
    view_mapping_edit().dash_units[1] = 2.0;
    // Arcs of radius 4 and sweep 3 (19 points), radius 1 and sweep 1 (4), radius 9 and sweep 1
    // (10), and a line (2).
    const auto arc = [&](std::int32_t k, double radius, double sweep) {
        header[SURFACE_WORD_CURVES + k * CURVE_HEADER_WORDS + CURVE_HEADER_CLASS] = CLASS_ARC.value;
        double* g = geometry + SURFACE_AT_CURVES + k * CURVE_GEOMETRY_DOUBLES;
        g[0] = 0.0;
        g[1] = sweep;
        g[5] = radius;
    };
    arc(0, 4, 3);
    header[SURFACE_WORD_CURVES + CURVE_HEADER_WORDS + CURVE_HEADER_CLASS] = CLASS_LINE.value;
    arc(2, 1, 1);
    arc(3, 9, 1);
    geometry[SURFACE_AT_RADIUS] = 4.0;
    geometry[SURFACE_AT_SWEEP] = 3.0;
    struct Case {
        model_class sort, underlying;
        double spans[8];  // contributed and full span of each curve
        std::int32_t nu, nv;
    };
    const model_class none{0};
    const Case cases[] = {
        {CLASS_RULED_SURFACE, none, {0, 0, 0, 0, 0, 0, 0, 0}, 18, 2},
        {CLASS_RULED_SURFACE, none, {1, 0, 0, 0, 0, 0, 0, 0}, 19, 2},
        {CLASS_TWO_CURVE_SURFACE, none, {0, 0, 0, 0, 0, 0, 0, 0}, 19, 2},
        {CLASS_BOUNDED_PATCH, none, {}, 19, 10},
        {CLASS_SPANNED_PATCH, none, {0.5, 1, 0, 0, 0.25, 1, 2, 2}, 9, 10},
        {CLASS_ROLLING_SURFACE, none, {}, 4, 18},
        {CLASS_DERIVED_SURFACE, CLASS_BOUNDED_PATCH, {}, 19, 10},
        {CLASS_CONTROL_NET_SURFACE, none, {}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort.value * 100 + c.nu);
        header[SURFACE_WORD_SORT] = c.sort.value;
        header[SURFACE_WORD_UNDERLYING] = c.underlying.value;
        std::copy(c.spans, c.spans + 8, geometry + SURFACE_AT_CURVE_SPANS);
        counts(0, 0, 1.0);
        std::int32_t nu = 0, nv = 0, strips = 0, length = 0;
        surface_mesh_density(header, geometry, &nu, &nv, &strips, &length);
        EXPECT_EQ(nu, c.nu);
        EXPECT_EQ(nv, c.nv);
        EXPECT_EQ(strips, 1);
        EXPECT_EQ(length, c.nu);
    }
}

// Each sampled class lies where its own geometry puts it: an arc extruded along z stays on its
// cylinder, the straight pieces between two lines on their plane, those between two concentric
// arcs on their ring from the inner arc to the outer, a patch of four lines on its plane, and a
// derived surface as the surface it derives from; a spanned patch and a control net of four lines
// on their plane; a surface of one radius on its sphere from the equator to the pole, and a
// rolling surface on the quarter cylinder about its centres that turns from the direction of its
// second curve to that of its third. Every normal is its surface's,
// the first vertex sits at the first corner and the last at the opposite one.
TEST_F(SurfaceMeshes, EachSampledClassLiesOnItsOwnGeometry) {
    const auto line = [](double* g, point a, point b) {
        for (int k = 0; k < 3; ++k) {
            g[2 + k] = a[k];
            g[5 + k] = b[k];
        }
    };
    const auto arc = [](double* g, double radius) {
        g[5] = radius;
        g[6] = g[10] = g[14] = 1.0;  // the frame is the world's
    };
    const auto curve = [&](std::int32_t k) {
        return geometry + SURFACE_AT_CURVES + k * CURVE_GEOMETRY_DOUBLES;
    };
    const auto curve_class = [&](std::int32_t k, model_class c) {
        header[SURFACE_WORD_CURVES + k * CURVE_HEADER_WORDS + CURVE_HEADER_CLASS] = c.value;
    };
    const double quarter = std::numbers::pi / 2;
    // Two lines a rise of 1 in 2 apart, and the plane y = 2 z they span.
    const auto two_lines = [&] {
        for (std::int32_t k = 0; k < 2; ++k) curve_class(k, CLASS_LINE);
        line(curve(0), {0, 0, 0}, {4, 0, 0});
        line(curve(1), {0, 2, 1}, {4, 2, 1});
    };
    const auto off_slope = [](const point& p) {
        return std::fabs(p[1] - 2 * p[2]) / std::sqrt(5.0);
    };
    const auto slope_normal = [](const point&) {
        return point{0, 1 / std::sqrt(5.0), -2 / std::sqrt(5.0)};
    };
    // Four lines bounding the plane x = z over 0 <= x, y <= 2, in the order of a spanned patch
    // (along u at the first and last v, then along v at the first and last u).
    const auto four_lines = [&](model_class sort) {
        header[SURFACE_WORD_SORT] = sort.value;
        for (std::int32_t k = 0; k < 4; ++k) curve_class(k, CLASS_LINE);
        line(curve(0), {0, 0, 0}, {2, 0, 2});
        line(curve(1), {0, 2, 0}, {2, 2, 2});
        line(curve(2), {0, 0, 0}, {0, 2, 0});
        line(curve(3), {2, 0, 2}, {2, 2, 2});
    };
    const auto on_slant = [](const point& p) {
        return std::fabs(p[0] - p[2]) / std::sqrt(2.0) +
               std::max({0.0, -p[1], p[1] - 2.0, -p[0], p[0] - 2.0});
    };
    const auto slant_normal = [](const point&) {
        return point{1 / std::sqrt(2.0), 0, -1 / std::sqrt(2.0)};
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<double(const point&)> off;    // distance from the surface
        std::function<point(const point&)> normal;  // the unit normal there, up to its sense
        point first, last;
    };
    const Case cases[] = {
        {"an extruded arc",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_EXTRUDED_SURFACE.value;
             header[SURFACE_WORD_PROFILE_SORT] = CLASS_ARC.value;
             header[SURFACE_WORD_PROFILE + CURVE_HEADER_CLASS] = CLASS_ARC.value;
             geometry[SURFACE_AT_PROFILE_INTERVAL + 1] = quarter;
             geometry[SURFACE_AT_AXIS + 2] = 4.0;  // only its direction counts
             geometry[SURFACE_AT_V_RANGE + 1] = 5.0;
             arc(geometry + SURFACE_AT_PROFILE, 2.0);
         },
         [](const point& p) { return std::fabs(std::hypot(p[0], p[1]) - 2.0); },
         [](const point& p) {
             return point{p[0] / 2, p[1] / 2, 0};
         },
         {2, 0, 0},
         {0, 2, 5}},
        {"between two lines",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_RULED_SURFACE.value;
             two_lines();
         },
         off_slope,
         slope_normal,
         {0, 0, 0},
         {4, 2, 1}},
        {"between two concentric arcs",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_TWO_CURVE_SURFACE.value;
             for (std::int32_t k = 0; k < 2; ++k) curve_class(k, CLASS_ARC);
             arc(curve(0), 1.0);
             arc(curve(1), 3.0);
             geometry[SURFACE_AT_U_RANGE + 1] = quarter;
         },
         [](const point& p) {
             const double r = std::hypot(p[0], p[1]);
             return std::fabs(p[2]) + std::max({0.0, 1.0 - r, r - 3.0});
         },
         [](const point&) {
             return point{0, 0, 1};
         },
         {1, 0, 0},
         {0, 3, 0}},
        {"a patch of four lines",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_BOUNDED_PATCH.value;
             for (std::int32_t k = 0; k < 4; ++k) curve_class(k, CLASS_LINE);
             line(curve(0), {0, 0, 0}, {2, 0, 2});
             line(curve(1), {0, 0, 0}, {0, 2, 0});
             line(curve(2), {0, 2, 0}, {2, 2, 2});
             line(curve(3), {2, 0, 2}, {2, 2, 2});
         },
         [](const point& p) {
             return std::fabs(p[0] - p[2]) / std::sqrt(2.0) +
                    std::max({0.0, -p[1], p[1] - 2.0, -p[0], p[0] - 2.0});
         },
         [](const point&) {
             return point{1 / std::sqrt(2.0), 0, -1 / std::sqrt(2.0)};
         },
         {0, 0, 0},
         {2, 2, 2}},
        {"a spanned patch of four lines",
         [&] { four_lines(CLASS_SPANNED_PATCH); },
         on_slant,
         slant_normal,
         {0, 0, 0},
         {2, 2, 2}},
        {"a control net whose rows and columns are lines",
         [&] { four_lines(CLASS_CONTROL_NET_SURFACE); },
         on_slant,
         slant_normal,
         {0, 0, 0},
         {2, 2, 2}},
        {"a surface of one radius: a sphere about the axis point",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_RADIUS_SURFACE.value;
             geometry[SURFACE_AT_RADIUS] = 2.0;
             geometry[SURFACE_AT_AXIS + 2] = 3.0;  // only its direction counts
             for (int k = 0; k < 3; ++k) geometry[SURFACE_AT_AXIS_POINT + k] = 1.0;
             geometry[SURFACE_AT_U_RANGE + 1] = quarter;
             geometry[SURFACE_AT_V_RANGE + 1] = quarter;
         },
         [](const point& p) { return std::fabs(std::hypot(p[0] - 1, p[1] - 1, p[2] - 1) - 2.0); },
         [](const point& p) {
             return point{(p[0] - 1) / 2, (p[1] - 1) / 2, (p[2] - 1) / 2};
         },
         {3, 1, 1},
         {1, 1, 3}},
        {"a rolling surface: a quarter turn about the line of centres",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_ROLLING_SURFACE.value;
             for (std::int32_t k = 0; k < 3; ++k) curve_class(k, CLASS_LINE);
             line(curve(0), {0, 0, 0}, {4, 0, 0});
             line(curve(1), {0, 5, 0}, {4, 5, 0});  // only the directions count
             line(curve(2), {0, 1, 1}, {4, 1, 1});
             geometry[SURFACE_AT_RADIUS] = 1.0;
             geometry[SURFACE_AT_SWEEP] = quarter;
         },
         [](const point& p) {
             return std::fabs(std::hypot(p[1], p[2]) - 1.0) + std::max({0.0, -p[1], -p[2]});
         },
         [](const point& p) {
             return point{0, p[1], p[2]};
         },
         {0, 1, 0},
         {4, 0, 1}},
        {"derived from a surface between two lines",
         [&] {
             header[SURFACE_WORD_SORT] = CLASS_DERIVED_SURFACE.value;
             header[SURFACE_WORD_UNDERLYING] = CLASS_RULED_SURFACE.value;
             two_lines();
         },
         off_slope,
         slope_normal,
         {0, 0, 0},
         {4, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(std::begin(header), std::end(header), 0);
        std::fill(std::begin(geometry), std::end(geometry), 0.0);
        geometry[SURFACE_AT_U_RANGE + 1] = geometry[SURFACE_AT_V_RANGE + 1] = 1.0;
        c.make();
        header[SURFACE_WORD_PARALLELS] = 3;
        header[SURFACE_WORD_MERIDIANS] = 2;
        batches.clear();
        std::int32_t hit = 0;
        pick_test_surface_mesh(header, geometry, &hit);
        EXPECT_EQ(hit, 1);
        ASSERT_EQ(batches.size(), 1u);
        const Batch& b = batches[0];
        ASSERT_EQ(b.rows.size(), 4u);
        ASSERT_EQ(b.row_length, 5);
        for (std::size_t r = 0; r < b.rows.size(); ++r)
            for (std::size_t i = 0; i < b.rows[r].size(); ++i) {
                const point& p = b.rows[r][i];
                const point& n = b.normals[r][i];
                const point want = c.normal(p);
                EXPECT_LT(c.off(p), 1e-5) << r << " " << i;
                EXPECT_NEAR(std::fabs(n[0] * want[0] + n[1] * want[1] + n[2] * want[2]), 1.0, 1e-5)
                    << r << " " << i;
            }
        EXPECT_LT(pick_curve_test::distance(b.rows.front().front(), c.first), 1e-5);
        EXPECT_LT(pick_curve_test::distance(b.rows.back().back(), c.last), 1e-5);
    }
}

// The mesh path hits whenever rows of two points were handed over, even for a surface far outside
// the window; a surface of a class that is not sampled hands nothing over and is not hit.
TEST_F(SurfaceMeshes, TheMeshPathHitsWhateverTheWindow) {
    counts(0, 0, 1.0);
    geometry[SURFACE_AT_AXIS_POINT] = 1000.0;
    std::int32_t hit = 0;
    pick_test_surface_mesh(header, geometry, &hit);
    EXPECT_EQ(hit, 1);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(sent().empty()) << "nothing through the window";
    batches.clear();
    header[SURFACE_WORD_SORT] = CLASS_LINE.value;  // a curve's class names no surface
    pick_test_surface_mesh(header, geometry, &hit);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(batches.empty());
}

}  // namespace
