// Replacement records on the real kernel, store and entity database: a body's mirror with the
// mirrors of its faces and edges and one pair with the current model; an entity without items
// gets its own mirror and pair and nothing else; the plain form mirrors nothing but the entity;
// an edge link without a mirror takes its edge's entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "objdb/edge_link_queries.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/kernel_words.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

std::uint32_t entity_of(kernel_tag tag) {
    std::uint32_t entity = 0;
    entity_of_kernel_tag(&tag, &entity);
    return entity;
}

class ReplacementRecords : public nodes_test::CurrentContainer {
protected:
    std::vector<std::uint32_t> pair_tags() const {
        return object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    }
    std::vector<std::uint32_t> pair_handles() const {
        return object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    }
};

TEST_F(ReplacementRecords, ABodyGetsItsMirrorTheMirrorsOfItsItemsAndOnePair) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const std::vector<kernel_tag> edges = kernel_words_items(block, KERNEL_EDGE);
    ASSERT_EQ(faces.size(), 6u);
    ASSERT_EQ(edges.size(), 12u);
    std::uint32_t mirror = 0;
    entity_merge_replace(&block, &mirror);
    ASSERT_NE(mirror, 0u);
    EXPECT_EQ(entity_of(block), mirror);
    const entity_tag handle = mirror;
    EXPECT_EQ(entity_class_code(&handle), CLASS_COMPOUND.value);
    for (const kernel_tag face : faces) {
        const entity_tag of_face = entity_of(face);
        ASSERT_NE(of_face, 0u);
        EXPECT_EQ(entity_subtype_code(&of_face), COMPOUND_CLASS_MEMBER);
    }
    for (const kernel_tag edge : edges) {
        const entity_tag of_edge = entity_of(edge);
        ASSERT_NE(of_edge, 0u);
        EXPECT_EQ(entity_subtype_code(&of_edge), COMPOUND_KIND_MEMBER);
    }
    EXPECT_EQ(pair_tags(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(block)});
    EXPECT_EQ(pair_handles(), std::vector<std::uint32_t>{mirror});
}

TEST_F(ReplacementRecords, AnEntityWithoutItemsAndThePlainFormMirrorOnlyTheEntity) {
    std::int32_t empty = 0, error = 0;
    kernel_entry_061(&empty, &error);
    ASSERT_EQ(error, 0);
    std::uint32_t mirror = 0;
    entity_merge_replace(&empty, &mirror);
    EXPECT_NE(mirror, 0u);
    EXPECT_EQ(pair_handles(), std::vector<std::uint32_t>{mirror});

    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    std::uint32_t plain = 0;
    entity_merge_replace_plain(&block, &plain);
    EXPECT_EQ(entity_of(block), plain);
    for (const kernel_tag face : faces) EXPECT_EQ(entity_of(face), 0u);
    EXPECT_EQ(pair_tags(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(empty),
                                                       static_cast<std::uint32_t>(block)}));
    EXPECT_EQ(pair_handles(), (std::vector<std::uint32_t>{mirror, plain}));
}

TEST_F(ReplacementRecords, AnEdgeLinkWithoutMirrorTakesItsEdgesEntity) {
    kernel_tag block = 0;
    (void)nodes_test::block_faces(&block);
    const std::vector<kernel_tag> edges = kernel_words_items(block, KERNEL_EDGE);
    std::uint32_t mirror = 0;
    entity_merge_replace(&block, &mirror);
    // Links of the first two edges, registered for them, the second with a mirror of its own.
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    persistent_object* bare = nullptr;
    persistent_object* kept = nullptr;
    edge_link_create_new(a, b, 1, 2, 0, &bare);
    edge_link_create_new(a, b, 1, 2, 1, &kept);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(kept, nullptr);
    node_reference2_set(bare, edges[0]);
    node_reference2_set(kept, edges[1]);
    node_definition_set(kept, 4242);
    node_definition_set(bare, 0);
    edge_links_mirror_fill(&block);
    EXPECT_EQ(node_definition_get(bare), entity_of(edges[0]));
    EXPECT_EQ(node_reference2_get(bare), edges[0]);
    EXPECT_EQ(node_definition_get(kept), 4242u);
}

// The faces of a body that carry a node's link record and that no link names yet: the relink
// makes the family of the record and binds it to those faces, each link naming its face with the
// face's mirror; the body's own mirror is the entity of its tag and its pair is recorded.
TEST_F(ReplacementRecords, TheRelinkBindsTheFamiliesOfFacesThatCarryLinkRecords) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    std::uint32_t mirror = 0;
    entity_merge_replace(&block, &mirror);
    persistent_object* node = new_node();
    node_link_attribute_set(faces[0], node, 1, 0);
    node_link_attribute_set(faces[3], node, 1, 0);
    std::uint32_t relinked = 0;
    entity_replace_relink(&block, &relinked);
    EXPECT_EQ(relinked, mirror);
    EXPECT_EQ(pair_tags(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(block),
                                                       static_cast<std::uint32_t>(block)}));
    EXPECT_EQ(pair_handles(), (std::vector<std::uint32_t>{mirror, mirror}));
    persistent_object** links = nullptr;
    std::int32_t count = 0;
    link_family_get(node, 1, &links, &count);
    ASSERT_EQ(count, 2);
    std::vector<kernel_tag> named;
    for (std::int32_t k = 0; k < count; ++k) {
        const kernel_tag face = node_reference_get(links[k]);
        named.push_back(face);
        EXPECT_EQ(node_entity_slot_get(links[k]), entity_of(face));
        EXPECT_EQ(static_cast<std::int32_t>(object_word(links[k], LINK_INDEX)), k);
    }
    mem_free(links);
    std::sort(named.begin(), named.end());
    std::vector<kernel_tag> expected{faces[0], faces[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
}

// A family of three links with two candidates keeps all three, renumbered 0, 1, 2, and answers two
// candidates; a family without candidates answers none; a link of the other class is refused.
TEST_F(ReplacementRecords, AFamilyRebuildKeepsItsLinksAndRenumbersThem) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* node = new_node();
    std::vector<persistent_object*> made;
    for (const std::int32_t index : {0, 1, 2}) {
        persistent_object* link = nullptr;
        link_create_unique(node, 1, index, &link);
        made.push_back(link);
    }
    node_link_attribute_set(faces[1], node, 1, 0);
    node_link_attribute_set(faces[2], node, 1, 0);
    persistent_object** links = nullptr;
    kernel_tag* candidates = nullptr;
    std::int32_t link_count = 0, candidate_count = 0;
    link_family_rebuild(made[0], link_one_ended_class(), block, &links, &link_count, &candidates,
                        &candidate_count);
    EXPECT_EQ(candidate_count, 2);
    ASSERT_EQ(link_count, 3);
    std::vector<std::int32_t> indexes;
    for (std::int32_t k = 0; k < link_count; ++k) {
        EXPECT_EQ(links[k], made[static_cast<std::size_t>(k)]) << "the family's own links";
        indexes.push_back(static_cast<std::int32_t>(object_word(links[k], LINK_INDEX)));
    }
    EXPECT_EQ(indexes, (std::vector<std::int32_t>{0, 1, 2}));
    persistent_object* found = nullptr;
    relation_lookup(node, 1, 2, &found);
    EXPECT_EQ(found, made[2]) << "the link set still finds each link by its key";
    mem_free(links);
    mem_free(candidates);

    persistent_object* lone = nullptr;
    link_create_unique(node, 2, 0, &lone);
    link_family_rebuild(lone, link_one_ended_class(), block, &links, &link_count, &candidates,
                        &candidate_count);
    EXPECT_EQ(link_count, 0);
    EXPECT_EQ(candidate_count, 0);
    EXPECT_FALSE(guard_jump([&] {
        link_family_rebuild(lone, link_two_ended_class(), block, &links, &link_count, &candidates,
                            &candidate_count);
    }));
}

// An edge link between a node whose face links name the top and the bottom and a node whose face
// link names a side: its family is rebuilt against the edges between those faces, the top's edge
// with the side and the bottom's, each once; the family of the one edge link grows by one member
// numbered 1, and the candidates name the two edges.
TEST_F(ReplacementRecords, AnEdgeFamilyGrowsToTheEdgesBetweenTheFacesOfItsEnds) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    kernel_tag top = 0, bottom = 0, side = 0;
    for (const kernel_tag face : faces) {
        const std::array<double, 6> box = nodes_test::box_of(face);
        if (box[2] > 2.5) top = face;
        else if (box[5] < 0.5) bottom = face;
        else if (side == 0) side = face;
    }
    ASSERT_NE(top, 0);
    ASSERT_NE(bottom, 0);
    ASSERT_NE(side, 0);
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    std::int32_t index = 0;
    for (const kernel_tag face : {top, bottom}) {
        persistent_object* face_link = nullptr;
        link_create_unique(a, 1, index++, &face_link);
        node_reference_set(face_link, face);
    }
    persistent_object* side_link = nullptr;
    link_create_unique(b, 2, 0, &side_link);
    node_reference_set(side_link, side);
    persistent_object* link = nullptr;
    edge_link_create_new(a, b, 1, 2, 0, &link);
    ASSERT_NE(link, nullptr);

    persistent_object** links = nullptr;
    kernel_tag* candidates = nullptr;
    std::int32_t link_count = 0, candidate_count = 0;
    link_family_rebuild(link, link_two_ended_class(), block, &links, &link_count, &candidates,
                        &candidate_count);
    ASSERT_EQ(candidate_count, 2) << "the top's edge with the side and the bottom's";
    ASSERT_EQ(link_count, 2);
    EXPECT_EQ(links[0], link);
    EXPECT_EQ(static_cast<std::int32_t>(object_word(links[1], LINK_INDEX)), 1);
    std::vector<double> heights;
    for (std::int32_t k = 0; k < candidate_count; ++k) {
        const std::array<double, 6> box = nodes_test::box_of(candidates[k]);
        EXPECT_DOUBLE_EQ(box[2], box[5]) << "a horizontal edge";
        heights.push_back(box[2]);
    }
    std::sort(heights.begin(), heights.end());
    EXPECT_DOUBLE_EQ(heights[0], 0.0);
    EXPECT_DOUBLE_EQ(heights[1], 3.0);
    mem_free(links);
    mem_free(candidates);
}

// A body is live while it has its entity and the original whose identifier it carries has one
// too: a copy of a body whose original lost its mirror is not live; a tag without an entity
// answers 0 at once.
TEST_F(ReplacementRecords, ACopyIsLiveOnlyWhileItsOriginalHasItsEntity) {
    kernel_tag original = 0;
    (void)nodes_test::block_faces(&original);
    std::int32_t copy = 0, error = 0;
    kernel_entry_027(&original, &copy, &error);
    ASSERT_EQ(error, 0);
    std::uint32_t entity = 77;
    EXPECT_EQ(kernel_tag_identity_live(copy, &entity), 0);
    EXPECT_EQ(entity, 0u);
    const entity_tag copy_mirror = mirror_entity_make(copy, COMPOUND_GROUP);
    EXPECT_EQ(kernel_tag_identity_live(copy, &entity), 0) << "the original has no entity";
    EXPECT_EQ(entity, copy_mirror);
    (void)mirror_entity_make(original, COMPOUND_GROUP);
    EXPECT_EQ(kernel_tag_identity_live(copy, &entity), 1);
    EXPECT_EQ(kernel_tag_identity_live(original, &entity), 1);
}

}  // namespace
