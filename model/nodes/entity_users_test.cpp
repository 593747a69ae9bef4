// The users of an entity and the notice of its change, on the real entity database, store and
// kernel: users by use kind found or collected once each, a notice that cascades once around
// references that loop back, and a kernel list of tags whose mirrors leave the tag index, are
// marked, and are told to the model-data services while they listen.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"

namespace {

class EntityUsers : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        entities = entitydb_test::model("users");
        set_current_container_raw(entities.id);
    }
    entity_tag line() { return entitydb_test::make(entities, CLASS_LINE.value); }
    persistent_object* node_on(entity_tag entity, const char* type) {
        persistent_object* node = new_node();
        node_type_name_set(node, type);
        attachment_add(object_to_handle(node), entity);
        return node;
    }
    // A list entity of the members, in order.
    entity_tag list_of(std::vector<entity_tag> members) {
        const entity_tag list = entitydb_test::make(entities, CLASS_ENTITY_LIST.value);
        const attribute_key key = access_keys::MEMBERS, inverse = attribute_key_inverse(key);
        const auto n = static_cast<std::int32_t>(members.size());
        std::int32_t first = 0;
        if (n > 0) attr_append_refs(&list, &key, &inverse, &n, members.data(), &first);
        return list;
    }
    // The payloads of an object list, in order.
    static std::vector<persistent_object*> listed(std::uint32_t cell) {
        std::vector<persistent_object*> payloads;
        for (std::int32_t k = 0; persistent_object* node = object_list_at(object_at(cell), k); ++k)
            payloads.push_back(node);
        return payloads;
    }
    static std::vector<std::int32_t> list_words(std::int32_t list) {
        std::int32_t count = 0, error = 0;
        kernel_entry_025(&list, &count, &error);
        std::vector<std::int32_t> words(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_entry_123(&list, &first, &count, words.data(), &error);
        return words;
    }
    entitydb_test::Model entities;
};

TEST_F(EntityUsers, UsersAreFoundByTheirUseKindAndCollectedOnce) {
    const entity_tag curve = line();
    persistent_object* datum = node_on(curve, type_name_t2.text);
    persistent_object* pattern = node_on(curve, type_name_t11.text);
    (void)node_on(curve, "CUT");  // a user of no kind
    const auto handle = [](persistent_object* node) {
        return static_cast<std::int32_t>(object_to_handle(node));
    };

    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> users;  // in the order attached, newest first
    };
    const Case cases[] = {{1, {handle(pattern), handle(datum)}},
                          {2, {handle(datum)}},
                          {5, {handle(pattern), handle(datum)}}};
    for (const Case& c : cases) {
        std::int32_t list = 0;
        EXPECT_EQ(entity_nodes_collect(c.kind, curve, true, &list), 1) << c.kind;
        EXPECT_EQ(list_words(list), c.users) << "kind " << c.kind;
        // Collecting again into the same list adds nobody twice.
        EXPECT_EQ(entity_nodes_collect(c.kind, curve, true, &list), 1);
        EXPECT_EQ(list_words(list), c.users) << "kind " << c.kind;
    }
    EXPECT_EQ(entity_has_users(curve, 3), 1) << "a datum uses an entity of every kind";

    // A construction line is no curve member: it has no users, whatever is attached.
    const entity_tag construction =
        entitydb_test::make(entities, CLASS_LINE.value, CURVE_CONSTRUCTION);
    (void)node_on(construction, type_name_t2.text);
    std::int32_t list = 0;
    EXPECT_EQ(entity_nodes_collect(1, construction, true, &list), 0);

    std::int32_t use = 7, found = -1;
    list = 0;
    entity_nodes_collect_by_address(&use, &curve, nullptr, &list, &found);
    EXPECT_EQ(found, 1) << "any other code counts as 5";
    EXPECT_EQ(list_words(list), (std::vector<std::int32_t>{handle(pattern), handle(datum)}));

    std::uint32_t cell = 0;
    entity_users_into_list(curve, 0, &cell);
    entity_users_into_list(curve, 0, &cell);
    persistent_object* head = object_at(cell);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(object_word(head, LIST_HEAD_COUNT), 2u) << "each user once";
}

// A list entity stands for its members: their users are its users (with the pattern nodes on the
// list itself first for kinds 1 and 5), while only its usable members (no construction line) are
// its valid members and lend it their links.
TEST_F(EntityUsers, AListEntityLendsTheUsersAndLinksOfItsMembers) {
    const entity_tag first = line(), second = line();
    const entity_tag construction =
        entitydb_test::make(entities, CLASS_LINE.value, CURVE_CONSTRUCTION);
    const entity_tag list = list_of({first, construction, second});
    persistent_object* on_first = node_on(first, type_name_t2.text);
    persistent_object* on_construction = node_on(construction, type_name_t2.text);
    persistent_object* on_second = node_on(second, type_name_t2.text);
    persistent_object* pattern = node_on(list, type_name_t11.text);
    (void)node_on(list, type_name_t2.text);  // only pattern nodes on the list itself count
    const auto handle = [](persistent_object* node) {
        return static_cast<std::int32_t>(object_to_handle(node));
    };

    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> users;
    };
    const std::vector<std::int32_t> members_users{handle(on_first), handle(on_construction),
                                                  handle(on_second)};
    std::vector<std::int32_t> with_pattern{handle(pattern)};
    with_pattern.insert(with_pattern.end(), members_users.begin(), members_users.end());
    const Case cases[] = {{1, with_pattern}, {2, members_users}, {5, with_pattern}};
    for (const Case& c : cases) {
        std::int32_t users = 0;
        EXPECT_EQ(entity_nodes_collect(c.kind, list, true, &users), 1) << c.kind;
        EXPECT_EQ(list_words(users), c.users) << "kind " << c.kind;
    }
    EXPECT_EQ(entity_has_users(list, 4), 1);

    // The usable members, in their order.
    std::int32_t count = 0;
    std::uint32_t* valid = nullptr;
    entity_list_members_valid(list, &count, &valid);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(valid[0], first);
    EXPECT_EQ(valid[1], second);
    mem_free(valid);

    // A list without members has no users and no links.
    const entity_tag bare = list_of({});
    std::int32_t none = 0;
    EXPECT_EQ(entity_nodes_collect(1, bare, true, &none), 0);
    EXPECT_EQ(entity_has_users(bare, 1), 0);
    EXPECT_EQ(entity_has_links(bare), 0);
    EXPECT_EQ(entity_is_unused(bare), 1);

    // Two-ended links of the usable members: each member's link brings its node, but only the
    // first usable member's links make the list linked; a construction member's links count for
    // nothing.
    persistent_object* link = nullptr;
    edge_link_create(new_node(), new_node(), 1, 2, 0, &link);
    node_referrers_add_entry(link, construction);
    persistent_object* end_second = new_node();
    persistent_object* end_first = new_node();
    edge_link_create(end_second, new_node(), 1, 2, 0, &link);
    node_referrers_add_entry(link, second);
    EXPECT_EQ(entity_has_links(list), 0);
    std::uint32_t cell = 0;
    entity_linked_nodes(list, &cell);
    EXPECT_EQ(listed(cell), (std::vector<persistent_object*>{end_second}));

    edge_link_create(end_first, new_node(), 1, 2, 0, &link);
    node_referrers_add_entry(link, first);
    EXPECT_EQ(entity_has_links(list), 1);
    EXPECT_EQ(entity_is_used(list), 1);
    EXPECT_EQ(entity_is_unused(list), 0);
    std::uint32_t linked = 0;
    entity_linked_nodes(list, &linked);
    EXPECT_EQ(listed(linked), (std::vector<persistent_object*>{end_first, end_second}));

    // The members' links by kind, member by member, the first kind before the second.
    persistent_object* end_one = new_node();
    persistent_object* one_ended = nullptr;
    link_create_unique(end_one, 1, 0, &one_ended);
    node_referrers_add_entry(one_ended, second);
    struct Which {
        std::int32_t which;
        std::vector<persistent_object*> nodes;
    };
    for (const Which& w :
         {Which{0, {end_first, end_one, end_second}}, Which{LINKS_ONE_ENDED_ONLY, {end_one}},
          Which{LINKS_TWO_ENDED_ONLY, {end_first, end_second}}}) {
        std::uint32_t nodes = 0;
        entity_list_links_to_nodes(list, 0, w.which, &nodes);
        entity_list_links_to_nodes(list, 1, w.which, &nodes);  // each node once all the same
        EXPECT_EQ(listed(nodes), w.nodes) << "which " << w.which;
    }
}

// A link that refers to an entity holds an attachment on it: the entity is used and its linked
// node (the link's end node) comes first in the list of kind 0.
TEST_F(EntityUsers, LinksThatReferToAnEntityMakeItUsed) {
    const entity_tag curve = line();
    EXPECT_EQ(entity_is_unused(curve), 1);
    EXPECT_EQ(entity_is_used(curve), 0);
    persistent_object* end = new_node();
    persistent_object* link = nullptr;
    link_create_unique(end, 1, 0, &link);
    node_referrers_add_entry(link, curve);
    EXPECT_EQ(entity_has_links(curve), 1);
    EXPECT_EQ(entity_is_unused(curve), 0);
    EXPECT_EQ(entity_is_used(curve), 1);
    persistent_object* datum = node_on(curve, type_name_t2.text);
    std::uint32_t cell = 0;
    entity_users_into_list(curve, 0, &cell);
    persistent_object* head = object_at(cell);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(object_word(head, LIST_HEAD_COUNT), 2u);
    EXPECT_EQ(object_list_at(head, 0), end);
    EXPECT_EQ(object_list_at(head, 1), datum);
    // The users of kind 1 alone.
    std::uint32_t users = 0;
    entity_nodes_into_list(false, curve, &users);
    ASSERT_NE(object_at(users), nullptr);
    EXPECT_EQ(object_word(object_at(users), LIST_HEAD_COUNT), 1u);
    EXPECT_EQ(object_list_at(object_at(users), 0), datum);
}

TEST_F(EntityUsers, ANoticeCascadesOnceAroundReferencesThatLoopBack) {
    // Three lines in a ring of counted references and a fourth that refers into the ring: a
    // notice on one touches every line once and ends.
    const entity_tag ring[3] = {line(), line(), line()};
    constexpr attribute_key NEXT = attribute_key_make_reference(45, 1, INVERSE_MODE_COUNTED);
    const attribute_key none = 0;
    const std::int32_t one = 1;
    for (std::int32_t k = 0; k < 3; ++k) {
        std::int32_t row = 0;
        attr_append_refs(&ring[k], &NEXT, &none, &one, &ring[(k + 1) % 3], &row);
    }
    std::int32_t out = -1;
    EXPECT_EQ(entity_change_notify_checked(ring[0]), 0);
    for (const entity_tag tag : ring) EXPECT_EQ(entity_status_bit2(tag), 1) << tag;
    EXPECT_EQ(set_member_find(ring[1]), 0) << "mode 1 keeps the working set as it was";

    // An entity already marked is left alone.
    EXPECT_EQ(entity_change_notify(ring[1], 1, &out), 0);
    EXPECT_EQ(out, 0);

    // A dimension gets its entity node instead of a mark.
    const entity_tag dimension = entitydb_test::make(entities, CLASS_DIMENSION.value);
    EXPECT_EQ(entity_change_notify(dimension, 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(entity_status_bit2(dimension), 0);

    // A cascade in another mode puts what it touches into the working set.
    for (const entity_tag tag : ring) entity_set_status_bit2(tag, 0);
    set_restart();
    entity_change_cascade(ring[0], 0);
    EXPECT_EQ(set_member_find(ring[1]), 1);
    EXPECT_EQ(set_member_find(ring[2]), 1);
}

TEST_F(EntityUsers, AKernelListOfTagsReachesItsMirrors) {
    const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
    kernel_tag body = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &body), 0);
    std::int32_t face_count = 0;
    kernel_tag* faces = nullptr;
    ASSERT_EQ(kernel_entity_items_b(body, &face_count, &faces), 0);
    ASSERT_GE(face_count, 2);
    const entity_tag mirrors[2] = {mirror_entity_make(faces[0], COMPOUND_CLASS_MEMBER),
                                   mirror_entity_make(faces[1], COMPOUND_CLASS_MEMBER)};
    std::int32_t list = 0, error = 0;
    const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_206(&list, &at_end, &two, faces, &error);
    ASSERT_EQ(error, 0);

    model_data_notify_switch_set(1);
    std::int32_t flag = 1;
    kernel_tag_list_apply(list, 0, &flag);
    model_data_notify_switch_set(0);
    EXPECT_EQ(model_data_changed_take(), (std::vector<entity_tag>{mirrors[0], mirrors[1]}));
    for (std::int32_t k = 0; k < 2; ++k) {
        std::uint32_t found = 0;
        EXPECT_EQ(entity_of_kernel_tag(&faces[k], &found), 0u) << "out of the tag index";
        std::int32_t word = -1;
        entity_first_data_word_v(&mirrors[k], &word);
        EXPECT_EQ(word, 0);
        EXPECT_EQ(entity_status_bit2(mirrors[k]), 1);
    }
    mem_free(faces);
}

}  // namespace
