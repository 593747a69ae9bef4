// The geometric converters over a model archive made by the model builder and opened through the
// model-data services: what each class makes and files, the piecewise curve and spline
// exceptions, reader failures, spline substitution and the reference marker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/convert/spline_substitute.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_geometry.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

// Must differ from 0, which list_of gives for an entity that was not filed; the failure tests
// depend on that difference.
constexpr std::int32_t LIST = 1;

// One entity of every geometric kind the builder makes; the spline's knots run from 0 to 2 and
// its first weight is 2, so that its replacement differs from it.
constexpr const char* CURVES =
    "point     1 2  1 2 3\n"
    "line      1 1  0 0 0  10 0 0\n"
    "arc       3 4  5 5 0  5  0 180\n"
    "conic     1 4  ellipse   60 0 0   20 10   30   0 3\n"
    "conic     2 6  parabola  0 -40 0  0.1 0   15   -2 2\n"
    "conic     2 6  hyperbola 3 4 0  2 1   60   -1 1\n"
    "spline    1 2  3 4   0 0 0 2  10 20 0 1  30 20 0 1  40 0 0 1   0 0 0 1 2 2 2\n"
    "piecewise 3 1  2  0 0 0 0 1 0 0  1 10 5 0 0 1 0\n";

// Queries the model anew at each call, so a count taken later in a test shows entities created or
// deleted since.
std::vector<entity_tag> of_class(std::int32_t class_code) {
    return model_data_test::entities_of_class(static_cast<std::uint32_t>(model_current()),
                                              class_code);
}

using neutral_fixture::class_of;
using neutral_fixture::elements;
using neutral_fixture::list_of;

// Gives each test its own freshly built model and a reset neutral store, so entities that one test
// adds cannot change the counts in another.
class GeometricConverters : public testing::Test {
protected:
    // The model-data services must be running before the built model can be opened through them. A
    // fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(CURVES, dir.file("curves.mdl")), 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    }
    // The neutral store goes first, while the model its entities link to is still open, and its
    // teardown is itself checked for status 0.
    void TearDown() override {
        EXPECT_EQ(neutral_store_teardown(), 0);
        input_model_close();
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the directory
    // exists for as long as the model file is open.
    testsupport::TempDir dir{"conv."};
};

// One pointer serves all the conversions, since each converter resets the slot to null before it
// does anything else.
TEST_F(GeometricConverters, EachClassMakesItsNeutralEntityFromTheStoredGeometry) {
    neutral_entity* made = nullptr;
    ASSERT_EQ(of_class(2).size(), 1u);
    ASSERT_EQ(convert_class2(of_class(2)[0], LIST, &made), 0);
    EXPECT_EQ(class_of(made), 20);
    EXPECT_EQ(list_of(made), LIST);
    // The link leads from the neutral entity back to the tag of the model entity it was made from.
    EXPECT_EQ(made->link, of_class(2)[0]);
    const auto point = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(point.size(), 1u);
    EXPECT_EQ(point[0].x, 1.0);
    EXPECT_EQ(point[0].z, 3.0);

    ASSERT_EQ(convert_class3(of_class(3)[0], LIST, &made), 0);
    EXPECT_EQ(class_of(made), 30);
    EXPECT_EQ(list_of(made), LIST);
    const auto ends = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(ends.size(), 2u);  // start first
    EXPECT_EQ(ends[0].x, 0.0);
    EXPECT_EQ(ends[1].x, 10.0);

    ASSERT_EQ(convert_class5(of_class(5)[0], LIST, &made), 0);
    EXPECT_EQ(class_of(made), 50);
    const auto angles = elements<double>(made, nattr_params);
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_DOUBLE_EQ(angles[0], 0.0);
    // The model text gives the arc's end as 180, so this also fixes the unit of the stored angles
    // as radians.
    EXPECT_DOUBLE_EQ(angles[1], M_PI);
    EXPECT_EQ(elements<neutral_point>(made, nattr_points)[0].y, 5.0);
    EXPECT_EQ(elements<double>(made, nattr_radius), std::vector<double>{5.0});

    // In the model text a vertex is its parameter, three point coordinates and three tangent
    // components. The second one, 1 10 5 0 0 1 0, has parameter 1, point (10, 5, 0) and tangent
    // (0, 1, 0).
    ASSERT_EQ(convert_class8(of_class(8)[0], LIST, &made, PIECEWISE_OPEN), 0);
    EXPECT_EQ(class_of(made), 80);
    EXPECT_EQ(elements<double>(made, nattr_param_values), (std::vector<double>{0.0, 1.0}));
    const auto vertices = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(vertices.size(), 4u);  // point, tangent of each vertex
    EXPECT_EQ(vertices[0].y, 0.0);
    EXPECT_EQ(vertices[1].x, 1.0);
    EXPECT_EQ(vertices[2].x, 10.0);
    EXPECT_EQ(vertices[3].y, 1.0);
}

// The three conics: their points share the plane's height, and the implicit equation the
// converter stores holds at points of the curve as the curve layer evaluates it.
TEST_F(GeometricConverters, ConicCoefficientsDescribeTheEvaluatedCurve) {
    const std::vector<entity_tag> conics = of_class(6);
    ASSERT_EQ(conics.size(), 3u);
    for (const entity_tag conic : conics) {
        // The subtype is taken from the model, as the converter only passes on what it is given.
        const std::int32_t subtype = entity_subtype_code(&conic);
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_class6(conic, LIST, &made, subtype), 0);
        EXPECT_EQ(class_of(made), 60);
        EXPECT_EQ(elements<std::int32_t>(made, nattr_ints), std::vector<std::int32_t>{subtype});
        const auto points = elements<neutral_point>(made, nattr_points);
        ASSERT_EQ(points.size(), 3u);
        // Comparing with the last point covers the shared height without naming it, so the loop
        // serves all three conics.
        for (const neutral_point& p : points) EXPECT_EQ(p.z, points[2].z);
        // Eight values are stored, but only slots 2 to 7 form the equation evaluated below; slots
        // 0 and 1 take no part in it.
        const auto c = elements<double>(made, nattr_conic_coeffs);
        ASSERT_EQ(c.size(), 8u);
        const auto range = elements<double>(made, nattr_param_values);
        ASSERT_EQ(range.size(), 2u);
        // A hyperbola keeps the angles it stores, which the drawing maps through b tan t (it was
        // given b tan t, mapped once more).
        if (subtype == CONIC_HYPERBOLA) {
            EXPECT_EQ(range, (std::vector<double>{-1.0, 1.0}));
        }
        curve_evaluator* evaluator = curve_evaluator_create(conic);
        ASSERT_NE(evaluator, nullptr);
        // Both ends of the range and one point off its middle. For the hyperbola's range of -1 to
        // 1, 0.3 gives the parameter -0.4, where symmetry cannot hide a wrong sign in a linear or
        // mixed term.
        for (const double f : {0.0, 0.3, 1.0}) {
            curve_eval_result at{};
            // The evaluator works from the model entity and not from the neutral one, so the
            // coefficients are checked against an independent source.
            curve_evaluate(evaluator, 0, range[0] + f * (range[1] - range[0]), &at);
            const double x = at.values[0], y = at.values[1];
            const double value =
                c[2] * x * x + c[3] * x * y + c[4] * y * y + c[5] * x + c[6] * y + c[7];
            // The equation is not normalised, so the tolerance applies to its raw value and is not
            // a distance from the curve.
            EXPECT_NEAR(value, 0.0, 1e-9) << "subtype " << subtype << " at " << f;
        }
        curve_evaluator_free(evaluator);
    }
}

// The stored spline is read through its replacement (knots on [0, 1], first weight 1), which
// is gone from the model afterwards.
TEST_F(GeometricConverters, ASplineIsConvertedFromItsReplacementWhichIsDeletedAfterwards) {
    // With exactly one spline before the conversion, the same count afterwards shows that the
    // replacement was deleted.
    ASSERT_EQ(of_class(9).size(), 1u);
    neutral_entity* made = nullptr;
    ASSERT_EQ(convert_class9(of_class(9)[0], LIST, &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(class_of(made), 90);
    EXPECT_EQ(list_of(made), LIST);
    // The link must name the stored spline; a link to the replacement would point at a deleted
    // entity.
    EXPECT_EQ(made->link, of_class(9)[0]);
    EXPECT_EQ(of_class(9).size(), 1u);
    const auto header = elements<neutral_spline_header>(made, nattr_spline_header);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].order, 3);
    EXPECT_EQ(header[0].count, 4);
    // The stored knots 0 0 0 1 2 2 2 are halved to fit [0, 1], which puts the inner knot at 0.5.
    // There are 4 + 3 = 7 of them.
    EXPECT_EQ(elements<double>(made, nattr_knots), (std::vector<double>{0, 0, 0, 0.5, 1, 1, 1}));
    const auto poles = elements<neutral_control_point>(made, nattr_control_points);
    ASSERT_EQ(poles.size(), 4u);
    // The stored weights 2 1 1 1 are divided by the first, so pole 0 gets 2 / 2 = 1 and pole 1
    // gets 1 / 2 = 0.5.
    EXPECT_EQ(poles[0].weight, 1.0);
    EXPECT_EQ(poles[1].weight, 0.5);
    EXPECT_EQ(poles[1].x, 5.0);  // homogeneous: 10 x 0.5
    ASSERT_EQ(elements<neutral_period>(made, nattr_periods).size(), 1u);
    EXPECT_EQ(elements<neutral_period>(made, nattr_periods)[0].period, 0.0);
}

// The first part checks which sizes are converted and filed, the second which splines are read as
// stored instead of through a replacement.
TEST_F(GeometricConverters, SplineSizesDecideWhetherItIsRebuiltAndConverted) {
    // Six knots serve both cases, as 3 + 3 and 2 + 4 are both 6.
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    const double poles[12] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    struct Case {
        const char* what;
        std::int32_t count, order;
        bool filed;
    } const cases[] = {
        {"count equal to the order", 3, 3, true},
        {"fewer control points than the order", 2, 4, false},
    };
    for (const Case& c : cases) {
        const entity_tag spline = spline_entity_make(c.count, c.order, 0, knots, poles);
        neutral_entity* made = nullptr;
        // The status is 0 in both cases, so only the slot tells a converted spline from one that
        // was passed over.
        EXPECT_EQ(convert_class9(spline, LIST, &made), 0) << c.what;
        if (c.filed) {
            ASSERT_NE(made, nullptr) << c.what;
            EXPECT_EQ(list_of(made), LIST) << c.what;
            EXPECT_EQ(elements<double>(made, nattr_knots).size(), 6u) << c.what;
        } else {
            EXPECT_EQ(made, nullptr) << c.what;
        }
    }

    // Order 1 or a single pole: converted as stored; an unusable spline leaves nothing behind.
    const double zero_weight[12] = {0, 0, 0, 0, 1, 1, 0, 1, 2, 0, 0, 1};
    // Counted after the two cases above have added their own splines, so that only the loop below
    // changes the number.
    const std::size_t before = of_class(9).size();
    // The three cases are a single pole of order 1, three poles of order 1, and a first weight of
    // 0, which could not be scaled to 1.
    for (const auto& [count, order, weights] :
         {std::tuple{1, 1, poles}, std::tuple{3, 1, poles}, std::tuple{3, 3, zero_weight}}) {
        const entity_tag spline = spline_entity_make(count, order, 0, knots, weights);
        entity_tag used = 0;
        spline_substitute_get(&spline, &used);
        // Getting the same tag back means no replacement was made.
        EXPECT_EQ(used, spline) << count << " " << order;
    }
    // The loop itself adds three splines, and any more would be a replacement left behind.
    EXPECT_EQ(of_class(9).size(), before + 3);
}

// Builds the short curve directly in the model, since the one in the model text has two vertices.
TEST_F(GeometricConverters, PiecewiseCurveOfOneVertexIsMadeButNotFiled) {
    const entity_tag curve = of_class(8)[0];
    const attribute_key key = curve_keys::piecewise_vertices();
    const std::int32_t one = 1;
    // Laid out as in the model text: parameter 0, point (1, 1, 1), tangent (1, 0, 0).
    const double vertex[7] = {0, 1, 1, 1, 1, 0, 0};
    const std::int32_t piecewise = CLASS_PIECEWISE.value, open = PIECEWISE_OPEN;
    entity_tag single = 0;
    entity_create_in_context(&piecewise, &open, &single);
    std::int32_t row = 0;
    attr_append_doubles(&single, &key, &one, vertex, &row);
    neutral_entity* made = nullptr;
    // The vertex count is read without error, so the result is the code for too few vertices
    // alone.
    EXPECT_EQ(convert_class8(single, LIST, &made, PIECEWISE_OPEN), 42);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(class_of(made), 80);
    EXPECT_EQ(list_of(made), 0);
    // The converter returns before its first append, so the attribute has no elements at all, not
    // zeroed ones.
    EXPECT_TRUE(elements<neutral_point>(made, nattr_points).empty());
    EXPECT_NE(curve, single);
}

// A reader asked for an entity of another class fails: 43 is OR-ed in, the entity is handed
// over but neither filled nor filed.
TEST_F(GeometricConverters, AReaderFailureLeavesTheEntityUnfiled) {
    const entity_tag point = of_class(2)[0];
    // The table holds converters that share the three-argument signature; those for conics and
    // piecewise curves also take a subtype and do not fit it.
    struct Case {
        const char* what;
        std::int32_t (*convert)(entity_tag, std::int32_t, neutral_entity**);
    } const cases[] = {
        {"line", convert_class3},   {"arc", convert_class5},         {"spline", convert_class9},
        {"frame", convert_class55}, {"two points", convert_class46}, {"class 29", convert_class29},
    };
    for (const Case& c : cases) {
        neutral_entity* made = nullptr;
        const std::int32_t status = c.convert(point, LIST, &made);
        // Masking allows for further bits from later steps, as statuses are OR-ed, but requires
        // every bit of 43.
        EXPECT_EQ(status & 43, 43) << c.what;
        // This matters most for the spline, which reaches the slot by a separate path when its
        // size read fails.
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(list_of(made), 0) << c.what;
    }
}

TEST_F(GeometricConverters, FramesTwoPointEntitiesAndClass29Records) {
    // The model text lists no frame, so the frames found here come with the built model itself.
    const std::vector<entity_tag> frames = of_class(55);
    ASSERT_FALSE(frames.empty());
    neutral_entity* made = nullptr;
    ASSERT_EQ(convert_class55(frames[0], LIST, &made), 0);
    EXPECT_EQ(class_of(made), 550);
    std::int32_t mark = 0;
    ASSERT_EQ(neutral_entity_get_mark(made, &mark), NEUTRAL_OK);
    // The frame converter marks its own entity with 2 after filing it.
    EXPECT_EQ(mark, 2);
    const auto matrix = elements<neutral_matrix>(made, nattr_matrix);
    ASSERT_EQ(matrix.size(), 1u);
    // Values 0 and 4 lie on the diagonal of the 3 by 3 matrix and value 1 off it, as expected of
    // an identity frame.
    EXPECT_EQ(matrix[0].values[0], 1.0);
    EXPECT_EQ(matrix[0].values[4], 1.0);
    EXPECT_EQ(matrix[0].values[1], 0.0);

    // Counts and codes are named constants because the access functions take them by address.
    const std::int32_t no_subtype = 0, one = 1, two = 2;
    std::int32_t row = 0;
    const std::int32_t two_point_class = 46, record_class = 29;
    entity_tag two_points = 0, record = 0;
    entity_create_in_context(&two_point_class, &no_subtype, &two_points);
    const double points[6] = {1, 2, 3, 4, 5, 6};
    // Two rows of three doubles, so the second point is (4, 5, 6) and its x is the 4 checked
    // below.
    attr_append_doubles(&two_points, &access_keys::POINTS, &two, points, &row);
    ASSERT_EQ(convert_class46(two_points, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 460);
    const auto pair = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[1].x, 4.0);

    entity_create_in_context(&record_class, &no_subtype, &record);
    // The same six numbers go in as a single row, which the converter splits back into two points.
    attr_append_doubles(&record, &access_keys::REALS6, &one, points, &row);
    ASSERT_EQ(convert_class29(record, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 290);
    EXPECT_EQ(elements<neutral_point>(made, nattr_points).size(), 2u);
    EXPECT_EQ(elements<double>(made, nattr_scalar), std::vector<double>{1.0});
}

// A line fails the first condition of the converter, which counts as success with nothing made:
// status 0 and a null slot.
TEST_F(GeometricConverters, AnEntityThatIsNoReferenceMakesNoMarker) {
    neutral_entity* made = nullptr;
    EXPECT_EQ(convert_reference_record(of_class(3)[0], LIST, &made), 0);
    EXPECT_EQ(made, nullptr);
}

}  // namespace
