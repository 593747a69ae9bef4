// Vector and frame helpers: the tolerance edges of normalisation, the sense of signed angles, the
// degenerate line solve, the frame comparisons by mode and the frames built from points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/app.h"

namespace {

constexpr double PI = std::numbers::pi;

TEST(Vectors, NormalisationStopsBelowTheTolerance) {
    struct Case {
        double x;
        std::int32_t result;
        double length;
    };
    const Case cases[] = {{1e-11, 0, 0}, {1e-10, 1, 1e-10}, {-3, 1, 3}};
    for (const Case& c : cases) {
        const double v[3] = {c.x, 0, 0};
        double out[3] = {9, 9, 9}, length = -1;
        EXPECT_EQ(vec3_normalize_tol(v, 1e-10, &length, out), c.result) << c.x;
        EXPECT_EQ(length, c.length) << c.x;
        EXPECT_EQ(out[0], c.result ? std::copysign(1.0, c.x) : 0.0) << c.x;
        EXPECT_EQ(out[1], 0.0);
        double out2[2] = {9, 9};
        EXPECT_EQ(vec2_normalize_tol(v, 1e-10, &length, out2), c.result) << c.x;
    }
    // The unit vectors go by the length tolerance: a zero vector gives ok 0 and zeros.
    const double zero[3] = {0, 0, 0}, x[3] = {2, 0, 0}, y[3] = {0, 3, 0};
    double out[3] = {9, 9, 9};
    std::int32_t ok = -1;
    vec3_unit(zero, &ok, out);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out[0], 0.0);
    vec3_unit_cross(x, y, &ok, out);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out[2], 1.0);
    vec3_unit_cross(x, x, &ok, out);
    EXPECT_EQ(ok, 0);
}

TEST(Vectors, SignedAnglesTurnPositivelyAboutTheAxis) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    const double tiny[3] = {1e-11, 0, 0};
    EXPECT_DOUBLE_EQ(vec3_signed_angle(x, y, up), PI / 2);
    EXPECT_DOUBLE_EQ(vec3_signed_angle(x, y, down), 3 * PI / 2);
    EXPECT_EQ(vec3_signed_angle(x, x, up), 0.0);
    EXPECT_EQ(vec3_signed_angle(tiny, y, up), 0.0);
    const double back[3] = {-1, 0, 0};
    EXPECT_DOUBLE_EQ(vec3_signed_angle(x, back, up), PI);
}

TEST(Vectors, LineSolveAndLinearCombinations) {
    const double a[2] = {1, 0}, b[2] = {0, 2}, c[2] = {3, 4}, parallel[2] = {2, 0};
    double s = 0, t = 0;
    EXPECT_EQ(line2_solve(a, b, c, 1e-12, &s, &t), 1);
    EXPECT_EQ(s, 3.0);
    EXPECT_EQ(t, 2.0);
    EXPECT_EQ(line2_solve(a, parallel, c, 1e-12, &s, &t), 0);
    EXPECT_EQ(s, HUGE_VAL);
    EXPECT_EQ(t, HUGE_VAL);
    double u[3] = {1, 2, 3};
    const double v[3] = {1, 1, 1}, two = 2, minus = -1;
    vec3_lincomb(&two, u, &minus, v, u);  // the output may be an input
    EXPECT_EQ(u[0], 1.0);
    EXPECT_EQ(u[2], 5.0);
    double dot = 0;
    vec2_dot(a, c, &dot);
    EXPECT_EQ(dot, 3.0);
}

TEST(Vectors, FramesMatchByMode) {
    const double base[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double flipped[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    const double turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    struct Case {
        std::int32_t mode;
        const double* b;
        std::int32_t match;
        std::int32_t mode_after;
    };
    const Case cases[] = {
        {2, flipped, 1, 2},  // opposite third axes: match, mode kept
        {2, base, 1, 1},     // equal third axes: match through the mode-1 test
        {2, turned, 1, 1},   // the mode-1 test looks at the third axes only
        {1, flipped, 0, 1},  // mode 1 does not accept opposite axes
        {3, turned, 0, 3},   // mode 3 compares the first two axes
        {3, base, 1, 3},
    };
    for (const Case& c : cases) {
        std::int32_t mode = c.mode, match = -1;
        frames_match(&mode, base, c.b, &match);
        EXPECT_EQ(match, c.match) << "mode " << c.mode;
        EXPECT_EQ(mode, c.mode_after) << "mode " << c.mode;
    }
}

TEST(Vectors, FramesFromPointsAndPolylineLength) {
    const double origin[3] = {1, 1, 0}, p[3] = {3, 1, 0}, q[3] = {1, 5, 0};
    double frame[9], origin_out[3];
    std::int32_t status = 0;
    point_pair_offsets(origin, p, q, frame, origin_out, &status);
    EXPECT_EQ(status, 1);
    const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(frame[k], expected[k]) << k;
    EXPECT_EQ(origin_out[0], 1.0);
    point_pair_offsets(origin, origin, q, frame, origin_out, &status);
    EXPECT_EQ(status, 2);
    point_pair_offsets(origin, p, p, frame, origin_out, &status);  // q on the first axis
    EXPECT_EQ(status, 2);

    frame_from_points(q, origin, p, origin, frame, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(frame[0], 1.0);   // first axis from s to r
    EXPECT_EQ(frame[7], 1.0);   // third axis from q to p
    EXPECT_EQ(frame[5], -1.0);  // second = third x first
    frame_from_points(q, origin, p, p, frame, &status);
    EXPECT_EQ(status, 2);

    // The frame of an entity placed in no frame: the third axis along its direction,
    // right-handed.
    double origin_of[3];
    frame_from_entity_right(0, frame, origin_of);
    EXPECT_EQ(frame[8], 1.0);
    EXPECT_EQ(frame[4], 1.0);

    const double points[9] = {0, 0, 0, 3, 4, 0, 3, 4, 2};
    const std::int32_t three = 3, one = 1;
    double first[3], last[3], length = 0;
    polyline_length_note(nullptr, &three, points);
    polyline_length_noted(first, last, &length);
    EXPECT_EQ(length, 7.0);
    EXPECT_EQ(last[2], 2.0);
    polyline_length_note(nullptr, &one, points + 3);
    polyline_length_noted(first, last, &length);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(first[0], 3.0);
    EXPECT_EQ(last[1], 4.0);
}

}  // namespace
