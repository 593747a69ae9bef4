// The kernel point and curve converters over curves made by the kernel: what each class holds
// (the circle's frame rows, the simple B-curve's knots and weights, a periodic B-curve continued
// with its first control points, a parameter-space curve scaled only on a plane), kernel errors
// returned with nothing filed, and the spline reversal and segment transition helpers.
#include "export/convert/kernel_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_curves.h"
#include "export/convert/neutral_fixture_testing.h"
#include "archive/archive.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

using neutral_fixture::class_of;
using neutral_fixture::elements;
using neutral_fixture::get;
using neutral_fixture::list_of;

// The list index handed to the converters; comparing it with list_of(made) shows that an entity
// was filed where the caller asked.
constexpr std::int32_t LIST = 1;

// Gives each test a started heap and a reset neutral store, and expects the store's teardown to
// return 0 afterwards, so state from one test is not carried into the next.
class KernelCurves : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here ends SetUp and makes gtest skip the test body, so no test runs on a
        // heap or store that did not start. TearDown still runs in that case.
        ASSERT_TRUE(mem_init(mem_error_report));
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    }
    void TearDown() override { EXPECT_EQ(neutral_store_teardown(), 0); }

    // Makes a kernel B-curve from flat arrays. The number of control points is derived from the
    // length of the control array: 12 numbers at dimension 3 give 4 points. The caller must supply
    // knots that fit: 8 for the open cubic below (4 points plus order 4), 5 for the periodic curve
    // of 4 points.
    static std::int32_t bspline(std::int32_t dimension, std::int32_t order,
                                const std::vector<double>& controls,
                                const std::vector<double>& knots, std::int32_t periodic) {
        const std::int32_t count = static_cast<std::int32_t>(controls.size()) / dimension;
        std::int32_t curve = 0, error = 0;
        const std::int32_t marker = 0;
        kernel_entry_029(&dimension, &order, &count, controls.data(), knots.data(), &periodic,
                         &marker, &curve, &error);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. On
        // an error the test goes on with whatever tag the kernel left, 0 if it wrote none.
        EXPECT_EQ(error, 0);
        return curve;
    }
};

// Converts a point, a line and a circle under a length factor of 2. Positions and the radius must
// double, while directions and the rows of the frame must stay of unit length.
TEST_F(KernelCurves, PointsLinesAndCirclesCarryTheirKernelGeometry) {
    std::int32_t point = 0, line = 0, circle = 0, error = 0;
    const double x = 1, y = 2, z = 3;
    kernel_entry_033(&x, &y, &z, &point, &error);
    const double origin[3] = {1, 1, 0}, along[3] = {0, 2, 0};
    kernel_entry_059(origin, along, &line, &error);
    const double centre[3] = {5, 0, 1}, normal[3] = {0, 0, 1}, radius = 2.0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, 0);

    unit_factors_set(1.0, 2.0);  // kernel lengths are halves of the model's
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_point_convert(point, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2620);
    EXPECT_EQ(list_of(made), LIST);
    const auto p = get<neutral_point>(made, nattr_kernel_point, 1);
    // With the factor 2, the x of 1 becomes 2 and the z of 3 becomes 6.
    EXPECT_EQ(p.x, 2.0);
    EXPECT_EQ(p.z, 6.0);

    ASSERT_EQ(kernel_line_convert(line, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2630);
    const auto l = get<neutral_kernel_line>(made, nattr_kernel_line, 1);
    // The line was made with the direction (0, 2, 0), so a y component of 1 shows that it was
    // normalised; had the length factor been applied to the unit direction, it would read 2.
    EXPECT_EQ(l.point[0], 2.0);
    EXPECT_NEAR(l.direction[1], 1.0, 1e-15) << "the unit direction, not scaled";

    ASSERT_EQ(kernel_circle_convert(circle, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 2650);
    const auto c = get<neutral_kernel_circle>(made, nattr_kernel_circle, 1);
    // The centre's x of 5 and the radius of 2 both double, to 10 and 4.
    EXPECT_EQ(c.centre[0], 10.0);
    EXPECT_EQ(c.radius, 4.0);
    // The frame is an entity of its own, reached through the circle's related attribute. It must
    // be filed in the same list as the circle, or the reference would lead outside that list.
    neutral_entity* frame = get<neutral_entity*>(made, nattr_related, 1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(class_of(frame), 550);
    EXPECT_EQ(list_of(frame), LIST);
    // Row 1 points at the circle's point of parameter 0, row 2 is zero, row 3 is the normal.
    const auto rows = get<neutral_matrix>(frame, nattr_matrix, 1);
    const double zero = 0.0;
    const std::int32_t position_only = 0;
    double start[3] = {};
    // The kernel itself supplies the reference position for parameter 0. The start point, centre
    // and radius are all in kernel lengths, so the quotient (start - centre) / radius is a unit
    // vector whatever the length factor is.
    kernel_curve_evaluate(&circle, &zero, &position_only, start, &error);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rows.values[i], (start[i] - centre[i]) / radius, 1e-12);
        EXPECT_EQ(rows.values[3 + i], 0.0);
        EXPECT_NEAR(rows.values[6 + i], normal[i], 1e-12);
    }
}

// Passes a tag that no kernel call in this test returned, and expects both converters to hand back
// a nonzero status and a null entity.
TEST_F(KernelCurves, AKernelErrorIsReturnedAndNothingIsMade) {
    // A pointer that is not null and is never dereferenced: finding null after the first call
    // proves that the converter clears its output itself on failure.
    neutral_entity* made = reinterpret_cast<neutral_entity*>(0x1);
    const std::int32_t no_curve = 987654;
    EXPECT_NE(kernel_circle_convert(no_curve, LIST, &made), 0);
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(kernel_point_convert(no_curve, LIST, &made), 0);
    EXPECT_EQ(made, nullptr);
}

// Converts one open and one periodic curve and checks the sizes against the header the converter
// wrote, not against fixed counts, so the checks rest on the relation knots = count + order.
TEST_F(KernelCurves, SimpleBCurvesAreClampedSplinesOverTheUnitRange) {
    // An open cubic over [2, 6]: its knots come out normalised and its end control points are
    // its end points, scaled by the kernel length factor.
    unit_factors_set(1.0, 3.0);
    const std::int32_t open =
        bspline(3, 4, {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0}, {2, 2, 2, 2, 6, 6, 6, 6}, 0);
    neutral_entity* made = nullptr;
    ASSERT_EQ(kernel_bcurve_simple_convert(open, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 90);
    EXPECT_EQ(list_of(made), LIST);
    const auto header = get<neutral_spline_header>(made, nattr_spline_header, 1);
    EXPECT_EQ(header.order, 4);
    EXPECT_EQ(get<neutral_period>(made, nattr_periods, 1).periodic, 0);
    const auto knots = elements<double>(made, nattr_knots);
    ASSERT_EQ(knots.size(), static_cast<std::size_t>(header.count + header.order));
    // With order 4 the valid range runs from knots[3] to knots[count]. The kernel range [2, 6]
    // must arrive there as exactly 0 and 1.
    EXPECT_EQ(knots[3], 0.0);
    EXPECT_EQ(knots[header.count], 1.0);
    const auto points = elements<neutral_control_point>(made, nattr_control_points);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(header.count));
    // The last kernel control point is (4, 0, 0); times the length factor 3 it gives x = 12. The
    // weight is a plain 1 and must not be scaled.
    EXPECT_NEAR(points.back().x, 12.0, 1e-9);
    EXPECT_NEAR(points.back().y, 0.0, 1e-9);
    EXPECT_EQ(points.back().weight, 1.0);

    // A periodic quadratic gains order - 1 control points that repeat its first ones.
    const std::int32_t periodic =
        bspline(3, 3, {2, 0, 0, 0, 2, 0, -2, 0, 0, 0, -2, 0}, {0, 1, 2, 3, 4}, 1);
    ASSERT_EQ(kernel_bcurve_simple_convert(periodic, LIST, &made), 0);
    const auto closed = get<neutral_spline_header>(made, nattr_spline_header, 1);
    const auto closed_points = elements<neutral_control_point>(made, nattr_control_points);
    ASSERT_EQ(closed_points.size(), static_cast<std::size_t>(closed.count));
    EXPECT_EQ(elements<double>(made, nattr_knots).size(),
              static_cast<std::size_t>(closed.count + closed.order));
    EXPECT_EQ(get<neutral_period>(made, nattr_periods, 1).periodic, 1);
    // The repeated tail starts at count - (order - 1). At least 2 * (order - 1) points, 4 for
    // order 3, keep that tail clear of the first points; with fewer, the loop below could compare
    // a point with itself and prove nothing.
    ASSERT_GE(closed.count, 2 * (closed.order - 1));
    for (int j = 0; j < closed.order - 1; ++j) {
        // For order 3 and a count of 6, say, points 4 and 5 are compared with points 0 and 1.
        // Equality is exact, since the tail is meant to be a copy and not a recomputed value.
        const neutral_control_point& repeated = closed_points[closed.count - closed.order + 1 + j];
        EXPECT_EQ(repeated.x, closed_points[j].x) << j;
        EXPECT_EQ(repeated.y, closed_points[j].y) << j;
    }
}

// Converts the same parameter-space curve twice, once with a plane and once with a cylinder as the
// current surface, and compares the two sets of control points. On a plane the parameters are
// lengths and take the factor; on the cylinder they must stay as they are.
TEST_F(KernelCurves, ParameterSpaceCurvesScaleOnlyOnAPlane) {
    // The curve of a coedge of a square sheet on a plane lies in the plane's parameter space;
    // the item list holds the curve and a real list with its interval.
    const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    std::int32_t plane = 0, error = 0;
    kernel_entry_063(origin, normal, &plane, &error);
    const std::int32_t reals_kind = 10002, tags_kind = 10003, at_end = 0, two = 2, three = 3;
    const double u_range[2] = {-1, 1}, v_range[2] = {-2, 2};
    std::int32_t ranges[2] = {};
    kernel_list_create(&reals_kind, &ranges[0], &error);
    kernel_list_reals_add(&ranges[0], &at_end, &two, u_range, &error);
    kernel_list_create(&reals_kind, &ranges[1], &error);
    kernel_list_reals_add(&ranges[1], &at_end, &two, v_range, &error);
    const std::int32_t no_options = 0;
    std::int32_t sheet = 0;
    // The sheet covers u from -1 to 1 and v from -2 to 2, so none of its border runs through the
    // parameter origin, which would leave little to scale.
    kernel_entry_032(&plane, &no_options, nullptr, ranges, &sheet, &error);
    ASSERT_EQ(error, 0);
    const std::int32_t coedge_kind = 5010;
    std::int32_t coedges = 0, coedge_count = 0;
    kernel_entity_list_of_kind(&sheet, &coedge_kind, &coedges, &coedge_count, &error);
    std::int32_t coedge = 0;
    const std::int32_t first = 1, one = 1;
    kernel_list_tags_get(&coedges, &first, &one, &coedge, &error);
    std::int32_t curve = 0, sense = 0;
    kernel_entry_141(&coedge, &curve, &sense, &error);
    ASSERT_EQ(error, 0);
    std::int32_t interval = 0, items = 0;
    kernel_list_create(&reals_kind, &interval, &error);
    const double range[2] = {0.0, 1.0};
    kernel_list_reals_add(&interval, &at_end, &two, range, &error);
    kernel_list_create(&tags_kind, &items, &error);
    const std::int32_t tags[3] = {curve, curve, interval};
    kernel_list_tags_add(&items, &at_end, &three, tags, &error);
    ASSERT_EQ(error, 0);

    unit_factors_set(1.0, 10.0);  // kernel lengths are tenths of the model's
    std::vector<neutral_point> by_class[2];
    const std::int32_t surface_classes[2] = {2960, 2760};  // a plane, a cylinder
    for (int k = 0; k < 2; ++k) {
        neutral_entity* surface = neutral_fixture::entity_in(LIST, surface_classes[k]);
        // The converter takes no surface argument: the surface is shared state that has to be set
        // before each conversion. It decides the scaling and is what the geometry reference must
        // point to.
        kernel_face_surface_set(surface);
        neutral_entity* made = nullptr;
        ASSERT_EQ(kernel_spcurve_convert(items, LIST, &made), 0);
        EXPECT_EQ(class_of(made), 2670);
        // The first member of the made entity is the entity itself.
        EXPECT_EQ(get<neutral_entity*>(made, nattr_members, 1), made);
        EXPECT_EQ(get<neutral_entity*>(made, nattr_geometry_ref, 1), surface);
        const auto header = get<neutral_spcurve_header>(made, nattr_spcurve_header, 1);
        EXPECT_EQ(header.dimension, 2);
        EXPECT_EQ(header.count, 2);
        EXPECT_EQ(header.knots, header.count + header.order);
        const auto range_element = get<neutral_param_range>(made, nattr_param_ranges, 1);
        EXPECT_EQ(range_element.end, 1.0);
        by_class[k] = elements<neutral_point>(made, nattr_points);
        // An ASSERT, because the code below indexes points 0 and 1 without further checks.
        ASSERT_EQ(by_class[k].size(), 2u);
        // The curve evaluates in the plane of its parameters, from its first control point to
        // its last.
        curve_evaluator* evaluator = neutral_curve_evaluator_new(made);
        ASSERT_NE(evaluator, nullptr);
        // End 0 evaluates at the start parameter and end 1 at start plus span, so both ends are
        // tested whatever range the evaluator uses.
        for (int end = 0; end < 2; ++end) {
            curve_eval_result at{};
            neutral_curve_evaluate(evaluator, 0, evaluator->start + end * evaluator->span, &at);
            EXPECT_NEAR(at.values[0], by_class[k][end].x, 1e-12);
            EXPECT_NEAR(at.values[1], by_class[k][end].y, 1e-12);
            EXPECT_EQ(at.values[2], 0.0);
        }
        // The evaluator is released in each pass, before the next surface gets one of its own.
        neutral_curve_evaluator_free(evaluator);
    }
    // Guards against an empty proof: if all the coordinates were 0, the comparison with 10 times 0
    // would pass without any scaling taking place.
    bool moved = false;
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(by_class[0][j].x, 10.0 * by_class[1][j].x);
        EXPECT_EQ(by_class[0][j].y, 10.0 * by_class[1][j].y);
        EXPECT_EQ(by_class[0][j].z, 1.0) << "dimension 2 gets weight 1";
        EXPECT_EQ(by_class[1][j].z, 1.0);
        moved = moved || by_class[1][j].x != 0.0 || by_class[1][j].y != 0.0;
    }
    EXPECT_TRUE(moved) << "the curve has points off the origin to scale";
    // Clears the shared surface, which otherwise would still point at an entity of the store that
    // TearDown takes down.
    kernel_face_surface_set(nullptr);
}

// The points are four groups of x, y, z and weight, and reversing must move whole groups, not
// single numbers. A knot t in [0, 1] becomes 1 - t, so the inner knot 0.25 turns into 0.75 while
// the clamped ends stay.
TEST_F(KernelCurves, SplineArraysReverseIntoTheSameRange) {
    std::int32_t order = 3, count = 4;
    double knots[7] = {0, 0, 0, 0.25, 1, 1, 1};
    double points[16] = {0, 0, 0, 1, 1, 1, 0, 2, 2, 0, 0, 1, 3, 3, 3, 1};
    spline_arrays_reverse(&order, &count, knots, points);
    const double want_knots[7] = {0, 0, 0, 0.75, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(knots[i], want_knots[i]);
    // The flat index is 4 times the point plus the component: 0 is the x of the first point,
    // formerly the last one's 3; 11 is the weight of the third, formerly the second one's 2; 12 is
    // the x of the last, formerly the first one's 0.
    EXPECT_EQ(points[0], 3.0);
    EXPECT_EQ(points[7], 1.0) << "the second point's weight";
    EXPECT_EQ(points[11], 2.0) << "the weighted point is third now";
    EXPECT_EQ(points[12], 0.0);
}

TEST_F(KernelCurves, SegmentTransitionsOfTheLastTwoSegments) {
    // Three segments along x at one unit per parameter; the last one turns in the third chain
    // and has no parameter length in the fourth.
    const segment_chain_item straight[3] = {
        {0, 1, {0, 0, 0}, {1, 0, 0}}, {1, 2, {1, 0, 0}, {2, 0, 0}}, {2, 3, {2, 0, 0}, {3, 0, 0}}};
    const segment_chain_item turning[2] = {{0, 1, {0, 0, 0}, {1, 0, 0}},
                                           {1, 2, {1, 0, 0}, {1, 1, 0}}};
    const segment_chain_item empty_end[2] = {{0, 1, {0, 0, 0}, {1, 0, 0}},
                                             {1, 1, {1, 0, 0}, {1, 0, 0}}};
    // Expected results for each chain. The turning chain ends with y rising by 1 over one
    // parameter unit, hence direction y of 1. The chain whose last segment spans 1 to 1 expects 0
    // instead of a division by that zero length. With a count of 1 there is no pair of segments to
    // compare, so the flag stays 0 even on the straight chain.
    struct Case {
        segment_chain chain;
        std::int32_t count, flag;
        double direction_y;
    } cases[] = {
        {{straight, 3}, 3, 1, 0.0},
        {{turning, 2}, 2, 0, 1.0},
        {{empty_end, 2}, 2, 0, 0.0},
        {{straight, 3}, 1, 0, 0.0},
    };
    for (const Case& c : cases) {
        std::int32_t flag = 0;
        // Zeroed for each case, so that an entry the helper leaves alone reads as 0 and not as the
        // value of the case before.
        double record[8] = {};
        segment_transition_test(&c.chain, &c.count, &flag, record);
        EXPECT_EQ(flag, c.flag) << "count " << c.count;
        EXPECT_EQ(record[3], c.direction_y) << "count " << c.count;
    }
}

}  // namespace
