// The placement services of the shared model services: a composed matrix made rigid again (a
// skewed and stretched rotation, the rounding of quarter turns, axes that span no plane), a
// vector turned in place, and the record evaluation of each kind of transform source on the real
// store and kernel.
#include "services/shared/entity_transforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "archive/archive.h"
#include "model/features/placements.h"
#include "model/nodes/nodes_test_support.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

using matrix = std::array<double, 16>;

double column_dot(const matrix& m, int a, int b) {
    return m[a] * m[b] + m[4 + a] * m[4 + b] + m[8 + a] * m[8 + b];
}

TEST(MatrixCleanup, AComposedMatrixIsMadeRigidAgain) {
    // A first axis stretched to length 2 and a second one leaning towards it: the axes become
    // unit and square, the third their cross product; the translation stays.
    matrix skewed = {2, 0.1, 0, 5, 0, 1, 0, 6, 0, 0, 3, 7, 0.5, 0.5, 0.5, 2};
    matrix4_cleanup(skewed.data());
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(column_dot(skewed, a, b), a == b ? 1.0 : 0.0, 1e-15) << a << b;
    EXPECT_EQ(skewed, (matrix{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}));

    // A quarter turn made from a rounded angle: its entries become exactly 0 and 1.
    const double c = std::cos(std::acos(-1.0) / 2), s = std::sin(std::acos(-1.0) / 2);
    matrix turn = {c, -s, 0, 1, s, c, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    ASSERT_NE(turn[0], 0.0);
    matrix4_cleanup(turn.data());
    EXPECT_EQ(turn, (matrix{0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));

    // A first axis of no length spans no plane: the matrix is left as it is.
    matrix flat = {0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const matrix kept = flat;
    matrix4_cleanup(flat.data());
    EXPECT_EQ(flat, kept);
}

TEST(VectorTransforms, AVectorTurnsInPlaceWithoutTheTranslation) {
    const matrix turn = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    double v[3] = {1, 2, 3};
    matrix_apply_vector(v, turn.data(), v);
    EXPECT_EQ(v[0], -2.0);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], 3.0);
}

class RecordEvaluation : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        unit_factors_set(1.0, 0.5);
    }
    // The kernel transform read back: its translation in kernel lengths.
    static std::array<double, 12> read_back(std::int32_t transform) {
        std::array<double, 12> frame{};
        std::int32_t error = 0;
        kernel_entry_196(&transform, frame.data(), &error);
        EXPECT_EQ(error, 0);
        return frame;
    }
};

TEST_F(RecordEvaluation, EachSourceGivesItsPlacementInKernelLengths) {
    const matrix turn = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    persistent_object* placement = placement_object_create(turn.data());
    persistent_object* record = nullptr;
    std::int32_t status = -1;
    (void)relation_record_create(RELATION_ROLE_OWN, nullptr, turn.data(), &record, &status);
    persistent_object* placed = new_node();
    object_ref_set(placed, NODE_PLACEMENT_RECORD, record);
    const std::array<double, 12> expected = {0, -1, 0, 5, 1, 0, 0, 10, 0, 0, 1, 15};
    for (persistent_object* source : {placement, record, placed}) {
        std::int32_t transform = 0;
        std::int32_t kernel_status = -1;
        record_transform_eval(source, &transform, &kernel_status);
        ASSERT_EQ(kernel_status, 0);
        EXPECT_EQ(read_back(transform), expected);
    }
    // A node without an own record stands for the identity.
    std::int32_t transform = 0;
    std::int32_t kernel_status = -1;
    record_transform_eval(new_node(), &transform, &kernel_status);
    ASSERT_EQ(kernel_status, 0);
    EXPECT_EQ(read_back(transform), (std::array<double, 12>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // A source of another class gives no transform.
    transform = 0;
    record_transform_eval(placement_group_create(), &transform, &kernel_status);
    EXPECT_EQ(kernel_status, GENERIC_ERROR_CODE);
    EXPECT_EQ(transform, 0);
}

}  // namespace
