// The edges of kernel faces converted on the real kernel: bodies made in the test's model with
// their compound entities (a block, a cylinder, a cylinder cut by an oblique plane and a sphere's
// sheet), each face's edges turned
// into edge entities with their cut curves in model space and their curves in the face's
// parameter space.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "access/compound.h"
#include "archive/entries.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/edge_curves.h"
#include "export/convert/face_attrs.h"
#include "export/convert/kernel_sheet_testing.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/solid_attrs.h"
#include "export/run/process.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_testing.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_items.h"

namespace {

using namespace neutral_fixture;
using Point = std::array<double, 3>;

constexpr std::int32_t LIST = 1;
constexpr double TOLERANCE = 1e-9;

struct Face {
    entity_tag entity = 0;
    std::int32_t surface_kind = 0;
};

class FaceEdges : public BuiltModelConversion {
protected:
    FaceEdges() : BuiltModelConversion("faceedges.") {}
    void SetUp() override {
        open("point 1 2  1 2 3\n", "edges.mdl");
        double first = 1.0;
        (void)unit_factors_get(&first, &scale);
    }

    // The faces of the body, as the compound members made for it in the current model.
    static std::vector<Face> faces_of(std::int32_t body) {
        entity_tag group = 0;
        class70_group_from_body(body, &group);
        std::int32_t count = 0;
        entity_tag* members = nullptr;
        class70_group_members_get(group, 0, &count, &members);
        std::vector<Face> faces;
        for (std::int32_t m = 0; m < count; ++m) {
            std::int32_t tag = 0, kernel_class = 0;
            entity_first_data_word_v(&members[m], &tag);
            if (kernel_entity_class(tag, &kernel_class) != 0 || kernel_class != KERNEL_FACE)
                continue;
            std::int32_t surface = 0, sense = 0, error = 0, record[3] = {}, n = 0;
            const std::int32_t key = 5;
            kernel_geometry_of(&tag, &surface, &sense, &error);
            kernel_entity_property(&surface, &key, record, &n, &error);
            EXPECT_EQ(error, 0);
            faces.push_back({members[m], record[2]});
        }
        if (members != nullptr) mem_free(members);
        return faces;
    }
    static std::int32_t block() {
        const double corner[3] = {0, 0, 0}, size[3] = {4, 3, 2};
        std::int32_t body = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &body), 0);
        return body;
    }
    static std::int32_t cylinder() {
        const double base[3] = {10, 0, 0}, axis[3] = {0, 0, 1};
        std::int32_t body = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &body), 0);
        return body;
    }

    // A sheet of one face over a whole sphere of radius 1 about (0, 0, 5): its seam and the two
    // edges without a curve at its poles.
    static std::int32_t sphere_sheet() {
        const double centre[3] = {0, 0, 5}, radius = 1.0;
        std::int32_t sphere = 0, error = 0;
        kernel_entry_076(centre, &radius, &sphere, &error);
        const std::int32_t ranges[2] = {kernel_sheet::real_list({0, 2 * PI}),
                                        kernel_sheet::real_list({-PI / 2, PI / 2})};
        const std::int32_t no_options = 0;
        std::int32_t body = 0;
        kernel_entry_032(&sphere, &no_options, nullptr, ranges, &body, &error);
        EXPECT_EQ(error, 0);
        return body;
    }
    // The face entity with its edges converted.
    neutral_entity* converted(entity_tag face) {
        neutral_entity* entity = entity_in(LIST, 710);
        EXPECT_EQ(face_edges_convert(face, LIST, entity), 0);
        return entity;
    }
    static std::vector<neutral_entity*> edges_of(const neutral_entity* face) {
        return elements<neutral_entity*>(face, nattr_edge_refs);
    }

    static Point pole(const neutral_entity* spline, std::int32_t j) {
        const auto p = get<neutral_control_point>(spline, nattr_control_points, j);
        return {p.x / p.weight, p.y / p.weight, p.z / p.weight};
    }
    // The ends of a converted curve (a line's points, a spline's end poles) in its own direction.
    static std::array<Point, 2> ends_of(const neutral_entity* curve) {
        if (class_of(curve) == 30) {
            const auto a = get<neutral_point>(curve, nattr_points, 1);
            const auto b = get<neutral_point>(curve, nattr_points, 2);
            return {Point{a.x, a.y, a.z}, Point{b.x, b.y, b.z}};
        }
        EXPECT_EQ(class_of(curve), 90);
        return {pole(curve, 1), pole(curve, count(curve, nattr_control_points))};
    }
    static bool same(const Point& a, const Point& b) {
        return std::fabs(a[0] - b[0]) < 1e-7 && std::fabs(a[1] - b[1]) < 1e-7 &&
               std::fabs(a[2] - b[2]) < 1e-7;
    }

    // Each curve starts where exactly one other ends, and no two start at one point: the curves
    // run one way round a closed loop.
    static bool closed_loop(const std::vector<std::array<Point, 2>>& curves) {
        for (std::size_t i = 0; i < curves.size(); ++i) {
            std::size_t meets = 0, shares_start = 0;
            for (std::size_t j = 0; j < curves.size(); ++j) {
                if (same(curves[i][1], curves[j][0])) ++meets;
                if (j != i && same(curves[i][0], curves[j][0])) ++shares_start;
            }
            if (meets != 1 || shares_start != 0 || same(curves[i][0], curves[i][1])) return false;
        }
        return true;
    }

    double scale = 1.0;
};

// Every face of a block: four line edges of the outer loop, one coedge each. Walked in the
// loop's order, each cut line starts where the one before ended, which holds only when every
// line runs the way its coedge does; the parameter-space curves chain in the same way once
// turned by the coedge's sense.
TEST_F(FaceEdges, BlockFacesHaveFourLinesRunningRoundTheirLoops) {
    const std::vector<Face> faces = faces_of(block());
    ASSERT_EQ(faces.size(), 6u);
    for (const Face& face : faces) {
        EXPECT_EQ(face.surface_kind, KERNEL_PLANE);
        neutral_entity* entity = converted(face.entity);
        EXPECT_EQ(elements<std::int32_t>(entity, nattr_counts),
                  (std::vector<std::int32_t>{4, 4, 1}));
        const std::vector<neutral_entity*> edges = edges_of(entity);
        ASSERT_EQ(edges.size(), 4u);
        std::vector<std::array<Point, 2>> lines, params;
        for (const neutral_entity* edge : edges) {
            EXPECT_EQ(class_of(edge), 720);
            EXPECT_EQ(list_of(edge), LIST);
            EXPECT_EQ(elements<std::int32_t>(edge, nattr_ints), std::vector<std::int32_t>{0});
            ASSERT_EQ(count(edge, nattr_target_refs), 1);
            const auto target = get<neutral_target_ref>(edge, nattr_target_refs, 1);
            const auto sense = get<std::int16_t>(edge, nattr_reversed, 1);
            ASSERT_NE(target.target, nullptr);
            ASSERT_EQ(class_of(target.target), 30);
            lines.push_back(ends_of(target.target));
            const auto* param = get<neutral_entity*>(edge, nattr_curve_list, 1);
            ASSERT_NE(param, nullptr);
            std::array<Point, 2> uv = ends_of(param);
            if (sense != 1) std::swap(uv[0], uv[1]);
            params.push_back(uv);
            // The parameter-space curve carries its range, the edge's parameters at its ends.
            const auto range = get<neutral_param_range>(param, nattr_param_ranges, 1);
            EXPECT_NEAR(std::min(target.start, target.end), range.start, TOLERANCE);
            EXPECT_NEAR(std::max(target.start, target.end), range.end, TOLERANCE);
            EXPECT_NEAR(std::fabs(target.end - target.start), range.end - range.start, TOLERANCE);
            for (const Point& p : lines.back())
                for (int k = 0; k < 3; ++k) {
                    const double corner = p[k] / scale;  // on the block's sides 0 and 4, 3, 2
                    EXPECT_TRUE(std::fabs(corner) < 1e-7 ||
                                std::fabs(corner - std::array<double, 3>{4, 3, 2}[k]) < 1e-7)
                        << p[k];
                }
        }
        EXPECT_TRUE(closed_loop(lines));
        EXPECT_TRUE(closed_loop(params));
        // Seen from outside the block the outer loop turns anticlockwise: the face's normal is
        // the axis on which every corner of it has the same coordinate, outward.
        Point area{};
        for (const auto& line : lines)
            for (int k = 0; k < 3; ++k)
                area[k] += line[0][(k + 1) % 3] * line[1][(k + 2) % 3] -
                           line[0][(k + 2) % 3] * line[1][(k + 1) % 3];
        for (int k = 0; k < 3; ++k) {
            const bool flat = std::all_of(lines.begin(), lines.end(), [&](const auto& line) {
                return std::fabs(line[0][k] - lines[0][0][k]) < 1e-9;
            });
            if (!flat) continue;
            const double outward = lines[0][0][k] > 0.0 ? 1.0 : -1.0;
            EXPECT_GT(area[k] * outward, 0.0) << "axis " << k;
        }
    }
    EXPECT_EQ(conversion_statistics_get().edges, 24);
}

// The cylinder's side: the two circles and the seam, which the face uses twice, once each way.
// The circles become arcs of the cylinder's radius; the seam's two curves in the face's
// parameter space lie a whole turn apart.
TEST_F(FaceEdges, CylinderSideHasTwoCirclesAndASeamUsedBothWays) {
    const std::vector<Face> faces = faces_of(cylinder());
    const auto side = std::find_if(faces.begin(), faces.end(),
                                   [](const Face& f) { return f.surface_kind == KERNEL_CYLINDER; });
    ASSERT_NE(side, faces.end());
    neutral_entity* entity = converted(side->entity);
    EXPECT_EQ(elements<std::int32_t>(entity, nattr_counts), (std::vector<std::int32_t>{3, 3, 1}));
    std::int32_t arcs = 0, seams = 0;
    for (const neutral_entity* edge : edges_of(entity)) {
        const std::int32_t uses = count(edge, nattr_target_refs);
        if (uses == 1) {
            const auto target = get<neutral_target_ref>(edge, nattr_target_refs, 1);
            ASSERT_EQ(class_of(target.target), 50);
            EXPECT_NEAR(get<double>(target.target, nattr_radius, 1), scale, TOLERANCE);
            ++arcs;
            continue;
        }
        ASSERT_EQ(uses, 2);
        ++seams;
        const std::vector<std::int16_t> senses = elements<std::int16_t>(edge, nattr_reversed);
        EXPECT_EQ(senses[0] + senses[1], 0) << senses[0] << " " << senses[1];
        const auto first = ends_of(get<neutral_entity*>(edge, nattr_curve_list, 1));
        const auto second = ends_of(get<neutral_entity*>(edge, nattr_curve_list, 2));
        EXPECT_NEAR(std::fabs(first[0][0] - second[0][0]), 2 * PI, 1e-9);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(first[0][1], second[0][1], 1e-9);  // the same heights, v
            EXPECT_EQ(class_of(get<neutral_target_ref>(edge, nattr_target_refs, k + 1).target), 30);
        }
    }
    EXPECT_EQ(arcs, 2);
    EXPECT_EQ(seams, 1);
}

// The faces a plane cuts from a cylinder (2x + z = 1 across a cylinder of radius 1 on the origin
// along z, what lies above taken away): the cut face is bounded by two thirds of an ellipse
// (semi-axes sqrt 5 and 1) and a line on the base between the ellipse's ends. The ellipse comes
// through as a conic (class 60, an ellipse) over its 240 degrees, whichever way its coedge runs;
// the line between (0.5, -sqrt 0.75, 0) and (0.5, sqrt 0.75, 0).
TEST_F(FaceEdges, AnObliqueCutOfACylinderHasAnEllipseEdge) {
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, on[3] = {0, 0, 1}, normal[3] = {2, 0, 1};
    const std::int32_t body = kernel_testing_cylinder_cut(base, axis, 1.0, 4.0, on, normal);
    ASSERT_NE(body, 0);
    std::int32_t ellipses = 0;
    for (const Face& face : faces_of(body)) {
        if (face.surface_kind != KERNEL_PLANE) continue;
        neutral_entity* entity = converted(face.entity);
        std::vector<std::int32_t> classes;
        for (const neutral_entity* edge : edges_of(entity)) {
            ASSERT_EQ(count(edge, nattr_target_refs), 1);
            const auto target = get<neutral_target_ref>(edge, nattr_target_refs, 1);
            ASSERT_NE(target.target, nullptr);
            classes.push_back(class_of(target.target));
            if (classes.back() == 30) {
                std::array<Point, 2> ends = ends_of(target.target);
                if (ends[0][1] > ends[1][1]) std::swap(ends[0], ends[1]);
                const double y = std::sqrt(0.75);
                EXPECT_TRUE(same(ends[0], {0.5 * scale, -y * scale, 0.0}));
                EXPECT_TRUE(same(ends[1], {0.5 * scale, y * scale, 0.0}));
            }
            if (classes.back() != 60) continue;
            ++ellipses;
            EXPECT_EQ(get<std::int32_t>(target.target, nattr_ints, 1), 2);  // an ellipse
            std::vector<double> axes{get<double>(target.target, nattr_conic_coeffs, 1),
                                     get<double>(target.target, nattr_conic_coeffs, 2)};
            std::sort(axes.begin(), axes.end());
            EXPECT_NEAR(axes[0], scale, 1e-9);
            EXPECT_NEAR(axes[1], std::sqrt(5.0) * scale, 1e-9);
            const double span = get<double>(target.target, nattr_param_values, 2) -
                                get<double>(target.target, nattr_param_values, 1);
            EXPECT_NEAR(std::fabs(span), 4 * PI / 3, 1e-9);
        }
        std::sort(classes.begin(), classes.end());
        // The base has the line and an arc of the cylinder's circle, the cut face the line and
        // the ellipse.
        EXPECT_TRUE(classes == (std::vector<std::int32_t>{30, 50}) ||
                    classes == (std::vector<std::int32_t>{30, 60}))
            << classes.size();
    }
    EXPECT_EQ(ellipses, 1);
}

// The poles of a sphere are edges without a curve: each becomes a point entity (class 20) at
// the pole, filed in the list, and keeps its curve in the parameter space (a line of constant v).
TEST_F(FaceEdges, PolesOfASphereBecomePoints) {
    // The body's compound entities are made whole, its curveless edges among them.
    const std::int32_t body = sphere_sheet();
    entity_tag group = 0;
    class70_group_from_body(body, &group);
    ASSERT_NE(group, 0u);
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &count, &items), 0);
    ASSERT_EQ(count, 1);
    entity_tag face = 0;
    entity_of_kernel_tag(&items[0], &face);
    mem_free(items);
    ASSERT_NE(face, 0u);
    neutral_entity* entity = converted(face);
    EXPECT_EQ(elements<std::int32_t>(entity, nattr_counts), (std::vector<std::int32_t>{3, 3, 1}));
    std::vector<double> pole_heights;
    for (const neutral_entity* edge : edges_of(entity)) {
        const auto target = get<neutral_target_ref>(edge, nattr_target_refs, 1);
        ASSERT_NE(target.target, nullptr);
        if (class_of(target.target) != 20) continue;
        EXPECT_EQ(list_of(target.target), LIST);
        const auto point = get<neutral_point>(target.target, nattr_points, 1);
        EXPECT_NEAR(point.x, 0.0, 1e-9);
        EXPECT_NEAR(point.y, 0.0, 1e-9);
        pole_heights.push_back(point.z / scale);
        const auto uv = ends_of(get<neutral_entity*>(edge, nattr_curve_list, 1));
        EXPECT_NEAR(uv[0][1], uv[1][1], 1e-9);
        EXPECT_NEAR(std::fabs(uv[0][1]), PI / 2, 1e-9);
    }
    std::sort(pole_heights.begin(), pole_heights.end());
    ASSERT_EQ(pole_heights.size(), 2u);
    EXPECT_NEAR(pole_heights[0], 4.0, 1e-9);
    EXPECT_NEAR(pole_heights[1], 6.0, 1e-9);
}

}  // namespace

namespace {

using Segment = std::array<double, 5>;  // the value (parameter at its end), start (u, v), end

class PolylineSplines : public BuiltModelConversion {
protected:
    PolylineSplines() : BuiltModelConversion("polylines.") {}
    void SetUp() override { open("point 1 2  1 2 3\n", "polylines.mdl"); }

    static entity_tag polyline(const std::vector<Segment>& segments) {
        const entity_tag curve = make(7, 1);
        for (const Segment& s : segments) model_segment_append(curve, s[0], &s[1], &s[3]);
        return curve;
    }
    struct Rows {
        std::vector<double> knots;
        std::vector<std::array<double, 2>> poles;
    };
    static Rows rows_of(entity_tag curve, std::int32_t sense, double from, double to) {
        std::vector<double> knots(20, -9.0), poles(4 * 20, -9.0);
        std::int32_t order = 0, count = 0, closed = 0, ok = 0;
        const double range[2] = {from, to};
        EXPECT_EQ(param_polyline_spline_data(&curve, &sense, range, &order, &count, &closed,
                                             knots.data(), poles.data(), &ok),
                  0);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(order, 3);
        EXPECT_EQ(closed, 0);
        Rows rows;
        rows.knots.assign(knots.begin(), knots.begin() + count + order);
        for (std::int32_t j = 0; j < count; ++j) {
            rows.poles.push_back({poles[4 * j], poles[4 * j + 1]});
            EXPECT_EQ(poles[4 * j + 2], 0.0);
            EXPECT_EQ(poles[4 * j + 3], 1.0);
        }
        return rows;
    }
    static void expect_rows(const Rows& rows, const std::vector<double>& knots,
                            const std::vector<std::array<double, 2>>& poles, const char* what) {
        ASSERT_EQ(rows.knots.size(), knots.size()) << what;
        for (std::size_t k = 0; k < knots.size(); ++k)
            EXPECT_NEAR(rows.knots[k], knots[k], 1e-12) << what << " knot " << k;
        ASSERT_EQ(rows.poles.size(), poles.size()) << what;
        for (std::size_t j = 0; j < poles.size(); ++j)
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(rows.poles[j][c], poles[j][c], 1e-12) << what << " pole " << j;
    }
};

// An L of two segments, a corner at parameter 1: a double knot and a pole at the corner, a
// middle pole on each piece, walked either way and over part of the range; two segments in one
// line at one rate join with a single knot and no pole at the join.
TEST_F(PolylineSplines, QuadraticRowsHaveDoubleKnotsAtCornersOnly) {
    const entity_tag corner = polyline({{1, 0, 0, 1, 0}, {3, 1, 0, 1, 2}});
    expect_rows(rows_of(corner, 1, 0, 3), {0, 0, 0, 1. / 3, 1. / 3, 1, 1, 1},
                {{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {1, 2}}, "forward");
    expect_rows(rows_of(corner, -1, 0, 3), {0, 0, 0, 2. / 3, 2. / 3, 1, 1, 1},
                {{1, 2}, {1, 1}, {1, 0}, {0.5, 0}, {0, 0}}, "backward");
    expect_rows(rows_of(corner, 1, 0.5, 2), {0, 0, 0, 1. / 3, 1. / 3, 1, 1, 1},
                {{0.5, 0}, {0.75, 0}, {1, 0}, {1, 0.5}, {1, 1}}, "part forward");
    expect_rows(rows_of(corner, -1, 0.5, 2), {0, 0, 0, 2. / 3, 2. / 3, 1, 1, 1},
                {{1, 1}, {1, 0.5}, {1, 0}, {0.75, 0}, {0.5, 0}}, "part backward");
    // The range starts at the corner: the walk starts there with its own point and a triple knot.
    expect_rows(rows_of(corner, 1, 1, 3), {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {1, 2}},
                "from the corner");
    const entity_tag straight = polyline({{1, 0, 0, 1, 0}, {3, 1, 0, 3, 0}});
    expect_rows(rows_of(straight, 1, 0, 3), {0, 0, 0, 1. / 3, 1, 1, 1},
                {{0, 0}, {0.5, 0}, {2, 0}, {3, 0}}, "carried on");
}

// The rebuilt splines: a polyline of corners is itself a spline of order 2 through its
// vertices, one that carries on is the quadratic spline; walked backward the poles come last to
// first. A curve that is no polyline, or a range beside it, gives no data.
TEST_F(PolylineSplines, PolylinesRebuildAsSplinesThroughTheirVertices) {
    const struct {
        const char* what;
        std::vector<Segment> segments;
        std::int32_t sense;
        std::int32_t order;
        std::vector<std::array<double, 2>> poles;
    } cases[] = {
        {"corners", {{1, 0, 0, 1, 0}, {3, 1, 0, 1, 2}}, 1, 2, {{0, 0}, {1, 0}, {1, 2}}},
        {"corners backward", {{1, 0, 0, 1, 0}, {3, 1, 0, 1, 2}}, -1, 2, {{1, 2}, {1, 0}, {0, 0}}},
        {"carried on",
         {{1, 0, 0, 1, 0}, {3, 1, 0, 3, 0}},
         1,
         3,
         {{0, 0}, {0.5, 0}, {2, 0}, {3, 0}}},
    };
    for (const auto& c : cases) {
        const entity_tag curve = polyline(c.segments);
        const double range[2] = {0, 3};
        entity_tag spline = 0;
        std::int32_t code = -1;
        param_polyline_to_spline(curve, c.sense, range, &spline, &code);
        EXPECT_EQ(code, 0) << c.what;
        ASSERT_NE(spline, 0u) << c.what;
        std::int32_t count = 0, order = 0;
        ASSERT_EQ(spline_size_get(&spline, &count, &order), 0);
        std::vector<double> knots(static_cast<std::size_t>(count + order)), poles(4 * count);
        std::int16_t kind = 0, periodic = 0;
        ASSERT_EQ(
            spline_data_get(&spline, &count, &order, &kind, &periodic, knots.data(), poles.data()),
            0);
        EXPECT_EQ(order, c.order) << c.what;
        ASSERT_EQ(static_cast<std::size_t>(count), c.poles.size()) << c.what;
        for (std::size_t j = 0; j < c.poles.size(); ++j)
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(poles[4 * j + k] / poles[4 * j + 3], c.poles[j][k], 1e-12)
                    << c.what << " pole " << j;
    }
    const double beside[2] = {5, 6}, whole[2] = {0, 3};
    entity_tag spline = 0;
    std::int32_t code = 0;
    param_polyline_to_spline(polyline({{1, 0, 0, 1, 0}}), 1, beside, &spline, &code);
    EXPECT_EQ(code, POLYLINE_NO_DATA);
    EXPECT_EQ(spline, 0u);
    param_polyline_to_spline(make(3), 1, whole, &spline, &code);
    EXPECT_EQ(code, POLYLINE_NO_DATA);
}

}  // namespace
