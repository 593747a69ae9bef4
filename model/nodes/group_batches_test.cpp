// Batches of group regenerations on the real store, entity database and kernel: the groups a
// batch collects through the dependency marking, the links a copy moves onto its new head node
// (fresh slots in key order, indexes, references and link records following), and the session's
// start list, which every batch puts back as it found it, a failing one included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/classes/classes_testing.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/rebuild.h"
#include "objdb/edge_link_queries.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using classes_testing::state;

std::vector<persistent_object*> listed(std::uint32_t cell) {
    std::vector<persistent_object*> payloads;
    for (const std::uint32_t id : object_list_payloads(cell)) payloads.push_back(object_at(id));
    return payloads;
}
bool lists(const persistent_object* holder, std::int32_t word, const persistent_object* link) {
    const std::vector<persistent_object*> held = listed(object_word(holder, word));
    return std::ranges::find(held, link) != held.end();
}

std::uint32_t handle_of(persistent_object* node) {
    return object_to_handle(node);
}

class GroupBatches : public nodes_test::CurrentModel {
protected:
    // A group of the nodes standing for a new block body: its numbered item holds the body's key.
    std::int32_t group_of(const std::vector<persistent_object*>& nodes, double x = 0.0) {
        const double corner[3] = {x, 0.0, 0.0};
        const double size[3] = {1.0, 2.0, 3.0};
        kernel_tag key = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &key), 0);
        persistent_object* group = model_item_create(numbered_item_class());
        object_set_link13(group, key);
        for (persistent_object* member : nodes) object_group_add(group, member);
        return key;
    }
    static std::vector<kernel_tag> faces_of(kernel_tag body) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        EXPECT_EQ(kernel_entity_items_b(body, &count, &array), 0);
        std::vector<kernel_tag> faces(array, array + count);
        mem_free(array);
        return faces;
    }
    static persistent_object* one_ended(persistent_object* node, std::int32_t slot,
                                        std::int32_t index) {
        persistent_object* link = nullptr;
        link_create_unique(node, slot, index, &link);
        return link;
    }
    static std::uint32_t* start_list() {
        return &object_words(session_record_get())[SESSION_START_LIST];
    }
};

// The copy of a group whose node A has one-ended links on slots 7, 7 and 12 and node B one on
// slot 3: the links move onto the new node as slots 1, 1, 2 and 3 with their indexes, references
// and link records; a two-ended link between A and B moves both ends, one from A to a node outside
// the group keeps its outer end; the old nodes no longer list what moved.
TEST_F(GroupBatches, ACopyMovesTheGroupsLinksOntoFreshSequentialSlots) {
    persistent_object* a = node(1);
    persistent_object* b = node(2);
    persistent_object* outside = node(3);
    ASSERT_LT(object_id(a), object_id(b)) << "key order takes the end nodes by store id";
    const std::int32_t key = group_of({a, b});
    const std::vector<kernel_tag> faces = faces_of(key);
    ASSERT_GE(faces.size(), 4u);

    struct Case {
        persistent_object* node;
        std::int32_t slot, index;
        kernel_tag face;  // its reference and link record; 0 for none
        std::int32_t new_slot;
    };
    const std::vector<Case> cases = {
        {a, 7, 0, faces[0], 1},
        {a, 7, 1, faces[1], 1},
        {a, 12, 0, faces[2], 2},
        {b, 3, 0, faces[3], 3},
    };
    std::vector<persistent_object*> links;
    for (const Case& c : cases) {
        links.push_back(one_ended(c.node, c.slot, c.index));
        node_reference_set(links.back(), c.face);
        if (c.index == 0) node_link_attribute_set(c.face, c.node, c.slot, 0);
    }
    persistent_object* outer_face_link = one_ended(outside, 5, 0);
    persistent_object* inner_edge = nullptr;
    edge_link_create(a, b, 7, 3, 0, &inner_edge);
    persistent_object* outer_edge = nullptr;
    edge_link_create(a, outside, 12, 5, 0, &outer_edge);

    persistent_object* copy = nullptr;
    group_link_transfer record;
    std::int32_t status = -1;
    group_copy_create({key, /*transfer=*/1, &copy, &record, &status});
    ASSERT_EQ(status, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(objset_count(record.one_ended), 4);
    EXPECT_EQ(objset_count(record.two_ended), 2);
    for (persistent_object* link : links) EXPECT_EQ(relink_one_is_marked(link), 1);
    EXPECT_EQ(relink_two_is_marked(outer_edge), 1);
    EXPECT_EQ(node_in_kept_set(a), 1);
    EXPECT_EQ(node_in_kept_set(outside), 0);
    std::vector<persistent_object*> started = listed(*start_list());
    EXPECT_EQ(started, (std::vector<persistent_object*>{a, b}));

    std::vector<persistent_object*> one, two;
    group_links_transfer(copy, key, &record, &one, &two);
    EXPECT_EQ(record.one_ended, nullptr);
    EXPECT_EQ(one, links) << "answered in key order";
    EXPECT_EQ(two.size(), 2u);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        std::int32_t end[3] = {};
        link_first_end_get(links[k], end);
        EXPECT_EQ(end[0], static_cast<std::int32_t>(object_id(copy)));
        EXPECT_EQ(end[1], c.new_slot);
        EXPECT_EQ(end[2], c.index);
        EXPECT_EQ(node_reference_get(links[k]), c.face);
        EXPECT_EQ(link_set_a_lookup(copy, c.new_slot, c.index), links[k]);
        EXPECT_EQ(link_set_a_lookup(c.node, c.slot, c.index), nullptr);
        EXPECT_FALSE(lists(c.node, MODEL_NODE_CHILDREN, links[k]));
        if (c.index != 0) continue;
        std::int32_t first[3] = {};
        node_link_first_get(c.face, first);
        EXPECT_EQ(first[0], static_cast<std::int32_t>(handle_of(copy)));
        EXPECT_EQ(first[1], c.new_slot);
    }
    std::int32_t inner[5] = {}, outer[5] = {};
    object_get_links(inner_edge, inner);
    object_get_links(outer_edge, outer);
    const auto copy_id = static_cast<std::int32_t>(object_id(copy));
    EXPECT_EQ((std::vector<std::int32_t>(inner, inner + 5)),
              (std::vector<std::int32_t>{copy_id, copy_id, 1, 3, 0}));
    EXPECT_EQ((std::vector<std::int32_t>(outer, outer + 5)),
              (std::vector<std::int32_t>{copy_id, static_cast<std::int32_t>(object_id(outside)), 2,
                                         5, 0}));
    EXPECT_EQ(link_set_b_lookup(copy, outside, 2, 5, 0), outer_edge);
    EXPECT_FALSE(lists(a, MODEL_NODE_TWO_ENDED, outer_edge));
    EXPECT_TRUE(lists(outside, MODEL_NODE_TWO_ENDED, outer_edge));
    EXPECT_EQ(link_set_a_lookup(outside, 5, 0), outer_face_link) << "outside links stay";
    rebuild_sets_free();
    EXPECT_EQ(relink_one_is_marked(links[0]), 0);
    EXPECT_EQ(node_in_kept_set(a), 0);
}

// Without the flag the old links stay where they are and the copy gets links of its own: each old
// one-ended link maps to a new link of the fresh slot and the old index (kept by the batch), a
// two-ended link to the link of the new key (made, the old one unchanged), and the link records
// of the group's body name the new node and the new slots.
TEST_F(GroupBatches, WithoutTheFlagTheCopyGetsNewLinksOfTheFreshSlots) {
    persistent_object* a = node(1);
    persistent_object* copy = node(2);
    const std::int32_t key = group_of({a});
    const std::vector<kernel_tag> faces = faces_of(key);
    persistent_object* old_links[3] = {one_ended(a, 12, 0), one_ended(a, 7, 1), one_ended(a, 7, 0)};
    node_link_attribute_set(faces[0], a, 7, 0);
    node_link_attribute_set(faces[1], a, 12, 0);
    persistent_object* edge = nullptr;
    edge_link_create(a, a, 7, 12, 0, &edge);
    group_link_transfer record;
    group_link_transfer_start(&record);
    for (persistent_object* link : old_links) (void)objset_insert(record.one_ended, link);
    (void)objset_insert(record.two_ended, edge);
    links_copy_map(record.one_ended, copy, /*flag=*/0, &record.table);
    auto mapped = [](hash_table* table, const persistent_object* link) {
        std::int32_t kind = HASH_KEY_INT;
        auto id = static_cast<std::int32_t>(object_id(link));
        std::int32_t value = 0, table_status = 0;
        hash_table_op(HASH_OP_FIND, table, &kind, &id, &value, &table_status);
        return value;
    };
    struct Expect {
        persistent_object* old_link;
        std::int32_t old_slot, slot, index;
    };
    for (const Expect& e : {Expect{old_links[2], 7, 1, 0}, Expect{old_links[1], 7, 1, 1},
                            Expect{old_links[0], 12, 2, 0}}) {
        SCOPED_TRACE(e.old_slot * 10 + e.index);
        persistent_object* made = link_set_a_lookup(copy, e.slot, e.index);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(node_in_kept_set(made), 1);
        EXPECT_EQ(mapped(&record.table, e.old_link), static_cast<std::int32_t>(object_id(made)));
        EXPECT_EQ(link_set_a_lookup(a, e.old_slot, e.index), e.old_link);
    }

    hash_table moved{};
    hash_table_init(&moved, 0, 4, 0);
    edge_links_transfer(copy, /*flag=*/0, &record.table, record.two_ended, &moved);
    persistent_object* new_edge = link_set_b_lookup(copy, copy, 1, 2, 0);
    ASSERT_NE(new_edge, nullptr);
    EXPECT_EQ(mapped(&moved, edge), static_cast<std::int32_t>(object_id(new_edge)));
    EXPECT_EQ(link_set_b_lookup(a, a, 7, 12, 0), edge);
    (void)hash_table_free(&moved);

    link_records_transfer(copy, key, /*flag=*/0, &record.table);
    for (const auto& [face, slot] : {std::pair{faces[0], 1}, std::pair{faces[1], 2}}) {
        std::int32_t first[3] = {};
        node_link_first_get(face, first);
        EXPECT_EQ(first[0], static_cast<std::int32_t>(handle_of(copy)));
        EXPECT_EQ(first[1], slot);
    }
    EXPECT_EQ(link_set_a_lookup(a, 7, 0), old_links[2]) << "the old links are not re-keyed";
    group_link_transfer_free(&record);
    rebuild_sets_free();
}

// The groups a batch takes: the named ones and every live group with a node depending on theirs
// (through the dependency marking), each number once; an empty list takes none; a number naming
// no group is refused before anything is marked.
TEST_F(GroupBatches, CollectingTakesTheGroupsThatDependOnTheNamedOnes) {
    persistent_object* base = node(1);
    persistent_object* dependent = node(2);
    persistent_object* apart = node(3);
    for (persistent_object* n : {base, dependent, apart}) nodes_test::referrer_marking_give(n);
    object_list_append(dependent, &object_words(base)[MODEL_NODE_REFERRERS]);
    const std::int32_t first = group_of({base});
    const std::int32_t second = group_of({dependent}, 3.0);
    const std::int32_t third = group_of({apart}, 6.0);
    struct Case {
        const char* what;
        std::vector<std::int32_t> given, want;
    };
    const std::vector<Case> cases = {
        {"a group and its dependent", {first}, {first, second}},
        {"a dependent alone", {second}, {second}},
        {"named twice and apart", {third, first, first}, {first, second, third}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t count = -1;
        std::int32_t* numbers = nullptr;
        groups_collect(static_cast<std::int32_t>(c.given.size()), c.given.data(), &count, &numbers);
        std::vector<std::int32_t> got(numbers, numbers + count);
        mem_free(numbers);
        std::ranges::sort(got);
        std::vector<std::int32_t> want = c.want;
        std::ranges::sort(want);
        EXPECT_EQ(got, want);
    }
    const std::int32_t unknown[2] = {first, first + 1000};
    std::int32_t count = 0;
    std::int32_t* numbers = nullptr;
    EXPECT_EQ(testsupport::raised([&] { groups_collect(2, unknown, &count, &numbers); }),
              GENERIC_ERROR_CODE);
}

// Regenerating groups in place: the nodes of the named groups stand for the change, the nodes
// that depend on them are regenerated (here a node of another group that the named group's item
// relates, and the member after it), the start list the batch found is put back and the working
// sets are freed; a failing node ends the batch with its status and still puts the list back; an
// empty group list regenerates nothing.
TEST_F(GroupBatches, RegenerationInPlacePutsTheStartListBackOnEveryPath) {
    const class_id cls = classes_testing::feature_class("group_batches_plain", {});
    std::vector<persistent_object*> nodes;
    for (std::int32_t k = 1; k <= 3; ++k) {
        nodes.push_back(node(k));
        classes_testing::node_classify(nodes.back(), cls);
        object_word_set(nodes.back(), MODEL_NODE_IDENTITY_TAG, 99);
        node_chain_flag_set(nodes.back(), 1);
    }
    const std::int32_t key = group_of({nodes[0]});
    (void)group_of({nodes[1], nodes[2]}, 3.0);
    persistent_object* item = nullptr;
    model_find_numbered_item(key, &item);
    object_related_add(item, nodes[1]);
    persistent_object* waiting = node(9);
    object_list_append(waiting, start_list());
    const std::uint32_t saved = *start_list();

    struct Case {
        const char* what;
        std::int32_t count;
        bool fails;
        std::int32_t bodies;  // bodies the regeneration makes
    };
    for (const Case& c :
         {Case{"empty", 0, false, 0}, Case{"in place", 1, false, 2}, Case{"failing", 1, true, 1}}) {
        SCOPED_TRACE(c.what);
        state.bodies_made = 0;
        if (c.fails) state.plans[object_id(nodes[1])] = {670501, -1};
        std::int32_t status = -1;
        groups_regenerate(c.count, &key, /*keep=*/0, &status);
        EXPECT_EQ(status != 0, c.fails) << status;
        EXPECT_EQ(state.bodies_made, c.bodies);
        EXPECT_EQ(*start_list(), saved);
        EXPECT_EQ(listed(*start_list()), (std::vector<persistent_object*>{waiting}));
        EXPECT_EQ(node_in_global_set(key), 0);
    }
}

// The whole copying batch on a group whose node has links on slots 7, 7 and 12: the new head node
// holds them as slots 1, 1 and 2 in its children list (key order), the new numbered item is the
// model's current object, the start list is put back and the working sets are freed.
TEST_F(GroupBatches, TheCopyingBatchLeavesTheLinksOnTheNewHeadNode) {
    const class_id cls = classes_testing::feature_class("group_batches_copied", {});
    persistent_object* a = node(1);
    classes_testing::node_classify(a, cls);
    const std::int32_t key = group_of({a});
    std::vector<persistent_object*> links = {one_ended(a, 7, 0), one_ended(a, 7, 1),
                                             one_ended(a, 12, 0)};
    persistent_object* waiting = node(9);
    object_list_append(waiting, start_list());
    const std::uint32_t saved = *start_list();
    std::int32_t status = -1;
    groups_replace_regenerate(1, &key, &status);
    ASSERT_EQ(status, 0);
    persistent_object* current = nullptr;
    model_current_get(model, &current);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(object_get_link13(current), key);
    persistent_object* copy = object_ref(links[0], LINK_END_NODE);
    ASSERT_NE(copy, a);
    EXPECT_EQ(node_kind_index(copy), NODE_KIND_GROUP_COPY);
    EXPECT_EQ(listed(object_word(copy, MODEL_NODE_CHILDREN)), links);
    const std::int32_t slots[3][2] = {{1, 0}, {1, 1}, {2, 0}};
    for (std::size_t k = 0; k < links.size(); ++k)
        EXPECT_EQ(link_set_a_lookup(copy, slots[k][0], slots[k][1]), links[k]) << k;
    EXPECT_TRUE(listed(object_word(a, MODEL_NODE_CHILDREN)).empty());
    EXPECT_EQ(*start_list(), saved);
    EXPECT_EQ(node_in_global_set(key), 0);
    EXPECT_EQ(relink_one_is_marked(links[0]), 0);
}

// The copying batch with nothing to copy changes nothing and keeps the start list.
TEST_F(GroupBatches, AnEmptyReplaceBatchRegeneratesNothingAndKeepsTheStartList) {
    state.bodies_made = 0;
    persistent_object* waiting = node(1);
    object_list_append(waiting, start_list());
    const std::uint32_t saved = *start_list();
    const std::uint32_t items_before = object_word(model, MODEL_RECORD_NUMBERED);
    std::int32_t status = -1;
    groups_replace_then_regenerate(0, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(*start_list(), saved);
    EXPECT_EQ(listed(*start_list()), (std::vector<persistent_object*>{waiting}));
    EXPECT_EQ(object_word(model, MODEL_RECORD_NUMBERED), items_before);
    EXPECT_EQ(state.bodies_made, 0);
}

}  // namespace
