// Tolerance comparisons against the session's tolerance table (boundaries, sign of the entry,
// NaN, a table rebuilt for another unit), snapping, angles and their reduction, parameter
// normalisation, the column-major matrices and frames; then spline spans of every side and
// degree against a direct Bernstein evaluation, their ends without a division by zero, and the
// Hermite segment.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/drawing_session.h"
#include "curves/curves.h"

namespace {

constexpr double PI = 3.141592653589793;

// Sets one entry of the tolerance table (kinds 3 to 5 are the session's own tolerances).
void session_tolerances(double t3, double t4, double t5) {
    const double values[3] = {t3, t4, t5};
    // Kinds 3, 4 and 5 take the three values in order. The table is shared by all tests in the
    // process, so a test that relies on these kinds sets them itself.
    tolerance_table_session_set(values);
}

TEST(Tolerances, WithinCountsTheExactToleranceAndTakesTheEntryByMagnitude) {
    // These entries and the difference 1.5 - 1.0 are exact in binary, so the first row lies
    // precisely on the limit and shows that the limit counts as within.
    session_tolerances(0.5, -0.5, 0.0);
    struct Case {
        double a, b;
        std::int32_t kind, within;
    } cases[] = {
        {1.0, 1.5, 3, 1}, {1.0, 1.5000001, 3, 0}, {1.5, 1.0, 4, 1},  // negative entry: magnitude
        {2.0, 2.0, 5, 1}, {2.0, 2.0000001, 5, 0},                    // zero tolerance: equality
    };
    for (const Case& c : cases) {
        // The routine writes only 0 or 1, so starting from -1 exposes a flag that was not written.
        std::int32_t flag = -1;
        within_tolerance(&c.a, &c.b, &c.kind, &flag);
        EXPECT_EQ(flag, c.within) << c.a << " " << c.b << " kind " << c.kind;
    }
    // NaN minus 1 is NaN, and its comparison with the tolerance is false, so the result is 0.
    const double nan = std::numeric_limits<double>::quiet_NaN(), one = 1.0;
    const std::int32_t kind = 3;
    std::int32_t flag = -1;
    within_tolerance(&nan, &one, &kind, &flag);
    EXPECT_EQ(flag, 0) << "an unordered comparison is never within";
}

TEST(Tolerances, FollowTheTableWhenTheSessionChangesUnitOrPrecision) {
    // The unit and precision must be in the session before the table is rebuilt, because the
    // rebuild takes them from there.
    drawing_session()->unit_factor = 25.4;
    drawing_session()->precision = 0;
    tolerance_table_set();
    const double a = 0.0, b = 2.0e-3;  // within 1.0e-4 * 25.4, not within 1.0e-4
    const std::int32_t base = 0, scaled = 1;
    std::int32_t flag = -1;
    // The scaled entry is 1.0e-4 * 25.4 = 2.54e-3, just above b, while the base entry of 1.0e-4 is
    // well below it. One value therefore tells the two kinds apart.
    within_tolerance(&a, &b, &scaled, &flag);
    EXPECT_EQ(flag, 1);
    within_tolerance(&a, &b, &base, &flag);
    EXPECT_EQ(flag, 0);
    // The session and its table are shared state, so the precise table remains in force for tests
    // that run later in the same process.
    drawing_session()->precision = 1;
    tolerance_table_set();
    const double close = 1.0e-5;
    // 1.0e-5 would pass the previous scaled entry of 2.54e-3 but fails the new one of 2.54e-9, so
    // a table that had not been rebuilt would show here.
    within_tolerance(&a, &close, &scaled, &flag);
    EXPECT_EQ(flag, 0) << "the precise table holds 1e-10 * 25.4";
    EXPECT_DOUBLE_EQ(tolerance_table_get(1), 1.0e-10 * 25.4);
}

TEST(Tolerances, CompareWithToleranceAtTheBoundaryOfEitherSense) {
    // 0.25 is exact in binary, so 0.75 and 1.25 lie precisely on the limits around 1.0 and must
    // give 2, not 1.
    session_tolerances(0.25, 0.0, 0.0);
    const std::int32_t kind = 3;
    // Sense 0 takes the same branch as sense 2, the one that asks for above: 1.5 exceeds 1.0 +
    // 0.25 and gives 1, while 0.0 gives 2.
    struct Case {
        double a, b;
        std::int32_t sense, code;
    } cases[] = {
        {0.75, 1.0, 1, 2}, {0.5, 1.0, 1, 1}, {1.25, 1.0, 2, 2}, {1.5, 1.0, 0, 1}, {0.0, 1.0, 0, 2},
    };
    for (const Case& c : cases) {
        std::int32_t code = 0;
        compare_with_tolerance(&c.a, &c.b, &c.sense, &kind, &code);
        EXPECT_EQ(code, c.code) << c.a << " vs " << c.b << " sense " << c.sense;
    }
}

TEST(Tolerances, SnapPointClassifiesAndSnapsOntoTheEnds) {
    // With 0.125 around the interval [1, 2], the values 0.875 and 1.875 are exactly one tolerance
    // from an end and must still snap. 1.0625 and 2.0625 approach the ends from the other side.
    session_tolerances(0.125, 0.0, 0.0);
    const std::int32_t kind = 3;
    const double interval[2] = {1.0, 2.0};
    struct Case {
        double x;
        std::int32_t code;
        double snapped;
    } cases[] = {
        {0.5, 1, 0.5}, {0.875, 2, 1.0}, {1.0, 2, 1.0},    {1.0625, 2, 1.0},
        {1.5, 3, 1.5}, {1.875, 4, 2.0}, {2.0625, 4, 2.0}, {2.5, 5, 2.5},
    };
    for (const Case& c : cases) {
        double x = c.x;
        std::int32_t code = 0;
        snap_point(&x, interval, &kind, &code);
        EXPECT_EQ(code, c.code) << c.x;
        // Exact equality is right here, since snapping assigns the end itself and codes 1, 3 and 5
        // leave x as it was.
        EXPECT_EQ(x, c.snapped) << c.x;
    }
    // Here 0.875 and 2.125 are outside by exactly the tolerance and are pulled to the ends. 2.5 is
    // too far out, so it gives flag 0 and keeps its value.
    struct RangeCase {
        double x;
        std::int32_t flag;
        double snapped;
    } range_cases[] = {{1.5, 1, 1.5}, {0.875, 1, 1.0}, {2.125, 1, 2.0}, {2.5, 0, 2.5}};
    for (const RangeCase& c : range_cases) {
        double x = c.x;
        std::int32_t flag = -1;
        param_snap_into_range(&x, interval, &kind, &flag);
        EXPECT_EQ(flag, c.flag) << c.x;
        EXPECT_EQ(x, c.snapped) << c.x;
    }
}

TEST(Tolerances, AnglesOfVectorsLieInOneTurn) {
    // Rows give y before x, in the order of the arguments. The diagonal rows cover the quarters
    // that need a correction to the arctangent: y -1 with x 1 gives -pi/4 + 2 pi, which is 1.75
    // pi.
    struct Case {
        double y, x, angle;
    } cases[] = {
        {0.0, 1.0, 0.0},         {0.0, -1.0, PI},        {1.0, 0.0, PI / 2},
        {-1.0, 0.0, 1.5 * PI},   {-1.0, 1.0, 1.75 * PI}, {1.0, -1.0, 0.75 * PI},
        {-1.0, -1.0, 1.25 * PI}, {1.0e-12, -1.0, PI},  // a component near 0 counts as 0
    };
    for (const Case& c : cases) {
        double angle = -1.0;
        angle_of_vector_2d(&c.y, &c.x, &angle);
        EXPECT_NEAR(angle, c.angle, 1e-15) << c.y << ", " << c.x;
    }
    // Straight down is answered with a constant and not through the arctangent, so the result can
    // be compared for equality.
    double exact = 0.0;
    const double down = -1.0, zero = 0.0;
    angle_of_vector_2d(&down, &zero, &exact);
    EXPECT_EQ(exact, 4.71238898038469);

    // From the centre (1, 2), p is offset by (2, 0) and q by (0, 2), which gives 0 and a quarter
    // turn, or 90 degrees.
    const double p[2] = {3.0, 2.0}, q[2] = {1.0, 4.0}, c[2] = {1.0, 2.0};
    double angles[2], degrees[2];
    angles_about_centre_2d(p, q, c, angles);
    angles_about_centre_2d_scaled(p, q, c, degrees);
    EXPECT_NEAR(angles[0], 0.0, 1e-15);
    EXPECT_NEAR(angles[1], PI / 2, 1e-15);
    EXPECT_NEAR(degrees[1], 90.0, 1e-12);

    // The cross product of u and v points along -z. Seen about z the sine is therefore negative
    // and the angle is three quarters of a turn; about -z the same pair gives one quarter. The
    // lengths 2 and 3 check that the vectors are made unit first.
    const double u[3] = {2.0, 0.0, 0.0}, v[3] = {0.0, -3.0, 0.0}, z[3] = {0.0, 0.0, 1.0};
    const double null[3] = {0.0, 0.0, 0.0}, minus_z[3] = {0.0, 0.0, -1.0};
    double about = -1.0;
    vector_angle_about_axis(u, v, z, &about);
    EXPECT_NEAR(about, 1.5 * PI, 1e-12);
    vector_angle_about_axis(u, v, minus_z, &about);
    EXPECT_NEAR(about, 0.5 * PI, 1e-12);
    // A null vector has no direction, and the routine answers exactly 0 before any angle is
    // computed.
    vector_angle_about_axis(u, null, z, &about);
    EXPECT_EQ(about, 0.0);
}

// The rows cover both signs of the value, whole multiples of the period on either side, and
// periods that leave the value alone. Minus one turn has to give 0 and not a full turn.
TEST(Tolerances, AngleReducePeriod) {
    struct Case {
        double value, period, reduced;
    } cases[] = {
        {-PI / 2, 2 * PI, 1.5 * PI},
        {2 * PI, 2 * PI, 0.0},
        {7.0, 2 * PI, 7.0 - 2 * PI},
        {-2 * PI, 2 * PI, 0.0},
        {4 * PI + 1e-12, 2 * PI, 0.0},
        {-1e-12, 2 * PI, 0.0},  // snapped to 0 after the turn is added
        {5.0, -1.0, 5.0},       // a negative period leaves the value alone
        {5.0, 0.0, 5.0},        // so does a zero one
    };
    for (const Case& c : cases) {
        double v = c.value;
        angle_reduce_period(&v, &c.period);
        EXPECT_NEAR(v, c.reduced, 1e-12) << c.value << " mod " << c.period;
    }
}

TEST(Tolerances, AnglePickOfTwoByQuarters) {
    struct Case {
        double a, b, picked;
    } cases[] = {
        {0.1, 0.7, 0.7},                      // first quarter: a nearer its start gives b
        {0.7, 0.1, 0.7},                      // b nearer: a stays
        {0.1, 2.0, PI},                       // a in the first quarter, b beyond
        {2.0, 2.5, 2.5},                      // second quarter: a nearer pi / 2
        {2.0, 0.1, 0.0},                      // any other pair
        {-2 * PI + 0.7, 0.1, -2 * PI + 0.7},  // the unreduced a is what is returned
        // angles that cannot be reduced count as the first quarter
        {-1.46795e18, 2.0, PI},
        {std::numeric_limits<double>::quiet_NaN(), 2.0, PI},
        {std::numeric_limits<double>::infinity(), 2.0, PI},
    };
    // The picked value is one of the two inputs or a constant, so exact equality is asked for. In
    // the sixth row a reduces to about 0.7, farther from 0 than 0.1, and comes back unreduced.
    for (const Case& c : cases) {
        double out = -1.0;
        angle_pick_of_two(&c.a, &c.b, &out);
        EXPECT_EQ(out, c.picked) << c.a << ", " << c.b;
    }
}

TEST(Tolerances, ParamsNormaliseByTheTrimmedSpan) {
    const double values[5] = {-1.0, 2.0, 3.0, 6.0, 9.0};
    const std::int32_t k = 2, n = 5;
    double out[5];
    // Here -1 maps to (-1 - 2) / 4 = -0.75 and 9 to (9 - 2) / 4 = 1.75, so the values beyond the
    // trimmed interval are extrapolated and not clipped.
    params_normalise(&k, &n, values, out);  // elements 2 and 4: span 4 from 2
    const double expected[5] = {-0.75, 0.0, 0.25, 1.0, 1.75};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;

    // All values are equal, so the span is zero and the outputs must be 0. They start at -1 to
    // show that each one is written.
    const double flat[3] = {1.0, 1.0, 1.0};
    const std::int32_t one = 1, three = 3;
    double zeros[3] = {-1, -1, -1};
    params_normalise(&one, &three, flat, zeros);
    for (double z : zeros) EXPECT_EQ(z, 0.0);

    // The range 2 to 6 equals the trimmed interval above, so the results agree with the first
    // check. The first argument is not read and may be null.
    const double range[2] = {2.0, 6.0};
    double in_range[5];
    params_normalise_range(nullptr, &n, values, range, in_range);
    EXPECT_DOUBLE_EQ(in_range[0], -0.75);
    EXPECT_DOUBLE_EQ(in_range[3], 1.0);
}

TEST(Tolerances, DistancesAndPointsInTwoAndThreeDimensions) {
    // The x and y differences are 3 and 4, which gives 5 and 25 exactly. The 2D routines read only
    // the first two coordinates of these 3D points.
    const double p[3] = {1.0, 2.0, 2.0}, q[3] = {4.0, 6.0, 2.0};
    double d = 0.0;
    distance_2d(p, q, &d);
    EXPECT_EQ(d, 5.0);
    distance_2d_squared(p, q, &d);
    EXPECT_EQ(d, 25.0);
    const double r[3] = {2.0, 4.0, 4.0};
    distance_3d_squared(p, r, &d);
    EXPECT_EQ(d, 9.0);

    // The cross product of x and y is (0, 0, 1), and its product with (0, 0, 2) is 2.
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 2};
    vec3_triple_product(z, x, y, &d);
    EXPECT_EQ(d, 2.0);
    // The line is the z axis, so the height 7 drops out and the distance is the root of 9 + 16. A
    // direction of length 5 checks that the result is not scaled by it.
    const double on_axis[3] = {0, 0, 0}, along[3] = {0, 0, 5}, off[3] = {3, 4, 7};
    point_offset_from_line(off, on_axis, along, &d);
    EXPECT_DOUBLE_EQ(d, 5.0);

    // Cosine 0 and sine 1 make a quarter turn counter-clockwise: the offset (1, 0) from the centre
    // becomes (0, 1), so the point lands on (1, 2).
    const double point[2] = {2.0, 1.0}, centre[2] = {1.0, 1.0}, c = 0.0, s = 1.0;
    double turned[2];
    point_rotate_2d(point, centre, &c, &s, turned);
    EXPECT_EQ(turned[0], 1.0);
    EXPECT_EQ(turned[1], 2.0);

    std::int32_t flag = -1;
    // The points differ by about 1.0e-12, so the squared distance compared with the table is about
    // 1.0e-24.
    const double near_p[3] = {1.0, 2.0, 2.0 + 1.0e-12};
    point_within_tolerance_of(p, near_p, &flag);
    EXPECT_EQ(flag, 1);
    point_within_tolerance_of(p, q, &flag);
    EXPECT_EQ(flag, 0);
}

TEST(Tolerances, MatricesAreStoredByColumns) {
    // The 3x3 matrix with rows (1 2 3), (4 5 6), (7 8 10), by columns.
    const double m[9] = {1, 4, 7, 2, 5, 8, 3, 6, 10};
    const double v[3] = {1.0, 1.0, 1.0};
    double out[3];
    // A vector of ones gives the row sums 6, 15 and 25. Read by rows instead, the same array would
    // give 12, 15 and 19, so a mix-up of the storage order shows.
    mat3_times_vec3(v, m, out);
    EXPECT_EQ(out[0], 6.0);
    EXPECT_EQ(out[1], 15.0);
    EXPECT_EQ(out[2], 25.0);
    double identity[9], product[9];
    mat3_identity(identity);
    // An asymmetric matrix times the identity must come back element for element, which would also
    // reveal a transposed result.
    mat3_product(m, identity, product);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(product[k], m[k]);
    // A quarter turn about z (by columns) applied after m: row 0 of the result is -(row 1 of m).
    const double turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    mat3_product(turn, m, product);
    // Elements 0 and 3 are the first two entries of row 0 in column storage, so they hold -4 and
    // -5.
    EXPECT_EQ(product[0], -4.0);
    EXPECT_EQ(product[3], -5.0);

    // A translation by (1, 2, 3), by columns, rotated by the quarter turn.
    const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    double moved[16], transposed[16];
    mat4_rotate_by_mat3(turn, shift, moved);
    EXPECT_EQ(moved[12], -2.0);  // the translation turned: (-2, 1, 3)
    EXPECT_EQ(moved[13], 1.0);
    EXPECT_EQ(moved[14], 3.0);
    EXPECT_EQ(moved[15], 1.0);
    // Transposing moves the translation from elements 12 to 14 into 3, 7 and 11.
    mat4_transpose(shift, transposed);
    EXPECT_EQ(transposed[3], 1.0);
    EXPECT_EQ(transposed[7], 2.0);
    // The output arrays are reused here: moved now holds the transpose and transposed receives the
    // product. Neither may be both an input and the output of mat4_product.
    mat4_transpose(shift, moved);
    mat4_product(moved, shift, transposed);
    EXPECT_EQ(transposed[15], 15.0);  // (1, 2, 3, 1) . (1, 2, 3, 1)

    // Projective transform, by rows: scale by 2 with w = 2 gives the point back.
    const double by_rows[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    // The homogeneous result is (2, -4, 6, 2), and dividing by its last coordinate restores the
    // point. Without the division each coordinate would be doubled.
    const double p[3] = {1.0, -2.0, 3.0};
    double q[3];
    point_transform_projective(p, by_rows, q);
    EXPECT_EQ(q[0], 1.0);
    EXPECT_EQ(q[1], -2.0);
    EXPECT_EQ(q[2], 3.0);
}

TEST(Tolerances, FramesFromNormalsAndOrthonormalised) {
    // The normal along y takes the other choice of first axis, since its x and z components are
    // both zero. The tilted one gives first axis (0.8, 0, -0.6) and second axis (0, 1, 0).
    for (const auto& n : std::vector<std::vector<double>>{{0, 0, 1}, {0, 1, 0}, {0.6, 0, 0.8}}) {
        double frame[9];
        frame_from_normal(n.data(), frame);
        // First axis cross second axis must give the normal back, which checks perpendicularity,
        // unit length and handedness in one comparison.
        double cross[3] = {frame[1] * frame[5] - frame[2] * frame[4],
                           frame[2] * frame[3] - frame[0] * frame[5],
                           frame[0] * frame[4] - frame[1] * frame[3]};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(frame[6 + c], n[c]);
            EXPECT_NEAR(cross[c], n[c], 1e-15) << "right-handed";
        }
    }
    // The first axis (5, 5, 5) is deliberately useless, since it is rebuilt from the others. With
    // third axis (0, 0, 1) and second (1, 2, 0) / sqrt(5), it becomes (2, -1, 0) / sqrt(5).
    double skewed[9] = {5, 5, 5, 1, 2, 0, 0, 0, 3};
    std::int32_t flag = -1;
    frame_orthonormalise(skewed, &flag);
    EXPECT_EQ(flag, 1);
    const double expected[9] = {2 / std::sqrt(5.0),
                                -1 / std::sqrt(5.0),
                                0,
                                1 / std::sqrt(5.0),
                                2 / std::sqrt(5.0),
                                0,
                                0,
                                0,
                                1};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(skewed[k], expected[k], 1e-15) << k;
    // The third axis is null, so the routine stops at its first step with flag 0.
    double flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    frame_orthonormalise(flat, &flag);
    EXPECT_EQ(flag, 0);
}

TEST(Tolerances, BoxesGrowToTheirPoints) {
    // Limits are stored in pairs per axis. The point lowers the x minimum, lies inside in y and
    // raises the z maximum, so exactly two of the six numbers change.
    double box[6] = {0, 1, 0, 1, 0, 1};
    const double p[3] = {-2.0, 0.5, 4.0};
    box_extend_point(p, box);
    const double expected[6] = {-2, 1, 0, 1, 0, 4};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], expected[k]) << k;
}

// ---- Spline spans --------------------------------------------------------------------------

// The point of a Bezier span of degree p on [t0, t1] by its Bernstein sum, and its derivative.
void bernstein(std::int32_t p, const std::vector<double>& points, double t0, double t1, double t,
               double* point, double* derivative) {
    // The basis is written on 0 to 1, so the parameter is mapped there first and the derivative is
    // divided by the span length at the end.
    const double u = (t - t0) / (t1 - t0);
    // The binomial coefficient is built factor by factor: for n 4 and i 2 it goes 3, then 3 * 4 /
    // 2 = 6. An index outside 0 to n gives 0. At the ends pow(0, 0) is 1, so the end point gets
    // the full weight.
    auto basis = [](std::int32_t n, std::int32_t i, double x) {
        if (i < 0 || i > n) return 0.0;
        double c = 1.0;
        for (std::int32_t k = 1; k <= i; ++k) c = c * (n - i + k) / k;
        return c * std::pow(x, i) * std::pow(1.0 - x, n - i);
    };
    // All four components are summed alike, with no division by the fourth.
    for (int c = 0; c < 4; ++c) {
        point[c] = derivative[c] = 0.0;
        for (std::int32_t i = 0; i <= p; ++i) {
            point[c] += basis(p, i, u) * points[4 * i + c];
            // The derivative is degree times the sum of the differences of neighbouring points
            // under the basis of one degree less, so it has p terms and not p + 1.
            if (i < p)
                derivative[c] +=
                    p * basis(p - 1, i, u) * (points[4 * (i + 1) + c] - points[4 * i + c]);
        }
        derivative[c] /= t1 - t0;
    }
}

// Gives p + 1 points of four numbers each, with the components varying differently. A swapped
// component or point index therefore changes the result.
std::vector<double> control_points(std::int32_t p) {
    std::vector<double> points;
    for (std::int32_t j = 0; j <= p; ++j) {
        points.push_back(std::cos(0.7 * j) * (j + 1));
        points.push_back(j * j - 2.0 * j);
        points.push_back(0.5 * j);
        points.push_back(1.0 + 0.1 * j);
    }
    return points;
}

// Clamped knots whose span [t0, t1] is K(p + 1), K(p + 2) from 1.
std::vector<double> span_knots(std::int32_t p, double t0, double t1) {
    // Degree 3 gives eight knots, four at t0 and four at t1. Counted from 1, K(4) is t0 and K(5)
    // is t1, so the span starts at the last of the equal low knots.
    std::vector<double> knots(2 * p + 2, 0.0);
    for (std::int32_t k = 0; k <= p; ++k) knots[k] = t0;
    for (std::int32_t k = p + 1; k < 2 * p + 2; ++k) knots[k] = t1;
    return knots;
}

TEST(SplineSpans, EveryDegreeMatchesTheBernsteinFormOnBothSides) {
    const double t0 = 10.0, t1 = 11.0;
    // Each degree is tried at both ends, in the middle and in either half of the span, so that
    // code working from one side or the other is covered.
    for (std::int32_t p : {1, 2, 3, 4, 5, 6, 9, 24}) {
        const auto points = control_points(p);
        const auto knots = span_knots(p, t0, t1);
        for (double t : {10.0, 10.2, 10.5, 10.8, 11.0}) {
            double point[4], derivative[4], only[4], want[4], want_d[4];
            evaluate_spline_span(&p, knots.data(), points.data(), &t, point, derivative);
            // The variant without a derivative must agree with the full evaluation at the same
            // parameter, including at both ends.
            evaluate_spline_span_2(&p, knots.data(), points.data(), &t, only);
            bernstein(p, points, t0, t1, t, want, want_d);
            for (int c = 0; c < 4; ++c) {
                // The allowed error grows with the size of the derivative, which becomes large at
                // the higher degrees; a fixed bound would be too strict there.
                const double scale = 1.0 + std::fabs(want_d[c]);
                EXPECT_NEAR(point[c], want[c], 1e-9 * scale) << "p " << p << " t " << t;
                EXPECT_NEAR(only[c], point[c], 1e-9 * scale) << "p " << p << " t " << t;
                EXPECT_NEAR(derivative[c], want_d[c], 1e-8 * scale) << "p " << p << " t " << t;
                EXPECT_TRUE(std::isfinite(derivative[c])) << "p " << p << " t " << t;
            }
        }
    }
}

TEST(SplineSpans, EndsGiveTheExactEndDerivatives) {
    const std::int32_t p = 3;
    const auto points = control_points(p);
    const auto knots = span_knots(p, 10.0, 11.0);
    const double ends[2] = {10.0, 11.0};
    for (const double t : ends) {
        double point[4], derivative[4];
        evaluate_spline_span(&p, knots.data(), points.data(), &t, point, derivative);
        // Index of the first point of the control polygon's end leg: 0 at the start and 2 at the
        // end for degree 3. The end derivative is the degree times that leg divided by the span
        // length, which is 1 here.
        const std::int32_t a = t == 10.0 ? 0 : p - 1;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(derivative[c], (points[4 * (a + 1) + c] - points[4 * a + c]) * p / 1.0)
                << "t " << t << " component " << c;
            EXPECT_EQ(point[c], points[4 * (t == 10.0 ? 0 : p) + c]);
        }
    }
    // Degree 1: the chord and its slope everywhere.
    const std::int32_t one = 1;
    // The span 2 to 4 has its middle at 3, so the point is the mean of the two control points. The
    // slope is their difference over 2, which checks that the span length is divided out.
    const auto line = control_points(1);
    const auto line_knots = span_knots(1, 2.0, 4.0);
    const double mid = 3.0;
    double point[4], derivative[4];
    evaluate_spline_span(&one, line_knots.data(), line.data(), &mid, point, derivative);
    for (int c = 0; c < 4; ++c) {
        EXPECT_DOUBLE_EQ(point[c], 0.5 * (line[c] + line[4 + c]));
        EXPECT_DOUBLE_EQ(derivative[c], (line[4 + c] - line[c]) / 2.0);
    }
}

TEST(SplineSpans, UnrolledDegreesTakeTheSpanEnds) {
    const auto points = control_points(4);
    const auto knots = span_knots(4, -1.0, 3.0);
    const double ends[2] = {-1.0, 3.0}, t = 0.5;
    double a[4], da[4], b[4], db[4];
    const std::int32_t p = 4;
    evaluate_spline_span(&p, knots.data(), points.data(), &t, a, da);
    // This routine takes the two ends of the span instead of a knot array. Exact equality is asked
    // for, so both calls must do the same arithmetic in the same order.
    span_form_degree_4(ends, points.data(), &t, b, db);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(a[c], b[c]);
        EXPECT_EQ(da[c], db[c]);
    }
}

TEST(HermiteSegments, BasisEndsPointAndSecondDerivative) {
    const double t0 = 2.0, t1 = 4.0;
    double w[4];
    // At either end only one weight is 1: the first at t0 and the third at t1. The second and
    // fourth are 0 at both ends, so the end points are met exactly whatever the derivatives are.
    hermite_basis(&t0, &t1, &t0, w);
    EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{1, 0, 0, 0}));
    hermite_basis(&t0, &t1, &t1, w);
    EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{0, 0, 1, 0}));

    // The cubic x(t) = t^3 on [2, 4]: the segment reproduces it and its second derivative 6 t.
    const double p0[3] = {8, 0, 0}, d0[3] = {12, 0, 0}, p1[3] = {64, 0, 0}, d1[3] = {48, 0, 0};
    // The end data are the values 8 and 64 and the slopes 3 * 4 = 12 and 3 * 16 = 48. Only one
    // cubic fits two values and two slopes, so the segment has to match t cubed everywhere between
    // them.
    for (double t : {2.0, 2.5, 3.0, 3.75, 4.0}) {
        double point[3], second[3];
        hermite_point(&t0, p0, d0, &t1, p1, d1, &t, point);
        hermite_second_derivative(&t0, p0, d0, &t1, p1, d1, &t, second);
        EXPECT_NEAR(point[0], t * t * t, 1e-12) << t;
        EXPECT_NEAR(second[0], 6 * t, 1e-12) << t;
        EXPECT_EQ(point[1], 0.0);
    }
}

}  // namespace
