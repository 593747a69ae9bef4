// The rebuild's answer codes by their table, and on the real store and kernel: the counterpart of
// a link on a replacement member, the member list and fault kinds, and the relinking of a rebuilt
// result's new entities to the links of the old faces beside them.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "testsupport/raised.h"

namespace {

TEST(RebuildAnswerCode, EachAnswerGivesItsCodeForBothKindsAndKeepsItsDetail) {
    struct Row {
        std::int32_t answer;
        message_code own, other;
        bool detail_kept;
    };
    const Row rows[] = {
        {16053, 670388, 670388, false}, {16055, 670389, 670389, false},
        {16057, 670390, 670390, true},  {16059, 670391, 670391, false},
        {16061, 670392, 670392, true},  {16062, 670386, 670400, true},
        {16064, 670386, 670400, true},  {16067, 670386, 670400, true},
        {16069, 670386, 670400, true},  {16071, 670386, 670400, true},
        {16063, 670393, 670393, true},  {16068, 670393, 670393, true},
        {16070, 670394, 670394, true},  {16072, 670395, 670395, true},
        {16073, 670396, 670433, true},
        // Outside the table, the two answers between its rows among them.
        {16065, 670075, 670230, false}, {16066, 670075, 670230, false},
        {16054, 670075, 670230, false}, {99, 670075, 670230, false},
    };
    std::int32_t detail = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        const std::int32_t kept = rebuild_last_answer_detail();
        ++detail;
        EXPECT_EQ(rebuild_answer_code(REBUILD_OWN, row.answer, detail, detail), row.own);
        EXPECT_EQ(rebuild_last_answer_value(), detail);
        EXPECT_EQ(rebuild_last_answer_detail(), row.detail_kept ? detail : kept);
        EXPECT_EQ(rebuild_answer_code(REBUILD_OTHER, row.answer, 0, 0), row.other);
        EXPECT_EQ(rebuild_last_answer_value(), detail) << "a zero value keeps the last";
    }
}

class RebuildRelinks : public nodes_test::CurrentModel {
protected:
    persistent_object* typed(const char* type) {
        persistent_object* made = new_node();
        node_type_name_set(made, type);
        return made;
    }
    static void members_set(persistent_object* owner, const std::vector<persistent_object*>& members) {
        for (persistent_object* member : members)
            object_list_append(member, &object_words(owner)[MODEL_NODE_INSTANCES]);
    }
    static persistent_object* one_ended(persistent_object* end, std::int32_t slot) {
        persistent_object* link = nullptr;
        one_ended_link_create(end, slot, 0, &link);
        EXPECT_NE(link, nullptr);
        return link;
    }
    static persistent_object* two_ended(persistent_object* a, persistent_object* b,
                                        std::int32_t slot_a, std::int32_t slot_b) {
        persistent_object* link = nullptr;
        edge_link_create(a, b, slot_a, slot_b, 0, &link);
        EXPECT_NE(link, nullptr);
        return link;
    }
    // The links the entity's link records name, by their handles.
    static std::vector<std::int32_t> record_slots(kernel_tag entity, persistent_object* node) {
        std::int32_t* records = nullptr;
        std::int32_t count = 0;
        handle_links_list(entity, false, &records, &count);
        std::vector<std::int32_t> slots;
        for (std::int32_t k = 0; k < count; ++k)
            if (records[3 * k] == static_cast<std::int32_t>(object_to_handle(node)))
                slots.push_back(records[3 * k + 1]);
        mem_free(records);
        return slots;
    }
    static std::int32_t handle(persistent_object* link) {
        return static_cast<std::int32_t>(object_to_handle(link));
    }
};

TEST_F(RebuildRelinks, MembersAreListedInOrderAndOnlyForPatternNodes) {
    persistent_object* pattern = typed(type_name_t11.text);
    std::uint32_t* array = nullptr;
    std::int32_t count = -1;
    EXPECT_EQ(node_members_get(pattern, &array, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);

    const std::vector<persistent_object*> members = {new_node(), new_node(), new_node()};
    members_set(pattern, members);
    EXPECT_EQ(node_members_get(pattern, &array, &count), 0);
    ASSERT_EQ(count, 3);
    for (std::int32_t k = 0; k < 3; ++k) EXPECT_EQ(array[k], object_id(members[k]));
    mem_free(array);

    persistent_object* plain = typed(type_name_t7.text);
    EXPECT_EQ(testsupport::raised([&] { (void)node_members_get(plain, &array, &count); }),
              GENERIC_ERROR_CODE);
}

// A member of an old pattern and a link into the face of slot 3 of a nested node: the candidate
// standing for that node gives the child link of slot 3 on its member after the old one's
// position; with no candidate standing for it the link comes back as it was.
TEST_F(RebuildRelinks, ACounterpartIsTheChildLinkOfTheMatchingCandidatesMember) {
    persistent_object* owner = typed(type_name_t11.text);
    persistent_object* old_member = new_node();
    persistent_object* definition = object_create(definition_class(1));
    object_ref_set(old_member, NODE_DEFINITION, definition);
    object_ref_set(definition, 7, owner);
    members_set(owner, {old_member});

    persistent_object* end = new_node();
    object_list_append(owner, &object_words(end)[MODEL_NODE_PARENTS]);  // nested
    persistent_object* link = one_ended(end, 3);

    persistent_object* stranger = typed(type_name_t11.text);
    object_ref_set(stranger, MODEL_NODE_REFERENCE, new_node());
    persistent_object* skipped = typed(type_name_t12.text);
    object_ref_set(skipped, MODEL_NODE_REFERENCE, end);
    EXPECT_EQ(link_counterpart_find(old_member, &stranger, 1, link), link);
    EXPECT_EQ(link_counterpart_find(old_member, &skipped, 1, link), link)
        << "a candidate of the skipped type is never chosen";

    persistent_object* candidate = typed(type_name_t11.text);
    object_ref_set(candidate, MODEL_NODE_REFERENCE, end);
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    members_set(candidate, {first, second});
    (void)one_ended(second, 2);
    persistent_object* wanted = one_ended(second, 3);
    persistent_object* candidates[] = {stranger, candidate};
    EXPECT_EQ(link_counterpart_find(old_member, candidates, 2, link), wanted);

    // Not nested: the given link.
    object_word_set(end, MODEL_NODE_PARENTS, 0);
    EXPECT_EQ(link_counterpart_find(old_member, candidates, 2, link), link);

    // A node its owner does not list is an error.
    persistent_object* lost = new_node();
    object_ref_set(lost, NODE_DEFINITION, definition);
    EXPECT_EQ(testsupport::raised([&] { (void)link_counterpart_find(lost, candidates, 2, link); }),
              GENERIC_ERROR_CODE);
}

TEST_F(RebuildRelinks, ASoundBodyHasNoFaultItems) {
    kernel_tag block = 0;
    (void)nodes_test::block_faces(&block);
    std::int32_t kind = -1;
    EXPECT_EQ(kernel_items_kind_test(&block, &kind), 0);
    EXPECT_EQ(kind, -1) << "no item leaves the kind";
}

// The old node's faces p (slot 1), q (slot 2) and r (slot 3); its edge links between them. New
// entities (edges of another block) take the links whose ends are their neighbours'.
TEST_F(RebuildRelinks, NewEntitiesTakeTheLinksOfTheirOldNeighbours) {
    kernel_tag old_block = 0, new_block = 0;
    const std::vector<kernel_tag> old_faces = nodes_test::block_faces(&old_block);
    const std::vector<kernel_tag> new_faces = nodes_test::block_faces(&new_block);
    persistent_object* old_node = new_node();
    for (std::int32_t slot = 1; slot <= 3; ++slot)
        node_link_attribute_set(old_faces[slot - 1], old_node, slot, 0);
    const kernel_tag p = old_faces[0], q = old_faces[1], r = old_faces[2];
    persistent_object* pr = two_ended(old_node, old_node, 1, 3);
    persistent_object* pq = two_ended(old_node, old_node, 1, 2);
    std::uint32_t cell = 0;
    object_list_append(pr, &cell);
    object_list_append(pq, &cell);
    persistent_object* links = object_at(cell);

    persistent_object* node = new_node();
    node_identity_tag_create(node, old_block, 1);
    using rebuild_test_words = std::vector<std::int32_t>;
    auto tag_list = [](const rebuild_test_words& words) {
        std::int32_t kind = KERNEL_LIST_TAGS, list = 0, error = 0;
        kernel_list_create(&kind, &list, &error);
        const std::int32_t append = 0, count = static_cast<std::int32_t>(words.size());
        if (count > 0) kernel_list_ints_add(&list, &append, &count, words.data(), &error);
        return list;
    };

    // Between p and q: the link of (1, 2), though (1, 3) comes first; with no neighbour and no
    // owner: nothing; a dead entity is skipped.
    const kernel_tag between = new_faces[0], alone = new_faces[1];
    const kernel_tag dead = new_faces[5] + 100000;
    const std::int32_t entities = tag_list({between, alone, dead});
    const std::int32_t neighbours =
        tag_list({tag_list({p, q}), tag_list({0, 0}), tag_list({p, r})});
    result_entities_relink(node, links, entities, neighbours, 0, 3);
    EXPECT_EQ(record_slots(between, node), std::vector<std::int32_t>{handle(pq)});
    EXPECT_TRUE(record_slots(alone, node).empty());
    EXPECT_EQ(node_unmatched_flag_get(node), 0);

    // A second relink: an entity beside p alone is reported, flags the node and takes, in the
    // second pass, the first link with an end at p.
    const kernel_tag half = new_faces[2];
    result_entities_relink(node, links, tag_list({half, alone}), tag_list({tag_list({p, 0}), 0}),
                           0, 2);
    EXPECT_EQ(node_unmatched_flag_get(node), 1);
    EXPECT_EQ(record_slots(half, node), std::vector<std::int32_t>{handle(pr)});

    // A single new entity takes the first link without matching.
    const kernel_tag single = new_faces[3];
    result_entities_relink(node, links, tag_list({single}), 0, 0, 1);
    EXPECT_EQ(record_slots(single, node), std::vector<std::int32_t>{handle(pr)});
}

}  // namespace
