// Facets built from kernel bodies: a scripted render of a unit cube played into the generation's
// callbacks (welding, dropped and triangular polygons, fan links, the block's box), and bodies
// faceted by the real kernel (a solid box, a sheet), with the builds' names, statuses, rollback,
// options and source links.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/display/primitive.h"
#include "kernel_if/facet_inner.h"
#include "kernel_if/facet_script_test_support.h"
#include "kernel_if/facet_test_support.h"
#include "kernel_if/facet_testing.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/heap.h"

namespace {

using facet_test::CUBE_CORNERS;
using facet_test::CUBE_FACES;
using facet_test::Facets;
using testsupport::raised;

// ---- A scripted render --------------------------------------------------------------------------

using facet_test::Polygon;
using facet_test::ScriptedFace;

void script_add(ScriptedFace face) {
    facet_test::scripted_render().faces.push_back(std::move(face));
}

// The unit cube's faces (those asked), moved by the offset, one quadrilateral each.
void script_cube(std::vector<int> faces = {0, 1, 2, 3, 4, 5}, double offset = 0) {
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                  {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    for (const int f : faces) {
        Polygon quad;
        for (const std::int32_t c : CUBE_FACES[f])
            quad.corners.push_back(
                {CUBE_CORNERS[c][0] + offset, CUBE_CORNERS[c][1], CUBE_CORNERS[c][2]});
        quad.normal = {normals[f][0], normals[f][1], normals[f][2]};
        script_add({100 + f, {quad}});
    }
}

class ScriptedFacets : public Facets {
protected:
    void SetUp() override {
        Facets::SetUp();
        facet_test::scripted_render() = {};
        facet_render_replace(facet_test::scripted_play);
    }
    entity_tag build(const char* name = "cube") {
        message_code status = -1;
        block = build_facets(source, FACET_SINGLE_PRECISION, name, &status);
        EXPECT_EQ(status, 0);
        set = facet_set_nth(block, 0);
        return block;
    }
    // The position words of the facet set as stored.
    std::vector<std::uint32_t> words() {
        persistent_object* s = facet_set_of(set);
        std::vector<std::uint32_t> all;
        for (std::int32_t u = 0; u < facet_use_total(set); ++u)
            all.push_back(facet_word(s, facet_set_fields().use_positions, u));
        return all;
    }
};

TEST_F(ScriptedFacets, AUnitCubeWeldsToEightPositionsWithClosedFansAndIsConvex) {
    script_cube();
    build();
    EXPECT_EQ(facet_face_count(set), 6);
    EXPECT_EQ(facet_position_count(block), 8);
    EXPECT_EQ(facet_normal_count(block), 6);
    EXPECT_EQ(facet_group_count(set), 6);
    for (const std::int32_t link : links()) EXPECT_GE(link, 0);
    for (std::int32_t f = 0; f < 6; ++f)
        for (std::int32_t u = 0; u < 4; ++u) EXPECT_EQ(facet_vertex_ring_size(set, f, u), 3);
    EXPECT_TRUE(facet_set_is_convex(set));
    for (const std::uint32_t word : words())
        EXPECT_EQ(word & FACET_CORNER_STATE_BITS, 0u) << "a quadrilateral has no corner state";
    EXPECT_EQ(facet_source_of(set), source);
    EXPECT_EQ(facet_block_of_source(source), block);
    EXPECT_EQ(block_box(), (std::array<double, 6>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(facet_side_mode(set), 2);  // the stored box is a solid
}

TEST_F(ScriptedFacets, ACubeWithoutItsTopIsOpenAndNotConvex) {
    script_cube({0, 2, 3, 4, 5});
    build();
    std::int32_t open = 0;
    for (const std::int32_t link : links()) open += link < 0 ? 1 : 0;
    EXPECT_EQ(open, 4);
    EXPECT_FALSE(facet_set_is_convex(set));
}

TEST_F(ScriptedFacets, PolygonsOfFewerThanThreePositionsAreDroppedAndTrianglesMarked) {
    Polygon folded{{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 0, 1}};
    Polygon triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}};
    Polygon repeated{{{0, 0, 2}, {1, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {0, 0, 1}};
    script_add({100, {folded, triangle, repeated}});
    build();
    EXPECT_EQ(facet_face_count(set), 2);
    EXPECT_EQ(facet_face_size(set, 0), 3);
    EXPECT_EQ(facet_face_size(set, 1), 3);  // the repeat is skipped
    // The triangle's corners are all marked convex; of the quadrilateral with a repeat, those
    // written once it was known to give three positions.
    const std::vector<std::uint32_t> all = words();
    const std::uint32_t expected[6] = {1, 1, 1, 0, 0, 1};
    for (std::size_t u = 0; u < all.size(); ++u)
        EXPECT_EQ(all[u] & FACET_CORNER_STATE_BITS, expected[u] * FACET_CORNER_STATE_BITS) << u;
}

TEST_F(ScriptedFacets, TheBlockBoxOfAMeshFarOutHasItsTrueMinimum) {
    script_cube({0, 1, 2, 3, 4, 5}, 20000.0);
    build();
    EXPECT_EQ(block_box(), (std::array<double, 6>{20000, 20001, 0, 1, 0, 1}));
}

TEST_F(ScriptedFacets, BuildingTwiceWithOneNameCreatesNothingAndAnotherNameANewBlock) {
    script_cube();
    const entity_tag first = build("cube");
    message_code status = -1;
    EXPECT_EQ(build_facets(source, FACET_SINGLE_PRECISION, "cube", &status), first);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(facet_block_set_count(first), 1);
    const entity_tag second = build_facets(source, FACET_DOUBLE_PRECISION, "other", &status);
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0u);
    entity_tag found = 0;
    EXPECT_EQ(facet_set_find(first, "other", &found), FACET_SET_NOT_FOUND);
    EXPECT_EQ(facet_set_find(first, "cube", &found), 0);
    EXPECT_EQ(found, facet_set_nth(first, 0));
    EXPECT_EQ(facet_set_add(first, "cube", &found), FACET_SET_EXISTS);
    EXPECT_EQ(facet_set_add(first, "more", &found), 0);
    EXPECT_EQ(facet_block_set_count(first), 2);
    EXPECT_EQ(raised([&] { (void)facet_set_nth(first, 2); }), FACET_SET_NOT_FOUND);
    EXPECT_EQ(raised([&] { (void)facet_set_nth(first, -1); }), FACET_SET_NOT_FOUND);
}

TEST_F(ScriptedFacets, ASourceLinkBackToTheFacetSetIsRefused) {
    script_cube({1});
    build();
    const entity_tag other = make(70, 0);
    facet_source_set(other, set);  // other's source is the facet set: set -> other would cycle
    EXPECT_EQ(raised([&] { facet_source_set(set, other); }), FACET_SOURCE_CYCLE);
    EXPECT_EQ(raised([&] { facet_source_set(set, set); }), FACET_SOURCE_CYCLE);
}

TEST_F(ScriptedFacets, ARebuildKeepsTheStoreOfABlockWithTwoSets) {
    script_cube({1});
    build();
    entity_tag more = 0;
    ASSERT_EQ(facet_set_add(block, "more", &more), 0);
    EXPECT_EQ(facet_position_count(block), 4);
    EXPECT_EQ(rebuild_facets(set), 0);
    EXPECT_EQ(facet_position_count(block), 4);  // the same positions weld to the kept ones
    EXPECT_EQ(facet_face_count(set), 1);
}

TEST_F(ScriptedFacets, ARebuildOfTheOnlySetStartsTheStoreAfresh) {
    script_cube();
    build();
    facet_test::scripted_render().faces.clear();
    script_cube({1});
    EXPECT_EQ(rebuild_facets(set), 0);
    EXPECT_EQ(facet_position_count(block), 4);
    EXPECT_EQ(facet_face_count(set), 1);
}

TEST_F(ScriptedFacets, LinksBetweenASourceAndItsFacetSetAnswerBothWays) {
    script_cube({1});
    build();
    facet_link_record link{set, 0, 0, 0, 0};
    ASSERT_TRUE(facet_source_and_target(&link));
    EXPECT_EQ(link.tag, source);
    EXPECT_EQ(link.first_flag, 1);
    EXPECT_EQ(link.target, source);
    facet_link_record of_source{source, 0, 0, 0, 0};
    ASSERT_TRUE(facet_set_and_target(&of_source));
    EXPECT_EQ(of_source.tag, set);
    EXPECT_EQ(of_source.first_flag, 1);
    // A facet set without a source, and an entity without facet sets, have no link.
    entity_tag more = 0;
    ASSERT_EQ(facet_set_add(block, "more", &more), 0);
    facet_link_record none{more, 1, 1, 1, 1};
    EXPECT_FALSE(facet_source_and_target(&none));
    EXPECT_EQ(none.tag, 0u);
    EXPECT_TRUE(facet_has_no_source(more));
    EXPECT_FALSE(facet_has_no_source(set));
    facet_link_record bare{make(70, 0), 0, 0, 0, 0};
    EXPECT_FALSE(facet_set_and_target(&bare));
    // The vertex store of a facet set without a source is collected, a sourced one's is not.
    std::uint32_t ids = 0;
    EXPECT_EQ(facet_collect_store_cb(&ids, &set), 0);
    EXPECT_EQ(facet_collect_store_cb(&ids, &more), 1);
    EXPECT_TRUE(idset_contains(store_handle_object(ids), facet_block_store_of(block)));
    std::int32_t count = 0;
    entity_tag* sets = nullptr;
    facet_sets_of_with_target(source, &count, &sets);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sets[0], set);
    mem_free(sets);
    facet_source_detach(set);
    EXPECT_EQ(facet_source_any(set), 0u);
    EXPECT_EQ(facet_block_of_source(source), 0u);
}

// ---- The real kernel ----------------------------------------------------------------------------

// The kernel's faceting reaches the generation through the display pass's forwarding hooks.
class KernelFacetsOfEntities : public Facets {
protected:
    void SetUp() override {
        Facets::SetUp();
        primitive_callbacks_install();
    }
};

TEST_F(KernelFacetsOfEntities, TheStoredBoxFacetsIntoAClosedConvexMesh) {
    message_code status = -1;
    block = build_facets(source, FACET_DOUBLE_PRECISION, "box", &status);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(status, 0);
    set = facet_set_nth(block, 0);
    EXPECT_EQ(facet_position_count(block), 8);
    EXPECT_EQ(facet_group_count(set), 6);  // one group per kernel face
    EXPECT_GE(facet_face_count(set), 12);
    for (const std::int32_t link : links()) EXPECT_GE(link, 0);
    EXPECT_TRUE(facet_set_is_convex(set));
    EXPECT_EQ(block_box(), (std::array<double, 6>{0, 2, 0, 3, 0, 4}));
    EXPECT_EQ(facet_side_mode(set), 2);
    facet_options built;
    EXPECT_EQ(facet_set_options_get(set, &built), FACET_DOUBLE_PRECISION);
    EXPECT_EQ(built.side_limit, 3);
    EXPECT_EQ(built.second_limit_span, 1000.0);  // the span without a second limit
}

TEST_F(KernelFacetsOfEntities, ASheetGivesKindEightAndAnOpenMesh) {
    const entity_tag sheet = make(70, 0);
    data.words[sheet] = curve_test::cylinder_sheet();
    message_code status = -1;
    block = build_facets(sheet, FACET_SINGLE_PRECISION, "sheet", &status);
    ASSERT_NE(block, 0u);
    set = facet_set_nth(block, 0);
    EXPECT_EQ(facet_side_mode(set), 8);
    EXPECT_FALSE(facet_set_is_convex(set));
}

TEST_F(KernelFacetsOfEntities, AGeometrySourceStopsWith999AndLeavesNothingBehind) {
    const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    std::int32_t plane = 0;
    kernel_wrapper_063(origin, normal, &plane);
    const entity_tag surface = make(70, 0);
    data.words[surface] = plane;
    facet_options options;
    options.side_limit = 50;
    message_code status = 0;
    EXPECT_EQ(raised([&] { (void)build_facets_with_options(surface, "plane", &options, &status); }),
              FACET_KERNEL_ANSWER);
    EXPECT_EQ(status, FACET_KERNEL_ANSWER);
    EXPECT_EQ(facet_block_of_source(surface), 0u);
    facet_options current;
    facet_options_current(&current);
    EXPECT_EQ(current.side_limit, 3);  // the options before the build are back
    // Options that fail their check build nothing and change nothing.
    options.side_limit = 2;
    EXPECT_EQ(build_facets_with_options(source, "box", &options, &status), 0u);
    EXPECT_EQ(status, FACET_SIDE_LIMIT);
    EXPECT_EQ(rebuild_facets_with_options(source, &options), FACET_SIDE_LIMIT);
}

}  // namespace
