// Coordinates of the current container in the second current container's: lengths scale by the
// two containers' unit factors, there and back; other coordinate systems and two containers of
// one unit leave them as they are; rotations keep their directions.
#include <gtest/gtest.h>

#include "entitydb/entitydb_test_support.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {

// Checks two pieces of geometry arithmetic: converting points and matrices between numbered
// coordinate systems, and intersecting two lines. For the conversions the fixture makes two models
// and registers one as the current second before the test body runs; the test then writes unit
// kinds straight into their settings records and takes the expected factor from
// container_unit_factor. The line intersections need no model and run from a table of cases.
class Conversion : public testing::Test {
protected:
    void SetUp() override {
        current = entitydb_test::model_current("current");
        second = entitydb_test::model("second");
        set_current_second_raw(second.id);
    }
    static void unit_kind_set(const entitydb_test::Model& model, std::uint32_t kind) {
        object_word_set(container_settings_record(model.id), SETTINGS_UNIT_KIND_WORD, kind);
    }
    entitydb_test::Model current, second;
};

TEST_F(Conversion, LengthsGoBetweenTheTwoContainersByTheirUnitFactors) {
    unit_kind_set(current, 0);
    unit_kind_set(second, 1);
    const double f = container_unit_factor(second.id) / container_unit_factor(current.id);
    // With equal factors the table below would pass even if coord_convert did nothing, so the test
    // stops here.
    ASSERT_NE(f, 1.0);
    struct Case {
        std::int32_t from, to;
        double factor;
    };
    // Only the pair 3 and 4 scales, by f one way and 1/f the other; a pair with system 1 or 2 in
    // it expects factor 1.
    const Case cases[] = {{3, 4, f}, {4, 3, 1.0 / f}, {3, 3, 1.0}, {1, 4, 1.0}, {3, 2, 1.0}};
    const double point[3] = {1.5, -2.0, 40.0};
    for (const Case& c : cases) {
        double out[3];
        coord_convert(c.from, c.to, point, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(out[k], point[k] * c.factor) << c.from << " to " << c.to;
    }
    double there[3], back[3];
    coord_convert(3, 4, point, there);
    coord_convert(4, 3, there, back);
    // Scaling by f and then by 1/f may round, hence a tolerance here, whereas the equal-unit check
    // below is exact.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], point[k], 1e-12);

    // One unit in both containers: nothing changes.
    unit_kind_set(second, 0);
    coord_convert(3, 4, point, there);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(there[k], point[k]);

    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    double turned[9];
    matrix_convert(3, 4, rotation, turned);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(turned[k], rotation[k]);
}

}  // namespace

namespace {

TEST(LineIntersection, CrossingSkewParallelAndDegenerateLines) {
    struct Case {
        const char* what;
        double a1[3], b1[3], a2[3], b2[3];
        std::int32_t code;
        double point[3];
    };
    // Code 4 goes with lines that meet, even outside the given points, 3 with skew lines and 2
    // with no single answer. In the skew case the nearest points are (2,0,0) and (2,0,2), so the
    // expected point is their midpoint (2,0,1).
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {10, 0, 0}, {4, -1, 0}, {4, 3, 0}, 4, {4, 0, 0}},
        {"meeting beyond both ends", {0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {5, 2, 0}, 4, {5, 0, 0}},
        {"passing above each other", {0, 0, 0}, {1, 0, 0}, {2, -1, 2}, {2, 1, 2}, 3, {2, 0, 1}},
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 2, {9, 9, 9}},
        {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 2, {9, 9, 9}},
        {"coincident points", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, 2, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        std::int32_t code = 0;
        // The nines show that code 2 leaves the caller's point unwritten.
        double point[3] = {9, 9, 9};
        geometry_op_six(c.a1, c.b1, c.a2, c.b2, &code, point);
        EXPECT_EQ(code, c.code) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(point[k], c.point[k], 1e-12) << c.what;
    }
}

}  // namespace
