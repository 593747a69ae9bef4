// Entity queries, kernel attributes and placed geometry on bodies made by the kernel, seen through
// entities of a model (their first data words held by the tests' access source): lengths scaled by
// the model's unit factor and placed for occurrences, kernel tags turned into the entities that
// carry them, class codes by subtype, boxes, boundary items, the session mode, attributes and
// grids, and placed copies of kernel objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "entitydb/session.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_testing.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence_test_support.h"
#include "testsupport/data_words.h"

namespace {

using curve_test::cylinder_sheet;
using curve_test::edge_kind;
using curve_test::items_of;
using curve_test::stored_bodies;
using occurrence_test::raised;
// Used for lengths and directions compared directly; expect_point allows the looser 1e-7.
constexpr double CLOSE = 1e-9;
// The factor the expected values are multiplied by in the tests that call unit_kind_set(1). The
// other tests expect kernel lengths unchanged, such as a radius of 10.0.
constexpr double INCH = 25.4;

// Adds a point comparison to the shared carrier fixture. The tests build kernel bodies, hang their
// tags on entities, and compare what the entity queries answer with what the kernel itself says of
// the same tag.
class KernelEntities : public kernel_entity_test::Carriers {
protected:
    // Reads three values from both sides, so want must hold at least three. The checks are
    // EXPECTs, so one wrong coordinate does not hide the others, and k in the message tells which
    // one failed.
    static void expect_point(const double* got, const std::vector<double>& want, const char* what) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-7) << what << " " << k;
    }
};

// ---- Entity queries -----------------------------------------------------------------------------

TEST_F(KernelEntities, ACircleEdgeIsScaledByTheUnitAndAnOccurrenceIsPlacedFirst) {
    unit_kind_set(1);  // inches: kernel lengths grow by 25.4
    const std::int32_t sheet = cylinder_sheet();
    const std::int32_t circle = edge_of_kind(sheet, KERNEL_CIRCLE);
    const entity_tag edge = carrier(3, circle);

    std::int32_t kind = 0;
    double centre[3], normal[3], reference[3], radius = 0, second_length = 0;
    // The kernel circle has radius 10 about (1, 2), so in inches the answer is radius 254 and
    // centre (25.4, 50.8). The second length is passed but not checked.
    get_entity_curve_data(edge, &kind, centre, normal, reference, &radius, &second_length);
    EXPECT_EQ(kind, KERNEL_CIRCLE);
    EXPECT_NEAR(radius, 10 * INCH, CLOSE);
    EXPECT_NEAR(centre[0], 1 * INCH, 1e-7);
    EXPECT_NEAR(centre[1], 2 * INCH, 1e-7);
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, CLOSE);  // a direction: never scaled
    EXPECT_NEAR(std::hypot(reference[0], reference[1], reference[2]), 1.0, CLOSE);
    double part_a[3], part_b = 0;
    get_entity_geometry_part_a(edge, part_a);
    get_entity_geometry_part_b(edge, &part_b);
    expect_point(part_a, {centre[0], centre[1], centre[2]}, "part a");
    // Compared exactly: both calls must arrive at the same double, not merely at nearby ones.
    EXPECT_EQ(part_b, radius);

    // A quarter turn about z and 100 along x, in model units: the kernel point is turned, moved
    // by the translation over the factor, then scaled.
    const entity_tag instance = occurrences->instance(model.tag, edge);
    // The proxy stands for the edge as seen through the instance. Asking the edge still gives its
    // own unplaced geometry, which is why the two can be compared below.
    const entity_tag proxy = occurrences->proxy(instance, edge);
    occurrences->place(instance, occurrence_double::placement(1, {100.0, 0.0, 0.0}, 1.0));
    double placed[3];
    get_entity_curve_data(proxy, &kind, placed, normal, reference, &radius, &second_length);
    // The turn takes (x, y) to (-y, x). The scaled centre (25.4, 50.8) becomes (-50.8, 25.4), and
    // the move of 100 gives (49.2, 25.4). Had the translation been scaled as well, x would be
    // 2489.2.
    expect_point(placed, {100.0 - 2 * INCH, 1 * INCH, centre[2]}, "placed centre");
    // A turn and a move leave the radius alone, so the placed answer is the same 254.
    EXPECT_NEAR(radius, 10 * INCH, CLOSE);

    double start[3], end[3], own_start[3], own_end[3];
    get_entity_end_points(edge, own_start, own_end);
    get_entity_end_points(proxy, start, end);
    // The same turn and move, applied to the edge's own ends, which are already in model units.
    // This keeps the check independent of where on the circle the half turn starts.
    expect_point(start, {100.0 - own_start[1], own_start[0], own_start[2]}, "placed start");
    expect_point(end, {100.0 - own_end[1], own_end[0], own_end[2]}, "placed end");

    double interval[2] = {}, t0 = 0, t1 = 0;
    std::int32_t curve = 0;
    // Reads the interval straight from the kernel edge, past the entity layer, to give the values
    // that the entity query must match exactly.
    edge_kind(circle, &t0, &t1, &curve);
    EXPECT_EQ(get_entity_parameter_interval(edge, interval), 0);
    EXPECT_EQ(interval[0], t0);  // parameters are not scaled
    EXPECT_EQ(interval[1], t1);

    std::int32_t circular = -1;
    entity_is_circular(edge, &circular);
    EXPECT_EQ(circular, 1);
    // The variable still holds 1 from the circle, so the 0 expected next must really be written by
    // the call.
    entity_is_circular(carrier(3, edge_of_kind(sheet, KERNEL_LINE)), &circular);
    EXPECT_EQ(circular, 0);
}

// Members of the kernel-curve subtype read through the geometric accessors and the curve records.
// The fault: the accessors asked stand-ins that wrote zeros and no kind, so a line member whose
// kernel ends are (11,2,3)-(11,2,8) read (0,0,0)-(0,0,0), a circle member was refused as "not a
// circle", and every member's interval was (0,1) and its curve open whatever the kernel said.
TEST_F(KernelEntities, KernelCurveMembersAnswerTheAccessorsFromTheirCurve) {
    const std::int32_t half = cylinder_sheet();  // its circle edges run over half a turn
    const entity_tag line = carrier(3, edge_of_kind(half, KERNEL_LINE));
    // Start point in 0 to 2, end point in 3 to 5.
    double ends[6];
    EXPECT_EQ(line_endpoints_get(&line, ends), 0);
    // The sheet's straight edges stand at x = 1 + 10 and x = 1 - 10. Either may be the first line
    // edge found, so both values pass.
    EXPECT_TRUE(ends[0] == 11.0 || ends[0] == -9.0) << ends[0];  // on the radius 10 about x = 1
    EXPECT_NEAR(ends[3], ends[0], CLOSE);
    EXPECT_NEAR(ends[1], 2.0, CLOSE);
    EXPECT_NEAR(ends[4], 2.0, CLOSE);
    // The edge may run up or down, so the smaller and the larger z are compared rather than start
    // and end.
    EXPECT_NEAR(std::min(ends[2], ends[5]), 3.0, CLOSE);
    EXPECT_NEAR(std::max(ends[2], ends[5]), 8.0, CLOSE);

    const std::int32_t half_edge = edge_of_kind(half, KERNEL_CIRCLE);
    // The same cylinder over a full turn, so that its circle edge closes on itself and the closure
    // answer can be told from that of the half turn.
    const std::int32_t full_edge =
        edge_of_kind(cylinder_sheet(2 * std::numbers::pi), KERNEL_CIRCLE);
    struct Case {
        const char* what;
        std::int32_t edge;
        std::int32_t closure;  // 1 open, 2 closed
    };
    // The closure follows the extent of the edge, not the kind of its curve: both cases lie on a
    // circle, but the ends of the half turn are apart.
    const Case cases[] = {{"half circle", half_edge, 1}, {"full circle", full_edge, 2}};
    for (const Case& c : cases) {
        const entity_tag circle = carrier(3, c.edge);
        double t0 = 0, t1 = 0;
        std::int32_t curve = 0;
        edge_kind(c.edge, &t0, &t1, &curve);
        // As checked below, the block holds the parameter interval in 0 and 1, the centre in 2 to
        // 4 and the radius in 5.
        double block[6] = {};
        // The call is wrapped in raised() so that an error is reported as a failed expectation
        // naming the case; 0 means that nothing was raised.
        EXPECT_EQ(raised([&] { entity_geometry_block_get_ref(&circle, block); }), 0) << c.what;
        EXPECT_EQ(block[0], t0) << c.what;
        EXPECT_EQ(block[1], t1) << c.what;
        // The z is compared with itself, so this checks x and y alone. The circle edge found may
        // be at either end of the sheet.
        expect_point(block + 2, {1.0, 2.0, block[4]}, c.what);
        EXPECT_NEAR(block[5], 10.0, CLOSE) << c.what;
        double interval[2] = {};
        curve_param_interval_get(&circle, interval);
        EXPECT_EQ(interval[0], t0) << c.what;
        EXPECT_EQ(interval[1], t1) << c.what;
        std::int32_t closure = 0;
        curve_closure_get(&circle, &closure);
        EXPECT_EQ(closure, c.closure) << c.what;
    }

    // The records answer as the arc or the line they are: the arc's point at its start and end
    // angle is where the kernel edge starts and ends.
    for (const entity_tag member : {line, carrier(3, half_edge)}) {
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double geometry[CURVE_GEOMETRY_DOUBLES] = {};
        // The header must be loaded first, since loading the geometry takes it as input.
        curve_header_load(&member, header);
        curve_geometry_load(header, geometry);
        // The line and the arc both give class 70. This is an ASSERT because evaluating the record
        // below means something only for a member that has one.
        ASSERT_EQ(header[CURVE_HEADER_CLASS], 70);
        double start[3], end[3], at_start[3], at_end[3];
        get_entity_end_points(member, start, end);
        // The first two geometry values are the start and end parameters, and the record is
        // evaluated at them. Comparing with the entity's end points ties the record's parameters
        // and shape to the kernel edge in one step.
        curve_record_point_at(header, geometry, &geometry[0], at_start);
        curve_record_point_at(header, geometry, &geometry[1], at_end);
        expect_point(at_start, {start[0], start[1], start[2]}, "record start");
        expect_point(at_end, {end[0], end[1], end[2]}, "record end");
    }
    // An ellipse member has no record of its own: its header says so.
    const entity_tag ellipse = carrier(3, items_of(stored_bodies()[2], KERNEL_EDGE)[0]);
    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    curve_header_load(&ellipse, header);
    curve_geometry_load(header, geometry);
    // Class 0 marks a member without a record, so it must be tested before the geometry is used.
    // Loading the geometry from such a header is still allowed, as the call above shows.
    EXPECT_EQ(header[CURVE_HEADER_CLASS], 0);
}

// The circle of a cylinder face is the circle about its axis: the axis point, the radius and the
// axis direction, which the curve records lay out as a full circle. The stand-in answered no
// circle (flag 0), so such a face loaded as a circle of radius 0 about the origin.
TEST_F(KernelEntities, ACylinderFaceGivesTheCircleAboutItsAxis) {
    const entity_tag round_face = carrier(2, items_of(cylinder_sheet(), KERNEL_FACE)[0]);
    const entity_tag plane_face =
        carrier(2, items_of(kernel_testing::sheet_body(1, 2), KERNEL_FACE)[0]);
    // The requested class is part of the question: the same round face answers 1 when asked as a
    // cylinder and 0 when asked as a cone.
    struct Case {
        const char* what;
        entity_tag face;
        std::int32_t class_code;
        std::int32_t flag;  // the stand-in: 0 for every case
    };
    const Case cases[] = {
        {"a cylinder face", round_face, KERNEL_CYLINDER, 1},
        {"a cylinder face asked as a cone", round_face, KERNEL_CONE, 0},
        {"a plane face", plane_face, KERNEL_CYLINDER, 0},
    };
    for (const Case& c : cases) {
        double frame[9] = {}, point[3] = {}, radius = 0.0, normal[3] = {};
        // Starts at neither valid answer, so a call that leaves the flag unwritten fails in the
        // refused cases too.
        std::int32_t flag = -1;
        kernel_circle_data_get(c.face, c.class_code, frame, point, &radius, normal, &flag);
        EXPECT_EQ(flag, c.flag) << c.what;
        // With flag 0 there is no circle to describe, so the other outputs are not looked at.
        if (c.flag == 0) continue;
        EXPECT_NEAR(radius, 10.0, CLOSE) << c.what;
        EXPECT_NEAR(point[0], 1.0, 1e-7) << c.what;
        EXPECT_NEAR(point[1], 2.0, 1e-7) << c.what;
        // The axis may point up or down, so just the size of its z component is tested.
        EXPECT_NEAR(std::fabs(normal[2]), 1.0, CLOSE) << c.what;
        // The frame holds three axes of three doubles, which puts the z component of the third
        // axis at index 8.
        EXPECT_NEAR(std::fabs(frame[8]), 1.0, CLOSE) << "the frame's third axis is the normal";
    }

    std::int32_t header[CURVE_HEADER_WORDS] = {};
    double geometry[CURVE_GEOMETRY_DOUBLES] = {};
    // Here the curve records are given a face entity, not an edge.
    curve_header_load(&round_face, header);
    curve_geometry_load(header, geometry);
    EXPECT_EQ(geometry[0], 0.0);
    // The face spans half a turn, yet its record runs from 0 to 2 pi: the circle is taken from the
    // cylinder's axis and radius, not from the face's extent.
    EXPECT_NEAR(geometry[1], 2 * std::numbers::pi, CLOSE);
    EXPECT_NEAR(geometry[5], 10.0, CLOSE) << "the record's radius";
}

// Surface queries answer for faces and curve queries for edges. The wrong subtype, or an entity
// without a kernel entity, gives -1 and no error.
TEST_F(KernelEntities, ClassCodesAnswerBySubtypeAndPlanesBySense) {
    const std::int32_t plane_sheet = kernel_testing::sheet_body(1, 2);
    const std::int32_t cylinder = cylinder_sheet();
    const entity_tag plane_face = carrier(2, items_of(plane_sheet, KERNEL_FACE)[0]);
    const entity_tag round_face = carrier(2, items_of(cylinder, KERNEL_FACE)[0]);
    const entity_tag line_edge = carrier(3, items_of(plane_sheet, KERNEL_EDGE)[0]);
    // An edge-type entity that is given no kernel tag, unlike those made by carrier().
    const entity_tag plain = make(3);
    struct Case {
        const char* what;
        entity_tag entity;
        std::int32_t surface_class, curve_class;
    };
    const Case cases[] = {
        {"plane face", plane_face, KERNEL_PLANE, -1},
        {"cylinder face", round_face, KERNEL_CYLINDER, -1},
        {"line edge", line_edge, -1, KERNEL_LINE},
        {"no kernel entity", plain, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_entity_class_code(c.entity), c.surface_class) << c.what;
        // For these faces the base class is the class itself, so one expected column serves both
        // calls.
        EXPECT_EQ(get_entity_base_class_code(c.entity), c.surface_class) << c.what;
        EXPECT_EQ(get_entity_curve_class(c.entity), c.curve_class) << c.what;
    }

    double origin[3], normal[3];
    std::int32_t is_plane = 0;
    get_entity_plane_p(&plane_face, origin, normal, &is_plane);
    EXPECT_EQ(is_plane, 1);
    // The plane's normal is reported as the face's own, so its sign follows the face sense: +1 in
    // z when the sense agrees with the surface, -1 when it does not.
    const double side = entity_sense_agrees(plane_face) != 0 ? 1.0 : -1.0;
    EXPECT_NEAR(normal[2], side, CLOSE);
    get_entity_plane_p(&round_face, origin, normal, &is_plane);
    EXPECT_EQ(is_plane, 0);
    std::int32_t flag = -1;
    // The class comes back as the return value, and the flag says whether it is a plane. A
    // cylinder thus gives its own class code with flag 0, and not a failure.
    EXPECT_EQ(entity_surface_class_flag_p(&round_face, origin, normal, &flag), KERNEL_CYLINDER);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(entity_surface_class_flag_p(&plane_face, origin, normal, &flag), KERNEL_PLANE);
    EXPECT_EQ(flag, 1);
    kernel_surface_data surface{};
    get_entity_surface_data(round_face, &surface);
    EXPECT_NEAR(surface.first_length, 10.0, CLOSE);  // the radius, in millimetres
}

// Kernel tags are turned back into entities here, so the edges and the face are made with
// indexed(); the body is merely asked and needs just carrier().
TEST_F(KernelEntities, ItemsAreTheEntitiesThatCarryTheKernelsTags) {
    const std::int32_t sheet = kernel_testing::sheet_body(1, 2);
    const entity_tag body = carrier(0, sheet);
    std::vector<entity_tag> edges;
    for (const std::int32_t edge : items_of(sheet, KERNEL_EDGE)) edges.push_back(indexed(3, edge));
    const entity_tag face = indexed(2, items_of(sheet, KERNEL_FACE)[0]);

    std::int32_t count = 0, *items = nullptr;
    get_entity_items_list(body, &count, &items);
    // Checked with ASSERT because the loop below reads the array and the edges vector up to this
    // count. The order must match the kernel's own order of edges.
    ASSERT_EQ(count, 4);
    for (std::int32_t k = 0; k < count; ++k)
        EXPECT_EQ(static_cast<entity_tag>(items[k]), edges[static_cast<std::size_t>(k)]);
    // The array belongs to the caller, which frees it with mem_free.
    mem_free(items);
    // The suffixes run opposite ways in the two families: get_entity_items_list gives edges and
    // its _b form faces, while put_entity_items_in_list gives faces and its _b form edges.
    get_entity_items_list_b(body, &count, nullptr);  // the count only
    EXPECT_EQ(count, 1);

    std::int32_t list = 0, length = 0;
    kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    put_entity_items_in_list(body, list);    // the faces
    put_entity_items_in_list_b(body, list);  // then the edges
    kernel_list_length_checked(list, &length);
    // One face and four edges: the second call adds to the list and does not replace what it
    // holds.
    ASSERT_EQ(length, 5);
    std::int32_t first = 0;
    // Kernel lists count from 1, so this reads one value at the first position, which is the face
    // that was put in first.
    kernel_list_ints_get_checked(list, 1, 1, &first);
    EXPECT_EQ(static_cast<entity_tag>(first), face);
    kernel_wrapper_088(list);

    // No kernel tag: no items, and the array is not touched.
    for (const std::int32_t none : {0, -1}) {
        std::int32_t* untouched = nullptr;
        // Starts at 9 so that the expected 0 has to be written by the call.
        count = 9;
        get_entity_items_list(carrier(0, none), &count, &untouched);
        EXPECT_EQ(count, 0) << none;
        EXPECT_EQ(untouched, nullptr) << none;
    }

    // The face's one outer boundary holds the four edges.
    std::int32_t lists = 0, made = 0;
    kernel_list_create_checked(KERNEL_LIST_INTS, &lists);
    // The result is a list of lists: it gets one entry for each boundary, and that entry is the
    // tag of another list holding the boundary's edges.
    entity_bound_member_lists(face, lists, &made);
    ASSERT_EQ(made, 1);
    std::int32_t members = 0;
    kernel_list_ints_get_checked(lists, 1, 1, &members);
    kernel_list_length_checked(members, &length);
    EXPECT_EQ(length, 4);
    // Both special counts are 0, since this face has nothing but the outer boundary.
    EXPECT_EQ(count_entity_bounds_not_kind_a(face), 0);
    EXPECT_EQ(count_entity_bounds_kind_b(face), 0);
    // Starts at 9, so the 0 shows that the call did write its answer for this face.
    std::uint8_t found = 9;
    entity_first_bound_members_to_list(face, members, &found);
    EXPECT_EQ(found, 0);
}

// Uses a box because its adjacency is known: a face has four edges, and across them lie four of
// the other five faces, the opposite one being left out.
TEST_F(KernelEntities, NeighboursAreTheFacesAcrossTheEdges) {
    const std::int32_t box = stored_bodies()[0];
    std::vector<entity_tag> faces, edges;
    for (const std::int32_t face : items_of(box, KERNEL_FACE)) faces.push_back(indexed(2, face));
    for (const std::int32_t edge : items_of(box, KERNEL_EDGE)) edges.push_back(indexed(3, edge));
    ASSERT_EQ(faces.size(), 6u);
    const entity_tag face = faces[0];

    // The face's own edges, as the entities that carry them.
    std::int32_t count = 0;
    std::uint32_t* own = nullptr;
    get_entity_items_list_c(face, &count, &own);
    ASSERT_EQ(count, 4);
    // Copied before the array is freed, as the edges are needed again for the selection further
    // down.
    const std::vector<entity_tag> own_edges(own, own + count);
    mem_free(own);
    for (const entity_tag edge : own_edges)
        EXPECT_NE(std::find(edges.begin(), edges.end(), edge), edges.end()) << edge;

    // Across each edge one other face: four distinct faces, neither the face nor its opposite.
    const auto listed = [](std::int32_t list) {
        std::int32_t length = 0;
        kernel_list_length_checked(list, &length);
        std::vector<entity_tag> out(static_cast<std::size_t>(length));
        for (std::int32_t k = 0; k < length; ++k) {
            std::int32_t value = 0;
            kernel_list_ints_get_checked(list, k + 1, 1, &value);
            out[static_cast<std::size_t>(k)] = static_cast<entity_tag>(value);
        }
        return out;
    };
    std::int32_t list = 0;
    kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    entity_neighbours_to_list(face, list);
    std::vector<entity_tag> across = listed(list);
    ASSERT_EQ(across.size(), 4u);
    // std::unique drops just adjacent duplicates, so the list has to be sorted before it can prove
    // that the four faces differ.
    std::sort(across.begin(), across.end());
    EXPECT_EQ(std::unique(across.begin(), across.end()), across.end());
    for (const entity_tag other : across) {
        EXPECT_NE(other, face);
        EXPECT_NE(std::find(faces.begin(), faces.end(), other), faces.end()) << other;
    }

    // Only across the edges of a selection: two edges, two neighbours, those across them.
    std::int32_t selection = 0, chosen = 0;
    kernel_list_create_checked(KERNEL_LIST_INTS, &selection);
    for (int k = 0; k < 2; ++k) {
        // The selection holds entity tags, not kernel tags.
        const auto value = static_cast<std::int32_t>(own_edges[static_cast<std::size_t>(k)]);
        kernel_list_ints_add_checked(selection, 0, 1, &value);
    }
    kernel_list_create_checked(KERNEL_LIST_INTS, &chosen);
    entity_neighbours_in_list(face, selection, chosen);
    const std::vector<entity_tag> near = listed(chosen);
    ASSERT_EQ(near.size(), 2u);
    // The expected neighbour is found by another route: the two faces that share edge k are
    // fetched, and the one that is not the starting face must be in the answer at the same
    // position k.
    for (std::size_t k = 0; k < 2; ++k) {
        std::int32_t sharing = 0, *both = nullptr;
        entity_kernel_items(own_edges[k], kernel_entity_items_d, &sharing, &both);
        ASSERT_EQ(sharing, 2);
        const auto other = static_cast<entity_tag>(both[0]) == face ? both[1] : both[0];
        mem_free(both);
        EXPECT_EQ(near[k], static_cast<entity_tag>(other)) << k;
    }
}

// The return value and the flag differ on purpose in one case: a seam answers 1 like a closed
// circle, and the flag, 0 against 1, tells the two apart.
TEST_F(KernelEntities, ClosedEdgesByTheirKernelClass) {
    const std::int32_t full = cylinder_sheet(2.0 * std::numbers::pi);
    const std::int32_t box = stored_bodies()[0];
    struct Case {
        const char* what;
        std::int32_t kernel_edge;
        std::int32_t answer, flag;
    };
    std::int32_t seam = 0, circle = 0;
    // Sorts the edges of the full cylinder by curve kind: a circle goes to one variable, anything
    // else is taken as the seam. Where several edges share a kind, the last one is kept.
    for (const std::int32_t edge : items_of(full, KERNEL_EDGE)) {
        double t0 = 0, t1 = 0;
        std::int32_t curve = 0;
        (edge_kind(edge, &t0, &t1, &curve) == KERNEL_CIRCLE ? circle : seam) = edge;
    }
    const Case cases[] = {{"an open line", items_of(box, KERNEL_EDGE)[0], 0, 0},
                          {"a closed circle", circle, 1, 1},
                          {"a seam", seam, 1, 0}};
    for (const Case& c : cases) {
        const std::uint32_t edge = carrier(3, c.kernel_edge);
        std::int32_t flag = -1;
        EXPECT_EQ(entity_closed_test(&edge, &flag), c.answer) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
}

// The new line entity stores its ends in model units, so they must equal the scaled end points of
// the edge and not the kernel's raw coordinates.
TEST_F(KernelEntities, ALineThroughTheEndsOfAnEdge) {
    unit_kind_set(1);
    const std::int32_t box = stored_bodies()[0];
    const std::uint32_t edge = carrier(3, items_of(box, KERNEL_EDGE)[0]);
    std::uint32_t line = 0;
    entity_end_points_line_create(&edge, &line);
    ASSERT_NE(line, 0u);
    const entity_tag made = line;
    EXPECT_EQ(entity_class_code(&made), 3);
    double ends[6], start[3], end[3];
    // Six reals: the start point, then the end point.
    entity_reals_get_d(&made, ends);
    get_entity_end_points(edge, start, end);
    expect_point(ends, {start[0], start[1], start[2]}, "start");
    expect_point(ends + 3, {end[0], end[1], end[2]}, "end");
    // A length above 2 inches (50.8) shows that the ends are apart and scaled. Without it, two
    // sets of zeros would pass the comparisons above.
    EXPECT_GT(std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]), 2 * INCH - 1e-9);
}

TEST_F(KernelEntities, AFaceIsBroughtInAsABodyInTheCurrentOccurrencesFrame) {
    const std::int32_t box = stored_bodies()[0];
    const entity_tag body = carrier(0, box);
    // Index 1 here is face number 2 in the call below, which counts faces from 1.
    const std::int32_t second_face = items_of(box, KERNEL_FACE)[1];
    double face_box[6];
    kernel_entity_box_checked(second_face, face_box);

    std::uint32_t brought = 0;
    ASSERT_EQ(kernel_body_bring_in(body, 2, &brought), 0);
    ASSERT_NE(brought, 0u);
    const entity_tag made = brought;
    EXPECT_EQ(entity_class_code(&made), 70);
    EXPECT_EQ(entity_subtype_code(&made), 0);
    // The first data word of the new entity holds the tag of the kernel body it carries, here a
    // sheet with one face.
    const std::int32_t sheet = data.words[brought];
    EXPECT_EQ(items_of(sheet, KERNEL_FACE).size(), 1u);
    double sheet_box[6];
    kernel_entity_box_checked(sheet, sheet_box);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(sheet_box[k], face_box[k], 1e-7) << k;

    // Under a current occurrence placed 100 along x, the body comes into its frame: 100 back.
    const entity_tag instance = occurrences->instance(model.tag, body);
    occurrences->place(instance, occurrence_double::placement(0, {100.0, 0.0, 0.0}, 1.0));
    // The current occurrence is session state that kernel_body_bring_in reads, so it is set after
    // the placement and put back to 0 below; otherwise later calls would still work in this frame.
    set_current_third_raw(instance);
    ASSERT_EQ(kernel_body_bring_in(body, 2, &brought), 0);
    kernel_entity_box_checked(data.words[brought], sheet_box);
    // Going into the occurrence's frame applies the inverse of its placement: a face starting at x
    // = 5 would start at x = -95. The y value at index 4 stays as it was.
    EXPECT_NEAR(sheet_box[0], face_box[0] - 100.0, 1e-7);
    EXPECT_NEAR(sheet_box[4], face_box[4], 1e-7);
    set_current_third_raw(0);

    // No seventh face: the kernel's code, as its message, and no entity.
    brought = 0;
    EXPECT_EQ(kernel_body_bring_in(body, 7, &brought), KERNEL_ERROR_FACILITY + KERNEL_BAD_ARGUMENT);
    EXPECT_EQ(brought, 0u);
}

// Types 0, 2 and 3 give the same scaled box for a body. Type 1 raises the generic error instead of
// returning some default box.
TEST_F(KernelEntities, BoxesAreScaledAndAnUnknownTypeIsAnError) {
    unit_kind_set(1);
    const std::int32_t sheet = kernel_testing::sheet_body(1, 2);
    const entity_tag body = carrier(0, sheet);
    double kernel_box[6], box[6];
    kernel_entity_box_checked(sheet, kernel_box);
    for (const std::int32_t type : {0, 2, 3}) {
        get_entity_box_of_type(body, type, box);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], kernel_box[k] * INCH, 1e-9) << type;
    }
    double centre[3];
    get_entity_box_centre_p(&body, centre);
    // The sheet's centre is at y = 1 in the kernel, so 25.4 in inches.
    EXPECT_NEAR(centre[1], INCH, 1e-9);
    EXPECT_EQ(raised([&] { get_entity_box_of_type(body, 1, box); }), GENERIC_ERROR_CODE);
}

// A value outside the range returns -1 and leaves the mode as it was. Starting from 2 makes that
// visible, since neither refused value could be mistaken for it.
TEST_F(KernelEntities, SessionModeTakesZeroToFive) {
    ASSERT_EQ(set_session_mode(2), 0);
    for (const std::int32_t refused : {6, -1}) {
        EXPECT_EQ(set_session_mode(refused), -1);
        EXPECT_EQ(get_session_mode(), 2);
    }
    EXPECT_EQ(session_mode_is_2(), 1);
    EXPECT_EQ(session_mode_is_1(), 0);
    EXPECT_EQ(set_session_mode(5), 0);
    // Also puts the mode back to 0, as it is shared session state.
    EXPECT_EQ(set_session_mode(0), 0);
    // The low byte alone is kept: 0x1ff is stored and returned as 0xff.
    EXPECT_EQ(set_mode_flag_byte(0x1ff), 0xff);
    EXPECT_EQ(get_mode_flag_byte(), 0xff);
    set_mode_flag_byte(0);
}

// ---- Attributes and grids -----------------------------------------------------------------------

TEST_F(KernelEntities, AttributesRoundTripAndAMissingOneLeavesTheOutputs) {
    const std::int32_t sheet = kernel_testing::sheet_body(1, 2);
    const double four[4] = {1.5, -2, 3, 4.25};
    // Marker values: a failed get must leave them alone, so -7 and 9 have to survive the first
    // call.
    std::int32_t value = -7;
    double got[4] = {9, 9, 9, 9};
    EXPECT_EQ(kernel_attr_8014_get(sheet, &value, got), 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(got[0], 9);
    kernel_attr_8014_put(sheet, 12, four);
    ASSERT_EQ(kernel_attr_8014_get(sheet, &value, got), 1);
    EXPECT_EQ(value, 12);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], four[k]);
    // Attributes are looked up by definition, so 8003 finds nothing although the same body carries
    // an 8014.
    EXPECT_EQ(kernel_attr_8003_get(sheet, &value, got), 0);  // another definition
    kernel_attr_8014_remove(sheet);
    EXPECT_EQ(kernel_attr_8014_get(sheet, &value, got), 0);

    *kernel_attr_flag_word() = 0x7;
    kernel_attr_8003_put(sheet, 22, four);
    // Putting an 8003 clears bit 0x4 of the shared flag word and leaves the two lower bits: 0x7
    // becomes 0x3.
    EXPECT_EQ(*kernel_attr_flag_word(), 0x3);
    kernel_attr_8015_put(sheet, 4);
    double one = 0;
    ASSERT_EQ(kernel_attr_8015_get(sheet, &one), 1);
    // This one does not give back what was put: 4 goes in as an integer and 3.0 comes out as a
    // double.
    EXPECT_EQ(one, 3.0);
    const double three[3] = {0.25, 0.5, 0.75};
    kernel_attr_8001_put(sheet, three);
    ASSERT_EQ(kernel_attr_8001_get(sheet, got), 1);
    EXPECT_EQ(got[2], 0.75);

    // Clearing a body removes the module's attributes from its faces.
    const std::int32_t face = items_of(sheet, KERNEL_FACE)[0];
    kernel_attr_8014_put(face, 1, four);
    const std::int32_t codes[3] = {8014, 8003, 8015};
    std::int32_t definitions[3];
    for (int k = 0; k < 3; ++k) definitions[k] = kernel_attribute_definition(&codes[k]);
    // The definitions must be set before the clear, which takes a body alone and gets from them
    // which attributes to remove.
    kernel_body_attribute_definitions_set(definitions);
    kernel_body_attributes_clear(0);  // nothing
    EXPECT_EQ(kernel_attr_8014_get(face, &value, got), 1);
    kernel_body_attributes_clear(sheet);
    EXPECT_EQ(kernel_attr_8014_get(face, &value, got), 0);
    // Zeros take the place of the definitions, so that a later clear does not go on using the ones
    // set here.
    const std::int32_t none[3] = {};
    kernel_body_attribute_definitions_set(none);
}

// A count is the number of inner grid lines, so n lines cut a range into n + 1 steps: 3 gives a
// quarter of the range, 7 an eighth, 1 a half. A count of 0 gives step 0.
TEST_F(KernelEntities, GridStepsAndCountsOverTheFacesParameterBox) {
    const std::int32_t face = items_of(kernel_testing::sheet_body(1, 2), KERNEL_FACE)[0];
    double first[2], second[2];
    kernel_parameter_box_checked(face, first, second);
    const double ranges[2] = {first[1] - first[0], second[1] - second[0]};
    struct Case {
        std::int32_t counts[2];
    };
    for (const Case c : {Case{{3, 7}}, Case{{0, 1}}}) {
        std::int32_t code = 0;
        // Filled with 9 so that the zeros expected in the last two places have to be written.
        double steps[4] = {9, 9, 9, 9};
        EXPECT_EQ(face_grid_steps(face, c.counts, &code, steps), 0);
        EXPECT_EQ(code, 22);
        for (int d = 0; d < 2; ++d)
            EXPECT_NEAR(steps[d], c.counts[d] == 0 ? 0.0 : ranges[d] / (c.counts[d] + 1), 1e-12);
        EXPECT_EQ(steps[2], 0.0);
        EXPECT_EQ(steps[3], 0.0);
        // A step of 0 cannot be turned back into a count, so the round trip is skipped for that
        // case.
        if (c.counts[0] == 0) continue;
        std::int32_t back[2] = {};
        // Computed from the ranges and not taken from steps, so the way back is tested on its own:
        // a quarter and an eighth must give 3 and 7.
        const double exact[2] = {ranges[0] / 4, ranges[1] / 8};
        EXPECT_EQ(face_grid_counts(face, code, exact, back), 0);
        EXPECT_EQ(back[0], 3);
        EXPECT_EQ(back[1], 7);
    }
    std::int32_t back[2] = {5, 5};
    const double steps[2] = {0.5, 0.5};
    // Code 4 is refused where 22 was accepted: the code itself comes back as the result, and the
    // counts are set to 0 in place of the 5s.
    EXPECT_EQ(face_grid_counts(face, 4, steps, back), 4);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[1], 0);
}

// ---- Placed geometry ----------------------------------------------------------------------------

TEST_F(KernelEntities, AnOccurrenceGetsAPlacedCopyAndAnEntityItsOwnObject) {
    const std::int32_t sheet = kernel_testing::sheet_body(1, 2);
    const entity_tag body = carrier(0, sheet);
    const entity_tag instance = occurrences->instance(model.tag, body);
    const entity_tag proxy = occurrences->proxy(instance, body);
    occurrences->place(instance, occurrence_double::placement(0, {100.0, 0.0, 0.0}, 1.0));

    std::int32_t tag = 0;
    // The return value tells whose object the tag is: 0 for the entity's own kernel body, 1 for a
    // new copy made for the occurrence.
    EXPECT_EQ(entity_kernel_copy_placed(body, &tag), 0);
    EXPECT_EQ(tag, sheet);
    ASSERT_EQ(entity_kernel_copy_placed(proxy, &tag), 1);
    EXPECT_NE(tag, sheet);
    double own[6], placed[6];
    kernel_entity_box_checked(sheet, own);
    kernel_entity_box_checked(tag, placed);
    EXPECT_NEAR(placed[0], own[0] + 100.0, 1e-9);
    EXPECT_NEAR(placed[4], own[4], 1e-9);
    // Done for the placed copy alone. In the first case the tag is the sheet itself, which is
    // still needed below.
    kernel_wrapper_086(tag);

    // Starts at -1 because 0 is a real answer here, meaning that no transform is needed; a tag
    // other than 0 is a new transform that the caller has to deal with.
    std::int32_t transform = -1;
    kernel_transform_into_instance(proxy, instance, &transform);
    EXPECT_EQ(transform, 0);  // the occurrence is the instance's own
    kernel_transform_into_instance(body, 0, &transform);
    EXPECT_EQ(transform, 0);
    // With no target instance, the proxy's own placement has to be applied, so a transform is
    // made.
    kernel_transform_into_instance(proxy, 0, &transform);
    EXPECT_NE(transform, 0);
    kernel_wrapper_086(transform);

    // An edge's bounded curve is placed with it.
    const std::int32_t kernel_edge = items_of(sheet, KERNEL_EDGE)[0];
    const entity_tag edge = carrier(3, kernel_edge);
    const entity_tag edge_proxy = occurrences->proxy(instance, edge);
    std::int32_t value = 0, curve = 0;
    kernel_curve_answer own_answer{}, answer{};
    // The unplaced edge gives the reference ends. The placed ones must differ from them by 100 in
    // x and agree in y.
    EXPECT_EQ(edge_bounded_curve_placed(edge, &value, &curve, &own_answer), 0);
    ASSERT_EQ(edge_bounded_curve_placed(edge_proxy, &value, &curve, &answer), 1);
    const double* own_ends[2] = {own_answer.start, own_answer.end};
    const double* ends[2] = {answer.start, answer.end};
    for (int e = 0; e < 2; ++e) {
        EXPECT_NEAR(ends[e][0], own_ends[e][0] + 100.0, 1e-9) << e;
        EXPECT_NEAR(ends[e][1], own_ends[e][1], 1e-9) << e;
    }

    // The kernel bounds no unbounded line (553): a spline of it is asked for instead, which an
    // unbounded curve cannot have either, and that failure is what comes back.
    const double origin[3] = {0, 0, 0}, along[3] = {1, 0, 0};
    std::int32_t line = 0;
    kernel_wrapper_059(origin, along, &line);
    const entity_tag ray = carrier(3, line);
    const entity_tag ray_proxy = occurrences->proxy(instance, ray);
    EXPECT_EQ(raised([&] { (void)edge_bounded_curve_placed(ray_proxy, &value, &curve, &answer); }),
              KERNEL_ERROR_FACILITY + KERNEL_CANNOT_BOUND);
}

// The rebuilt curve approximates the circle, so its points are allowed 1e-4 where exact geometry
// is held to 1e-7 or closer.
TEST_F(KernelEntities, ASplineRebuildFollowsTheCurve) {
    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1}, radius = 4.0;
    std::int32_t circle = 0;
    kernel_wrapper_034(centre, normal, radius, &circle);
    std::int32_t rebuilt = 0;
    curve_spline_rebuild(circle, &rebuilt);
    ASSERT_NE(rebuilt, 0);
    // A bounded curve over its basis spline: every point lies on the circle.
    std::int32_t basis = 0, space_curve = 0, surface = 0;
    double u0 = 0, u1 = 0;
    // Supplies the interval u0 to u1 over which the rebuilt curve is sampled; the other outputs
    // are not checked.
    kernel_wrapper_197(rebuilt, &basis, &u0, &u1, &space_curve, &surface);
    EXPECT_LT(u0, u1);
    // 0.125 is exact in binary, so the sum reaches 1.0 without rounding and both ends are among
    // the nine points sampled.
    for (double f = 0.0; f <= 1.0; f += 0.125) {
        const double t = u0 + f * (u1 - u0);
        double at[3] = {};
        kernel_curve_evaluate_checked(rebuilt, t, 0, at);
        // The circle is centred on the origin with its normal along z, so the distance in x and y
        // must be the radius 4. The z is not checked.
        EXPECT_NEAR(std::hypot(at[0], at[1]), radius, 1e-4) << f;
    }
}

}  // namespace
