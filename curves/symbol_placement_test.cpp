#include "curves/symbol_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

namespace {

constexpr double NEAR = 1e-12;
constexpr std::int32_t cell(std::int32_t x, std::int32_t y) {
    return (x << 7) | y;
}

// A symbol whose reference cell is (32, 64) (half a scale left of the grid's middle) laid from
// (1, 1, 0) to (1, 5, 0) at scale 2: its reference cell lands on `from`, x runs towards `to`, y a
// quarter turn to the left of it (to the right when mirrored by either flag).
TEST(SymbolPlacement, TheReferenceCellLandsOnFromAndXRunsTowardsTo) {
    const std::int32_t header[2] = {cell(32, 64), cell(96, 64)};
    const double from[3] = {1, 1, 0}, to[3] = {1, 5, 0};
    struct Case {
        std::int32_t flag2, flag1;
        double y_side;  // x of the reference cell moved half a scale along y
    } cases[] = {{0, 0, 0.0}, {2, 0, 2.0}, {0, 1, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag2 + c.flag1);
        double placement[12], at[3];
        stroke_symbol_placement(header, from, to, c.flag2, c.flag1, 2.0, 2.0, placement);
        stroke_symbol_point(placement, header[0], 2.0, 2.0, at);
        EXPECT_NEAR(at[0], 1.0, NEAR);
        EXPECT_NEAR(at[1], 1.0, NEAR);
        stroke_symbol_point(placement, cell(64, 64), 2.0, 2.0, at);
        EXPECT_NEAR(at[1], 2.0, NEAR);  // half a scale along x from the reference
        stroke_symbol_point(placement, cell(32, 96), 2.0, 2.0, at);
        EXPECT_NEAR(at[0], c.y_side, NEAR);
        EXPECT_NEAR(at[2], 0.0, NEAR);
    }
}

// The turn mirrors the placed symbol in the vertical plane through the point that holds the
// direction; a vertical or zero direction leaves it as it is.
TEST(SymbolPlacement, TheTurnMirrorsAboutTheLineThroughThePoint) {
    const std::int32_t header[2] = {cell(64, 64), 0};
    const double from[3] = {2, 3, 0}, to[3] = {6, 3, 0};
    double placement[12], at[3];
    stroke_symbol_placement(header, from, to, 0, 0, 1.0, 1.0, placement);
    const double diagonal[3] = {1, 1, 0}, point[3] = {2, 3, 0};
    stroke_symbol_turn(point, diagonal, placement);
    // (3, 3) mirrored about the line y - 3 = x - 2 is (2, 4); (2, 4) is (3, 3).
    stroke_symbol_point(placement, cell(96, 64), 2.0, 2.0, at);
    EXPECT_NEAR(at[0], 2.0, NEAR);
    EXPECT_NEAR(at[1], 4.0, NEAR);
    stroke_symbol_point(placement, cell(64, 96), 2.0, 2.0, at);
    EXPECT_NEAR(at[0], 3.0, NEAR);
    EXPECT_NEAR(at[1], 3.0, NEAR);

    double kept[12], before[12];
    stroke_symbol_placement(header, from, to, 0, 0, 1.0, 1.0, kept);
    std::copy(kept, kept + 12, before);
    const double upward[3] = {0, 0, 1};
    stroke_symbol_turn(point, upward, kept);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(kept[k], before[k]) << k;
}

// A symbol annotation's placement: from A to B, from B to A reversed, and with both flags turned
// about A by the angle.
TEST(SymbolPlacement, ASymbolAnnotationIsLaidFromItsPointsAndTurnedByItsAngle) {
    const std::int32_t header[2] = {cell(64, 64), 0};
    const double a[3] = {2, 3, 0}, b[3] = {6, 3, 0};
    struct Case {
        std::int32_t flags;
        double x, y;  // where the cell one scale along x lands
    } cases[] = {{0, 3, 3},
                 {SYMBOL_FLAG_REVERSED, 5, 3},
                 {SYMBOL_FLAG_TURNED, 3, 3},
                 {SYMBOL_FLAG_TURNED | SYMBOL_FLAG_REVERSED, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        double placement[12], at[3];
        symbol_annotation_placement(header, a, b, c.flags, std::numbers::pi / 2, 1.0, 1.0,
                                    placement);
        stroke_symbol_point(placement, cell(96, 64), 2.0, 2.0, at);
        EXPECT_NEAR(at[0], c.x, NEAR);
        EXPECT_NEAR(at[1], c.y, NEAR);
    }
}

}  // namespace
