// The faceted representation built through its own routines: the settings and their option
// checks, welding, faces with their fan rings, emptied faces, inserted and re-pointed vertices,
// queries through an occurrence, planes, convexity and placed copies.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "kernel_if/facet_inner.h"
#include "entitydb/entity_classes.h"
#include "kernel_if/facet_test_support.h"

namespace {

using facet_test::Facets;
using testsupport::raised;

// ---- Settings and options -----------------------------------------------------------------------

TEST_F(Facets, OptionChecksTakeTheFirstFailureInTableOrder) {
    // The shortest length works out at 5e-6: a limit of exactly this passes below, and half of it,
    // 2.5e-6, is refused.
    const double shortest = 5e-9 * 1000.0;
    struct Case {
        const char* what;
        facet_options options;
        message_code code;
    };
    // Each case starts from default options and changes just the fields it names, so a refusal can
    // be traced to those fields.
    auto with = [](auto change) {
        facet_options o;
        change(o);
        return o;
    };
    // An expected code of 0 means the options are accepted. The side limit is probed on both sides
    // of its two ends: 2 and 101 are refused, 3 and 100 pass. A limit whose switch is off is not
    // looked at, so its negative value does no harm.
    const Case cases[] = {
        {"defaults", facet_options{}, 0},
        {"side limit 2", with([](facet_options& o) { o.side_limit = 2; }), FACET_SIDE_LIMIT},
        {"side limit 101", with([](facet_options& o) { o.side_limit = 101; }), FACET_SIDE_LIMIT},
        {"side limit 3", with([](facet_options& o) { o.side_limit = 3; }), 0},
        {"side limit 100", with([](facet_options& o) { o.side_limit = 100; }), 0},
        {"first off, negative value", with([](facet_options& o) { o.first_limit_value = -1; }), 0},
        {"first length at the minimum", with([&](facet_options& o) {
             o.first_limit_on = 1;
             o.first_limit_length = shortest;
         }),
         0},
        {"first length below", with([&](facet_options& o) {
             o.first_limit_on = 1;
             o.first_limit_length = shortest / 2;
         }),
         FACET_FIRST_LENGTH},
        {"first value negative", with([&](facet_options& o) {
             o.first_limit_on = 1;
             // The length has to be valid here, otherwise the length code would come back before
             // the value is looked at.
             o.first_limit_length = 1;
             o.first_limit_value = -1;
         }),
         FACET_FIRST_VALUE},
        {"second length below", with([&](facet_options& o) {
             o.second_limit_on = 1;
             o.second_limit_length = 0;
         }),
         FACET_SECOND_LENGTH},
        {"second value negative", with([&](facet_options& o) {
             o.second_limit_on = 1;
             o.second_limit_length = 1;
             o.second_limit_value = -1;
         }),
         FACET_SECOND_VALUE},
        {"span below", with([&](facet_options& o) {
             o.second_limit_on = 1;
             // With a valid length and an untouched value, the span of 0 is the one fault left to
             // report.
             o.second_limit_length = 1;
             o.second_limit_span = 0;
         }),
         FACET_SECOND_SPAN},
        {"third value negative", with([&](facet_options& o) {
             o.third_limit_on = 1;
             o.third_limit_value = -0.5;
         }),
         FACET_THIRD_VALUE},
        {"side limit before the rest", with([&](facet_options& o) {
             // Two faults at once, a side limit of 1 and a third value of -0.5. The side limit
             // code must win, which fixes the order of the checks.
             o.side_limit = 1;
             o.third_limit_on = 1;
             o.third_limit_value = -0.5;
         }),
         FACET_SIDE_LIMIT},
    };
    for (const Case& c : cases) {
        // Checking and applying have to agree on the code. The side limit in force is read before
        // the apply, so that a refused set of options can be shown to leave it alone while an
        // accepted one replaces it. The settings carry over from case to case, hence the fresh
        // reading on each pass.
        EXPECT_EQ(facet_options_check(&c.options), c.code) << c.what;
        facet_options current;
        facet_options_current(&current);
        const std::int32_t side_limit = current.side_limit;
        EXPECT_EQ(apply_facet_options(&c.options), c.code) << c.what;
        facet_options_current(&current);
        EXPECT_EQ(current.side_limit, c.code == 0 ? c.options.side_limit : side_limit) << c.what;
    }
}

TEST_F(Facets, SettingsStartWithTheirDefaultsAndKeepTheirWords) {
    facet_options current;
    facet_options_current(&current);
    EXPECT_EQ(current.side_limit, 3);
    EXPECT_EQ(current.keep_flag, 1);
    EXPECT_EQ(current.second_limit_span, 1000.0);
    EXPECT_EQ(current.precision_kind, FACET_SINGLE_PRECISION);
    EXPECT_EQ(facet_draw_mode_get(), 1);
    EXPECT_EQ(facet_min_distance(), 5e-9);
    EXPECT_EQ(facet_angle_tolerance(), 1e-11);
    facet_draw_mode_set(4);
    EXPECT_EQ(facet_draw_mode_get(), 4);
    // The setter answers with the second word of the pair; the getter then has to return both in
    // the order they were given.
    EXPECT_EQ(facet_kept_pair_set(7, 9), 9);
    std::int32_t first = 0, second = 0;
    facet_kept_pair_get(&first, &second);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 9);
    for (const facet_trace_fn line : facet_trace_lines) EXPECT_GE(line(), 0);
}

// ---- Welding ------------------------------------------------------------------------------------

TEST_F(Facets, PositionsWeldWithinTheToleranceAndWidenTheBox) {
    block_create();
    // The two offsets bracket the weld tolerance: 0.5e-8 along x must merge with the first
    // position, 2e-8 must not.
    const double p[3] = {1, 2, 3}, near[3] = {1 + 0.5e-8, 2, 3}, apart[3] = {1 + 2e-8, 2, 3};
    const std::int32_t first = facet_position_add(block, p);
    EXPECT_EQ(facet_position_add(block, p), first);
    EXPECT_EQ(facet_position_add(block, near), first);
    EXPECT_EQ(facet_position_count(block), 1);
    // A position that does not weld takes the next index in sequence, while the welded ones above
    // returned the old index and left the count at 1.
    EXPECT_EQ(facet_position_add(block, apart), first + 1);
    EXPECT_EQ(facet_position_count(block), 2);
    const double q[3] = {-4, 5, 0};
    (void)facet_position_add(block, q);
    // The box lists minimum and maximum axis by axis. The point (-4, 5, 0) pulls x down to -4, y
    // up to 5 and z down to 0; the upper x stays with the unwelded point at 1 + 2e-8.
    EXPECT_EQ(block_box(), (std::array<double, 6>{-4, 1 + 2e-8, 2, 5, 0, 3}));
    // The registries are made again from the stored vectors after the welding ends.
    facet_welding_end(set);
    EXPECT_EQ(facet_position_add(block, near), first);
    // Still three: the first position, the one 2e-8 away and (-4, 5, 0). Had the rebuilt registry
    // missed the stored vector, a fourth would have appeared.
    EXPECT_EQ(facet_position_count(block), 3);
}

TEST_F(Facets, SinglePrecisionStoresWidenFloatsAndDoubleStoresKeepDoubles) {
    // None of these fractions is exact in binary and their float and double roundings differ, so
    // reading them back shows which precision the store kept.
    const double tenth[3] = {0.1, 0.2, 0.3};
    for (const std::int32_t precision : {FACET_SINGLE_PRECISION, FACET_DOUBLE_PRECISION}) {
        block_create(precision, precision == 1 ? "double" : "single");
        const std::int32_t index = facet_position_add(block, tenth);
        double back[3];
        facet_position_get(set, index, back);
        // A single store must return the double of the rounded float, a double store the very
        // value put in. Exact comparison is right in both cases, since widening a float loses
        // nothing.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(back[k], precision == FACET_SINGLE_PRECISION
                                   ? static_cast<double>(static_cast<float>(tenth[k]))
                                   : tenth[k]);
        facet_options options;
        EXPECT_EQ(facet_set_options_get(set, &options), precision);
    }
}

// ---- Faces and rings ----------------------------------------------------------------------------

TEST_F(Facets, AClosedCubeHasClosedRingsAndIsConvex) {
    block_create();
    const std::vector<std::int32_t> faces = cube();
    EXPECT_EQ(faces, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(facet_face_count(set), 6);
    EXPECT_EQ(facet_position_count(block), 8);
    EXPECT_EQ(facet_normal_count(block), 6);  // one welded normal per face
    // Six faces of four corners give 24 uses, as uses are counted per face and not per shared
    // position.
    EXPECT_EQ(facet_use_total(set), 24);
    EXPECT_EQ(facet_max_face_size(set), 4);
    // A negative link marks an open edge, so this says that each edge of the cube has found its
    // neighbour.
    for (const std::int32_t link : links()) EXPECT_GE(link, 0);
    // Three faces meet at each corner of a cube, so the ring round any use has three members.
    for (std::int32_t f = 0; f < 6; ++f)
        for (std::int32_t u = 0; u < 4; ++u) EXPECT_EQ(facet_vertex_ring_size(set, f, u), 3);
    // The 8 matches four corners with two further faces at each: 4 * (3 - 1).
    EXPECT_EQ(facet_face_ring_excess(set, 0), 8);
    EXPECT_TRUE(facet_set_is_convex(set));
    for (std::int32_t f = 0; f < 6; ++f) EXPECT_TRUE(facet_face_is_convex(set, f));
    // Asked again, the stored states answer the same.
    EXPECT_EQ(facet_edge_state(set, 0, 0), -1);
    EXPECT_EQ(facet_edge_state(set, 0, 0), -1);
    // Faces sharing an edge: the top and the front share corners 4 and 5.
    std::int32_t common[8];
    ASSERT_TRUE(facet_faces_common_edge(set, 1, 2, common));
    // Bottom and top lie opposite each other and have no edge in common.
    EXPECT_FALSE(facet_faces_common_edge(set, 0, 1, common));
    std::int32_t in_a = -1, in_b = -1;
    double point[3];
    EXPECT_TRUE(facet_faces_common_vertex(set, 0, 2, &in_a, &in_b, point));
    // Whichever shared corner of bottom and front is found, it lies on the bottom, so z is 0.
    EXPECT_EQ(point[2], 0.0);
}

TEST_F(Facets, AnOpenBoxIsNotConvex) {
    block_create();
    (void)cube({0, 2, 3, 4, 5});  // no top
    // Leaving out the top takes one neighbour from each of the four sides, which gives four open
    // links; the bottom keeps all of its own.
    std::int32_t open = 0;
    for (const std::int32_t link : links()) open += link < 0 ? 1 : 0;
    EXPECT_EQ(open, 4);
    EXPECT_FALSE(facet_set_is_convex(set));
}

TEST_F(Facets, ANamedNeighbourWithoutTheReversedEdgeIsRefused) {
    block_create();
    (void)cube({0});
    double far[3] = {5, 5, 5};
    const std::int32_t lone = facet_position_add(block, far);
    // The bottom runs 0-3-2-1 and so closes with the edge 1 to 0. The new face also runs from 1 to
    // 0 and names the bottom as neighbour there, but a neighbour must run along the shared edge
    // the other way, 0 to 1. The entries of -1 name no normal and no neighbour.
    std::int32_t positions[3] = {1, 0, lone}, normals[3] = {-1, -1, -1},
                 neighbours[3] = {0, -1, -1};
    EXPECT_EQ(raised([&] { (void)facet_face_add(set, 3, positions, normals, neighbours); }),
              FACET_KERNEL_ANSWER);
}

TEST_F(Facets, AVertexOffThePlaneOfItsFaceIsRefused) {
    block_create();
    // The first three corners lie in z = 0 and the fourth is lifted to z = 0.5, so no single plane
    // holds all four.
    const double points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}};
    std::int32_t positions[4], normals[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) positions[k] = facet_position_add(block, points[k]);
    EXPECT_EQ(raised([&] { (void)facet_face_add(set, 4, positions, normals, nullptr); }),
              FACET_VERTEX_OFF_PLANE);
}

TEST_F(Facets, AnEmptiedFaceKeepsItsNumberAndTheLaterFacesTheirUses) {
    block_create();
    (void)cube();
    // The index lists are taken before the face is emptied, because removing its four uses must
    // not disturb what the later faces report.
    std::vector<std::int32_t> before[6];
    for (std::int32_t f = 0; f < 6; ++f) {
        before[f].resize(4);
        (void)facet_face_position_indices(set, f, before[f].data());
    }
    facet_face_empty(set, 0);
    // The emptied face still counts and keeps its number, with size 0. Walking the faces passes
    // over it: both the first face and the one after -1 are face 1, and -1 comes back after face
    // 5.
    EXPECT_EQ(facet_face_count(set), 6);
    EXPECT_EQ(facet_face_size(set, 0), 0);
    EXPECT_EQ(facet_first_face(set), 1);
    EXPECT_EQ(facet_next_face(set, -1), 1);
    EXPECT_EQ(facet_next_face(set, 5), -1);
    for (std::int32_t f = 1; f < 6; ++f) {
        std::vector<std::int32_t> after(4);
        EXPECT_EQ(facet_face_position_indices(set, f, after.data()), 4);
        EXPECT_EQ(after, before[f]) << "face " << f;
    }
    // The bottom's neighbours now end open where the bottom was.
    EXPECT_FALSE(facet_set_is_convex(set));
}

TEST_F(Facets, AVertexInsertedIntoAnEdgeGoesIntoBothFaces) {
    block_create();
    (void)cube({0, 2});  // bottom 0-3-2-1 and front 0-1-5-4 share the edge 1-0
    const double middle[3] = {0.5, 0, 0};
    const std::int32_t m = facet_position_add(block, middle);
    // The bottom's last use (1) starts the edge to 0.
    EXPECT_EQ(facet_edge_insert(set, 0, 3, static_cast<std::uint32_t>(m), 0), 5);
    // The insertion was asked of the bottom alone; the front grows from 4 to 5 as well because it
    // shares the edge.
    EXPECT_EQ(facet_face_size(set, 1), 5);
    std::int32_t bottom[5], front[5];
    (void)facet_face_position_indices(set, 0, bottom);
    (void)facet_face_position_indices(set, 1, front);
    // The bottom 0-3-2-1 becomes 0-3-2-1-m, the new vertex falling between the last use and the
    // first. The front 0-1-5-4 becomes 0-m-1-5-4.
    EXPECT_EQ(bottom[4], m);
    EXPECT_EQ(front[1], m);
}

TEST_F(Facets, ARepointedVertexChangesInEveryFaceOfItsRing) {
    block_create();
    (void)cube();
    const double elsewhere[3] = {-1, -1, -1};
    const std::int32_t moved = facet_position_add(block, elsewhere);
    facet_vertex_replace(set, 0, 0, moved, 0);  // corner 0: bottom, front, left
    // Uses of the new position are counted over all six faces. One corner of a cube belongs to
    // three of them, so a total of 3 means the whole ring was re-pointed and nothing else.
    std::int32_t seen = 0;
    for (std::int32_t f = 0; f < 6; ++f) {
        std::int32_t indices[4];
        (void)facet_face_position_indices(set, f, indices);
        for (const std::int32_t i : indices) seen += i == moved ? 1 : 0;
    }
    EXPECT_EQ(seen, 3);
}

// ---- Queries through an occurrence --------------------------------------------------------------

TEST_F(Facets, AnOccurrencePlacesPointsAndTurnsNormalsUnnormalised) {
    block_create();
    (void)cube();
    const entity_tag instance = occurrences->instance(model.tag, set);
    const entity_tag proxy = occurrences->proxy(instance, set);
    // A quarter turn about z sends (x, y) to (-y, x). With the scale of 2 and the shift of 10 a
    // point lands at x = 10 - 2y, y = 2x, z = 2z, which is what the loop below expects.
    placement_matrix m = occurrence_double::placement(1, {10.0, 0.0, 0.0}, 1.0);
    // These nine elements are the turning part. Indices 3, 7 and 11 are left out because they hold
    // the shift, which therefore stays 10 and is not doubled.
    for (const int e : {0, 1, 2, 4, 5, 6, 8, 9, 10}) m.element[e] *= 2;  // a uniform scale of 2
    occurrences->place(instance, m);
    double own[12], placed[12], normals[12];
    ASSERT_EQ(facet_face_points(set, 1, own), 4);
    ASSERT_EQ(facet_face_points(proxy, 1, placed), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(placed[3 * k], 10 - 2 * own[3 * k + 1]);
        EXPECT_DOUBLE_EQ(placed[3 * k + 1], 2 * own[3 * k]);
        EXPECT_DOUBLE_EQ(placed[3 * k + 2], 2 * own[3 * k + 2]);
    }
    ASSERT_EQ(facet_face_normals(proxy, 1, normals), 4);
    EXPECT_DOUBLE_EQ(normals[2], 2.0);  // the top's normal, turned and scaled
    // The cache follows the entity asked: the own set answers unplaced again.
    double again[12];
    (void)facet_face_points(set, 1, again);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(again[i], own[i]);
    // A placed plane: the top lies at z = 2 after the placement.
    double normal[3], offset = 0;
    facet_face_plane(proxy, 1, normal, &offset);
    // The plane satisfies normal . point + offset = 0, so a horizontal plane lies at z = -offset /
    // normal z. The quotient holds whatever the length of the normal.
    EXPECT_NEAR(-offset / normal[2], 2.0, 1e-12);
}

TEST_F(Facets, AWeightlessPlacementLeavesPointsUndivided) {
    block_create();
    (void)cube({1});
    const entity_tag instance = occurrences->instance(model.tag, set);
    const entity_tag proxy = occurrences->proxy(instance, set);
    // A last row of (0, 0, -1, 1) sends the top (z = 1) to w = 0.
    placement_matrix m = occurrence_double::placement(0, {1.0, 2.0, 3.0}, 1.0);
    m.element[14] = -1.0;
    occurrences->place(instance, m);
    double placed[12];
    // The top is the one face added, so it has number 0 here and not the 1 it has in a full cube.
    ASSERT_EQ(facet_face_points(proxy, 0, placed), 4);
    for (const double v : placed) EXPECT_TRUE(std::isfinite(v));
    // The undivided first corner (0, 0, 1) lands at x = 0 + 1 and z = 1 + 3. Dividing by the w of
    // 0 would have given infinities.
    EXPECT_EQ(placed[0], 1.0);
    EXPECT_EQ(placed[2], 4.0);
}

TEST_F(Facets, ChangedFacesAreReadAfreshThroughTheCache) {
    block_create();
    (void)cube({0});
    // This query loads the cache with a one-face set; the face added next must show up in the
    // answers that follow.
    EXPECT_EQ(facet_face_size(set, 0), 4);
    (void)cube({1});
    EXPECT_EQ(facet_face_count(set), 2);
    EXPECT_EQ(facet_next_face(set, 0), 1);
    object_delete(handle_to_object(set));
    // Deleting the set must also clear it as the current entity of the settings, or a later query
    // could be answered for an entity that is gone.
    EXPECT_EQ(attr_int_get(facet_settings_object(), facet_settings_fields().current_entity), 0);
}

// ---- Planes and convexity -----------------------------------------------------------------------

TEST_F(Facets, ThePlaneCacheGrowsWithTheFacesAndAnEmptyFaceHasOffsetZero) {
    block_create();
    (void)cube({0, 1});
    // The cache is filled for two faces and a third is added afterwards, so asking for the plane
    // of face 2 reaches past what was cached.
    facet_plane_cache_update(set);
    (void)cube({2});
    facet_face_empty(set, 0);
    double normal[3], offset = 1;
    facet_face_plane(set, 2, normal, &offset);
    EXPECT_EQ(normal[1], -1.0);
    facet_plane_cache_update(set);
    facet_face_plane(set, 1, normal, &offset);
    // The top has normal (0, 0, 1) and lies at z = 1, hence the offset of -1. Emptying face 0 has
    // not shifted the plane of face 1.
    EXPECT_EQ(offset, -1.0);
    // Face 0 was cached before it was emptied; a new set's empty face caches offset 0.
    block_create(FACET_SINGLE_PRECISION, "second");
    (void)cube({0});
    // The face has no vertices, so these one-element arrays merely supply addresses to pass.
    std::int32_t none[1] = {0}, no_normals[1] = {0};
    (void)facet_face_add_indices(set, 0, none, no_normals);
    facet_plane_cache_update(set);
    facet_face_plane(set, 1, normal, &offset);
    EXPECT_EQ(offset, 0.0);
}

TEST_F(Facets, AnLShapedFaceHasOneCornerThatIsNotConvex) {
    block_create();
    // The corners run counterclockwise seen from above. At corner 3, (1, 1), the path arrives
    // along (-1, 0) and leaves along (0, 1); the cross product has z = -1, against the upward
    // normal, so this corner turns inwards.
    const double points[6][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    const double up[6][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const std::int32_t face = facet_face_add_points(set, 6, &points[0][0], &up[0][0]);
    EXPECT_FALSE(facet_face_is_convex(set, face));
    // A state of -1 stands for a convex corner and 1 for the inward one, so a single 1 is enough
    // to make the face not convex.
    for (std::int32_t u = 0; u < 6; ++u)
        EXPECT_EQ(facet_vertex_state(set, face, u), u == 3 ? 1 : -1) << "corner " << u;
    const double triangle[3][3] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    EXPECT_TRUE(
        facet_face_is_convex(set, facet_face_add_points(set, 3, &triangle[0][0], &up[0][0])));
}

// ---- Placed copies ------------------------------------------------------------------------------

TEST_F(Facets, ACopyHasItsOwnArraysAndAPlacedCopyMovesOnlyItsPositions) {
    block_create();
    (void)cube();
    const entity_tag target = make(CLASS_FACET_SET.value);
    facet_set_copy(&set, &target);
    EXPECT_EQ(facet_face_count(target), 6);
    EXPECT_STREQ(facet_set_name(target), "mesh");
    const entity_tag copy_block = facet_block_of(target);
    EXPECT_NE(copy_block, block);
    const double elsewhere[3] = {-1, -1, -1};
    // The source is changed after the copy. Its first corner then reads -1, while the copy still
    // reads 0, which shows that the two do not share their arrays.
    facet_vertex_replace(set, 0, 0, facet_position_add(block, elsewhere), 0);
    double own[12], copied[12];
    (void)facet_face_points(set, 0, own);
    (void)facet_face_points(target, 0, copied);
    EXPECT_EQ(own[0], -1.0);
    EXPECT_EQ(copied[0], 0.0);

    double normals_before[12], normals_after[12];
    (void)facet_face_normals(target, 0, normals_before);
    // The matrix is laid out by rows, so element 3 is the shift along x. As 0.25 is exact in
    // binary, the comparison below can demand equality in either precision.
    double shift[16] = {1, 0, 0, 0.25, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    facet_store_place(facet_block_store_of(copy_block), shift);
    (void)facet_face_points(target, 0, copied);
    (void)facet_face_normals(target, 0, normals_after);
    EXPECT_EQ(copied[0], 0.25);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(normals_after[i], normals_before[i]);
}

TEST_F(Facets, AnOccurrenceGetsOneCopyOfTheStore) {
    block_create();
    (void)cube({1});
    const entity_tag instance = occurrences->instance(model.tag, set);
    const entity_tag proxy = occurrences->proxy(instance, set);
    occurrences->place(instance, occurrence_double::placement(0, {0.0, 0.0, 5.0}, 1.0));
    facet_occurrence_copy_add(proxy);
    facet_occurrence_copy_add(proxy);
    // Copies are recorded in a set on the source block's store. Its size stays at 1 after two
    // calls, so the second call made no further copy.
    persistent_object* store = facet_store_of_block(block);
    EXPECT_EQ(objset_count(attr_object_get(store, facet_store_fields().copy_set)), 1);
    facet_occurrence_copy_add(set);  // not an occurrence: nothing
    EXPECT_EQ(objset_count(attr_object_get(store, facet_store_fields().copy_set)), 1);
}

}  // namespace
