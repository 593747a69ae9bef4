// The resolution of the drawing through the front end's pass: the handlers by class, the
// pre-pass (the one marked member set, the clone of a single model record), the display copy
// and the links resolved once, the forwarding handlers, and the placing of points, lines and
// arcs under a transform.
#include "export/convert/resolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/neutral/neutral_attrs.h"

namespace {

using neutral_fixture::count;
using neutral_fixture::entity_in;
using neutral_fixture::get;
using neutral_fixture::list_of_class;
using neutral_fixture::output_of;
using neutral_fixture::put;

using neutral_fixture::IDENTITY;
using neutral_fixture::PI;

std::int32_t word_of(const neutral_entity* entity) {
    std::int32_t kind = 0, alternate = 0, word = 0;
    EXPECT_EQ(neutral_entity_value_get(entity, &kind, &alternate, &word), NEUTRAL_OK);
    return word;
}

neutral_entity* line_in(std::int32_t list_index, double x, std::int32_t word) {
    neutral_entity* line = entity_in(list_index, 30);
    put<neutral_point>(line, nattr_points, {{x, 0, 0}, {x, 1, 0}});
    EXPECT_EQ(neutral_entity_value_set(line, 0, 0, word), NEUTRAL_OK);
    return line;
}

class Resolution : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK); }
};

TEST_F(Resolution, ThePassOverAFixtureOfEveryForwardingKind) {
    neutral_entity* record = entity_in(1, 2);
    put<double>(record, nattr_params, {1, 2, 3, 4, 5, 6});
    // A point owned by the lines (reached only through their links).
    neutral_entity* point = entity_in(1, 20);
    put<neutral_point>(point, nattr_points, {{7, 8, 9}});
    ASSERT_EQ(neutral_entity_set_mark(point, 2), NEUTRAL_OK);
    neutral_entity* first = line_in(1, 1.0, 3 | 0 << 8);  // layer byte 3, no colour
    neutral_entity* second = line_in(1, 2.0, 4 | 5 << 8);
    put<neutral_entity*>(first, nattr_links, {point});
    put<neutral_entity*>(second, nattr_links, {point});
    neutral_entity* unhandled = entity_in(1, 290);
    put<neutral_point>(unhandled, nattr_points, {{0, 0, 0}, {1, 1, 1}});
    // A group listing itself between its two lines, and a reference to the second line.
    neutral_entity* group = entity_in(1, 640);
    put<neutral_entity*>(group, nattr_members, {first, group, second});
    neutral_entity* reference = entity_in(1, 703);
    put<neutral_target_ref>(reference, nattr_target_refs, {{second, 0.0, 1.0}});
    neutral_entity* sets[2] = {entity_in(1, 610), entity_in(1, 610)};
    put<std::int16_t>(sets[0], nattr_flag, {0});
    put<std::int16_t>(sets[1], nattr_flag, {0});
    neutral_entity* model_record = entity_in(1, 4);

    EXPECT_EQ(derived_pass_run("fixture"), NEUTRAL_OK);

    // The six-double record and the single model record are cloned into list 2, sharing their
    // attributes.
    const auto clones = list_of_class(2, 2);
    ASSERT_EQ(clones.size(), 1u);
    EXPECT_EQ(get<double>(clones[0], nattr_params, 6), 6.0);
    EXPECT_EQ(list_of_class(2, 4).size(), 1u);
    (void)model_record;
    // Exactly the first member set is marked.
    EXPECT_EQ(get<std::int16_t>(sets[0], nattr_flag, 1), 1);
    EXPECT_EQ(get<std::int16_t>(sets[1], nattr_flag, 1), 0);
    // Each line resolved once although the group and the reference reach them again; the
    // group's output is its last member's, the reference's its target's.
    const auto lines = list_of_class(2, 30);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(output_of(group), output_of(second));
    EXPECT_EQ(output_of(reference), output_of(second));
    // The point the two lines link to is resolved once, and both outputs link to it.
    const auto points = list_of_class(2, 20);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(get<neutral_entity*>(output_of(first), nattr_links, 1), points[0]);
    EXPECT_EQ(get<neutral_entity*>(output_of(second), nattr_links, 1), points[0]);
    // The colour code 0 becomes the drawing's 7; a colour of its own stays.
    EXPECT_EQ(word_of(output_of(first)), 3 | 7 << 8);
    EXPECT_EQ(word_of(output_of(second)), 4 | 5 << 8);
    // The class without a handler has no output, and the walk went on past it.
    EXPECT_EQ(output_of(unhandled), nullptr);
    EXPECT_EQ(list_of_class(2, 290).size(), 0u);
    neutral_entity* out = nullptr;
    EXPECT_EQ(derived_entity_get(unhandled, 0, 0, IDENTITY, 2, &out), DERIVED_NO_OPERATION);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Resolution, ThePrePassMarksAndClonesOnlyWhenItMust) {
    // No member set and two model records: nothing is marked or cloned.
    entity_in(1, 4);
    entity_in(1, 4);
    EXPECT_EQ(resolve_names_prepare(), 0);
    EXPECT_EQ(list_of_class(2, 4).size(), 0u);

    // A member set already marked keeps the mark where it is.
    ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    neutral_entity* sets[3] = {entity_in(1, 610), entity_in(1, 610), entity_in(1, 610)};
    for (neutral_entity* set : sets) put<std::int16_t>(set, nattr_flag, {0});
    std::int16_t* flag = nullptr;
    ASSERT_EQ(neutral_attr_element(sets[1], &nattr_flag, 1, &flag), NEUTRAL_OK);
    *flag = 1;
    EXPECT_EQ(resolve_names_prepare(), 0);
    EXPECT_EQ(get<std::int16_t>(sets[0], nattr_flag, 1), 0);
    EXPECT_EQ(get<std::int16_t>(sets[1], nattr_flag, 1), 1);
    EXPECT_EQ(get<std::int16_t>(sets[2], nattr_flag, 1), 0);
}

TEST_F(Resolution, AnEmptyGroupResolvesToNothingAndAFailedMemberDoesNotStopIt) {
    neutral_entity* empty = entity_in(1, 640);
    neutral_entity* out = nullptr;
    EXPECT_EQ(resolve_group(empty, 0, 0, IDENTITY, 2, &out), NEUTRAL_OK);
    EXPECT_EQ(out, nullptr);

    // Members reached only through their group: a line without points, then a good one.
    neutral_entity* broken = entity_in(1, 30);
    neutral_entity* good = line_in(1, 1.0, 0);
    ASSERT_EQ(neutral_entity_set_mark(broken, 2), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_set_mark(good, 2), NEUTRAL_OK);
    neutral_entity* group = entity_in(1, 640);
    put<neutral_entity*>(group, nattr_members, {broken, good});
    EXPECT_EQ(derived_pass_run("groups"), NEUTRAL_OK);
    EXPECT_EQ(output_of(empty), nullptr);
    ASSERT_NE(output_of(group), nullptr);
    EXPECT_EQ(output_of(group), output_of(good));
    EXPECT_EQ(get<neutral_point>(output_of(group), nattr_points, 1).x, 1.0);
    EXPECT_EQ(list_of_class(2, 30).size(), 1u) << "the broken line's output was taken out";
}

TEST_F(Resolution, PointsAndLinesArePlacedUnderTheTransform) {
    // A quarter turn about z, then (10, 20, 30).
    const double turn[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 10, 20, 30};
    neutral_entity* point = entity_in(1, 20);
    put<neutral_point>(point, nattr_points, {{1, 2, 3}});
    neutral_entity* line = line_in(1, 5.0, 0);
    neutral_entity* out = nullptr;
    ASSERT_EQ(resolve_point(point, 1, 0, turn, 2, &out), NEUTRAL_OK);
    const neutral_point p = get<neutral_point>(out, nattr_points, 1);
    EXPECT_EQ(p.x, 8.0);
    EXPECT_EQ(p.y, 21.0);
    EXPECT_EQ(p.z, 33.0);
    ASSERT_EQ(resolve_line(line, 1, 0, turn, 2, &out), NEUTRAL_OK);
    EXPECT_EQ(count(out, nattr_points), 2);
    EXPECT_EQ(get<neutral_point>(out, nattr_points, 1).y, 25.0);
    EXPECT_EQ(get<neutral_point>(out, nattr_points, 2).x, 9.0);
    std::int32_t list = 0;
    ASSERT_EQ(neutral_entity_list_index(out, &list), NEUTRAL_OK);
    EXPECT_EQ(list, 2);

    neutral_entity* bare = entity_in(1, 20);
    EXPECT_NE(resolve_point(bare, 1, 0, turn, 2, &out), NEUTRAL_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list_of_class(2, 20).size(), 1u) << "a point without a position has no output";
}

TEST_F(Resolution, ArcsComeOutInTheFrameOfTheirNormalWithAnglesInDegrees) {
    const double rho = 30.0;
    const double c = std::cos(rho * PI / 180), s = std::sin(rho * PI / 180);
    const double turned[12] = {c, -s, 0, s, c, 0, 0, 0, 1, 0, 0, 0};
    const double upside_down[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    const double doubled[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    struct Case {
        const char* what;
        const double* transform;
        const double* axes;  // null: no frame entity
        double start, end;   // radians
        neutral_point centre;
        double first, last;  // degrees
        neutral_point normal;
        double radius = 4.0;
    } const cases[] = {
        {"plain", IDENTITY, nullptr, 0, PI / 2, {1, 2, 3}, 0, 90, {0, 0, 1}},
        {"turned about z",
         turned,
         nullptr,
         0,
         PI / 2,
         {1 * c - 2 * s, 1 * s + 2 * c, 3},
         30,
         120,
         {0, 0, 1}},
        {"full turn", IDENTITY, nullptr, 0.25, 0.25 + 2 * PI, {1, 2, 3}, 0, 360, {0, 0, 1}},
        {"past a whole turn",
         turned,
         nullptr,
         350 * PI / 180,
         370 * PI / 180,
         {1 * c - 2 * s, 1 * s + 2 * c, 3},
         20,
         40,
         {0, 0, 1}},
        {"negative start kept", IDENTITY, nullptr, -PI / 2, 0, {1, 2, 3}, -90, 0, {0, 0, 1}},
        // A model placed at twice its size: the centre and the radius doubled.
        {"scaled", doubled, nullptr, 0, PI / 2, {2, 4, 6}, 0, 90, {0, 0, 1}, 8.0},
        // Normal -z: the centre (1, 2, 3) of the arc's frame is (1, -2, -3) in the world and
        // (-1, -2, 3) in the normal's own frame, whose x axis is the arc's turned half a turn.
        {"normal down", IDENTITY, upside_down, 0, PI / 2, {-1, -2, 3}, 180, 270, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        neutral_entity* arc = entity_in(1, 50);
        put<double>(arc, nattr_params, {k.start, k.end});
        put<neutral_point>(arc, nattr_points, {{1, 2, 3}});
        put<double>(arc, nattr_radius, {4.0});
        if (k.axes != nullptr) {
            neutral_entity* frame = entity_in(1, 550);
            neutral_matrix matrix{};
            for (int e = 0; e < 9; ++e) matrix.values[e] = k.axes[e];
            put<neutral_matrix>(frame, nattr_matrix, {matrix});
            put<neutral_entity*>(arc, nattr_related, {frame});
        }
        neutral_entity* out = nullptr;
        ASSERT_EQ(resolve_arc(arc, 0, 0, k.transform, 2, &out), NEUTRAL_OK);
        const neutral_point centre = get<neutral_point>(out, nattr_points, 1);
        const neutral_point normal = get<neutral_point>(out, nattr_points, 2);
        EXPECT_NEAR(centre.x, k.centre.x, 1e-12);
        EXPECT_NEAR(centre.y, k.centre.y, 1e-12);
        EXPECT_NEAR(centre.z, k.centre.z, 1e-12);
        EXPECT_EQ(normal.x, k.normal.x);
        EXPECT_EQ(normal.y, k.normal.y);
        EXPECT_EQ(normal.z, k.normal.z);
        EXPECT_NEAR(get<double>(out, nattr_params, 1), k.first, 1e-9);
        EXPECT_NEAR(get<double>(out, nattr_params, 2), k.last, 1e-9);
        EXPECT_NEAR(get<double>(out, nattr_radius, 1), k.radius, 1e-12);
    }
}

}  // namespace
