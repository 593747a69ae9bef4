// Kernel geometry services on real kernel bodies seen through entities of a model: line and plane
// routines, the owning part of a model, parameter wrap and shift, the facet pools, the id table,
// closure classes over the kernel's end codes, and projections, closures and surface points of
// faces in the model's units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "entitydb/key_slots.h"
#include "entitydb/attr_values.h"
#include "graphics/display/viewing.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/facet_test_support.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"
#include "services/system/sysmem.h"
#include "testsupport/data_words.h"

namespace {

using curve_test::cylinder_sheet;
using curve_test::items_of;
using curve_test::stored_bodies;
constexpr double CLOSE = 1e-9;
constexpr double INCH = 25.4;
constexpr double PI = std::numbers::pi;

// ---- Lines and planes -------------------------------------------------------------------------

TEST(LineGeometry, DegenerateInputsGiveTheirDefinedAnswers) {
    const double p[3] = {1, 2, 3}, origin_expected[3] = {1, 2, 3};
    double origin[3], direction[3];
    line_from_points(p, p, 1, origin, direction);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(origin[k], origin_expected[k]);
        EXPECT_EQ(direction[k], 0.0);  // the plain zero difference, not a unit vector
    }
    const double x[3] = {1, 0, 0}, minus_x[3] = {-1, 0, 0};
    EXPECT_NEAR(vector_angle(x, minus_x), PI, CLOSE);
    EXPECT_NEAR(vector_angle(x, x), 0.0, CLOSE);
    // The distance to a line through one point is the distance to that point.
    const double q[3] = {4, 6, 3};
    EXPECT_NEAR(point_line_distance(p, p, q), 5.0, CLOSE);
}

TEST(LineGeometry, LinesAndPlanesMeetWhereTheyShould) {
    // The z = 2 plane (normal (0, 0, 1), offset -2).
    const double up[3] = {0, 0, 1};
    const double a[3] = {1, 1, 0}, b[3] = {1, 1, 4};
    double point[3], t = 0;
    ASSERT_EQ(line_through_points_plane_intersect(a, b, up, -2.0, point, &t), 0);
    EXPECT_NEAR(t, 0.5, CLOSE);
    EXPECT_NEAR(point[2], 2.0, CLOSE);
    const double c[3] = {5, 1, 0};
    EXPECT_EQ(line_through_points_plane_intersect(a, c, up, -2.0, point, &t), 1);  // parallel
    ASSERT_EQ(point_plane_projection(c, up, -2.0, point), 0);
    EXPECT_NEAR(point[2], 2.0, CLOSE);
    EXPECT_NEAR(plane_value(up, c, -2.0), -2.0, CLOSE);

    // Two planes: crossing along y, parallel and apart, one plane twice.
    const double x_normal[3] = {1, 0, 0};
    double direction[3];
    ASSERT_EQ(planes_intersect(up, -2.0, x_normal, -3.0, point, direction), 2);
    EXPECT_NEAR(point[0], 3.0, CLOSE);
    EXPECT_NEAR(point[2], 2.0, CLOSE);
    EXPECT_NEAR(std::fabs(direction[1]), 1.0, CLOSE);
    EXPECT_EQ(planes_intersect(up, -2.0, up, -3.0, point, direction), 1);
    EXPECT_EQ(planes_intersect(up, -2.0, up, -2.0, point, direction), 0);
    double foot[3];
    plane_foot_of_origin(up, -2.0, foot);
    EXPECT_NEAR(foot[2], 2.0, CLOSE);
}

TEST(LineGeometry, ClosestParametersAndDistancesOfTwoLines) {
    // Skew lines: the x axis and the line through (0, 0, 2) along y.
    const double p0[3] = {0, 0, 0}, d0[3] = {1, 0, 0}, p1[3] = {3, -1, 2}, d1[3] = {0, 1, 0};
    double s = 0, t = 0;
    lines_closest_parameters(p0, d0, p1, d1, &s, &t);
    EXPECT_NEAR(s, 3.0, CLOSE);
    EXPECT_NEAR(t, 1.0, CLOSE);
    EXPECT_NEAR(std::fabs(lines_distance(p0, d0, p1, d1)), 2.0, CLOSE);
    // Parallel lines: s = 0 and t the foot of p0 on the second line.
    const double p2[3] = {5, 0, 2};
    lines_closest_parameters(p0, d0, p2, d0, &s, &t);
    EXPECT_EQ(s, 0.0);
    EXPECT_NEAR(t, -5.0, CLOSE);
    EXPECT_NEAR(lines_distance(p0, d0, p2, d0), 2.0, CLOSE);
    double foot[3];
    const double point[3] = {2, 7, 0};
    const double twice_x[3] = {2, 0, 0};
    point_line_projection(point, p0, twice_x, 0, foot, &t);
    EXPECT_NEAR(t, 1.0, CLOSE);
    EXPECT_NEAR(foot[0], 2.0, CLOSE);
}

// ---- Owning part --------------------------------------------------------------------------------

class OwningPart : public occurrence_test::ThreeModels {};

TEST_F(OwningPart, OnlyOneChildAtTheIdentityIsTheOwningPart) {
    placement_matrix identity{};
    for (int i = 0; i < 16; i += 5) identity.element[i] = 1.0;
    placement_matrix moved = identity;
    moved.element[3] = 0.5;  // element 4: a translation along x
    std::uint32_t member = 0;
    EXPECT_EQ(owner_placed_member(a, 0, &member), 0);  // no child

    const std::uint32_t record = placement_record_create({a, b, &identity, 0, "first", 0, 3});
    EXPECT_EQ(owner_placed_member(a, 1, &member), 1);
    EXPECT_EQ(member, record);
    EXPECT_EQ(container_owner_member(model.id, &member), 1);
    EXPECT_EQ(container_owning_container(model.id), models[0].id);

    placement_record_create({c, b, &moved, 0, "moved", 0, 3});
    EXPECT_EQ(owner_placed_member(c, 0, &member), 0);  // not at the identity

    placement_record_create({a, c, &identity, 0, "second", 0, 3});
    EXPECT_EQ(owner_placed_member(a, 0, &member), 0);  // two children
}

// ---- Parameter wrap, pools, id table ----------------------------------------------------------

TEST(FacetPeriphery, ParameterWrap) {
    struct Case {
        double value, period, wrapped;
    };
    const Case cases[] = {{-0.5, 2.0, 1.5},  {2.5, 2.0, 0.5},   {2.0 - 1e-12, 2.0, 0.0},
                          {1e-12, 2.0, 0.0}, {7.25, 2.0, 1.25}, {-6.0, 2.0, 0.0},
                          {1.0, 0.0, 1.0},   {-3.0, -1.0, -3.0}};  // no period: as it is
    for (const Case& c : cases)
        EXPECT_NEAR(param_wrap(c.value, c.period), c.wrapped, CLOSE) << c.value << " " << c.period;
}

TEST(FacetPeriphery, BlocksUpTo1024BytesComeFromTheSmallPoolLargerOnesFromTheChosenLarge) {
    mem_messages_register();
    struct Case {
        std::int32_t size;
        std::uint8_t choice;
    };
    std::int32_t pools[3] = {-1, -1, -1};  // small, first large, second large
    for (const Case c : {Case{1024, 0}, Case{1025, 0}, Case{4000, 1}, Case{16, 1}}) {
        large_pool_choice_set(c.choice);
        void* block = nullptr;
        std::int32_t status = -1;
        facet_pool_alloc(&c.size, &block, &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(block, nullptr);
        const std::int32_t which = c.size <= 1024 ? 0 : 1 + c.choice;
        if (pools[which] < 0) pools[which] = mem_block_pool(block);
        EXPECT_EQ(mem_block_pool(block), pools[which]) << c.size;
        mem_free(block);
    }
    EXPECT_NE(pools[0], pools[1]);
    EXPECT_NE(pools[1], pools[2]);
    EXPECT_EQ(large_pool_choice_set(0), 1);
}

TEST(FacetPeriphery, APoolThatCannotBeMadeGivesStatus15AndNoBlock) {
    mem_messages_register();
    sys_memory_fault_arm(1);
    const std::int32_t size = 64;
    void* block = &block;
    std::int32_t status = 0;
    facet_pool_alloc(&size, &block, &status);
    sys_memory_fault_arm(0);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(block, nullptr);
    // The pool is made on the next call.
    facet_pool_alloc(&size, &block, &status);
    EXPECT_EQ(status, 0);
    mem_free(block);
}

TEST(FacetPeriphery, TheIdTableHandsOutAFreedIdFirst) {
    mem_messages_register();
    id_slot_table table;
    id_slot_table_init(&table);
    int items[4] = {};
    EXPECT_EQ(id_slot_table_add(&table, nullptr), 0);
    EXPECT_EQ(id_slot_table_add(&table, &items[0]), 1);
    EXPECT_EQ(id_slot_table_add(&table, &items[1]), 2);
    EXPECT_EQ(id_slot_table_add(&table, &items[2]), 3);
    id_slot_table_release(&table, 2);
    EXPECT_EQ(id_slot_table_item(&table, 2), nullptr);
    EXPECT_EQ(id_slot_table_add(&table, &items[3]), 2);
    EXPECT_EQ(id_slot_table_item(&table, 2), &items[3]);
    EXPECT_EQ(id_slot_table_add(&table, &items[0]), 4);
    // The range used up: the id before the first.
    table.id_last = 4;
    EXPECT_EQ(id_slot_table_add(&table, &items[1]), 0);
}

TEST(FacetPeriphery, DateAndTimeStampsAreTerminatedFixedForms) {
    char date[DATE_STAMP_SIZE], time[TIME_STAMP_SIZE];
    EXPECT_EQ(date_time_stamp(date, time), 0);
    EXPECT_EQ(std::strlen(date), 11u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(std::strlen(time), 8u);
    EXPECT_EQ(time[5], ':');
}

// ---- Closure classes ----------------------------------------------------------------------------

TEST(ClosureClass, ClassesOverTheKernelsEndCodes) {
    constexpr std::int32_t P = 13701, S = 13741, O = 0;
    const double full[2] = {0.0, 6.0}, half[2] = {0.0, 3.0};
    struct Case {
        const char* what;
        const double* face_u;
        const double* face_v;
        std::int32_t u_ends[2], v_ends[2];
        std::int32_t expected;
    };
    const Case cases[] = {
        {"open both ways", full, full, {O, O}, {O, O}, 1},
        {"closed in u, singular at both v ends, all spanned", full, full, {P, P}, {S, S}, 4},
        {"closed in u, singular at the low v end", full, full, {P, P}, {S, O}, 3},
        {"closed in u, singular ends not reached", full, half, {P, P}, {O, S}, 2},
        {"closed in u, not spanned", half, full, {P, P}, {S, S}, 1},
        {"closed in v only, spanned", full, full, {S, O}, {P, P}, 3},
        {"closed in both, both spanned", full, full, {P, P}, {P, P}, 5},
        {"closed in both, one spanned", full, half, {P, P}, {P, P}, 2},
        {"closed in both, none spanned", half, half, {P, P}, {P, P}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closure_class_of(c.face_u, c.face_v, full, full, c.u_ends, c.v_ends), c.expected)
            << c.what;
}

// ---- Queries on faces of the real kernel ------------------------------------------------------

class KernelGeometryQueries : public kernel_entity_test::Carriers {};

TEST_F(KernelGeometryQueries, ACylinderFaceClosesOnceRoundAndSpansWhenItIsWhole) {
    const std::int32_t whole = items_of(cylinder_sheet(2 * PI), KERNEL_FACE)[0];
    const std::int32_t part = items_of(cylinder_sheet(), KERNEL_FACE)[0];
    EXPECT_EQ(entity_closure_class(carrier(2, whole)), 2);
    EXPECT_EQ(entity_closure_class(carrier(2, part)), 1);

    double first[2], second[2], period_1 = 0, period_2 = 0;
    std::int32_t code_1 = 0, code_2 = 0;
    entity_parameter_closure(carrier(2, part), first, second, &code_1, &code_2, &period_1,
                             &period_2);
    EXPECT_EQ(code_1, 1);
    EXPECT_NEAR(period_1, 2 * PI, CLOSE);
    EXPECT_EQ(code_2, 0);
    EXPECT_EQ(period_2, 0.0);
}

TEST_F(KernelGeometryQueries, AProjectionOntoABoxFaceIsAnsweredInTheModelsUnits) {
    unit_kind_set(1);  // inches: kernel lengths grow by 25.4
    // The box's face on z = 4 (kernel units): the foot of a point above it.
    std::int32_t top = 0;
    for (const std::int32_t face : items_of(stored_bodies()[0], KERNEL_FACE)) {
        double box[6];
        std::int32_t error = 0;
        kernel_entry_094(&face, box, &error);
        if (std::fabs(box[2] - 4.0) < CLOSE && std::fabs(box[5] - 4.0) < CLOSE) top = face;
    }
    ASSERT_NE(top, 0);
    const entity_tag face = carrier(2, top);
    const double above[3] = {1 * INCH, 2 * INCH, 9 * INCH};
    double parameter = 0, foot[3];
    entity_project_constrained(face, above, 0, nullptr, nullptr, &parameter, foot);
    EXPECT_NEAR(foot[0], 1 * INCH, 1e-7);
    EXPECT_NEAR(foot[1], 2 * INCH, 1e-7);
    EXPECT_NEAR(foot[2], 4 * INCH, 1e-7);

    // A request of a kind the projection does not know is an internal error.
    std::int32_t list = 0;
    kernel_list_create_checked(KERNEL_LIST_REALS, &list);
    const std::int32_t unknown = 14702;
    EXPECT_NE(testsupport::raised([&] {
                  entity_project_constrained(face, above, 1, &unknown, &list, &parameter, foot);
              }),
              0);
    kernel_wrapper_088(list);
}

TEST_F(KernelGeometryQueries, SurfacePointsAndRayHitsOfAFaceAreScaled) {
    unit_kind_set(1);
    const std::int32_t sheet_face = items_of(cylinder_sheet(), KERNEL_FACE)[0];
    const entity_tag face = carrier(2, sheet_face);
    const double uv[2] = {0.0, 1.0};
    double point[3], normal[3];
    std::uint8_t defined = 0;
    entity_surface_point_at(face, uv, point, normal, &defined);
    EXPECT_EQ(defined, 1);
    EXPECT_NEAR(std::hypot(point[0] - 1 * INCH, point[1] - 2 * INCH), 10 * INCH, 1e-6);
    EXPECT_NEAR(point[2], 4 * INCH, 1e-6);
    EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1.0, CLOSE);

    // A ray from the axis out along +y meets the half cylinder (y >= 2) once.
    const double from[3] = {1 * INCH, 2 * INCH, 5 * INCH}, along[3] = {0, 1, 0};
    ray_hit_answer hits{};
    entity_ray_hit(face, from, along, &hits);
    ASSERT_EQ(hits.status, 0);
    ASSERT_EQ(hits.count, 1);
    double hit[3];
    kernel_list_reals_get_checked(hits.points, 1, 3, hit);
    EXPECT_NEAR(hit[1], 12 * INCH, 1e-6);
    EXPECT_NEAR(hit[2], 5 * INCH, 1e-6);
    for (const std::int32_t list : {hits.points, hits.parameters, hits.pairs})
        kernel_wrapper_088(list);
}

// A ray along z through the box body (2 x 3 x 4 from the origin) meets its bottom and its top;
// through an occurrence placed a quarter turn about z and moved by (100, 0, 0) it meets them where
// the placement puts them. Regression: the occurrence's ray was clipped to the box of the placed
// body while it ran in the unplaced body's coordinates, and met nothing.
TEST_F(KernelGeometryQueries, ABodyRayMeetsTheBoxWhereItsOccurrenceIsPlaced) {
    const entity_tag box = carrier(0, stored_bodies()[0]);
    const entity_tag instance = occurrences->instance(model.tag, box);
    const entity_tag proxy = occurrences->proxy(instance, box);
    occurrences->place(instance, occurrence_double::placement(1, {100.0, 0.0, 0.0}, 1.0));
    struct Case {
        entity_tag entity;
        double from[3];
        double hit_x, hit_y;
    };
    // The box point (1, 1.5) lies at (100 - 1.5, 1) once placed.
    for (const Case c :
         {Case{box, {1.0, 1.5, -5.0}, 1.0, 1.5}, Case{proxy, {98.5, 1.0, -5.0}, 98.5, 1.0}}) {
        const double along[3] = {0.0, 0.0, 1.0};
        ray_hit_answer hits{};
        entity_body_ray_hit(c.entity, c.from, along, &hits);
        ASSERT_EQ(hits.status, 0);
        ASSERT_EQ(hits.count, 2);
        std::vector<double> heights;
        for (std::int32_t k = 1; k <= 2; ++k) {
            double hit[3];
            kernel_list_reals_get_checked(hits.points, 3 * k - 2, 3, hit);
            EXPECT_NEAR(hit[0], c.hit_x, 1e-7);
            EXPECT_NEAR(hit[1], c.hit_y, 1e-7);
            heights.push_back(hit[2]);
        }
        std::sort(heights.begin(), heights.end());
        EXPECT_NEAR(heights[0], 0.0, 1e-7);
        EXPECT_NEAR(heights[1], 4.0, 1e-7);
        for (const std::int32_t list : {hits.points, hits.parameters, hits.pairs})
            kernel_wrapper_088(list);
    }
}

// A sheet on a cylinder of radius 1 about the x axis through (8, 2, 5.5), whole turn, x from 8
// to 13: the sheet's line edge (11, 2, 3 to 8) pierces it at z = 4.5 and 6.5.
std::int32_t crossing_tube() {
    return curve_test::cylinder_sheet_on({8.0, 2.0, 5.5}, {1.0, 0.0, 0.0}, 1.0, 2 * PI);
}

TEST_F(KernelGeometryQueries, AnEdgeMeetsAFaceWhereItPiercesItInTheModelsUnits) {
    unit_kind_set(1);
    const entity_tag line = carrier(3, edge_of_kind(cylinder_sheet(), KERNEL_LINE));
    const entity_tag tube = carrier(2, items_of(crossing_tube(), KERNEL_FACE)[0]);
    intersection_answer answer{};
    entity_intersect_options(line, tube, 0, nullptr, nullptr, &answer);
    ASSERT_EQ(answer.status, 0);
    ASSERT_EQ(answer.count, 2);
    std::vector<double> heights;
    for (std::int32_t k = 1; k <= 2; ++k) {
        double hit[3];
        kernel_list_reals_get_checked(answer.points, 3 * k - 2, 3, hit);
        EXPECT_NEAR(std::hypot(hit[0] - 11 * INCH, hit[1] - 2 * INCH), 0.0, 1e-6);
        heights.push_back(hit[2]);
    }
    std::sort(heights.begin(), heights.end());
    EXPECT_NEAR(heights[0], 4.5 * INCH, 1e-6);
    EXPECT_NEAR(heights[1], 6.5 * INCH, 1e-6);
    for (const std::int32_t list :
         {answer.points, answer.parameters, answer.other_parameters, answer.entities})
        kernel_wrapper_088(list);
}

TEST_F(KernelGeometryQueries, AGivenBoxOptionIsKeptAndLimitsTheMeetings) {
    unit_kind_set(1);
    const entity_tag line = carrier(3, edge_of_kind(cylinder_sheet(), KERNEL_LINE));
    const entity_tag tube = carrier(2, items_of(crossing_tube(), KERNEL_FACE)[0]);
    // The caller's box (kernel units) holds only the lower piercing, at z = 4.5.
    const double lower[6] = {0.0, -20.0, 0.0, 20.0, 20.0, 5.0};
    std::int32_t box = 0;
    kernel_list_create_checked(KERNEL_LIST_REALS, &box);
    kernel_list_reals_add_checked(box, 0, 6, lower);
    const std::int32_t code = KERNEL_INTERSECT_BOX;
    intersection_answer answer{};
    entity_intersect_options(line, tube, 1, &code, &box, &answer);
    ASSERT_EQ(answer.status, 0);
    ASSERT_EQ(answer.count, 1);
    double hit[3];
    kernel_list_reals_get_checked(answer.points, 1, 3, hit);
    EXPECT_NEAR(hit[2], 4.5 * INCH, 1e-6);
    for (const std::int32_t list :
         {answer.points, answer.parameters, answer.other_parameters, answer.entities, box})
        kernel_wrapper_088(list);

    // No box given: the one made of both entities' boxes is added, and the caller's codes kept.
    std::int32_t codes[2] = {}, values[2] = {};
    std::int32_t count = 0;
    const double both[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_FALSE(intersect_options_build(1, &code, &box, both, &count, codes, values));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(values[0], box);
}

TEST_F(KernelGeometryQueries, TheClosestMeetingOfAnEdgeAndAFaceIsTheOneNearestTheReference) {
    unit_kind_set(1);
    const entity_tag line = carrier(3, edge_of_kind(cylinder_sheet(), KERNEL_LINE));
    const entity_tag tube = carrier(2, items_of(crossing_tube(), KERNEL_FACE)[0]);
    struct Case {
        double reference_z, met_z;
    };
    for (const Case c : {Case{9.0, 6.5}, Case{0.0, 4.5}, Case{5.4, 4.5}}) {
        const double reference[3] = {11 * INCH, 2 * INCH, c.reference_z * INCH};
        std::int32_t status = -1, error = -1;
        double point[3], parameter = -1, pair[2];
        entity_closest_point(line, tube, reference, &status, point, &parameter, pair, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(status, CLOSEST_FOUND);
        EXPECT_NEAR(point[0], 11 * INCH, 1e-6);
        EXPECT_NEAR(point[1], 2 * INCH, 1e-6);
        EXPECT_NEAR(point[2], c.met_z * INCH, 1e-6) << c.reference_z;
    }
    // A tube the edge passes by: no meeting.
    const entity_tag aside = carrier(
        2, items_of(curve_test::cylinder_sheet_on({8.0, 40.0, 5.5}, {1.0, 0.0, 0.0}, 1.0, 2 * PI),
                    KERNEL_FACE)[0]);
    const double reference[3] = {0, 0, 0};
    std::int32_t status = -1, error = -1;
    double point[3], parameter = 0, pair[2];
    entity_closest_point(line, aside, reference, &status, point, &parameter, pair, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(status, CLOSEST_NONE);
}

// The half cylinder sheet of radius 10 about (1, 2) from z = 3 to 8: its two line edges at x = 11
// and x = -9, its two half circles at z = 3 and z = 8. The member nearest a point is the edge whose
// box the point lies next to.
TEST_F(KernelGeometryQueries, TheNearestMemberOfAFaceIsTheEdgeNextToThePoint) {
    unit_kind_set(1);
    const std::int32_t sheet = cylinder_sheet();
    const entity_tag face = indexed(2, items_of(sheet, KERNEL_FACE)[0]);
    for (const std::int32_t edge : items_of(sheet, KERNEL_EDGE)) indexed(3, edge);
    const double near_points[][3] = {
        {11.2, 2.0, 5.0}, {-9.3, 2.0, 6.0}, {1.0, 12.1, 8.2}, {1.0, 11.8, 2.9}};
    for (const auto& near : near_points) {
        const double point[3] = {near[0] * INCH, near[1] * INCH, near[2] * INCH};
        const std::uint32_t member = entity_nearest_member(face, point);
        ASSERT_NE(member, 0u);
        const std::int32_t edge = data.words[member];
        double box[6];
        std::int32_t error = 0;
        kernel_entry_094(&edge, box, &error);
        double outside = 0.0;
        for (int k = 0; k < 3; ++k)
            outside += std::pow(std::max({box[k] - near[k], near[k] - box[3 + k], 0.0}), 2);
        EXPECT_LT(std::sqrt(outside), 0.5) << near[0] << " " << near[1] << " " << near[2];
    }
    const entity_tag bare = make(70, 2);
    const double point[3] = {0, 0, 0};
    EXPECT_EQ(entity_nearest_member(bare, point), 0u);
}

// Requests of the projection come in the model's units and reach the kernel in its own. A point
// 10 inches off the sheet, (1, 22, 5), has its foot at (1, 12, 5): a foot no farther than 20
// inches is found, one no farther than 5 inches is not (the kernel answers a miss), which it would
// be were the 5 inches taken as 127 kernel units.
TEST_F(KernelGeometryQueries, AProjectionsLengthRequestIsTurnedIntoKernelUnits) {
    unit_kind_set(1);
    const entity_tag face = carrier(2, items_of(cylinder_sheet(), KERNEL_FACE)[0]);
    const double off[3] = {1 * INCH, 22 * INCH, 5 * INCH};
    const std::int32_t code = KERNEL_QUERY_FOOT_FARTHEST;
    struct Case {
        double limit_inches;
        bool found;
    };
    for (const Case c : {Case{20.0, true}, Case{5.0, false}}) {
        std::int32_t list = 0;
        kernel_list_create_checked(KERNEL_LIST_REALS, &list);
        const double limit = c.limit_inches * INCH;
        kernel_list_reals_add_checked(list, 0, 1, &limit);
        double parameter = 0, foot[3] = {};
        const message_code raised = testsupport::raised(
            [&] { entity_project_constrained(face, off, 1, &code, &list, &parameter, foot); });
        double in_list = 0;
        kernel_list_reals_get_checked(list, 1, 1, &in_list);
        EXPECT_NEAR(in_list, c.limit_inches, 1e-9);  // converted in place
        kernel_wrapper_088(list);
        EXPECT_EQ(raised == 0, c.found) << c.limit_inches;
        if (!c.found) continue;
        EXPECT_NEAR(foot[0], 1 * INCH, 1e-6);
        EXPECT_NEAR(foot[1], 12 * INCH, 1e-6);
        EXPECT_NEAR(foot[2], 5 * INCH, 1e-6);
    }
}

// ---- Parameter shift of periodic compound curves ---------------------------------------------

class ParameterShift : public kernel_entity_test::Carriers {
protected:
    // A compound curve (class 70, subtype 3) on the closed circle of a whole-turn cylinder sheet.
    entity_tag closed_curve() { return carrier(3, edge_of_kind(cylinder_sheet(2 * PI), 3002)); }
    static std::int32_t rows(entity_tag entity) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_SHIFT_FRACTION);
        return attr_value_count(&entity, &key);
    }
    static void row_get(entity_tag entity, double row[2]) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_SHIFT_FRACTION);
        const std::int32_t first = 1, one = 1;
        attr_get_double_rows(&entity, &key, &first, &one, row);
    }
    static void row_put(entity_tag entity, double origin, double amount) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_SHIFT_FRACTION);
        const double row[2] = {origin, amount};
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_doubles(&entity, &key, &one, row, &first);
    }
    // The fraction of its range at which the curve's reference parameter lies.
    static double reference_of(entity_tag entity) {
        double t = -1, range[2] = {0, 0};
        EXPECT_TRUE(param_reference({entity, &t, range}));
        return (t - range[0]) / (range[1] - range[0]);
    }
};

TEST_F(ParameterShift, TheRowIsMadeOnceForAClosedCompoundCurveOnly) {
    const entity_tag curve = closed_curve();
    const double origin = reference_of(curve);
    EXPECT_GE(origin, 0.0);
    EXPECT_LT(origin, 1.0);
    EXPECT_EQ(param_shift_make(curve), 0);
    ASSERT_EQ(rows(curve), 1);
    double row[2];
    row_get(curve, row);
    EXPECT_NEAR(row[0], origin, CLOSE);
    EXPECT_EQ(row[1], 0.0);
    param_shift_make(curve);  // has one already
    EXPECT_EQ(rows(curve), 1);

    // No row for a curve that does not close, for a face and for an occurrence.
    const entity_tag open = carrier(3, edge_of_kind(cylinder_sheet(), 3002));
    double t = -1, range[2] = {0, 0};
    EXPECT_FALSE(param_reference({open, &t, range}));
    EXPECT_EQ(t, range[0]);
    const entity_tag face = carrier(2, items_of(cylinder_sheet(2 * PI), KERNEL_FACE)[0]);
    const entity_tag proxy = occurrences->proxy(occurrences->instance(model.tag, curve), curve);
    for (const entity_tag other : {open, face, proxy}) {
        param_shift_make(other);
        EXPECT_EQ(rows(other), 0);
    }
}

TEST_F(ParameterShift, UpdateStoresHowFarTheReferenceMovedAsAFractionFrom0To1) {
    struct Case {
        double moved_by, amount;
    };
    for (const Case c : {Case{0.5, 0.5}, Case{0.25, 0.25}, Case{-0.25, 0.75}, Case{0.0, 0.0}}) {
        const entity_tag curve = closed_curve();
        const double now = reference_of(curve);
        row_put(curve, now - c.moved_by, 0.0);
        EXPECT_EQ(param_shift_update(curve), 0);
        double row[2];
        row_get(curve, row);
        EXPECT_NEAR(row[0], now - c.moved_by, CLOSE);
        EXPECT_NEAR(row[1], c.amount, CLOSE) << c.moved_by;
    }
    // Without a row the update makes one.
    const entity_tag fresh = closed_curve();
    param_shift_update(fresh);
    EXPECT_EQ(rows(fresh), 1);
}

TEST_F(ParameterShift, AReferenceLostRemovesOnlyARowOfNoShift) {
    const std::int32_t open_edge = edge_of_kind(cylinder_sheet(), 3002);
    const entity_tag unshifted = carrier(3, open_edge), shifted = carrier(3, open_edge);
    row_put(unshifted, 0.25, 0.0);
    row_put(shifted, 0.25, 0.5);
    param_shift_update(unshifted);
    param_shift_update(shifted);
    EXPECT_EQ(rows(unshifted), 0);
    ASSERT_EQ(rows(shifted), 1);
    double row[2];
    row_get(shifted, row);
    EXPECT_EQ(row[1], 0.5);
}

TEST_F(ParameterShift, ParametersMoveByTheShiftAmountAndWrapIntoThePeriod) {
    const entity_tag curve = closed_curve();
    row_put(curve, 0.1, 0.25);
    const double period = 4.0;
    struct Case {
        double value, current, original;
    };
    for (const Case c : {Case{2.0, 1.0, 3.0}, Case{0.5, 3.5, 1.5}, Case{3.5, 2.5, 0.5}}) {
        EXPECT_NEAR(param_shift_to_current(curve, period, c.value), c.current, CLOSE);
        EXPECT_NEAR(param_shift_to_original(curve, period, c.value), c.original, CLOSE);
        EXPECT_NEAR(
            param_shift_to_original(curve, period, param_shift_to_current(curve, period, c.value)),
            c.value, CLOSE);
        double by_address = c.value;
        param_shift_to_current_a(&curve, &period, &by_address);
        EXPECT_NEAR(by_address, c.current, CLOSE);
        by_address = c.value;
        param_shift_to_original_a(&curve, &period, &by_address);
        EXPECT_NEAR(by_address, c.original, CLOSE);
    }
    // An occurrence answers with its target's row; an entity without one leaves the value.
    const entity_tag proxy = occurrences->proxy(occurrences->instance(model.tag, curve), curve);
    EXPECT_NEAR(param_shift_to_current(proxy, period, 2.0), 1.0, CLOSE);
    EXPECT_NEAR(entity_param_shift_get({proxy, period, 2.0}), 3.0, CLOSE);
    EXPECT_EQ(param_shift_to_current(closed_curve(), period, 5.5), 5.5);
    EXPECT_EQ(entity_param_shift_inverse_get({closed_curve(), period, 5.5}), 5.5);
}

}  // namespace
