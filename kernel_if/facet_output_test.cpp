// Faceted representations handed to picking and output: the edges a drawing shows, polygons split
// into triangles by ear clipping (read back through the triangle output's sink), two-sided
// emission, the nearest edge on the screen, and a group of the real kernel's faceted box
// extracted as a mesh in the model's units.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/device.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "kernel_if/facet_inner.h"
#include "kernel_if/facet_test_support.h"
#include "runtime/heap.h"
#include "testsupport/pick_double.h"

namespace {

constexpr double CLOSE = 1e-9;
const double UP[3] = {0.0, 0.0, 1.0};

// The triangles the output received.
struct Triangle {
    double corners[9];
    double normals[9];
};
std::vector<Triangle> emitted;
std::int32_t record_triangle(std::int32_t, std::int32_t, const double corners[9],
                             const double normals[9]) {
    Triangle t{};
    std::copy(corners, corners + 9, t.corners);
    std::copy(normals, normals + 9, t.normals);
    emitted.push_back(t);
    return 1;
}

// Twice the signed area of a triangle seen along +z.
double area_up(const Triangle& t) {
    const double* a = t.corners;
    const double* b = t.corners + 3;
    const double* c = t.corners + 6;
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

class FacetOutput : public facet_test::Facets {
protected:
    void SetUp() override {
        Facets::SetUp();
        emitted.clear();
        triangle_sink_set(record_triangle);
    }
    void TearDown() override { triangle_sink_set(nullptr); }

    // The unit square (z = 0) as two triangles sharing its diagonal.
    void two_triangles() {
        block_create();
        const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        std::int32_t p[4];
        for (int k = 0; k < 4; ++k) p[k] = facet_position_add(block, corners[k]);
        std::int32_t normals[3] = {-1, -1, -1};
        const std::int32_t first[3] = {p[0], p[1], p[2]}, none[3] = {-1, -1, -1};
        const std::int32_t f = facet_face_add(set, 3, first, normals, none);
        const std::int32_t second[3] = {p[0], p[2], p[3]}, across[3] = {f, -1, -1};
        std::int32_t more_normals[3] = {-1, -1, -1};
        facet_face_add(set, 3, second, more_normals, across);
    }

    // Ear clipping of the plane polygon (z = 0) with the given index list.
    static void triangulate(const std::vector<double>& xy, std::vector<std::int32_t> indices,
                            std::int32_t side_mode = 0) {
        std::vector<double> points, normals;
        for (std::size_t k = 0; k < xy.size() / 2; ++k) {
            points.insert(points.end(), {xy[2 * k], xy[2 * k + 1], 0.0});
            normals.insert(normals.end(), {0.0, 0.0, 1.0});
        }
        facet_polygon_triangulate(UP, static_cast<std::int32_t>(indices.size()), indices.data(),
                                  points.data(), normals.data(), side_mode);
    }
};

TEST_F(FacetOutput, EarClippingCoversThePolygonWithCounterClockwiseTriangles) {
    struct Case {
        const char* what;
        std::vector<double> xy;
        std::vector<std::int32_t> indices;
        std::size_t triangles;
        double doubled_area;
    };
    const Case cases[] = {
        {"square", {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 3}, 2, 2.0},
        // An arrow head: the corner (1, 1) is reflex, so no ear may be cut there.
        {"concave quadrilateral", {0, 0, 2, 1, 0, 2, 1, 1}, {0, 1, 2, 3}, 2, 2.0},
        {"concave hexagon", {0, 0, 4, 0, 4, 4, 2, 1, 0, 4, 1, 2}, {0, 1, 2, 3, 4, 5}, 4, 0.0},
        // A corner named twice: no triangle without area is emitted.
        {"repeated index", {0, 0, 1, 0, 1, 1}, {0, 1, 1, 2}, 1, 1.0},
        {"triangle", {0, 0, 1, 0, 0, 1}, {0, 1, 2}, 1, 1.0},
    };
    for (const Case& c : cases) {
        emitted.clear();
        triangulate(c.xy, c.indices);
        EXPECT_EQ(emitted.size(), c.triangles) << c.what;
        double total = 0.0;
        for (const Triangle& t : emitted) {
            EXPECT_GT(area_up(t), CLOSE) << c.what;  // none inverted, none degenerate
            total += area_up(t);
        }
        if (c.doubled_area > 0.0) {
            EXPECT_NEAR(total, c.doubled_area, CLOSE) << c.what;
        }
    }
}

TEST_F(FacetOutput, ConcaveHexagonTrianglesAddUpToItsArea) {
    // (0,0) (4,0) (4,4) (2,1) (0,4) (1,2): twice its area by the shoelace formula.
    const std::vector<double> xy = {0, 0, 4, 0, 4, 4, 2, 1, 0, 4, 1, 2};
    double doubled = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        const std::size_t n = (k + 1) % 6;
        doubled += xy[2 * k] * xy[2 * n + 1] - xy[2 * n] * xy[2 * k + 1];
    }
    triangulate(xy, {0, 1, 2, 3, 4, 5});
    double total = 0.0;
    for (const Triangle& t : emitted) total += area_up(t);
    EXPECT_NEAR(total, doubled, CLOSE);
}

TEST_F(FacetOutput, TwoSidedModesEmitEachTriangleAgainReversedWithNegatedNormals) {
    const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    for (const std::int32_t mode : {0, 1, 2, 4, 8}) {
        emitted.clear();
        facet_triangle_emit(0, 1, 2, points, normals, mode);
        const bool two_sided = mode == 1 || mode == 4 || mode == 8;
        ASSERT_EQ(emitted.size(), two_sided ? 2u : 1u) << mode;
        if (!two_sided) continue;
        const Triangle& back = emitted[1];
        for (int corner = 0; corner < 3; ++corner)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(back.corners[3 * corner + k], points[3 * (2 - corner) + k]);
                EXPECT_EQ(back.normals[3 * corner + k], -normals[3 * (2 - corner) + k]);
            }
    }
}

TEST_F(FacetOutput, ACornerOrEarBorderCountsAsConvexAndOutside) {
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {2, 0, 0}, d[3] = {1, 1, 0},
                 e[3] = {1, -1, 0};
    EXPECT_TRUE(corner_is_convex(a, b, c, UP));   // straight
    EXPECT_TRUE(corner_is_convex(a, b, d, UP));   // turning left about +z
    EXPECT_FALSE(corner_is_convex(a, b, e, UP));  // turning right
    // A corner on the edge of the ear is outside it; one within it inside.
    const double points[15] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0.5, 0.5, 0};
    const std::int32_t on_edge[4] = {0, 1, 2, 3}, within[4] = {0, 1, 2, 4};
    EXPECT_FALSE(ear_contains_vertex(4, on_edge, points, UP, 0, 1, 2));
    EXPECT_TRUE(ear_contains_vertex(4, within, points, UP, 0, 1, 2));
}

TEST_F(FacetOutput, TwoTrianglesSharingAnEdgeDrawFiveEdges) {
    two_triangles();
    EXPECT_EQ(facet_drawn_edges(set, 0).size(), 5u);

    // Without a view to project into, every edge lies where the projection puts it; a screen point
    // on the first edge is at distance 0, and a set without faces keeps the starting distance.
    double nearest[2] = {-1, -1};
    const double screen[2] = {0.5, 0.0};
    EXPECT_NEAR(facet_edge_nearest_on_screen(set, screen, 0.01, nearest), 0.0, CLOSE);
    EXPECT_NEAR(nearest[0], 0.5, CLOSE);
    entity_tag empty_block = 0, empty = 0;
    facet_block_create(FACET_SINGLE_PRECISION, source, "empty", &empty_block, &empty);
    EXPECT_EQ(facet_edge_nearest_on_screen(empty, screen, 0.01, nearest), 1000000.0);
}

// Picking by drawn edges offers each drawn edge of the two triangles to the segment test once, in
// the model's units (inches here: the stored unit square becomes 25.4 on a side); the display
// clips in software and its window lies away from the set, so no edge shows, every edge is offered
// and the hit stays 0 with a zero hit point.
TEST_F(FacetOutput, PickingByEdgesOffersEveryDrawnEdgeInTheModelsUnits) {
    unit_kind_set(1);
    two_triangles();
    viewing_state away = viewing_state_get();
    away.xmin = away.ymin = 1000.0;
    away.xmax = away.ymax = 2000.0;
    viewing_state_set(away);
    device_does_viewing_set(0);

    pick_double::calls().clear();
    double hit_point[3] = {7, 7, 7};
    std::int32_t status = -1, hit = -1;
    facet_set_pick(set, hit_point, &status, &hit, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(hit_point[0], 0.0);
    const std::vector<pick_double::call> segments = pick_double::named("segment");
    ASSERT_EQ(segments.size(), 5u);  // four sides and the shared diagonal
    double length = 0.0;
    for (const pick_double::call& segment : segments) {
        const double* e = segment.values.data();
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(std::fabs(e[k]) < CLOSE || std::fabs(e[k] - 25.4) < 1e-9) << e[k];
        length += std::hypot(e[3] - e[0], e[4] - e[1], e[5] - e[2]);
    }
    EXPECT_NEAR(length, 25.4 * (4 + std::sqrt(2.0)), 1e-9);
}

TEST_F(FacetOutput, TheCubeTriangulatesIntoTwoTrianglesAFace) {
    block_create();
    cube();
    entity_tag entity = set;
    facet_set_triangulate(&entity);
    const std::int32_t mode = facet_side_mode(set);
    const bool two_sided = mode == 1 || mode == 4 || mode == 8;
    EXPECT_EQ(emitted.size(), two_sided ? 24u : 12u);
}

// ---- The real kernel ----------------------------------------------------------------------------

class KernelMesh : public facet_test::Facets {
protected:
    void SetUp() override {
        Facets::SetUp();
        primitive_callbacks_install();
    }
};

TEST_F(KernelMesh, AGroupOfTheBoxIsOneFaceOfFourVerticesInTheModelsUnits) {
    unit_kind_set(1);  // inches
    message_code status = -1;
    block = build_facets(source, FACET_DOUBLE_PRECISION, "box", &status);
    ASSERT_NE(block, 0u);
    set = facet_set_nth(block, 0);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::int32_t total_faces = 0;
    for (std::int32_t group = 0; group < facet_group_count(set); ++group) {
        std::int32_t *sizes = nullptr, *numbers = nullptr, vertices = 0;
        float *positions = nullptr, *normals = nullptr;
        const std::int32_t faces = facet_group_mesh_extract(set, group, identity, &sizes, &numbers,
                                                            &vertices, &positions, &normals);
        total_faces += faces;
        EXPECT_EQ(vertices, 4) << group;  // a rectangle of the box, its corners welded
        std::int32_t uses = 0;
        for (std::int32_t f = 0; f < faces; ++f) uses += sizes[f];
        for (std::int32_t u = 0; u < uses; ++u) {
            EXPECT_GE(numbers[u], 0);
            EXPECT_LT(numbers[u], vertices);
        }
        EXPECT_EQ(numbers[0], 0);  // numbered in order of first use
        for (std::int32_t v = 0; v < vertices; ++v) {
            for (int k = 0; k < 3; ++k) {
                const double inches = positions[3 * v + k] / 25.4;
                EXPECT_LE(inches, 4.0 + 1e-5);
                EXPECT_GE(inches, -1e-5);
            }
            const float* n = normals + 3 * v;
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);
        }
        mem_free(sizes);
        mem_free(numbers);
        mem_free(positions);
        mem_free(normals);
    }
    EXPECT_EQ(total_faces, facet_face_count(set));
}

}  // namespace
