// Ranges of display records on kernel curves and curve entities: a quarter of a circle is a
// quarter of its range (also across the seam), a line's record by its distances (an end beyond
// the curve's end is 1), a spline's record matches the kernel's own parameters, a curve of no
// span gives the whole range, and a record finds its curve among candidate curve entities.
#include "app/cut_curve_ranges.h"
#include "app/cut_projection_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "access/access.h"
#include "curves/curves.h"
#include "entitydb/create.h"
#include "entitydb/properties.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/session.h"
#include "services/kernel/kernel.h"
#include "services/shared/projection_tree.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using P = std::array<double, 3>;
const double PI = std::acos(-1.0);
constexpr double EPS = 1e-6;

class CurveRanges : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model(dir.file("ranges.mdl").c_str());
        set_current_container_quiet(entity_container_id(model.tag));
        projection_unit_factor_set(1.0);
    }
    void TearDown() override {
        projection_unit_factor_set(1.0);
        archive_testing::session_models_unload();
    }
    // The kernel curve's point at t.
    static P at(std::int32_t curve, double t) {
        const std::int32_t derivatives = 0;
        double out[3] = {};
        std::int32_t error = 0;
        kernel_entry_113(&curve, &t, &derivatives, out, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return {out[0], out[1], out[2]};
    }
    static std::array<double, 2> range_of(std::int32_t curve, const P& s, const P& e,
                                          std::int32_t position = 0) {
        std::array<double, 2> range{-1, -1};
        EXPECT_EQ(testsupport::raised(
                      [&] { kernel_curve_range(curve, s.data(), e.data(), position, range.data()); }),
                  0);
        return range;
    }

    testsupport::TempDir dir{"curve_ranges."};
    entitydb_test::Model model{};
};

// A circle of radius 2: each quarter of the turn is a quarter of its range, the last one ending
// on the seam at 1; a record given at half the model's lengths reaches the same points under a
// unit factor of 2.
TEST_F(CurveRanges, ACircleRecordCoversItsShareOfTheTurn) {
    const double centre[3] = {1, 1, 0}, normal[3] = {0, 0, 1}, radius = 2;
    std::int32_t circle = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, KERNEL_OK);
    const struct {
        double a0, a1;
        std::array<double, 2> range;
    } cases[] = {
        {0, PI / 2, {0, 0.25}},
        {PI / 2, PI, {0.25, 0.5}},
        {1.5 * PI, 2 * PI, {0.75, 1}},
        {PI / 4, 1.75 * PI, {0.125, 0.875}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a0);
        const auto range = range_of(circle, at(circle, c.a0), at(circle, c.a1));
        EXPECT_NEAR(range[0], c.range[0], EPS);
        EXPECT_NEAR(range[1], c.range[1], EPS);
        EXPECT_NEAR(range[1] - range[0], (c.a1 - c.a0) / (2 * PI), EPS);
    }
    projection_unit_factor_set(2.0);
    P s = at(circle, PI / 2), e = at(circle, PI);
    for (double& v : s) v /= 2;
    for (double& v : e) v /= 2;
    const auto range = range_of(circle, s, e);
    EXPECT_NEAR(range[0], 0.25, EPS);
    EXPECT_NEAR(range[1], 0.5, EPS);
}

// An edge of a block: a line of length 4 along y. Distances from its start; an end beyond its
// end is 1; a record that starts the node's curve starts at its start.
TEST_F(CurveRanges, ALineRecordIsMeasuredFromTheCurvesStart) {
    const double corner[3] = {0, 0, 0}, size[3] = {2, 4, 6};
    kernel_tag body = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &body), KERNEL_OK);
    std::int32_t list = 0, count = 0, error = 0;
    const std::int32_t edge_kind = KERNEL_EDGE;
    kernel_entity_list_of_kind(&body, &edge_kind, &list, &count, &error);
    std::vector<std::int32_t> edges(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    kernel_list_tags_get(&list, &first, &count, edges.data(), &error);
    kernel_entry_086(&list, &error);
    // The first edge four long.
    std::int32_t edge = 0;
    P a{}, b{};
    for (const std::int32_t candidate : edges) {
        const std::int32_t flag = 0;
        std::int32_t curve = 0, kind = 0, sense = 0;
        double t0 = 0, t1 = 0;
        kernel_entry_175(&candidate, &flag, &curve, &kind, a.data(), &t0, b.data(), &t1, &sense,
                         &error);
        if (kind == KERNEL_LINE && std::fabs(std::fabs(t1 - t0) - 4) < EPS) {
            edge = candidate;
            break;
        }
    }
    ASSERT_NE(edge, 0);
    const auto along = [&](double f) {
        return P{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
    };
    const struct {
        const char* what;
        double f0, f1;
        std::int32_t position;
        std::array<double, 2> range;
    } cases[] = {
        {"the first quarter", 0, 0.25, 0, {0, 0.25}},
        {"from the middle beyond the end", 0.5, 1.5, 0, {0.5, 1}},
        {"inside", 0.25, 0.75, 0, {0.25, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto range = range_of(edge, along(c.f0), along(c.f1), c.position);
        EXPECT_NEAR(range[0], c.range[0], EPS);
        EXPECT_NEAR(range[1], c.range[1], EPS);
    }
}

// A spline of two equal legs, (0, 0) - (1, 0) - (1, 1), its parameter running 0 to 2 evenly along
// them: the record's range is the kernel's own parameters of its ends over the span; a record
// that ends the node's curve ends at 1.
TEST_F(CurveRanges, ASplineRecordMatchesTheKernelsParameters) {
    const std::int32_t dimension = 3, order = 2, count = 3, periodic = 0, marker = 0;
    const double controls[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const double knots[5] = {0, 0, 1, 2, 2};
    std::int32_t spline = 0, error = 0;
    kernel_entry_029(&dimension, &order, &count, controls, knots, &periodic, &marker, &spline,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    for (const auto& [t0, t1] : {std::pair{0.5, 1.5}, std::pair{0.2, 1.0}, std::pair{1.0, 1.9}}) {
        SCOPED_TRACE(t0);
        const P s = at(spline, t0), e = at(spline, t1);
        double p = 0, q = 0;
        kernel_entry_107(&spline, s.data(), &p, &error);
        kernel_entry_107(&spline, e.data(), &q, &error);
        const auto range = range_of(spline, s, e);
        EXPECT_NEAR(range[0], p / 2, 1e-4);
        EXPECT_NEAR(range[1], q / 2, 1e-4);
    }
    const auto ends = range_of(spline, at(spline, 0.5), at(spline, 1.5), RECORD_ENDS_CURVE);
    EXPECT_NEAR(ends[0], 0.25, 1e-4);
    EXPECT_NEAR(ends[1], 1.0, EPS);
}

// Curve entities: an arc of a quarter turn gives a quarter-turn record its parameters; an arc
// whose two angles are one (no span) gives the whole range and nothing divides by its span.
TEST_F(CurveRanges, CurveEntityRangesAndACurveOfNoSpan) {
    const double quarter[6] = {0, PI / 2, 0, 0, 0, 1};
    entity_tag arc = 0;
    arc_entity_create_plain(quarter, 0, &arc);
    const double s[3] = {std::cos(PI / 8), std::sin(PI / 8), 0}, e[3] = {0, 1, 0};
    std::array<double, 2> range{};
    std::int32_t abort = 0;
    curve_entity_range(arc, s, e, range.data(), &abort);
    EXPECT_EQ(abort, 0);
    EXPECT_NEAR(range[0], 0.25, EPS);
    EXPECT_NEAR(range[1], 1.0, EPS);

    const double none[6] = {PI / 3, PI / 3, 0, 0, 0, 1};
    entity_tag point_arc = 0;
    arc_entity_create_plain(none, 0, &point_arc);
    const double at[3] = {std::cos(PI / 3), std::sin(PI / 3), 0};
    curve_entity_range(point_arc, at, at, range.data(), &abort);
    EXPECT_EQ(range, (std::array<double, 2>{0, 1}));
    const double line[6] = {at[0], at[1], 0, at[0], at[1], 0};
    const entity_tag candidates[1] = {point_arc};
    EXPECT_EQ(record_curve_match_range(candidates, 1, RECORD_LINE, 6, line, range.data(), &abort),
              point_arc);
    EXPECT_EQ(range, (std::array<double, 2>{0, 1}));
}

// A line record among three candidates: the two lines sharing its end are kept, and the one
// through its middle point is chosen; the range runs from the smaller parameter.
TEST_F(CurveRanges, ARecordFindsItsCurveAmongTheCandidates) {
    entity_tag along = 0, across = 0, away = 0;
    const double a0[3] = {0, 0, 0}, a1[3] = {4, 0, 0};
    const double c1[3] = {0, 4, 0};
    const double w0[3] = {10, 10, 0}, w1[3] = {12, 10, 0};
    line_entity_create(a0, a1, &along);
    line_entity_create(a0, c1, &across);
    line_entity_create(w0, w1, &away);
    const entity_tag candidates[3] = {away, across, along};
    const double record[6] = {3, 0, 0, 0, 0, 0};
    std::array<double, 2> range{};
    std::int32_t abort = 0;
    EXPECT_EQ(record_curve_match_range(candidates, 3, RECORD_LINE, 6, record, range.data(), &abort),
              along);
    EXPECT_EQ(abort, 0);
    EXPECT_NEAR(range[0], 0.0, EPS);
    EXPECT_NEAR(range[1], 0.75, EPS);
    EXPECT_EQ(record_curve_match_range(candidates, 0, RECORD_LINE, 6, record, range.data(), &abort),
              0u);
}

// The middle points of records: a line's mean, a quarter circle's point at 45 degrees, the middle
// of a point list; and the angle of a point on an ellipse in its frame.
TEST_F(CurveRanges, MiddlePointsAndEllipseAngles) {
    const double line[6] = {0, 0, 0, 2, 4, 0};
    double middle[3];
    record_mid_point(line, line + 3, RECORD_LINE, 6, line, middle);
    EXPECT_NEAR(middle[0], 1, EPS);
    EXPECT_NEAR(middle[1], 2, EPS);
    double circle[13] = {0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0};
    double axes[9];
    frame_from_normal(circle + 3, axes);
    for (int c = 0; c < 3; ++c) {
        circle[7 + c] = 2 * axes[c];
        circle[10 + c] = 2 * axes[3 + c];
    }
    record_mid_point(circle + 7, circle + 10, RECORD_CIRCLE, 13, circle, middle);
    const double r = std::sqrt(2.0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], r * (axes[c] + axes[3 + c]), EPS) << c;
    const double points[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 5, 0};
    record_mid_point(points, points + 9, RECORD_POLYLINE, 12, points, middle);
    EXPECT_NEAR(middle[0], 2, EPS);

    const double centre[3] = {1, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double point[3] = {1, 1, 0}, a = 2, b = 1;
    double angle = 0;
    ellipse_point_angle(centre, identity, point, &a, &b, &angle);
    EXPECT_NEAR(angle, PI / 2, EPS);
    const double ahead[3] = {3, 0, 0};
    ellipse_point_angle(centre, identity, ahead, &a, &b, &angle);
    EXPECT_NEAR(angle, 0, EPS);
}

// A tree of a node with one child: the child's record (a line of a curve entity) is recorded
// before its parent's (a quarter of a kernel circle); once aborted the walk records nothing.
TEST_F(CurveRanges, ThePassRecordsChildrenFirstAndStopsOnceAborted) {
    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1}, radius = 1;
    std::int32_t circle = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    const P s = at(circle, 0), e = at(circle, PI / 2);
    projection_node parent, child;
    parent.id = 1;
    parent.kernel = circle;
    parent.child = &child;
    parent.records.push_back({{0, RECORD_CIRCLE, 0, 0, 0, RECORD_SOURCE_EDGE},
                              {0, 0, 0, 0, 0, 1, 1, s[0], s[1], s[2], e[0], e[1], e[2]}});
    entity_tag line = 0;
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    line_entity_create(a, b, &line);
    child.id = 2;
    child.curves = {line};
    child.records.push_back({{0, RECORD_LINE, 0, 0, 0, RECORD_SOURCE_CURVE_ENTITY},
                             {1, 0, 0, 4, 0, 0}});
    projection_tree_root_set(&parent);
    const entity_tag view = 0;
    const std::int32_t flag = 1, count = 0, pen = -1, width = -1;
    EXPECT_EQ(testsupport::raised([&] { projection_pass_run(&view, &flag, &count, &pen, &width); }),
              0);
    const std::vector<projection_output_row> rows = projection_output_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].kernel);
    EXPECT_EQ(rows[0].curve, static_cast<std::int32_t>(line));
    EXPECT_NEAR(rows[0].range[0], 0.25, EPS);
    EXPECT_NEAR(rows[0].range[1], 1.0, EPS);
    EXPECT_TRUE(rows[1].kernel);
    EXPECT_NEAR(rows[1].range[0], 0.0, EPS);
    EXPECT_NEAR(rows[1].range[1], 0.25, EPS);
    EXPECT_FALSE(projection_output_is_open());

    // With the abort flag up the walk records nothing.
    projection_output_open(view, flag, count, pen, width, 2);
    projection_abort_set(1);
    projection_tree_walk(&parent);
    EXPECT_TRUE(projection_output_rows().empty());
    projection_output_close();
    projection_abort_set(0);
    projection_tree_root_set(nullptr);
}

}  // namespace
