// The dependency graph of a regeneration on the real store: which nodes become members, in node
// order, from a start list, its groups and the nodes that refer to it; and the dependents
// collection that feeds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/regeneration.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "services/kernel/kernel.h"

namespace {

class DependencyGraph : public nodes_test::CurrentModel {
protected:
    // Nodes named by a letter: order key, group (a numbered item per group letter, '-' for a
    // node of no group) and type.
    persistent_object* node(char name, std::int32_t key, char group, const char* type = nullptr) {
        persistent_object* made = new_node();
        object_word_set(made, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        if (type != nullptr) node_type_name_set(made, type);
        if (group != '-') {
            persistent_object*& item = groups_[group];
            if (item == nullptr) item = model_item_create(numbered_item_class());
            object_group_add(item, made);
        }
        names_[object_id(made)] = name;
        by_name_[name] = made;
        return made;
    }
    void refers(char referrer, char referred) {
        object_list_append(by_name_[referrer],
                           &object_words(by_name_[referred])[MODEL_NODE_REFERRERS]);
    }
    std::string members_of(dependency_graph* graph) {
        std::uint32_t list = 0;
        object_set_to_list(graph->members, &list);
        std::string names = names_of(list);
        object_list_delete_all(&list);
        return names;
    }
    // The names of the nodes of a list, in its order.
    std::string names_of(std::uint32_t list) {
        std::string names;
        for (std::int32_t k = 0; persistent_object* member = object_list_at(object_at(list), k);
             ++k)
            names += names_[object_id(member)];
        return names;
    }
    std::string filled(std::int32_t mode, const std::string& start) {
        std::uint32_t list = 0;
        for (char name : start) object_list_append(by_name_[name], &list);
        dependency_graph* graph = nullptr;
        dependency_graph_create(&graph);
        dependency_graph_fill(model, mode, object_at(list), graph);
        std::string names = members_of(graph);
        dependency_graph_free(graph);
        object_list_delete_all(&list);
        return names;
    }
    std::map<char, persistent_object*> groups_;
    std::map<std::uint32_t, char> names_;
    std::map<char, persistent_object*> by_name_;
};

TEST_F(DependencyGraph, MembersComeInNodeOrderFromTheStartListItsGroupsAndItsReferrers) {
    node('a', 1, 'G');
    node('b', 2, 'G');
    node('c', 3, 'G');
    node('t', 4, '-', type_name_t3.text);
    node('r', 6, 'H');
    node('s', 7, 'H');
    node('q', 5, 'H');
    node('x', 8, '-');
    refers('r', 'a');
    const struct {
        const char* what;
        std::int32_t mode;
        const char* start;
        const char* expected;
    } cases[] = {
        {"an empty start list", 2, "", ""},
        {"a partner-type node stays out", 2, "t", ""},
        // The group's earlier member a is collected with the group, and the type collector
        // brings its referrer r with r's later group member s; a stays out, being earlier.
        {"later members of the group join, earlier do not", 2, "b", "bcrs"},
        {"start order does not matter", 2, "cb", "bcrs"},
        {"the referrer's group from its earliest member after the start", 2, "a", "abcqrs"},
        // The expansion does not follow the referrers to their group's earliest member q.
        {"mode 3 does not follow the referrers", 3, "a", "abcrs"},
        {"a node of no group", 2, "x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(filled(c.mode, c.start), c.expected) << c.what;
}

TEST_F(DependencyGraph, AddingDependentsTakesOnlyLaterGroupMembersNotYetMembers) {
    node('a', 1, 'G');
    node('b', 2, 'G');
    node('c', 3, 'G');
    node('d', 4, 'G');
    std::uint32_t list = 0;
    object_list_append(by_name_['d'], &list);
    dependency_graph* graph = nullptr;
    dependency_graph_create(&graph);
    dependency_graph_fill(model, 2, object_at(list), graph);
    EXPECT_EQ(members_of(graph), "d");
    dependency_graph_add_dependents(by_name_['b'], graph);
    EXPECT_EQ(members_of(graph), "bcd");
    dependency_graph_add_dependents(by_name_['b'], graph);
    EXPECT_EQ(members_of(graph), "bcd");
    dependency_graph_free(graph);
    object_list_delete_all(&list);
}

// A node that stands in the related set of its own group owner: the group collector appended it
// again at each of its visits, so that the list grew without end; now each is listed once.
TEST_F(DependencyGraph, ANodeInItsOwnGroupsRelatedSetIsCollectedOnce) {
    persistent_object* a = node('a', 1, 'G');
    persistent_object* b = node('b', 2, 'G');
    object_related_add(groups_['G'], a);
    object_related_add(groups_['G'], b);
    std::uint32_t list = 0;
    object_list_append(a, &list);
    std::int32_t status = -1;
    collect_dependents_into_set(&list, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(object_word(object_at(list), LIST_HEAD_COUNT), 2u);
    EXPECT_EQ(object_list_at(object_at(list), 1), b);
    object_list_delete_all(&list);
}

// Dependents reached through links: the nodes the parameter nodes of a node's links set (one-ended
// and two-ended, a node reached twice listed once) and the end nodes of the links that name one of
// its links by slot, the latter not at trace level 1; and the referrers of the links of a node's
// reference object.
TEST_F(DependencyGraph, LinksBringTheNodesTheirParametersSetAndTheLinksNamingThem) {
    persistent_object* a = node('a', 1, '-');
    node('b', 2, '-');
    node('c', 3, '-');
    node('d', 4, '-');
    auto in = [](persistent_object* object, persistent_object* holder, std::int32_t word) {
        object_list_append(object, &object_words(holder)[word]);
    };
    auto parameter_of = [&](char set) {
        persistent_object* parameter = new_node();
        object_word_set(parameter, MODEL_NODE_PARAMETER_OWNER, object_id(by_name_[set]));
        return parameter;
    };
    persistent_object* one = model_item_create(link_one_ended_class());
    persistent_object* two = model_item_create(link_two_ended_class());
    persistent_object* naming = model_item_create(link_one_ended_class());
    in(one, a, MODEL_NODE_CHILDREN);
    in(two, a, MODEL_NODE_TWO_ENDED);
    persistent_object* sets_b = parameter_of('b');
    in(sets_b, one, LINK_ONE_PARAMETERS);
    in(parameter_of('c'), two, LINK_TWO_PARAMETERS);
    in(sets_b, two, LINK_TWO_PARAMETERS);
    object_word_set(naming, LINK_END_NODE, object_id(by_name_['d']));
    in(naming, one, LINK_ONE_SLOT_USERS);

    const std::int32_t level = trace_level_get();
    const struct {
        std::int32_t trace;
        const char* expected;
    } cases[] = {{0, "abcd"}, {1, "abc"}};
    for (const auto& c : cases) {
        trace_level_set(&c.trace);
        std::uint32_t list = 0;
        object_list_append(a, &list);
        std::int32_t status = -1;
        collect_dependents_into_set(&list, &status);
        EXPECT_EQ(status, 0);
        const std::string names = names_of(list);
        EXPECT_EQ(names, c.expected) << "trace level " << c.trace;
        object_list_delete_all(&list);
    }
    trace_level_set(&level);

    persistent_object* e = node('e', 5, '-');
    persistent_object* f = node('f', 6, '-');
    persistent_object* referred = new_node();
    persistent_object* link = model_item_create(link_one_ended_class());
    object_word_set(e, MODEL_NODE_REFERENCE, object_id(referred));
    in(link, referred, MODEL_NODE_CHILDREN);
    in(f, link, LINK_ONE_REFERRERS);
    in(f, link, LINK_ONE_REFERRERS);
    std::uint32_t list = 0;
    collect_dependents_of_reference(e, &list);
    collect_dependents_of_reference(a, &list);
    ASSERT_EQ(object_word(object_at(list), LIST_HEAD_COUNT), 1u);
    EXPECT_EQ(object_list_at(object_at(list), 0), f);
    object_list_delete_all(&list);
}

// The dependents of a node less those sharing its identity: a dependent tagged with the node's
// identity is taken out, one of another identity and an untagged one stay, and the node itself is
// never listed; a node without an identity takes out nothing.
TEST_F(DependencyGraph, DependentsExceptIdentityLeaveOutTheNodesOfTheSameIdentity) {
    const double corner[3] = {0.0, 0.0, 0.0};
    const double size[3] = {1.0, 1.0, 1.0};
    kernel_tag owner = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &owner), 0);
    persistent_object* a = node('a', 1, '-');
    node('b', 2, '-');
    persistent_object* c = node('c', 3, '-');
    persistent_object* d = node('d', 4, '-');
    node('u', 5, '-');
    node_identity_tag_create(a, owner, 1);
    node_identity_tag_create(c, owner, 2);
    object_word_set(d, MODEL_NODE_IDENTITY_TAG, object_word(a, MODEL_NODE_IDENTITY_TAG));
    persistent_object* link = model_item_create(link_one_ended_class());
    object_list_append(link, &object_words(a)[MODEL_NODE_CHILDREN]);
    for (char set : std::string("bcdua")) {
        persistent_object* parameter = new_node();
        object_word_set(parameter, MODEL_NODE_PARAMETER_OWNER, object_id(by_name_[set]));
        object_list_append(parameter, &object_words(link)[LINK_ONE_PARAMETERS]);
    }
    auto collected = [&](persistent_object* from) {
        std::uint32_t list = 0;
        collect_dependents_except_identity(from, &list);
        const std::string names = names_of(list);
        object_list_delete_all(&list);
        return names;
    };
    EXPECT_EQ(collected(a), "bcu");
    object_word_set(a, MODEL_NODE_IDENTITY_TAG, 0);
    EXPECT_EQ(collected(a), "bcdu");
}

// A group head of mode 2 brings the dependents of its group's nodes but not those nodes; a head of
// another mode brings nothing of its group.
TEST_F(DependencyGraph, AHeadOfModeTwoBringsItsGroupsDependentsButNotItsNodes) {
    static const class_id head_definition =
        class_define("dependents_head_probe", definition_root_class(), DEFINITION_GROUP + 1);
    persistent_object* head = node('h', 1, '-', type_name_t4.text);
    persistent_object* member = node('m', 2, '-');
    node('x', 3, '-');
    persistent_object* group = model_item_create(numbered_item_class());
    object_group_add(group, member);
    persistent_object* definition = object_create(head_definition);
    object_word_set(definition, DEFINITION_GROUP, object_id(group));
    object_word_set(head, NODE_DEFINITION, object_id(definition));
    persistent_object* link = model_item_create(link_one_ended_class());
    object_list_append(link, &object_words(member)[MODEL_NODE_CHILDREN]);
    persistent_object* parameter = new_node();
    object_word_set(parameter, MODEL_NODE_PARAMETER_OWNER, object_id(by_name_['x']));
    object_list_append(parameter, &object_words(link)[LINK_ONE_PARAMETERS]);
    const struct {
        std::uint32_t mode;
        const char* expected;
    } cases[] = {{NODE_T4_MODE_TWO, "hx"}, {0, "h"}};
    for (const auto& c : cases) {
        object_word_set(head, MODEL_NODE_SIDE_MODE, c.mode << 16);
        std::uint32_t list = 0;
        object_list_append(head, &list);
        std::int32_t status = -1;
        collect_dependents_into_set(&list, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(names_of(list), c.expected) << "mode " << c.mode;
        object_list_delete_all(&list);
    }
}

}  // namespace
