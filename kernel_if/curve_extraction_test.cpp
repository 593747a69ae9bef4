// Curve extraction on curves and bodies made by the kernel: every record, evaluated, lies on the
// kernel's own curve (times the unit factor, in millimetres and in inches); the ends, intervals
// and kinds the extraction chooses; the spline data with its knots and weights; the failures
// with their codes; trimming; and the curve of an entity through an occurrence's placement.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "archive/archive.h"
#include "curves/curves_testing.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence_test_support.h"
#include "services/kernel/kernel.h"
#include "testsupport/data_words.h"

namespace {

using curve_test::evaluate;
using curve_test::Point;
using curve_test::spline_of;
constexpr double PI = std::numbers::pi;
constexpr double CLOSE = 1e-7;  // lengths of a few hundred units, compared after evaluation

Point kernel_point(std::int32_t curve, double t, double factor) {
    double at[3] = {};
    std::int32_t error = 0;
    const std::int32_t none = 0;
    kernel_entry_113(&curve, &t, &none, at, &error);
    EXPECT_EQ(error, 0);
    return {at[0] * factor, at[1] * factor, at[2] * factor};
}

void expect_same(const Point& a, const Point& b, const std::string& what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], CLOSE) << what << " coordinate " << k;
}

// ---- Curves and bodies made by the kernel -----------------------------------------------------
std::int32_t circle(const double (&centre)[3], double radius) {
    const double normal[3] = {0.0, 0.0, 1.0};
    std::int32_t made = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &made, &error);
    EXPECT_EQ(error, 0);
    return made;
}
// A cubic (order 4) or rational quadratic B-spline over [0, 2] with an inner knot at 0.6.
std::int32_t bspline(bool rational) {
    const std::int32_t dimension = rational ? 4 : 3, order = rational ? 3 : 4, count = 5;
    std::vector<double> controls;
    for (std::int32_t k = 0; k < count; ++k) {
        controls.insert(controls.end(), {2.0 * k, (k % 2) * 3.0, 0.5 * k});
        if (rational) controls.push_back(k == 2 ? 2.5 : 1.0);
    }
    const std::vector<double> knots = rational ? std::vector<double>{0, 0, 0, 0.6, 1.4, 2, 2, 2}
                                               : std::vector<double>{0, 0, 0, 0, 0.6, 2, 2, 2, 2};
    const std::int32_t periodic = 0, marker = 0;
    std::int32_t made = 0, error = 0;
    kernel_entry_029(&dimension, &order, &count, controls.data(), knots.data(), &periodic, &marker,
                     &made, &error);
    EXPECT_EQ(error, 0);
    return made;
}
using curve_test::cylinder_sheet_edges;
using curve_test::edge_kind;

class CurveExtraction : public testing::TestWithParam<double> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        factor = GetParam();
        unit_factors_set(factor, 1.0 / factor);
    }
    double factor = 1.0;
};

INSTANTIATE_TEST_SUITE_P(Units, CurveExtraction, testing::Values(1.0, 25.4),
                         [](const testing::TestParamInfo<double>& info) {
                             return info.param == 1.0 ? "Millimetres" : "Inches";
                         });

TEST_P(CurveExtraction, EdgesOfACylinderSheetLieOnTheKernelsCurves) {
    std::int32_t arcs = 0, lines = 0;
    for (const std::int32_t edge : cylinder_sheet_edges()) {
        double t0 = 0, t1 = 0;
        std::int32_t curve = 0;
        const std::int32_t kind = edge_kind(edge, &t0, &t1, &curve);
        double interval[2] = {}, tolerance = 0.0;
        std::int32_t sense = 0, error = 0;
        curve_evaluator* ev =
            kernel_edge_curve_evaluator(edge, &tolerance, interval, &sense, &error);
        ASSERT_EQ(error, 0) << "edge " << edge;
        ASSERT_NE(ev, nullptr);
        EXPECT_TRUE(sense == 1 || sense == -1);
        EXPECT_EQ(interval[0], t0);
        EXPECT_EQ(interval[1], t1);
        if (kind == KERNEL_CIRCLE) {
            ++arcs;
            ASSERT_EQ(ev->kind, CLASS_ARC.value);
            const auto& arc = *static_cast<const curve_arc_data*>(ev->data);
            EXPECT_NEAR(arc.radius, 10.0 * factor, CLOSE);
            EXPECT_NEAR(arc.centre[0], 1.0 * factor, CLOSE);
            EXPECT_NEAR(arc.centre[1], 2.0 * factor, CLOSE);
            EXPECT_EQ(ev->closed, 1);
        } else {
            ++lines;
            ASSERT_EQ(ev->kind, CLASS_LINE.value);
        }
        EXPECT_NEAR(ev->start, t0, CLOSE);
        EXPECT_NEAR(ev->span, t1 - t0, CLOSE);
        for (const double f : {0.0, 0.3, 1.0}) {
            const double t = t0 + f * (t1 - t0);
            expect_same(evaluate(*ev, ev->start + f * ev->span), kernel_point(curve, t, factor),
                        "edge " + std::to_string(edge));
        }
        curve_evaluator_free(ev);
    }
    EXPECT_EQ(arcs, 2);
    EXPECT_EQ(lines, 2);
}

TEST_P(CurveExtraction, EndFlagsChooseTheParametersAndPoints) {
    const std::int32_t full = circle({1.0, 2.0, 3.0}, 10.0);
    double points[6] = {}, interval[2] = {0.0, 0.0};
    std::int32_t error = 0;
    const std::int32_t defaults[2] = {0, 0};
    curve_evaluator* ev = curve_record_of_entity(full, defaults, 0.0, points, interval, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->kind, CLASS_ARC.value);
    EXPECT_EQ(ev->start, 0.0);
    EXPECT_NEAR(ev->span, 2.0 * PI, CLOSE);
    // The ends not given as points are written out: both lie at parameter 0, times the factor.
    expect_same({points[0], points[1], points[2]}, kernel_point(full, 0.0, factor), "start");
    expect_same({points[3], points[4], points[5]}, kernel_point(full, 2.0 * PI, factor), "end");
    curve_evaluator_free(ev);

    // An end below the start gets a full turn added.
    double wrapped[2] = {5.0, 1.0};
    const std::int32_t given[2] = {2, 2};
    ev = curve_record_of_entity(full, given, 0.0, points, wrapped, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_NEAR(ev->start + ev->span, 1.0 + 2.0 * PI, CLOSE);
    curve_evaluator_free(ev);

    // An end given as a point: its parameter is found on the curve.
    const Point quarter = kernel_point(full, PI / 2.0, factor);
    double at[6] = {0, 0, 0, quarter[0], quarter[1], quarter[2]};
    double found[2] = {0.0, 0.0};
    const std::int32_t end_given[2] = {0, 1};
    ev = curve_record_of_entity(full, end_given, 0.0, at, found, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_NEAR(found[1], PI / 2.0, CLOSE);
    curve_evaluator_free(ev);
}

TEST_P(CurveExtraction, SplinesKeepTheirKnotsWeightsAndShape) {
    for (const bool rational : {false, true}) {
        const std::int32_t curve = bspline(rational);
        double interval[2] = {}, tolerance = 0.0;
        std::int32_t sense = 0, error = 0;
        curve_evaluator* ev =
            kernel_edge_curve_evaluator(curve, &tolerance, interval, &sense, &error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(ev, nullptr);
        ASSERT_EQ(ev->kind, CLASS_SPLINE.value);
        const spline_record& s = spline_of(*ev);
        EXPECT_EQ(s.order, rational ? 3 : 4);
        EXPECT_EQ(s.count, 5);
        EXPECT_EQ(s.polynomial, rational ? 0 : 1);
        // Over [0, 1]: the kernel's [0, 2] halved, the inner knot 0.6 at 0.3.
        EXPECT_EQ(interval[0], 0.0);
        EXPECT_EQ(interval[1], 1.0);
        EXPECT_NEAR(s.knots[s.order], 0.3, CLOSE);
        EXPECT_NEAR(ev->start, 0.0, CLOSE);
        EXPECT_NEAR(ev->span, 1.0, CLOSE);
        EXPECT_DOUBLE_EQ(s.points[4 * 2 + 3], rational ? 2.5 : 1.0);
        for (const double u : {0.0, 0.15, 0.3, 0.55, 1.0})
            expect_same(evaluate(*ev, u), kernel_point(curve, 2.0 * u, factor),
                        rational ? "rational" : "polynomial");
        curve_evaluator_free(ev);
    }
}

TEST_P(CurveExtraction, BoundedCurvesFollowTheirBasisAndPartsAreCut) {
    // A kind-3009 curve over [0.5, 1.5] of the cubic: its record is the basis spline cut there.
    const std::int32_t basis = bspline(false);
    const double t0 = 0.5, t1 = 1.5;
    std::int32_t bounded = 0, error = 0;
    kernel_entry_081(&basis, &t0, &t1, &bounded, &error);
    ASSERT_EQ(error, 0);
    double interval[2] = {}, tolerance = 0.0;
    std::int32_t sense = 0;
    curve_evaluator* ev =
        kernel_edge_curve_evaluator(bounded, &tolerance, interval, &sense, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(ev, nullptr);
    ASSERT_EQ(ev->kind, CLASS_SPLINE.value);
    EXPECT_EQ(ev->start, 0.0);
    EXPECT_EQ(ev->span, 1.0);
    for (const double f : {0.0, 0.25, 0.5, 1.0})
        expect_same(evaluate(*ev, f), kernel_point(basis, t0 + f * (t1 - t0), factor), "cut");
    curve_evaluator_free(ev);

    // A circle's part: the arc keeps its centre, with the part's angles and not closed.
    const std::int32_t full = circle({0.0, 0.0, 0.0}, 2.0);
    double arc_part[2] = {};
    const double a0 = 1.0, a1 = 2.0;
    kernel_entry_081(&full, &a0, &a1, &bounded, &error);
    ev = kernel_edge_curve_evaluator(bounded, &tolerance, arc_part, &sense, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->kind, CLASS_ARC.value);
    EXPECT_NEAR(ev->start, 1.0, CLOSE);
    EXPECT_NEAR(ev->span, 1.0, CLOSE);
    const double whole[2] = {0.0, 2.0 * PI};
    curve_evaluator* closed = curve_evaluator_trimmed(ev, whole);
    EXPECT_EQ(closed->closed, 1);
    curve_evaluator* open = curve_evaluator_trimmed(closed, arc_part);
    EXPECT_EQ(open->closed, 0);
    for (curve_evaluator* made : {ev, closed, open}) curve_evaluator_free(made);
}

TEST_P(CurveExtraction, KernelCurvesAreEvaluatedByTheirOwnCopy) {
    const std::int32_t full = circle({0.0, 0.0, 0.0}, 3.0);
    const double interval[2] = {0.5, 2.0};
    std::int32_t error = 0;
    curve_evaluator* ev = kernel_curve_evaluator_make(full, interval, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->kind, CURVE_KIND_KERNEL);
    EXPECT_EQ(ev->start, 0.5);
    EXPECT_EQ(ev->span, 1.5);
    const auto data = *static_cast<const curve_kernel_data*>(ev->data);
    EXPECT_NE(data.kernel_tag, full);
    EXPECT_EQ(data.closed, 1);
    EXPECT_EQ(ev->closed, 1);
    curve_evaluator_free(ev);  // deletes the copy, not the curve
    std::int32_t record[3] = {}, count = 0;
    const std::int32_t key = 3;
    kernel_entry_102(&data.kernel_tag, &key, record, &count, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
    error = 0;
    kernel_entry_102(&full, &key, record, &count, &error);
    EXPECT_EQ(error, 0);
}

TEST_P(CurveExtraction, FailuresLeaveTheirCodesAndNoRecord) {
    // Order 26: one above what a record takes.
    std::vector<double> controls, knots;
    const std::int32_t dimension = 3, order = 26, count = 26, periodic = 0, marker = 0;
    for (std::int32_t k = 0; k < count; ++k) controls.insert(controls.end(), {1.0 * k, 0.0, 0.0});
    for (std::int32_t k = 0; k < 2 * order; ++k) knots.push_back(k < order ? 0.0 : 1.0);
    std::int32_t high = 0, error = 0;
    kernel_entry_029(&dimension, &order, &count, controls.data(), knots.data(), &periodic, &marker,
                     &high, &error);
    ASSERT_EQ(error, 0);
    double interval[2] = {0.0, 1.0};
    EXPECT_EQ(kernel_spline_evaluator(high, interval, 0.0, &error), nullptr);
    EXPECT_EQ(error, CURVE_ORDER_TOO_HIGH);
    // A tag that names nothing: the kernel's own code.
    double points[6] = {};
    const std::int32_t flags[2] = {0, 0};
    EXPECT_EQ(curve_record_of_entity(987654, flags, 0.0, points, interval, &error), nullptr);
    EXPECT_EQ(error, KERNEL_BAD_TAG);
}

TEST_P(CurveExtraction, ACurveWithoutDataOfItsOwnIsEvaluatedByTheKernelOrApproximated) {
    // The offset of an ellipse: no exact record when given directly.
    const std::int32_t wire = curve_test::stored_bodies()[1];
    double t0 = 0, t1 = 0;
    std::int32_t offset = 0;
    ASSERT_EQ(edge_kind(curve_test::items_of(wire, KERNEL_EDGE)[0], &t0, &t1, &offset),
              KERNEL_CURVE_OTHER);
    const std::int32_t flags[2] = {2, 2};
    double points[6] = {}, interval[2] = {1.0, 4.0};
    std::int32_t error = 0;
    EXPECT_EQ(curve_record_of_entity(offset, flags, 0.0, points, interval, &error), nullptr);
    EXPECT_EQ(error, CURVE_NO_EXACT_RECORD);

    // A part of it over [1, 4]: without a tolerance the kernel evaluates its basis (a copy of it)
    // over the part; with one it is a B-spline through the part's points.
    std::int32_t part = 0;
    const double p0 = 1.0, p1 = 4.0;
    kernel_entry_081(&offset, &p0, &p1, &part, &error);
    ASSERT_EQ(error, 0);
    curve_evaluator* ev = curve_record_of_entity(part, flags, 0.0, points, interval, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ev->kind, CURVE_KIND_KERNEL);
    EXPECT_EQ(ev->start, 1.0);
    EXPECT_EQ(ev->span, 3.0);
    EXPECT_NE(static_cast<const curve_kernel_data*>(ev->data)->kernel_tag, offset);
    // A kernel-evaluated point is scaled by the curve layer's kernel length factor.
    for (const double t : {1.0, 2.5, 4.0})
        expect_same(evaluate(*ev, t), kernel_point(offset, t, 1.0 / factor), "kernel");
    curve_evaluator_free(ev);

    ev = curve_record_of_entity(part, flags, 1e-5, points, interval, &error);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(ev->kind, CLASS_SPLINE.value);
    for (const double f : {0.0, 0.3, 0.7, 1.0}) {
        const Point got = evaluate(*ev, ev->start + f * ev->span);
        const Point want = kernel_point(offset, 1.0 + 3.0 * f, factor);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-3 * factor) << f << " " << k;
    }
    curve_evaluator_free(ev);
}

TEST_P(CurveExtraction, PeriodicSplinesRepeatTheirFirstPoints) {
    const std::int32_t dimension = 3, order = 4, count = 6, periodic = 1, marker = 0;
    std::vector<double> controls;
    for (std::int32_t k = 0; k < count; ++k)
        controls.insert(controls.end(), {std::cos(k * PI / 3.0) * 4.0, std::sin(k * PI / 3.0) * 3.0,
                                         0.2 * (k % 2)});
    const std::vector<double> knots = {0, 1, 2, 3.5, 4, 5, 6};
    std::int32_t curve = 0, error = 0;
    kernel_entry_029(&dimension, &order, &count, controls.data(), knots.data(), &periodic, &marker,
                     &curve, &error);
    ASSERT_EQ(error, 0);
    // The record of the curve runs over the kernel's own parameters, one period of [0, 6].
    const double interval[2] = {0.0, 6.0};
    curve_evaluator* ev = kernel_spline_evaluator(curve, interval, 0.0, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(ev, nullptr);
    const spline_record& s = spline_of(*ev);
    EXPECT_EQ(s.closed, 1);
    EXPECT_EQ(s.count, count + order - 1);
    EXPECT_NEAR(ev->start, 0.0, CLOSE);
    EXPECT_NEAR(ev->span, 6.0, CLOSE);
    for (const double t : {0.0, 0.5, 1.7, 3.5, 4.2, 5.9})
        expect_same(curves_testing::de_boor_point(&s, t), kernel_point(curve, t, factor),
                    "periodic " + std::to_string(t));
    curve_evaluator_free(ev);

    // Taken as a bare spline the record is the same, and the caller owns it.
    const std::int32_t setting[2] = {};
    spline_record* taken = curve_spline_from_kernel(&curve, interval, setting, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->count, count + order - 1);
    for (const double t : {0.5, 3.5, 5.9})
        expect_same(curves_testing::de_boor_point(taken, t), kernel_point(curve, t, factor),
                    "taken " + std::to_string(t));
    spline_record_free(taken);
    std::int32_t no_curve = 0;
    EXPECT_EQ(curve_spline_from_kernel(&no_curve, interval, setting, &error), nullptr);
    EXPECT_NE(error, 0);

    // The curve as an edge's is over [0, 1] with period 1, as the curve layer evaluates closed
    // splines: its end and every period after it come back to the start.
    double unit[2] = {}, tolerance = 0.0;
    std::int32_t sense = 0;
    ev = kernel_edge_curve_evaluator(curve, &tolerance, unit, &sense, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->closed, 1);
    for (const double f : {0.0, 0.25, 0.6, 0.99, 1.0, 1.25})
        expect_same(evaluate(*ev, f), kernel_point(curve, 6.0 * (f - std::floor(f)), factor),
                    "unit " + std::to_string(f));
    curve_evaluator_free(ev);
}

// ---- An entity's curve through an occurrence ---------------------------------------------------
class EntityCurve : public occurrence_test::Model {
protected:
    void SetUp() override {
        Model::SetUp();  // starts the heap too
        unit_factors_set(1.0, 1.0);
    }
    testsupport::DataWords data;
};

TEST_F(EntityCurve, AnOccurrenceIsPlacedAndAnEntityIsNot) {
    const std::int32_t full = circle({1.0, 2.0, 3.0}, 10.0);
    const entity_tag edge = make(70, 3);
    data.words[edge] = full;
    const entity_tag instance = occurrences->instance(model.tag, edge);
    const entity_tag proxy = occurrences->proxy(instance, edge);
    occurrences->place(instance, occurrence_double::placement(1, {100.0, 0.0, 0.0}, 1.0));

    double interval[2] = {}, tolerance = 0.0;
    std::int32_t sense = 0, error = 0;
    curve_evaluator* own = entity_curve_evaluator_plain(edge, &tolerance, interval, &sense, &error);
    curve_evaluator* placed =
        entity_curve_evaluator_plain(proxy, &tolerance, interval, &sense, &error);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(placed, nullptr);
    const auto& a = *static_cast<const curve_arc_data*>(own->data);
    const auto& b = *static_cast<const curve_arc_data*>(placed->data);
    EXPECT_NEAR(a.centre[0], 1.0, CLOSE);
    // A quarter turn about z, then 100 along x: (1, 2) goes to (-2 + 100, 1).
    EXPECT_NEAR(b.centre[0], 98.0, CLOSE);
    EXPECT_NEAR(b.centre[1], 1.0, CLOSE);
    EXPECT_NEAR(b.radius, 10.0, CLOSE);
    expect_same(evaluate(*placed, 0.0), {98.0 - 0.0, 1.0 + 10.0, 3.0}, "placed start");
    curve_evaluator_free(own);
    curve_evaluator_free(placed);
}

TEST_F(EntityCurve, AConicEntityGivesItsRecordInItsOwnPlane) {
    // The ellipse about (1, 2, 3) in the plane x = 1 over [0.5, 2]: its first axis is y, its
    // second z, its normal x.
    const std::int32_t wire = curve_test::stored_bodies()[2];
    const entity_tag ellipse = make(70, 3);
    data.words[ellipse] = curve_test::items_of(wire, KERNEL_EDGE)[0];
    double record[CONIC_PARAMS];
    kernel_conic_record_of_entity(ellipse, 0.5, 2.0, record);
    const double want[CONIC_PARAMS] = {0.5,
                                       2.0,
                                       1.0,
                                       2.0 + 3.0 * std::cos(0.5),
                                       3.0 + 2.0 * std::sin(0.5),
                                       2.0 + 3.0 * std::cos(2.0),
                                       3.0 + 2.0 * std::sin(2.0),
                                       2.0,
                                       3.0,
                                       3.0,
                                       2.0,
                                       0.0,
                                       1.0};
    for (std::int32_t k = 0; k < CONIC_PARAMS; ++k)
        EXPECT_NEAR(record[k], want[k], CLOSE) << "p" << k + 1;
    // The curve layer's conic over that record and frame lies on the kernel's ellipse.
    const double axes[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    curve_conic_data conic{};
    conic_data_build(CONIC_ELLIPSE, record, axes, &conic);
    for (const double t : {0.5, 1.2, 2.0}) {
        double at[12] = {};
        curve_eval_conic(&conic, 0, t, at);
        expect_same({at[0], at[1], at[2]}, kernel_point(data.words[ellipse], t, 1.0), "conic");
    }

    // A circle: both semi-axes are its radius; a line has no conic record.
    const entity_tag round = make(70, 3);
    data.words[round] = circle({1.0, 2.0, 3.0}, 10.0);
    kernel_conic_record_of_entity(round, 0.0, 1.0, record);
    EXPECT_NEAR(record[9], 10.0, CLOSE);
    EXPECT_NEAR(record[10], 10.0, CLOSE);
    EXPECT_NEAR(record[2], 3.0, CLOSE);  // the plane z = 3, seen from its normal z
    const entity_tag line = make(70, 3);
    const double origin[3] = {0, 0, 0}, along[3] = {1, 0, 0};
    std::int32_t straight = 0, error = 0;
    kernel_entry_059(origin, along, &straight, &error);
    data.words[line] = straight;
    kernel_conic_record_of_entity(line, 0.0, 1.0, record);
    for (std::int32_t k = 0; k < CONIC_PARAMS; ++k) EXPECT_EQ(record[k], 0.0) << k;
}

}  // namespace
