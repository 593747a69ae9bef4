// The edge readers on the real kernel: the loops, coedges and edges of a cylinder's faces, the
// model curves of the edges of a cylinder cut by an oblique plane, the readers' refusals of
// entities that stand for no face, edge or coedge, the points of polyline curves and the measure
// of a spline.
#include "services/model_data/coedge_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "archive/entries.h"
#include "curves/curves.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/kernel_curves.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_testing.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_geometry.h"
#include "services/model_data/model_items.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

constexpr double PI = 3.141592653589793;

class CoedgeReaders : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open("point 1 2  1 2 3\n", dir.file("c.mdl")), 0);
    }
    void TearDown() override { input_model_close(); }

    // The cylinder's side face as a compound entity of the current model.
    static entity_tag cylinder_side() {
        const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        std::int32_t body = 0;
        EXPECT_EQ(kernel_cylinder_make(base, axis, 1.0, 2.0, &body), 0);
        entity_tag group = 0;
        class70_group_from_body(body, &group);
        std::int32_t count = 0;
        entity_tag* members = nullptr;
        class70_group_members_get(group, 0, &count, &members);
        entity_tag side = 0;
        for (std::int32_t m = 0; m < count; ++m) {
            std::int32_t kind = 0;
            if (coedge_face_data_get(&members[m], &kind) == 0 && kind == KERNEL_CYLINDER)
                side = members[m];
        }
        if (members != nullptr) mem_free(members);
        return side;
    }

    // The faces of a body (made a compound group) whose surface is of the kind.
    static std::vector<entity_tag> faces_of_kind(std::int32_t body, std::int32_t surface_kind) {
        entity_tag group = 0;
        class70_group_from_body(body, &group);
        std::int32_t count = 0;
        entity_tag* members = nullptr;
        class70_group_members_get(group, 0, &count, &members);
        std::vector<entity_tag> faces;
        for (std::int32_t m = 0; m < count; ++m) {
            std::int32_t kind = 0;
            if (coedge_face_data_get(&members[m], &kind) == 0 && kind == surface_kind)
                faces.push_back(members[m]);
        }
        if (members != nullptr) mem_free(members);
        return faces;
    }

    testsupport::TempDir dir{"coedges."};
};

using Point = std::array<double, 3>;

Point evaluated(curve_evaluator* evaluator, double t) {
    curve_eval_result at{};
    curve_evaluate(evaluator, /*order=*/0, t, &at);
    return {at.values[0], at.values[1], at.values[2]};
}

void expect_near(const Point& a, const Point& b, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-7) << what << " coordinate " << k;
}

// A cylinder of radius 1 on the origin along z, cut by the plane 2x + z = 1 (what lies above it
// taken away): the cut face is bounded by an arc of an ellipse (centre (0, 0, 1), semi-axes
// sqrt 5 and 1) from (0.5, -sqrt 0.75, 0) over (-1, 0, 3) to (0.5, sqrt 0.75, 0), and by the
// line between those two points on the base. Each edge's model curve is the kernel's own: the
// ellipse an ellipse (a conic, no longer a spline that only follows it) and the line a line, each
// finished with its display words, covering its edge (range 0 to 1) from the kernel's start to
// its end, with the edge's own parameters.
TEST_F(CoedgeReaders, EdgeCurvesOfAnObliqueCutAreAnEllipseAndALine) {
    const double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, on[3] = {0, 0, 1}, normal[3] = {2, 0, 1};
    const std::int32_t body = kernel_testing_cylinder_cut(base, axis, 1.0, 4.0, on, normal);
    ASSERT_NE(body, 0);
    const std::vector<entity_tag> cut = faces_of_kind(body, KERNEL_PLANE);
    // The base (z = 0) and the cut face: the one whose corners are not all on the base.
    ASSERT_EQ(cut.size(), 2u);
    double first = 1.0, scale = 1.0;
    (void)unit_factors_get(&first, &scale);
    const double half_chord = std::sqrt(0.75);
    struct Found {
        std::int32_t model_class = 0, subtype = 0;
        double span = 0.0;
    };
    std::vector<Found> found;
    for (const entity_tag face : cut) {
        std::int32_t edges = 0, outer = 0, loops = 0;
        ASSERT_EQ(face_edge_counts_get(&face, &edges, &outer, &loops), 0);
        ASSERT_EQ(edges, 2);
        std::vector<Found> of_face;
        for (std::int32_t i = 1; i <= edges; ++i) {
            entity_tag edge = 0;
            std::int32_t coedges = 0, coedge = 0;
            ASSERT_EQ(face_edge_get(&face, i, &edge, &coedges), 0);
            ASSERT_EQ(edge_coedge_first_get(&face, &edge, &coedge), 0);
            entity_tag curve = 0;
            double range[2] = {-1, -1}, params[2] = {-1, -1};
            ASSERT_EQ(coedge_curve_get(&coedge, &curve, range, params), 0);
            ASSERT_NE(curve, 0u);
            EXPECT_EQ(range[0], 0.0);
            EXPECT_EQ(range[1], 1.0);
            // The kernel's edge: its parameters and its ends.
            std::int32_t kernel_edge = 0, held = 0, kind = 0, sense = 0, error = 0;
            entity_first_data_word_v(&edge, &kernel_edge);
            const std::int32_t flag = 0;
            double start[3], end[3], t0 = 0.0, t1 = 0.0;
            kernel_curve_query(&kernel_edge, &flag, &held, &kind, start, &t0, end, &t1, &sense,
                               &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(params[0], t0);
            EXPECT_EQ(params[1], t1);
            // Finished, with its display words.
            EXPECT_EQ(entity_state(&curve), ENTITY_STATE_COMPLETE);
            property_values words{};
            const std::int32_t all = 21;
            entity_get_property(&curve, &all, &words);
            EXPECT_EQ(words.second_value, DEFAULT_DISPLAY_WORD);
            EXPECT_NE(words.first_value, 0);
            // From the kernel's start to its end, both on the base at x = 0.5.
            curve_evaluator* evaluator = curve_evaluator_create(curve);
            ASSERT_NE(evaluator, nullptr);
            const Point from = evaluated(evaluator, evaluator->start);
            const Point to = evaluated(evaluator, evaluator->start + evaluator->span);
            expect_near(from, {start[0] * scale, start[1] * scale, start[2] * scale}, "start");
            expect_near(to, {end[0] * scale, end[1] * scale, end[2] * scale}, "end");
            for (const Point& p : {from, to}) {
                expect_near({p[0], std::fabs(p[1]), p[2]}, {0.5 * scale, half_chord * scale, 0.0},
                            "an end on the base");
            }
            // Its middle lies on the cutting plane (but for the base's arc of the circle) and, for
            // the ellipse, on the cylinder.
            const Point middle = evaluated(evaluator, evaluator->start + evaluator->span / 2);
            const std::int32_t model_class = model_entity_class(&curve);
            if (model_class != 5) {
                EXPECT_NEAR(2 * middle[0] + middle[2], scale, 1e-7);
            }
            if (model_class == 6) {
                EXPECT_NEAR(std::hypot(middle[0], middle[1]), scale, 1e-7);
            }
            of_face.push_back({model_class, model_entity_subclass(&curve), evaluator->span});
            curve_evaluator_free(evaluator);
            model_entity_delete(&curve);
        }
        // The base's edges are the line and a circle's arc; the cut face's the line and the
        // ellipse's arc.
        std::sort(of_face.begin(), of_face.end(),
                  [](const Found& a, const Found& b) { return a.model_class < b.model_class; });
        if (of_face.back().model_class == 6) found = of_face;
    }
    ASSERT_EQ(found.size(), 2u) << "no face with an ellipse";
    EXPECT_EQ(found[0].model_class, 3);
    EXPECT_EQ(found[1].subtype, 2);  // an ellipse
    // The arc over (-1, 0, 3) is two thirds of the ellipse: its ends lie 60 degrees of the
    // eccentric angle either side of the end of the major axis nearer the base.
    EXPECT_NEAR(found[1].span, 4 * PI / 3, 1e-7);
}

// The side's one loop holds the two circles and the seam; the seam's two coedges are each
// other's next and previous and run opposite ways, a circle's coedge is its own next.
TEST_F(CoedgeReaders, SeamIsUsedTwiceOnceEachWay) {
    const entity_tag side = cylinder_side();
    ASSERT_NE(side, 0u);
    std::int32_t edges = 0, outer = 0, loops = 0;
    ASSERT_EQ(face_edge_counts_get(&side, &edges, &outer, &loops), 0);
    EXPECT_EQ(edges, 3);
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(loops, 1);
    std::vector<std::int32_t> uses;
    for (std::int32_t i = 1; i <= edges; ++i) {
        entity_tag edge = 0;
        std::int32_t coedges = 0, first = 0, next = 0, previous = 0, direction = 0;
        ASSERT_EQ(face_edge_get(&side, i, &edge, &coedges), 0);
        EXPECT_EQ(model_entity_class(&edge), 70);
        uses.push_back(coedges);
        ASSERT_EQ(edge_direction_get(&edge, &direction), 0);
        EXPECT_EQ(direction, 1);
        ASSERT_EQ(edge_coedge_first_get(&side, &edge, &first), 0);
        ASSERT_EQ(coedge_next_get(&first, &next), 0);
        ASSERT_EQ(coedge_previous_get(&first, &previous), 0);
        EXPECT_EQ(next, previous);
        if (coedges == 1) {
            EXPECT_EQ(next, first);
            continue;
        }
        EXPECT_NE(next, first);
        std::int32_t a = 0, b = 0;
        ASSERT_EQ(coedge_sense_get(&first, &a), 0);
        ASSERT_EQ(coedge_sense_get(&next, &b), 0);
        EXPECT_EQ(a + b, 0);
        // The seam's curves in the face's parameter space lie a whole turn apart; where each
        // starts the surface is at a point of the seam (on the x axis's side, y = 0).
        double u[2] = {};
        const std::int32_t coedge_pair[2] = {first, next};
        for (int k = 0; k < 2; ++k) {
            double uv[3], point[3];
            ASSERT_EQ(coedge_point_get(&coedge_pair[k], uv, point), 0);
            u[k] = uv[0];
            EXPECT_GT(point[0], 0.0);
            EXPECT_NEAR(point[1], 0.0, 1e-9);
        }
        EXPECT_NEAR(std::fabs(u[0] - u[1]), 2 * PI, 1e-9);
    }
    std::sort(uses.begin(), uses.end());
    EXPECT_EQ(uses, (std::vector<std::int32_t>{1, 1, 2}));
    entity_tag beyond = 0;
    std::int32_t count = 0;
    EXPECT_EQ(face_edge_get(&side, edges + 1, &beyond, &count), MODEL_TOPOLOGY_NONE);
}

// Entities that stand for no kernel face, edge or coedge are refused, their outputs untouched.
TEST_F(CoedgeReaders, EntitiesWithoutKernelTopologyAreRefused) {
    const double ends[6] = {0, 0, 0, 1, 0, 0};
    entity_tag line = 0;
    line_entity_create(ends, ends + 3, &line);
    std::int32_t edges = -5, outer = -5, loops = -5, kind = -5, direction = -5, coedge = -5;
    EXPECT_EQ(face_edge_counts_get(&line, &edges, &outer, &loops), MODEL_TOPOLOGY_NONE);
    EXPECT_EQ(coedge_face_data_get(&line, &kind), MODEL_TOPOLOGY_NONE);
    EXPECT_EQ(edge_direction_get(&line, &direction), MODEL_TOPOLOGY_NONE);
    EXPECT_EQ(edge_coedge_first_get(&line, &line, &coedge), MODEL_TOPOLOGY_NONE);
    const std::int32_t not_a_coedge = 0;
    std::int32_t sense = -5;
    EXPECT_EQ(coedge_sense_get(&not_a_coedge, &sense), MODEL_TOPOLOGY_NONE);
    EXPECT_EQ(coedge_next_get(&not_a_coedge, &coedge), MODEL_TOPOLOGY_NONE);
    EXPECT_EQ(std::vector<std::int32_t>({edges, outer, loops, kind, direction, coedge, sense}),
              std::vector<std::int32_t>(7, -5));
}

// A polyline's segments run between the values: restricted to a range its end segments are
// cut there; its points and rates are those of the segment that holds the parameter.
TEST_F(CoedgeReaders, PolylinesAreCutToRangesAndEvaluatedOnTheirSegments) {
    const std::int32_t polyline_class = 7, open = 1;
    entity_tag curve = 0;
    entity_create_in_context(&polyline_class, &open, &curve);
    const double a[2] = {0, 0}, b[2] = {2, 0}, c[2] = {2, 4};
    model_segment_append(curve, 1.0, a, b);
    model_segment_append(curve, 3.0, b, c);
    polyline_data* data = polyline_data_load(&curve);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->segments.size(), 2u);
    double point[2], rate[2];
    polyline_point_at(data, 2.0, point, rate);
    EXPECT_EQ(std::vector<double>({point[0], point[1], rate[0], rate[1]}),
              std::vector<double>({2, 2, 0, 2}));
    EXPECT_FALSE(polyline_joins_carry_on(data, 2));
    const double range[2] = {2.5, 0.5};  // either order
    polyline_data* part = polyline_data_restrict(data, range);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->segments.size(), 2u);
    EXPECT_EQ(part->segments[0].start, 0.5);
    EXPECT_EQ(part->segments[0].from[0], 1.0);
    EXPECT_EQ(part->segments[1].end, 2.5);
    EXPECT_EQ(part->segments[1].to[1], 3.0);
    const double beside[2] = {4, 5};
    EXPECT_EQ(polyline_data_restrict(data, beside), nullptr);
    polyline_data_release(part);
    polyline_data_release(data);
    const double ends[6] = {0, 0, 0, 1, 0, 0};
    entity_tag line = 0;
    line_entity_create(ends, ends + 3, &line);
    EXPECT_EQ(polyline_data_load(&line), nullptr);
}

// The measure of a straight spline is its length between the two parameters; parameters
// outside its valid range fail.
TEST_F(CoedgeReaders, SplineMeasureIsTheLengthBetweenTwoParameters) {
    const double knots[6] = {0, 0, 0, 2, 2, 2};
    const double poles[12] = {0, 0, 0, 1, 3, 4, 0, 1, 6, 8, 0, 1};
    entity_tag spline = 0;
    ASSERT_EQ(spline_construct(3, 3, 0, knots, poles, &spline), 0);
    const std::int32_t samples = 4;
    const struct {
        double t0, t1, value;
        std::int32_t failure;
    } cases[] = {{0, 2, 10, 0}, {0, 1, 5, 0}, {2, 1, 5, 0}, {-1, 1, 0, 1}, {0, 3, 0, 1}};
    for (const auto& c : cases) {
        double value = -1.0;
        std::int32_t failure = -1;
        spline_measure(&spline, &c.t0, &c.t1, &samples, &value, &failure);
        EXPECT_EQ(failure, c.failure) << c.t0 << " " << c.t1;
        EXPECT_NEAR(value, c.value, 1e-9) << c.t0 << " " << c.t1;
    }
}

}  // namespace
