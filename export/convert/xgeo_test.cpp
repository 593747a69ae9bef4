// The exporter's vector and matrix arithmetic: the snaps to exact values, the two transform
// conventions, the in-place products and the compositions that the resolution of the drawing
// builds its transforms with.
#include "export/convert/xgeo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Row-major, so IDENTITY + 3 is the second row, the y unit vector; the cross product test passes
// it as such.
constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Checks as many elements as the list holds, so actual must have at least that many. A tolerance
// of 0.0 demands equal values, though it still takes -0 for +0.
void expect_reals(const double* actual, std::initializer_list<double> expected,
                  double tolerance = 1e-12) {
    int k = 0;
    for (double value : expected) {
        EXPECT_NEAR(actual[k], value, tolerance) << "element " << k;
        ++k;
    }
}

TEST(Xgeo, NormaliseGivesUnitVectorsAndZeroForATinyLength) {
    double v[3] = {3, 4, 0};
    xgeo_vec3_normalize(v);
    expect_reals(v, {0.6, 0.8, 0.0});
    double zero[3] = {0, 0, 0};
    xgeo_vec3_normalize(zero);
    expect_reals(zero, {0, 0, 0}, 0.0);
    double tiny[3] = {1e-14, 0, 0};  // below the tiny bound: not blown up to a unit vector
    xgeo_vec3_normalize(tiny);
    expect_reals(tiny, {0, 0, 0}, 0.0);
}

TEST(Xgeo, TinySnapsOnDoublesAndOnTheBitsOfFloats) {
    struct Case {
        double value;
        std::int32_t snapped;
    };
    // 1e-14 and 1e-12 lie on either side of the tiny bound, in both signs, so a change of the
    // bound past either value shows here.
    for (const Case c : {Case{0.0, 1}, Case{-0.0, 1}, Case{1e-14, 1}, Case{-1e-14, 1},
                         Case{1e-12, 0}, Case{-1e-12, 0}, Case{1.0, 0}}) {
        double d = c.value;
        EXPECT_EQ(xgeo_real_snap_tiny(&d), c.snapped) << c.value;
        EXPECT_EQ(d, c.snapped != 0 ? 0.0 : c.value);
        // -0.0 == 0.0 holds, so the comparison above cannot see a sign left behind; signbit can.
        if (c.snapped != 0) {
            EXPECT_FALSE(std::signbit(d)) << "a snapped value is +0";
        }
        // 1e-14 is still a nonzero float, so the zero comes from the snap and not from the
        // conversion.
        float f = static_cast<float>(c.value);
        EXPECT_EQ(xgeo_float_snap_tiny(&f), c.snapped) << c.value;
        EXPECT_EQ(f, c.snapped != 0 ? 0.0f : static_cast<float>(c.value));
    }
}

TEST(Xgeo, IdentitySnapWithinTheToleranceOnly) {
    const double half = XGEO_TOLERANCE / 2;
    // Nine matrix elements, then the translation in elements 9 to 11. Errors of half the tolerance
    // stand in both parts, and the snap must replace them with exact values.
    double near[12] = {1 + half, half, 0, 0, 1 - half, 0, 0, 0, 1 + half, half, -half, half};
    EXPECT_EQ(xgeo_frame_identity_snap(near), 1);
    expect_reals(near, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 0.0);

    // The matrix part is exact here; one translation element beyond the tolerance is enough to
    // refuse the whole frame.
    double moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2 * XGEO_TOLERANCE, 0, 0};
    EXPECT_EQ(xgeo_frame_identity_snap(moved), 0);
    EXPECT_EQ(moved[9], 2 * XGEO_TOLERANCE) << "a refused frame stays as it was";

    double m34[12] = {1 + half, 0, 0, half, 0, 1, 0, 0, 0, 0, 1 - half, 0};  // translation 3, 7, 11
    EXPECT_EQ(xgeo_mat34_identity_snap(m34), 1);
    expect_reals(m34, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0.0);
    double turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_EQ(xgeo_mat3_identity_snap(turned), 0);
}

TEST(Xgeo, RotationsTurnTheMatrixFromTheLeftByDegrees) {
    double m[9];
    xgeo_mat3_copy(IDENTITY, m);
    xgeo_mat3_rotate_z(m, 90.0);
    expect_reals(m, {0, 1, 0, -1, 0, 0, 0, 0, 1});
    // The second turn shows the order: the product Rz Rx would have (0, 0, 1) as its first row
    // instead of (0, 1, 0).
    xgeo_mat3_rotate_x(m, 90.0);  // Rx (Rz I)
    expect_reals(m, {0, 1, 0, 0, 0, 1, 1, 0, 0});
    double y[9];
    xgeo_mat3_copy(IDENTITY, y);
    xgeo_mat3_rotate_y(y, 90.0);
    expect_reals(y, {0, 0, -1, 0, 1, 0, 1, 0, 0});
}

TEST(Xgeo, RowAndColumnFormsAreTransposesOfEachOther) {
    // A frame turned a quarter about z and moved by (10, 20, 30).
    const double frame[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    const double p[3] = {1, 2, 3};
    double column[3], row[3];
    // With the matrix row-major, R p is (2, -1, 3), and adding (10, 20, 30) gives (12, 19, 33).
    xgeo_frame_apply(p, frame, column);  // R p + t
    expect_reals(column, {12, 19, 33});
    // p R is 1 (0, 1, 0) + 2 (-1, 0, 0) + 3 (0, 0, 1) = (-2, 1, 3), then the translation is added.
    xgeo_frame_row_apply(p, frame, row);  // p R + t
    expect_reals(row, {8, 21, 33});
    double v[3] = {1, 2, 3};
    xgeo_frame_apply_to(frame, v);
    expect_reals(v, {12, 19, 33});
    double w[3] = {1, 2, 3};
    // Takes the same frame but uses only its matrix part: the result is p R without the
    // translation.
    xgeo_vec3_row_mul_to(frame, w);
    expect_reals(w, {-2, 1, 3});

    // The single 2 off the diagonal tells the forms apart: the column form adds it to the first
    // component (1 + 2 = 3), the row form to the second.
    const double m4[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double h[4] = {1, 1, 1, 1}, g[4] = {1, 1, 1, 1};
    xgeo_mat4_apply_to(m4, h);
    expect_reals(h, {3, 1, 1, 1});
    xgeo_mat4_row_apply_to(m4, g);
    expect_reals(g, {1, 3, 1, 1});
}

TEST(Xgeo, InPlaceProductsReadTheOperandsBeforeWriting) {
    // a and b do not commute, so the order of the factors shows: the first row of a b is (1, 0, 0)
    // + 2 (3, 1, 0) = (7, 2, 0), that of b a is (1, 2, 0).
    const double a[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
    const double b[9] = {1, 0, 0, 3, 1, 0, 0, 0, 2};
    double ab[9], ba[9], bat[9], bta[9];
    xgeo_mat3_mul(a, b, ab);
    expect_reals(ab, {7, 2, 0, 3, 1, 0, 0, 0, 2});
    xgeo_mat3_mul_ba(a, b, ba);
    expect_reals(ba, {1, 2, 0, 3, 7, 0, 0, 0, 2});
    xgeo_mat3_mul_bat(a, b, bat);
    expect_reals(bat, {1, 0, 0, 5, 1, 0, 0, 0, 2});
    xgeo_mat3_mul_bta(a, b, bta);
    expect_reals(bta, {1, 5, 0, 0, 1, 0, 0, 0, 2});

    double x[9];
    // Each in-place call overwrites x, so x is loaded again before the next one.
    xgeo_mat3_copy(b, x);
    xgeo_mat3_mul_in_place(a, x);
    expect_reals(x, {7, 2, 0, 3, 1, 0, 0, 0, 2});
    xgeo_mat3_copy(b, x);
    xgeo_mat3_post_mul(a, x);  // b a
    expect_reals(x, {1, 2, 0, 3, 7, 0, 0, 0, 2});
    xgeo_mat3_copy(b, x);
    xgeo_mat3_tmul_in_place(a, x);  // a^T b
    expect_reals(x, {1, 0, 0, 5, 1, 0, 0, 0, 2});
    xgeo_mat3_copy(b, x);
    xgeo_mat3_mul_t_in_place(a, x);  // a b^T
    expect_reals(x, {1, 5, 0, 0, 1, 0, 0, 0, 2});
    // x starts as a this time: the operand that is overwritten is the transposed one, whereas
    // xgeo_mat3_tmul_in_place transposes its first argument.
    xgeo_mat3_copy(a, x);
    xgeo_mat3_tpre_mul(b, x);  // a^T b
    expect_reals(x, {1, 0, 0, 5, 1, 0, 0, 0, 2});
    double c[3] = {1, 0, 0};
    xgeo_vec3_cross_to(IDENTITY + 3, c);  // y x x
    expect_reals(c, {0, 0, -1});
}

TEST(Xgeo, ScaleSplitsAndTheScaledComposition) {
    const double twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    double s = 0, out[9];
    EXPECT_EQ(xgeo_mat3_scale_split(twice, &s, out), 1);
    EXPECT_EQ(s, 2.0);
    expect_reals(out, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0);

    // The third row's length is within the unit tolerance of 1: its scale is reported as exactly 1
    // and the row is left undivided, which the zero tolerance below verifies.
    const double rows[9] = {2, 0, 0, 0, 3, 0, 0, 0, 1 + XGEO_UNIT_TOLERANCE / 2};
    double scales[3];
    EXPECT_EQ(xgeo_mat3_rows_split(rows, scales, out), 1);
    expect_reals(scales, {2, 3, 1}, 0.0);
    expect_reals(out, {1, 0, 0, 0, 1, 0, 0, 0, 1 + XGEO_UNIT_TOLERANCE / 2}, 0.0);

    const double squash[9] = {1, 0, 0, 0, 0.5, 0, 0, 0, 1};
    EXPECT_EQ(xgeo_mat3_scale_split(squash, &s, out), 0) << "not orthonormal";

    // A: turned a quarter about z, scale 2, at (1, 0, 0); B: scale 3, at (0, 0, 5). The
    // composition turns by A's rotation, moves A's origin through B (row form) and scales by
    // 2 * a * 3 * b.
    const double frame_a[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 1, 0, 0};
    const double frame_b[12] = {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 5};
    double composed[12];
    // The scale is 2 * 1 * 3 * 0.5 = 3. A's origin becomes 1 * 3 * 0.5 = 1.5 in x, and B's own
    // origin is added unscaled, so z stays 5.
    EXPECT_EQ(xgeo_frame_compose_scaled(frame_a, 1.0, frame_b, 0.5, composed), 1);
    expect_reals(composed, {0, 3, 0, -3, 0, 0, 0, 0, 3, 1.5, 0, 5});

    // The translation is the fourth column; the split divides the matrix by 2 but returns (7, 8,
    // 9) undivided.
    const double m34[12] = {0, 2, 0, 7, -2, 0, 0, 8, 0, 0, 2, 9};
    double t[3];
    EXPECT_EQ(xgeo_mat34_split(m34, &s, out, t), 1);
    EXPECT_EQ(s, 2.0);
    expect_reals(out, {0, 1, 0, -1, 0, 0, 0, 0, 1});
    expect_reals(t, {7, 8, 9});
}

TEST(Xgeo, PointsLinesAndThePlaneTurn) {
    // The line runs along x and q and r are 10 apart, so the distance of 5 also shows that the
    // direction's length is divided out.
    const double p[3] = {1, 5, 0}, q[3] = {0, 0, 0}, r[3] = {10, 0, 0};
    EXPECT_NEAR(xgeo_point_line_distance(p, q, r), 5.0, 1e-12);
    double foot[3];
    xgeo_point_line_foot(p, q, r, foot);
    expect_reals(foot, {1, 0, 0});

    // The plane through (2, 0, 0) holding the vertical and the x direction: y is mirrored, the
    // point itself stays.
    const double through[3] = {2, 0, 0};
    // n is input and output: its vertical part 7 is dropped and the remaining (3, 0, 0) comes back
    // as the unit vector (1, 0, 0).
    double n[3] = {3, 0, 7}, m[9], t[3];
    xgeo_plane_turn(through, n, m, t);
    expect_reals(n, {1, 0, 0});
    expect_reals(m, {1, 0, 0, 0, -1, 0, 0, 0, 1});
    double image[3];
    // The turn is applied in row form, p m + t.
    xgeo_vec3_row_mul(through, m, image);
    xgeo_vec3_add_to(t, image);
    expect_reals(image, {2, 0, 0});

    double up[3] = {0, 0, 1}, mm[9], tt[3];  // no horizontal direction: no turn
    xgeo_plane_turn(through, up, mm, tt);
    expect_reals(mm, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0);

    double frame[9];
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    // The first vector becomes the third row and the second vector the second row; the first row
    // is their cross product x × z = (0, -1, 0), which keeps the frame right-handed.
    xgeo_frame_from_two_vectors(z, x, frame);
    expect_reals(frame, {0, -1, 0, 1, 0, 0, 0, 0, 1});

    double v[3] = {1, 1 + 2e-10, 0};
    xgeo_vec3_round_unit(v);
    EXPECT_EQ(v[0], v[1]) << "components on one grid";
    // The bound is strict: a difference equal to the tolerance is outside. 0.5 is exact in binary,
    // so rounding does not blur the edge.
    EXPECT_EQ(xgeo_within(1.0, 1.5, 0.5), 0);
    // A negative tolerance counts by its magnitude: 0.4 is below 0.5.
    EXPECT_EQ(xgeo_within(1.0, 1.4, -0.5), 1);
}

}  // namespace
