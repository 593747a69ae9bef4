// The records and links that the removal of nodes settles, on the real store: records collected
// once however often they are reached, part references letting go of one link end at a time, and
// the waiting one-ended links detached with the two-ended links on their slot.
#include "model/nodes/removal_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/features/placements.h"
#include "model/features/reference_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/reference_kinds.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"

namespace {

class RemovalLinks : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        nodes_test::CurrentModel::SetUp();
        pending_links_reset();
    }
    void TearDown() override { pending_links_reset(); }
    // A relation record of the node keeping a new reference of the kind.
    static persistent_object* record_of(persistent_object* node, const char* kind) {
        persistent_object* reference = object_create(class_by_name(kind));
        persistent_object* record = model_item_create(relation_record_class());
        object_word_set(record, RELATION_RECORD_REFERENCE, object_id(reference));
        relation_record_user_add(record, node);
        return record;
    }
    static persistent_object* reference_of(persistent_object* record) {
        return object_ref(record, RELATION_RECORD_REFERENCE);
    }
    static std::vector<persistent_object*> members(std::uint32_t cell) {
        std::vector<persistent_object*> objects;
        for (const std::uint32_t payload : object_list_payloads(cell))
            objects.push_back(object_at(payload));
        return objects;
    }
    static bool holds(persistent_object* holder, std::int32_t word, persistent_object* object) {
        for (persistent_object* member : members(object_word(holder, word)))
            if (member == object) return true;
        return false;
    }
    persistent_object* one_ended(persistent_object* node, std::int32_t slot) {
        persistent_object* link = nullptr;
        link_lookup_or_create(node, slot, 0, &link);
        return link;
    }
};

// Every record reached through the nodes and their links is processed once: a record of the node
// that its link also lists, records of both link kinds; a node without records or links answers 0.
TEST_F(RemovalLinks, EachRecordOfTheRemovedNodesIsProcessedOnce) {
    persistent_object* bare = new_node();
    std::uint32_t nodes = 0;
    object_list_append(bare, &nodes);
    std::int32_t status = -1;
    removal_dependents_process(nodes, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(object_word(bare, MODEL_NODE_RELATIONS), 0u);

    persistent_object* node = new_node();
    persistent_object* other = new_node();
    persistent_object* own = record_of(node, "relation_reference_15");
    persistent_object* face_link = one_ended(node, 3);
    link_relation_add(face_link, own);
    persistent_object* of_face = record_of(other, "relation_reference_15");
    link_relation_add(face_link, of_face);
    persistent_object* edge = nullptr;
    edge_link_create(node, other, 3, 4, 0, &edge);
    persistent_object* of_edge = record_of(other, "relation_reference_16");
    link_relation_add(edge, of_edge);
    persistent_object* untouched = record_of(other, "relation_reference_15");
    object_list_append(node, &nodes);

    removal_dependents_process(nodes, &status);
    EXPECT_EQ(status, 0);
    for (persistent_object* removed : {own, of_face, of_edge})
        EXPECT_EQ(object_is_valid(removed), 0);
    EXPECT_EQ(object_is_valid(untouched), 1);
    EXPECT_EQ(members(object_word(other, MODEL_NODE_RELATIONS)),
              std::vector<persistent_object*>{untouched});
    object_list_delete_all(&nodes);
}

// A record naming the link as a part-reference end makes each of its nodes' part references let go
// of one end (the first when both are set) and keep the direction they were placed with; records
// of located references 3 and 4 and records that name the link otherwise are collected once.
TEST_F(RemovalLinks, APartReferenceLetsGoOfOneLinkEndAtATime) {
    persistent_object* node = new_node();
    persistent_object* end_a = one_ended(new_node(), 1);
    persistent_object* end_b = one_ended(new_node(), 2);
    persistent_object* part = record_of(node, "part_reference");
    persistent_object* reference = reference_of(part);
    object_word_set(reference, PART_REFERENCE_LINK_A, object_id(end_a));
    object_word_set(reference, PART_REFERENCE_LINK_B, object_id(end_b));
    const double direction[3] = {0.0, -1.0, 0.5};
    for (std::int32_t k = 0; k < 3; ++k)
        object_double_set(reference, PART_REFERENCE_VECTOR + 2 * k, direction[k]);
    link_relation_add(end_a, part);
    link_relation_add(end_b, part);
    persistent_object* located = record_of(node, "located_reference_3");
    persistent_object* located_4 = record_of(node, "located_reference_4");
    persistent_object* located_5 = record_of(node, "located_reference_5");
    persistent_object* plain = record_of(new_node(), "relation_reference_15");
    link_relation_add(end_a, plain);
    EXPECT_TRUE(record_refers_to_link(end_a, part));
    EXPECT_TRUE(record_refers_to_link(end_b, part));
    EXPECT_FALSE(record_refers_to_link(end_a, plain));

    std::uint32_t collected = 0;
    link_records_collect(end_a, object_word(end_a, LINK_RELATIONS), &collected);
    EXPECT_EQ(object_word(reference, PART_REFERENCE_LINK_A), 0u);
    EXPECT_EQ(object_word(reference, PART_REFERENCE_LINK_B), object_id(end_b)) << "one at a time";
    EXPECT_FALSE(holds(end_a, LINK_RELATIONS, part));
    EXPECT_TRUE(holds(end_b, LINK_RELATIONS, part));
    double kept[3] = {};
    attr_doubles_get(reference, reference_point_attribute(), 0, 3, kept);
    for (std::int32_t k = 0; k < 3; ++k) EXPECT_EQ(kept[k], direction[k]);
    EXPECT_EQ(members(collected), (std::vector<persistent_object*>{located, located_4, plain}));
    EXPECT_EQ(object_is_valid(located_5), 1);

    // The second end goes at the next detach; the located records are not collected twice.
    relation_records_detach_link(node, &collected);
    EXPECT_EQ(object_word(reference, PART_REFERENCE_LINK_B), 0u);
    EXPECT_FALSE(holds(end_b, LINK_RELATIONS, part));
    EXPECT_EQ(members(collected).size(), 3u);
    object_list_delete_all(&collected);
}

// A waiting link is held once however often it is queued; detaching it takes the two-ended links
// of its end node that end on its slot on either side, and leaves the others.
TEST_F(RemovalLinks, AWaitingLinkGoesWithTheTwoEndedLinksOnItsSlot) {
    persistent_object* node = new_node();
    persistent_object* other = new_node();
    persistent_object* link = one_ended(node, 5);
    for (std::int32_t k = 0; k < 3; ++k) pending_detach_add(link);
    ASSERT_NE(pending_detach_list(), nullptr);
    EXPECT_EQ(object_word(pending_detach_list(), LIST_HEAD_COUNT), 1u);

    const struct {
        std::int32_t slot_a, slot_b;
        bool goes;
    } cases[] = {{5, 7, true}, {7, 5, true}, {7, 8, false}, {5, 5, true}};
    std::vector<persistent_object*> edges;
    for (const auto& c : cases) {
        persistent_object* edge = nullptr;
        edge_link_create(node, other, c.slot_a, c.slot_b, 0, &edge);
        edges.push_back(edge);
    }
    pending_links_detach();
    EXPECT_EQ(pending_detach_list(), nullptr);
    EXPECT_EQ(object_is_valid(link), 0);
    EXPECT_FALSE(holds(node, MODEL_NODE_CHILDREN, link));
    for (std::size_t k = 0; k < edges.size(); ++k) {
        EXPECT_EQ(object_is_valid(edges[k]), cases[k].goes ? 0 : 1) << k;
        EXPECT_EQ(holds(other, MODEL_NODE_TWO_ENDED, edges[k]), !cases[k].goes) << k;
    }
}

// The graph below a removed node's link: the node a parameter sets, the objects that refer to the
// link, the nodes of records by role (a node that follows another bringing its first referrer),
// the graph below the two-ended links on the link's slot; sub-links wait to be detached once, and
// the link's records are processed on the way.
TEST_F(RemovalLinks, TheGraphBelowALinkIsCollectedOnce) {
    persistent_object* removed = new_node();
    persistent_object* end = new_node();
    persistent_object* child = one_ended(removed, 1);
    persistent_object* link = one_ended(end, 2);
    persistent_object* sub = one_ended(new_node(), 3);
    nodes_inner::holder_list_append(child, LINK_ONE_SLOT_USERS, link);
    nodes_inner::holder_list_append(link, LINK_ONE_SLOT_USERS, sub);

    persistent_object* set_node = new_node();
    persistent_object* parameter = new_node();
    object_word_set(parameter, MODEL_NODE_PARAMETER_OWNER, object_id(set_node));
    nodes_inner::holder_list_append(link, LINK_ONE_PARAMETERS, parameter);
    persistent_object* referrer = new_node();
    nodes_inner::holder_list_append(link, LINK_ONE_REFERRERS, referrer);

    // Records of the link: the role decides whose nodes are collected.
    const struct {
        std::uint32_t role;
        const char* kind;
        bool named_end;  // the record names the link as a part-reference end
        bool collected;
    } cases[] = {
        {6, "relation_reference_15", false, true},   {6, "part_reference", true, false},
        {14, "relation_reference_15", false, true},  {39, "relation_reference_16", false, true},
        {40, "relation_reference_15", false, false}, {3, "relation_reference_15", false, false},
    };
    std::vector<persistent_object*> users;
    std::vector<persistent_object*> records;
    for (const auto& c : cases) {
        users.push_back(new_node());
        persistent_object* record = record_of(users.back(), c.kind);
        object_word_set(record, RELATION_RECORD_ROLE, c.role);
        if (c.named_end)
            object_word_set(reference_of(record), PART_REFERENCE_LINK_A, object_id(link));
        link_relation_add(link, record);
        records.push_back(record);
    }
    // A node that follows the node it refers to brings that node's first referrer along.
    persistent_object* follower = new_node();
    node_type_name_set(follower, type_name_t9.text);
    persistent_object* followed = new_node();
    nodes_inner::holder_list_append(follower, MODEL_NODE_REFERRERS, followed);
    persistent_object* follow_record = record_of(follower, "relation_reference_15");
    object_word_set(follow_record, RELATION_RECORD_ROLE, 20);
    link_relation_add(link, follow_record);

    // A two-ended link on the link's slot, on its second side, brings its own referrer.
    persistent_object* edge = nullptr;
    edge_link_create(new_node(), end, 9, 2, 0, &edge);
    persistent_object* edge_referrer = new_node();
    nodes_inner::holder_list_append(edge, LINK_TWO_REFERRERS, edge_referrer);
    persistent_object* off_slot = nullptr;
    edge_link_create(end, new_node(), 7, 2, 0, &off_slot);
    nodes_inner::holder_list_append(off_slot, LINK_TWO_REFERRERS, new_node());

    std::uint32_t collected = 0;
    removal_links_collect(removed, &collected);
    std::vector<persistent_object*> expected{edge_referrer, set_node};
    for (std::size_t k = 0; k < users.size(); ++k)
        if (cases[k].collected) expected.push_back(users[k]);
    expected.insert(expected.end(), {followed, follower, referrer});
    const std::vector<persistent_object*> got = members(collected);
    EXPECT_EQ(got.size(), expected.size());
    for (persistent_object* object : expected)
        EXPECT_EQ(std::count(got.begin(), got.end(), object), 1) << object_id(object);
    ASSERT_NE(pending_detach_list(), nullptr);
    EXPECT_EQ(members(object_id(pending_detach_list())), std::vector<persistent_object*>{sub});
    // The records that do not name the link as an end were processed; the one that does let go.
    for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_EQ(object_is_valid(records[k]), cases[k].named_end ? 1 : 0) << k;
    EXPECT_EQ(object_word(reference_of(records[1]), PART_REFERENCE_LINK_A), 0u);
    object_list_delete_all(&collected);
}

}  // namespace
