// Candidates of links on the real store and kernel (blocks made by the kernel): the geometric
// order of a family's candidates against the boxes the kernel gives, equal boxes kept in the
// kernel's order, the edge between the faces two links name, and the links that stay bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

class LinkCandidates : public nodes_test::CurrentModel {
protected:
    static kernel_tag block_at(double x) {
        const double corner[3] = {x, 0, 0}, size[3] = {1, 2, 3};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    static std::vector<kernel_tag> items(kernel_tag tag, bool faces) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        EXPECT_EQ(faces ? kernel_entity_items_b(tag, &count, &array)
                        : kernel_entity_items_c(tag, &count, &array),
                  0);
        std::vector<kernel_tag> tags(array, array + count);
        mem_free(array);
        return tags;
    }
    persistent_object* bound_link(persistent_object* node, std::int32_t slot, kernel_tag face) {
        persistent_object* made = nullptr;
        link_create_unique(node, slot, 0, &made);
        node_reference_set(made, face);
        return made;
    }
};

TEST_F(LinkCandidates, CandidatesAreOrderedByTheirBoxesAndEqualBoxesKeepTheirOrder) {
    std::vector<kernel_tag> faces = items(block_at(0), true);
    ASSERT_EQ(faces.size(), 6u);
    std::reverse(faces.begin(), faces.end());
    std::vector<kernel_tag> sorted = faces;
    link_candidates_sort(new_node(), 1, 0, sorted.data(), static_cast<std::int32_t>(sorted.size()));
    ASSERT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), faces.begin()));
    // Each face's box is not below its predecessor's in the first coordinate that differs.
    for (std::size_t k = 1; k < sorted.size(); ++k)
        EXPECT_LE(nodes_test::box_of(sorted[k - 1]), nodes_test::box_of(sorted[k])) << k;

    // Two blocks in one place: their faces' boxes pair off equal, and each pair keeps the order
    // it was given in.
    const kernel_tag first = items(block_at(5), true)[0];
    const kernel_tag twin = items(block_at(5), true)[0];
    for (const std::array<kernel_tag, 2>& given :
         {std::array<kernel_tag, 2>{first, twin}, std::array<kernel_tag, 2>{twin, first}}) {
        std::array<kernel_tag, 2> order = given;
        link_candidates_sort(nullptr, 1, 0, order.data(), 2);
        EXPECT_EQ(order, given);
    }
}

// Blocks 0.6 tolerance apart in x: the first two and the last two lie within the tolerance of
// each other, the first and the last do not. The order is that of the corners in steps of the
// tolerance, strict whatever order they come in: the first block ahead, the two that share a step
// in the order they were given.
TEST_F(LinkCandidates, CandidatesCloserThanTheToleranceChainedDoNotUpsetTheOrder) {
    const double tolerance = session_tolerance_get();
    ASSERT_GT(tolerance, 0.0);
    const kernel_tag first = items(block_at(0), true)[0];
    const kernel_tag second = items(block_at(0.6 * tolerance), true)[0];
    const kernel_tag third = items(block_at(1.2 * tolerance), true)[0];
    std::array<kernel_tag, 3> order{third, second, first};
    link_candidates_sort(nullptr, 1, 0, order.data(), 3);
    EXPECT_EQ(order, (std::array<kernel_tag, 3>{first, third, second}));
    order = {second, first, third};
    link_candidates_sort(nullptr, 1, 0, order.data(), 3);
    EXPECT_EQ(order, (std::array<kernel_tag, 3>{first, second, third}));
}

// The candidates of a sheet (a face of a sheet first, then its edges): the edges are placed by
// their extreme points, which for straight edges are their boxes' corners, so the order is that
// of the boxes.
TEST_F(LinkCandidates, TheEdgesOfASheetAreOrderedByTheirExtremePoints) {
    const kernel_tag face = items(block_at(0), true)[0];
    kernel_tag sheet = 0;
    std::int32_t error = 0;
    kernel_entry_069(&face, &sheet, &error);
    ASSERT_EQ(error, 0);
    std::int32_t type = 0;
    kernel_entry_095(&sheet, &type, &error);
    ASSERT_EQ(type, KERNEL_SHEET);
    const kernel_tag sheet_face = items(sheet, true)[0];
    std::vector<kernel_tag> edges = items(sheet_face, false);
    ASSERT_EQ(edges.size(), 4u);
    std::reverse(edges.begin(), edges.end());
    std::vector<kernel_tag> given{sheet_face};
    given.insert(given.end(), edges.begin(), edges.end());

    std::vector<kernel_tag> sorted = given;
    link_candidates_sort(new_node(), 1, 0, sorted.data(), static_cast<std::int32_t>(sorted.size()));
    std::vector<kernel_tag> expected = given;
    std::stable_sort(expected.begin(), expected.end(), [](kernel_tag a, kernel_tag b) {
        return nodes_test::box_of(a) < nodes_test::box_of(b);
    });
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(sorted, given) << "the order given was not already geometric";
}

TEST_F(LinkCandidates, TheEdgeBetweenTwoNamedFacesIsFound) {
    const kernel_tag body = block_at(0);
    const std::vector<kernel_tag> faces = items(body, true);
    const kernel_tag face_a = faces[0];
    const kernel_tag edge = items(face_a, false)[0];
    const kernel_tag face_b = kernel_entity_other_adjacent(edge, face_a);
    ASSERT_NE(face_b, 0);
    persistent_object* node_a = new_node();
    persistent_object* node_b = new_node();
    (void)bound_link(node_a, 1, face_a);
    (void)bound_link(node_b, 2, face_b);

    for (const bool all : {false, true}) {
        kernel_tag* found = nullptr;
        std::int32_t count = 0;
        edge_link_candidates_find(node_a, 1, node_b, 2, 0, 0, all, &found, &count);
        ASSERT_EQ(count, 1) << all;
        EXPECT_EQ(found[0], edge);
        mem_free(found);
    }
    kernel_tag* found = nullptr;
    std::int32_t count = -1;
    edge_link_candidates_find(node_a, 1, node_b, 3, body, body, true, &found, &count);
    EXPECT_EQ(count, 0) << "no link of slot 3 names a face beside it";
    EXPECT_EQ(found, nullptr);
}

// Faces that carry the link records of both ends but whose links name nothing: the pair search
// in the context bodies finds the edge between them, and only in the body that holds them.
TEST_F(LinkCandidates, WithoutReferencesThePairSearchFindsTheEdge) {
    const kernel_tag body = block_at(0), elsewhere = block_at(4);
    const std::vector<kernel_tag> faces = items(body, true);
    const kernel_tag face_a = faces[0];
    const std::vector<kernel_tag> edges_a = items(face_a, false);
    const kernel_tag face_b = kernel_entity_other_adjacent(edges_a[0], face_a);
    const kernel_tag face_c = kernel_entity_other_adjacent(edges_a[1], face_a);
    ASSERT_NE(face_b, 0);
    ASSERT_NE(face_c, 0);
    ASSERT_NE(face_b, face_c);
    persistent_object* node_a = new_node();
    persistent_object* node_b = new_node();
    node_link_attribute_set(face_a, node_a, 1, 0);
    node_link_attribute_set(face_b, node_b, 2, 0);
    node_link_attribute_set(face_c, node_b, 2, 0);
    (void)bound_link(node_a, 1, 0);  // a family whose reference names nothing

    const auto found = [&](kernel_tag context_a, kernel_tag context_b, bool all) {
        kernel_tag* array = nullptr;
        std::int32_t count = 0;
        edge_link_candidates_find(node_a, 1, node_b, 2, context_a, context_b, all, &array, &count);
        std::vector<kernel_tag> tags(array, array + count);
        mem_free(array);
        return tags;
    };
    EXPECT_EQ(found(body, body, true), (std::vector<kernel_tag>{edges_a[0], edges_a[1]}));
    EXPECT_EQ(found(body, body, false), (std::vector<kernel_tag>{edges_a[0]}));
    EXPECT_TRUE(found(body, elsewhere, true).empty()) << "B's faces are not in that body";
    EXPECT_TRUE(found(0, 0, true).empty()) << "no context, no pair search";

    // The pair search itself: the faces of (node, slot) in the body, and a face is no context.
    kernel_tag* array = nullptr;
    std::int32_t count = 0;
    node_pair_links_find(node_b, 2, -1, body, 1, &array, &count);
    std::vector<kernel_tag> tags(array, array + count);
    mem_free(array);
    std::vector<kernel_tag> expected{face_b, face_c};
    std::sort(tags.begin(), tags.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(testsupport::raised(
                  [&] { node_pair_links_find(node_b, 2, -1, face_a, 1, &array, &count); }),
              GENERIC_ERROR_CODE);
}

TEST_F(LinkCandidates, LinksOfSubsetsAndImportsStayBound) {
    struct Case {
        const char* type;
        std::uint32_t subkind;
        std::int32_t slot;
        std::uint8_t rebindable;
    };
    const Case cases[] = {
        {"CUT", 0, 0, 1},
        {type_name_t6.text, 0, 1, 0},
        {"IMPORT", 0, 1, 0},
        {type_name_t5.text, 8, 0, 0},
        {type_name_t5.text, 10, 0, 0},
        {type_name_t5.text, 8, 1, 1},
        {type_name_t5.text, 11, 0, 1},
    };
    for (const Case& c : cases) {
        persistent_object* node = new_node();
        node_type_name_set(node, c.type);
        object_word_set(node, MODEL_NODE_SIDE_MODE, c.subkind << 16);
        persistent_object* made = nullptr;
        link_create_unique(node, c.slot, 0, &made);
        EXPECT_EQ(link_is_rebindable(made), c.rebindable) << c.type << " " << c.subkind;
    }
    persistent_object* partner = new_node();
    node_type_name_set(partner, type_name_t3.text);
    EXPECT_EQ(node_type_contains_either(partner), 1);
    EXPECT_EQ(node_type_contains_either(new_node()), 0);
}

}  // namespace
