// Two-ended links by key: the fallback of the family's link to index 0 and no other, a family
// counted up to its first gap, the candidate a link of a high index stands for, and a deleted
// link gone from the set and from every list that held it, once even when its ends are one node.
#include <gtest/gtest.h>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/edge_link_queries.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised_or_aborted;

class EdgeLinkQueries : public nodes_test::CurrentModel {
protected:
    persistent_object* edge(persistent_object* a, persistent_object* b, std::int32_t index) {
        persistent_object* made = nullptr;
        edge_link_create(a, b, 1, 2, index, &made);
        return made;
    }
    // 1 when the list of the holder's word holds the payload, else 0.
    static std::int32_t held_in(persistent_object* holder, std::int32_t word,
                                persistent_object* payload) {
        persistent_object* head = object_at_checked(object_word(holder, word));
        if (head == nullptr) return 0;
        persistent_object* element = nullptr;
        object_list_find(nullptr, payload, head, &element);
        return element != nullptr ? 1 : 0;
    }
};

TEST_F(EdgeLinkQueries, TheFamilysLinkFallsBackToIndexZeroAndNoOtherIndexDoes) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* first = edge(a, b, 0);
    persistent_object* found = nullptr;
    object_find_related_fallback(a, b, 1, 2, -1, &found);
    EXPECT_EQ(found, first);
    object_find_related_fallback(a, b, 1, 2, 2, &found);
    EXPECT_EQ(found, nullptr);
    // The second form makes the missing link of the index asked for.
    object_find_related_fallback_2(a, b, 1, 2, 2, &found);
    ASSERT_NE(found, nullptr);
    std::int32_t key[5] = {};
    object_get_links(found, key);
    EXPECT_EQ(key[0], static_cast<std::int32_t>(object_id(a)));
    EXPECT_EQ(key[1], static_cast<std::int32_t>(object_id(b)));
    EXPECT_EQ(key[2], 1);
    EXPECT_EQ(key[3], 2);
    EXPECT_EQ(key[4], 2);
    persistent_object* again = nullptr;
    object_find_related_fallback_2(a, b, 1, 2, 2, &again);
    EXPECT_EQ(again, found);
    EXPECT_NE(raised_or_aborted([&] { edge_link_create_new(a, b, 1, 2, 0, &again); }), 0);
    edge_link_create_new(a, b, 1, 2, 1, &again);
    EXPECT_NE(again, nullptr);
}

TEST_F(EdgeLinkQueries, AFamilyEndsAtItsFirstGap) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* links[4] = {edge(a, b, 0), edge(a, b, 1), nullptr, edge(a, b, 3)};
    object_word_set(links[0], LINK_TWO_REFERENCE, 501);
    object_word_set(links[1], LINK_TWO_REFERENCE, 502);
    object_word_set(links[3], LINK_TWO_REFERENCE, 504);
    EXPECT_EQ(edge_link_family_count(a, b, 1, 2, 0), 2);
    persistent_object** family = nullptr;
    std::int32_t count = 0;
    edge_link_family_list(a, b, 1, 2, 0, &family, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(family[0], links[0]);
    EXPECT_EQ(family[1], links[1]);
    mem_free(family);
    EXPECT_EQ(edge_link_family_index_of(502, a, b, 1, 2, 0), 1);
    EXPECT_EQ(edge_link_family_index_of(504, a, b, 1, 2, 0), 0);  // past the gap: none
    // No link of index 0: no family.
    edge_link_family_list(b, a, 1, 2, 0, &family, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(family, nullptr);
    EXPECT_FALSE(kernel_tag_related_is(0, 0));
}

TEST_F(EdgeLinkQueries, ALinkOfAHighIndexStandsForACandidateCountedFromTheEnd) {
    struct Case {
        std::int32_t index, family, count, position;
    };
    const Case cases[] = {
        {5, 4, 3, 2},   // 5 - 4 + 3 = 4, clamped to the last
        {1, 4, 3, 1},   // a position of its own
        {3, 4, 3, 2},   // 3 - 4 + 3
        {4, 6, 3, 1},   // 4 - 6 + 3
        {3, 10, 3, 0},  // below the first: clamped to it
    };
    for (const Case& c : cases)
        EXPECT_EQ(edge_link_candidate_position(c.index, c.family, c.count), c.position)
            << c.index << " " << c.family << " " << c.count;
}

TEST_F(EdgeLinkQueries, ADeletedLinkLeavesTheSetAndEveryListOnce) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* loop = edge(a, a, 0);
    persistent_object* kept = edge(a, b, 0);
    ASSERT_EQ(held_in(a, MODEL_NODE_TWO_ENDED, loop), 1);
    persistent_object* cell = loop;
    object_unlink_relations(&cell);
    EXPECT_EQ(cell, nullptr);
    EXPECT_EQ(link_set_b_lookup(a, a, 1, 2, 0), nullptr);
    EXPECT_EQ(held_in(a, MODEL_NODE_TWO_ENDED, loop), 0);
    EXPECT_EQ(held_in(model, MODEL_RECORD_TWO_ENDED, loop), 0);
    // The other link keeps its places.
    EXPECT_EQ(link_set_b_lookup(a, b, 1, 2, 0), kept);
    EXPECT_EQ(held_in(a, MODEL_NODE_TWO_ENDED, kept), 1);
    EXPECT_EQ(held_in(b, MODEL_NODE_TWO_ENDED, kept), 1);
    EXPECT_EQ(held_in(model, MODEL_RECORD_TWO_ENDED, kept), 1);
    cell = kept;
    object_unlink_relations(&cell);
    EXPECT_EQ(held_in(b, MODEL_NODE_TWO_ENDED, kept), 0);
}

TEST_F(EdgeLinkQueries, ALinkOfASubsetOrImportedNodeIsNotBoundAgain) {
    struct Case {
        const char* type;
        bool rebindable;
    };
    const Case cases[] = {{"SUBSET", false}, {"PART_IMPORT", false}, {"EXTRUDE", true}};
    for (const Case& c : cases) {
        persistent_object* link = edge(node(1, c.type), node(2), 0);
        object_word_set(link, LINK_TWO_REFERENCE, 901);
        EXPECT_EQ(edge_link_is_rebindable(link), c.rebindable) << c.type;
        if (c.rebindable) continue;
        kernel_tag tag = 77;
        object_relation_resolve(link, 902, &tag);
        EXPECT_EQ(tag, 0) << c.type;
        kernel_tag* targets = nullptr;
        std::int32_t count = -1;
        edge_link_targets_of(link, 902, &targets, &count);
        EXPECT_EQ(count, 0) << c.type;
        EXPECT_EQ(targets, nullptr) << c.type;
    }
}

}  // namespace
