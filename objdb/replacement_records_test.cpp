// Replacement records on the real kernel, store and entity database: a body's mirror with the
// mirrors of its faces and edges and one pair with the current model; an entity without items
// gets its own mirror and pair and nothing else; the plain form mirrors nothing but the entity;
// an edge link without a mirror takes its edge's entity.
#include <gtest/gtest.h>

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

}  // namespace
