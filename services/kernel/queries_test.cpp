// Projections, firing, intersections, point classification and the other queries against
// closed forms, with each code of a miss.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "services/kernel/kernel_test_support.h"

namespace {

using kernel_testing::box_body;
using kernel_testing::cylinder_body;
using kernel_testing::KernelTest;
using kernel_testing::list_reals;
using kernel_testing::list_tags;
using kernel_testing::related;

using Vec = std::array<double, 3>;
constexpr double PI = M_PI;

// Adds nothing to KernelTest. It is there so that the tests below run under a suite name of their
// own.
class KernelQueries : public KernelTest {};

// Euclidean distance by the three-argument std::hypot, so one tolerance covers all three
// coordinates at once.
double gap(const Vec& a, const Vec& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The entry takes its reals by address and answers through the last two pointers. The error starts
// at -1 and has to come back as KERNEL_OK. The check is an EXPECT because gtest's fatal ASSERT
// forms work only in functions returning void, so after a failure the caller still gets a tag, 0
// if the entry wrote none.
kernel_tag line(const Vec& point, const Vec& direction) {
    std::int32_t made = 0, error = -1;
    kernel_entry_059(point.data(), direction.data(), &made, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return made;
}
kernel_tag circle(const Vec& centre, const Vec& normal, double radius) {
    std::int32_t made = 0, error = -1;
    kernel_entry_034(centre.data(), normal.data(), &radius, &made, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return made;
}
kernel_tag plane(const Vec& point, const Vec& normal) {
    std::int32_t made = 0, error = -1;
    kernel_entry_063(point.data(), normal.data(), &made, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return made;
}
kernel_tag cylinder(const Vec& point, const Vec& axis, double radius) {
    std::int32_t made = 0, error = -1;
    kernel_entry_041(point.data(), axis.data(), &radius, &made, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return made;
}

// The face of a box body whose outward normal is the given axis direction.
kernel_tag box_face(kernel_tag box, const Vec& outward) {
    // Asks entry 109 for the parameter range of the face, takes its middle and has entry 170 give
    // the normal there. A box face is flat, so one point is enough. Opposite faces cannot be
    // confused, since their unit normals are 2 apart against a tolerance of 1e-12.
    for (const kernel_tag face : related(box, KERNEL_FACE)) {
        double u[2], v[2], normal[3];
        std::int32_t error = -1, defined = 0;
        kernel_entry_109(&face, u, v, &error);
        const double uv[2] = {(u[0] + u[1]) / 2, (v[0] + v[1]) / 2};
        kernel_entry_170(&face, uv, normal, &defined, &error);
        if (gap({normal[0], normal[1], normal[2]}, outward) < 1e-12) return face;
    }
    // The failure is recorded without stopping the test, so the caller goes on with the tag 0.
    ADD_FAILURE() << "no such face";
    return 0;
}

// Entry 21 and what it answered.
struct Answer {
    std::int32_t error = -1;
    // The lists stay empty unless the query succeeded, so a test has to check the error before it
    // indexes them. The points are flat, three reals to a hit.
    std::vector<kernel_tag> hits;
    std::vector<double> points, parameters;
    double parameter = 0;
    Vec position{};
};
// One option of a query: its code and the reals that go with it. Even a single number or a flag is
// given as a list, as in {3} or {1}.
struct Limit {
    std::int32_t code;
    std::vector<double> values;
};
// Without a direction this projects the point onto the target. With one it fires a ray from the
// point along it. The target may be a curve, a surface, a body or a list of faces.
Answer query(const Vec& point, kernel_tag target, const std::vector<Limit>& limits = {},
             const double* direction = nullptr) {
    // Two parallel arrays: values[i] is the tag of a kernel list holding the reals for codes[i].
    // They are filled together so that the indices stay in step.
    std::vector<std::int32_t> codes, values;
    for (const Limit& limit : limits) {
        codes.push_back(limit.code);
        values.push_back(list_of_reals(limit.values));
    }
    // With no limits the count is 0 and data() of the empty vectors may be null, so the count is
    // what tells the entry that there is nothing to read.
    const auto count = static_cast<std::int32_t>(codes.size());
    Answer answer;
    std::int32_t hits = 0, points = 0, parameters = 0;
    kernel_entry_021(point.data(), &target, &count, codes.data(), values.data(), direction, &hits,
                     &points, &parameters, &answer.parameter, answer.position.data(),
                     &answer.error);
    // The list tags are read only after success. After a miss the locals may still hold their
    // starting 0, which is no list to open.
    if (answer.error == KERNEL_OK) {
        answer.hits = list_tags(hits);
        answer.points = list_reals(points);
        answer.parameters = list_reals(parameters);
    }
    return answer;
}

// Projections against closed forms: a point onto a line, a circle, a cylinder, a box.
TEST_F(KernelQueries, ProjectionsAgainstClosedForms) {
    const kernel_tag box = box_body(1, 1, 1);
    struct Case {
        const char* what;
        Vec point;
        kernel_tag target;
        Vec foot;
        std::vector<double> parameters;
        kernel_tag hit;
    };
    // Feet by hand: on the line x = 4 lies 3 past the start at x = 1, so the parameter is 3. On
    // the ring (0, 5, 4) drops to (0, 2, 1), a quarter turn round. On the drum (-4, -4) points
    // along 225 degrees, which gives 5 pi / 4 and the height 2.
    const kernel_tag along_x = line({1, 2, 3}, {1, 0, 0});
    const kernel_tag ring = circle({0, 0, 1}, {0, 0, 1}, 2);
    const kernel_tag drum = cylinder({0, 0, 0}, {0, 0, 1}, 3);
    const Case cases[] = {
        {"line", {4, 5, 7}, along_x, {4, 2, 3}, {3, 0}, along_x},
        {"circle", {0, 5, 4}, ring, {0, 2, 1}, {PI / 2, 0}, ring},
        {"cylinder",
         {-4, -4, 2},
         drum,
         {-3 / std::sqrt(2.0), -3 / std::sqrt(2.0), 2},
         {5 * PI / 4, 2},
         drum},
        {"box", {0.5, 0.25, 3}, box, {0.5, 0.25, 1}, {}, box_face(box, {0, 0, 1})},
    };
    for (const Case& c : cases) {
        const Answer answer = query(c.point, c.target);
        ASSERT_EQ(answer.error, KERNEL_OK) << c.what;
        // Must stop the test here, because the lines below index the first hit and its point.
        ASSERT_EQ(answer.hits.size(), 1u) << c.what;
        EXPECT_EQ(answer.hits[0], c.hit) << c.what;
        EXPECT_LT(gap(answer.position, c.foot), 1e-9) << c.what;
        EXPECT_LT(gap({answer.points[0], answer.points[1], answer.points[2]}, c.foot), 1e-9);
        // The box case leaves its parameters empty and so skips this part. A curve has one
        // parameter, and the second number of its pair is expected to be 0.
        if (!c.parameters.empty()) {
            EXPECT_NEAR(answer.parameters[0], c.parameters[0], 1e-9) << c.what;
            EXPECT_NEAR(answer.parameters[1], c.parameters[1], 1e-9) << c.what;
            // The single parameter repeats the first number of the list, for curves and surfaces
            // alike.
            EXPECT_NEAR(answer.parameter, c.parameters[0], 1e-9) << c.what;
        }
    }
}

// A list of faces with the farthest foot 0.1, as a feature rebuild finds the face a point lies
// on; a near point chooses among feet equally far; and the misses.
TEST_F(KernelQueries, ProjectionLimitsAndMisses) {
    const kernel_tag box = box_body(1, 1, 1);
    const kernel_tag faces = list_of_words(KERNEL_LIST_TAGS, related(box, KERNEL_FACE));
    const kernel_tag right = box_face(box, {1, 0, 0});
    // The point is 0.05 from the right face. The nearest points of the four faces beside it are
    // about 0.502 away, the hypotenuse of 0.05 and 0.5, and the left face is 1.05 away. A limit of
    // 0.1 therefore leaves one hit.
    Answer answer = query({1.05, 0.5, 0.5}, faces, {{KERNEL_QUERY_FOOT_FARTHEST, {0.1}}});
    ASSERT_EQ(answer.error, KERNEL_OK);
    EXPECT_EQ(answer.hits, std::vector<kernel_tag>{right});

    // From the middle every face is half a unit away: the near point picks one.
    answer = query({0.5, 0.5, 0.5}, box, {{KERNEL_QUERY_NEAR_POINT, {3, 0.6, 0.4}}});
    ASSERT_EQ(answer.error, KERNEL_OK);
    // The foot on the right face, (1, 0.5, 0.5), is about 2.005 from the near point (3, 0.6, 0.4).
    // The other five feet are more than 2.5 from it.
    EXPECT_EQ(answer.hits[0], right);
    EXPECT_LT(gap(answer.position, {1, 0.5, 0.5}), 1e-9);

    // Four refusals with four codes: faces that are all beyond the limit (the nearest is 2 away),
    // an empty list with nothing to project onto, an option code the entry does not take, and a
    // tag that names no entity.
    EXPECT_EQ(query({3, 0.5, 0.5}, faces, {{KERNEL_QUERY_FOOT_FARTHEST, {0.1}}}).error,
              KERNEL_MISSED);
    EXPECT_EQ(query({3, 0.5, 0.5}, list_of_words(KERNEL_LIST_TAGS, {})).error, KERNEL_NO_FOOT);
    EXPECT_EQ(query({3, 0.5, 0.5}, box, {{14702, {1}}}).error, KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(query({3, 0.5, 0.5}, 999999).error, KERNEL_BAD_TAG);
}

// Firing a ray: its hits in order along it, its limits, a plane met in its closed form, misses.
TEST_F(KernelQueries, FiringAlongADirection) {
    const kernel_tag box = box_body(1, 1, 1);
    const kernel_tag top = box_face(box, {0, 0, 1}), bottom = box_face(box, {0, 0, -1});
    const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
    struct Case {
        const char* what;
        std::vector<Limit> limits;
        const double* direction;
        std::int32_t error;
        std::vector<kernel_tag> hits;
        double first_distance;
    };
    // The ray starts at z = 5, so the top at z = 1 is 4 away and the bottom 5. A farthest of 3
    // drops both, and a nearest of 4.5 drops only the top. Fired up with both ways allowed, the
    // hits lie behind the start and still come nearest first, top before bottom.
    const Case cases[] = {
        {"down", {}, down, KERNEL_OK, {top, bottom}, 4},
        {"down, not beyond 3", {{KERNEL_QUERY_RAY_FARTHEST, {3}}}, down, KERNEL_MISSED, {}, 0},
        {"down, from 4.5 on", {{KERNEL_QUERY_RAY_NEAREST, {4.5}}}, down, KERNEL_OK, {bottom}, 5},
        {"up", {}, up, KERNEL_MISSED, {}, 0},
        {"up, both ways", {{KERNEL_QUERY_BOTH_WAYS, {1}}}, up, KERNEL_OK, {top, bottom}, 4},
    };
    for (const Case& c : cases) {
        const Answer answer = query({0.5, 0.5, 5}, box, c.limits, c.direction);
        EXPECT_EQ(answer.error, c.error) << c.what;
        // A case that expects a miss has no hits or points to compare, and its empty point list
        // must not be indexed.
        if (c.error != KERNEL_OK) continue;
        EXPECT_EQ(answer.hits, c.hits) << c.what;
        // The ray is vertical, so the distance is the drop in z alone: 5 - 1 = 4 for the top. This
        // also serves the upward case, whose hits lie below the start.
        EXPECT_NEAR(5 - answer.points[2], c.first_distance, 1e-9) << c.what;
    }
    // A line and a plane: the point where the ray crosses it.
    const double slant[3] = {1, 0, -1};
    // The direction is not of unit length: five steps of (1, 0, -1) from (0, 0, 5) reach (5, 0,
    // 0).
    const Answer answer = query({0, 0, 5}, plane({0, 0, 0}, {0, 0, 1}), {}, slant);
    ASSERT_EQ(answer.error, KERNEL_OK);
    EXPECT_LT(gap(answer.position, {5, 0, 0}), 1e-9);
}

// Intersections of entries 145 and 144 against closed forms, in the order of the curve.
TEST_F(KernelQueries, CurveIntersectionsAgainstClosedForms) {
    struct Case {
        const char* what;
        std::int32_t entry;  // 144 or 145
        kernel_tag curve;
        kernel_tag other;
        std::vector<Vec> points;
        // Holds one parameter for each of the points, in the same order. Both lists are empty
        // where an error is expected.
        std::vector<double> curve_parameters;
        std::int32_t error;
    };
    const kernel_tag box = box_body(1, 1, 1);
    const kernel_tag x_axis = line({0, 0, 0}, {1, 0, 0});
    // The parameter of a line is a length, even when the direction given is not a unit one: the
    // slanting line takes five steps of sqrt(2) to the plane, so 5 * sqrt(2). The line through the
    // box starts at x = -5 and meets the faces x = 0 and x = 1 at 5 and 6.
    const Case cases[] = {
        {"line and circle",
         145,
         x_axis,
         circle({0, 0, 0}, {0, 0, 1}, 2),
         {{-2, 0, 0}, {2, 0, 0}},
         {-2, 2},
         KERNEL_OK},
        {"slanting line and plane",
         145,
         line({0, 0, 5}, {1, 0, -1}),
         plane({0, 0, 0}, {0, 0, 1}),
         {{5, 0, 0}},
         {5 * std::sqrt(2.0)},
         KERNEL_OK},
        {"circle and plane",
         145,
         circle({0, 0, 0}, {0, 1, 0}, 1),
         plane({0.5, 0, 0}, {1, 0, 0}),
         {},
         {},
         KERNEL_OK},
        {"line in the plane", 145, x_axis, plane({0, 0, 0}, {0, 0, 1}), {}, {}, KERNEL_COINCIDENT},
        {"line above the plane",
         145,
         line({0, 0, 1}, {1, 0, 0}),
         plane({0, 0, 0}, {0, 0, 1}),
         {},
         {},
         KERNEL_NO_INTERSECTION},
        {"line through a box",
         144,
         line({-5, 0.5, 0.5}, {1, 0, 0}),
         box,
         {{0, 0.5, 0.5}, {1, 0.5, 0.5}},
         {5, 6},
         KERNEL_OK},
        {"line past a box",
         144,
         line({-5, 2, 0.5}, {1, 0, 0}),
         box,
         {},
         {},
         KERNEL_NO_INTERSECTION},
        {"a box is not free geometry", 145, x_axis, box, {}, {}, KERNEL_WRONG_KIND},
    };
    for (const Case& c : cases) {
        // Entries 144 and 145 take the same arguments, so one call serves both. The two null
        // pointers leave the curve unbounded and the region unrestricted.
        std::int32_t count = 0, points = 0, ts = 0, others = 0, met = 0, error = -1;
        (c.entry == 144 ? kernel_entry_144 : kernel_entry_145)(
            &c.curve, nullptr, &c.other, nullptr, &count, &points, &ts, &others, &met, &error);
        ASSERT_EQ(error, c.error) << c.what;
        if (error != KERNEL_OK) continue;
        const std::vector<double> at = list_reals(points), t = list_reals(ts);
        // Found by the name of the case, so a renamed case must be renamed here too, or it would
        // be compared with its empty point list. The two points are checked without fixing which
        // comes first: x = 0.5 leaves z = sqrt(0.75) or its negative, hence the absolute value.
        if (std::string(c.what) == "circle and plane") {  // x = 0.5 on the unit circle about y
            ASSERT_EQ(count, 2);
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(at[3 * i], 0.5, 1e-9);
                EXPECT_NEAR(std::abs(at[3 * i + 2]), std::sqrt(0.75), 1e-9);
            }
            continue;
        }
        ASSERT_EQ(count, static_cast<std::int32_t>(c.points.size())) << c.what;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_LT(gap({at[3 * i], at[3 * i + 1], at[3 * i + 2]}, c.points[i]), 1e-9) << c.what;
            EXPECT_NEAR(t[i], c.curve_parameters[i], 1e-9) << c.what;
        }
        // These entries name one entity for each point, unlike entries 146 and 147, which name
        // two.
        EXPECT_EQ(list_tags(met).size(), c.points.size());
    }
    // Through the box the faces met are named; bounded at the box's middle only the first is.
    const kernel_tag through = line({-5, 0.5, 0.5}, {1, 0, 0});
    // The bound is a point on the curve, not a parameter. The line enters at x = 0 and would leave
    // at x = 1. Ending it at x = 0.5 keeps the entry alone, on the face whose outward normal is
    // -x.
    const double middle[3] = {0.5, 0.5, 0.5};
    std::int32_t count = 0, points = 0, ts = 0, others = 0, met = 0, error = -1;
    kernel_entry_144(&through, middle, &box, nullptr, &count, &points, &ts, &others, &met, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(list_tags(met), std::vector<kernel_tag>{box_face(box, {-1, 0, 0})});
    // A box keeps only the points inside it.
    const double right_half[6] = {0.5, -1, -1, 2, 2, 2};
    kernel_entry_144(&through, nullptr, &box, right_half, &count, &points, &ts, &others, &met,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(list_tags(met), std::vector<kernel_tag>{box_face(box, {1, 0, 0})});
}

// Entries 146 and 147 take options and answer pairs of entities.
TEST_F(KernelQueries, IntersectionsWithOptionsAndPairs) {
    const kernel_tag x_axis = line({0, 0, 0}, {1, 0, 0});
    const kernel_tag ring = circle({0, 0, 0}, {0, 0, 1}, 2);
    const std::int32_t none = 0, one = 1;
    std::int32_t count = 0, points = 0, ts = 0, others = 0, met = 0, error = -1;
    // The pairs follow the order of the arguments, ring before axis, and are repeated for each
    // point, so two points give four tags.
    kernel_entry_146(&ring, &x_axis, &none, nullptr, nullptr, &count, &points, &ts, &others, &met,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list_tags(met), (std::vector<kernel_tag>{ring, x_axis, ring, x_axis}));
    // The box option keeps the point with x above 1.
    const std::int32_t box_code = KERNEL_INTERSECT_BOX;
    // Low corner, then high corner, as in entry 144, but passed as a kernel list under an option
    // code. The line meets the circle at x = -2 and x = 2, and x from 1 to 3 keeps the second.
    const kernel_tag box_list = list_of_reals({1, -1, -1, 3, 1, 1});
    kernel_entry_146(&x_axis, &ring, &one, &box_code, &box_list, &count, &points, &ts, &others,
                     &met, &error);
    ASSERT_EQ(error, KERNEL_OK);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(list_reals(points)[0], 2, 1e-9);
    EXPECT_NEAR(list_reals(others)[0], 0, 1e-9);  // the circle's parameter there

    const std::int32_t unknown = 16102;
    kernel_entry_146(&x_axis, &ring, &one, &unknown, &box_list, &count, &points, &ts, &others, &met,
                     &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);
    // These planes cross along the y axis, in a line and not in points, and the entry declines the
    // pair.
    const kernel_tag flat = plane({0, 0, 0}, {0, 0, 1}), other_flat = plane({0, 0, 0}, {1, 0, 0});
    kernel_entry_146(&flat, &other_flat, &none, nullptr, nullptr, &count, &points, &ts, &others,
                     &met, &error);
    EXPECT_EQ(error, KERNEL_NOT_APPLICABLE);

    // A body and a circle through two of its faces.
    const kernel_tag box = box_body(1, 1, 1);
    // The circle lies in the plane y = 0.5 about the middle of the box. Its radius of 0.6 is more
    // than the 0.5 to a side and less than the 0.707 to a corner, so it cuts each of the four
    // sides twice, sqrt(0.11), about 0.332, either way from the middle of the side.
    const kernel_tag hoop = circle({0.5, 0.5, 0.5}, {0, 1, 0}, 0.6);
    kernel_entry_147(&box, &hoop, &none, nullptr, nullptr, &count, &points, &ts, &others, &met,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(count, 8);  // two on each of the four sides of the box the circle crosses
    const std::vector<kernel_tag> pairs = list_tags(met);
    const std::vector<double> at = list_reals(points);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        EXPECT_EQ(pairs[i + 1], hoop);
        // Two tags but three reals belong to a point: the pair at i = 2 is point 1, whose
        // coordinates start at 3.
        const std::size_t p = 3 * (i / 2);
        EXPECT_NEAR(std::hypot(at[p] - 0.5, at[p + 2] - 0.5), 0.6, 1e-9);
        // The smallest of the distances to the four sides is zero only when the point is on one
        // side and not outside another, where a distance would be negative.
        EXPECT_NEAR(std::min({at[p], 1 - at[p], at[p + 2], 1 - at[p + 2]}), 0, 1e-9);
    }
    // The first argument has to be a body, so a line there is the wrong kind. A plane as the
    // second argument is turned down with a different code.
    kernel_entry_147(&x_axis, &hoop, &none, nullptr, nullptr, &count, &points, &ts, &others, &met,
                     &error);
    EXPECT_EQ(error, KERNEL_WRONG_KIND);
    kernel_entry_147(&box, &flat, &none, nullptr, nullptr, &count, &points, &ts, &others, &met,
                     &error);
    EXPECT_EQ(error, KERNEL_NOT_APPLICABLE);
}

// Point objects classified against a solid and a sheet, and points on faces.
TEST_F(KernelQueries, PointsAgainstBodiesAndFaces) {
    const kernel_tag solid = box_body(1, 1, 1);
    const kernel_tag sheet = kernel_testing::bspline_sheet_body();
    struct Case {
        kernel_tag body;
        Vec point;
        std::int32_t classification;
    };
    // The point at x = 1 lies exactly in a face of the solid and must count as boundary, not as
    // inside. For the sheet the cases expect only boundary or outside.
    const Case cases[] = {
        {solid, {0.5, 0.5, 0.5}, KERNEL_POINT_INSIDE},
        {solid, {1.5, 0.5, 0.5}, KERNEL_POINT_OUTSIDE},
        {solid, {1, 0.5, 0.5}, KERNEL_POINT_ON_BOUNDARY},
        {sheet, {0, 0, std::sin(2) * 0.25}, KERNEL_POINT_ON_BOUNDARY},
        {sheet, {1, 1, 5}, KERNEL_POINT_OUTSIDE},
    };
    for (const Case& c : cases) {
        // Entry 96 takes the tag of a point object and not coordinates, so entry 33 first makes
        // one, with each coordinate passed by its own address.
        std::int32_t point = 0, classification = 0, error = -1;
        kernel_entry_033(&c.point[0], &c.point[1], &c.point[2], &point, &error);
        ASSERT_EQ(error, KERNEL_OK);
        kernel_entry_096(&c.body, &point, &classification, &error);
        ASSERT_EQ(error, KERNEL_OK);
        EXPECT_EQ(classification, c.classification)
            << c.point[0] << " " << c.point[1] << " " << c.point[2];
    }

    // On a face: within its boundary, on its surface beyond it, off it.
    const kernel_tag top = box_face(solid, {0, 0, 1});
    const Vec on = {0.25, 0.75, 1}, beyond = {3, 0.75, 1}, off = {0.25, 0.75, 1.01};
    double uv[2] = {-1, -1}, distance = -1;
    std::int32_t error = -1;
    kernel_entry_108(&top, on.data(), uv, &distance, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_LT(distance, 1e-12);
    // The first point is in the plane z = 1 but past the edge of the face, the second 0.01 above
    // it. Both get the same code, so a caller cannot tell from it which of the two happened.
    for (const Vec& p : {beyond, off}) {
        kernel_entry_108(&top, p.data(), uv, &distance, &error);
        EXPECT_EQ(error, KERNEL_NOT_ON_SURFACE);
    }
}

// Tangents of curves, normals of faces (in their sense) and surfaces, against closed forms.
TEST_F(KernelQueries, TangentsAndNormals) {
    const kernel_tag ring = circle({0, 0, 0}, {0, 0, 1}, 2);
    double tangent[3], foot[3], t = 0, distance = 0;
    std::int32_t error = -1;
    // The point is 3 from the centre of a circle of radius 2, so the foot is (0, 2, 0) at a
    // distance of 1. There, at t = pi / 2, the circle runs towards -x. The tangent is expected at
    // unit length whatever the radius.
    const Vec near_top = {0, 3, 0};
    kernel_entry_111(&ring, near_top.data(), tangent, foot, &t, &distance, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_LT(gap({tangent[0], tangent[1], tangent[2]}, {-1, 0, 0}), 1e-12);
    EXPECT_LT(gap({foot[0], foot[1], foot[2]}, {0, 2, 0}), 1e-12);
    EXPECT_NEAR(t, PI / 2, 1e-12);
    EXPECT_NEAR(distance, 1, 1e-12);

    // The side of a cylinder body: the normal points out of it; every box face outward.
    const kernel_tag side = kernel_testing::face_of_kind(cylinder_body(1, 2), KERNEL_CYLINDER);
    // The square root of one half, so that (s, s) is at distance 1 from the axis and lies on the
    // side of a cylinder of radius 1.
    const double s = std::sqrt(0.5);
    const Vec on_side = {s, s, 1.5};
    double normal[3], uv[2];
    std::int32_t defined = 0;
    kernel_entry_112(&side, on_side.data(), normal, foot, uv, &distance, &defined, &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_EQ(defined, 1);
    EXPECT_LT(gap({normal[0], normal[1], normal[2]}, {s, s, 0}), 1e-12);
    // Doubling x and y moves the point to radius 2. Entry 112 refuses a point off the face, where
    // entry 111 above projects one onto the curve.
    const Vec off_side = {2 * s, 2 * s, 1.5};
    kernel_entry_112(&side, off_side.data(), normal, foot, uv, &distance, &defined, &error);
    EXPECT_EQ(error, KERNEL_NOT_ON_SURFACE);
    const kernel_tag box = box_body(1, 1, 1);
    for (const Vec& outward :
         std::vector<Vec>{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}})
        box_face(box, outward);  // each found by entry 170 in the face's sense
}

// Points of a curve between two of its points.
TEST_F(KernelQueries, PointsOfACurveBetweenTwoPoints) {
    const kernel_tag ring = circle({0, 0, 0}, {0, 0, 1}, 2);
    const Vec east = {2, 0, 0}, north = {0, 2, 0};
    // The longest step is the limit checked below, both on the circle and by the count of points
    // on the line.
    const double chord = 0.001, angle = 0.1, longest = 0.05;
    std::int32_t list = 0, count = 0, error = -1;
    // From north round to east: three quarters of the circle, forward.
    kernel_entry_168(&ring, north.data(), east.data(), &chord, &angle, &longest, &list, &count,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    const std::vector<double> points = list_reals(list);
    ASSERT_EQ(points.size(), 3u * static_cast<std::size_t>(count));
    EXPECT_LT(gap({points[0], points[1], points[2]}, north), 1e-12);
    EXPECT_LT(gap({points[points.size() - 3], points[points.size() - 2], points.back()}, east),
              1e-12);
    // The sum of the chords shows which way round the points went: three quarters of the circle
    // are about 9.42 long, the short way back only 3.14. With steps of at most 0.05 on radius 2
    // the chords fall short of the arc by less than 0.001, well within the 0.01 allowed.
    double length = 0;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        const Vec a = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
        const Vec b = {points[3 * i + 3], points[3 * i + 4], points[3 * i + 5]};
        EXPECT_NEAR(std::hypot(a[0], a[1]), 2, 1e-12);
        EXPECT_LE(gap(a, b), longest + 1e-12);
        length += gap(a, b);
    }
    EXPECT_NEAR(length, 3 * PI, 0.01);  // three quarters of 4 pi
    // A line runs from the first point to the second, backwards too.
    const kernel_tag x_axis = line({0, 0, 0}, {1, 0, 0});
    const Vec at3 = {3, 0, 0}, at1 = {1, 0, 0};
    kernel_entry_168(&x_axis, at3.data(), at1.data(), &chord, &angle, &longest, &list, &count,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    // From 3 to 1 is a length of 2, which at 0.05 a step makes 40 steps and so 41 points with both
    // ends.
    EXPECT_EQ(count, 41);
    const std::vector<double> along = list_reals(list);
    // Compared exactly and not within a tolerance: the ends must come back as the very numbers
    // given.
    EXPECT_EQ(along[0], 3.0);
    EXPECT_EQ(along[along.size() - 3], 1.0);
    // The misses: a point off the curve, and two points that are one.
    kernel_entry_168(&ring, north.data(), at3.data(), &chord, &angle, &longest, &list, &count,
                     &error);
    // The point (3, 0, 0) is 1 away from the ring. Entry 168 expects both ends on the curve and
    // does not project them.
    EXPECT_EQ(error, KERNEL_NO_FOOT);
    kernel_entry_168(&ring, north.data(), north.data(), &chord, &angle, &longest, &list, &count,
                     &error);
    EXPECT_EQ(error, KERNEL_COINCIDENT);
}

// The items two entities share, and the image of a point on a body along a direction.
TEST_F(KernelQueries, SharedItemsAndImages) {
    const kernel_tag box = box_body(1, 1, 1), other = box_body(1, 1, 1);
    const kernel_tag top = box_face(box, {0, 0, 1}), right = box_face(box, {1, 0, 0});
    const kernel_tag bottom = box_face(box, {0, 0, -1});
    std::int32_t key = KERNEL_SHARED_ITEMS, list = 0, count = 0, error = -1;
    // Two adjacent faces of a box have one edge in common, here the one at x = 1, z = 1.
    kernel_entry_130(&top, &right, &key, &list, &count, &error);
    ASSERT_EQ(error, KERNEL_OK);
    ASSERT_EQ(count, 1);
    const std::vector<kernel_tag> edge = list_tags(list);
    kernel_entry_130(&edge[0], &top, &key, &list, &count, &error);
    EXPECT_EQ(count, 2);  // an edge and a face share the edge's two vertices
    kernel_entry_130(&top, &bottom, &key, &list, &count, &error);
    EXPECT_EQ(error, KERNEL_NOTHING_SHARED);
    // The second box has the same size and place, but its faces belong to another body. That gives
    // a different code from two faces of one body with nothing in common.
    const kernel_tag elsewhere = related(other, KERNEL_FACE)[0];
    kernel_entry_130(&top, &elsewhere, &key, &list, &count, &error);
    EXPECT_EQ(error, KERNEL_NOT_APPLICABLE);
    key = 16504;
    kernel_entry_130(&top, &right, &key, &list, &count, &error);
    EXPECT_EQ(error, KERNEL_BAD_ARGUMENT);

    const Vec above = {0.5, 0.25, 5};
    const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
    double image[3], uv[2], distance = 0;
    std::int32_t face = 0;
    // The first flag chooses whether the image may lie behind the point: 0 looks only along the
    // direction, 1 looks both ways.
    const std::int32_t forward = 0, both = 1, unused = 0;
    kernel_entry_207(&box, &forward, &unused, above.data(), down, image, &face, uv, &distance,
                     &error);
    ASSERT_EQ(error, KERNEL_OK);
    EXPECT_LT(gap({image[0], image[1], image[2]}, {0.5, 0.25, 1}), 1e-12);
    EXPECT_EQ(face, top);
    // From z = 5 down to the top at z = 1.
    EXPECT_NEAR(distance, 4, 1e-12);
    kernel_entry_207(&box, &forward, &unused, above.data(), up, image, &face, uv, &distance,
                     &error);
    EXPECT_EQ(error, KERNEL_MISSED);
    // The same upward direction now succeeds. The top, 4 behind the point, is taken before the
    // bottom, which is 5 behind it.
    kernel_entry_207(&box, &both, &unused, above.data(), up, image, &face, uv, &distance, &error);
    EXPECT_EQ(error, KERNEL_OK);
    EXPECT_EQ(face, top);
}

}  // namespace
