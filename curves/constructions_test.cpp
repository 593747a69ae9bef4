// The constructions on lines, planes and circles: each status of each routine on a small case
// with a known answer, the circle through three points in both turning senses (also with the
// first and third points opposite each other, where the frame's normal must not vanish), and the
// outputs left alone for degenerate input.
#include <gtest/gtest.h>

#include <cmath>

#include "curves/curves.h"

namespace {

constexpr double PI = 3.141592653589793;

void expect_near3(const double* got, const double* want, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
}

TEST(Constructions, LineAgainstPlaneGivesEachStatus) {
    const double plane[4] = {0.0, 0.0, 1.0, 2.0};  // z = 2
    struct Case {
        double point[3], direction[3];
        std::int32_t status;
        double x[3];
    } cases[] = {
        {{1, 1, 0}, {0, 0, 1}, 2, {1, 1, 2}},  // crossing
        {{1, 1, 0}, {1, 0, 0}, 1, {1, 1, 0}},  // parallel and apart: X = P
        {{1, 1, 2}, {1, 1, 0}, 3, {1, 1, 2}},  // in the plane: X = P
        {{0, 0, 4}, {1, 0, -1}, 2, {2, 0, 2}},
    };
    for (const Case& c : cases) {
        std::int32_t status = -1;
        double x[3] = {9, 9, 9};
        line_plane_intersect(c.point, c.direction, plane, &status, x);
        EXPECT_EQ(status, c.status);
        expect_near3(x, c.x, "X");
    }
    // A plane given by a point and a normal that is not unit.
    const double point[3] = {0, 0, 0}, direction[3] = {0, 0, 5}, on_plane[3] = {3, 3, 7},
                 normal[3] = {0, 0, 3};
    std::int32_t status = -1;
    double x[3];
    line_intersect_plane_point_normal(point, direction, on_plane, normal, &status, x);
    EXPECT_EQ(status, 2);
    const double want[3] = {0, 0, 7};
    expect_near3(x, want, "point-normal plane");
}

TEST(Constructions, TwoLinesInSpace) {
    const double origin[3] = {0, 0, 0};
    struct Case {
        double p2[3], d2[3];
        std::int32_t status;
        bool written;
        double x[3];
    } cases[] = {
        // A line through (0, 1, 0) along z passes the x axis at (0, 1, 0): the point of line 2
        // nearest line 1.
        {{0, 1, 0}, {0, 0, 3}, 3, true, {0, 1, 0}},
        {{0, 0, 0}, {0, 2, 0}, 4, true, {0, 0, 0}},  // meeting at the origin
        {{5, 3, 0}, {-1, -1, 0}, 4, true, {2, 0, 0}},
        {{0, 1, 0}, {4, 0, 0}, 1, false, {}},   // parallel and apart
        {{7, 0, 0}, {-2, 0, 0}, 2, false, {}},  // the same line
    };
    for (const Case& c : cases) {
        double d1[3] = {2, 0, 0}, d2[3] = {c.d2[0], c.d2[1], c.d2[2]};
        double x[3] = {9, 9, 9};
        std::int32_t status = -1;
        line_line_intersect(origin, d1, c.p2, d2, &status, x);
        EXPECT_EQ(status, c.status);
        const double unit_x[3] = {1, 0, 0};
        expect_near3(d1, unit_x, "D1 made unit in place");
        EXPECT_NEAR(std::hypot(d2[0], d2[1], d2[2]), 1.0, 1e-15);
        if (c.written) {
            expect_near3(x, c.x, "X");
        } else {
            const double untouched[3] = {9, 9, 9};
            expect_near3(x, untouched, "X untouched");
        }
    }
}

TEST(Constructions, FootOfThePerpendicular) {
    const double point[3] = {1, 0, 0}, direction[3] = {2, 0, 0};
    struct Case {
        double q[3];
        std::int32_t status;
        double foot[3], distance;
    } cases[] = {
        {{4, 3, 4}, 1, {4, 0, 0}, 5.0},
        {{-2, 0, 0}, 2, {-2, 0, 0}, 0.0},  // on the line
        {{1, 0, 0}, 2, {1, 0, 0}, 0.0},    // the line's own point
    };
    for (const Case& c : cases) {
        std::int32_t status = -1;
        double foot[3], distance = -1.0;
        distance_point_line(point, direction, c.q, &status, foot, &distance);
        EXPECT_EQ(status, c.status);
        expect_near3(foot, c.foot, "foot");
        EXPECT_NEAR(distance, c.distance, 1e-12);
    }
}

TEST(Constructions, TangentPointsFromAPointToACircle) {
    const double centre[2] = {1.0, 1.0}, radius = 1.0;
    const double on_circle[2] = {2.0, 1.0};
    std::int32_t status = -1;
    double t1[2] = {}, t2[2] = {9, 9};
    circle_tangent_points_2d(centre, &radius, on_circle, &status, t1, t2);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(t1[0], 2.0);
    EXPECT_EQ(t1[1], 1.0);
    EXPECT_EQ(t2[0], 9.0) << "only the first point is written";

    const double inside[2] = {1.5, 1.0};
    circle_tangent_points_2d(centre, &radius, inside, &status, t1, t2);
    EXPECT_EQ(status, 1);

    // From (1 + sqrt 2, 1) the tangents touch at 45 degrees either side of the x direction.
    const double outside[2] = {1.0 + std::sqrt(2.0), 1.0};
    circle_tangent_points_2d(centre, &radius, outside, &status, t1, t2);
    EXPECT_EQ(status, 3);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(t1[0], 1.0 + h, 1e-12);
    EXPECT_NEAR(t1[1], 1.0 + h, 1e-12);
    EXPECT_NEAR(t2[0], 1.0 + h, 1e-12);
    EXPECT_NEAR(t2[1], 1.0 - h, 1e-12);
}

TEST(Constructions, CircleThroughThreePointsTurnsFromTheFirstThroughTheSecond) {
    struct Case {
        double p1[3], p2[3], p3[3];
        double centre[3], radius, sweep, z[3];
    } cases[] = {
        // The first and third points lie opposite each other: the turning sense comes from the
        // second point alone.
        {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}, 1.0, PI, {0, 0, 1}},
        {{1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 0}, 1.0, PI, {0, 0, -1}},
        {{3, 1, 2}, {1, 3, 2}, {1, -1, 2}, {1, 1, 2}, 2.0, 1.5 * PI, {0, 0, 1}},
        {{0, 2, 0}, {0, 0, 2}, {0, -2, 0}, {0, 0, 0}, 2.0, PI, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        double frame[9], sweep = 0.0, centre[3], radius = 0.0;
        std::int32_t status = -1;
        circle_through_three_points(c.p1, c.p2, c.p3, frame, &sweep, centre, &radius, &status);
        ASSERT_EQ(status, 0);
        expect_near3(centre, c.centre, "centre");
        EXPECT_NEAR(radius, c.radius, 1e-12);
        EXPECT_NEAR(sweep, c.sweep, 1e-12);
        expect_near3(frame + 6, c.z, "normal");
        // The frame is right-handed, its first axis towards the first point, and turning the
        // first axis by the sweep about the normal reaches the third point.
        double to_p3[3];
        for (int i = 0; i < 3; ++i)
            to_p3[i] = c.centre[i] +
                       c.radius * (std::cos(sweep) * frame[i] + std::sin(sweep) * frame[3 + i]);
        expect_near3(to_p3, c.p3, "end of the sweep");
        const double cross[3] = {frame[1] * frame[5] - frame[2] * frame[4],
                                 frame[2] * frame[3] - frame[0] * frame[5],
                                 frame[0] * frame[4] - frame[1] * frame[3]};
        expect_near3(cross, frame + 6, "X x Y = Z");
    }
}

TEST(Constructions, CircleThroughDegeneratePointsWritesOnlyItsStatus) {
    struct Case {
        double p1[3], p2[3], p3[3];
        std::int32_t status;
    } cases[] = {
        {{1, 1, 1}, {1, 1, 1}, {2, 0, 0}, 1},
        {{1, 1, 1}, {2, 0, 0}, {1, 1, 1}, 2},
        {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 3},
    };
    for (const Case& c : cases) {
        double frame[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, sweep = 7, centre[3] = {7, 7, 7}, radius = 7;
        std::int32_t status = -1;
        circle_through_three_points(c.p1, c.p2, c.p3, frame, &sweep, centre, &radius, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(sweep, 7.0);
        EXPECT_EQ(radius, 7.0);
        EXPECT_EQ(centre[0], 7.0);
        EXPECT_EQ(frame[8], 7.0);
    }
}

TEST(Constructions, SegmentAgainstALineInThePlane) {
    const double a[2] = {0, 0}, b[2] = {4, 0};
    const double q[2] = {1, -1}, r[2] = {1, 1};
    std::int32_t flag = -1;
    double t = 0, s = 0, x[2] = {};
    segment_line_intersect_2d(a, b, q, r, &flag, &t, &s, x);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(t, 0.25, 1e-15);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 0.0, 1e-15);
    EXPECT_NEAR(q[1] + s * (r[1] - q[1]), 0.0, 1e-15) << "s measures along the line from q to r";

    const double q2[2] = {0, 1}, r2[2] = {5, 1};
    t = 9;
    segment_line_intersect_2d(a, b, q2, r2, &flag, &t, &s, x);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(t, 9.0);
}

TEST(Constructions, FrameConjugateDropsTheThirdAxisOfTheFrame) {
    // A frame turned a quarter about z, by columns: first axis (0, 1, 0), second (-1, 0, 0).
    const double frame[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    double identity[9];
    mat3_identity(identity);
    const double point[3] = {1, 2, 3}, offset[3] = {10, 20, 30};
    double matrix[9], moved[3];
    frame_conjugate_project(frame, point, identity, offset, matrix, moved);
    // D M^T with D the frame without its third axis: the projection onto the first two axes.
    const double want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(matrix[k], want[k], 1e-15) << k;
    // The same array read by rows turns (1, 2, 3) to (2, -1, 3); plus the offset (12, 19, 33);
    // its transpose read by rows turns that back by the opposite quarter: (-19, 12, 33).
    const double want_point[3] = {-19, 12, 33};
    expect_near3(moved, want_point, "point");
}

}  // namespace
