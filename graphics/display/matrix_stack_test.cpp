// Display matrix stack: a push of the identity and its pop leave the 3x3 part bit for bit, nested
// placements compose in order, the pop carries the caller's point out under device viewing only,
// the translation never moves, the seventh push and a pop of an empty stack are refused, and an
// entity's open placement does not leak into the next entity.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/display/device.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/viewing.h"

namespace {

using display_test::raised;

// A viewing transform whose entries are not exact in binary.
constexpr display_matrix viewing_transform = {{0.1, 0.7, -0.3, 1.0 / 3, 0.2, 0.9, -0.6, 0.4, 0.11},
                                              {5.5, -2.25, 0.125}};

bool same_bits(const double* a, const double* b, int count) {
    return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(count)) == 0;
}

void multiply(const double a[9], const double b[9], double out[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

TEST(DisplayMatrixStack, IdentityPushAndPopLeaveTheTransformBitForBit) {
    display_matrix_set(viewing_transform);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    display_matrix_push(identity);
    EXPECT_EQ(display_matrix_depth(), 1);
    EXPECT_TRUE(same_bits(display_matrix_get().m, viewing_transform.m, 9));
    double point[3] = {1, 2, 3};
    display_matrix_pop(point);
    EXPECT_EQ(display_matrix_depth(), 0);
    EXPECT_TRUE(same_bits(display_matrix_get().m, viewing_transform.m, 9));
}

TEST(DisplayMatrixStack, NestedPlacementsComposeAndPopInTurn) {
    display_matrix_set(viewing_transform);
    const double p1[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn
    const double p2[9] = {2, 0, 0, 0, 3, 0, 0, 0, 1};   // a scale
    display_matrix_push(p1);
    const display_matrix after_first = display_matrix_get();
    display_matrix_push(p2);
    double s_p1[9], expected[9];
    multiply(viewing_transform.m, p1, s_p1);
    multiply(s_p1, p2, expected);
    EXPECT_TRUE(same_bits(display_matrix_get().m, expected, 9));
    // The translation is the same at every level.
    EXPECT_TRUE(same_bits(display_matrix_get().t, viewing_transform.t, 3));
    double point[3] = {1, 0, 0};
    display_matrix_pop(point);
    EXPECT_TRUE(same_bits(display_matrix_get().m, after_first.m, 9));
    display_matrix_pop(point);
    EXPECT_TRUE(same_bits(display_matrix_get().m, viewing_transform.m, 9));
    EXPECT_TRUE(same_bits(display_matrix_get().t, viewing_transform.t, 3));
}

TEST(DisplayMatrixStack, PopCarriesThePointOutOnlyUnderDeviceViewing) {
    const display_matrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {7, 8, 9}};
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (std::int32_t viewing : {0, 1}) {
        device_does_viewing_set(viewing);
        display_matrix_set(identity);
        display_matrix_push(turn);
        double point[3] = {1, 0, 5};
        display_matrix_pop(point);
        if (viewing != 0) {  // through the placement still active, not through the translation
            EXPECT_EQ(point[0], 0.0);
            EXPECT_EQ(point[1], 1.0);
        } else {
            EXPECT_EQ(point[0], 1.0);
            EXPECT_EQ(point[1], 0.0);
        }
        EXPECT_EQ(point[2], 5.0);
    }
}

TEST(DisplayMatrixStack, RefusesASeventhPushAndAPopOfNothing) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double point[3] = {};
    EXPECT_EQ(raised([&] { display_matrix_pop(point); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(display_matrix_depth(), 0);
    for (int k = 0; k < DISPLAY_MATRIX_STACK_SIZE; ++k)
        EXPECT_EQ(raised([&] { display_matrix_push(identity); }), 0) << k;
    EXPECT_EQ(raised([&] { display_matrix_push(identity); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(display_matrix_depth(), DISPLAY_MATRIX_STACK_SIZE);
    for (int k = 0; k < DISPLAY_MATRIX_STACK_SIZE; ++k) display_matrix_pop(point);
    EXPECT_EQ(display_matrix_depth(), 0);
}

TEST(DisplayMatrixStack, AnOpenPlacementDoesNotLeakIntoTheNextEntity) {
    display_matrix_set(viewing_transform);
    const double scale[9] = {4, 0, 0, 0, 4, 0, 0, 0, 4};
    display_matrix_push(scale);
    display_matrix_push(scale);
    display_matrix_depth_reset();
    EXPECT_EQ(display_matrix_depth(), 0);
    EXPECT_TRUE(same_bits(display_matrix_get().m, viewing_transform.m, 9));
}

TEST(DisplayMatrixStack, PlacedConicTestPopsWithTheHitPoint) {
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const std::int32_t header[4] = {};
    const double geometry[12] = {};
    double hit_point[3];
    std::int32_t hit = -1;
    EXPECT_EQ(pick_test_conic_placed(header, geometry, turn, hit_point, &hit), 0);
    EXPECT_EQ(hit, 1) << "a device that applies the viewing shows every chord";
    EXPECT_EQ(display_matrix_depth(), 0);
}

}  // namespace
