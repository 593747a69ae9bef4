// Re-binding of links after real kernel operations on the real store: a face the operation left
// alone keeps its link, a face cut in two gives a family of two links bound in geometric order
// with the mirror following its entity, a family with fewer candidates than links leaves the last
// without an entity, and the links of an upgraded model are bound again from its bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "access/access.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/edge_link_queries.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

class LinkRebinding : public nodes_test::CurrentContainer {
protected:
    static kernel_tag block(double x0, double y0, double z0, double x1, double y1, double z1) {
        const double corner[3] = {x0, y0, z0}, size[3] = {x1 - x0, y1 - y0, z1 - z0};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    // The faces of the body whose boxes lie in the plane z = height, lowest x first.
    static std::vector<kernel_tag> faces_at_height(kernel_tag body, double height) {
        std::vector<kernel_tag> found;
        for (const kernel_tag face : rebuild_test::faces_of(body)) {
            const std::array<double, 6> box = nodes_test::box_of(face);
            if (box[2] > height - 1e-6 && box[5] < height + 1e-6) found.push_back(face);
        }
        std::sort(found.begin(), found.end(), [](kernel_tag a, kernel_tag b) {
            return nodes_test::box_of(a)[0] < nodes_test::box_of(b)[0];
        });
        return found;
    }
    // A link of (node, slot, index) named on the face, which carries the node's link record.
    static persistent_object* bound_link(persistent_object* node, std::int32_t slot,
                                         std::int32_t index, kernel_tag face) {
        persistent_object* made = nullptr;
        link_create_unique(node, slot, index, &made);
        if (face != 0) node_reference_set(made, face);
        return made;
    }
    static std::vector<persistent_object*> family(persistent_object* node, std::int32_t slot) {
        persistent_object** array = nullptr;
        std::int32_t count = 0;
        link_family_get(node, slot, &array, &count);
        std::vector<persistent_object*> links(array, array + count);
        mem_free(array);
        return links;
    }
    static kernel_tag mirrored_tag(const persistent_object* link) {
        const entity_tag mirror = node_entity_slot_get(link);
        if (mirror == 0) return 0;
        std::int32_t word = 0;
        entity_first_data_word_v(&mirror, &word);
        return word;
    }
    // The changed faces are the second list, the new ones the first, as the kernel reports them.
    static void rebind_after(const std::vector<kernel_tag>& made,
                             const std::vector<kernel_tag>& changed) {
        const std::vector<std::int32_t> made_codes(made.size(), KERNEL_FACE);
        const std::vector<std::int32_t> changed_codes(changed.size(), KERNEL_FACE);
        links_rebind_after_operation(
            0, made.data(), made_codes.data(), static_cast<std::int32_t>(made.size()),
            changed.data(), changed_codes.data(), static_cast<std::int32_t>(changed.size()));
    }
    static void cut(kernel_tag body, kernel_tag tool) {
        std::int32_t result = 0, done = 0, error = 0;
        kernel_entry_239(&body, &tool, &result, &done, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(done, 1);
    }
    // The top face of the body with the node's record, named by the link (node, 1, 0) with a
    // mirror of the face.
    struct mirrored {
        kernel_tag top;
        persistent_object* link;
        entity_tag mirror;
    };
    mirrored mirrored_top(kernel_tag body, persistent_object* node) {
        const kernel_tag top = faces_at_height(body, 10).at(0);
        node_link_attribute_set(top, node, 1, 0);
        persistent_object* link = bound_link(node, 1, 0, top);
        const entity_tag mirror = mirror_entity_make(top, 2);
        node_entity_slot_set(link, mirror);
        return {top, link, mirror};
    }
};

TEST_F(LinkRebinding, AFaceTheOperationLeftAloneKeepsItsLink) {
    const kernel_tag body = block(0, 0, 0, 10, 10, 10);
    persistent_object* node = new_node();
    const auto [top, link, mirror] = mirrored_top(body, node);

    rebind_after({}, {top});
    EXPECT_EQ(node_reference_get(link), top);
    EXPECT_EQ(node_entity_slot_get(link), mirror);
    EXPECT_EQ(family(node, 1), std::vector<persistent_object*>{link});
    EXPECT_EQ(node_owner_lookup(top), link);
}

// A slot cut across the top face leaves two pieces, both carrying the face's link record: both
// claim the one link, whose family becomes two links bound to the pieces lowest x first; the
// mirror stays with the entity it stands for, whichever piece kept the old tag.
TEST_F(LinkRebinding, AFaceCutInTwoGivesAFamilyOfTwoInGeometricOrder) {
    const kernel_tag body = block(0, 0, 0, 10, 10, 10);
    persistent_object* node = new_node();
    const auto [top, link, mirror] = mirrored_top(body, node);

    cut(body, block(4, -1, 5, 6, 11, 11));
    const std::vector<kernel_tag> pieces = faces_at_height(body, 10);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_TRUE(pieces[0] == top || pieces[1] == top) << "one piece keeps the face's tag";
    const kernel_tag made = pieces[0] == top ? pieces[1] : pieces[0];

    rebind_after({made}, {top});
    const std::vector<persistent_object*> links = family(node, 1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], link) << "the old link stays first of its family";
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(node_reference_get(links[k]), pieces[k]) << k;
        EXPECT_EQ(object_word(links[k], LINK_INDEX), k);
        EXPECT_EQ(node_owner_lookup(pieces[k]), links[k]);
        const kernel_tag stands_for = mirrored_tag(links[k]);
        EXPECT_TRUE(stands_for == 0 || stands_for == pieces[k]) << "a mirror of another face";
    }
    std::uint32_t found = 0;
    EXPECT_EQ(entity_of_kernel_tag(&top, &found), mirror) << "the mirror still stands for it";
    const persistent_object* keeper = node_reference_get(links[0]) == top ? links[0] : links[1];
    EXPECT_EQ(node_entity_slot_get(keeper), mirror);

    // Told again, nothing moves: each piece's link is its own.
    rebind_after({}, {pieces[1], pieces[0]});
    EXPECT_EQ(family(node, 1), links);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(node_reference_get(links[k]), pieces[k]);
}

// The slot also cuts the edge between the top and the side at y = 0 in two: the two-ended link
// of that edge (keyed by the faces' links) is claimed by both pieces and becomes a family of two,
// lowest x first, once the faces' own families are bound.
TEST_F(LinkRebinding, AnEdgeCutInTwoGivesATwoEndedFamilyInGeometricOrder) {
    const kernel_tag body = block(0, 0, 0, 10, 10, 10);
    const kernel_tag top = faces_at_height(body, 10).at(0);
    kernel_tag side = 0;
    for (const kernel_tag face : rebuild_test::faces_of(body)) {
        const std::array<double, 6> box = nodes_test::box_of(face);
        if (box[1] > -1e-6 && box[4] < 1e-6) side = face;
    }
    ASSERT_NE(side, 0);
    kernel_tag edge = 0;
    {
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        ASSERT_EQ(kernel_entity_items_c(top, &count, &edges), 0);
        for (std::int32_t k = 0; k < count; ++k)
            if (kernel_entity_other_adjacent(edges[k], top) == side) edge = edges[k];
        mem_free(edges);
    }
    ASSERT_NE(edge, 0);
    persistent_object* node_a = new_node();
    persistent_object* node_b = new_node();
    node_link_attribute_set(top, node_a, 1, 0);
    node_link_attribute_set(side, node_b, 2, 0);
    (void)bound_link(node_a, 1, 0, top);
    (void)bound_link(node_b, 2, 0, side);

    // Told of the edge, its two-ended link is made and bound.
    const std::vector<std::int32_t> edge_code{KERNEL_EDGE};
    links_rebind_after_operation(0, nullptr, nullptr, 0, &edge, edge_code.data(), 1);
    persistent_object* first = node_owner_lookup(edge);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(link_is_two_ended(first));
    std::int32_t key[5] = {};
    object_get_links(first, key);
    // Its ends are the faces' links, in the order the kernel gives the faces beside the edge.
    persistent_object* end_a = object_at(static_cast<std::uint32_t>(key[0]));
    persistent_object* end_b = object_at(static_cast<std::uint32_t>(key[1]));
    const bool a_first = end_a == node_a;
    EXPECT_EQ(end_a, a_first ? node_a : node_b);
    EXPECT_EQ(end_b, a_first ? node_b : node_a);
    EXPECT_EQ(key[2], a_first ? 1 : 2);
    EXPECT_EQ(key[3], a_first ? 2 : 1);
    EXPECT_EQ(key[4], 0);

    cut(body, block(4, -1, 5, 6, 11, 11));
    const std::vector<kernel_tag> tops = faces_at_height(body, 10);
    ASSERT_EQ(tops.size(), 2u);
    const kernel_tag top_made = tops[0] == top ? tops[1] : tops[0];
    std::vector<kernel_tag> pieces;  // the edges between the top's pieces and the side
    for (const kernel_tag piece : tops) {
        std::int32_t count = 0;
        kernel_tag* edges = nullptr;
        ASSERT_EQ(kernel_entity_items_c(piece, &count, &edges), 0);
        for (std::int32_t k = 0; k < count; ++k)
            if (kernel_entity_other_adjacent(edges[k], piece) == side) pieces.push_back(edges[k]);
        mem_free(edges);
    }
    ASSERT_EQ(pieces.size(), 2u);
    std::sort(pieces.begin(), pieces.end(), [](kernel_tag a, kernel_tag b) {
        return nodes_test::box_of(a)[0] < nodes_test::box_of(b)[0];
    });
    const kernel_tag edge_made = pieces[0] == edge ? pieces[1] : pieces[0];

    const std::vector<kernel_tag> made{top_made, edge_made}, changed{top, side, edge};
    const std::vector<std::int32_t> made_codes{KERNEL_FACE, KERNEL_EDGE},
        changed_codes{KERNEL_FACE, KERNEL_FACE, KERNEL_EDGE};
    links_rebind_after_operation(0, made.data(), made_codes.data(), 2, changed.data(),
                                 changed_codes.data(), 3);
    persistent_object** members = nullptr;
    std::int32_t count = 0;
    edge_link_family_list(end_a, end_b, key[2], key[3], 0, &members, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(members[0], first) << "the old link stays first";
    for (std::int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(node_reference2_get(members[k]), pieces[static_cast<std::size_t>(k)]) << k;
        EXPECT_EQ(node_owner_lookup(pieces[static_cast<std::size_t>(k)]), members[k]);
    }
    mem_free(members);
    EXPECT_EQ(family(node_a, 1).size(), 2u) << "the top's family was bound too";
}

// Three links of one family and two faces carrying its record: the first two take the faces in
// geometric order, the third loses its entity; a link elsewhere that held a candidate gives it up.
TEST_F(LinkRebinding, AFamilyLongerThanItsCandidatesLeavesTheRestUnbound) {
    const kernel_tag body = block(0, 0, 0, 10, 10, 10);
    const kernel_tag bottom = faces_at_height(body, 0).at(0);
    const kernel_tag top = faces_at_height(body, 10).at(0);
    kernel_tag side = 0;
    for (const kernel_tag face : rebuild_test::faces_of(body))
        if (face != bottom && face != top) side = face;
    persistent_object* node = new_node();
    persistent_object* elsewhere = new_node();
    node_link_attribute_set(top, node, 1, 0);
    node_link_attribute_set(bottom, node, 1, 0);
    persistent_object* first = bound_link(node, 1, 0, top);
    persistent_object* second = bound_link(node, 1, 1, side);
    persistent_object* third = bound_link(node, 1, 2, 0);
    persistent_object* holder = bound_link(elsewhere, 4, 0, bottom);

    kernel_tag context = body;
    link_family_rebind(second, &context);
    EXPECT_EQ(node_reference_get(first), bottom) << "the lower face first";
    EXPECT_EQ(node_reference_get(second), top);
    EXPECT_EQ(node_reference_get(third), 0);
    EXPECT_EQ(node_reference_get(holder), 0);
    EXPECT_EQ(family(node, 1).size(), 3u) << "no link is removed";

    // Resolving alone answers the family and the candidates without binding.
    persistent_object** members = nullptr;
    kernel_tag* candidates = nullptr;
    std::int32_t member_count = 0, candidate_count = 0;
    link_family_resolve(first, body, &members, &member_count, &candidates, &candidate_count);
    ASSERT_EQ(member_count, 3);
    ASSERT_EQ(candidate_count, 2);
    EXPECT_EQ(candidates[0], bottom);
    EXPECT_EQ(candidates[1], top);
    EXPECT_EQ(members[2], third);
    mem_free(members);
    mem_free(candidates);
}

// The upgrade step: links in use are bound again to the faces of the bodies of the model's
// numbered items by their records, then reset to their family's first.
TEST_F(LinkRebinding, AnUpgradedModelsLinksAreBoundFromItsBodies) {
    const kernel_tag body = block(0, 0, 0, 10, 10, 10);
    const kernel_tag top = faces_at_height(body, 10).at(0);
    persistent_object* node = new_node();
    node_link_attribute_set(top, node, 1, 0);
    persistent_object* link = bound_link(node, 1, 0, 0);
    persistent_object* item = numbered_item_create_valued();
    object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(body));

    model_links_rebind(model);
    EXPECT_EQ(node_reference_get(link), top) << "a link nothing holds keeps what it was given";
    EXPECT_EQ(object_word(link, LINK_INDEX), 0u);

    // Held by a relation record, the link becomes its family's first (index -1, no entity) and a
    // new link of index 0 takes the face.
    object_word_set(link, LINK_RELATIONS, 1);
    model_links_rebind(model);
    object_word_set(link, LINK_RELATIONS, 0);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(link, LINK_INDEX)), -1);
    EXPECT_EQ(node_reference_get(link), 0);
    const std::vector<persistent_object*> members = family(node, 1);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_NE(members[0], link);
    EXPECT_EQ(node_reference_get(members[0]), top);
}

}  // namespace
