// Entities made from curve evaluators, read back through the curve layer's own evaluators: each
// kind lands on the same points, a line record's span sets its end, splines whose ends meet are
// made closed, and the edges of the real kernel become entities with their display words.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "archive/entries.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "services/shared/model_services.h"
#include "testsupport/raised.h"

namespace {

using curve_test::evaluate;
using curve_test::Point;
constexpr double CLOSE = 1e-9;
constexpr double PI = std::numbers::pi;

void expect_near(const Point& a, const Point& b, double tolerance, const char* what) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << what << " " << k;
}

class CurveEntities : public kernel_entity_test::Carriers {
protected:
    // The curve classes carry display properties, as the models' classes do.
    void SetUp() override {
        for (const std::int32_t type : {CLASS_LINE.value, CLASS_ARC.value, CLASS_CONIC.value,
                                        CLASS_PIECEWISE.value, CLASS_SPLINE.value})
            entity_type_flag_word_set(type, TYPE_FLAG_PROPERTY_CLASS);
        Carriers::SetUp();
    }
    // The entity of the evaluator; it must be made.
    static entity_tag made_of(curve_evaluator* evaluator) {
        entity_tag made = 0;
        std::int32_t status = -1;
        curve_record_to_entity(evaluator, &made, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(made, 0u);
        return made;
    }
    // The evaluator and that of the entity made from it trace the same points over its range.
    static void expect_same_curve(curve_evaluator* evaluator, const char* what) {
        const entity_tag made = made_of(evaluator);
        curve_evaluator* back = curve_evaluator_create(made);
        ASSERT_NE(back, nullptr) << what;
        EXPECT_EQ(back->kind, evaluator->kind) << what;
        for (int step = 0; step <= 4; ++step) {
            const double t = evaluator->start + evaluator->span * step / 4.0;
            expect_near(evaluate(*back, t), evaluate(*evaluator, t), 1e-8, what);
        }
        curve_evaluator_free(back);
        curve_evaluator_free(evaluator);
    }
    // A conic about (1, 2, 3) whose axis U is (0, 0.6, 0.8) times the scale, V (0, -0.8, 0.6).
    static curve_evaluator* conic(std::int32_t subkind, double s1, double s2, double scale = 1.0) {
        auto* data = static_cast<curve_conic_data*>(
            guarded_alloc2(1, sizeof(curve_conic_data), "test conic"));
        *data = {-0.5,          0.75, s1, s2, subkind, {1, 2, 3}, {0, 0.6 * scale, 0.8 * scale},
                 {0, -0.8, 0.6}};
        return curve_evaluator_from_data(CLASS_CONIC.value, data);
    }
};

TEST_F(CurveEntities, EveryKindIsMadeOnTheSamePoints) {
    // An arc and an ellipse in a tilted plane (axes (0, 0.6, 0.8) and (0, -0.8, 0.6)).
    const double centre[3] = {1, 2, 3}, axes[6] = {0, 0.6, 0.8, 0, -0.8, 0.6};
    expect_same_curve(arc_evaluator_make(centre, axes, 2.5, 0.25, 2.0), "arc");
    expect_same_curve(conic_evaluator_make(centre, axes, 3.0, 1.5, -1.0, 2.0), "ellipse");
    // A parabola (p10 = 0.5: U twice its unit axis) and a hyperbola (a = 2, b = 1.5: s1 = a / b,
    // s2 = b^2).
    expect_same_curve(conic(CONIC_PARABOLA, 0.5, 0.0, 2.0), "parabola");
    expect_same_curve(conic(CONIC_HYPERBOLA, 2.0 / 1.5, 1.5 * 1.5), "hyperbola");

    const piecewise_vertex vertices[3] = {
        {0.0, {0, 0, 0}, {1, 0, 0}}, {1.0, {1, 1, 0}, {0, 1, 0}}, {2.5, {0, 2, 1}, {-1, 0, 0}}};
    curve_piecewise_data* piecewise = curve_data_piecewise_of(vertices, 3, 0);
    ASSERT_NE(piecewise, nullptr);
    expect_same_curve(curve_evaluator_from_data(CLASS_PIECEWISE.value, piecewise), "piecewise");

    spline_record* spline =
        curve_test::spline_make(3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 2});
    expect_same_curve(spline_evaluator_make(spline), "spline");
}

TEST_F(CurveEntities, ALineRecordsSpanSetsItsEnd) {
    const double start[3] = {1, 2, 3}, direction[3] = {0.5, 0, -1};
    curve_evaluator* line = line_evaluator_make(start, direction, 0.0, 2.0);
    const entity_tag made = made_of(line);
    curve_evaluator* back = curve_evaluator_create(made);
    ASSERT_NE(back, nullptr);
    expect_near(evaluate(*back, back->start), {1, 2, 3}, CLOSE, "start");
    expect_near(evaluate(*back, back->start + back->span), {2, 2, 1}, CLOSE, "end");
    curve_evaluator_free(back);
    curve_evaluator_free(line);
}

TEST_F(CurveEntities, ASplineWhoseEndsMeetIsMadeClosed) {
    struct Case {
        const char* what;
        double last_x;
        std::int32_t flags;
    };
    for (const Case c :
         {Case{"ends meet", 0.0, SPLINE_FLAG_END_AT_START}, Case{"ends apart", 0.5, 0}}) {
        spline_record* spline = curve_test::spline_make(
            3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 3, 0, 1, c.last_x, 0, 0});
        curve_evaluator* evaluator = spline_evaluator_make(spline);
        const entity_tag made = made_of(evaluator);
        curve_evaluator_free(evaluator);
        std::int32_t header[3] = {};
        const attribute_key key = curve_keys::spline_header();
        const std::int32_t row = 1, one = 1;
        attr_get_int_rows(&made, &key, &row, &one, header);
        EXPECT_EQ(header[0], 4) << c.what;
        EXPECT_EQ(header[1], 3) << c.what;
        EXPECT_EQ(header[2], c.flags) << c.what;
    }
}

TEST_F(CurveEntities, NoEvaluatorOrAKindWithoutEntityMakesNothing) {
    entity_tag made = 7;
    std::int32_t status = 0;
    curve_record_to_entity(nullptr, &made, &status);
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(status, 1);

    auto* point =
        static_cast<curve_point_data*>(guarded_alloc2(1, sizeof(curve_point_data), "test point"));
    curve_evaluator* evaluator = curve_evaluator_from_data(CLASS_POINT.value, point);
    made = 7;
    curve_record_to_entity(evaluator, &made, &status);
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(status, 1);
    curve_evaluator_free(evaluator);

    // A conic of a sub-kind without a description is an error.
    curve_evaluator* odd = conic(7, 1.0, 1.0);
    EXPECT_EQ(testsupport::raised([&] { curve_record_to_entity(odd, &made, &status); }),
              GENERIC_ERROR_CODE);
    curve_evaluator_free(odd);
}

TEST_F(CurveEntities, KernelEdgesBecomeFinishedEntitiesWithDisplayWords) {
    const std::int32_t sheet = curve_test::cylinder_sheet();
    for (const std::int32_t kind : {KERNEL_LINE, KERNEL_CIRCLE}) {
        const std::int32_t edge = edge_of_kind(sheet, kind);
        const double tolerance = 1e-6;
        double interval[2] = {}, kernel_interval[2] = {};
        std::int32_t sense = 0, error = -1;
        entity_tag made = 0;
        kernel_edge_to_entity(edge, &tolerance, &made, interval, &sense, &error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(made, 0u);
        EXPECT_EQ(entity_state(&made), ENTITY_STATE_COMPLETE);
        property_values words{};
        const std::int32_t all = 21;
        entity_get_property(&made, &all, &words);
        EXPECT_EQ(words.second_value, DEFAULT_DISPLAY_WORD);
        EXPECT_NE(words.first_value, 0);

        // Its ends are those of the kernel's edge.
        curve_evaluator* kernel =
            kernel_edge_curve_evaluator(edge, &tolerance, kernel_interval, &sense, &error);
        curve_evaluator* back = curve_evaluator_create(made);
        ASSERT_NE(back, nullptr);
        expect_near(evaluate(*back, back->start), evaluate(*kernel, kernel_interval[0]), 1e-7,
                    "start");
        expect_near(evaluate(*back, back->start + back->span),
                    evaluate(*kernel, kernel_interval[1]), 1e-7, "end");
        curve_evaluator_free(back);
        curve_evaluator_free(kernel);
    }
}

// Made with another length factor than the extraction's (the first unit factor), an edge's curve
// is the same curve with every length scaled: a line, an arc (centre and radius) and an ellipse
// (centre and semi-axes) trace the same points times the ratio of the factors, over the same
// parameters.
TEST_F(CurveEntities, AKernelEdgeIsMadeWithTheCallersLengthFactor) {
    unit_factors_set(2.0, 0.5);
    const std::int32_t sheet = curve_test::cylinder_sheet();
    const std::int32_t ellipse =
        curve_test::items_of(curve_test::stored_bodies()[2], KERNEL_EDGE)[0];
    const struct {
        const char* what;
        std::int32_t edge;
    } edges[] = {{"line", edge_of_kind(sheet, KERNEL_LINE)},
                 {"arc", edge_of_kind(sheet, KERNEL_CIRCLE)},
                 {"ellipse", ellipse}};
    for (const auto& e : edges) {
        const double tolerance = 1e-6;
        double interval[2] = {}, scaled_interval[2] = {};
        std::int32_t sense = 0, error = -1;
        entity_tag by_first = 0, by_half = 0;
        kernel_edge_to_entity(e.edge, &tolerance, &by_first, interval, &sense, &error);
        ASSERT_EQ(error, 0) << e.what;
        kernel_edge_to_entity_scaled(e.edge, &tolerance, 0.5, &by_half, scaled_interval, &sense,
                                     &error);
        ASSERT_EQ(error, 0) << e.what;
        EXPECT_EQ(scaled_interval[0], interval[0]) << e.what;
        EXPECT_EQ(scaled_interval[1], interval[1]) << e.what;
        curve_evaluator* first = curve_evaluator_create(by_first);
        curve_evaluator* half = curve_evaluator_create(by_half);
        ASSERT_NE(first, nullptr) << e.what;
        ASSERT_NE(half, nullptr) << e.what;
        EXPECT_EQ(half->kind, first->kind) << e.what;
        for (int step = 0; step <= 4; ++step) {
            const Point at = evaluate(*first, first->start + first->span * step / 4.0);
            expect_near(evaluate(*half, half->start + half->span * step / 4.0),
                        {at[0] / 4, at[1] / 4, at[2] / 4}, 1e-9, e.what);
        }
        curve_evaluator_free(half);
        curve_evaluator_free(first);
    }
}

TEST_F(CurveEntities, TheCurveOfAKernelBackedEntityIsMadeStyledOrPlain) {
    const std::int32_t edge = edge_of_kind(curve_test::cylinder_sheet(), KERNEL_CIRCLE);
    const entity_tag carrier_edge = carrier(3, edge);
    for (const std::int32_t styled : {0, 1}) {
        const double tolerance = 1e-6;
        double interval[2] = {};
        std::int32_t sense = 0, error = -1;
        entity_tag made = 0;
        entity_curve_to_entity({carrier_edge, &tolerance, &made, interval, &sense, &error}, styled);
        ASSERT_EQ(error, 0);
        ASSERT_NE(made, 0u);
        curve_evaluator* back = curve_evaluator_create(made);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, CLASS_ARC.value);
        EXPECT_NEAR(back->span, PI, 1e-7);  // half a turn
        curve_evaluator_free(back);
    }
    // An entity without a kernel edge gives an error and no entity.
    const double tolerance = 1e-6;
    double interval[2] = {};
    std::int32_t sense = 0, error = 0;
    entity_tag made = 7;
    entity_curve_to_entity_plain({make(70, 3), &tolerance, &made, interval, &sense, &error});
    EXPECT_EQ(made, 0u);
}

}  // namespace
