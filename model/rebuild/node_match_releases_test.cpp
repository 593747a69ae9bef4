// A node's match bookkeeping given up on the real store: the definition's arrays of match items
// and matched links, its end links, and the node's place in those links' match lists (other
// nodes matched to the same links stay).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/match_releases.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"

namespace {

using objects = std::vector<persistent_object*>;

// Builds nodes and links on the model fixture, enters nodes in the links' match lists by hand,
// runs one release and reads the lists back. The helpers hide that two-ended and one-ended links
// keep their match list in different words, so the tests can treat both alike. Most links are also
// matched to a second node, which shows that a release removes one entry and not the whole list.
// The last test runs the release by type name over a table of expected outcomes.
class NodeMatchReleases : public nodes_test::CurrentModel {
protected:
    // A plain new_node() serves as the case without a definition, so tests that need one must
    // start from here.
    persistent_object* matched_node() {
        persistent_object* made = new_node();
        object_ref_set(made, NODE_DEFINITION, object_create(definition_class(1)));
        return made;
    }
    static persistent_object* definition(persistent_object* node) {
        return object_ref(node, NODE_DEFINITION);
    }
    persistent_object* edge_link(std::int32_t index) {
        persistent_object* link = nullptr;
        edge_link_create(new_node(), new_node(), 1, 2, index, &link);
        EXPECT_NE(link, nullptr);
        return link;
    }
    persistent_object* face_link() {
        persistent_object* link = nullptr;
        one_ended_link_create(new_node(), 1, 0, &link);
        EXPECT_NE(link, nullptr);
        return link;
    }
    // Every read or write of a match list goes through this choice; using the wrong word would
    // touch another field of the link.
    static std::int32_t match_word(const persistent_object* link) {
        return link_is_two_ended(link) ? LINK_TWO_DEPENDENTS : LINK_ONE_REFERRERS;
    }
    // Appends without looking for an existing entry, so the order of the calls is the order that
    // matched() returns.
    static void match(persistent_object* link, persistent_object* node) {
        object_barrier(link);
        object_list_append(node, &object_words(link)[match_word(link)]);
    }
    static objects matched(persistent_object* link) {
        objects found;
        persistent_object* head = object_at(object_word(link, match_word(link)));
        for (std::int32_t k = 0; object_list_at(head, k) != nullptr; ++k)
            found.push_back(object_list_at(head, k));
        return found;
    }
    // The block stores object ids, not pointers, because the release resolves each element with
    // object_at. Once set in a definition's word, the block is deleted by the release that clears
    // the word.
    static persistent_object* block_of(const objects& items) {
        persistent_object* block =
            value_block_create(int_block_class, static_cast<std::int32_t>(items.size()));
        for (std::size_t k = 0; k < items.size(); ++k)
            value_block_elements(block)[k] = object_id(items[k]);
        return block;
    }
};

TEST_F(NodeMatchReleases, TheArraysGoOnlyWithMatchItemsAndTheNodeLeavesTheLinks) {
    persistent_object *node = matched_node(), *other = new_node();
    persistent_object *edge = edge_link(0), *face = face_link();
    // The edge gets the node alone, so its list must end up empty; the face has the other node
    // first, so one entry must remain.
    match(edge, node);
    match(face, other);
    match(face, node);
    persistent_object* record = definition(node);
    object_ref_set(record, DEFINITION_MATCH_LINKS, block_of({edge, face}));

    definition_link_arrays_release(node);  // no match items: nothing changes
    EXPECT_NE(object_word(record, DEFINITION_MATCH_LINKS), 0U);
    EXPECT_EQ(matched(edge), objects{node});

    // One element is enough to make the count nonzero. The release does not read which object it
    // names, so the face here is arbitrary.
    object_ref_set(record, DEFINITION_MATCH_ITEMS, block_of({face}));
    definition_link_arrays_release(node);
    EXPECT_EQ(object_word(record, DEFINITION_MATCH_ITEMS), 0U);
    EXPECT_EQ(object_word(record, DEFINITION_MATCH_LINKS), 0U);
    EXPECT_TRUE(matched(edge).empty());
    EXPECT_EQ(object_word(edge, LINK_TWO_DEPENDENTS), 0U);  // the emptied list is cleared
    EXPECT_EQ(matched(face), objects{other});

    definition_link_arrays_release(new_node());  // no definition
    // The match items word is already zero, so this call returns before it looks at any link.
    definition_link_arrays_release(node);        // released twice
    EXPECT_EQ(matched(face), objects{other});
}

TEST_F(NodeMatchReleases, TheEndLinksForgetTheNodeAndTheDefinitionForgetsThem) {
    persistent_object *node = matched_node(), *other = matched_node();
    persistent_object *first = edge_link(0), *second = edge_link(1);
    match(first, other);
    // The first link is shared: its list is {other, node}, and releasing the node must leave
    // {other}.
    match(first, node);
    match(second, node);
    object_ref_set(definition(node), DEFINITION_END_LINK_FIRST, first);
    object_ref_set(definition(node), DEFINITION_END_LINK_SECOND, second);
    // The other node's first end stays unset, so its release below has to get past an empty word
    // to reach the second.
    object_ref_set(definition(other), DEFINITION_END_LINK_SECOND, first);

    definition_end_links_release(node);
    EXPECT_EQ(object_word(definition(node), DEFINITION_END_LINK_FIRST), 0U);
    EXPECT_EQ(object_word(definition(node), DEFINITION_END_LINK_SECOND), 0U);
    EXPECT_EQ(matched(first), objects{other});
    EXPECT_TRUE(matched(second).empty());

    definition_end_links_release(other);  // only its second end is set
    EXPECT_TRUE(matched(first).empty());
    EXPECT_EQ(object_word(definition(other), DEFINITION_END_LINK_SECOND), 0U);
    // A node without a definition returns before either end is read.
    definition_end_links_release(new_node());
}

// By type name: which links the node leaves (those of its definition's array, for the names that
// gather them), which of its definition's lists by kind go, and whether its child links leave the
// sub-link lists of the two-ended links their slots name.
TEST_F(NodeMatchReleases, ANodeGivesUpItsLinksAndListsByItsTypeName) {
    // The field leaves_links tells whether the node drops out of the links in its definition's
    // array, and children_leave whether the child's slot is followed. They are separate because
    // the edge can be left by either route, the face only by the first.
    struct Case {
        const char* type;
        bool leaves_links;
        std::vector<std::int32_t> lists_deleted;
        bool children_leave;
    };
    // The collected and handed-over kinds expect false although the array names both links: one
    // does not read the array, the other passes its links on without returning them.
    const std::vector<Case> cases = {
        {type_name_match_listed_a.text, true, {}, true},
        {type_name_match_listed_b.text, true, {}, true},
        {type_name_match_listed_collected.text, true, {}, true},
        {type_name_match_collected.text, false, {}, true},
        {type_name_match_handed_over.text, false, {}, true},
        {type_name_match_list3.text, false, {DEFINITION_OWN_LIST_A}, true},
        {type_name_match_list7.text, false, {DEFINITION_OWN_LIST_C}, true},
        {type_name_match_lists34.text, false, {DEFINITION_OWN_LIST_A, DEFINITION_OWN_LIST_B}, true},
        {type_name_match_list3b.text, false, {DEFINITION_OWN_LIST_A}, true},
        {type_name_match_keeps_children.text, false, {}, false},
        {"OTHER", false, {}, true},
    };
    // All three lists are checked for each type, so deleting one too many fails as surely as
    // missing one.
    const std::vector<std::int32_t> kind_lists = {DEFINITION_OWN_LIST_A, DEFINITION_OWN_LIST_B,
                                                  DEFINITION_OWN_LIST_C};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        persistent_object *node = matched_node(), *other = new_node(), *kept = new_node();
        node_type_name_set(node, c.type);
        persistent_object *edge = edge_link(0), *face = face_link();
        // The other node is matched first, so an untouched list reads {other, node}.
        for (persistent_object* link : {edge, face}) {
            match(link, other);
            match(link, node);
        }
        persistent_object* record = definition(node);
        object_ref_set(record, DEFINITION_MATCH_LINKS, block_of({edge, face}));
        // Each list gets a payload so that its word is nonzero beforehand; otherwise a zero word
        // afterwards would prove nothing.
        for (const std::int32_t word : kind_lists)
            object_list_append(kept, &object_words(record)[word]);
        persistent_object* child = nullptr;
        // The child belongs to the node and its slot holds the edge's handle, which is what the
        // release looks up to find the two-ended link.
        one_ended_link_create(node, static_cast<std::int32_t>(object_to_handle(edge)), 0, &child);
        ASSERT_NE(child, nullptr);
        // The child is entered only if it is not there yet, so a single removal is enough to take
        // it out.
        object_list_find_or_append(child, &object_words(edge)[LINK_TWO_SLOT_USERS]);

        node_match_links_release(node);
        const objects left = c.leaves_links ? objects{other} : objects{other, node};
        EXPECT_EQ(matched(face), left);
        // The edge is also named by the child's slot, so it can lose the node when the face does
        // not: for "OTHER" the face keeps {other, node} and the edge has {other}. Only the type
        // that keeps its children leaves both as they were.
        EXPECT_EQ(matched(edge), c.children_leave ? objects{other} : left);
        for (const std::int32_t word : kind_lists) {
            const bool deleted = std::find(c.lists_deleted.begin(), c.lists_deleted.end(), word) !=
                                 c.lists_deleted.end();
            EXPECT_EQ(object_word(record, word) == 0, deleted) << word;
        }
        persistent_object* sub_links = object_at(object_word(edge, LINK_TWO_SLOT_USERS));
        // The child is looked for at the head of the sub-link list: still there when children are
        // kept, gone otherwise.
        EXPECT_EQ(object_list_at(sub_links, 0) == child, !c.children_leave);
    }
    // A null node must return before its type name or definition is read.
    node_match_links_release(nullptr);
}

}  // namespace
